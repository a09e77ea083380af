// The satellite window: docking beside the main window and the player it shows.
#include <QtTest>

#include "WindowTestSupport.h"
#include "ui/SatelliteDock.h"

using namespace zokdorv;
using namespace zokdorv::ui;
using namespace zokdorv::ui::testing;

class SatelliteWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void dockPosition_data();
  void dockPosition();
  void docksAndFollowsTheMainWindow();
  void showsThePreviousPlayerOrTheChosenOne();
  void shiftedWithoutAMoveEventItDocksAgainAtItsNextRepaint();
};

namespace {
// Where there is room, just left of the main window: touching it, not overlapping it.
QPoint ExpectedDock(MainWindow& window) {
  SatelliteWindow* satellite = window.Satellite();
  const int outer = satellite->frameGeometry().width();
  const QRect main = window.frameGeometry();
  return {main.left() - outer, main.top()};
}
}  // namespace

void SatelliteWindowTest::dockPosition_data() {
  QTest::addColumn<QRect>("main");
  QTest::addColumn<QSize>("satellite");
  QTest::addColumn<QRect>("screen");
  QTest::addColumn<QPoint>("expected");
  // Outer sizes of the two windows at 100 % and at 200 %, on a 1600 x 1000 screen less its panel.
  const QSize at100(186, 330), at200(372, 630);
  const QRect screen(0, 0, 1600, 960);
  QTest::newRow("room on the left") << QRect(600, 200, 393, 350) << at100 << screen << QPoint(414, 200);
  QTest::newRow("at the left edge: right of it") << QRect(0, 200, 393, 350) << at100 << screen << QPoint(393, 200);
  QTest::newRow("a little room, not enough") << QRect(100, 200, 393, 350) << at100 << screen << QPoint(493, 200);
  QTest::newRow("just enough room") << QRect(186, 200, 393, 350) << at100 << screen << QPoint(0, 200);
  QTest::newRow("at the right edge: left of it") << QRect(1207, 200, 393, 350) << at100 << screen << QPoint(1021, 200);
  QTest::newRow("200 %, room on the left") << QRect(500, 100, 786, 700) << at200 << screen << QPoint(128, 100);
  QTest::newRow("200 %, at the left edge") << QRect(0, 100, 786, 700) << at200 << screen << QPoint(786, 100);
  QTest::newRow("200 %, at the right edge") << QRect(814, 100, 786, 700) << at200 << screen << QPoint(442, 100);
  QTest::newRow("200 %, partly off the left edge") << QRect(-100, 100, 786, 700) << at200 << screen
                                                   << QPoint(686, 100);
  QTest::newRow("no room either side: the roomier edge") << QRect(200, 0, 1300, 700) << at200 << screen
                                                         << QPoint(0, 0);
  QTest::newRow("no room either side, more on the right") << QRect(20, 0, 1300, 700) << at200 << screen
                                                          << QPoint(1228, 0);
  QTest::newRow("low on the screen: up to stay on it") << QRect(600, 800, 393, 350) << at100 << screen
                                                       << QPoint(414, 630);
  QTest::newRow("above the screen: down to its top") << QRect(600, -40, 393, 350) << at100 << screen
                                                     << QPoint(414, 0);
  QTest::newRow("second screen, at its left edge") << QRect(1600, 0, 393, 350) << at100
                                                   << QRect(1600, 0, 1280, 1000) << QPoint(1993, 0);
}

void SatelliteWindowTest::dockPosition() {
  QFETCH(QRect, main);
  QFETCH(QSize, satellite);
  QFETCH(QRect, screen);
  QFETCH(QPoint, expected);
  const QPoint at = SatelliteDockPosition(main, satellite, screen);
  QCOMPARE(at, expected);
  QVERIFY(screen.contains(QRect(at, satellite)));
}

void SatelliteWindowTest::docksAndFollowsTheMainWindow() {
  WindowFixture f;
  f.window->move(400, 120);
  QTRY_COMPARE(f.window->frameGeometry().topLeft(), QPoint(400, 120));
  f.parts().menus.showSatellite->trigger();
  SatelliteWindow* satellite = f.window->Satellite();
  QVERIFY(satellite && satellite->isVisible());
  QCOMPARE(satellite->windowTitle(), QStringLiteral("Dorv Satellite"));
  QCOMPARE(satellite->Sheet()->parentWidget()->size(), QSize(186, 300));
  QCOMPARE(satellite->frameGeometry().topLeft(), ExpectedDock(*f.window));
  QCOMPARE(satellite->Sheet()->Caption()->text(), QStringLiteral("Satellite view."));

  f.window->move(520, 200);
  QTRY_COMPARE(satellite->frameGeometry().topLeft(), ExpectedDock(*f.window));
  QCOMPARE(satellite->frameGeometry().top(), f.window->frameGeometry().top());
  // Moved by anyone else, it goes back to its dock.
  satellite->move(10, 10);
  QTRY_COMPARE(satellite->frameGeometry().topLeft(), ExpectedDock(*f.window));

  // Closing destroys it; the next show builds it anew with "Previous player" checked.
  satellite->SetCheckedItem(2);
  satellite->close();
  QTRY_VERIFY(!f.window->Satellite());
  f.parts().menus.showSatellite->trigger();
  QVERIFY(f.window->Satellite());
  QCOMPARE(f.window->Satellite()->CheckedItem(), int(SatelliteWindow::kPreviousPlayerItem));
}

void SatelliteWindowTest::showsThePreviousPlayerOrTheChosenOne() {
  WindowFixture f;
  WindowParts& p = f.parts();
  ScriptedDiceSource dice(std::vector<int>(200, 3));
  f.game().SetDiceSource(&dice);
  p.menus.playerCounts[2]->trigger();
  f.clickType(1);
  p.menus.showSatellite->trigger();
  SatelliteWindow* satellite = f.window->Satellite();

  // In the definition phase its menu is off and a choice does nothing.
  QVERIFY(!satellite->ViewMenu()->isEnabled());
  satellite->ViewItem(1)->trigger();
  QCOMPARE(satellite->CheckedItem(), int(SatelliteWindow::kPreviousPlayerItem));

  f.roll();  // player 1's first throw
  QVERIFY(satellite->ViewMenu()->isEnabled());
  QCOMPARE(satellite->ViewItem(0)->text(), QStringLiteral(" 1. Computer   (H)"));
  QVERIFY(!satellite->ViewItem(3)->isVisible());
  QCOMPARE(satellite->ShownPlayer(), 3);
  QCOMPARE(satellite->Sheet()->Caption()->text(), QStringLiteral("Player 3"));
  f.clickField(FieldIndex(kFree, kThrees));
  QCOMPARE(satellite->Sheet()->Field(FieldIndex(kFree, kThrees))->Text(), QString());  // player 3's sheet

  f.roll();  // player 2
  QCOMPARE(satellite->ShownPlayer(), 1);
  QCOMPARE(satellite->Sheet()->Field(FieldIndex(kFree, kThrees))->Text(), QStringLiteral("15"));
  // The satellite never shows the just-written colour.
  QCOMPARE(satellite->Sheet()->Field(FieldIndex(kFree, kThrees))->Background(), kWhite);

  satellite->ViewItem(1)->trigger();  // pin player 2
  QCOMPARE(satellite->CheckedItem(), 1);
  QVERIFY(satellite->ViewItem(1)->isChecked());
  QVERIFY(!satellite->ViewItem(SatelliteWindow::kPreviousPlayerItem)->isChecked());
  QCOMPARE(satellite->ShownPlayer(), 2);
  p.menus.viewPlayers[0]->trigger();
  QCOMPARE(satellite->ShownPlayer(), 2);

  // Bold fonts reach the satellite; the language follows at its next redraw.
  p.menus.boldFonts->trigger();
  QVERIFY(satellite->Sheet()->Label(0)->IsBold());
  f.window->ChooseLanguage(1);
  QCOMPARE(satellite->Sheet()->Label(kOnes)->Text(), QStringLiteral("Jedinice"));
  QCOMPARE(satellite->ViewItem(SatelliteWindow::kPreviousPlayerItem)->text(), QStringLiteral("Prethodni igrač"));
}

namespace {
// Stands for a window manager that frames a window after it was placed: the window ends up
// elsewhere, and no move event tells it so.
class SwallowMoves : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Move; }
};
}  // namespace

// Reopened after a close, the satellite may be shifted by its frame (about a title bar's height
// up) without a move event; it must not stay there until the main window moves.
void SatelliteWindowTest::shiftedWithoutAMoveEventItDocksAgainAtItsNextRepaint() {
  WindowFixture f;
  f.window->move(400, 120);
  QTRY_COMPARE(f.window->frameGeometry().topLeft(), QPoint(400, 120));
  f.parts().menus.showSatellite->trigger();
  f.window->Satellite()->close();
  QTRY_VERIFY(!f.window->Satellite());
  f.parts().menus.showSatellite->trigger();
  SatelliteWindow* satellite = f.window->Satellite();
  QTRY_COMPARE(satellite->frameGeometry().topLeft(), ExpectedDock(*f.window));

  SwallowMoves frame;
  satellite->installEventFilter(&frame);
  satellite->move(ExpectedDock(*f.window) - QPoint(0, 20));
  QCoreApplication::processEvents();
  satellite->removeEventFilter(&frame);
  QCOMPARE(satellite->frameGeometry().top(), f.window->frameGeometry().top() - 20);

  satellite->update();
  QTRY_COMPARE(satellite->frameGeometry().topLeft(), ExpectedDock(*f.window));
  QCOMPARE(f.window->frameGeometry().topLeft(), QPoint(400, 120));
}

QTEST_MAIN(SatelliteWindowTest)
#include "SatelliteWindowTest.moc"
