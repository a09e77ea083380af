// The zoom factor, the choice of the first-start step, and the scaling of widget trees.
#include "ui/Zoom.h"

#include <QLayout>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace zokdorv::ui {

// Shared by every widget tree; starts at 100 %.
int Zoom::percent_ = 100;

namespace {

// What a widget looked like at 100 %, kept on the widget itself.
constexpr char kBaseGeometry[] = "zoomBaseGeometry";
// Each widget stores its base font size either as points or as pixels, whichever its font uses.
constexpr char kBasePoints[] = "zoomBasePoints";
constexpr char kBasePixels[] = "zoomBasePixels";

// lround rounds halves away from zero. For example, at a factor of 1.5 an edge of 7 gives 10.5,
// then 11.
int ScaledEdge(int edge) { return static_cast<int>(std::lround(edge * Zoom::Factor())); }

// Widgets that place and draw their own insides: their children are theirs to scale.
bool OwnsItsChildren(const QWidget* widget) {
  // inherits also matches subclasses of each named class.
  for (const char* kind : {"QAbstractScrollArea", "QAbstractSpinBox", "QComboBox", "QAbstractButton", "QLineEdit",
                           "QLabel", "QMenuBar", "QTabBar"})
    if (widget->inherits(kind)) return true;
  return false;
}

bool PlacedByLayout(const QWidget* widget) {
  const QWidget* parent = widget->parentWidget();
  // A parent with a layout places the widget itself, so its geometry is not zoomed.
  return parent && parent->layout();
}

void ZoomGeometry(QWidget* widget) {
  QVariant base = widget->property(kBaseGeometry);
  // The first visit records the 100 % geometry. Every later zoom scales from that base rather than
  // from the zoomed geometry, so repeated steps do not compound rounding.
  if (!base.isValid()) {
    base = widget->geometry();
    widget->setProperty(kBaseGeometry, base);
  }
  const QRect target = Zoom::Scaled(base.toRect());
  if (widget->geometry() != target) widget->setGeometry(target);
}

void ZoomChildren(QWidget* parent) {
  for (QObject* object : parent->children()) {
    auto* widget = qobject_cast<QWidget*>(object);
    // Top-level windows are skipped along with their trees.
    if (!widget || widget->isWindow()) continue;
    // The font is zoomed before the kZoomedByOwner check, so widgets their owner places still get
    // zoomed fonts.
    ZoomFont(widget);
    if (widget->property(kZoomedByOwner).toBool()) continue;
    if (!PlacedByLayout(widget)) ZoomGeometry(widget);
    // Recursion stops at widgets that place their own insides.
    if (!OwnsItsChildren(widget)) ZoomChildren(widget);
  }
}

}  // namespace

bool Zoom::Set(int percent) {
  // false tells the caller nothing changed: the percent is not a step, or is already set.
  if (!IsZoomStep(percent) || percent == percent_) return false;
  percent_ = percent;
  return true;
}

int Zoom::Scaled(int pixels) { return ScaledEdge(pixels); }

QSize Zoom::Scaled(const QSize& size) { return {ScaledEdge(size.width()), ScaledEdge(size.height())}; }

QPoint Zoom::Scaled(const QPoint& point) { return {ScaledEdge(point.x()), ScaledEdge(point.y())}; }

QRect Zoom::Scaled(const QRect& rect) {
  const int left = ScaledEdge(rect.x()), top = ScaledEdge(rect.y());
  // Edges are scaled rather than the width, so rectangles that touch stay touching. For example,
  // at 1.5, x 1 and width 1 give left 2 and right lround(3) = 3, so width 1; scaling the width
  // alone would give 2.
  return {left, top, ScaledEdge(rect.x() + rect.width()) - left, ScaledEdge(rect.y() + rect.height()) - top};
}

bool IsZoomStep(int percent) { return std::find(kZoomSteps.begin(), kZoomSteps.end(), percent) != kZoomSteps.end(); }

// A percent between steps works too. At either end of kZoomSteps, the end step is returned.
int NextZoomStep(int percent, int direction) {
  if (direction > 0) {
    for (int step : kZoomSteps)
      if (step > percent) return step;
    return kZoomSteps.back();
  }
  for (auto step = kZoomSteps.rbegin(); step != kZoomSteps.rend(); ++step)
    if (*step < percent) return *step;
  return kZoomSteps.front();
}

int FittingZoom(const QSize& frameAt100, int availableHeight) {
  int chosen = kZoomSteps.front();
  for (int step : kZoomSteps)
    if (frameAt100.height() * step <= kFirstStartHeightShare * availableHeight * 100) chosen = step;
  return chosen;
}

void ZoomWidgets(QWidget* root) {
  if (root) ZoomChildren(root);
}

void ZoomFont(QWidget* widget) {
  QFont font = widget->font();
  QVariant points = widget->property(kBasePoints);
  QVariant pixels = widget->property(kBasePixels);
  // Only the first visit records a base size; later calls reuse it.
  if (!points.isValid() && !pixels.isValid()) {
    // An inherited font may already be zoomed with its parent: its 100 % size is the parent's.
    const QWidget* parent = widget->parentWidget();
    if (!widget->testAttribute(Qt::WA_SetFont) && parent && !widget->isWindow()) {
      points = parent->property(kBasePoints);
      pixels = parent->property(kBasePixels);
    }
    if (points.isValid())
      widget->setProperty(kBasePoints, points);
    else if (pixels.isValid())
      widget->setProperty(kBasePixels, pixels);
    else if (font.pointSizeF() > 0)
      widget->setProperty(kBasePoints, points = font.pointSizeF());
    else
      widget->setProperty(kBasePixels, pixels = font.pixelSize());
  }
  if (points.isValid()) {
    const double target = Zoom::ScaledPoints(points.toDouble());
    // The small tolerance avoids a setFont when the size is already right.
    if (std::abs(font.pointSizeF() - target) < 0.01) return;
    font.setPointSizeF(target);
  } else {
    // Never below one pixel.
    const int target = std::max(1, Zoom::Scaled(pixels.toInt()));
    if (font.pixelSize() == target) return;
    font.setPixelSize(target);
  }
  widget->setFont(font);
}

}  // namespace zokdorv::ui
