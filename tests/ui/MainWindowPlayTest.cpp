// Hot-seat play through the window: clicks, holds, announcements, writes, refusals and the end of a game.
#include <QtTest>

#include "WindowTestSupport.h"
#include "config/Texts.h"

using namespace zokdorv;
using namespace zokdorv::ui;
using namespace zokdorv::ui::testing;

namespace {
constexpr int kAnnounceOnes = FieldIndex(kAnnounce, kOnes);
constexpr int kFreeTriple = FieldIndex(kFree, kTriple);
constexpr int kFreeThrees = FieldIndex(kFree, kThrees);
constexpr int kDownOnes = FieldIndex(kDown, kOnes);
constexpr int kUpDorvField = FieldIndex(kUp, kDorv);
}  // namespace

class MainWindowPlay : public QObject {
  Q_OBJECT
 private slots:
  void definitionPhaseLooksRight();
  void hotSeatGameByClicks();
  void computerGameEndsWithOrderedHotList();
  void rowsAndColumnsSwitchOnlyBeforePlay();
  void rollButtonIsOffForTheWholeComputerLoop();
  void viewMenuTakesNamesAsTheyAre();
  void gameOverBlocksClicksWithoutGreyingTheBoard();
};

void MainWindowPlay::definitionPhaseLooksRight() {
  WindowFixture f;
  WindowParts& p = f.parts();
  QCOMPARE(f.window->windowTitle(), QStringLiteral("Zok Dorv (Net+) v15.02"));
  QCOMPARE(p.client->size(), QSize(393, 300));
  QVERIFY(p.players->isVisible());
  QVERIFY(!p.hotList->isVisible());
  QVERIFY(!p.menus.view->isEnabled());
  QCOMPARE(p.sheet->Caption()->text(), QStringLiteral("Define the table."));
  QVERIFY(!p.sheet->Total()->isVisible());
  QCOMPARE(p.board->PlayerCaption()->text(), QStringLiteral("For start ..."));
  QCOMPARE(p.board->ThrowCaption()->text(), QStringLiteral("... roll the dices"));
  QCOMPARE(p.players->TypeLabel(1)->text(), QStringLiteral("C"));
  QCOMPARE(p.players->TypeLabel(2)->text(), QStringLiteral("H"));
  QVERIFY(!p.players->NameBox(3)->isVisible());
  QCOMPARE(p.players->NameBox(1)->maxLength(), 12);
  // Initial check marks; direct play is offered, Game Server play is not there yet.
  QVERIFY(p.menus.playerCounts[1]->isChecked());
  QVERIFY(p.menus.variants[0]->isChecked());
  QVERIFY(p.menus.languages[0]->isChecked());
  QVERIFY(p.menus.skins[0]->isChecked());
  QVERIFY(p.menus.sound->isChecked() == false);  // the fixture switched it off
  QVERIFY(p.menus.tryUpnp->isChecked());
  QVERIFY(p.menus.networkPlay->isEnabled() && !p.menus.networkPlay->isChecked());
  // The Game Server's three ways in are offered; "Disconnect" only during a play.
  QVERIFY(p.menus.gameServer->isEnabled());
  for (int k = 0; k < 3; ++k) QVERIFY(p.menus.gameServerItems[k]->isEnabled());
  QVERIFY(!p.menus.gameServerItems[3]->isEnabled());
  // The definition phase offers the configuration and best-result commands.
  QVERIFY(p.menus.reloadConfiguration->isEnabled());
  QVERIFY(p.menus.saveConfiguration->isEnabled());
  QVERIFY(p.menus.bestPeople->isEnabled());
  QVERIFY(p.menus.homePage->isEnabled());
  // The open fields of a fresh full table: down Ones, up Dorv, every free and announce field.
  for (int field = 0; field < kFields; ++field) {
    const bool open = field == kDownOnes || field == kUpDorvField || ColumnOf(field) >= kFree;
    QCOMPARE(f.fieldColour(field), open ? kLightYellow : kWhite);
  }
  QCOMPARE(p.sheet->Label(SumLabel(0))->TextColour(), QColor(0x80, 0x00, 0x00));
  QCOMPARE(p.sheet->Sum(3)->TextColour(), QColor(0x00, 0x40, 0x00));
}

void MainWindowPlay::hotSeatGameByClicks() {
  WindowFixture f;
  WindowParts& p = f.parts();
  ScriptedDiceSource dice({1, 1, 1, 2, 3,  /* P1 throw 1 */ 1, 4, /* P1 throw 2, three held */
                           6, 6, 2, 3, 4,  /* P2 throw 1 */ 2, 2, 5, 5, 5 /* P1 throw 1 */});
  f.game().SetDiceSource(&dice);
  f.clickType(1);  // both players human
  QCOMPARE(p.players->TypeLabel(1)->text(), QStringLiteral("H"));

  f.roll();
  QVERIFY(p.hotList->isVisible());
  QVERIFY(!p.players->isVisible());
  QVERIFY(p.menus.view->isEnabled());
  QCOMPARE(p.board->PlayerCaption()->text(), QStringLiteral("Computer"));
  QCOMPARE(p.board->TypeCaption()->text(), QStringLiteral("H"));
  QCOMPARE(p.board->ThrowCaption()->text(), QStringLiteral("Throw:  1 / 3"));
  QCOMPARE(p.sheet->Caption()->text(), QStringLiteral("Computer"));
  QVERIFY(p.board->Die(4)->isVisible());
  QVERIFY(!p.board->Die(5)->isVisible());

  // Holds: three ones held, die 3 held and released again.
  for (int die : {0, 1, 2, 3, 3}) f.clickDie(die);
  QVERIFY(p.board->DieHeldShown(0) && p.board->DieHeldShown(2));
  QVERIFY(!p.board->DieHeldShown(3));

  // Announcement with the right button at the first throw.
  const int beepsBefore = f.beeps();
  f.clickField(kAnnounceOnes, Qt::RightButton);
  QCOMPARE(f.state().AnnouncedField, kAnnounceOnes);
  QCOMPARE(f.fieldColour(kAnnounceOnes), kPink);
  // Any other field now beeps, with or without Ctrl.
  f.clickField(kFreeTriple);
  f.clickField(kFreeTriple, Qt::LeftButton, Qt::ControlModifier);
  QCOMPARE(f.beeps(), beepsBefore + 2);

  f.roll();
  QCOMPARE(p.board->ThrowCaption()->text(), QStringLiteral("Throw:  2 / 3"));
  QCOMPARE(f.fieldColour(kAnnounceOnes), kPink);  // painted again at each throw of the turn
  f.clickField(kAnnounceOnes);
  QCOMPARE(f.fieldText(kAnnounceOnes), QStringLiteral("4"));
  QCOMPARE(f.fieldColour(kAnnounceOnes), kLightGreen);
  QCOMPARE(p.sheet->Sum(kAnnounce * 4)->Text(), QStringLiteral("4"));
  // After the write of the turn every click on the sheet beeps.
  f.clickField(kDownOnes);
  QCOMPARE(f.beeps(), beepsBefore + 3);

  // Player 2: a right click outside the announce column beeps; a poor left click beeps; Ctrl forces 0.
  f.roll();
  QCOMPARE(p.board->PlayerCaption()->text(), QStringLiteral("You"));
  f.clickField(kFreeThrees, Qt::RightButton);
  f.clickField(kFreeTriple);
  QCOMPARE(f.beeps(), beepsBefore + 5);
  QVERIFY(!f.state().Sheet(2).FieldWritten[kFreeTriple]);
  f.clickField(kFreeTriple, Qt::LeftButton, Qt::ControlModifier);
  QCOMPARE(f.fieldText(kFreeTriple), QStringLiteral("0"));
  QCOMPARE(f.fieldColour(kFreeTriple), kLightGreen);
  QVERIFY(f.state().Sheet(2).FieldWritten[kFreeTriple]);

  // Player 1 again; viewing player 2's sheet refuses writes with the message.
  f.roll();
  p.menus.viewPlayers[1]->trigger();
  QCOMPARE(p.sheet->Caption()->text(), QStringLiteral("You"));
  QCOMPARE(f.fieldText(kFreeTriple), QStringLiteral("0"));
  f.clickField(kFreeTriple);
  QCOMPARE(f.messages, QStringList{QStringLiteral("First view the table for current player.")});
  QVERIFY(!f.state().Sheet(1).FieldWritten[kFreeTriple]);
  p.menus.viewCurrent->trigger();
  QCOMPARE(p.sheet->Caption()->text(), QStringLiteral("Computer"));
  QCOMPARE(f.fieldText(kFreeTriple), QString());
  f.clickField(kFreeTriple);
  QCOMPARE(f.fieldText(kFreeTriple), QStringLiteral("25"));
  QCOMPARE(p.sheet->Total()->text(), QStringLiteral("29"));

  // The hot list ranks by total.
  QCOMPARE(p.hotList->Name(0)->text(), QStringLiteral("Computer"));
  QCOMPARE(p.hotList->Points(0)->text(), QStringLiteral("29"));
  QCOMPARE(p.hotList->Name(1)->text(), QStringLiteral("You"));
  QCOMPARE(p.hotList->Points(1)->text(), QStringLiteral("0"));
  QVERIFY(!p.hotList->Name(2)->isVisible());
  QCOMPARE(p.menus.viewPlayers[0]->text(), QStringLiteral(" 1. Computer   (H)"));
  QVERIFY(!p.menus.viewPlayers[2]->isVisible());
}

void MainWindowPlay::computerGameEndsWithOrderedHotList() {
  WindowFixture f;
  WindowParts& p = f.parts();
  SeededDiceSource dice(4242);
  f.game().SetDiceSource(&dice);
  p.menus.playerCounts[2]->trigger();
  QVERIFY(p.players->NameBox(3)->isVisible());
  f.clickType(2);
  f.clickType(3);
  p.menus.autoNext->trigger();
  QVERIFY(f.state().ComputerAutoNext);

  f.roll();  // one click plays the whole game
  QVERIFY(f.state().GameOver);
  QCOMPARE(p.hotList->Title()->text(), QStringLiteral("GAME OVER"));
  QVERIFY(!p.board->RollButton()->isVisible());
  const int beeps = f.beeps();
  f.clickField(kFreeTriple);
  QVERIFY(f.beeps() == beeps + 1 || !p.sheet->InputEnabled());
  int previous = INT_MAX;
  QSet<QString> names;
  for (int row = 0; row < 3; ++row) {
    QVERIFY(p.hotList->Name(row)->isVisible());
    const int points = p.hotList->Points(row)->text().toInt();
    QVERIFY(points <= previous);
    previous = points;
    names << p.hotList->Name(row)->text();
    int slot = 0;
    for (int s = 1; s <= 3; ++s)
      if (QString::fromStdString(f.state().Players[s - 1].Name) == p.hotList->Name(row)->text()) slot = s;
    QVERIFY(slot > 0);
    QCOMPARE(points, int(f.state().PlayerTotal[slot - 1]));
  }
  QCOMPARE(names.size(), 3);
  QVERIFY(previous > 0);
  // Every field of the shown sheet is written.
  for (int field = 0; field < kFields; ++field) QVERIFY(!f.fieldText(field).isEmpty());
  // New Game returns to the definition phase.
  p.menus.newGame->trigger();
  QCOMPARE(p.hotList->Title()->text(), QStringLiteral("HOT LIST"));
  QVERIFY(p.players->isVisible());
  QVERIFY(p.board->RollButton()->isVisible());
  QCOMPARE(f.fieldText(kFreeTriple), QString());
}

void MainWindowPlay::rowsAndColumnsSwitchOnlyBeforePlay() {
  WindowFixture f;
  WindowParts& p = f.parts();
  const int twos = FieldIndex(kFree, kTwos);

  f.clickRowLabel(kTwos);
  QVERIFY(!p.sheet->Label(kTwos)->IsTransparent());
  QCOMPARE(p.sheet->Label(kTwos)->Background(), kDarkBrown);
  for (int column = 0; column < kColumns; ++column) QCOMPARE(f.fieldColour(FieldIndex(column, kTwos)), kDarkGrey);
  QCOMPARE(f.fieldColour(kDownOnes), kLightYellow);
  f.clickRowLabel(kTwos);
  QVERIFY(p.sheet->Label(kTwos)->IsTransparent());
  QCOMPARE(f.fieldColour(twos), kLightYellow);

  // Sum labels have no switch.
  int beeps = f.beeps();
  f.clickRowLabel(SumLabel(0));
  QCOMPARE(f.beeps(), beeps + 1);

  // With Ones off the down column starts at Twos; with Dorv off the up column starts at Poker.
  f.clickRowLabel(kOnes);
  f.clickRowLabel(kDorv);
  QCOMPARE(f.fieldColour(FieldIndex(kDown, kTwos)), kLightYellow);
  QCOMPARE(f.fieldColour(FieldIndex(kUp, kPoker)), kLightYellow);
  QCOMPARE(f.fieldColour(kUpDorvField), kDarkGrey);
  f.clickRowLabel(kOnes);
  f.clickRowLabel(kDorv);

  f.clickColumnIcon(kUp);
  QCOMPARE(f.fieldColour(kUpDorvField), kDarkGrey);
  QCOMPARE(f.fieldColour(FieldIndex(kUp, kSixes)), kDarkGrey);
  f.clickColumnIcon(kUp);
  QCOMPARE(f.fieldColour(kUpDorvField), kLightYellow);

  // Switching off every column leaves all four on.
  for (int column = 0; column < kColumns; ++column) f.clickColumnIcon(column);
  QCOMPARE(f.fieldColour(kDownOnes), kLightYellow);
  QCOMPARE(f.fieldColour(kUpDorvField), kLightYellow);

  // During play both kinds of click beep and change nothing.
  f.clickType(1);
  f.roll();
  beeps = f.beeps();
  f.clickRowLabel(kOnes);
  f.clickColumnIcon(kFree);
  QCOMPARE(f.beeps(), beeps + 2);
  QVERIFY(p.sheet->Label(kOnes)->IsTransparent());
  QCOMPARE(f.fieldColour(FieldIndex(kFree, kOnes)), kLightYellow);
  QCOMPARE(f.state().ActiveFieldCount(), kFields);
}

// A click on the roll button while the computer's automatic throws run (here right after its
// write) must not start a nested roll: the human's first throw waits for its own click.
void MainWindowPlay::rollButtonIsOffForTheWholeComputerLoop() {
  WindowFixture f;
  WindowParts& p = f.parts();
  SeededDiceSource dice(77);
  f.game().SetDiceSource(&dice);
  p.menus.autoThrow->trigger();
  QCOMPARE(f.state().Type(1), 'C');

  int clicks = 0;
  bool buttonOffDuringLoop = true;
  QTimer clicker;
  clicker.setInterval(0);
  connect(&clicker, &QTimer::timeout, [&] {
    const GameState& s = f.state();
    if (clicks > 0 || s.CurrentPlayer != 1 || !s.TurnWritten) return;
    ++clicks;
    buttonOffDuringLoop = !p.board->RollButton()->isEnabled();
    // Whatever the button shows, the request is refused.
    p.board->RollButton()->setEnabled(true);
    f.roll();
  });
  clicker.start();
  f.roll();  // the computer throws until it writes; the timer only runs inside the loop's pumps
  clicker.stop();

  QCOMPARE(clicks, 1);
  QVERIFY(buttonOffDuringLoop);
  QCOMPARE(f.state().CurrentPlayer, 1);
  QVERIFY(f.state().TurnWritten);
  QVERIFY(p.board->RollButton()->isEnabled());
  // The human's first throw comes with the next click.
  f.roll();
  QCOMPARE(f.state().CurrentPlayer, 2);
  QCOMPARE(f.state().ThrowNumber, 1);
}

void MainWindowPlay::viewMenuTakesNamesAsTheyAre() {
  WindowFixture f;
  WindowParts& p = f.parts();
  QTest::keyClicks(p.players->NameBox(2), QStringLiteral("%1b"));
  f.clickType(1);
  f.roll();
  QCOMPARE(p.players->NameBox(2)->text(), QStringLiteral("You%1b"));
  QCOMPARE(p.menus.viewPlayers[1]->text(), QStringLiteral(" 2. You%1b   (H)"));
  p.menus.showSatellite->trigger();
  QCOMPARE(f.window->Satellite()->ViewItem(1)->text(), QStringLiteral(" 2. You%1b   (H)"));
}

// At GAME OVER the sheet and the dice stop taking clicks, but keep their pictures: yellow and
// blue dice and coloured column icons, not the greyed look of disabled widgets.
void MainWindowPlay::gameOverBlocksClicksWithoutGreyingTheBoard() {
  WindowFixture f;
  WindowParts& p = f.parts();
  SeededDiceSource dice(4242);
  f.game().SetDiceSource(&dice);
  for (int row = 1; row < kRows; ++row) f.clickRowLabel(row);  // only Ones: a short game
  p.menus.playerCounts[0]->trigger();
  p.menus.autoThrow->trigger();  // one click, one turn of the computer
  const QImage iconBefore = p.sheet->ColumnIcon(kDown)->grab().toImage();

  for (int click = 0; click < 8 && !f.state().GameOver; ++click) f.roll();
  QVERIFY(f.state().GameOver);
  for (int column = 0; column < kColumns; ++column) QVERIFY(p.sheet->ColumnIcon(column)->isEnabled());
  QCOMPARE(p.sheet->ColumnIcon(kDown)->grab().toImage(), iconBefore);
  for (int die = 0; die <= f.state().LastDieIndex; ++die) {
    QVERIFY(p.board->Die(die)->isVisible());
    QVERIFY(p.board->Die(die)->isEnabled());
  }
  QVERIFY(p.sheet->Field(kFreeTriple)->isEnabled());

  // Clicks do nothing: no hold, no beep, no write.
  const auto held = f.state().Held;
  const int beeps = f.beeps();
  f.clickDie(0);
  f.clickField(kFreeTriple, Qt::LeftButton, Qt::ControlModifier);
  f.clickRowLabel(kTwos);
  f.clickColumnIcon(kUp);
  QCOMPARE(f.state().Held, held);
  QCOMPARE(f.beeps(), beeps);
  QVERIFY(!f.state().Sheet(1).FieldWritten[kFreeTriple]);

  // A new game takes clicks again.
  p.menus.newGame->trigger();
  f.clickRowLabel(kTwos);
  QCOMPARE(f.state().RowState[kTwos], std::uint8_t(0));
}

QTEST_MAIN(MainWindowPlay)
#include "MainWindowPlayTest.moc"
