// The docking rule of the satellite window.
#include "ui/SatelliteDock.h"

#include <algorithm>

namespace zokdorv::ui {

QPoint SatelliteDockPosition(const QRect& mainFrame, const QSize& satelliteFrame, const QRect& available) {
  const int width = satelliteFrame.width(), height = satelliteFrame.height();
  // The last corner that keeps the whole window on screen (the first one when it is larger).
  const int lastLeft = std::max(available.left(), available.right() + 1 - width);
  const int lastTop = std::max(available.top(), available.bottom() + 1 - height);
  const int top = std::clamp(mainFrame.top(), available.top(), lastTop);

  const int leftOfMain = mainFrame.left() - width;
  const int rightOfMain = mainFrame.right() + 1;
  if (leftOfMain >= available.left() && leftOfMain <= lastLeft) return {leftOfMain, top};
  if (rightOfMain >= available.left() && rightOfMain <= lastLeft) return {rightOfMain, top};
  const int roomLeft = mainFrame.left() - available.left();
  const int roomRight = available.right() - mainFrame.right();
  return {roomLeft >= roomRight ? available.left() : lastLeft, top};
}

}  // namespace zokdorv::ui
