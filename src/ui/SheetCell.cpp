// Painting and clicks of a sheet box.
#include "ui/SheetCell.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/UiGeometry.h"

namespace zokdorv::ui {

SheetCell::SheetCell(QWidget* parent) : QWidget(parent) {
  setFont(SheetFont());
  // The cell does not promise to paint every pixel, since a transparent cell lets its parent show
  // through.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void SheetCell::SetText(const QString& text) {
  if (text_ == text) return;
  text_ = text;
  update();
}

void SheetCell::SetBackground(const QColor& colour) {
  if (background_ == colour) return;
  background_ = colour;
  // A transparent cell does not paint its background, so it needs no repaint here;
  // SetTransparent(false) repaints later.
  if (!transparent_) update();
}

void SheetCell::SetTransparent(bool transparent) {
  if (transparent_ == transparent) return;
  transparent_ = transparent;
  update();
}

void SheetCell::SetTextColour(const QColor& colour) {
  if (textColour_ == colour) return;
  textColour_ = colour;
  update();
}

void SheetCell::SetBold(bool bold) {
  if (font().bold() == bold) return;
  QFont f = font();
  f.setBold(bold);
  setFont(f);
  update();
}

void SheetCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The box is shrunk by one so that the right and bottom border lines fall inside the widget.
  const QRect box = rect().adjusted(0, 0, -1, -1);
  if (!transparent_) painter.fillRect(rect(), background_);
  painter.setPen(Qt::black);
  painter.drawRect(box);
  if (text_.isEmpty()) return;
  // On an opaque background with lightness 96 or less, the text is white whatever textColour_ is.
  painter.setPen(transparent_ || background_.lightness() > 96 ? textColour_ : QColor(Qt::white));
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignCenter, text_);
}

void SheetCell::mousePressEvent(QMouseEvent* event) {
  emit clicked(event->button(), event->modifiers());
  // The press is accepted so it does not also go to the parent.
  event->accept();
}

}  // namespace zokdorv::ui
