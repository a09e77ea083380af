// A GameView for tests: counts beeps, sounds, notices, refusals and game ends, and keeps the writes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ai/ComputerTurn.h"
#include "engine/Game.h"

namespace zokdorv::testing {

struct Write {
  int Player, Throw, Field, Value;
  bool operator==(const Write&) const = default;
};

class RecordingView : public GameView {
 public:
  int Beeps = 0;
  std::vector<int> Sounds;
  std::vector<Notice> Notices;
  std::vector<RefusalReason> Refusals;
  std::vector<Write> Writes;
  std::vector<int> Announced;
  int GamesEnded = 0;
  bool LastRecordStatistics = false;
  bool LastRecordBestResults = false;
  // Runs as a write goes out, where a real connection lets other events in.
  std::function<void(int field)> WhileSendingWrite;

  void Beep() override { ++Beeps; }
  void PlaySound(int sound) override { Sounds.push_back(sound); }
  void ShowNotice(Notice notice) override { Notices.push_back(notice); }
  void Refused(RefusalReason reason) override { Refusals.push_back(reason); }
  void FieldAnnounced(int, int field) override { Announced.push_back(field); }
  void FieldStored(int player, int throwNumber, int field, int value) override {
    Writes.push_back({player, throwNumber, field, value});
  }
  void SendWriteMessage(int field) override {
    if (WhileSendingWrite) WhileSendingWrite(field);
  }
  void GameEnded(bool statistics, bool best) override {
    ++GamesEnded;
    LastRecordStatistics = statistics;
    LastRecordBestResults = best;
  }
};

// A game with a recording view, the real computer player and dice from a script that the test
// fills before each throw.
class ScriptedGame {
 public:
  ScriptedGame() : dice_({}), game_(&view_, &computer_, &dice_) {}

  // Dice for the next throws: every die that is thrown takes the next face.
  void Queue(const std::vector<int>& faces) { dice_.Append(faces); }

  Game& game() { return game_; }
  GameState& state() { return game_.State(); }

  // One player of each type given ('H' a person, 'C' the computer), in order.
  void SetPlayers(const std::string& types) {
    game_.SelectPlayerCount(static_cast<int>(types.size()));
    for (std::size_t i = 0; i < types.size(); ++i) game_.State().Players[i].Type = types[i];
  }
  // A throw that shows these faces.
  void Roll(const std::vector<int>& faces) {
    Queue(faces);
    game_.RollDice();
  }
  RecordingView& view() { return view_; }

 private:
  RecordingView view_;
  ComputerTurn computer_;
  ScriptedDiceSource dice_;
  Game game_;
};

}  // namespace zokdorv::testing
