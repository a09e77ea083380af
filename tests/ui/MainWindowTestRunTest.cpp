// The test run from the "Do testing" menu: round label, figures, bands, players restored, New Game stops it.
#include <QtTest>

#include "WindowTestSupport.h"
#include "config/Configuration.h"
#include "support/RawFiles.h"

using namespace zokdorv;
using namespace zokdorv::ui;
using namespace zokdorv::ui::testing;

// Each slot builds its own WindowFixture, so no window state passes between tests; the slots that
// let games play install a seeded dice source first, which fixes every roll the run makes.
class MainWindowTestRun : public QObject {
  Q_OBJECT
 private slots:
  void runOf25GamesShowsBandsAndRestoresPlayers();
  void newGameStopsARun();
  void closingTheWindowStopsARun();
  void saveDuringARunKeepsThePlayersAsDefined();
};

// Everything checked after the trigger sees a finished run, because the trigger returns only once
// all 25 games have been played and "TESTING OVER" is on show.
void MainWindowTestRun::runOf25GamesShowsBandsAndRestoresPlayers() {
  WindowFixture f;
  WindowParts& p = f.parts();
  // With the seed fixed, the min/max/average figures and the band counts come out the same on each
  // run.
  SeededDiceSource dice(99);
  f.game().SetDiceSource(&dice);
  f.clickType(1);  // two humans defined
  QCOMPARE(f.state().Players[0].Type, 'H');

  p.menus.testRounds[0]->trigger();

  QVERIFY(p.menus.testRounds[0]->isChecked());
  QVERIFY(!p.menus.testRounds[1]->isChecked());
  QCOMPARE(p.hotList->Title()->text(), QStringLiteral("TESTING OVER"));
  QCOMPARE(p.hotList->Round()->text(), QStringLiteral("  Round: 25 / 25"));
  QVERIFY(p.hotList->Name(0)->text().startsWith(QStringLiteral("minMaxAvg ")));
  // The first hot-list name is "minMaxAvg " (10 characters) followed by three numbers joined by
  // slashes, so mid(10) leaves only the figures; for example "minMaxAvg 850/1120/990" gives min
  // 850, max 1120 and average 990.
  const QStringList figures = p.hotList->Name(0)->text().mid(10).split(QLatin1Char('/'));
  QCOMPARE(figures.size(), 3);
  // Index 0 is the minimum, 1 the maximum and 2 the average, so the average must lie between the
  // other two.
  QVERIFY(figures[0].toInt() <= figures[2].toInt() && figures[2].toInt() <= figures[1].toInt());
  QCOMPARE(p.hotList->Points(0)->text(), QString());

  // Each prefix keeps its trailing padding exactly as the row shows it, so strlen of the prefix is
  // where that band's game count starts.
  const char* bands[] = {"1100-           ", "975-1099      ", "900-974        ", "-899             "};
  int percent = 0, games = 0;
  for (int band = 0; band < 4; ++band) {
    const QString line = p.hotList->Name(band + 1)->text();
    QVERIFY2(line.startsWith(QLatin1String(bands[band])), qPrintable(line));
    games += line.mid(int(strlen(bands[band]))).toInt();
    QVERIFY(p.hotList->Points(band + 1)->text().endsWith(QLatin1Char('%')));
    percent += p.hotList->Points(band + 1)->text().chopped(1).toInt();
    QVERIFY(p.hotList->Name(band + 1)->isVisible());
  }
  QCOMPARE(games, 25);
  // The four percentages are whole numbers, so their sum may fall short of 100; the lower bound
  // allows up to one point lost in each of the four bands.
  QVERIFY(percent <= 100 && percent >= 96);

  // The best game's sheet is on show; the players come back as they were.
  QCOMPARE(p.sheet->Caption()->text(), QStringLiteral("Testing (max)"));
  // The sheet shows the best game, so its total equals the maximum figure, figures[1].
  QCOMPARE(p.sheet->Total()->text(), figures[1]);
  // The run plays with its own seats, yet once it ends the two humans defined before it are back.
  QCOMPARE(f.state().PlayerCount, 2);
  QCOMPARE(f.state().Players[0].Type, 'H');
  QCOMPARE(f.state().Players[1].Type, 'H');
  QVERIFY(p.menus.statistics->isEnabled());
  QVERIFY(!p.menus.showSatellite->isEnabled());
  // After a run the Roll button stays hidden and the satellite command stays off until New Game.
  QVERIFY(!p.board->RollButton()->isVisible());

  // New Game after a finished run puts back the hot list title, the player type labels and the
  // empty sheet caption.
  p.menus.newGame->trigger();
  QCOMPARE(p.hotList->Title()->text(), QStringLiteral("HOT LIST"));
  QVERIFY(p.menus.showSatellite->isEnabled());
  QCOMPARE(p.players->TypeLabel(1)->text(), QStringLiteral("H"));
  QCOMPARE(p.sheet->Caption()->text(), QStringLiteral("Define the table."));
}

// The run is long enough that the single-shot timer fires while it plays, since the window keeps
// handling events between games.
void MainWindowTestRun::newGameStopsARun() {
  WindowFixture f;
  WindowParts& p = f.parts();
  SeededDiceSource dice(5);
  f.game().SetDiceSource(&dice);
  int roundsSeen = 0;
  // The window keeps handling events during the run: New Game arrives from a timer.
  QTimer::singleShot(150, [&] {
    // Reads the current round from "  Round: N / M": for "  Round: 137 / 50000" the part after ':'
    // is " 137 / 50000", the part before '/' is " 137 ", and the number read is 137.
    roundsSeen = p.hotList->Round()->text().section(QLatin1Char(':'), 1).section(QLatin1Char('/'), 0, 0).toInt();
    p.menus.newGame->trigger();
  });
  p.menus.testRounds[9]->trigger();  // 50000 games
  // Both bounds together show that New Game came mid-run: more than one round had been played and
  // the last had not been reached.
  QVERIFY(roundsSeen > 1);
  QVERIFY(roundsSeen < 50000);
  QCOMPARE(p.hotList->Title()->text(), QStringLiteral("HOT LIST"));
  QVERIFY(!f.state().TestModeActive);
  QCOMPARE(f.state().PlayerCount, 2);
  // The fixture's default players, a computer then a human, return, so a stopped run restores the
  // players just as a finished one does.
  QCOMPARE(f.state().Players[0].Type, 'C');
  QCOMPARE(f.state().Players[1].Type, 'H');
  QVERIFY(p.players->isVisible());
}

// A close request during a 50000-game run stops it; the trigger returns with ClosingFlag set, test
// mode off and the default players back.
void MainWindowTestRun::closingTheWindowStopsARun() {
  WindowFixture f;
  // The window is the timer's context object, so the lambda never runs if the window is destroyed
  // first.
  QTimer::singleShot(100, f.window.get(), [&] { f.window->close(); });
  f.parts().menus.testRounds[9]->trigger();
  QVERIFY(!f.window->isVisible());
  QVERIFY(f.state().ClosingFlag);
  QVERIFY(!f.state().TestModeActive);
  QCOMPARE(f.state().PlayerCount, 2);
  QCOMPARE(f.state().Players[0].Type, 'C');
  // The hot list title never reaches "TESTING OVER", so the closed run did not count as finished.
  QVERIFY(f.parts().hotList->Title()->text() != QStringLiteral("TESTING OVER"));
}

// "Save configuration" while a run plays stores the players as they were defined, not the
// computer seats the run lends itself; a later Reload brings back the people.
void MainWindowTestRun::saveDuringARunKeepsThePlayersAsDefined() {
  WindowFixture f;
  WindowParts& p = f.parts();
  SeededDiceSource dice(3);
  f.game().SetDiceSource(&dice);
  // The third entry of the player-count menu gives three players, as the stored PlayerCount of 3
  // below shows.
  p.menus.playerCounts[2]->trigger();
  f.clickType(1);  // three humans
  bool savedDuringRun = false;
  // A zero-delay timer runs on the first event pass inside the run; it records whether test mode
  // was active then, which proves the save happened mid-run.
  QTimer::singleShot(0, [&] {
    savedDuringRun = f.state().TestModeActive;
    p.menus.saveConfiguration->trigger();
  });
  p.menus.testRounds[5]->trigger();  // 1000 games: long enough for the window's events to run
  QVERIFY(savedDuringRun);

  const ConfigurationLoad stored =
      ParseConfiguration(zokdorv::testing::ReadFile(f.dataFolder + QLatin1String(kConfigurationFileName)));
  QCOMPARE(stored.Status, ConfigurationStatus::Loaded);
  QCOMPARE(stored.Values.PlayerCount, 3);
  // All five slots read back as "H", the two seats beyond the three players included.
  QCOMPARE(stored.Values.Types, (std::array<QString, kPlayerSlots>{"H", "H", "H", "H", "H"}));

  p.menus.newGame->trigger();
  // New Game ends the state left by the run; Reload then reads the file saved mid-run, and each of
  // the three seats shows the stored human type both in the state and on its label.
  p.menus.reloadConfiguration->trigger();
  for (int slot = 1; slot <= 3; ++slot) {
    QCOMPARE(f.state().Type(slot), 'H');
    QCOMPARE(p.players->TypeLabel(slot)->text(), QStringLiteral("H"));
  }
}

QTEST_MAIN(MainWindowTestRun)
#include "MainWindowTestRunTest.moc"
