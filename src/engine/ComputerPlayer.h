// What the turn flow asks of the computer player; the ai library implements it.
#pragma once

namespace zokdorv {

class Game;

class ComputerPlayer {
 public:
  virtual ~ComputerPlayer() = default;
  // After each throw of a computer player: hold, announce and write.
  virtual void Decide(Game& game) = 0;
  // Holds the dice that serve field f (255: nothing); writes f when every die is held.
  virtual void Hold(Game& game, int field) = 0;
  // The test run that StartGame begins when more than one round is to be played.
  virtual void RunTestMode(Game& game) = 0;
};

}  // namespace zokdorv
