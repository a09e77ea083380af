// The zoom of the windows: its steps, the factor in force, and the scaling of widgets built at 100 %.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <array>

class QWidget;

namespace zokdorv::ui {

// The steps the "View" menu offers, in percent.
inline constexpr std::array<int, 4> kZoomSteps{100, 125, 150, 200};
// At first start the window may take this share of the screen's available height.
inline constexpr double kFirstStartHeightShare = 0.6;

// The widgets are laid out at 100 % in pixels; one factor, shared by every window of the
// process, scales them. Fonts and pictures are drawn at the scaled size, never magnified.
class Zoom {
 public:
  static int Percent() { return percent_; }
  static double Factor() { return percent_ / 100.0; }
  // Only the steps are taken; anything else leaves the zoom as it is. True when it changed.
  static bool Set(int percent);

  static int Scaled(int pixels);
  static QSize Scaled(const QSize& size);
  static QPoint Scaled(const QPoint& point);
  // Edges are scaled, not the size: neighbouring boxes keep meeting without a gap or overlap.
  static QRect Scaled(const QRect& rect);
  static double ScaledPoints(double points) { return points * Factor(); }

 private:
  static int percent_;
};

bool IsZoomStep(int percent);
// Ctrl+Plus (direction 1) and Ctrl+Minus (-1): the next step, staying at the ends.
int NextZoomStep(int percent, int direction);
// The largest step at which a window of `frameAt100` (outer size at 100 %) is at most the first-start
// share of `availableHeight` high; 100 when even that is taller.
int FittingZoom(const QSize& frameAt100, int availableHeight);

// Scales every widget below `root` that is not a window of its own from the geometry and font size
// it had when this first saw it (its 100 % state), to the zoom in force. Children of composite
// widgets (tables, line edits, buttons) are left to their owners, and so is the geometry of
// widgets a layout places. Calling it again after widgets were added scales the new ones too.
void ZoomWidgets(QWidget* root);
// A widget with this property set to true is scaled by its owner, font and all: ZoomWidgets
// scales its font but neither its geometry nor its children.
inline constexpr char kZoomedByOwner[] = "zoomedByOwner";
// The same for one widget's own font only (menus, menu bars, dialogs), from its 100 % size.
void ZoomFont(QWidget* widget);

}  // namespace zokdorv::ui
