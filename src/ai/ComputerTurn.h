// The computer player: its decision after each throw and the dice it holds for a target.
#pragma once

#include "ai/TestRun.h"
#include "engine/ComputerPlayer.h"
#include "engine/Evaluation.h"
#include "engine/GameState.h"

namespace zokdorv {

class ComputerTurn : public ComputerPlayer {
 public:
  explicit ComputerTurn(TestRunObserver* observer = nullptr) : observer_(observer) {}
  void SetTestRunObserver(TestRunObserver* observer) { observer_ = observer; }

  void Decide(Game& game) override;
  void Hold(Game& game, int field) override;
  void RunTestMode(Game& game) override;

 private:
  // Hold with the facts of the dice on the board, already read.
  void HoldWith(Game& game, int field, const DiceFacts& dice);

  TestRunObserver* observer_;
};

// The hold pattern for target `field` with the dice on the board (Held of the state is set).
void HoldDiceFor(GameState& s, int field);
void HoldDiceFor(GameState& s, int field, const DiceFacts& dice);

}  // namespace zokdorv
