// Four-corner colour blends painted once as a panel's persistent background.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

namespace zokdorv::ui {

// Fills (x, y, width, height) of `target`: each row blends from its left-edge colour to its
// right-edge colour; the edges blend from the top corners to the bottom corners.
void PaintGradient(QImage& target, int x, int y, int width, int height, QColor topLeft,
                   QColor topRight, QColor bottomLeft, QColor bottomRight);

// A panel's gradient with the given top-left corner and white elsewhere.
QImage PanelGradient(QSize size, QColor topLeft);

// Gives a widget the picture as its background (drawn by the palette, never repainted by us).
void SetBackgroundPicture(QWidget* widget, const QImage& picture);

// Gives a widget the panel gradient of its size as its background, painted again whenever the
// widget's size changes (a zoom, a panel that grows), so the blend is never stretched or tiled.
void SetGradientBackground(QWidget* widget, QColor topLeft);

}  // namespace zokdorv::ui
