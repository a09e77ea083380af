/*
 * Draws nearly every picture with QPainter onto a transparent canvas from Canvas; only the board
 * skins are loaded from the embedded resources. Most public functions first pass their ratio
 * through Ratio, where 0 or less means the application's ratio. Dice go through PaintDie with one
 * of three colour sets. Column icons and the pointer are paths on a small design grid, scaled to
 * the size asked for. Skin must first make the resources reachable, which EnsureEmbeddedAssets
 * does once per process, and then picks the plain or @2x image by density and rescales it when
 * zoomed.
 */
#include "ui/Pictures.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>
#include <vector>
#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitAssetsResource() { Q_INIT_RESOURCE(assets); }

namespace zokdorv::pictures {

namespace {

// Colour sets as body, edge and pip: free dice, held dice and the roll button's dice.
const DieColours kFreeDie{QColor(0xFF, 0xE8, 0x3C), QColor(0xA8, 0x82, 0x10), QColor(0x00, 0xC4, 0xE4)};
const DieColours kHeldDie{QColor(0x1E, 0x50, 0xD2), QColor(0x0A, 0x22, 0x68), QColor(0xFF, 0xFF, 0xFF)};
const DieColours kRollDie{QColor(0x1C, 0x1C, 0x1E), QColor(0x00, 0x00, 0x00), QColor(0xFF, 0xFF, 0xFF)};

// Column icons: arrows in deep blue, the announce column a green tick in a white box.
const QColor kArrowLight(0x3C, 0x78, 0xE0);
const QColor kArrowDark(0x0C, 0x2C, 0x80);
const QColor kArrowOutline(0x06, 0x16, 0x48);
const QColor kBoxBorder(0x30, 0x40, 0x58);
const QColor kTick(0x12, 0x96, 0x24);

// Pip centres as fractions of the die's side, per face.
struct Pip {
  double x, y;
};
// Pip positions are fractions of the body's side. On a 24-pixel die the body is 23 wide, so a low
// pip centre sits 0.27 x 23 ≈ 6.2 pixels in from the body's edge.
constexpr double kLow = 0.27, kMid = 0.5, kHigh = 0.73;
const std::array<std::vector<Pip>, 7> kPips{{
    {},
    {{kMid, kMid}},
    {{kHigh, kLow}, {kLow, kHigh}},
    {{kHigh, kLow}, {kMid, kMid}, {kLow, kHigh}},
    {{kLow, kLow}, {kHigh, kLow}, {kLow, kHigh}, {kHigh, kHigh}},
    {{kLow, kLow}, {kHigh, kLow}, {kMid, kMid}, {kLow, kHigh}, {kHigh, kHigh}},
    {{kLow, kLow}, {kHigh, kLow}, {kLow, kMid}, {kHigh, kMid}, {kLow, kHigh}, {kHigh, kHigh}},
}};

qreal Ratio(qreal dpr) {
  if (dpr > 0) return dpr;
  return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

// The pixmap holds logical size times dpr in device pixels: 24 at a ratio of 1.5 gives 36 x 36.
// Marking it with the ratio lets painters work in logical units. It is filled with transparency so
// nothing shows outside the drawn shapes.
QPixmap Canvas(int width, int height, qreal dpr) {
  QPixmap pixmap(qRound(width * dpr), qRound(height * dpr));
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// Draws a die in the square `box` (logical units), optionally turned about its centre.
void PaintDie(QPainter& p, const QRectF& box, int face, const DieColours& colours, qreal angle = 0,
              bool gloss = false) {
  // save and restore keep the caller's painter unchanged. Drawing about the box centre makes the
  // rotation turn the die in place.
  p.save();
  p.translate(box.center());
  p.rotate(angle);
  const qreal side = box.width();
  // The body is inset half a pixel on each side: a 24 box gives a 23 x 23 body from -11.5 with
  // corner radius 4.32.
  const QRectF body(-side / 2 + 0.5, -side / 2 + 0.5, side - 1, side - 1);
  const qreal radius = side * 0.18;

  // A light from the top left; the centre keeps the die's own colour.
  QLinearGradient shade(body.topLeft(), body.bottomRight());
  shade.setColorAt(0, colours.body.lighter(118));
  shade.setColorAt(0.5, colours.body);
  shade.setColorAt(1, colours.body.darker(118));
  // The edge pen is side / 24 wide but never under 1 pixel: 1 for a 24-pixel die, 2.5 for a
  // 60-pixel one.
  p.setPen(QPen(colours.edge, qMax<qreal>(1.0, side / 24)));
  p.setBrush(shade);
  p.drawRoundedRect(body, radius, radius);

  // Gloss adds a translucent white radial highlight toward the top left, inset one more pixel.
  if (gloss) {
    QRadialGradient sheen(body.topLeft() + QPointF(side * 0.3, side * 0.25), side * 0.55);
    sheen.setColorAt(0, QColor(255, 255, 255, 90));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sheen);
    p.drawRoundedRect(body.adjusted(1, 1, -1, -1), radius, radius);
  }

  // Any face outside 1..6 draws no pips, so the die stays blank.
  if (face >= 1 && face <= 6) {
    const qreal r = side * 0.095;
    // Light, nearly grey pips (lightness over 200, saturation under 40) get a ring darkened by
    // 150; all other pips get the stronger 165.
    const QColor outline = colours.pip.lightness() > 200 && colours.pip.saturation() < 40
                               ? colours.pip.darker(150)
                               : colours.pip.darker(165);
    // A ring a little darker than the pip keeps light pips apart from a light body at any size.
    p.setPen(QPen(outline, qMax<qreal>(0.8, side / 30)));
    p.setBrush(colours.pip);
    for (const Pip& pip : kPips[static_cast<std::size_t>(face)])
      p.drawEllipse(QPointF(body.left() + pip.x * body.width(), body.top() + pip.y * body.height()), r, r);
  }
  p.restore();
}

// An arrow pointing down in a 16 x 16 design grid.
QPainterPath DownArrow() {
  // The shaft runs from x 6 to 10 down to y 8.5; the head then widens to 2.5..13.5 and meets at
  // the tip (8, 14.5).
  QPainterPath path;
  path.moveTo(6, 1.5);
  path.lineTo(10, 1.5);
  path.lineTo(10, 8.5);
  path.lineTo(13.5, 8.5);
  path.lineTo(8, 14.5);
  path.lineTo(2.5, 8.5);
  path.lineTo(6, 8.5);
  path.closeSubpath();
  return path;
}

// Points at the top (y 0.8) and bottom (y 15.2), joined by a shaft from x 6 to 10 between y 6 and
// 10.
QPainterPath DoubleArrow() {
  QPainterPath path;
  path.moveTo(8, 0.8);
  path.lineTo(13.5, 6);
  path.lineTo(10, 6);
  path.lineTo(10, 10);
  path.lineTo(13.5, 10);
  path.lineTo(8, 15.2);
  path.lineTo(2.5, 10);
  path.lineTo(6, 10);
  path.lineTo(6, 6);
  path.lineTo(2.5, 6);
  path.closeSubpath();
  return path;
}

void PaintArrow(QPainter& p, const QPainterPath& path) {
  // The gradient runs in grid units from left to right, so it scales with the painter like the
  // path does.
  QLinearGradient fill(0, 0, 16, 0);
  fill.setColorAt(0, kArrowLight);
  fill.setColorAt(1, kArrowDark);
  p.setPen(QPen(kArrowOutline, 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(fill);
  p.drawPath(path);
}

void PaintCheckBox(QPainter& p) {
  const QRectF box(1.5, 1.5, 13, 13);
  QLinearGradient paper(box.topLeft(), box.bottomRight());
  paper.setColorAt(0, Qt::white);
  paper.setColorAt(1, QColor(0xDC, 0xE4, 0xEE));
  p.setPen(QPen(kBoxBorder, 1.0));
  p.setBrush(paper);
  p.drawRoundedRect(box, 2, 2);

  QPainterPath tick;
  tick.moveTo(4.2, 8.2);
  tick.lineTo(7.0, 11.2);
  tick.lineTo(12.6, 3.6);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kTick, 2.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(tick);
}

// The tip sits at (1, 1), which Pointer uses as the hotspot.
QPainterPath PointerShape() {
  QPainterPath path;
  path.moveTo(1, 1);
  path.lineTo(1, 17);
  path.lineTo(5, 13.2);
  path.lineTo(7.8, 19.4);
  path.lineTo(10.4, 18.2);
  path.lineTo(7.7, 12.2);
  path.lineTo(13, 12.2);
  path.closeSubpath();
  return path;
}

}  // namespace

// call_once runs the resource initialisation a single time, even when several threads call this.
void EnsureEmbeddedAssets() {
  static std::once_flag once;
  std::call_once(once, InitAssetsResource);
}

const DieColours& DieColoursFor(bool held) { return held ? kHeldDie : kFreeDie; }

QPixmap DieFace(int face, bool held, qreal dpr, int size) {
  dpr = Ratio(dpr);
  QPixmap pixmap = Canvas(size, size, dpr);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  PaintDie(p, QRectF(0, 0, size, size), face, DieColoursFor(held));
  return pixmap;
}

// An out-of-range column returns the transparent canvas unpainted. Otherwise the 16-unit grid is
// scaled to fill size; 24 gives a factor of 1.5.
QPixmap ColumnIcon(int column, qreal dpr, int size) {
  dpr = Ratio(dpr);
  QPixmap pixmap = Canvas(size, size, dpr);
  if (column < 0 || column > 3) return pixmap;
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 16.0, size / 16.0);
  switch (column) {
    case 0:
      PaintArrow(p, DownArrow());
      break;
    case 1:
      // Moving down 16 and then mirroring maps y to 16 - y, so the down arrow's tip ends at the
      // top.
      p.translate(0, 16);  // the down arrow, upside down
      p.scale(1, -1);
      PaintArrow(p, DownArrow());
      break;
    case 2:
      PaintArrow(p, DoubleArrow());
      break;
    // Only column 3 reaches this branch, since the range was checked above.
    default:
      PaintCheckBox(p);
      break;
  }
  return pixmap;
}

// Each die is 0.54 of the size: at 34 that is 18.36, with the face-5 die at (1.7, 2.04) turned -14
// degrees. The face-3 die is drawn second, so it lies over the first.
QPixmap RollButtonPicture(qreal dpr, int size) {
  dpr = Ratio(dpr);
  QPixmap pixmap = Canvas(size, size, dpr);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal side = size * 0.54;
  PaintDie(p, QRectF(size * 0.05, size * 0.06, side, side), 5, kRollDie, -14, true);
  PaintDie(p, QRectF(size * 0.40, size * 0.40, side, side), 3, kRollDie, 11, true);
  return pixmap;
}

QPixmap Skin(int skin, qreal dpr, qreal zoom) {
  // Any skin number outside 1..kSkinCount gives a null pixmap. A zoom of zero or below counts as
  // 1.
  if (skin < 1 || skin > kSkinCount) return {};
  EnsureEmbeddedAssets();
  dpr = Ratio(dpr);
  if (zoom <= 0) zoom = 1.0;
  const qreal density = dpr * zoom;  // device pixels per design pixel
  // The larger picture for anything drawn at more than one device pixel per design pixel.
  const bool sharp = density > 1.0;
  QPixmap pixmap(QStringLiteral(":/skins/skin%1%2.png").arg(skin).arg(sharp ? "@2x" : ""));
  // A missing resource is returned as the null pixmap.
  if (pixmap.isNull()) return pixmap;
  // At zoom 1 the file is used as loaded, marked with ratio 2 when the @2x file was chosen.
  if (zoom == 1.0) {
    pixmap.setDevicePixelRatio(sharp ? 2.0 : 1.0);
    return pixmap;
  }
  // Otherwise the image is resized to design size times density: dpr 1 at zoom 1.5 gives 312 x
  // 225. Marking it with dpr then makes its logical size the design size times zoom.
  const QSize pixels(qRound(kSkinWidth * density), qRound(kSkinHeight * density));
  if (pixmap.size() != pixels) pixmap = pixmap.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  pixmap.setDevicePixelRatio(dpr);
  return pixmap;
}

QCursor Pointer() {
  const qreal dpr = Ratio(0);
  constexpr int kSize = 32;
  QPixmap pixmap = Canvas(kSize, kSize, dpr);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QPainterPath shape = PointerShape();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 70));
  // The shadow is drawn first and slightly offset, so the body covers all but its lower right.
  p.drawPath(shape.translated(1.2, 1.4));  // soft drop shadow
  QLinearGradient fill(0, 0, 10, 18);
  fill.setColorAt(0, QColor(0x2A, 0x5E, 0xD8));
  fill.setColorAt(1, QColor(0x0C, 0x22, 0x70));
  p.setPen(QPen(Qt::white, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(fill);
  p.drawPath(shape);
  p.end();
  // Hotspot (1, 1) is the shape's tip.
  return QCursor(pixmap, 1, 1);
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    // Every icon size is drawn at ratio 1, with gloss only from 32 pixels up. The held die is
    // painted second, over the free one.
    QPixmap pixmap = Canvas(size, size, 1.0);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = size * 0.6;
    PaintDie(p, QRectF(size * 0.02, size * 0.03, side, side), 5, kFreeDie, -12, size >= 32);
    PaintDie(p, QRectF(size * 0.38, size * 0.37, side, side), 6, kHeldDie, 10, size >= 32);
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace zokdorv::pictures
