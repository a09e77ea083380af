// The pictures of the totals: a test run's bins are the headless run's, a variant's players with
// enough tries get one each, and the picture paints its bars, band edges and average.
#include <QtTest>

#include "WindowTestSupport.h"
#include "ai/ComputerTurn.h"
#include "ai/ScoreHistogram.h"
#include "config/Texts.h"
#include "results/Statistics.h"
#include "support/RawFiles.h"
#include "ui/ScoreHistogramView.h"

using namespace zokdorv;
using namespace zokdorv::ui;
using namespace zokdorv::ui::testing;

namespace {

// The totals of a test run played without a window, as the simulator plays one.
struct TotalsOf : TestRunObserver {
  std::vector<int> totals;
  void TestRoundFinished(int, int total, const TestFigures&) override { totals.push_back(total); }
};

StatisticsRow EntryOf(const char* name, const char* type, qint64 tries, std::array<qint64, 4> bands, int min, int max,
                  const char* average) {
  StatisticsRow row;
  row.Name = QString::fromLatin1(name);
  row.Type = QString::fromLatin1(type);
  row.Tries = tries;
  row.Won = tries / 2;
  row.Bands = bands;
  row.Min = min;
  row.Max = max;
  row.Average = QString::fromLatin1(average);
  return row;
}

// Columns of the image that hold a pixel of this colour, left to right.
QList<int> ColumnsWith(const QImage& image, QColor colour) {
  QList<int> columns;
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (image.pixelColor(x, y) == colour) {
        columns << x;
        break;
      }
  return columns;
}

}  // namespace

class ScorePictureTest : public QObject {
  Q_OBJECT
 private slots:
  void runPictureHoldsTheHeadlessRunsBins();
  void variantPicturesForPlayersWithEnoughTries();
  void pictureShowsBarsBandEdgesAndAverage();
};

void ScorePictureTest::runPictureHoldsTheHeadlessRunsBins() {
  TotalsOf headless;
  {
    SeededDiceSource dice(99);
    ComputerTurn computer(&headless);
    Game game(nullptr, &computer, &dice);
    game.StartTestRun(25);
  }
  QCOMPARE(headless.totals.size(), std::size_t{25});

  WindowFixture f;
  WindowParts& p = f.parts();
  SeededDiceSource dice(99);
  f.game().SetDiceSource(&dice);
  QVERIFY(!p.runPicture->isVisible());
  p.menus.testRounds[0]->trigger();
  QCOMPARE(p.hotList->Title()->text(), QStringLiteral("TESTING OVER"));

  const ScoreHistogram expected = HistogramOf(headless.totals);
  const ScoreHistogram& shown = f.window->View().RunHistogram();
  QCOMPARE(shown.Games(), 25);
  QCOMPARE(shown.Bins(), expected.Bins());
  for (int b = 0; b < expected.Bins(); ++b) {
    QCOMPARE(shown.From(b), expected.From(b));
    QCOMPARE(shown.Count(b), expected.Count(b));
  }
  // The band lines of the hot list count the same games as the bins.
  const int percents[4] = {int(100 * shown.CountBetween(1100, 10000) / 25), int(100 * shown.CountBetween(975, 1099) / 25),
                           int(100 * shown.CountBetween(900, 974) / 25), int(100 * shown.CountBetween(-10000, 899) / 25)};
  for (int band = 0; band < 4; ++band)
    QCOMPARE(p.hotList->Points(band + 1)->text(), QStringLiteral("%1%").arg(percents[band]));

  QVERIFY(p.runPicture->isVisible());
  QCOMPARE(p.runPicture->text(), QStringLiteral("Picture"));
  QTest::mouseClick(p.runPicture, Qt::LeftButton);
  ScorePictureWindow* window = f.window->Pictures().Window();
  QVERIFY(window && window->isVisible());
  QCOMPARE(window->Views().size(), std::size_t{1});
  const ScorePicture& picture = window->Views()[0]->Picture();
  QCOMPARE(picture.Games, 25);
  QCOMPARE(picture.Bars.size(), std::size_t(expected.Bins()));
  QVERIFY(picture.Title.startsWith(QStringLiteral("Totals of 25 games, 5 dices, 3 throws")));
  QTest::keyClick(window, Qt::Key_Escape);
  QVERIFY(!window->isVisible());

  p.menus.newGame->trigger();
  QVERIFY(!p.runPicture->isVisible());
}

void ScorePictureTest::variantPicturesForPlayersWithEnoughTries() {
  WindowFixture f(QStringLiteral("English"), [](const QString& folder) {
    const QList<StatisticsRow> rows = {EntryOf("Ana", "H", 40, {10, 20, 6, 4}, 850, 1210, "1040.5"),
                                       EntryOf("Bo", "C", 9, {3, 3, 2, 1}, 880, 1150, "1000")};
    zokdorv::testing::WriteFile(folder + StatisticsFileName(0), FormatStatistics(rows, 0));
  });
  WindowParts& p = f.parts();
  f.window->Results().OpenStatistics(0);
  QVERIFY(p.statistics->isVisible());
  QVERIFY(p.statisticsPicture->isVisible());
  QTest::mouseClick(p.statisticsPicture, Qt::LeftButton);
  ScorePictureWindow* window = f.window->Pictures().Window();
  QVERIFY(window && window->isVisible());
  QCOMPARE(window->Views().size(), std::size_t{1});  // Bo has too few tries
  const ScorePicture& ana = window->Views()[0]->Picture();
  QCOMPARE(ana.Title, QStringLiteral("Ana (H), 40 games"));
  QCOMPARE(ana.Games, 40);
  QCOMPARE(ana.Bars.size(), std::size_t{4});
  QCOMPARE(ana.Bars.front().From, 850);
  QCOMPARE(ana.Bars.back().To, 1210);
  QCOMPARE(ana.Average, 1040.0);  // the summary shows whole averages
  QTest::keyClick(window->OkButton(), Qt::Key_Return);
  QVERIFY(!window->isVisible());
}

void ScorePictureTest::pictureShowsBarsBandEdgesAndAverage() {
  // Without enough tries anywhere, a notice instead of an empty window.
  {
    WindowFixture f;
    f.window->Results().OpenStatistics(1);
    QTest::mouseClick(f.parts().statisticsPicture, Qt::LeftButton);
    QCOMPARE(f.messages, QStringList{Text(TextId::HistogramTooFew, true)});
    QVERIFY(!f.window->Pictures().Window());
  }

  ScoreHistogram bins;
  for (int total : {820, 905, 940, 990, 1010, 1020, 1030, 1040, 1060, 1080, 1120, 1130, 1250})
    bins.Add(total);
  ScoreHistogramView view;
  view.resize(view.sizeHint());
  view.SetPicture(PictureOfRun(QStringLiteral("Totals of 13 games"), bins, 1015.8), true);
  const QImage image = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QString png = QDir(QDir::tempPath()).filePath(QStringLiteral("zokdorv-score-picture.png"));
  QVERIFY(image.save(png));
  qInfo("picture saved to %s", qPrintable(png));

  // Three band edges, in order; the average's red line between 975 and 1100.
  const QList<int> edges = ColumnsWith(image, QColor(0x60, 0x60, 0xA0));
  QCOMPARE(edges.size(), 3);
  const QList<int> average = ColumnsWith(image, QColor(0xC0, 0x00, 0x00));
  QVERIFY(!average.isEmpty());
  QVERIFY(average.front() > edges[1] && average.back() < edges[2]);
  // Bars in every band but none left of the lowest total's bin.
  const QList<int> bars = ColumnsWith(image, QColor(0x30, 0x60, 0xB0));
  QVERIFY(!bars.isEmpty());
  QVERIFY(bars.front() < edges[0] && bars.back() > edges[2]);
}

QTEST_MAIN(ScorePictureTest)
#include "ScorePictureTest.moc"
