// One randomized soak game of either transport: its machines, the random table, the waiting
// loop with the scenario's events, and the checks at its end.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <random>
#include <vector>

#include "soak/SoakMachine.h"
#include "soak/SoakOptions.h"

namespace zokdorv::soak {

class RelayHost;

struct GameResult {
  QString scenario;        // what was chosen: machines, seats, events
  QStringList failures;    // "invariant: detail"
  QStringList traces;      // on a failure: each machine's writes of its last game, to compare
  int writes = 0;          // writes of the finished game on the first machine
  qint64 ms = 0;
};

GameResult PlayDirectGame(std::uint32_t seed, const SoakOptions& options);
GameResult PlayGameServerGame(std::uint32_t seed, const SoakOptions& options, RelayHost& relay);

// Shared by both kinds of play.
class SoakGame {
 public:
  SoakGame(std::uint32_t seed, const SoakOptions& options);
  ~SoakGame();

  std::mt19937& Random() { return random_; }
  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool Chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < p; }

  // 2 to the most machines, their seats computer or human at random; machine 0 starts the game.
  void MakeMachines();
  // A random variant and a table of a few rows (and maybe fewer columns) on the machine that sends the options.
  void ChooseTable(SoakMachine& m);
  std::vector<std::unique_ptr<SoakMachine>>& Machines() { return machines_; }
  SoakMachine& First() { return *machines_.front(); }

  // Runs the event loop until `done` or the game's deadline, calling `tick` every few ms. False at the deadline.
  bool RunUntil(const std::function<bool()>& done, const std::function<void()>& tick, int timeoutMs);
  // A chat line from a random machine now and then.
  void MaybeChat();
  // Every machine still playing has GAME OVER.
  bool AllOver() const;
  // The end-of-game invariants over the machines still playing.
  void CheckEnd(GameResult& result);
  // What each machine shows, for a failure's report.
  QString Situation() const;
  void Describe(const QString& part) { scenario_ << part; }
  QString Scenario() const { return scenario_.join(QLatin1Char(' ')); }
  // This machine left: it is not checked.
  void Leave(int index) { left_.push_back(index); }
  bool HasLeft(int index) const { return std::find(left_.begin(), left_.end(), index) != left_.end(); }
  // Closes every window and lets the last messages go.
  void TearDown();

 private:
  std::uint32_t seed_;
  const SoakOptions& options_;
  std::mt19937 random_;
  QTemporaryDir dir_;
  std::vector<std::unique_ptr<SoakMachine>> machines_;
  std::vector<int> left_;
  QStringList scenario_;
  qint64 nextChatMs_ = 0;
  int chatLines_ = 0;
  QElapsedTimer clock_;
};

}  // namespace zokdorv::soak
