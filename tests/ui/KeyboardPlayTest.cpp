// Play by keys alone, keys that stay in text boxes, panels that close by keys, and the reason a
// refused action shows in the window.
#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

#include "WindowTestSupport.h"
#include "config/RefusalTexts.h"
#include "config/Texts.h"

using namespace zokdorv;
using namespace zokdorv::ui;
using namespace zokdorv::ui::testing;

namespace {

// A window with one human player and dice from a script; active, so the keys go where they would.
struct KeyFixture : WindowFixture {
  ScriptedDiceSource dice{{}};

  KeyFixture() {
    parts().menus.playerCounts[0]->trigger();
    clickType(1);
    game().SetDiceSource(&dice);
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get())) qWarning("the window did not become active");
  }
  // A key as the user types it: to the widget that holds the focus.
  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    QTest::keyClick(to, k, mods);
  }
  void keys(Qt::Key k, int times) {
    for (int i = 0; i < times; ++i) key(k);
  }
};

}  // namespace

class KeyboardPlayTest : public QObject {
  Q_OBJECT
 private slots:
  void wholeTurnByKeys();
  void announceAndWriteZeroByKeys();
  void refusedActionShowsItsReason();
  void keysStayInTextBoxes();
  void enterSendsTheChatLine();
  void helpListsTheKeysAndClosesByKeys();
};

void KeyboardPlayTest::wholeTurnByKeys() {
  KeyFixture f;
  WindowParts& p = f.parts();
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(p.sheet));
  QVERIFY(p.sheet->CursorShown());

  f.dice.Append({6, 6, 2, 3, 4});
  f.key(Qt::Key_Space);
  QCOMPARE(f.state().ThrowNumber, 1);
  QVERIFY(p.board->Die(0)->isVisible());

  f.key(Qt::Key_1);
  f.key(Qt::Key_2);
  f.key(Qt::Key_3);
  f.key(Qt::Key_3);  // released again
  QCOMPARE(f.state().Held[0], 1);
  QCOMPARE(f.state().Held[1], 1);
  QCOMPARE(f.state().Held[2], 0);
  QVERIFY(p.board->DieHeldShown(0));
  QVERIFY(!p.board->DieHeldShown(2));

  f.dice.Append({6, 1, 5});
  f.key(Qt::Key_Space);
  QCOMPARE(f.state().ThrowNumber, 2);
  QCOMPARE(f.state().Dice[2], 6);

  // From the top-left field to the free column's Sixes.
  f.keys(Qt::Key_Right, 2);
  f.keys(Qt::Key_Down, 5);
  const int freeSixes = FieldIndex(kFree, kSixes);
  QCOMPARE(p.sheet->CursorField(), freeSixes);
  QVERIFY(p.sheet->findChild<QWidget*>(QStringLiteral("sheetCursor"))->geometry().contains(
      p.sheet->Field(freeSixes)->geometry()));
  f.keys(Qt::Key_Right, 5);  // the cursor stops at the edge
  QCOMPARE(p.sheet->CursorField(), FieldIndex(kAnnounce, kSixes));
  f.key(Qt::Key_Left);

  f.key(Qt::Key_Return);
  QCOMPARE(f.fieldText(freeSixes), QStringLiteral("18"));
  QCOMPARE(f.fieldColour(freeSixes), kLightGreen);
  QVERIFY(f.state().TurnWritten);

  // Nothing left to write: Enter rolls for the next turn.
  f.dice.Append({1, 2, 3, 4, 5});
  f.key(Qt::Key_Enter);
  QCOMPARE(f.state().ThrowNumber, 1);
  QVERIFY(!f.state().TurnWritten);
  QCOMPARE(f.beeps(), 0);
}

void KeyboardPlayTest::announceAndWriteZeroByKeys() {
  KeyFixture f;
  WindowParts& p = f.parts();
  f.dice.Append({5, 5, 5, 1, 2});
  f.key(Qt::Key_Space);
  f.keys(Qt::Key_Right, 3);
  f.keys(Qt::Key_Down, 4);
  const int announceFives = FieldIndex(kAnnounce, kFives);
  f.key(Qt::Key_A);
  QCOMPARE(f.state().AnnouncedField, announceFives);
  QCOMPARE(f.fieldColour(announceFives), kPink);

  for (Qt::Key die : {Qt::Key_1, Qt::Key_2, Qt::Key_3}) f.key(die);
  f.dice.Append({5, 5});
  f.key(Qt::Key_Space);
  f.key(Qt::Key_Return);
  QCOMPARE(f.fieldText(announceFives), QStringLiteral("25"));

  // The next turn: Sixes of the announce column, not announced. Enter is refused and says how
  // the zero goes in; Ctrl+Enter writes it.
  f.dice.Append({1, 2, 3, 4, 6});
  f.key(Qt::Key_Return);
  QCOMPARE(f.state().ThrowNumber, 1);
  f.key(Qt::Key_Down);
  const int announceSixes = FieldIndex(kAnnounce, kSixes);
  f.key(Qt::Key_Return);
  QCOMPARE(f.beeps(), 1);
  QVERIFY(p.notice->isVisible());
  QCOMPARE(p.notice->text(), RefusalText(RefusalReason::AnnounceBeforeWriting, true));
  QCOMPARE(f.fieldText(announceSixes), QString());

  f.key(Qt::Key_Return, Qt::ControlModifier);
  QCOMPARE(f.fieldText(announceSixes), QStringLiteral("0"));
  QVERIFY(f.state().Sheet(1).FieldWritten[announceSixes]);
  QCOMPARE(f.beeps(), 1);
}

void KeyboardPlayTest::refusedActionShowsItsReason() {
  KeyFixture f;
  WindowParts& p = f.parts();
  QVERIFY(!p.notice->isVisible());
  f.dice.Append({3, 3, 3, 3, 3});
  f.roll();
  f.clickField(FieldIndex(kFree, kMax));
  QCOMPARE(f.beeps(), 1);
  QVERIFY(p.notice->isVisible());
  QCOMPARE(p.notice->text(), QStringLiteral("Max takes 16 or more here; Ctrl+click (Ctrl+Enter) writes it anyway."));
  // A coarse timer may run up to 5 % long.
  QVERIFY(p.notice->RemainingMs() > 0 && p.notice->RemainingMs() <= NoticeLine::kShownMs * 21 / 20);
  // The line lies on top and fits the window.
  QVERIFY(p.client->rect().contains(p.notice->geometry()));
  QVERIFY(p.client->childAt(p.notice->geometry().center()) != p.notice);  // clicks pass through it
  const QString png = QDir(QDir::tempPath()).filePath(QStringLiteral("zokdorv-reason-line.png"));
  QVERIFY(f.window->grab().save(png));
  qInfo("window saved to %s", qPrintable(png));

  f.window->ChooseLanguage(1);
  f.clickField(FieldIndex(kFree, kMax));
  QCOMPARE(p.notice->text(), QStringLiteral("Max ovdje traži 16 ili više; Ctrl+klik (Ctrl+Enter) ipak upisuje."));
  QTRY_VERIFY_WITH_TIMEOUT(!p.notice->isVisible(), NoticeLine::kShownMs + 2000);
}

void KeyboardPlayTest::keysStayInTextBoxes() {
  KeyFixture f;
  QLineEdit* name = f.parts().players->NameBox(1);
  const QString before = name->text();
  name->setFocus();
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(name));
  QVERIFY(!f.parts().sheet->CursorShown());
  for (Qt::Key k : {Qt::Key_Space, Qt::Key_Return, Qt::Key_1, Qt::Key_A, Qt::Key_Down}) f.key(k);
  QVERIFY(!f.state().GameStarted);
  QCOMPARE(f.state().ThrowNumber, 0);
  QCOMPARE(f.beeps(), 0);
  QVERIFY(name->text() != before);

  // Esc hands the keys back to the board.
  f.key(Qt::Key_Escape);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.parts().sheet));
  f.dice.Append({1, 2, 3, 4, 5});
  f.key(Qt::Key_Space);
  QCOMPARE(f.state().ThrowNumber, 1);
}

void KeyboardPlayTest::enterSendsTheChatLine() {
  KeyFixture f;
  QLineEdit* input = f.parts().chat->Input();
  QSignalSpy sent(f.parts().chat->SendButton(), &QPushButton::clicked);
  input->setFocus();
  input->setText(QStringLiteral("hello"));
  f.key(Qt::Key_Return);
  QCOMPARE(sent.count(), 1);
  QVERIFY(!f.state().GameStarted);  // the Enter went to the chat, not to the board
}

void KeyboardPlayTest::helpListsTheKeysAndClosesByKeys() {
  KeyFixture f;
  WindowParts& p = f.parts();
  // The help text stands as it is; the keys follow it.
  QString help = Text(TextId::HelpText, true);
  help.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QVERIFY(p.help->TextLabel()->text().startsWith(help + QLatin1Char('\n')));
  QVERIFY(p.help->TextLabel()->text().contains(QStringLiteral("-- Space: roll the dice")));
  QVERIFY(p.help->TextLabel()->font().pointSizeF() >= HelpPanel::kSmallestFontPoints);

  for (Qt::Key close : {Qt::Key_Escape, Qt::Key_Return}) {
    p.menus.help->trigger();
    QVERIFY(p.help->isVisible());
    f.key(close);
    QVERIFY(!p.help->isVisible());
    QVERIFY(!f.state().Controls.HelpPanelVisible);
    QVERIFY(!f.state().GameStarted);  // the Enter closed the panel and did not roll
  }
}

QTEST_MAIN(KeyboardPlayTest)
#include "KeyboardPlayTest.moc"
