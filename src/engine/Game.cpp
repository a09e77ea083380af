// Game set-up: options, players, the table definition and the phases before play.
#include "engine/Game.h"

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
void ComputeOpenFieldsOf(ScoreSheet& sheet, const GameState& s) {
  sheet.FieldOpen.fill(false);
  for (int r = 0; r < kRows; ++r) {
    if (s.RowState[r] != 0) continue;
    if (s.ColumnActive[kFree]) sheet.FieldOpen[FieldIndex(kFree, r)] = true;
    if (s.ColumnActive[kAnnounce]) sheet.FieldOpen[FieldIndex(kAnnounce, r)] = true;
  }
  for (int r = 0; r < kRows; ++r) {
    if (s.RowState[r] != 0 || sheet.FieldWritten[FieldIndex(kDown, r)]) continue;
    if (s.ColumnActive[kDown]) sheet.FieldOpen[FieldIndex(kDown, r)] = true;
    break;
  }
  for (int r = kRows - 1; r >= 0; --r) {
    if (s.RowState[r] != 0 || sheet.FieldWritten[FieldIndex(kUp, r)]) continue;
    if (s.ColumnActive[kUp]) sheet.FieldOpen[FieldIndex(kUp, r)] = true;
    break;
  }
  for (int f = 0; f < kFields; ++f)
    if (sheet.FieldWritten[f]) sheet.FieldOpen[f] = false;
}

bool NothingWritten(const ScoreSheet& sheet) {
  for (bool written : sheet.FieldWritten)
    if (written) return false;
  return true;
}
}  // namespace

void Game::ComputeOpenFields() {
  // The open fields of a sheet follow from its written fields and the table definition alone;
  // a sheet whose inputs and open fields are as the last computation left them is skipped.
  OpenFieldsMemo& memo = openFieldsMemo_;
  const bool sameTable = memo.Valid && memo.RowState == s_.RowState && memo.ColumnActive == s_.ColumnActive;
  bool haveBlank = false;
  ScoreSheet blank;
  for (int i = 0; i < kPlayerSlots; ++i) {
    ScoreSheet& sheet = s_.Sheets[i];
    if (sameTable && memo.Written[i] == sheet.FieldWritten && memo.Open[i] == sheet.FieldOpen) continue;
    if (!NothingWritten(sheet)) {
      ComputeOpenFieldsOf(sheet, s_);
    } else {
      // Sheets without a written field all open alike: compute that pattern once.
      if (!haveBlank) {
        ComputeOpenFieldsOf(blank, s_);
        haveBlank = true;
      }
      sheet.FieldOpen = blank.FieldOpen;
    }
    memo.Written[i] = sheet.FieldWritten;
    memo.Open[i] = sheet.FieldOpen;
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
  if (s_.Sheet(1).FieldWritten[FieldIndex(kDown, kOnes)] || !s_.Controls.PlayerCountMenuEnabled ||
      row < 0 || row >= kRows) {
    Beep();
    return;
  }
  s_.RowState[row] = static_cast<std::uint8_t>(1 - s_.RowState[row]);
  CountActiveRows();
  RefreshTable();
}

void Game::ColumnHeaderClick(int column) {
  if (!s_.TableEditable || s_.Network.NetworkPlay || s_.Network.NetworkMode != 0 || column < 0 ||
      column >= kColumns) {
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

void Game::NewGameReset() {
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
