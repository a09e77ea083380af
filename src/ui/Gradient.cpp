// The gradient blend: linear per channel down the edges, then across each row.
#include "ui/Gradient.h"

#include <QEvent>
#include <QPalette>

namespace zokdorv::ui {
namespace {

struct Rgb {
  double r, g, b;
};

// t of 0 gives `a`, 1 gives `b`, 0.5 the midpoint per channel.
Rgb Blend(const Rgb& a, const Rgb& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Of(QColor c) { return {double(c.red()), double(c.green()), double(c.blue())}; }

// Rounds, then clamps into 0..255.
int Byte(double v) { return qBound(0, qRound(v), 255); }

// Paints its widget's gradient at every new size.
class GradientPainter : public QObject {
 public:
  // Paints once at construction for the current size; later sizes come through the event filter.
  GradientPainter(QWidget* widget, QColor topLeft) : QObject(widget), topLeft_(topLeft) { Paint(widget); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) Paint(static_cast<QWidget*>(watched));
    // Returns false, so the resize still reaches the widget.
    return false;
  }

 private:
  void Paint(QWidget* widget) {
    // A repeated size or an empty one makes no new picture.
    if (widget->size() == painted_ || widget->size().isEmpty()) return;
    painted_ = widget->size();
    SetBackgroundPicture(widget, PanelGradient(painted_, topLeft_));
  }
  QColor topLeft_;
  QSize painted_;
};

}  // namespace

void PaintGradient(QImage& target, int x, int y, int width, int height, QColor topLeft,
                   QColor topRight, QColor bottomLeft, QColor bottomRight) {
  if (width <= 0 || height <= 0 || target.isNull()) return;
  // Pixels are written as 32-bit QRgb through scanLine, so other formats are converted first.
  if (target.format() != QImage::Format_RGB32 && target.format() != QImage::Format_ARGB32)
    target = target.convertToFormat(QImage::Format_RGB32);
  const Rgb tl = Of(topLeft), tr = Of(topRight), bl = Of(bottomLeft), br = Of(bottomRight);
  for (int r = 0; r < height; ++r) {
    const int row = y + r;
    // Rows and columns outside the image are skipped, so the rectangle may overhang its edges.
    if (row < 0 || row >= target.height()) continue;
    // The step is r/height, so the last row never reaches the bottom colours exactly: with height
    // 4 the rows blend at 0, 0.25, 0.5 and 0.75.
    const double down = double(r) / height;
    const Rgb left = Blend(tl, bl, down), right = Blend(tr, br, down);
    auto* line = reinterpret_cast<QRgb*>(target.scanLine(row));
    for (int c = 0; c < width; ++c) {
      const int column = x + c;
      if (column < 0 || column >= target.width()) continue;
      const Rgb px = Blend(left, right, double(c) / width);
      line[column] = qRgb(Byte(px.r), Byte(px.g), Byte(px.b));
    }
  }
}

QImage PanelGradient(QSize size, QColor topLeft) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  // Only the top-left corner is coloured; the gradient fades to white toward the other three.
  PaintGradient(image, 0, 0, size.width(), size.height(), topLeft, Qt::white, Qt::white, Qt::white);
  return image;
}

void SetBackgroundPicture(QWidget* widget, const QImage& picture) {
  QPalette palette = widget->palette();
  palette.setBrush(QPalette::Window, QBrush(picture));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

void SetGradientBackground(QWidget* widget, QColor topLeft) {
  // The painter is a child of the widget, so it goes away with it.
  widget->installEventFilter(new GradientPainter(widget, topLeft));
}

}  // namespace zokdorv::ui
