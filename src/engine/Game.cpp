// Game set-up: options, players, the table definition and the phases before play.
#include "engine/Game.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "engine/Evaluation.h"

namespace zokdorv {

namespace {
GameView& NullView() {
  static GameView view;
  return view;
}
}  // namespace

Game::Game(GameView* view, ComputerPlayer* computer, DiceSource* dice)
    : view_(view ? view : &NullView()), computer_(computer), dice_(dice) {
  SetPlayerNames({"Computer", "You", "Player 3", "Player 4", "Player 5"});
  s_.Players[0].Type = 'C';
  s_.ColumnDefined.fill(true);
  SetDiceOption(0);
  SetExtraThrowOption(1);
  s_.TableEditable = true;
  s_.RoundsToPlay = 1;
  EnterDefinitionPhase();
}

void Game::SetView(GameView* view) { view_ = view ? view : &NullView(); }

void Game::SetPlayerNames(const std::array<std::string, kPlayerSlots>& names) {
  for (int i = 0; i < kPlayerSlots; ++i) s_.Players[i].Name = names[i];
}

void Game::SetDiceOption(int i) {
  if (i != 0 && i != 1) return;
  s_.DiceOption = {i == 0, i == 1};
  ApplyGameVariant();
}

void Game::SetExtraThrowOption(int i) {
  if (i != 0 && i != 1) return;
  s_.ExtraThrowOption = {i == 0, i == 1};
  ApplyGameVariant();
}

void Game::ApplyGameVariant() {
  if (s_.DiceOption[0]) {
    s_.LastDieIndex = 4;
    s_.ThrowsPerTurn = 3;
  } else {
    s_.LastDieIndex = 5;
    s_.ThrowsPerTurn = 2;
  }
  if (s_.ExtraThrowOption[0]) ++s_.ThrowsPerTurn;
}

int Game::GameVariantIndex() const {
  return (s_.DiceOption[0] ? 0 : 2) + (s_.ExtraThrowOption[0] ? 1 : 0);
}

void Game::SelectGameVariant(int index) {
  if (index < 0 || index > 3) return;
  SetDiceOption(index < 2 ? 0 : 1);
  SetExtraThrowOption(index % 2 == 1 ? 0 : 1);
  view_->ControlsChanged();
}

void Game::SelectPlayerCount(int count) {
  if (count < 1 || count > kPlayerSlots) return;
  s_.PlayerCountChecked = count;
  s_.PlayerCount = count;
  view_->ControlsChanged();
}

void Game::TogglePlayerType(int player) {
  if (player < 1 || player > kPlayerSlots) return;
  view_->PlaySound(kSoundDieHeld);
  char& type = s_.Players[player - 1].Type;
  type = type == 'C' ? 'H' : 'C';
  view_->ControlsChanged();
}

void Game::CountActiveRows() {
  int n = 0;
  for (auto state : s_.RowState) n += state == 0 ? 1 : 0;
  s_.ActiveRowCount = n;
}

namespace {
// The open fields of a sheet with these written fields (bit f for field f): every row in play of
// the free and announce columns, the first unwritten row in play from the top of the down column
// and from the bottom of the up column, and never a written field.
std::uint64_t OpenFields(std::uint64_t written, std::uint32_t rowsInPlay, const std::array<bool, kColumns>& active) {
  constexpr std::uint64_t kColumnRows = (1u << kRows) - 1;
  std::uint64_t open = 0;
  if (active[kFree]) open |= std::uint64_t{rowsInPlay} << (kFree * kRows);
  if (active[kAnnounce]) open |= std::uint64_t{rowsInPlay} << (kAnnounce * kRows);
  const std::uint64_t downLeft = rowsInPlay & ~(written >> (kDown * kRows)) & kColumnRows;
  if (downLeft && active[kDown]) open |= (downLeft & (~downLeft + 1)) << (kDown * kRows);
  const std::uint64_t upLeft = rowsInPlay & ~(written >> (kUp * kRows)) & kColumnRows;
  if (upLeft && active[kUp]) open |= std::uint64_t{1} << (kUp * kRows + std::bit_width(upLeft) - 1);
  return open & ~written;
}

// The written and open flags of a sheet, side by side.
const unsigned char* FlagBytes(const ScoreSheet& sheet) {
  static_assert(offsetof(ScoreSheet, FieldOpen) == offsetof(ScoreSheet, FieldWritten) + kFields);
  return reinterpret_cast<const unsigned char*>(&sheet) + offsetof(ScoreSheet, FieldWritten);
}

// Whether a sheet's flags are as `memo` keeps them: eight bytes at a time, without a call.
bool SameFlags(const unsigned char* flags, const unsigned char* memo) {
  static_assert(2 * kFields % 8 == 0);
  std::uint64_t difference = 0;
  for (int k = 0; k < 2 * kFields; k += 8) {
    std::uint64_t a, b;
    std::memcpy(&a, flags + k, 8);
    std::memcpy(&b, memo + k, 8);
    difference |= a ^ b;
  }
  return difference == 0;
}
}  // namespace

void Game::ComputeOpenFields() {
  // The open fields of a sheet follow from its written fields and the table definition alone;
  // a sheet whose inputs and open fields are as the last computation left them is skipped.
  OpenFieldsMemo& memo = openFieldsMemo_;
  const bool sameTable = memo.Valid && memo.RowState == s_.RowState && memo.ColumnActive == s_.ColumnActive;
  if (!sameTable) {
    memo.RowsInPlay = 0;
    for (int r = 0; r < kRows; ++r) memo.RowsInPlay |= (s_.RowState[r] == 0 ? 1u : 0u) << r;
  }
  for (int i = 0; i < kPlayerSlots; ++i) {
    ScoreSheet& sheet = s_.Sheets[i];
    if (sameTable && SameFlags(FlagBytes(sheet), memo.Flags[i].data())) continue;
    ScoreSheet::UnpackFlags(OpenFields(ScoreSheet::PackFlags(sheet.FieldWritten), memo.RowsInPlay, s_.ColumnActive),
                            sheet.FieldOpen);
    std::memcpy(memo.Flags[i].data(), FlagBytes(sheet), memo.Flags[i].size());
  }
  memo.RowState = s_.RowState;
  memo.ColumnActive = s_.ColumnActive;
  memo.Valid = true;
}

void Game::RefreshTable() {
  s_.ColumnActive = s_.ColumnDefined;
  if (s_.ActiveColumnCount() == 0) {
    s_.ColumnDefined.fill(true);
    s_.ColumnActive.fill(true);
  }
  CountActiveRows();
  ComputeOpenFields();
  ShowSheet(s_.CurrentPlayer);
}

void Game::RowLabelClick(int row) {
  // A best result on show sits in player 1's sheet; its Ones field marks it.
  if (s_.Sheet(1).FieldWritten[FieldIndex(kDown, kOnes)]) {
    Refuse(RefusalReason::BestResultOnShow);
    return;
  }
  if (!s_.Controls.PlayerCountMenuEnabled) {
    Refuse(s_.Network.Networked() ? RefusalReason::TableFixedInNetworkPlay : RefusalReason::TableFixedDuringGame);
    return;
  }
  if (row < 0 || row >= kRows) {
    Beep();
    return;
  }
  s_.RowState[row] = static_cast<std::uint8_t>(1 - s_.RowState[row]);
  CountActiveRows();
  RefreshTable();
}

void Game::ColumnHeaderClick(int column) {
  if (s_.Network.NetworkPlay || s_.Network.NetworkMode != 0) {
    Refuse(RefusalReason::TableFixedInNetworkPlay);
    return;
  }
  if (!s_.TableEditable) {
    Refuse(RefusalReason::TableFixedDuringGame);
    return;
  }
  if (column < 0 || column >= kColumns) {
    Beep();
    return;
  }
  ToggleColumn(column);
}

void Game::ToggleColumn(int column) {
  if (column < 0 || column >= kColumns) return;
  s_.ColumnDefined[column] = !s_.ColumnDefined[column];
  RefreshTable();
}

void Game::ResetGame() {
  s_.ComputerTarget = kNoField;
  s_.GameOver = false;
  s_.ClosingFlag = false;
  s_.AbortWaitFlag = false;
  for (ScoreSheet& sheet : s_.Sheets) {
    sheet.FieldWritten.fill(false);
    sheet.FieldValues.fill(0);
  }
  s_.ShownSums.fill(0);
  s_.Controls.DiceVisible = false;
  s_.Held.fill(0);
  s_.PlayerTotal.fill(0);
  s_.PlayerCount = s_.PlayerCountChecked;
  s_.AnnouncedField = kNoField;
  s_.FieldsWritten = 0;
  s_.CurrentPlayer = 1;
  s_.TurnWritten = false;
  s_.ThrowNumber = 0;
  s_.Controls.SheetEnabled = true;
  s_.Controls.DiceBoardEnabled = true;
  CountActiveRows();
  if (!s_.TestModeActive) RefreshTable();
  ApplyGameVariant();
  view_->ControlsChanged();
}

void Game::EnterDefinitionPhase() {
  ControlState& c = s_.Controls;
  const NetworkState& n = s_.Network;
  s_.TestModeActive = false;
  s_.Network.SeatMessageCount = 0;
  s_.Network.OptionsAwaited = false;
  s_.Network.SeatTakenOver.fill(false);
  s_.Network.SeatPlayedHere.fill(false);
  c.DiceVisible = false;
  c.RollButtonVisible = n.NetworkMode != 2 && !(n.NetworkPlay && n.ConnectedCount != 1);
  c.ViewMenusEnabled = false;
  ResetGame();
  c.StatisticsMenuEnabled = true;
  s_.TableEditable = true;
  c.ReloadConfigEnabled = !n.NetworkPlay;
  c.BestResultsEnabled = !n.NetworkPlay;
  c.HotListVisible = false;
  c.PlayersFrameVisible = true;
  c.PlayerCountMenuEnabled = !n.NetworkPlay && n.NetworkMode != 2;
  c.UpnpMenuEnabled = c.PlayerCountMenuEnabled;
  c.DorvTypeMenuEnabled = true;
  c.TestingMenuEnabled = true;
  c.StatisticsPanelVisible = false;
  c.HelpPanelVisible = false;
  c.RollButtonEnabled = true;
  view_->ControlsChanged();
}

void Game::NewGameCommand() {
  const NetworkState& n = s_.Network;
  const bool networked = n.Networked();
  const bool lobbyAllows = !n.LobbyShown || !networked;
  // The box "This computer is the server" decides in both kinds of network play: the Game Server
  // ticks it for its first player.
  const bool roleAllows =
      (networked && n.IsServer) || (n.NetworkMode != 2 && (!n.NetworkPlay || n.ConnectedCount <= 1));
  if (lobbyAllows && roleAllows) {
    NewGameReset();
    return;
  }
  view_->ShowNotice(networked && !n.IsServer ? Notice::OnlyServerStartsNewGame : Notice::CannotStartNewGameNow);
  Beep();
}

void Game::KeepLocalPlayers() {
  const bool networked = s_.Network.Networked();
  if (networked && !s_.LocalPlayersKept) {
    s_.LocalPlayersKept = LocalPlayerSetup{s_.Players, s_.PlayerCountChecked};
  } else if (!networked && s_.LocalPlayersKept) {
    s_.Players = s_.LocalPlayersKept->Players;
    s_.PlayerCountChecked = s_.LocalPlayersKept->PlayerCountChecked;
    s_.LocalPlayersKept.reset();
  }
}

void Game::NewGameReset() {
  // Network play begins and ends here: a network game never rewrites the local set-up.
  KeepLocalPlayers();
  s_.AbortWaitFlag = true;
  s_.NewGameRequested = true;
  s_.GameStarted = false;
  s_.Controls.LanguageMenuEnabled = !s_.Network.NetworkPlay;
  s_.TestModeActive = false;
  s_.RoundsToPlay = 1;
  s_.TestRunSinceNewGame = false;
  s_.Controls.SatelliteCommandEnabled = true;
  s_.Controls.RollButtonEnabled = false;
  if (s_.Network.Networked() && s_.Network.IsServer) view_->SendNewGameMessage();
  ResetGame();
  EnterDefinitionPhase();
  view_->ShowNetworkPanel();
  if (s_.Network.NetworkMode == 2) {
    ControlState& c = s_.Controls;
    c.LanguageMenuEnabled = false;
    c.PlayerCountMenuEnabled = false;
    c.UpnpMenuEnabled = false;
    c.ReloadConfigEnabled = false;
    c.BestResultsEnabled = false;
    c.NameBoxesEnabled = false;
    s_.TableEditable = false;
  }
  view_->ControlsChanged();
  for (int i = 0; i < 3; ++i) view_->PumpEvents();
}

void Game::StartTestRun(int rounds) {
  // The "Do testing" menu is offered only before a game starts.
  if (rounds < 1 || !s_.Controls.TestingMenuEnabled) return;
  s_.RoundsToPlay = 1;
  s_.RoundsToPlay = rounds;
  RollDice();
}

void Game::EvaluateField(int field) { zokdorv::EvaluateField(s_, field); }

void Game::PaintField(int field, std::uint32_t rgb) {
  if (!s_.TestModeActive && IsField(field)) view_->FieldPainted(field, rgb);
}

void Game::PlaySound(int sound) {
  if (!s_.TestModeActive) view_->PlaySound(sound);
}

}  // namespace zokdorv
