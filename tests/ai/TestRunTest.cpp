// The test mode: its figures and texts, the run itself, and stopping it.
#include <gtest/gtest.h>

#include "ai/TestRun.h"
#include "support/RecordingView.h"

namespace zokdorv {
namespace {

TEST(TestFigures, RunningFiguresAndTheirLine) {
  TestFigures f;
  EXPECT_TRUE(f.Add(1011));
  EXPECT_TRUE(f.Add(1187));
  EXPECT_FALSE(f.Add(812));
  EXPECT_TRUE(f.Add(1187));  // an equal best is the latest best
  EXPECT_EQ(f.MinMaxAvgLine(), "minMaxAvg 812/1187/1049");
  TestFigures g;
  for (int total : {812, 1187, 1011}) g.Add(total);
  EXPECT_EQ(g.MinMaxAvgLine(), "minMaxAvg 812/1187/1003");
  EXPECT_NEAR(g.Average(), 1003.333, 0.001);
}

TEST(TestFigures, BandsAndPercentages) {
  struct Case {
    int total, band;
  } cases[] = {{1100, 0}, {2544, 0}, {1099, 1}, {975, 1}, {974, 2}, {900, 2}, {899, 3}, {-30, 3}};
  for (auto c : cases) EXPECT_EQ(TestFigures::BandOf(c.total), c.band) << c.total;

  TestFigures f;
  for (int total : {1200, 1000, 950}) f.Add(total);
  int sum = 0;
  for (int b = 0; b < 3; ++b) {
    EXPECT_EQ(f.BandPercent(b), 33);
    sum += f.BandPercent(b);
  }
  EXPECT_EQ(sum, 99);  // each is cut to an integer
  EXPECT_EQ(f.BandPercent(3), 0);
  EXPECT_EQ(f.BandCaption(0), "1100-           1");
  EXPECT_EQ(f.BandCaption(3), "-899             0");
  EXPECT_EQ(TestFigures().BandPercent(0), 0);
}

// Records the run.
class RunObserver : public TestRunObserver {
 public:
  int rounds = 0, finished = 0, stopped = 0, newBests = 0;
  std::vector<int> totals;
  int lastMaximum = 0;
  void TestRoundStarted(int game, int) override { rounds = game; }
  void TestRoundFinished(int, int total, const TestFigures& f) override {
    totals.push_back(total);
    if (f.Maximum() != lastMaximum) ++newBests;
    lastMaximum = f.Maximum();
  }
  void TestRunFinished(const TestFigures& f) override {
    ++finished;
    figures = f;
  }
  void TestRunStopped() override { ++stopped; }
  TestFigures figures;
};

// A window whose user chooses New Game while events are pumped in round `stopAtRound`.
class ImpatientView : public testing::RecordingView {
 public:
  Game* game = nullptr;
  const RunObserver* observer = nullptr;
  int stopAtRound = 0;
  bool PumpEvents() override {
    if (game && observer->rounds == stopAtRound && game->State().TestModeActive) game->NewGameReset();
    return true;
  }
};

class TestRunTest : public ::testing::Test {
 protected:
  RunObserver observer;
  ImpatientView view;
  ComputerTurn computer{&observer};
  SeededDiceSource dice{99};
  Game game{&view, &computer, &dice};
  GameState& s = game.State();

  void SetUp() override {
    game.SelectPlayerCount(2);
    s.Players[0].Type = 'H';
    s.Players[1].Type = 'H';
    view.game = &game;
    view.observer = &observer;
  }
};

TEST_F(TestRunTest, PlaysOnePlayerComputerGamesAndRestoresThePlayers) {
  game.StartTestRun(25);
  EXPECT_EQ(observer.rounds, 25);
  EXPECT_EQ(observer.finished, 1);
  EXPECT_EQ(observer.figures.Games(), 25);
  ASSERT_EQ(observer.totals.size(), 25u);
  TestFigures again;
  for (int total : observer.totals) again.Add(total);
  EXPECT_EQ(again.MinMaxAvgLine(), observer.figures.MinMaxAvgLine());
  EXPECT_EQ(view.GamesEnded, 25);
  EXPECT_FALSE(view.LastRecordBestResults);  // no best result comes from a test run
  for (const auto& w : view.Writes) EXPECT_EQ(w.Player, 1);
  EXPECT_EQ(view.Writes.size(), 25u * 52u);
  EXPECT_TRUE(view.Sounds == std::vector<int>{kSoundGameOver});  // silent until the end
  EXPECT_EQ(s.PlayerCount, 2);
  EXPECT_EQ(s.Players[0].Type, 'H');
  EXPECT_EQ(s.Players[1].Type, 'H');
  EXPECT_FALSE(s.TestModeActive);
  EXPECT_TRUE(s.TestRunSinceNewGame);
  EXPECT_TRUE(s.Controls.StatisticsMenuEnabled);
}

TEST_F(TestRunTest, NewGameStopsTheRunWithoutFigures) {
  view.stopAtRound = 3;
  game.StartTestRun(50);
  EXPECT_EQ(observer.stopped, 1);
  EXPECT_EQ(observer.finished, 0);
  EXPECT_EQ(observer.totals.size(), 2u);
  EXPECT_EQ(s.PlayerCount, 2);
  EXPECT_EQ(s.Players[0].Type, 'H');
  EXPECT_EQ(s.RoundsToPlay, 1);
  EXPECT_FALSE(s.TestRunSinceNewGame);
  EXPECT_TRUE(s.Controls.PlayersFrameVisible);
}

TEST_F(TestRunTest, IsNotOfferedDuringAGame) {
  s.Players[0].Type = 'C';
  game.RollDice();
  game.StartTestRun(25);
  EXPECT_EQ(observer.rounds, 0);
  EXPECT_EQ(s.RoundsToPlay, 1);
}

TEST_F(TestRunTest, AfterARunOrdinaryGamesRecordNoBestResultUntilNewGame) {
  game.StartTestRun(2);
  s.RoundsToPlay = 1;
  game.ColumnHeaderClick(kUp);  // locked: the run left its last game over
  EXPECT_EQ(view.Beeps, 1);
  game.NewGameReset();
  EXPECT_FALSE(s.TestRunSinceNewGame);
}

// Events let through after the fifth write switch the free column off: the turn after them must
// start from a table that no longer offers it, though a run skips refreshes that change nothing.
class ColumnOffView : public testing::RecordingView {
 public:
  Game* game = nullptr;
  bool switched = false;
  bool PumpEvents() override {
    if (switched || Writes.size() != 5) return false;
    game->State().ColumnDefined[kFree] = false;
    switched = true;
    return true;
  }
};

// Whether the free column offered a field at each turn's first throw.
class FreeColumnSpy : public ComputerTurn {
 public:
  std::vector<bool> freeOffered;
  void Decide(Game& game) override {
    const GameState& s = game.State();
    if (s.ThrowNumber == 1) {
      bool offered = false;
      for (int r = 0; r < kRows; ++r) offered = offered || s.Sheet(s.CurrentPlayer).FieldOpen[FieldIndex(kFree, r)];
      freeOffered.push_back(offered);
    }
    ComputerTurn::Decide(game);
  }
};

TEST(TestRunTable, ATurnAfterEventsStartsFromTheTableTheyLeft) {
  ColumnOffView view;
  FreeColumnSpy computer;
  SeededDiceSource dice{7};
  Game game{&view, &computer, &dice};
  view.game = &game;
  game.StartTestRun(2);
  ASSERT_TRUE(view.switched);
  ASSERT_GT(computer.freeOffered.size(), 6u);
  for (int turn = 0; turn < 5; ++turn) EXPECT_TRUE(computer.freeOffered[turn]) << turn;
  EXPECT_FALSE(computer.freeOffered[5]);
  EXPECT_FALSE(computer.freeOffered.back());
}

}  // namespace
}  // namespace zokdorv
