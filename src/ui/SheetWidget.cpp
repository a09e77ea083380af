// Building the sheet from the layout table and drawing a player's state on it.
#include "ui/SheetWidget.h"

#include <QPainter>
#include <algorithm>

#include "config/Texts.h"
#include "ui/Gradient.h"
#include "ui/Pictures.h"
#include "ui/UiGeometry.h"
#include "ui/Zoom.h"

namespace zokdorv::ui {
namespace {

using G = Geometry;

// The column moves the box by kColumnStep. The label index gives the top, so the sums line up with
// the sum labels.
QRect FieldRect(int column, int label) {
  return TwipRect(G::kFieldLeft + G::kColumnStep * column, SheetLabelTop(label), G::kFieldWidth,
                  G::kCellHeight);
}

// Label index of row r: rows keep their own index; sums come after them.
int LabelOfRow(int row) { return row; }

// The keyboard cursor's frame: dark blue outside, white inside, so that it stands out on every
// field colour and on the black borders between fields.
class CursorFrame : public QWidget {
 public:
  // The frame reaches 2 pixels beyond the field on each side, covering its border.
  static constexpr int kMargin = 2;
  explicit CursorFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sheetCursor"));
    // Clicks pass through the frame to the field beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QPen(QColor(0x00, 0x00, 0xC0), 2));
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    painter.setPen(QPen(Qt::white, 1));
    // The outer pen is 2 pixels wide at a 1-pixel inset. The inner 1-pixel white line sits at 2.5
    // so it falls on pixel centres inside it.
    painter.drawRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
  }
};

}  // namespace

// Creates the row labels, fields, sums, column icons, caption and total. Each is kept in an array
// by the index it was created with, which is also the index that the signals and draw methods use.
SheetWidget::SheetWidget(QSize size, QColor gradientCorner, QColor totalColour, QWidget* parent)
    : QWidget(parent) {
  resize(size);
  SetGradientBackground(this, gradientCorner);

  for (int i = 0; i < kSheetLabels; ++i) {
    auto* label = new SheetCell(this);
    label->setObjectName(QStringLiteral("rowLabel_%1").arg(i));
    label->setGeometry(TwipRect(G::kLabelLeft, SheetLabelTop(i), G::kLabelWidth, G::kCellHeight));
    // Labels from SumLabel(0) on are sum labels, and SumLabel(3) gets its own colour.
    const bool isSum = i >= SumLabel(0);
    label->SetTextColour(i == SumLabel(3) ? Colours::kSum4Text : isSum ? Colours::kSumText : QColor(Qt::black));
    // Labels start transparent; DrawRowLabels decides per row whether they stay so.
    label->SetTransparent(true);
    label->SetBackground(Colours::kRowOff);
    label->setCursor(Qt::PointingHandCursor);
    connect(label, &SheetCell::clicked, this, [this, i](Qt::MouseButton button, Qt::KeyboardModifiers) {
      // Only left clicks are reported, and only while inputEnabled_.
      if (button == Qt::LeftButton && inputEnabled_) emit rowLabelClicked(i);
    });
    labels_[i] = label;
  }
  for (int f = 0; f < kFields; ++f) {
    auto* field = new SheetCell(this);
    field->setObjectName(QStringLiteral("field_%1").arg(f));
    field->setGeometry(FieldRect(ColumnOf(f), LabelOfRow(RowOf(f))));
    connect(field, &SheetCell::clicked, this,
            [this, f](Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
              // A click moves the keyboard cursor even while input is disabled, but is reported
              // only while input is enabled.
              if (cursor_) SetCursorField(f);
              if (inputEnabled_) emit fieldClicked(f, button, modifiers);
            });
    fields_[f] = field;
  }
  for (int k = 0; k < kSums; ++k) {
    // Four sums per column: k = 9 gives column 2 and sum 1.
    const int column = k / 4, which = k % 4;
    auto* sum = new SheetCell(this);
    sum->setObjectName(QStringLiteral("sum_%1").arg(k));
    sum->setGeometry(FieldRect(column, SumLabel(which)));
    sum->SetTextColour(which == 3 ? Colours::kSum4Text : Colours::kSumText);
    sums_[k] = sum;
  }
  for (int c = 0; c < kColumns; ++c) {
    auto* icon = new ClickableLabel(this);
    icon->setObjectName(QStringLiteral("columnIcon_%1").arg(c));
    icon->setGeometry(
        TwipRect(G::kIconLeft + G::kColumnStep * c, G::kIconTop, G::kIconSize, G::kIconSize));
    icon->setCursor(Qt::PointingHandCursor);
    connect(icon, &ClickableLabel::clicked, this, [this, c](Qt::MouseButton button, Qt::KeyboardModifiers) {
      if (button == Qt::LeftButton && inputEnabled_) emit columnIconClicked(c);
    });
    icons_[c] = icon;
  }
  caption_ = new QLabel(this);
  caption_->setObjectName(QStringLiteral("sheetCaption"));
  caption_->setGeometry(G::kSheetCaption);
  caption_->setFont(SheetFont(true));
  QPalette captionPalette = caption_->palette();
  captionPalette.setColor(QPalette::WindowText, Colours::kSheetCaption);
  caption_->setPalette(captionPalette);

  total_ = new QLabel(this);
  total_->setObjectName(QStringLiteral("sheetTotal"));
  total_->setGeometry(G::kSheetTotal);
  total_->setFont(SheetFont(true));
  QPalette totalPalette = total_->palette();
  totalPalette.setColor(QPalette::WindowText, totalColour);
  total_->setPalette(totalPalette);
  // The total stays hidden until SetTotalVisible shows it.
  total_->hide();
  ApplyZoom();
}

void SheetWidget::ApplyZoom() {
  // The icons are rebuilt at the zoomed size, so this must run again after each zoom change.
  for (int c = 0; c < kColumns; ++c) icons_[c]->setPixmap(pictures::ColumnIcon(c, 0, Zoom::Scaled(pictures::kColumnIconSize)));
}

void SheetWidget::ApplyLanguage(bool english) {
  for (int i = 0; i < kSheetLabels; ++i) {
    labels_[i]->SetText(Text(SheetLabel(i), english));
    labels_[i]->setToolTip(Text(SheetLabelTip(i), english));
  }
  for (int c = 0; c < kColumns; ++c) icons_[c]->setToolTip(Text(ColumnTip(c), english));
}

void SheetWidget::ApplyBold(bool bold) {
  // The first label stands for all cells. This holds because the labels, fields and sums are
  // always changed together here.
  if (labels_[0]->IsBold() == bold) return;
  for (auto* cell : labels_) cell->SetBold(bold);
  for (auto* cell : fields_) cell->SetBold(bold);
  for (auto* cell : sums_) cell->SetBold(bold);
}

void SheetWidget::DrawRowLabels(const GameState& s, const QColor& offColour) {
  for (int r = 0; r < kRows; ++r) {
    SheetCell* label = labels_[LabelOfRow(r)];
    label->SetBackground(offColour);
    // A label is transparent where its row's state is 0. Only the kRows row labels are touched;
    // the sum labels keep their look.
    label->SetTransparent(s.RowState[r] == 0);
  }
}

void SheetWidget::DrawFields(const GameState& s, int player) {
  const ScoreSheet& sheet = s.Sheet(player);
  for (int f = 0; f < kFields; ++f) {
    SheetCell* cell = fields_[f];
    // A written field shows its value on white. An unwritten field shows the open colour, or the
    // off colour when its row state is non-zero or its column is inactive, and otherwise white.
    if (sheet.FieldWritten[f]) {
      cell->SetText(QString::number(sheet.FieldValues[f]));
      cell->SetBackground(Colours::kWhite);
      continue;
    }
    cell->SetText(QString());
    if (sheet.FieldOpen[f])
      cell->SetBackground(Colours::kOpenField);
    else if (s.RowState[RowOf(f)] != 0 || !s.ColumnActive[ColumnOf(f)])
      cell->SetBackground(Colours::kOffField);
    else
      cell->SetBackground(Colours::kWhite);
  }
}

void SheetWidget::DrawSums(const std::array<std::int16_t, kSums>& sums, int total) {
  // Sums and total are always written; whether the total shows is set by SetTotalVisible.
  for (int k = 0; k < kSums; ++k) sums_[k]->SetText(QString::number(sums[k]));
  total_->setText(QString::number(total));
}

void SheetWidget::SetCaption(const QString& text) {
  if (caption_->text() != text) caption_->setText(text);
}

void SheetWidget::SetTotalVisible(bool visible) { total_->setVisible(visible); }

void SheetWidget::EnableKeyboardCursor() {
  // A second call does nothing. Strong focus lets the widget take keyboard focus so the keys reach
  // it.
  if (cursor_) return;
  setFocusPolicy(Qt::StrongFocus);
  cursor_ = new CursorFrame(this);
  PlaceCursor();
}

void SheetWidget::SetCursorField(int field) {
  if (!IsField(field)) return;
  cursorField_ = field;
  PlaceCursor();
}

void SheetWidget::MoveCursor(int columns, int rows) {
  // Moves stop at the edges without wrapping: from column 0, a move of -1 stays in column 0.
  const int column = std::clamp(ColumnOf(cursorField_) + columns, 0, kColumns - 1);
  const int row = std::clamp(RowOf(cursorField_) + rows, 0, kRows - 1);
  SetCursorField(FieldIndex(column, row));
}

bool SheetWidget::CursorShown() const { return cursor_ && cursor_->isVisible(); }

void SheetWidget::PlaceCursor() {
  if (!cursor_) return;
  const int m = CursorFrame::kMargin;
  // The frame is placed around the current field and raised above the cells, which were created
  // before it.
  cursor_->setGeometry(fields_[cursorField_]->geometry().adjusted(-m, -m, m, m));
  cursor_->raise();
  // The frame follows the focus: it shows where the keys act only while they act there.
  cursor_->setVisible(window() && window()->focusWidget() == this);
}

void SheetWidget::focusInEvent(QFocusEvent* event) {
  PlaceCursor();
  QWidget::focusInEvent(event);
}

void SheetWidget::focusOutEvent(QFocusEvent* event) {
  // The frame is hidden only when this widget really no longer holds its window's focus.
  if (cursor_ && window() && window()->focusWidget() != this) cursor_->hide();
  QWidget::focusOutEvent(event);
}

}  // namespace zokdorv::ui
