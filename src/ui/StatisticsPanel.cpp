// Layout, texts and behaviour of the statistics panel.
#include "ui/StatisticsPanel.h"

#include <QHeaderView>

#include <algorithm>
#include <array>

#include "config/Texts.h"
#include "engine/Fields.h"
#include "ui/Gradient.h"
#include "ui/MessageBox.h"
#include "ui/UiGeometry.h"

namespace zokdorv::ui {

namespace {

// Columns of the statistics table (0..14) and of the summary (the same without "Type").
constexpr int kListColumns = 15;
constexpr int kSummaryColumns = 14;
constexpr int kTypeColumn = 1;

QFont TableFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  font.setPointSizeF(8.25);
  return font;
}

// Sorts numbers (and percentages) by value, numbers before texts, texts by the locale.
class Cell : public QTableWidgetItem {
 public:
  explicit Cell(const QString& text) : QTableWidgetItem(text) { setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled); }
  bool operator<(const QTableWidgetItem& other) const override {
    bool mine = false, theirs = false;
    const double a = Number(text(), mine);
    const double b = Number(other.text(), theirs);
    if (mine && theirs) return a < b;
    if (mine != theirs) return mine;
    return QString::localeAwareCompare(text(), other.text()) < 0;
  }

 private:
  static double Number(QString text, bool& ok) {
    if (text.endsWith(QLatin1Char('%'))) text.chop(1);
    return text.toDouble(&ok);
  }
};

QTableWidget* MakeTable(QWidget* parent, const QRect& box, int columns) {
  auto* table = new QTableWidget(0, columns, parent);
  table->setGeometry(box);
  table->setFont(TableFont());
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setShowGrid(true);
  table->verticalHeader()->hide();
  table->verticalHeader()->setDefaultSectionSize(QFontMetrics(table->font()).height() + 4);
  table->horizontalHeader()->setFont(table->font());
  return table;
}

// Cells of one row as the tables show them: statistics rows with their type, summary rows without.
QStringList RowCells(const StatisticsRow& row, bool withType, bool summary) {
  QStringList cells{row.Name};
  if (withType) cells << row.Type;
  cells << row.Average << QString::number(row.Max) << QString::number(row.Tries) << QString::number(row.Won)
        << QString::number(row.Min);
  for (qint64 band : row.Bands) cells << QString::number(band);
  for (int b = 0; b < kScoreBands; ++b) cells << (summary ? SummaryPercentage(row, b) : row.Percentage(b));
  return cells;
}

// Columns keep their width unless a heading needs more ("975-1099(%)" does): a heading is never cut.
void FitHeadings(QTableWidget* table) {
  QHeaderView* header = table->horizontalHeader();
  for (int c = 0; c < table->columnCount(); ++c)
    table->setColumnWidth(c, std::max(table->columnWidth(c), header->sectionSizeHint(c)));
}

void FillRow(QTableWidget* table, int row, const QStringList& cells) {
  for (int c = 0; c < cells.size() && c < table->columnCount(); ++c) table->setItem(row, c, new Cell(cells[c]));
}

}  // namespace

StatisticsPanel::StatisticsPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("statisticsPanel"));
  setGeometry(Geometry::kOverlay);
  SetBackgroundPicture(this, PanelGradient(size(), Colours::kOverlayGradient));

  caption_ = new QLabel(this);
  caption_->setObjectName(QStringLiteral("statisticsCaption"));
  caption_->setGeometry(Geometry::kStatisticsCaption);
  caption_->setFont(UiFont(8.25, true));

  list_ = MakeTable(this, Geometry::kStatisticsTable, kListColumns);
  list_->setObjectName(QStringLiteral("statisticsTable"));
  list_->setColumnWidth(0, Geometry::kStatisticsNameWidth);
  list_->setColumnWidth(kTypeColumn, Geometry::kStatisticsTypeWidth);
  for (int c = 2; c < kListColumns; ++c) list_->setColumnWidth(c, Geometry::kStatisticsNumberWidth);
  // No order until the first header click: the rows stand as the file holds them.
  list_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  list_->setSortingEnabled(true);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this, &StatisticsPanel::RowMenuRequested);

  summaryList_ = MakeTable(this, Geometry::kStatisticsSummary, kSummaryColumns);
  summaryList_->setObjectName(QStringLiteral("statisticsSummary"));
  summaryList_->setColumnWidth(0, Geometry::kSummaryNameWidth);
  for (int c = 1; c < kSummaryColumns; ++c) summaryList_->setColumnWidth(c, Geometry::kStatisticsNumberWidth);
  QPalette palette = summaryList_->palette();
  palette.setColor(QPalette::Base, Colours::kSummaryBackground);
  palette.setColor(QPalette::Text, Colours::kSummaryText);
  summaryList_->setPalette(palette);

  rowMenu_ = new QMenu(this);
  rowMenu_->setObjectName(QStringLiteral("statisticsRowMenu"));
  deleteAction_ = rowMenu_->addAction(Text(TextId::DeleteEntry, true));
  connect(deleteAction_, &QAction::triggered, this, &StatisticsPanel::DeleteMarkedEntry);

  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("statisticsOk"));
  ok_->setGeometry(Geometry::kOkButton);
  ok_->setFont(SheetFont(true));
  connect(ok_, &QPushButton::clicked, this, &QWidget::hide);

  confirm_ = [this](const QString& question, const QString& title) {
    return XPBox(question, title, kButtonsYesNo, Qt::black, english_, this) == XPResult::Yes;
  };
  ApplyTexts();
  hide();
}

void StatisticsPanel::SetConfirmation(Confirmation confirm) {
  if (confirm) confirm_ = std::move(confirm);
}

void StatisticsPanel::SetEnglish(bool english) {
  english_ = english;
  ApplyTexts();
}

void StatisticsPanel::ApplyTexts() {
  QStringList headings;
  for (int c = 0; c < kListColumns; ++c)
    headings << Text(StatisticsHeading(c), english_);
  list_->setHorizontalHeaderLabels(headings);
  headings.removeAt(kTypeColumn);
  summaryList_->setHorizontalHeaderLabels(headings);
  FitHeadings(list_);
  FitHeadings(summaryList_);
  caption_->setText(Text(TextId::StatisticsFor, english_) + Text(VariantCaption(table_.Variant), english_));
  for (int r = 0; r < summaryList_->rowCount(); ++r) {
    const TextId name = r == kSummaryComputer ? TextId::SummaryComputer : TextId::SummaryPeople;
    if (QTableWidgetItem* item = summaryList_->item(r, 0)) item->setText(Text(name, english_));
  }
}

bool StatisticsPanel::Open(int variant, const GameState& state, const StatisticsSwitches& switches) {
  list_->hide();
  summaryList_->hide();
  if (!OpenStatisticsView(dataFolder_, variant, state, switches, table_, summary_)) return false;
  FillTables();
  list_->show();
  summaryList_->show();
  show();
  raise();
  return true;
}

RecordOutcome StatisticsPanel::RecordGame(const GameState& state, const StatisticsSwitches& switches) {
  const RecordOutcome outcome = RecordFinishedGame(dataFolder_, state, switches, table_);
  FillTables();
  return outcome;
}

bool StatisticsPanel::LoadTable(int variant, const GameState& state) {
  if (!LoadStatistics(dataFolder_, variant, state, table_)) return false;
  FillTables();
  return true;
}

void StatisticsPanel::FillTables() {
  // Rows go in unsorted; the chosen order is restored once they are all in.
  const int sortColumn = list_->horizontalHeader()->sortIndicatorSection();
  const Qt::SortOrder sortOrder = list_->horizontalHeader()->sortIndicatorOrder();
  list_->setSortingEnabled(false);
  list_->clearContents();
  list_->setRowCount(static_cast<int>(table_.Rows.size()));
  for (int r = 0; r < list_->rowCount(); ++r) FillRow(list_, r, RowCells(table_.Rows[r], true, false));
  list_->horizontalHeader()->setSortIndicator(sortColumn, sortOrder);
  list_->setSortingEnabled(true);

  summaryList_->clearContents();
  summaryList_->setRowCount(2);
  for (int r = 0; r < 2; ++r) FillRow(summaryList_, r, RowCells(summary_.Rows[r], false, true));
  ApplyTexts();
}

void StatisticsPanel::RowMenuRequested(const QPoint& position) {
  const QModelIndex index = list_->indexAt(position);
  if (!index.isValid()) return;  // the header or below the last row
  // Read through the cells, so the row under the mouse counts whatever the sort order.
  const QTableWidgetItem* name = list_->item(index.row(), 0);
  const QTableWidgetItem* type = list_->item(index.row(), kTypeColumn);
  if (!name || !type) return;
  emit SoundRequested(kSoundDieHeld);
  marked_ = RowKey{name->text(), type->text()};
  deleteAction_->setText(Text(TextId::DeleteEntryStart, english_) + marked_.Name + QStringLiteral(" (") +
                         marked_.Type + QLatin1Char(')') + Text(TextId::DeleteEntryEnd, english_));
  rowMenu_->popup(list_->viewport()->mapToGlobal(position));
}

void StatisticsPanel::DeleteMarkedEntry() {
  if (!confirm_(Text(TextId::ConfirmDeletion, english_), QLatin1String(kMessageTitle))) return;
  list_->hide();
  summaryList_->hide();
  DeleteStatisticsEntry(dataFolder_, marked_, table_, summary_);
  FillTables();
  list_->show();
  summaryList_->show();
  emit EntryDeleted();
}

}  // namespace zokdorv::ui
