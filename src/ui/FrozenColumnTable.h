// A table whose first column stays in place while the others scroll sideways under it.
#pragma once

#include <QTableView>
#include <QTableWidget>

namespace zokdorv::ui {

// A second view of the same model and selection stands over the first column and shows only it;
// it follows the table's rows, heights, sorting and vertical scrolling. A right click on it is
// reported as the table's own context-menu request at the same place.
class FrozenColumnTable : public QTableWidget {
  Q_OBJECT
 public:
  FrozenColumnTable(int rows, int columns, QWidget* parent = nullptr);

  QTableView* FrozenView() const { return frozen_; }
  // The width and height that show every column and up to `maxRows` rows without scrolling.
  QSize ContentSize(int maxRows) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  bool event(QEvent* event) override;

 private:
  void PlaceFrozenView();

  QTableView* frozen_ = nullptr;
};

}  // namespace zokdorv::ui
