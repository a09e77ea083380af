// Both interface languages: the start from the locale, the switch, and the texts that follow it.
#include <QtTest>

#include "WindowTestSupport.h"
#include "config/StoredSettings.h"
#include "ui/Manual.h"

using namespace zokdorv;
using namespace zokdorv::ui;
using namespace zokdorv::ui::testing;

// Each private slot is a test; a slot ending in _data supplies the rows for the slot of the same
// name.
class MainWindowLanguage : public QObject {
  Q_OBJECT
 private slots:
  void startLanguageFollowsLocale_data();
  void startLanguageFollowsLocale();
  void switchChangesCaptionsButNotTypedText();
  void hotListTitleFollowsOnlyItsOwnCaptions();
  void startPromptFollowsTheLanguageAfterARefusedRoll();
  void homePageOpensTheManualOfTheLanguage();
  void manualIsFoundBesideTheProgramOrUnderShare();
};

// The three South Slavic locales must start in Croatian; any other locale starts in English.
void MainWindowLanguage::startLanguageFollowsLocale_data() {
  QTest::addColumn<QString>("language");
  QTest::addColumn<bool>("croatian");
  QTest::newRow("Croatian") << "Croatian" << true;
  QTest::newRow("Serbian") << "Serbian" << true;
  QTest::newRow("Bosnian") << "Bosnian" << true;
  QTest::newRow("German") << "German" << false;
  QTest::newRow("English") << "English" << false;
}

void MainWindowLanguage::startLanguageFollowsLocale() {
  QFETCH(QString, language);
  QFETCH(bool, croatian);
  // The fixture's argument picks the locale language the window starts under.
  WindowFixture f(language);
  WindowParts& p = f.parts();
  QCOMPARE(p.menus.languages[1]->isChecked(), croatian);
  QCOMPARE(p.menus.languages[0]->isChecked(), !croatian);
  // Default names: slot 1 is the computer, slot 2 the user, and the remaining slots are numbered
  // players.
  QCOMPARE(p.players->NameBox(1)->text(), croatian ? QStringLiteral("Računalo") : QStringLiteral("Computer"));
  QCOMPARE(p.players->NameBox(2)->text(), croatian ? QStringLiteral("Vi") : QStringLiteral("You"));
  QCOMPARE(p.players->NameBox(5)->text(), croatian ? QStringLiteral("Igrač 5") : QStringLiteral("Player 5"));
  // The game state takes its player names from the boxes, so the two must match after start.
  QCOMPARE(QString::fromStdString(f.state().Players[0].Name), p.players->NameBox(1)->text());
  // The box starts with the English placeholder; the texts applied at start put it in the language.
  QCOMPARE(p.chat->Input()->text(), croatian ? QStringLiteral("Ovdje tekst za slati.") : QStringLiteral("Text here to send."));
  QCOMPARE(p.menus.game->title(), croatian ? QStringLiteral("Igra") : QStringLiteral("Game"));
}

void MainWindowLanguage::switchChangesCaptionsButNotTypedText() {
  WindowFixture f;
  WindowParts& p = f.parts();
  // Switching to Croatian must retranslate every kind of caption: menus, sheet labels and
  // tooltips, board, players box, help and chat.
  p.menus.languages[1]->trigger();

  QVERIFY(p.menus.languages[1]->isChecked());
  QVERIFY(!p.menus.languages[0]->isChecked());
  QCOMPARE(p.menus.game->title(), QStringLiteral("Igra"));
  QCOMPARE(p.menus.newGame->text(), QStringLiteral("Nova igra"));
  QCOMPARE(p.menus.testRounds[6]->text(), QStringLiteral("5000 krugova (preporuka)"));
  QCOMPARE(p.menus.help->text(), QStringLiteral("Pomoć"));
  QCOMPARE(p.menus.homePage->text(), QStringLiteral("Zok Dorv (Net+) HomePage"));
  // The play-variant menu and the statistics-variant menu must show the same text for each
  // variant.
  for (int v = 0; v < 4; ++v) QCOMPARE(p.menus.variants[v]->text(), p.menus.statisticsVariants[v]->text());
  QCOMPARE(p.menus.variants[3]->text(), QStringLiteral("6 kockica, 3 bacanja"));
  QCOMPARE(p.sheet->Label(kOnes)->Text(), QStringLiteral("Jedinice"));
  QCOMPARE(p.sheet->Label(kMin)->Text(), QStringLiteral("Min"));
  // Sum labels are counted from 1 in their text, so SumLabel(3) reads "Suma 4".
  QCOMPARE(p.sheet->Label(SumLabel(3))->Text(), QStringLiteral("Suma 4"));
  QCOMPARE(p.sheet->Label(kTriple)->toolTip(), QStringLiteral("Skupite 3 iste kocke. Bodovi su suma 3 istih kocaka plus 10."));
  QCOMPARE(p.sheet->ColumnIcon(kFree)->toolTip(), QStringLiteral("Popunjava se slobodno u žutom praznom polju."));
  QCOMPARE(p.sheet->Caption()->text(), QStringLiteral("Definirajte tablicu."));
  QCOMPARE(p.board->PlayerCaption()->text(), QStringLiteral("Za start ..."));
  QCOMPARE(p.board->ThrowCaption()->text(), QStringLiteral("... bacite kockice"));
  QCOMPARE(p.players->title(), QStringLiteral("Imena i tipovi igrača"));
  QVERIFY(p.help->TextLabel()->text().contains(QStringLiteral("Jedine kontrole koje trebate su miš i tipka <Ctrl>:")));
  QCOMPARE(p.chat->Input()->text(), QStringLiteral("Ovdje tekst za slati."));
  QCOMPARE(p.chat->SendButton()->text(), QStringLiteral("Šalji"));
  // The names the user has keep their text.
  QCOMPARE(p.players->NameBox(1)->text(), QStringLiteral("Computer"));

  // Typed chat text is never replaced.
  p.chat->Input()->setText(QStringLiteral("bok svima"));
  // Switching back to English keeps what the user typed into the chat box.
  p.menus.languages[0]->trigger();
  QCOMPARE(p.chat->Input()->text(), QStringLiteral("bok svima"));
  QCOMPARE(p.menus.variants[0]->text(), QStringLiteral("5 dices, 3 throws"));
  QCOMPARE(p.sheet->Caption()->text(), QStringLiteral("Define the table."));

  // The first focus empties the box only while it holds a placeholder.
  p.chat->Input()->setText(QStringLiteral("Text here to send."));
  // The focus event is sent directly, so the box's handler runs without a real focus change.
  QEvent focusIn(QEvent::FocusIn);
  QCoreApplication::sendEvent(p.chat->Input(), &focusIn);
  QCOMPARE(p.chat->Input()->text(), QString());
  // After the first focus has passed, a later focus leaves even the placeholder text in place.
  p.chat->Input()->setText(QStringLiteral("Text here to send."));
  QCoreApplication::sendEvent(p.chat->Input(), &focusIn);
  QCOMPARE(p.chat->Input()->text(), QStringLiteral("Text here to send."));

  // Choosing the ticked language again changes nothing and does not redraw the sheet.
  p.sheet->Field(0)->SetBackground(Qt::red);
  // The red background set just before must survive; a repaint of the sheet would reset it.
  p.menus.languages[0]->trigger();
  QVERIFY(p.menus.languages[0]->isChecked());
  QVERIFY(!p.menus.languages[1]->isChecked());
  QCOMPARE(p.sheet->Field(0)->Background(), QColor(Qt::red));
}

void MainWindowLanguage::hotListTitleFollowsOnlyItsOwnCaptions() {
  WindowFixture f;
  WindowParts& p = f.parts();
  // Clicking slot 2's type makes both players computers, so with autoNext one roll plays the whole
  // game to GAME OVER.
  SeededDiceSource dice(11);
  f.game().SetDiceSource(&dice);
  p.menus.autoNext->trigger();
  f.clickType(2);
  f.roll();
  QCOMPARE(p.hotList->Title()->text(), QStringLiteral("GAME OVER"));
  QVERIFY(!p.menus.language->isEnabled());  // locked from the first roll until New Game
  // The language menu is disabled during the game, so the choice is made by calling the window
  // directly.
  f.window->ChooseLanguage(1);
  QCOMPARE(p.hotList->Title()->text(), QStringLiteral("GOTOVO"));
  f.window->ChooseLanguage(0);
  QCOMPARE(p.hotList->Title()->text(), QStringLiteral("GAME OVER"));

  // A test-run caption stays.
  p.menus.newGame->trigger();
  // After test rounds the title "TESTING OVER" stays in English even though the menus switch to
  // Croatian.
  p.menus.testRounds[0]->trigger();
  QCOMPARE(p.hotList->Title()->text(), QStringLiteral("TESTING OVER"));
  f.window->ChooseLanguage(1);
  QCOMPARE(p.hotList->Title()->text(), QStringLiteral("TESTING OVER"));
  QCOMPARE(p.menus.game->title(), QStringLiteral("Igra"));
}

// With every row switched off the first roll only beeps; the board still prompts for a start, in
// the language chosen afterwards.
void MainWindowLanguage::startPromptFollowsTheLanguageAfterARefusedRoll() {
  WindowFixture f;
  WindowParts& p = f.parts();
  // Every row is clicked once, which switches them all off.
  for (int row = 0; row < kRows; ++row) f.clickRowLabel(row);
  const int beeps = f.beeps();
  f.roll();
  QCOMPARE(f.beeps(), beeps + 1);
  // The roll only beeps, yet the game already counts as started; the prompts must still follow a
  // later language switch.
  QVERIFY(f.state().GameStarted);
  p.menus.languages[1]->trigger();
  QCOMPARE(p.board->PlayerCaption()->text(), QStringLiteral("Za start ..."));
  QCOMPARE(p.board->ThrowCaption()->text(), QStringLiteral("... bacite kockice"));
  p.menus.languages[0]->trigger();
  QCOMPARE(p.board->PlayerCaption()->text(), QStringLiteral("For start ..."));
  QCOMPARE(p.board->ThrowCaption()->text(), QStringLiteral("... roll the dices"));
}

// The home-page command opens the manual shipped with the program, in the interface language.
void MainWindowLanguage::homePageOpensTheManualOfTheLanguage() {
  // A stored home-page address would take over the command, so the test only runs without one.
  if (!OpenStoredSettings()->value(QLatin1String(MainWindow::kHomePageKey)).toString().trimmed().isEmpty())
    QSKIP("this user has a home-page address of their own");
  WindowFixture f;
  WindowParts& p = f.parts();
  QList<QUrl> opened;
  // The opener records URLs instead of opening them, one per trigger: English first, then
  // Croatian.
  f.window->SetUrlOpener([&](const QUrl& url) { opened << url; });
  p.menus.homePage->trigger();
  p.menus.languages[1]->trigger();
  p.menus.homePage->trigger();
  QCOMPARE(opened.size(), 2);
  const struct {
    QString file;
    QStringList words;
  } manuals[] = {
      {"manual-en.html",
       {"How to play", "table definition", "Network play", "Game Server", "ZokDorv.cfg", "<b>Automatically</b>",
        "\"Error\"", "firewall", "<code>quit</code>", "their sum + 40"}},
      {"manual-hr.html",
       {"Kako se igra", "Definiranje tablice", "Mrežno igranje", "Game Server", "ZokDorv.cfg", "<b>Automatski</b>",
        "\"Greška\"", "vatrozid", "<code>quit</code>", "njihov zbroj + 40"}},
  };
  // The names the manual gives for pointing the game at a relay are the program's own.
  const QString relayNames[] = {QStringLiteral("<code>zokdorv --game-server HOST:PORT</code>"),
                                QLatin1String(WindowNetwork::kGameServerKey), QStringLiteral("zokdorv-relay --listen")};
  // Each URL must be a local file with the manual name for its language, containing that
  // language's key phrases and every relay name.
  for (int i = 0; i < 2; ++i) {
    QVERIFY(opened[i].isLocalFile());
    QCOMPARE(opened[i].fileName(), manuals[i].file);
    QFile file(opened[i].toLocalFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // QVERIFY2 reports which word is missing from the manual.
    for (const QString& word : manuals[i].words) QVERIFY2(text.contains(word), qPrintable(word));
    for (const QString& name : relayNames) QVERIFY2(text.contains(name), qPrintable(name));
  }
}

// Builds a temporary install tree to show where ManualPath looks: beside the program in
// bin/manual, or under share/zokdorv/manual.
void MainWindowLanguage::manualIsFoundBesideTheProgramOrUnderShare() {
  QTemporaryDir root;
  QVERIFY(QDir(root.path()).mkpath("bin") && QDir(root.path()).mkpath("share/zokdorv/manual"));
  const QString bin = root.filePath("bin");
  // With neither folder holding a file, the result is an empty string.
  QCOMPARE(ManualPath(true, bin), QString());
  QFile installed(root.filePath("share/zokdorv/manual/manual-hr.html"));
  QVERIFY(installed.open(QIODevice::WriteOnly));
  installed.close();
  // With only manual-hr.html under share, the false flag finds it as a canonical path, while the
  // true flag still finds nothing.
  QCOMPARE(ManualPath(false, bin), QFileInfo(installed).canonicalFilePath());
  QCOMPARE(ManualPath(true, bin), QString());
  QVERIFY(QDir(bin).mkpath("manual"));
  QFile beside(bin + "/manual/manual-hr.html");
  QVERIFY(beside.open(QIODevice::WriteOnly));
  beside.close();
  // Once bin/manual also holds the file, the copy beside the program is returned ahead of the one
  // under share.
  QCOMPARE(ManualPath(false, bin), QFileInfo(beside).canonicalFilePath());
}

QTEST_MAIN(MainWindowLanguage)
#include "MainWindowLanguageTest.moc"
