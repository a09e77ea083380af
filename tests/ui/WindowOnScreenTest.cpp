// The window on the screen of the issue's user (1600 x 1000): the zoom (steps, first-start choice,
// stored choice, keys, everything drawn at the zoomed size rather than magnified), the satellite
// kept on screen beside it at the edges and at 200 %, and the statistics showing every column.
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "WindowTestSupport.h"
#include "config/StoredSettings.h"
#include "results/Statistics.h"
#include "ui/MessageBox.h"
#include "ui/Pictures.h"
#include "ui/Zoom.h"

using namespace zokdorv;
using namespace zokdorv::ui;
using namespace zokdorv::ui::testing;

namespace {

void ForgetStoredZoom() {
  auto store = OpenStoredSettings();
  store->remove(QStringLiteral("Settings/Zoom"));
  store->sync();
}

void StoreZoomText(const QString& text) {
  auto store = OpenStoredSettings();
  store->setValue(QStringLiteral("Settings/Zoom"), text);
  store->sync();
}

}  // namespace

class WindowOnScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { KeepStoredSettingsAway(); }
  void init() { ForgetStoredZoom(); }
  void cleanup() {
    ForgetStoredZoom();
    Zoom::Set(100);
  }
  void stepsAndScaling();
  void firstStartFitsTheScreen_data();
  void firstStartFitsTheScreen();
  void storedZoomIsTakenAndBadOnesAreIgnored_data();
  void storedZoomIsTakenAndBadOnesAreIgnored();
  void windowSatelliteAndPicturesAreDrawnAtTheZoomedSize();
  void keysWorkWhileTheViewMenuIsOff();
  void messageBoxScales();
  void satelliteStaysOnScreenBesideTheWindow();
  void statisticsShowEveryColumnAt100();
};

void WindowOnScreenTest::stepsAndScaling() {
  // Ctrl+Plus and Ctrl+Minus walk the steps and stop at their ends, also from a number between them.
  const struct {
    int from, direction, to;
  } steps[] = {{100, 1, 125}, {125, 1, 150}, {150, 1, 200}, {200, 1, 200}, {200, -1, 150},
               {125, -1, 100}, {100, -1, 100}, {110, 1, 125}, {110, -1, 100}, {300, -1, 200}};
  for (const auto& s : steps) QCOMPARE(NextZoomStep(s.from, s.direction), s.to);

  QVERIFY(!Zoom::Set(175));  // not a step
  QCOMPARE(Zoom::Percent(), 100);
  QVERIFY(Zoom::Set(150));
  // Edges are scaled, so boxes that met at 100 % still meet: the sheet's fields at 150 %.
  const QRect first = Zoom::Scaled(TwipRect(904, 360, 465, 225));
  const QRect next = Zoom::Scaled(TwipRect(904 + 450, 360, 465, 225));
  QCOMPARE(first, QRect(90, 36, 47, 23));
  QCOMPARE(next.left(), Zoom::Scaled(Px(904 + 450)));
  QCOMPARE(Zoom::Scaled(QRect(1, 1, 1, 1)).right() + 1, Zoom::Scaled(QRect(2, 1, 1, 1)).left());
  QCOMPARE(Zoom::ScaledPoints(8.25), 12.375);
}

void WindowOnScreenTest::firstStartFitsTheScreen_data() {
  QTest::addColumn<int>("availableHeight");
  QTest::addColumn<int>("expected");
  // A window 320 high at 100 % may take 60 % of the available height.
  QTest::newRow("1600 x 1000 screen") << 960 << 150;
  QTest::newRow("exactly 60 % at 150 %") << 800 << 150;
  QTest::newRow("a little less") << 799 << 125;
  QTest::newRow("tall screen") << 1400 << 200;
  QTest::newRow("800 x 600 screen") << 560 << 100;
  QTest::newRow("too small even at 100 %") << 200 << 100;
}

void WindowOnScreenTest::firstStartFitsTheScreen() {
  QFETCH(int, availableHeight);
  QFETCH(int, expected);
  QCOMPARE(FittingZoom(QSize(393, 320), availableHeight), expected);
}

void WindowOnScreenTest::storedZoomIsTakenAndBadOnesAreIgnored_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<int>("expected");  // 0: what a first start chooses
  QTest::newRow("a step") << "150" << 150;
  QTest::newRow("with blanks") << " 200 " << 200;
  QTest::newRow("not a step") << "175" << 0;
  QTest::newRow("not a number") << "big" << 0;
  QTest::newRow("negative") << "-125" << 0;
  QTest::newRow("huge") << "99999999999999999999" << 0;
  QTest::newRow("empty") << "" << 0;
}

void WindowOnScreenTest::storedZoomIsTakenAndBadOnesAreIgnored() {
  QFETCH(QString, stored);
  QFETCH(int, expected);
  int firstStart = 0;
  {
    WindowFixture first(QStringLiteral("English"), [](const QString&) { ForgetStoredZoom(); });
    firstStart = Zoom::Percent();
    // The largest step at which the window takes at most 60 % of the screen's available height.
    const int available = first.window->screen()->availableGeometry().height();
    const int height = first.window->frameGeometry().height();
    QVERIFY2(height <= 0.6 * available + 2, qPrintable(QStringLiteral("%1 of %2").arg(height).arg(available)));
    if (firstStart < kZoomSteps.back())
      QVERIFY(height * NextZoomStep(firstStart, 1) / firstStart > 0.6 * available);
    QVERIFY(!ReadZoom(*OpenStoredSettings()));  // a first start stores nothing
    QCOMPARE(firstStart, 150);                   // on this 1600 x 1000 screen
  }
  if (expected == 0) expected = firstStart;
  Zoom::Set(125);  // whatever an earlier window chose
  WindowFixture f(QStringLiteral("English"), [&stored](const QString&) { StoreZoomText(stored); });
  QCOMPARE(Zoom::Percent(), expected);
  QCOMPARE(f.parts().client->size(), Zoom::Scaled(QSize(393, 300)));
  for (std::size_t k = 0; k < kZoomSteps.size(); ++k)
    QCOMPARE(f.parts().menus.zoomSteps[k]->isChecked(), kZoomSteps[k] == expected);
}

void WindowOnScreenTest::windowSatelliteAndPicturesAreDrawnAtTheZoomedSize() {
  WindowFixture f;
  WindowParts& p = f.parts();
  QCOMPARE(Zoom::Percent(), 100);
  f.clickType(1);  // two people
  f.roll();  // dice on the board
  p.menus.showSatellite->trigger();
  const double sheetPoints = p.sheet->Field(0)->font().pointSizeF();
  const double boardPoints = p.board->PlayerCaption()->font().pointSizeF();
  const double menuPoints = p.menus.game->font().pointSizeF();
  const QRect die = p.board->Die(0)->geometry();

  p.menus.zoomSteps[3]->trigger();
  QCOMPARE(Zoom::Percent(), 200);
  QVERIFY(p.menus.zoomSteps[3]->isChecked() && !p.menus.zoomSteps[0]->isChecked());
  QCOMPARE(ReadZoom(*OpenStoredSettings()), std::optional<int>(200));
  QCOMPARE(p.client->size(), QSize(786, 600));
  QCOMPARE(p.board->Die(0)->geometry(), QRect(die.topLeft() * 2, die.size() * 2));
  QCOMPARE(p.sheet->Field(0)->font().pointSizeF(), 2 * sheetPoints);
  QCOMPARE(p.board->PlayerCaption()->font().pointSizeF(), 2 * boardPoints);
  QCOMPARE(p.menus.game->font().pointSizeF(), 2 * menuPoints);
  // Pictures are drawn for the zoomed box: as many device pixels as the box has, not magnified.
  const qreal dpr = p.board->devicePixelRatioF();
  const QPixmap face = p.board->Die(0)->pixmap();
  QCOMPARE(face.deviceIndependentSize().toSize(), QSize(48, 48));
  QCOMPARE(face.size(), QSize(qRound(48 * dpr), qRound(48 * dpr)));
  QCOMPARE(p.sheet->ColumnIcon(0)->pixmap().deviceIndependentSize().toSize(), QSize(32, 32));
  QCOMPARE(p.board->RollButton()->iconSize(), QSize(68, 68));
  // The gradients are painted for the new size, not tiled.
  QCOMPARE(p.sheet->palette().window().textureImage().size(), p.sheet->size());
  // The satellite follows, with its fonts; a held die is drawn at the new size too.
  SatelliteWindow* satellite = f.window->Satellite();
  QCOMPARE(satellite->Sheet()->parentWidget()->size(), QSize(372, 600));
  QCOMPARE(satellite->Sheet()->Field(0)->font().pointSizeF(), 2 * sheetPoints);
  f.clickDie(0);
  QVERIFY(p.board->DieHeldShown(0));
  QCOMPARE(p.board->Die(0)->pixmap().deviceIndependentSize().toSize(), QSize(48, 48));
  // Bold table fonts keep the zoomed size, and a new window starts at the stored step.
  p.menus.boldFonts->trigger();
  QVERIFY(p.sheet->Field(0)->IsBold());
  QCOMPARE(p.sheet->Field(0)->font().pointSizeF(), 2 * sheetPoints);

  p.menus.zoomSteps[0]->trigger();
  QCOMPARE(p.client->size(), QSize(393, 300));
  QCOMPARE(p.board->Die(0)->geometry(), die);
  QCOMPARE(p.sheet->Field(0)->font().pointSizeF(), sheetPoints);
  QCOMPARE(satellite->Sheet()->parentWidget()->size(), QSize(186, 300));
  QCOMPARE(ReadZoom(*OpenStoredSettings()), std::optional<int>(100));
}

void WindowOnScreenTest::keysWorkWhileTheViewMenuIsOff() {
  WindowFixture f;
  WindowParts& p = f.parts();
  f.window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
  QVERIFY(!p.menus.view->isEnabled());  // the definition phase
  const struct {
    QKeyCombination key;
    int zoom;
  } presses[] = {{Qt::CTRL | Qt::Key_Plus, 125}, {Qt::CTRL | Qt::Key_Equal, 150}, {Qt::CTRL | Qt::Key_Plus, 200},
                 {Qt::CTRL | Qt::Key_Plus, 200}, {Qt::CTRL | Qt::Key_Minus, 150}, {Qt::CTRL | Qt::Key_0, 100},
                 {Qt::CTRL | Qt::Key_Minus, 100}};
  for (const auto& press : presses) {
    QTest::keyClick(f.window.get(), press.key.key(), press.key.keyboardModifiers());
    QCOMPARE(Zoom::Percent(), press.zoom);
    QCOMPARE(p.client->size(), Zoom::Scaled(QSize(393, 300)));
  }
}

void WindowOnScreenTest::messageBoxScales() {
  QSize sizes[2];
  QSize buttons[2];
  for (int i = 0; i < 2; ++i) {
    Zoom::Set(i == 0 ? 100 : 200);
    QTimer::singleShot(0, qApp, [&sizes, &buttons, i] {
      QWidget* dialog = QApplication::activeModalWidget();
      QVERIFY(dialog);
      sizes[i] = dialog->size();
      buttons[i] = dialog->findChild<QPushButton*>()->size();
      dialog->close();
    });
    XPBox(QStringLiteral("Confirm deletion."), QStringLiteral("Zok Dorv"), kButtonsYesNo, Qt::black, true);
  }
  QCOMPARE(buttons[1], buttons[0] * 2);
  // The text is set in a font twice the size; its width follows it closely, not exactly.
  const QString shown = QStringLiteral("%1 and %2").arg(QDebug::toString(sizes[0]), QDebug::toString(sizes[1]));
  QVERIFY2(std::abs(sizes[1].width() - 2 * sizes[0].width()) <= 8, qPrintable(shown));
  QVERIFY2(std::abs(sizes[1].height() - 2 * sizes[0].height()) <= 8, qPrintable(shown));
}

void WindowOnScreenTest::satelliteStaysOnScreenBesideTheWindow() {
  WindowFixture f;
  const QRect screen = f.window->screen()->availableGeometry();
  QCOMPARE(screen.size(), QSize(1600, 1000));
  f.parts().menus.showSatellite->trigger();
  SatelliteWindow* satellite = f.window->Satellite();
  const struct {
    const char* name;
    int zoom;
    bool atLeftEdge;
  } cases[] = {{"100 %, left edge", 100, true}, {"100 %, right edge", 100, false},
               {"200 %, left edge", 200, true}, {"200 %, right edge", 200, false}};
  for (const auto& c : cases) {
    f.window->SetZoom(c.zoom);
    const int left = c.atLeftEdge ? screen.left() : screen.right() + 1 - f.window->frameGeometry().width();
    f.window->move(left, screen.top() + 40);
    QTRY_COMPARE(f.window->frameGeometry().topLeft(), QPoint(left, screen.top() + 40));
    const QRect main = f.window->frameGeometry();
    QCOMPARE(satellite->Sheet()->parentWidget()->size(), Zoom::Scaled(QSize(186, 300)));
    // Right of a window at the left edge, left of one at the right edge; touching, not overlapping.
    const QPoint expected(c.atLeftEdge ? main.right() + 1 : main.left() - satellite->frameGeometry().width(),
                          main.top());
    QTRY_COMPARE(satellite->frameGeometry().topLeft(), expected);
    QVERIFY2(screen.contains(satellite->frameGeometry()), c.name);
    QVERIFY2(!satellite->frameGeometry().intersects(main), c.name);
  }
}

void WindowOnScreenTest::statisticsShowEveryColumnAt100() {
  WindowFixture f;
  WindowParts& p = f.parts();
  const char* names[] = {"Ana", "Bo", "Computer", "Marija-Magdalena"};
  for (int game = 0; game < 3; ++game) {
    GameState s;
    s.PlayerCount = 4;
    for (int i = 0; i < 4; ++i) {
      s.Players[i] = {names[i], i == 2 ? 'C' : 'H'};
      s.PlayerTotal[i] = static_cast<std::int16_t>(880 + 90 * ((i + game) % 4));
      s.IsLeader[i] = (i + game) % 4 == 3 ? 1 : 0;
    }
    s.GameOver = true;
    StatisticsTable table;
    QCOMPARE(RecordFinishedGame(f.dataFolder, s, {}, table), RecordOutcome::Saved);
  }
  const QSize compact = p.client->size();
  p.menus.statisticsVariants[0]->trigger();
  QVERIFY(p.statistics->isVisible());
  QCOMPARE(p.statistics->Table()->rowCount(), 4);
  // Every heading and cell of both tables is in view without scrolling sideways.
  for (FrozenColumnTable* table : {p.statistics->Table(), p.statistics->SummaryTable()}) {
    QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
    QHeaderView* header = table->horizontalHeader();
    for (int c = 0; c < table->columnCount(); ++c) {
      QVERIFY(header->sectionViewportPosition(c) >= 0);
      QVERIFY(header->sectionViewportPosition(c) + header->sectionSize(c) <= table->viewport()->width());
      QVERIFY(header->sectionSize(c) >= header->sectionSizeHint(c));
    }
    for (int r = 0; r < table->rowCount(); ++r) QVERIFY(!table->isRowHidden(r));
    QVERIFY(table->viewport()->height() >= table->rowViewportPosition(table->rowCount() - 1) + table->rowHeight(0));
  }
  // The window made room for the panel, stays on screen, and gives the room back at "OK".
  QVERIFY(p.client->width() > compact.width());
  QVERIFY(p.client->rect().contains(p.statistics->geometry()));
  QVERIFY(f.window->screen()->availableGeometry().contains(f.window->frameGeometry()));
  QTest::mouseClick(p.statistics->OkButton(), Qt::LeftButton);
  QVERIFY(!p.statistics->isVisible());
  QCOMPARE(p.client->size(), compact);
}

// The offscreen platform's screen is made the size of the issue's user's screen.
int main(int argc, char** argv) {
  QTemporaryDir dir;
  QFile screens(dir.filePath(QStringLiteral("screens.json")));
  if (!screens.open(QIODevice::WriteOnly)) return 1;
  screens.write(R"({"screens": [{"name": "S", "x": 0, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96}]})");
  screens.close();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toUtf8());
  QApplication app(argc, argv);
  WindowOnScreenTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "WindowOnScreenTest.moc"
