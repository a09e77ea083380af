// Where the satellite window stands beside the main window, on the main window's screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace zokdorv::ui {

// The satellite's outer top-left corner for a main window whose outer frame is `mainFrame`, within
// the screen's `available` area: left of the main window, touching it, when there is room there;
// otherwise right of it; with no room on either side, at the screen's edge on the roomier side.
// The top edge is the main window's, moved down or up only as far as keeps the satellite on screen.
QPoint SatelliteDockPosition(const QRect& mainFrame, const QSize& satelliteFrame, const QRect& available);

}  // namespace zokdorv::ui
