// The statistics panel: a variant's table (sortable), the summary for computer and people, and
// the deletion of an entry from the table's row menu.
#pragma once

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <functional>

#include "results/Statistics.h"
#include "ui/FrozenColumnTable.h"

namespace zokdorv::ui {

class StatisticsPanel : public QWidget {
  Q_OBJECT
 public:
  explicit StatisticsPanel(QWidget* parent = nullptr);

  // Asks a Yes/No question; true for Yes. The default is the skinned message box.
  using Confirmation = std::function<bool(const QString& question, const QString& title)>;
  void SetConfirmation(Confirmation confirm);
  void SetDataFolder(const QString& dataFolder) { dataFolder_ = dataFolder; }
  void SetEnglish(bool english);

  // Opening the view of a variant: loads the file, merges and saves it as far as recording is
  // allowed, summarizes, fills both tables and shows the panel. False while the test mode runs.
  bool Open(int variant, const GameState& state, const StatisticsSwitches& switches);

  // The end of a finished game: loads the variant's table, records the game as far as recording
  // is allowed, and shows the result in the (possibly hidden) list and caption.
  RecordOutcome RecordGame(const GameState& state, const StatisticsSwitches& switches);
  // Loads a variant's table into the list without merging or saving (the start of a test run).
  bool LoadTable(int variant, const GameState& state);

  // The size that shows the caption, every column of both tables and up to twelve rows; the
  // panel lays its contents out in whatever size it is given, scrolling what does not fit.
  QSize ContentSize() const;
  // Fonts, columns and places at the zoom in force.
  void ApplyZoom();

  const StatisticsTable& Data() const { return table_; }
  QLabel* Caption() const { return caption_; }
  FrozenColumnTable* Table() const { return list_; }
  FrozenColumnTable* SummaryTable() const { return summaryList_; }
  QMenu* RowMenu() const { return rowMenu_; }
  QPushButton* OkButton() const { return ok_; }

 signals:
  void SoundRequested(int sound);
  // An entry was deleted and the table reloaded; the window sets RoundsToPlay back to 1.
  void EntryDeleted();
  // Rows, texts or the zoom changed what ContentSize() asks for.
  void ContentResized();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ApplyTexts();
  void FitTables();
  void PlaceContents();
  QSize ListSize() const;
  QSize SummarySize() const;
  void FillTables();
  void RowMenuRequested(const QPoint& position);
  void DeleteMarkedEntry();

  QString dataFolder_;
  bool english_ = true;
  Confirmation confirm_;
  StatisticsTable table_;
  StatisticsSummary summary_;
  RowKey marked_;

  QLabel* caption_ = nullptr;
  FrozenColumnTable* list_ = nullptr;
  FrozenColumnTable* summaryList_ = nullptr;
  QMenu* rowMenu_ = nullptr;
  QAction* deleteAction_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace zokdorv::ui
