// The frozen first column: a view over the table's own, kept in step with it.
#include "ui/FrozenColumnTable.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>

namespace zokdorv::ui {

FrozenColumnTable::FrozenColumnTable(int rows, int columns, QWidget* parent) : QTableWidget(rows, columns, parent) {
  frozen_ = new QTableView(this);
  frozen_->setObjectName(QStringLiteral("frozenColumn"));
  frozen_->setModel(model());
  frozen_->setSelectionModel(selectionModel());
  frozen_->setFocusPolicy(Qt::NoFocus);
  frozen_->setSelectionBehavior(QAbstractItemView::SelectRows);
  frozen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  frozen_->verticalHeader()->hide();
  frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frozen_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  viewport()->stackUnder(frozen_);
  for (int c = 1; c < columns; ++c) frozen_->setColumnHidden(c, true);
  // No frame of its own: the table's frame surrounds both, and the grid line after the first
  // column marks where the scrolling columns pass under it.
  frozen_->setFrameShape(QFrame::NoFrame);

  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
    if (section == 0) {
      frozen_->setColumnWidth(0, size);
      PlaceFrozenView();
    }
  });
  connect(verticalHeader(), &QHeaderView::sectionResized, this,
          [this](int section, int, int size) { frozen_->setRowHeight(section, size); });
  connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(), &QAbstractSlider::setValue);
  connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(), &QAbstractSlider::setValue);

  // A click on the frozen heading sorts the table as a click on its own heading would.
  QHeaderView* mine = horizontalHeader();
  QHeaderView* theirs = frozen_->horizontalHeader();
  theirs->setSectionsClickable(true);
  connect(mine, &QHeaderView::sortIndicatorChanged, this, [mine, theirs](int section, Qt::SortOrder order) {
    theirs->setSortIndicatorShown(mine->isSortIndicatorShown() && section == 0);
    if (theirs->sortIndicatorSection() != section || theirs->sortIndicatorOrder() != order)
      theirs->setSortIndicator(section, order);
  });
  connect(theirs, &QHeaderView::sortIndicatorChanged, this, [this, mine](int section, Qt::SortOrder order) {
    if (!isSortingEnabled() || section != 0) return;
    if (mine->sortIndicatorSection() != section || mine->sortIndicatorOrder() != order)
      mine->setSortIndicator(section, order);
  });

  frozen_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(frozen_, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
    if (contextMenuPolicy() == Qt::CustomContextMenu)
      emit customContextMenuRequested(viewport()->mapFromGlobal(frozen_->viewport()->mapToGlobal(position)));
  });
  PlaceFrozenView();
}

QSize FrozenColumnTable::ContentSize(int maxRows) const {
  int width = 2 * frameWidth();
  for (int c = 0; c < columnCount(); ++c) width += columnWidth(c);
  const int shownRows = std::min(rowCount(), maxRows);
  int height = 2 * frameWidth() + horizontalHeader()->sizeHint().height();
  for (int r = 0; r < shownRows; ++r) height += rowHeight(r);
  if (shownRows < rowCount()) width += verticalScrollBar()->sizeHint().width();
  // An empty table keeps room for one row, so that it still reads as a table.
  if (shownRows == 0) height += verticalHeader()->defaultSectionSize();
  return {width, height};
}

void FrozenColumnTable::PlaceFrozenView() {
  if (frozen_->font() != font()) frozen_->setFont(font());
  if (frozen_->horizontalHeader()->font() != horizontalHeader()->font())
    frozen_->horizontalHeader()->setFont(horizontalHeader()->font());
  if (frozen_->palette() != palette()) frozen_->setPalette(palette());
  frozen_->setShowGrid(showGrid());
  frozen_->setColumnWidth(0, columnWidth(0));
  frozen_->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
  frozen_->setGeometry(verticalHeader()->isVisible() ? verticalHeader()->width() + frameWidth() : frameWidth(),
                       frameWidth(), columnWidth(0), viewport()->height() + horizontalHeader()->height());
}

void FrozenColumnTable::resizeEvent(QResizeEvent* event) {
  QTableWidget::resizeEvent(event);
  PlaceFrozenView();
}

bool FrozenColumnTable::event(QEvent* event) {
  const bool handled = QTableWidget::event(event);
  // Fonts and the style change the heading's height and the rows' heights.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
      event->type() == QEvent::StyleChange || event->type() == QEvent::LayoutRequest) {
    frozen_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    for (int r = 0; r < rowCount(); ++r) frozen_->setRowHeight(r, rowHeight(r));
    PlaceFrozenView();
  }
  return handled;
}

void FrozenColumnTable::scrollTo(const QModelIndex& index, ScrollHint hint) {
  // Cells under the frozen column are scrolled into the open part, not hidden beneath it.
  if (index.column() > 0) QTableWidget::scrollTo(index, hint);
}

}  // namespace zokdorv::ui
