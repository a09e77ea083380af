// Positions, sizes, fonts and colours of the windows, in twips as designed, with the pixel rule.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>

namespace zokdorv::ui {

// 1440 twips per inch, 15 per pixel at 96 dots per inch.
constexpr int Px(int twips) { return (twips * 2 + 15) / 30; }
constexpr QRect TwipRect(int x, int y, int w, int h) { return QRect(Px(x), Px(y), Px(w), Px(h)); }

struct Geometry {
  // Client sizes of the main window's two layouts and of the satellite window.
  static constexpr QSize kCompactClient{Px(5895), Px(4500)};
  static constexpr QSize kWideClient{Px(8055), Px(5280)};
  static constexpr QSize kSatelliteClient{Px(2790), Px(4500)};

  // Areas of the main window.
  static constexpr QRect kSheetPanel = TwipRect(0, 0, 2815, 4520);
  static constexpr QRect kSatellitePanel = TwipRect(0, 0, 2830, 4520);
  static constexpr QRect kDiceBoard = TwipRect(2790, 0, 3135, 2295);
  static constexpr QRect kHotListPanel = TwipRect(2790, 2280, 3135, 2240);
  static constexpr QRect kPlayersFrame = TwipRect(2920, 2400, 2865, 1980);
  static constexpr QRect kChatColumn = TwipRect(5895, 0, 2160, 4510);
  static constexpr QRect kBottomBar = TwipRect(0, 4500, 8055, 795);
  static constexpr QRect kChatInput = TwipRect(516, 120, 3040, 495);
  static constexpr QRect kSendButton = TwipRect(4320, 229, 975, 495);
  static constexpr QRect kStatusLabel = TwipRect(5880, 280, 2055, 255);
  static constexpr QRect kOverlay = TwipRect(0, 0, 5910, 4510);

  // Sheet panel.
  static constexpr int kIconTop = 120, kIconLeft = 1009, kIconSize = 240;
  static constexpr int kColumnStep = 450;
  static constexpr int kLabelLeft = 64, kLabelWidth = 856, kCellHeight = 225;
  static constexpr int kFieldLeft = 904, kFieldWidth = 465;
  static constexpr QRect kSheetCaption = TwipRect(240, 4200, 1815, 255);
  static constexpr QRect kSheetTotal = TwipRect(2040, 4200, 615, 255);

  // Dice board.
  static constexpr QRect kPlayerCaption = TwipRect(240, 360, 2175, 255);
  static constexpr QRect kTypeCaption = TwipRect(2640, 360, 255, 255);
  static constexpr int kDieLeft = 120, kDieStep = 480, kDieTop = 840, kDieSize = 360;
  static constexpr QRect kThrowCaption = TwipRect(240, 1560, 1935, 500);
  static constexpr QRect kRollButton = TwipRect(2400, 1555, 615, 615);

  // Hot-list panel.
  static constexpr QPoint kHotListTitle{Px(480), Px(120)};
  static constexpr int kHotListRowTop = 480, kHotListRowStep = 240;
  static constexpr int kHotListNameLeft = 120, kHotListNameWidth = 2415, kHotListFirstNameWidth = 2800;
  static constexpr int kHotListTotalLeft = 2520, kHotListTotalWidth = 615, kHotListRowHeight = 255;
  static constexpr QRect kRoundCaption = TwipRect(120, 1740, 2900, 255);

  // Players frame.
  static constexpr int kNameBoxLeft = 240, kNameBoxTop = 240, kNameBoxStep = 330;
  static constexpr int kNameBoxWidth = 1935, kNameBoxHeight = 285;
  static constexpr int kTypeLabelLeft = 2280, kTypeLabelTop = 250, kTypeLabelSize = 255;

  // Help panel.
  static constexpr QRect kHelpText = TwipRect(250, 260, 5400, 4200);
  static constexpr QRect kOkButton = TwipRect(4803, 4018, 975, 375);

  // Statistics panel: caption, the statistics table and the summary; column widths in pixels.
  static constexpr QRect kStatisticsCaption = TwipRect(700, 250, 6100, 255);
  static constexpr QRect kStatisticsTable = TwipRect(50, 550, 5700, 2350);
  static constexpr QRect kStatisticsSummary = TwipRect(50, 3100, 3890, 1200);
  static constexpr int kStatisticsNameWidth = 100, kStatisticsTypeWidth = 40;
  static constexpr int kSummaryNameWidth = 80, kStatisticsNumberWidth = 70;

  // Network panel. The explanation and the instructions share the top box; the set-up dialog, the
  // address frames and the lobby take turns in the space below, never shown together.
  static constexpr QRect kNetworkText = TwipRect(120, 90, 5670, 1380);       // Label10, Label7
  static constexpr QRect kNetworkProgress = TwipRect(120, 1500, 5670, 255);  // Label8
  static constexpr QRect kSetupDialog = TwipRect(120, 1560, 5670, 2700);     // Frame3
  static constexpr QRect kSetupNameCaption = TwipRect(180, 390, 1260, 300);
  static constexpr QRect kSetupName = TwipRect(1440, 360, 1950, 330);
  static constexpr QRect kSetupType = TwipRect(3510, 390, 255, 255);
  static constexpr QRect kSetupServerCheck = TwipRect(180, 810, 5310, 300);
  static constexpr QRect kSetupPortFrames = TwipRect(180, 1200, 5310, 840);  // Frame4, Frame11
  static constexpr QRect kSetupAddressCaption = TwipRect(150, 390, 960, 300);
  static constexpr QRect kSetupAddress = TwipRect(1140, 360, 2550, 330);
  static constexpr QRect kSetupPort = TwipRect(3810, 360, 1320, 330);
  static constexpr QRect kSetupAutomatic = TwipRect(150, 390, 2250, 300);
  static constexpr QRect kSetupPortCaption = TwipRect(2550, 390, 630, 300);
  static constexpr QRect kSetupServerPort = TwipRect(3180, 360, 1320, 330);
  static constexpr QRect kSetupOk = TwipRect(4545, 2190, 975, 375);
  static constexpr QRect kAddressFrame = TwipRect(120, 1860, 4050, 810);  // Frame7
  static constexpr QRect kPortFrame = TwipRect(4290, 1860, 1500, 810);    // Frame8
  static constexpr QRect kOtherFrame = TwipRect(120, 2790, 5670, 1470);   // Frame9
  static constexpr int kAddressCaptionLeft = 120, kAddressCaptionWidth = 1500;
  static constexpr int kAddressLeft = 1650, kAddressWidth = 2280;
  static constexpr int kAddressFirstTop = 120, kAddressSecondTop = 450, kAddressHeight = 255;
  static constexpr QRect kPortCaption = TwipRect(120, 120, 1260, 255);
  static constexpr QRect kPortShown = TwipRect(120, 450, 1260, 255);
  static constexpr QRect kOtherAddresses = TwipRect(1650, 120, 3900, 1230);
  static constexpr QRect kLobbyFrame = TwipRect(120, 1560, 5670, 2700);  // Frame10
  static constexpr QRect kHostList = TwipRect(150, 360, 3300, 2190);
  static constexpr QRect kLobbyHint = TwipRect(3570, 360, 1980, 1770);
  static constexpr QRect kLobbyOk = TwipRect(4545, 2190, 975, 375);
};

// Top edge (twips) of sheet label i: 0..12 rows Ones..Dorv, 13..16 Sum 1..Sum 4.
constexpr int SheetLabelTop(int i) {
  constexpr int kTops[17] = {360,  570,  780,  990,  1200, 1410, 1905, 2115, 2610,
                             2820, 3030, 3240, 3450, 1620, 2325, 3660, 3930};
  return kTops[i];
}
// Label index of sum k (0..3) in the table above.
constexpr int SumLabel(int k) { return 13 + k; }

namespace Colours {
inline const QColor kWindow{0xC0, 0xC0, 0xC0};
inline const QColor kWhite{0xFF, 0xFF, 0xFF};
inline const QColor kOpenField{0xFF, 0xFF, 0x80};
inline const QColor kOffField{0x40, 0x40, 0x40};
inline const QColor kRowOff{0x48, 0x33, 0x22};
inline const QColor kSumText{0x80, 0x00, 0x00};
inline const QColor kSum4Text{0x00, 0x40, 0x00};
inline const QColor kSheetCaption{0x00, 0x40, 0x00};
inline const QColor kSheetTotal{0x00, 0x00, 0xC0};
inline const QColor kSatelliteTotal{0x00, 0x00, 0xFF};
inline const QColor kBoardBackground{0xFF, 0x80, 0x80};
inline const QColor kHotListTitle{0xC0, 0x00, 0x00};
inline const QColor kTypeLabel{0xFF, 0xFF, 0x80};
inline const QColor kChatColumn{0xC0, 0xFF, 0xFF};
inline const QColor kBottomBar{0xFF, 0xE0, 0xC0};
inline const QColor kStatusText{0x00, 0x00, 0xFF};
inline const QColor kHelpText{0x00, 0x00, 0x80};
inline const QColor kSummaryBackground{0xC0, 0xFF, 0xFF};
inline const QColor kSummaryText{0x00, 0x00, 0xFF};
// Gradient corners: top-left; the other three corners are white.
inline const QColor kSheetGradient{0x78, 0xBC, 0xC7};
inline const QColor kHotListGradient{0x80, 0x80, 0x80};
inline const QColor kOverlayGradient{0xFF, 0xFF, 0x00};
inline const QColor kFrameBorder{0x80, 0x80, 0x80};
inline const QColor kSatelliteGradient{0x80, 0xFF, 0x80};
}  // namespace Colours

// Type and throw caption colours of each skin.
struct SkinColours {
  QColor typeCaption;
  QColor throwCaption;
};
inline const SkinColours kSkinColours[2] = {{QColor(0x00, 0xFF, 0xFF), QColor(0x80, 0xFF, 0x80)},
                                            {QColor(0xC0, 0xFF, 0xFF), QColor(0xFF, 0xE0, 0xC0)}};

inline QColor FromRgb(std::uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); }

// The sheet's font (8.25 pt) and the board's (9.75 pt), with look-alikes where the first is missing.
inline QFont UiFont(double pointSize, bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  font.setPointSizeF(pointSize);
  font.setBold(bold);
  return font;
}
inline QFont SheetFont(bool bold = false) { return UiFont(8.25, bold); }
inline QFont BoardFont() { return UiFont(9.75, true); }

}  // namespace zokdorv::ui
