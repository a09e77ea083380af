// The main window's best results and statistics: recording a finished game, the statistics view
// and the display of a stored best game.
#pragma once

#include <QString>

#include "engine/Game.h"
#include "results/BestResults.h"
#include "results/Statistics.h"
#include "ui/WindowParts.h"

namespace zokdorv::ui {

class WindowView;

class WindowResults {
 public:
  WindowResults(WindowParts& parts, WindowView& view) : parts_(parts), view_(view) {}
  void SetGame(Game* game) { game_ = game; }

  // Start-up: the data folder is resolved and created, then the best results are read.
  void OpenDataFolder();
  const QString& DataFolder() const { return dataFolder_; }
  const BestResultTable& BestResults() const { return best_; }

  // The menu switches that stop the recording of statistics.
  StatisticsSwitches Switches() const;

  // The last field of a game was written: statistics first, then the best results.
  void GameEnded(bool recordStatistics, bool recordBestResults);
  // The start of a test run loads the statistics of the variant under test.
  void LoadStatisticsForTestRun(int variant);
  // A "Statistics" menu item: the view of that variant over the sheet area.
  void OpenStatistics(int variant);
  // "Show the best result of people" / "... of computer".
  void ShowBestResult(PlayerKind kind);

 private:
  WindowParts& parts_;
  WindowView& view_;
  Game* game_ = nullptr;
  QString dataFolder_;
  BestResultTable best_{};
};

}  // namespace zokdorv::ui
