// Game: owns the game state and carries out every operation that changes it.
#pragma once

#include <optional>
#include <string>

#include "engine/ComputerPlayer.h"
#include "engine/DiceSource.h"
#include "engine/GameState.h"
#include "engine/GameView.h"

namespace zokdorv {

enum class MouseButton { Left, Right };

class Game {
 public:
  // None of the three is owned; a null view does nothing.
  Game(GameView* view, ComputerPlayer* computer, DiceSource* dice);

  GameState& State() { return s_; }
  const GameState& State() const { return s_; }
  GameView& View() { return *view_; }
  void SetView(GameView* view);
  void SetDiceSource(DiceSource* dice) { dice_ = dice; }
  void SetComputer(ComputerPlayer* computer) { computer_ = computer; }

  // Options.
  void SetDiceOption(int i);
  void SetExtraThrowOption(int i);
  void ApplyGameVariant();
  int GameVariantIndex() const;
  void SelectGameVariant(int index);  // an item of the "Dorv type" menu
  void SelectPlayerCount(int count);  // an item of the "Number of players" menu
  void TogglePlayerType(int player);  // a click on a slot's type label
  void SetPlayerNames(const std::array<std::string, kPlayerSlots>& names);

  // Table definition.
  void CountActiveRows();
  void ComputeOpenFields();
  void RefreshTable();
  void RowLabelClick(int row);
  void ColumnHeaderClick(int column);
  void ToggleColumn(int column);

  // Game life cycle.
  void ResetGame();
  void EnterDefinitionPhase();
  void NewGameCommand();
  void NewGameReset();
  // Keeps the players defined on this machine when network play begins and gives them back,
  // with their number, when it ends.
  void KeepLocalPlayers();
  void StartGame();
  void StartTestRun(int rounds);  // an item of the "Do testing" menu

  // Turn flow.
  void RollDice();
  // The computer goes on with the turn of a seat whose machine left: it throws again, or writes
  // when no throw is left.
  void ComputerContinuesTurn();
  void DieClick(int die);
  void FieldClick(int field, MouseButton button, bool ctrlOnly);
  void WriteField(int field, bool evaluate);
  void AnnounceField(int field);
  void EvaluateField(int field);

  // Presentation state.
  void ShowSheet(int player);
  void DrawSheet(int player);
  void UpdateHotList();
  void ShowDice();

  // Drawing and sound requests that the test mode silences.
  void PaintField(int field, std::uint32_t rgb);
  void PlaySound(int sound);
  void Beep() { view_->Beep(); }
  // A refused action: the beep, and the reason for the window to show.
  void Refuse(RefusalReason reason);

 private:
  GameState s_;
  GameView* view_;
  ComputerPlayer* computer_;
  DiceSource* dice_;

  bool RollLoopGoesOn() const;
  // Why the current player's sheet does not take a write into `field` at all; nothing when it does.
  std::optional<RefusalReason> ClosedFieldReason(int field) const;
  // The sums of the player's sheet as shown under it, and the player's total.
  void StoreSums(int player);

  struct OpenFieldsMemo {
    bool Valid = false;
    std::array<std::uint8_t, kRows> RowState{};
    std::array<bool, kColumns> ColumnActive{};
    std::uint32_t RowsInPlay = 0;  // bit r: row r is in play
    // Each sheet's written and open flags, side by side, as the last computation left them.
    std::array<std::array<unsigned char, 2 * kFields>, kPlayerSlots> Flags{};
  };
  OpenFieldsMemo openFieldsMemo_;
};

}  // namespace zokdorv
