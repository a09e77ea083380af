// Layout, texts and behaviour of the statistics panel.
#include "ui/StatisticsPanel.h"

#include <QHeaderView>

#include <algorithm>
#include <array>

#include "config/Texts.h"
#include "engine/Fields.h"
#include "ui/FrozenColumnTable.h"
#include "ui/Gradient.h"
#include "ui/MessageBox.h"
#include "ui/UiGeometry.h"
#include "ui/Zoom.h"

namespace zokdorv::ui {

namespace {

// Columns of the statistics table (0..14) and of the summary (the same without "Type").
constexpr int kListColumns = 15;
constexpr int kSummaryColumns = 14;
constexpr int kTypeColumn = 1;
// Rows the statistics table shows before it scrolls; the summary always shows its two.
constexpr int kListRowsShown = 12;
// Margins and gaps of the panel at 100 %, in pixels.
constexpr int kMargin = 4, kGap = 12;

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

FrozenColumnTable* MakeTable(QWidget* parent, int columns) {
  auto* table = new FrozenColumnTable(0, columns, parent);
  table->setFont(TableFont());
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setShowGrid(true);
  table->verticalHeader()->hide();
  table->horizontalHeader()->setMinimumSectionSize(1);
  // The dialog shows every column; scroll bars appear only where the screen is too small for it.
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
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

// Every column as wide as its heading or its widest cell, never narrower than designed ("Player"
// `nameWidth`, "Type" 40, the numbers 70); rows as high as the font needs.
void FitToContents(QTableWidget* table, int nameWidth, bool withType) {
  table->horizontalHeader()->setFont(table->font());
  table->verticalHeader()->setDefaultSectionSize(QFontMetrics(table->font()).height() + Zoom::Scaled(4));
  for (int r = 0; r < table->rowCount(); ++r) table->setRowHeight(r, table->verticalHeader()->defaultSectionSize());
  table->resizeColumnsToContents();
  for (int c = 0; c < table->columnCount(); ++c) {
    const int designed = c == 0                         ? nameWidth
                         : withType && c == kTypeColumn ? Geometry::kStatisticsTypeWidth
                                                        : Geometry::kStatisticsNumberWidth;
    table->setColumnWidth(c, std::max(table->columnWidth(c), Zoom::Scaled(designed)));
  }
}

void FillRow(QTableWidget* table, int row, const QStringList& cells) {
  for (int c = 0; c < cells.size() && c < table->columnCount(); ++c) table->setItem(row, c, new Cell(cells[c]));
}

}  // namespace

StatisticsPanel::StatisticsPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("statisticsPanel"));
  // The panel sizes itself to its tables, at every zoom.
  setProperty(kZoomedByOwner, true);
  SetGradientBackground(this, Colours::kOverlayGradient);

  caption_ = new QLabel(this);
  caption_->setObjectName(QStringLiteral("statisticsCaption"));
  caption_->setFont(UiFont(8.25, true));

  list_ = MakeTable(this, kListColumns);
  list_->setObjectName(QStringLiteral("statisticsTable"));
  // No order until the first header click: the rows stand as the file holds them.
  list_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  list_->setSortingEnabled(true);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this, &StatisticsPanel::RowMenuRequested);

  summaryList_ = MakeTable(this, kSummaryColumns);
  summaryList_->setObjectName(QStringLiteral("statisticsSummary"));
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
  ok_->setFont(SheetFont(true));
  connect(ok_, &QPushButton::clicked, this, &QWidget::hide);

  confirm_ = [this](const QString& question, const QString& title) {
    return XPBox(question, title, kButtonsYesNo, Qt::black, english_, this) == XPResult::Yes;
  };
  ApplyTexts();
  resize(ContentSize());
  hide();
}

void StatisticsPanel::ApplyZoom() {
  for (QWidget* widget : std::initializer_list<QWidget*>{caption_, list_, summaryList_, ok_}) ZoomFont(widget);
  ZoomFont(rowMenu_);
  FitTables();
}

void StatisticsPanel::FitTables() {
  FitToContents(list_, Geometry::kStatisticsNameWidth, true);
  FitToContents(summaryList_, Geometry::kSummaryNameWidth, false);
  caption_->adjustSize();
  PlaceContents();
  emit ContentResized();
}

// The tables are never smaller than designed: below the last row stays room that opens no menu.
QSize StatisticsPanel::ListSize() const {
  return list_->ContentSize(kListRowsShown).expandedTo(Zoom::Scaled(Geometry::kStatisticsTable.size()));
}

QSize StatisticsPanel::SummarySize() const {
  return summaryList_->ContentSize(2).expandedTo(Zoom::Scaled(Geometry::kStatisticsSummary.size()));
}

QSize StatisticsPanel::ContentSize() const {
  const int margin = Zoom::Scaled(kMargin), gap = Zoom::Scaled(kGap);
  const QSize list = ListSize();
  const QSize summary = SummarySize();
  const QSize ok = Zoom::Scaled(Geometry::kOkButton.size());
  const int width = std::max({Zoom::Scaled(Geometry::kStatisticsCaption.x()) + caption_->sizeHint().width(),
                              list.width(), summary.width() + gap + ok.width()}) + 2 * margin;
  const int height = Zoom::Scaled(Geometry::kStatisticsTable.y()) + list.height() + gap +
                     std::max(summary.height(), ok.height()) + margin;
  return {width, height};
}

void StatisticsPanel::PlaceContents() {
  const int margin = Zoom::Scaled(kMargin), gap = Zoom::Scaled(kGap);
  const int room = width() - 2 * margin;
  const QSize ok = Zoom::Scaled(Geometry::kOkButton.size());
  caption_->move(Zoom::Scaled(Geometry::kStatisticsCaption.topLeft()));
  caption_->resize(caption_->sizeHint());
  // What the window cannot give, the tables take from their scrolling part; the first column stays.
  const QSize summary = SummarySize();
  const int summaryHeight = std::max(summary.height(), ok.height());
  const int listTop = Zoom::Scaled(Geometry::kStatisticsTable.y());
  const QSize list = ListSize();
  const int listHeight = std::max(Zoom::Scaled(40), std::min(list.height(), height() - listTop - gap - summaryHeight - margin));
  list_->setGeometry(margin, listTop, std::min(list.width(), room), listHeight);
  const int summaryTop = listTop + listHeight + gap;
  summaryList_->setGeometry(margin, summaryTop, std::min(summary.width(), room - gap - ok.width()), summary.height());
  ok_->setGeometry(width() - margin - ok.width(), summaryTop + summaryHeight - ok.height(), ok.width(), ok.height());
}

void StatisticsPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceContents();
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
  caption_->setText(Text(TextId::StatisticsFor, english_) + Text(VariantCaption(table_.Variant), english_));
  for (int r = 0; r < summaryList_->rowCount(); ++r) {
    const TextId name = r == kSummaryComputer ? TextId::SummaryComputer : TextId::SummaryPeople;
    if (QTableWidgetItem* item = summaryList_->item(r, 0)) item->setText(Text(name, english_));
  }
  FitTables();
}

bool StatisticsPanel::Open(int variant, const GameState& state, const StatisticsSwitches& switches) {
  list_->hide();
  summaryList_->hide();
  if (!OpenStatisticsView(dataFolder_, variant, state, switches, table_, summary_)) return false;
  FillTables();
  list_->show();
  summaryList_->show();
  // Alone, the panel takes the size its tables need; over a window, the window gives it that room.
  if (isWindow()) resize(ContentSize());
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
