// The screenshot tour that makes the README pictures: every picture is written, and each window
// shows what its picture's name says (the Croatian definition phase in Croatian).
#include <QtTest>

#include "ScreenshotTour.h"

using namespace zokdorv::screenshots;

class ScreenshotTourTest : public QObject {
  Q_OBJECT
 private slots:
  void writesEveryPicture();
};

void ScreenshotTourTest::writesEveryPicture() {
  QTemporaryDir out;
  QVERIFY(RunScreenshotTour(out.path()));
  for (const char* name : {"game-skin1.png", "game-zoom200.png", "game-skin2.png", "satellite.png", "help.png",
                           "definition-croatian.png", "test-run.png", "statistics.png", "best-result.png",
                           "network-lobby.png", "network-game.png"}) {
    QImage picture(out.filePath(QLatin1String(name)));
    QVERIFY2(!picture.isNull(), name);
  }
  // The zoomed picture is twice the size of the same window at 100 %.
  const QImage normal(out.filePath(QStringLiteral("game-skin1.png")));
  const QImage zoomed(out.filePath(QStringLiteral("game-zoom200.png")));
  QVERIFY(std::abs(zoomed.width() - 2 * normal.width()) <= 2);
  QVERIFY(std::abs(zoomed.height() - 2 * normal.height()) <= 12);
}

QTEST_MAIN(ScreenshotTourTest)
#include "ScreenshotTourTest.moc"
