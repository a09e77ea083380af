/*
 * Keeps a test run's figures and plays the run itself. TestFigures takes one total at a time
 * through Add and keeps the minimum, the maximum, a running average and four band counts.
 * RunTestMode saves the player types, makes every player a computer, and locks most menus and
 * controls. Then, for each round, it resets the game, rolls with a single player, lets the window
 * handle events, and feeds player 1's total into the figures while the observer follows each step.
 * A stop seen after the events are handled restores the players and returns early. A finished run
 * plays the game-over sound and also restores them.
 */
#include "ai/TestRun.h"

#include <cmath>

#include "engine/Game.h"

namespace zokdorv {

int TestFigures::BandOf(int total) {
  // The tests run from the top and each edge belongs to the higher band: 1100 is band 0, 1099 is
  // band 1, and 899 or any negative total is band 3.
  if (total >= 1100) return 0;
  if (total >= 975) return 1;
  if (total >= 900) return 2;
  return 3;
}

const char* TestFigures::BandName(int band) {
  static const char* const kNames[kBands] = {"1100-", "975-1099", "900-974", "-899"};
  // A band outside 0..3 gives an empty name rather than reading past the table.
  return band >= 0 && band < kBands ? kNames[band] : "";
}

bool TestFigures::Add(int total) {
  // minimum_ starts at 10000, so any first total below it replaces it.
  if (total < minimum_) minimum_ = total;
  const double n = games_;
  // The mean is updated without keeping a sum. After 3 games averaging 1000, a total of 1100 gives
  // 1100/4 + 1000*3/4 = 1025.
  average_ = total / (n + 1) + average_ * n / (n + 1);
  ++games_;
  // Because of >=, a total equal to the maximum counts as a new best, and with maximum_ starting
  // at 0 the first non-negative total always does.
  const bool best = total >= maximum_;
  if (best) maximum_ = total;
  ++bands_[BandOf(total)];
  return best;
}

int TestFigures::BandPercent(int band) const {
  if (games_ == 0 || band < 0 || band >= kBands) return 0;
  // The 100LL keeps 100 * count from overflowing int, and the division truncates: 2 of 3 games
  // gives 66.
  return static_cast<int>(100LL * bands_[band] / games_);
}

std::string TestFigures::MinMaxAvgLine() const {
  return "minMaxAvg " + std::to_string(minimum_) + "/" + std::to_string(maximum_) + "/" +
         std::to_string(static_cast<long long>(std::trunc(average_)));
}

std::string TestFigures::BandCaption(int band) const {
  // The padding lines the counts up under each other in the hot list's font.
  static const char* const kPadded[kBands] = {"1100-           ", "975-1099      ", "900-974        ",
                                              "-899             "};
  // Out-of-range bands give an empty caption.
  if (band < 0 || band >= kBands) return {};
  return kPadded[band] + std::to_string(bands_[band]);
}

void RunTestMode(Game& game, TestRunObserver& observer) {
  GameState& s = game.State();
  ControlState& c = s.Controls;
  GameView& view = game.View();

  s.TestModeActive = false;
  const int savedCount = s.PlayerCount;
  std::array<char, kPlayerSlots> savedTypes{};
  // All slots' types are kept in the state, while savedTypes holds only the seats in play, the
  // ones switched to 'C' here and switched back by restorePlayers.
  for (int p = 1; p <= kPlayerSlots; ++p) s.TypesBeforeTestRun[p - 1] = s.Type(p);
  for (int p = 1; p <= savedCount; ++p) {
    savedTypes[p - 1] = s.Type(p);
    s.Players[p - 1].Type = 'C';
  }
  // The lambda captures by reference and serves both exits: the early stop and the normal end. It
  // also clears the types kept in the state.
  auto restorePlayers = [&] {
    s.PlayerCount = savedCount;
    for (int p = 1; p <= savedCount; ++p) s.Players[p - 1].Type = savedTypes[p - 1];
    s.TypesBeforeTestRun.fill(0);
  };

  TestFigures figures;
  s.TestRunSinceNewGame = true;
  c.SatelliteCommandEnabled = false;
  observer.LoadStatistics(game.GameVariantIndex());
  s.TestModeActive = true;
  c.RollButtonVisible = false;
  c.DiceVisible = false;
  s.TableEditable = false;
  c.StatisticsMenuEnabled = false;
  c.ReloadConfigEnabled = false;
  c.BestResultsEnabled = false;
  c.PlayerCountMenuEnabled = false;
  c.DorvTypeMenuEnabled = false;
  c.UpnpMenuEnabled = false;
  c.TestingMenuEnabled = false;
  c.PlayersFrameVisible = false;
  c.HotListVisible = true;
  observer.TestRunStarted();
  view.ControlsChanged();

  // The round count is read once, so changing RoundsToPlay during the run does not change its
  // length.
  const int rounds = s.RoundsToPlay;
  for (int i = 1; i <= rounds; ++i) {
    game.ResetGame();
    // Every round is played with one player, so CurrentPlayer is 1 and only PlayerTotal[0] is read
    // afterwards.
    s.PlayerCount = 1;
    observer.TestRoundStarted(i, rounds);
    s.CurrentPlayer = s.PlayerCount;
    game.RollDice();
    // The hot list is refreshed here only when the run was stopped or the game has ended.
    if (!s.TestModeActive || s.GameOver) game.UpdateHotList();
    c.SheetEnabled = true;
    // Event handling can clear TestModeActive, for example by a stop request, which is why the
    // flag is checked right after.
    view.PumpEvents();
    if (!s.TestModeActive) {
      restorePlayers();
      observer.TestRunStopped();
      view.ControlsChanged();
      return;
    }
    s.TestDrawNow = false;
    const int total = s.PlayerTotal[0];
    // Only a new best or an equal total is drawn on the sheet, with TestDrawNow raised just around
    // DrawSheet.
    if (figures.Add(total)) {
      s.TestDrawNow = true;
      s.CurrentPlayer = 1;
      game.DrawSheet(1);
      s.TestDrawNow = false;
    }
    observer.TestRoundFinished(i, total, figures);
  }
  // Of the menus locked at the start, only the statistics menu is switched back on here.
  s.TestModeActive = false;
  c.StatisticsMenuEnabled = true;
  observer.TestRunFinished(figures);
  view.PlaySound(kSoundGameOver);
  restorePlayers();
  view.ControlsChanged();
}

}  // namespace zokdorv
