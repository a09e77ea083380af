// Best results and statistics through the window: recording a finished game, the two best-result
// commands, the statistics view with its deletion, and what a test run leaves alone.
#include <QContextMenuEvent>
#include <QFile>
#include <QtTest>

#include "WindowTestSupport.h"
#include "config/TextFile.h"
#include "results/BestResults.h"
#include "results/Statistics.h"
#include "ui/MessageBox.h"
#include "support/RawFiles.h"

using namespace zokdorv;
using namespace zokdorv::ui;
using namespace zokdorv::ui::testing;

namespace {

using zokdorv::testing::ReadFile;

void RightClickRow(QTableWidget* table, int row) {
  const QPoint at = table->visualRect(table->model()->index(row, 0)).center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
  QCoreApplication::sendEvent(table->viewport(), &event);
}

}  // namespace

class MainWindowResults : public QObject {
  Q_OBJECT
 private slots:
  void bestResultCommandsWithoutAStoredResult_data();
  void bestResultCommandsWithoutAStoredResult();
  void finishedGameIsRecordedShownAndATestRunRecordsNothing();
};

void MainWindowResults::bestResultCommandsWithoutAStoredResult_data() {
  QTest::addColumn<QString>("language");
  QTest::addColumn<int>("variant");
  QTest::addColumn<bool>("computer");
  QTest::addColumn<QString>("message");
  QTest::newRow("people, English") << "English" << 0 << false
                                   << "For now, there is no best result for (H), 5 dices, 3 throws!";
  QTest::newRow("computer, English") << "English" << 3 << true
                                     << "For now, there is no best result for (C), 6 dices, 3 throws!";
  QTest::newRow("people, Croatian") << "Croatian" << 1 << false
                                    << "Za sada nema najboljeg rezultata za (H), 5 kockica, 4 bacanja!";
  QTest::newRow("computer, Croatian") << "Croatian" << 2 << true
                                      << "Za sada nema najboljeg rezultata za (C), 6 kockica, 2 bacanja!";
}

void MainWindowResults::bestResultCommandsWithoutAStoredResult() {
  QFETCH(QString, language);
  QFETCH(int, variant);
  QFETCH(bool, computer);
  QFETCH(QString, message);
  WindowFixture f(language);
  WindowParts& p = f.parts();
  p.menus.variants[variant]->trigger();
  (computer ? p.menus.bestComputer : p.menus.bestPeople)->trigger();

  QCOMPARE(f.messages, QStringList{message});
  QVERIFY(!f.state().Sheet(1).FieldWritten[0]);
  QVERIFY(p.players->isVisible());
  QCOMPARE(f.game().GameVariantIndex(), variant);
}

void MainWindowResults::finishedGameIsRecordedShownAndATestRunRecordsNothing() {
  WindowFixture f;
  WindowParts& p = f.parts();
  SeededDiceSource dice(2026);
  f.game().SetDiceSource(&dice);
  f.clickType(2);  // "Computer" and "You", both played by the computer
  p.menus.autoNext->trigger();
  QVERIFY(!QFile::exists(f.dataFolder + StatisticsFileName(0)));

  f.roll();
  QVERIFY(f.state().GameOver);
  const GameState finished = f.state();

  // One statistics row per player, in the file and in the (hidden) list.
  const QByteArray statistics = ReadFile(f.dataFolder + StatisticsFileName(0));
  const QList<StatisticsRow> rows = ParseStatistics(statistics, 0);
  QCOMPARE(rows.size(), 2);
  for (int i = 0; i < 2; ++i) {
    QCOMPARE(rows[i].Name, QString::fromStdString(finished.Players[i].Name));
    QCOMPARE(rows[i].Type, QStringLiteral("C"));
    QCOMPARE(rows[i].Max, int(finished.PlayerTotal[i]));
    QCOMPARE(rows[i].Tries, 1);
    QCOMPARE(rows[i].Won, qint64(finished.IsLeader[i]));
  }
  QCOMPARE(p.statistics->Table()->rowCount(), 2);
  QCOMPARE(p.statistics->Caption()->text(), QStringLiteral("Statistics for 5 dices, 3 throws"));
  QVERIFY(!p.statistics->isVisible());

  // The better computer is the best result of the computer; people have none.
  const int better = finished.PlayerTotal[1] >= finished.PlayerTotal[0] ? 1 : 0;
  const QByteArray bestValues = ReadFile(f.dataFolder + QLatin1String(kBestValuesFileName));
  const BestResultTable best = ParseBestValues(bestValues);
  QCOMPARE(best[0][int(PlayerKind::Computer)], finished.PlayerTotal[better]);
  QCOMPARE(best[0][int(PlayerKind::People)], kNoBestResult);
  const QByteArray bestSheet = ReadFile(f.dataFolder + BestSheetFileName(0, PlayerKind::Computer));
  QCOMPARE(ParseBestSheet(bestSheet).Name, QString::fromStdString(finished.Players[better].Name));

  // The stored game in player 1's sheet, white row labels, the name and total under it.
  p.menus.newGame->trigger();
  QVERIFY(p.menus.bestComputer->isEnabled());
  p.menus.bestComputer->trigger();
  QCOMPARE(p.sheet->Caption()->text(), QString::fromStdString(finished.Players[better].Name));
  QVERIFY(p.sheet->Total()->isVisible());
  QCOMPARE(p.sheet->Total()->text(), QString::number(finished.PlayerTotal[better]));
  for (int field = 0; field < kFields; ++field)
    QCOMPARE(f.fieldText(field), QString::number(finished.Sheets[better].FieldValues[field]));
  QCOMPARE(p.sheet->Label(0)->Background(), kWhite);
  QVERIFY(f.messages.isEmpty());
  p.menus.bestPeople->trigger();
  QCOMPARE(f.messages, QStringList{"For now, there is no best result for (H), 5 dices, 3 throws!"});

  // A test run loads the table of its variant but writes nothing.
  p.menus.testRounds[0]->trigger();
  QCOMPARE(f.state().RoundsToPlay, 25);
  QCOMPARE(ReadFile(f.dataFolder + StatisticsFileName(0)), statistics);
  QCOMPARE(ReadFile(f.dataFolder + QLatin1String(kBestValuesFileName)), bestValues);
  QCOMPARE(ReadFile(f.dataFolder + BestSheetFileName(0, PlayerKind::Computer)), bestSheet);

  // The statistics view over the sheet area, then the deletion of one entry.
  QVERIFY(p.menus.statistics->isEnabled());
  p.menus.statisticsVariants[0]->trigger();
  QVERIFY(p.statistics->isVisible());
  QCOMPARE(p.statistics->geometry().topLeft(), QPoint(0, 0));
  QVERIFY(p.menus.statisticsVariants[0]->isChecked());
  QVERIFY(!p.menus.language->isEnabled());
  QCOMPARE(p.statistics->Table()->rowCount(), 2);
  QCOMPARE(p.statistics->SummaryTable()->item(0, 3)->text(), QStringLiteral("2"));  // computer tries

  QStringList asked;
  SetXPBoxHook([&](const QString& message, const QString& title, int buttons) {
    asked << message + QLatin1Char('|') + title + QLatin1Char('|') + QString::number(buttons);
    return XPResult::Yes;
  });
  const QString deleted = p.statistics->Table()->item(0, 0)->text();
  RightClickRow(p.statistics->Table(), 0);
  p.statistics->RowMenu()->actions().first()->trigger();
  p.statistics->RowMenu()->hide();
  SetXPBoxHook({});
  QCOMPARE(asked, QStringList{"Confirm deletion.|Zok Dorv|1"});
  // The test run left RoundsToPlay at 25; the deletion saves anyway and sets it back.
  QCOMPARE(f.state().RoundsToPlay, 1);
  const QList<StatisticsRow> left = ParseStatistics(ReadFile(f.dataFolder + StatisticsFileName(0)), 0);
  QCOMPARE(left.size(), 1);
  QVERIFY(left[0].Name != deleted);
  QCOMPARE(p.statistics->Table()->rowCount(), 1);

  QTest::mouseClick(p.statistics->OkButton(), Qt::LeftButton);
  QVERIFY(!p.statistics->isVisible());
  QVERIFY(!f.state().Controls.StatisticsPanelVisible);

  // "Disable all new statistics": a finished game leaves the file as it is.
  p.menus.newGame->trigger();
  p.menus.disableStatistics->trigger();
  const QByteArray before = ReadFile(f.dataFolder + StatisticsFileName(0));
  f.roll();
  QVERIFY(f.state().GameOver);
  QCOMPARE(ReadFile(f.dataFolder + StatisticsFileName(0)), before);
}

QTEST_MAIN(MainWindowResults)
#include "MainWindowResultsTest.moc"
