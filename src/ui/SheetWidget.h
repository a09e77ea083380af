// The drawn score sheet: row labels, fields, sums, column icons, caption and total.
// The main window and the satellite window each hold one.
#pragma once

#include <QLabel>
#include <QWidget>
#include <array>

#include "engine/GameState.h"
#include "ui/ClickableLabel.h"
#include "ui/SheetCell.h"

namespace zokdorv::ui {

inline constexpr int kSheetLabels = 17;  // rows Ones..Dorv, then Sum 1..Sum 4

class SheetWidget : public QWidget {
  Q_OBJECT
 public:
  // `gradientCorner`: the top-left colour of the panel's background.
  SheetWidget(QSize size, QColor gradientCorner, QColor totalColour, QWidget* parent = nullptr);

  SheetCell* Field(int field) const { return fields_[field]; }
  SheetCell* Sum(int sum) const { return sums_[sum]; }
  SheetCell* Label(int label) const { return labels_[label]; }
  ClickableLabel* ColumnIcon(int column) const { return icons_[column]; }
  QLabel* Caption() const { return caption_; }
  QLabel* Total() const { return total_; }

  // Row captions and tooltips; column tooltips.
  void ApplyLanguage(bool english);
  // Bold or regular labels, fields and sums; the first row label stands for the whole sheet.
  void ApplyBold(bool bold);
  // The column icons drawn again at the zoom in force.
  void ApplyZoom();

  // Row labels by the table definition: transparent in play, opaque `offColour` when off.
  void DrawRowLabels(const GameState& s, const QColor& offColour);
  // Texts and backgrounds of player's 52 fields by the definition and the open flags.
  void DrawFields(const GameState& s, int player);
  // The sixteen sums in their boxes and the total under the sheet.
  void DrawSums(const std::array<std::int16_t, kSums>& sums, int total);

  // Clicks on labels, fields and icons are ignored while input is off; the sheet keeps its look.
  void SetInputEnabled(bool enabled) { inputEnabled_ = enabled; }
  bool InputEnabled() const { return inputEnabled_; }

  void SetCaption(const QString& text);
  void SetTotalVisible(bool visible);

  // The keyboard cursor (main window only): the sheet takes the focus, and while it holds it a
  // frame marks the field the keys act on. A click on a field moves the cursor there too.
  void EnableKeyboardCursor();
  int CursorField() const { return cursorField_; }
  void SetCursorField(int field);
  // Moves the cursor by columns and rows, stopping at the sheet's edges.
  void MoveCursor(int columns, int rows);
  bool CursorShown() const;

 signals:
  void fieldClicked(int field, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  void rowLabelClicked(int label);
  void columnIconClicked(int column);

 private:
  std::array<SheetCell*, kSheetLabels> labels_{};
  std::array<SheetCell*, kFields> fields_{};
  std::array<SheetCell*, kSums> sums_{};
  std::array<ClickableLabel*, kColumns> icons_{};
  QLabel* caption_ = nullptr;
  QLabel* total_ = nullptr;
  bool inputEnabled_ = true;
  QWidget* cursor_ = nullptr;
  int cursorField_ = 0;

  void PlaceCursor();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace zokdorv::ui
