// Best results and statistics as the main window records and shows them.
#include "ui/WindowResults.h"

#include "config/DataFolder.h"
#include "config/Texts.h"
#include "results/GameVariant.h"
#include "ui/StatisticsPanel.h"
#include "ui/WindowView.h"

namespace zokdorv::ui {

void WindowResults::OpenDataFolder() {
  // The order matters: the folder is resolved, then created if absent, and only then are the best
  // results read from it. The statistics panel is given the same folder.
  dataFolder_ = ResolveDataFolder();
  EnsureDataFolder(dataFolder_);
  best_ = LoadBestResults(dataFolder_);
  if (parts_.statistics) parts_.statistics->SetDataFolder(dataFolder_);
}

StatisticsSwitches WindowResults::Switches() const {
  const MainMenus& m = parts_.menus;
  // Two switches: the "disable statistics" item and the first of the game-server items, each read
  // from its check mark at the time of the call.
  return StatisticsSwitches{m.disableStatistics->isChecked(), m.gameServerItems[0]->isChecked()};
}

void WindowResults::GameEnded(bool recordStatistics, bool recordBestResults) {
  if (!game_) return;
  const GameState& s = game_->State();
  // The games of a test run record nothing; skipping them here keeps the run fast.
  if (s.TestModeActive) return;
  if (recordStatistics && parts_.statistics) parts_.statistics->RecordGame(s, Switches());
  if (!recordBestResults) return;
  // Bounded by both PlayerCount and kPlayerSlots, so a count above the slots never reaches past
  // the last slot.
  for (int p = 0; p < s.PlayerCount && p < kPlayerSlots; ++p) RecordBestResult(dataFolder_, best_, s, p);
}

void WindowResults::LoadStatisticsForTestRun(int variant) {
  if (game_ && parts_.statistics) parts_.statistics->LoadTable(variant, game_->State());
}

void WindowResults::OpenStatistics(int variant) {
  if (!game_ || !parts_.statistics || !IsVariant(variant)) return;
  GameState& s = game_->State();
  MainMenus& m = parts_.menus;
  // The language stays as it is while a view was opened, until the next New Game.
  s.Controls.LanguageMenuEnabled = false;
  // Exactly one statistics-variant item ends up checked. The IsVariant test above keeps variant
  // inside 0..3.
  for (int k = 0; k < 4; ++k) m.statisticsVariants[k]->setChecked(k == variant);
  // The panel flag and the resync below follow only a successful Open.
  if (!parts_.statistics->Open(variant, s, Switches())) return;
  s.Controls.StatisticsPanelVisible = true;
  view_.SyncControls();
}

void WindowResults::ShowBestResult(PlayerKind kind) {
  if (!game_) return;
  GameState& s = game_->State();
  const bool english = parts_.English();
  const int v = game_->GameVariantIndex();
  const auto shown = StoredBestResult(dataFolder_, best_, v, kind);
  if (!shown) {
    // Without a stored result the game is reset, and the message is built from four texts: the
    // lead-in, people or computer, the variant's caption, and the ending.
    game_->NewGameReset();
    view_.ShowMessage(Text(TextId::NoBestResultFor, english) +
                      Text(kind == PlayerKind::People ? TextId::NoBestPeople : TextId::NoBestComputer, english) +
                      Text(VariantCaption(v), english) + Text(TextId::NoBestEnd, english));
    return;
  }
  ShowBestSheetInState(shown->Sheet, s);
  // WindowView::SheetDrawn draws the row labels in white while this flag is set.
  s.RowLabelsWhite = true;
  const bool testing = s.TestModeActive;
  // Test mode is lifted around the drawing because WindowView::SheetShown returns at once in test
  // mode, and SheetDrawn skips the computer-target highlight. It is then restored, so a run in
  // progress keeps its state.
  s.TestModeActive = false;
  game_->DrawSheet(1);
  s.TestModeActive = testing;
  // The caption is set after drawing, so it shows the stored game's name.
  parts_.sheet->SetCaption(shown->Sheet.Name);
  parts_.sheet->SetTotalVisible(true);
}

}  // namespace zokdorv::ui
