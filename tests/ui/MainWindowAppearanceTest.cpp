// Layout, skins, bold fonts and gradients of the main window, checked through its widgets.
#include <QtTest>

#include "WindowTestSupport.h"

using namespace zokdorv;
using namespace zokdorv::ui;
using namespace zokdorv::ui::testing;

// Each private slot runs as one test and builds its own WindowFixture, so no menu choice, skin or
// layout carries over from one test to the next; the _data slot feeds rows to the slot of the same
// name without the suffix.
class MainWindowAppearance : public QObject {
  Q_OBJECT
 private slots:
  void areasSitWhereTheLayoutPutsThem_data();
  void areasSitWhereTheLayoutPutsThem();
  void layoutsSwitchTheClientSize();
  void skinsSetPictureAndCaptionColours();
  void boldFontsReachBothSheets();
  void panelsHaveTheirGradients();
  void sheetAndBoardFontsAreNotCondensed();
  void neitherWindowOffersToMaximise();
};

// A window manager draws the buttons the flags ask for and may offer to maximise any window
// that can grow: both windows ask for no maximise button and keep one size in both layouts.
void MainWindowAppearance::neitherWindowOffersToMaximise() {
  WindowFixture f;
  // The satellite window is only reached after its command has run, so it is shown first and
  // checked to exist before its flags are read.
  f.window->ShowSatelliteCommand();
  QWidget* satellite = f.window->Satellite();
  QVERIFY(satellite);
  // The main window is expected to be a normal Window that keeps its minimise button; the
  // satellite is a Tool window with none.
  const struct {
    QWidget* window;
    Qt::WindowType type;
    bool minimise;
  } windows[] = {{f.window.get(), Qt::Window, true}, {satellite, Qt::Tool, false}};
  // Both layouts are checked because SetLayout resizes the window and could reset its flags or
  // size limits.
  for (bool wide : {false, true}) {
    f.window->SetLayout(wide);
    for (const auto& w : windows) {
      const QString name = w.window->objectName();
      const Qt::WindowFlags flags = w.window->windowFlags();
      // The mask keeps only the window type bits, so the hint flags tested below do not spoil the
      // comparison.
      QCOMPARE(flags & Qt::WindowType_Mask, w.type);
      // Without the customise hint the platform adds every button of a normal window.
      QVERIFY2(flags.testFlag(Qt::CustomizeWindowHint), qPrintable(name));
      QVERIFY2(!flags.testFlag(Qt::WindowMaximizeButtonHint), qPrintable(name));
      QVERIFY2(!flags.testFlag(Qt::WindowFullscreenButtonHint), qPrintable(name));
      QCOMPARE(flags.testFlag(Qt::WindowMinimizeButtonHint), w.minimise);
      QVERIFY2(flags.testFlag(Qt::WindowCloseButtonHint) && flags.testFlag(Qt::WindowTitleHint), qPrintable(name));
      // Equal minimum and maximum sizes leave the window manager nothing to grow the window to,
      // and the current size must already be that fixed size.
      QCOMPARE(w.window->minimumSize(), w.window->maximumSize());
      QCOMPARE(w.window->size(), w.window->maximumSize());
    }
  }
}

void MainWindowAppearance::areasSitWhereTheLayoutPutsThem_data() {
  // QFETCH reads the columns by these names and types, so a renamed or retyped column breaks the
  // test slot.
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("rect");  // pixels, relative to the widget's parent
  // Twips / 15: sheet 0,0 2815x4520; board 2790,0 3135x2295; hot list 2790,2280 3135x2240 ...
  QTest::newRow("sheet panel") << "sheetPanel" << QRect(0, 0, 188, 301);
  // Worked from the twips above: 2790 / 15 = 186, 3135 / 15 = 209, 2295 / 15 = 153.
  QTest::newRow("dice board") << "diceBoard" << QRect(186, 0, 209, 153);
  // 2240 / 15 is 149.33, so the height is cut to 149 rather than rounded.
  QTest::newRow("hot list") << "hotListPanel" << QRect(186, 152, 209, 149);
  QTest::newRow("players frame") << "playersFrame" << QRect(195, 160, 191, 132);
  QTest::newRow("help panel") << "helpPanel" << QRect(0, 0, 394, 301);
  QTest::newRow("down Ones") << "field_0" << QRect(60, 24, 31, 15);
  QTest::newRow("up Max") << "field_20" << QRect(90, 141, 31, 15);
  QTest::newRow("announce Dorv") << "field_51" << QRect(150, 230, 31, 15);
  QTest::newRow("free Triple") << "field_34" << QRect(120, 174, 31, 15);
  QTest::newRow("Sum 1 label") << "rowLabel_13" << QRect(4, 108, 57, 15);
  QTest::newRow("Min label") << "rowLabel_6" << QRect(4, 127, 57, 15);
  QTest::newRow("Sum 4 of announce") << "sum_15" << QRect(150, 262, 31, 15);
  QTest::newRow("column icon up") << "columnIcon_1" << QRect(97, 8, 16, 16);
  QTest::newRow("sheet caption") << "sheetCaption" << QRect(16, 280, 121, 17);
  QTest::newRow("sheet total") << "sheetTotal" << QRect(136, 280, 41, 17);
  QTest::newRow("player caption") << "playerCaption" << QRect(16, 24, 145, 17);
  QTest::newRow("type caption") << "typeCaption" << QRect(176, 24, 17, 17);
  QTest::newRow("die 5") << "die_5" << QRect(168, 56, 24, 24);
  QTest::newRow("throw caption") << "throwCaption" << QRect(16, 104, 129, 33);
  QTest::newRow("roll button") << "rollButton" << QRect(160, 104, 41, 41);
  QTest::newRow("first hot-list name") << "hotListName_0" << QRect(8, 32, 187, 17);
  QTest::newRow("hot-list points 4") << "hotListPoints_4" << QRect(168, 96, 41, 17);
  QTest::newRow("name box 5") << "nameBox_5" << QRect(16, 104, 129, 19);
  QTest::newRow("type label 2") << "typeLabel_2" << QRect(152, 39, 17, 17);
  // The chat and the bottom bar start just past the compact client area of 393x300; 393 + 144 =
  // 537 is the wide client width.
  QTest::newRow("chat column") << "chatText" << QRect(393, 0, 144, 301);
  QTest::newRow("bottom bar") << "bottomBar" << QRect(0, 300, 537, 53);
  QTest::newRow("send button") << "sendButton" << QRect(288, 15, 65, 33);
  QTest::newRow("status label") << "statusLabel" << QRect(392, 19, 137, 17);
}

// Runs once per data row; a widget missing under the given object name fails with that name in the
// message.
void MainWindowAppearance::areasSitWhereTheLayoutPutsThem() {
  QFETCH(QString, name);
  QFETCH(QRect, rect);
  WindowFixture f;
  auto* widget = f.window->findChild<QWidget*>(name);
  QVERIFY2(widget, qPrintable(name));
  // geometry() is relative to the parent, as the data rows are.
  QCOMPARE(widget->geometry(), rect);
}

void MainWindowAppearance::layoutsSwitchTheClientSize() {
  WindowFixture f;
  // A fresh window opens in the compact layout.
  QCOMPARE(f.parts().client->size(), QSize(393, 300));
  // Offline every resize returns to the compact layout.
  f.window->SetLayout(true);
  QCOMPARE(f.parts().client->size(), QSize(393, 300));
  // In a direct game with a connected client the window is wide and stays so.
  f.state().Network.NetworkPlay = true;
  f.state().Network.ConnectedCount = 2;
  // SetLayout answers true when it changed the layout and false when the window was already wide,
  // as the next call shows.
  QVERIFY(f.window->SetLayout(true));
  QCOMPARE(f.parts().client->size(), QSize(537, 352));
  QVERIFY(!f.window->SetLayout(true));
  // ChooseLayout decides from the network state: wide while the play has connected clients,
  // compact again once the state is reset to its defaults.
  f.window->ChooseLayout();
  QCOMPARE(f.parts().client->size(), QSize(537, 352));
  f.state().Network = NetworkState{};
  f.window->ChooseLayout();
  QCOMPARE(f.parts().client->size(), QSize(393, 300));
}

void MainWindowAppearance::skinsSetPictureAndCaptionColours() {
  WindowFixture f;
  DiceBoard* board = f.parts().board;
  // Captions are compared by the WindowText role of their palettes.
  auto colour = [](QLabel* label) { return label->palette().color(QPalette::WindowText); };
  QCOMPARE(colour(board->TypeCaption()), QColor(0x00, 0xFF, 0xFF));
  QCOMPARE(colour(board->ThrowCaption()), QColor(0x80, 0xFF, 0x80));
  QCOMPARE(colour(board->PlayerCaption()), QColor(Qt::white));
  // The texture's cache key tells the skins' pictures apart without comparing pixels.
  const qint64 skin1 = board->palette().brush(QPalette::Window).texture().cacheKey();

  // The same skin is chosen twice, so choosing the current skin again must keep it checked and
  // keep its colours.
  for (int click = 0; click < 2; ++click) {
    f.parts().menus.skins[1]->trigger();
    QVERIFY(f.parts().menus.skins[1]->isChecked());
    QVERIFY(!f.parts().menus.skins[0]->isChecked());
    QCOMPARE(colour(board->TypeCaption()), QColor(0xC0, 0xFF, 0xFF));
    QCOMPARE(colour(board->ThrowCaption()), QColor(0xFF, 0xE0, 0xC0));
    QVERIFY(board->palette().brush(QPalette::Window).texture().cacheKey() != skin1);
  }
  // Going back to the first skin restores its caption colours and still leaves a picture behind
  // the board.
  f.parts().menus.skins[0]->trigger();
  QCOMPARE(colour(board->TypeCaption()), QColor(0x00, 0xFF, 0xFF));
  QVERIFY(!board->palette().brush(QPalette::Window).texture().isNull());
}

void MainWindowAppearance::boldFontsReachBothSheets() {
  WindowFixture f;
  SheetWidget* sheet = f.parts().sheet;
  QVERIFY(!sheet->Label(0)->IsBold());
  f.parts().menus.boldFonts->trigger();
  for (int i = 0; i < kSheetLabels; ++i) QVERIFY(sheet->Label(i)->IsBold());
  for (int i = 0; i < kFields; ++i) QVERIFY(sheet->Field(i)->IsBold());
  for (int i = 0; i < kSums; ++i) QVERIFY(sheet->Sum(i)->IsBold());
  // Switched on while the satellite is hidden: it is bold from its first drawing.
  f.parts().menus.showSatellite->trigger();
  QVERIFY(f.window->Satellite()->Sheet()->Field(7)->IsBold());
  // Switching bold off again must reach both the main sheet and the satellite's sheet.
  f.parts().menus.boldFonts->trigger();
  QVERIFY(!sheet->Field(7)->IsBold());
  QVERIFY(!f.window->Satellite()->Sheet()->Label(16)->IsBold());
}

void MainWindowAppearance::panelsHaveTheirGradients() {
  WindowFixture f;
  f.parts().menus.showSatellite->trigger();
  struct Case {
    QWidget* panel;
    QColor topLeft;
  };
  // Each panel's background is expected to be an image of the panel's own size, starting at the
  // listed colour in the top-left corner and reaching near white (each channel at least 250) in
  // the bottom-right corner.
  const Case cases[] = {{f.parts().sheet, QColor(0x78, 0xBC, 0xC7)},
                        {f.parts().hotList, QColor(0x80, 0x80, 0x80)},
                        {f.parts().help, QColor(0xFF, 0xFF, 0x00)},
                        {f.window->Satellite()->Sheet(), QColor(0x80, 0xFF, 0x80)}};
  for (const Case& c : cases) {
    const QImage picture = c.panel->palette().brush(QPalette::Window).textureImage();
    // The same size means the image covers the panel once instead of being tiled.
    QCOMPARE(picture.size(), c.panel->size());
    QCOMPARE(picture.pixelColor(0, 0), c.topLeft);
    const QColor far = picture.pixelColor(picture.width() - 1, picture.height() - 1);
    QVERIFY(far.red() >= 250 && far.green() >= 250 && far.blue() >= 250);
    const QColor middle = picture.pixelColor(picture.width() / 2, 0);
    // Halfway along the top edge the picture is no darker in red and blue than its corner, so the
    // gradient runs towards white across the width as well.
    QVERIFY(middle.red() >= c.topLeft.red() && middle.blue() >= c.topLeft.blue());
  }
}

// The look-alikes stand in the chosen order; a condensed face squeezes the sheet's texts.
void MainWindowAppearance::sheetAndBoardFontsAreNotCondensed() {
  WindowFixture f;
  WindowParts& p = f.parts();
  // The order of families() is the order in which fonts are tried.
  const QStringList chosen{"Tahoma", "Liberation Sans", "DejaVu Sans"};
  for (QWidget* widget : {static_cast<QWidget*>(p.sheet->Label(kOnes)), static_cast<QWidget*>(p.sheet->Field(0)),
                          static_cast<QWidget*>(p.board->PlayerCaption())}) {
    QCOMPARE(widget->font().families(), chosen);
    // QFontInfo reports the face that was actually matched, which may differ from the families
    // asked for, so the condensed check is made on it.
    const QFontInfo shown(widget->font());
    QVERIFY2(!shown.family().contains("Condensed") && !shown.styleName().contains("Condensed"),
             qPrintable(shown.family() + " " + shown.styleName()));
  }
}

// QTEST_MAIN creates the application object and runs every private slot; the moc include is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(MainWindowAppearance)
#include "MainWindowAppearanceTest.moc"
