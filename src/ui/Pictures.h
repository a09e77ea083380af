// Pictures of the window: dice faces, column icons, roll button, board skins, pointer, program icon.
#pragma once

#include <QColor>
#include <QCursor>
#include <QIcon>
#include <QPixmap>

namespace zokdorv::pictures {

// Logical sizes in pixels (at 96 dots per inch) of the places the pictures fill.
inline constexpr int kDieSize = 24;          // the 360-twip die box
inline constexpr int kColumnIconSize = 16;   // the 240-twip column header
inline constexpr int kRollButtonSize = 41;   // the 615-twip roll button
inline constexpr int kRollPictureSize = 34;  // the two dice inside it, leaving room for the frame
inline constexpr int kSkinWidth = 208;
inline constexpr int kSkinHeight = 150;
inline constexpr int kSkinCount = 2;

struct DieColours {
  QColor body;
  QColor edge;
  QColor pip;
};
// Free dice are yellow with cyan pips, held dice blue with white pips.
const DieColours& DieColoursFor(bool held);

// A dpr of 0 means the application's device pixel ratio; every picture is drawn at the
// ratio it is given, so it stays sharp on high-density screens.

// face 1..6; any other number gives a blank die.
QPixmap DieFace(int face, bool held, qreal dpr = 0, int size = kDieSize);
// column 0 down arrow, 1 up arrow, 2 double arrow, 3 check mark in a box; others give an empty picture.
QPixmap ColumnIcon(int column, qreal dpr = 0, int size = kColumnIconSize);
// Two black dice, for the roll button.
QPixmap RollButtonPicture(qreal dpr = 0, int size = kRollPictureSize);
// skin 1 grey crumpled silk, skin 2 wooden planks, kSkinWidth x kSkinHeight logical pixels times
// `zoom`; a null pixmap for any other number, so the board's own colour shows.
QPixmap Skin(int skin, qreal dpr = 0, qreal zoom = 1.0);
// The pointer of the main and satellite windows.
QCursor Pointer();
// The program icon in the usual sizes.
QIcon ProgramIcon();

// The pictures and sounds are compiled into a static library; this makes them reachable.
void EnsureEmbeddedAssets();

}  // namespace zokdorv::pictures
