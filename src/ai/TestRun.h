// The test mode: the computer plays many games alone; the run's figures and their texts.
#pragma once

#include <array>
#include <string>

namespace zokdorv {

class Game;

// Running minimum, maximum and average of a run's totals, and the four score bands.
class TestFigures {
 public:
  static constexpr int kBands = 4;
  // Band 0 "1100-", 1 "975-1099", 2 "900-974", 3 "-899".
  static int BandOf(int total);
  static const char* BandName(int band);

  // Counts one game's total; true when it is a new best (equal to or above the maximum).
  bool Add(int total);

  int Games() const { return games_; }
  int Minimum() const { return minimum_; }
  int Maximum() const { return maximum_; }
  double Average() const { return average_; }
  int BandCount(int band) const { return bands_[band]; }
  // Integer part of 100 * count / games.
  int BandPercent(int band) const;

  // "minMaxAvg 812/1187/1003"
  std::string MinMaxAvgLine() const;
  // The hot-list caption of a band: its name padded as the list shows it, then the count.
  std::string BandCaption(int band) const;

 private:
  int games_ = 0;
  double average_ = 0;
  int minimum_ = 10000;
  int maximum_ = 0;
  std::array<int, kBands> bands_{};
};

// What the window shows during a run; every member is optional.
class TestRunObserver {
 public:
  virtual ~TestRunObserver() = default;
  virtual void TestRunStarted() {}
  // Game `game` (1-based) of `rounds` begins: the round label.
  virtual void TestRoundStarted(int /*game*/, int /*rounds*/) {}
  // A game ended with `total`; the figures include it.
  virtual void TestRoundFinished(int /*game*/, int /*total*/, const TestFigures& /*figures*/) {}
  virtual void TestRunFinished(const TestFigures& /*figures*/) {}
  virtual void TestRunStopped() {}
  // Statistics list of the variant under test.
  virtual void LoadStatistics(int /*variantIndex*/) {}
};

// Plays the run that StartGame begins when more than one round is to be played.
void RunTestMode(Game& game, TestRunObserver& observer);

}  // namespace zokdorv
