// The course of a game: starting, rolling, holding, announcing, writing and the end of the game.
#include "engine/Evaluation.h"
#include "engine/Game.h"

namespace zokdorv {

// A multi-round run with a computer present is handed whole to the computer. Otherwise the
// controls go into playing state, the game is reset and the first throw is made at once.
void Game::StartGame() {
  s_.TestModeActive = false;
  if (s_.RoundsToPlay > 1 && computer_) {
    computer_->RunTestMode(*this);
    return;
  }
  // Player types are copied before ResetGame and written back afterwards, but only where they were
  // 'H' or 'C'.
  std::array<char, kPlayerSlots> types{};
  for (int p = 1; p <= s_.PlayerCount; ++p) types[p - 1] = s_.Type(p);

  ControlState& c = s_.Controls;
  c.ViewMenusEnabled = true;
  c.RollButtonVisible = true;
  c.DiceVisible = true;
  c.StatisticsMenuEnabled = false;
  s_.TableEditable = false;
  c.ReloadConfigEnabled = false;
  c.BestResultsEnabled = false;
  c.PlayersFrameVisible = false;
  // Switched off before the RollDice call below, which would otherwise call StartGame again.
  c.PlayerCountMenuEnabled = false;
  c.UpnpMenuEnabled = false;
  c.HotListVisible = true;
  c.DorvTypeMenuEnabled = false;
  c.TestingMenuEnabled = false;
  ResetGame();
  c.DiceVisible = true;
  // RollDice advances the player before the first throw, so starting at the last seat wraps to
  // player 1: with 3 players, 3 % 3 + 1 = 1.
  s_.CurrentPlayer = s_.PlayerCount;
  view_->ControlsChanged();
  RollDice();
  if (!s_.TestModeActive || s_.GameOver) UpdateHotList();
  c.SheetEnabled = true;
  view_->PumpEvents();
  for (int p = 1; p <= s_.PlayerCount; ++p)
    if (types[p - 1] == 'H' || types[p - 1] == 'C') s_.Players[p - 1].Type = types[p - 1];
  view_->ControlsChanged();
}

// Keeps RollDice throwing without a click, only while a computer is on turn and no new game,
// abort, close or game over stops it. A test run always goes on. Otherwise the computer either
// moves on to the next seat by itself, or throws its remaining throws itself or for a departed
// player's seat.
bool Game::RollLoopGoesOn() const {
  if (s_.NewGameRequested || s_.AbortWaitFlag || s_.ClosingFlag || s_.GameOver) return false;
  if (s_.Type(s_.CurrentPlayer) != 'C') return false;
  // In a networked game the next seat belongs to its own machine, unless this one is alone.
  const NetworkState& n = s_.Network;
  const bool autoNext = s_.ComputerAutoNext && (!n.Networked() || (n.NetworkPlay && n.NetworkMode != 2 && n.ConnectedCount == 1));
  const bool autoThrow = !s_.TurnWritten && s_.ThrowNumber < s_.ThrowsPerTurn &&
                         (s_.ComputerAutoThrow || n.PlaysSeat(s_.CurrentPlayer - 1));
  return s_.TestModeActive || autoNext || autoThrow;
}

// Makes one throw per pass and keeps throwing while RollLoopGoesOn holds, so a chain of computer
// turns runs inside one call and returns when a human is due or the game ends.
void Game::RollDice() {
  ControlState& c = s_.Controls;
  s_.GameStarted = true;
  // Rows in play are counted first: with none, nothing could be written, so the roll is refused.
  CountActiveRows();
  if (s_.ActiveFieldCount() == 0) {
    Refuse(RefusalReason::NoFieldInPlay);
    return;
  }
  c.LanguageMenuEnabled = false;
  s_.NewGameRequested = false;
  if (c.PlayerCountMenuEnabled) {
    StartGame();
    return;
  }
  c.StatisticsMenuEnabled = false;
  if (c.PlayersFrameVisible) {
    c.ViewMenusEnabled = true;
    c.PlayersFrameVisible = false;
    c.HotListVisible = true;
    view_->ControlsChanged();
  }
  c.RollButtonEnabled = false;
  if (s_.ClosingFlag || s_.AbortWaitFlag) return;
  // A human who has used every throw must write first. The button is given back so the refusal
  // leaves the game playable.
  if (s_.Type(s_.CurrentPlayer) == 'H' && !s_.TurnWritten && s_.ThrowNumber == s_.ThrowsPerTurn) {
    Refuse(RefusalReason::WriteBeforeRolling);
    c.RollButtonEnabled = true;
    return;
  }
  // In a test run, a turn that follows a write with no event run in between finds the table and
  // the shown sheet as the write's refresh left them: refreshing again would change nothing.
  bool tableAsWritten = false;
  do {
    // Throw numbers cycle 1..ThrowsPerTurn: with 3 throws, 3 % 3 + 1 = 1 starts a new turn, and so
    // does any throw after a write.
    s_.ThrowNumber = s_.ThrowNumber % s_.ThrowsPerTurn + 1;
    if (s_.TurnWritten || s_.ThrowNumber == 1) {
      s_.TurnWritten = false;
      s_.ThrowNumber = 1;
      s_.AnnouncedField = kNoField;
      s_.ComputerTarget = kNoField;
      s_.CurrentPlayer = s_.CurrentPlayer % s_.PlayerCount + 1;
    }
    c.SheetEnabled = true;
    if (s_.ThrowNumber == 1 &&
        !(tableAsWritten && s_.TestModeActive && s_.ShownPlayer == s_.CurrentPlayer && !s_.Network.Networked()))
      RefreshTable();
    if (s_.AnnouncedField != kNoField) PaintField(s_.AnnouncedField, kColourAnnounced);
    if (dice_) {
      dice_->BeginThrow();
      for (int i = 0; i <= s_.LastDieIndex; ++i) {
        // On a first throw every hold is released, so all dice are thrown.
        if (s_.ThrowNumber == 1) s_.Held[i] = 0;
        if (!s_.Held[i]) s_.Dice[i] = dice_->ThrowDie();
      }
    }
    if (!s_.TestModeActive || s_.GameOver) ShowDice();
    PlaySound(kSoundDiceThrown);
    if (s_.ShownPlayer != s_.CurrentPlayer && s_.RoundsToPlay == 1) ShowSheet(s_.CurrentPlayer);
    // Decide may write; comparing with writtenBefore tells whether this pass wrote with no events
    // run in between.
    const int writtenBefore = s_.FieldsWritten;
    if (s_.Type(s_.CurrentPlayer) == 'C' && computer_) computer_->Decide(*this);
    const bool eventsRan = view_->PumpEvents();
    // A seat played for a player who left sends no roll after its write: nobody else knows it
    // for a computer's, and the next player's machine may throw before it arrives.
    const bool writtenForDeparted = s_.TurnWritten && s_.Network.PlaysSeat(s_.CurrentPlayer - 1);
    if (s_.Network.Networked() && !writtenForDeparted) view_->SendRollMessage();
    tableAsWritten = s_.FieldsWritten != writtenBefore && !eventsRan && !s_.Network.Networked();
  } while (RollLoopGoesOn());
  c.RollButtonEnabled = true;
  if (s_.GameOver) c.RollButtonVisible = false;
  view_->ControlsChanged();
}

// A computer that is mid-turn with no throws left can only write, so it decides without a roll;
// any other case rolls.
void Game::ComputerContinuesTurn() {
  const bool midTurn = s_.ThrowNumber > 0 && !s_.TurnWritten;
  if (midTurn && s_.ThrowNumber >= s_.ThrowsPerTurn && s_.Type(s_.CurrentPlayer) == 'C' && computer_) {
    computer_->Decide(*this);
    return;
  }
  RollDice();
}

void Game::DieClick(int die) {
  std::optional<RefusalReason> refusal;
  // The checks run in this order, and the first one that fails names the refusal. A valid click
  // toggles the hold between 0 and 1.
  if (die < 0 || die > s_.LastDieIndex)
    refusal = RefusalReason::NoSuchDie;
  else if (s_.ThrowNumber == 0)
    refusal = RefusalReason::NotThrownYet;
  else if (s_.GameOver)
    refusal = RefusalReason::GameIsOver;
  else if (s_.Type(s_.CurrentPlayer) == 'C')
    refusal = RefusalReason::ComputerOnTurn;
  else if (s_.TurnWritten)
    refusal = RefusalReason::TurnAlreadyWritten;
  else if (!s_.Controls.RollButtonVisible)
    refusal = RefusalReason::NotYourTurn;
  if (refusal) {
    Refuse(*refusal);
    return;
  }
  s_.Held[die] = static_cast<std::uint8_t>(1 - s_.Held[die]);
  PlaySound(kSoundDieHeld);
  view_->DieChanged(die);
}

std::optional<RefusalReason> Game::ClosedFieldReason(int field) const {
  const ScoreSheet& sheet = s_.Sheet(s_.CurrentPlayer);
  if (s_.TurnWritten) return RefusalReason::TurnAlreadyWritten;
  if (sheet.FieldWritten[field]) return RefusalReason::FieldAlreadyWritten;
  // Only a closed, unwritten field gets a reason. A nonzero RowState or an inactive column means
  // out of play; otherwise the down or up column's fill order is to blame.
  if (sheet.FieldOpen[field]) return std::nullopt;
  const int column = ColumnOf(field);
  if (s_.RowState[RowOf(field)] != 0 || !s_.ColumnActive[column]) return RefusalReason::FieldNotInPlay;
  if (column == kDown) return RefusalReason::DownColumnOrder;
  if (column == kUp) return RefusalReason::UpColumnOrder;
  return RefusalReason::FieldNotInPlay;
}

// Checks run from the broadest to the most specific, each refusing with its own reason. Only a
// click that passes them all reaches WriteField and, in a networked game, the write message.
void Game::FieldClick(int field, MouseButton button, bool ctrlOnly) {
  if (!IsField(field)) {
    Beep();
    return;
  }
  if (s_.RoundsToPlay >= 2 || !s_.GameStarted) {
    Refuse(s_.RoundsToPlay >= 2 ? RefusalReason::TestRunPlays : RefusalReason::NotThrownYet);
    return;
  }
  const int p = s_.CurrentPlayer;
  if (s_.Type(p) == 'C') {
    Refuse(RefusalReason::ComputerOnTurn);
    return;
  }
  // In a networked game the seat on turn may be another machine's: only the machine that offers
  // the roll may write, as only it may hold dice.
  if (s_.Network.Networked() && !s_.Controls.RollButtonVisible) {
    Refuse(RefusalReason::NotYourTurn);
    return;
  }
  if (s_.ShownPlayer != p) {
    view_->ShowNotice(Notice::ViewCurrentPlayerFirst);
    return;
  }
  if (const auto closed = ClosedFieldReason(field)) {
    Refuse(*closed);
    return;
  }
  const int column = ColumnOf(field), row = RowOf(field);
  // A right click on the first throw sets an announcement when none is set, and clears it when the
  // same field is clicked again.
  if (column == kAnnounce && s_.ThrowNumber == 1 && button == MouseButton::Right) {
    if (s_.AnnouncedField == kNoField) {
      s_.AnnouncedField = field;
      PaintField(field, kColourAnnounced);
    } else if (s_.AnnouncedField == field) {
      s_.AnnouncedField = kNoField;
      PaintField(field, kColourOpen);
    }
    PlaySound(kSoundAnnounce);
    return;
  }
  if (button == MouseButton::Right) {
    Refuse(column == kAnnounce ? RefusalReason::AnnounceAtFirstThrowOnly
                               : RefusalReason::AnnounceInAnnounceColumnOnly);
    return;
  }
  const bool otherAnnounced = s_.AnnouncedField != kNoField && s_.AnnouncedField != field;
  if (ctrlOnly) {
    if (otherAnnounced) {
      Refuse(RefusalReason::AnnouncedFieldFirst);
      return;
    }
    // Ctrl skips EvaluateField here: EvalValue 0 with EvalGo true passes the refusal check below
    // and skips the poor-entry checks.
    s_.EvalValue = 0;
    s_.EvalGo = true;
  } else {
    EvaluateField(field);
  }
  // A zero that EvaluateField does not mark as allowed is refused. The reason tries the
  // announcement rules before blaming the dice.
  if (!s_.EvalGo && s_.EvalValue == 0) {
    Refuse(otherAnnounced                                             ? RefusalReason::AnnouncedFieldFirst
           : column == kAnnounce && s_.AnnouncedField == kNoField ? RefusalReason::AnnounceBeforeWriting
                                                                  : RefusalReason::DiceDoNotMakeField);
    return;
  }
  if (column != kAnnounce && !ctrlOnly) {
    // Poor entries a careless click would waste.
    std::optional<RefusalReason> poor;
    if (row == kMax && s_.EvalValue < 16) poor = RefusalReason::MaxNeedsSixteen;
    if (row == kMin && s_.EvalValue > 15) poor = RefusalReason::MinNeedsFifteenOrLess;
    if (row == kOnes && s_.EvalValue < 2) poor = RefusalReason::OnesNeedTwo;
    if (poor) {
      Refuse(*poor);
      return;
    }
  }
  // Also reached for announce-column Ones, which skip the poor-entry checks above, so a plain zero
  // there is still refused.
  if (s_.EvalValue == 0 && !ctrlOnly && row == kOnes) {
    Refuse(RefusalReason::OnesNeedTwo);
    return;
  }
  s_.Controls.RollButtonEnabled = false;
  WriteField(field, true);
  if (s_.Network.Networked()) view_->SendWriteMessage(field);
  // After the write, the roll button is hidden at game over, left to the network layer's rule in a
  // networked game, and shown otherwise.
  if (s_.GameOver)
    s_.Controls.RollButtonVisible = false;
  else if (s_.Network.Networked())
    view_->OfferRollAfterWrite();
  else
    s_.Controls.RollButtonVisible = true;
  s_.Controls.RollButtonEnabled = true;
  view_->ControlsChanged();
}

void Game::WriteField(int field, bool evaluate) {
  // With evaluate false, the EvalValue already in the state is stored as it stands.
  if (s_.Network.NetworkPanelShown || !IsField(field)) return;
  if (evaluate) EvaluateField(field);
  const int p = s_.CurrentPlayer;
  ScoreSheet& sheet = s_.Sheet(p);
  sheet.FieldWritten[field] = true;
  sheet.FieldOpen[field] = false;
  sheet.FieldValues[field] = s_.EvalValue;
  view_->FieldStored(p, s_.ThrowNumber, field, s_.EvalValue);
  RefreshTable();
  PaintField(field, kColourJustWritten);
  PlaySound(kSoundWritten);
  s_.TurnWritten = true;
  ++s_.FieldsWritten;

  // The dice a computer holds after its write are there to be seen: a test run of many games
  // shows them only when its last write ends a game, and the next turn throws every die anew.
  const bool holdShown = !(s_.TestModeActive && s_.RoundsToPlay > 1) ||
                         s_.FieldsWritten == s_.ActiveFieldCount() * s_.PlayerCount;
  if (s_.Type(p) == 'C' && holdShown) {
    if (s_.EvalValue != 0) {
      if (computer_) computer_->Hold(*this, field);
      const int row = RowOf(field);
      // After a Min or Max write every die is held; a zero write releases them all.
      if (row == kMin || row == kMax)
        for (int i = 0; i <= s_.LastDieIndex; ++i) s_.Held[i] = 1;
    } else {
      s_.Held.fill(0);
    }
    if (!s_.TestModeActive || s_.GameOver) ShowDice();
  }

  // The game ends once every active field of every player is written. GameEnded gets the
  // full-table flag and, for best results, also whether no test run happened since New Game.
  if (s_.FieldsWritten == s_.ActiveFieldCount() * s_.PlayerCount) {
    ControlState& c = s_.Controls;
    c.SheetEnabled = false;
    c.DiceBoardEnabled = false;
    c.RollButtonVisible = false;
    s_.GameOver = true;
    if (s_.TestModeActive) StoreSums(p);
    view_->GameOverReached();
    PlaySound(kSoundGameOver);
    const bool full = s_.FullTable();
    if (!s_.TestModeActive) c.StatisticsMenuEnabled = true;
    view_->GameEnded(full, full && !s_.TestRunSinceNewGame);
    view_->ControlsChanged();
  }
}

void Game::AnnounceField(int field) {
  // Silently ignored outside the announce column, after the first throw or during a test run.
  if (!IsField(field) || ColumnOf(field) != kAnnounce || s_.ThrowNumber != 1 || s_.TestModeActive) return;
  PaintField(field, kColourOpen);
  PlaySound(kSoundAnnounce);
  s_.AnnouncedField = field;
}

void Game::Refuse(RefusalReason reason) {
  // Beep comes first and then Refused, the order GameView's Refused expects.
  view_->Beep();
  view_->Refused(reason);
}

void Game::ShowSheet(int player) {
  if (player < 1 || player > kPlayerSlots) return;
  view_->SheetShown(player);
  DrawSheet(player);
}

void Game::DrawSheet(int player) {
  if (player < 1 || player > kPlayerSlots) return;
  s_.ShownPlayer = player;
  // Written fields are closed again before the sums are taken, so the open flags never include a
  // written field.
  s_.Sheet(player).CloseWrittenFields();
  // A test run shows no sheet while a game plays: its sums wait for the end of the game or a new best.
  if (!s_.TestModeActive || s_.TestDrawNow || s_.GameOver) StoreSums(player);
  if (!s_.TestModeActive || s_.TestDrawNow) view_->SheetDrawn(player);
  s_.RowLabelsWhite = false;
  if (!s_.TestModeActive || s_.GameOver) UpdateHotList();
}

void Game::StoreSums(int player) {
  // ShownSums keeps only the sums of the last player stored; PlayerTotal keeps one total per
  // player for the hot list.
  const SheetSums sums = ComputeSums(s_.Sheet(player));
  s_.ShownSums = sums.Sums;
  s_.PlayerTotal[player - 1] = sums.Total;
}

void Game::UpdateHotList() {
  // Multi-round runs keep no hot list.
  if (s_.RoundsToPlay > 1) return;
  std::array<int, kPlayerSlots> rows{};
  for (int i = 0; i < s_.PlayerCount; ++i) rows[i] = i + 1;
  auto total = [&](int slot) { return s_.PlayerTotal[slot - 1]; };
  // An exchange sort: players with equal totals keep the order in which the exchanges leave them.
  for (int i = 0; i + 1 < s_.PlayerCount; ++i)
    for (int j = i + 1; j < s_.PlayerCount; ++j)
      if (total(rows[j]) > total(rows[i])) std::swap(rows[i], rows[j]);
  // Sorted descending: totals 100, 120 and 120 for players 1..3 end as [2, 3, 1].
  s_.HotList = rows;
  s_.IsLeader.fill(0);
  // Every player level with the top total is a leader: players 2 and 3 in that example.
  for (int i = 1; i <= s_.PlayerCount; ++i) s_.IsLeader[i - 1] = total(i) == total(rows[0]) ? 1 : 0;
  view_->HotListUpdated();
}

void Game::ShowDice() {
  if (s_.RoundsToPlay > 1) return;
  s_.Controls.DiceVisible = true;
  view_->DiceShown();
}

}  // namespace zokdorv
