// The small interface through which the core speaks to the outside: window, simulator or test.
#pragma once

#include <cstdint>

namespace zokdorv {

// Messages the core asks the outside to show; the texts live with the interface texts.
enum class Notice {
  ViewCurrentPlayerFirst,   // message box: the shown sheet is not the current player's
  OnlyServerStartsNewGame,  // chat line on a client of direct play
  CannotStartNewGameNow,    // chat line while a network game forbids it
};

// Why a user's action was refused: the window shows a line for it beside the beep.
enum class RefusalReason {
  NoFieldInPlay,          // a roll with every row or column switched off
  WriteBeforeRolling,     // a roll after the last throw of a human's turn
  NotThrownYet,           // a die or a field before the first throw
  NoSuchDie,              // a die beyond the dice of this variant
  ComputerOnTurn,         // a die or a field while a computer player is on turn
  NotYourTurn,            // a networked seat that another machine plays
  GameIsOver,             // a roll or a die after the last write
  TestRunPlays,           // a field while a test run plays or stands on the board
  TurnAlreadyWritten,     // a second write in one turn, or a die after the write
  FieldAlreadyWritten,
  FieldNotInPlay,         // a switched-off row or column
  DownColumnOrder,        // the down column goes from the top
  UpColumnOrder,          // the up column goes from the bottom
  AnnounceAtFirstThrowOnly,
  AnnounceInAnnounceColumnOnly,
  AnnouncedFieldFirst,    // another field than the announced one
  AnnounceBeforeWriting,  // an announce-column field that was not announced: Ctrl writes 0
  DiceDoNotMakeField,     // the dice give this field nothing: Ctrl writes 0
  MaxNeedsSixteen,
  MinNeedsFifteenOrLess,
  OnesNeedTwo,
  TableFixedDuringGame,   // a row label or column icon after the start of a game
  BestResultOnShow,       // a row label while a stored best result is shown
  TableFixedInNetworkPlay,
  EmptyChatLine,
  AddressAndPortMissing,
  Count
};

class GameView {
 public:
  virtual ~GameView() = default;

  // ShowSheet(p): the caption under the sheet follows, then SheetDrawn(p).
  virtual void SheetShown(int /*player*/) {}
  // DrawSheet(p) updated the state of p's sheet, sums and total.
  virtual void SheetDrawn(int /*player*/) {}
  virtual void HotListUpdated() {}
  virtual void DiceShown() {}
  virtual void DieChanged(int /*die*/) {}
  virtual void FieldPainted(int /*field*/, std::uint32_t /*rgb*/) {}
  virtual void PlaySound(int /*sound*/) {}
  virtual void Beep() {}
  // A refused action: comes right after its Beep.
  virtual void Refused(RefusalReason /*reason*/) {}
  virtual void ShowNotice(Notice /*notice*/) {}
  // Controls, captions or panels changed as a whole (reset, definition phase, start, game over).
  virtual void ControlsChanged() {}
  // The roll button's visibility after a human's write in a networked game (the roll offer rule).
  virtual void OfferRollAfterWrite() {}

  // Network: the core sends, the network layer interprets.
  virtual void SendRollMessage() {}
  virtual void SendWriteMessage(int /*field*/) {}
  virtual void SendNewGameMessage() {}
  // After a new-game reset: the network set-up or lobby again, or the compact layout offline.
  virtual void ShowNetworkPanel() {}

  // Events for traces and bookkeeping.
  virtual void FieldAnnounced(int /*player*/, int /*field*/) {}
  virtual void FieldStored(int /*player*/, int /*throwNumber*/, int /*field*/, int /*value*/) {}
  // The last field was written. recordStatistics: a full table; recordBestResults: also no test run since New Game.
  virtual void GameEnded(bool /*recordStatistics*/, bool /*recordBestResults*/) {}
  // The last field was written: said before the game-over sound, which runs events while it plays.
  virtual void GameOverReached() {}

  // Lets pending window events run; nothing headless. True when events ran, which may have
  // changed the game.
  virtual bool PumpEvents() { return false; }
};

}  // namespace zokdorv
