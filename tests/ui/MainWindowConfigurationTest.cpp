// The configuration file through the window: the first start, "Save configuration", "Reload
// configuration", a damaged file at start and the refusal in network mode.
#include <QFile>
#include <QtTest>

#include "WindowTestSupport.h"
#include "config/Configuration.h"
#include "config/TextFile.h"
#include "support/RawFiles.h"

using namespace zokdorv;
using namespace zokdorv::ui;
using namespace zokdorv::ui::testing;

namespace {

using zokdorv::testing::ReadFile;

QString ConfigPath(const WindowFixture& f) { return f.dataFolder + QLatin1String(kConfigurationFileName); }

ConfigurationLoad Stored(const WindowFixture& f) { return ParseConfiguration(ReadFile(ConfigPath(f))); }

}  // namespace

class MainWindowConfiguration : public QObject {
  Q_OBJECT
 private slots:
  void firstStartWritesTheDefaultsAndSaveWritesTheWindowsState();
  void reloadAppliesEveryOption();
  void damagedFileAtStartIsRewrittenAndTheGameRuns_data();
  void damagedFileAtStartIsRewrittenAndTheGameRuns();
  void reloadInNetworkModeIsRefused_data();
  void reloadInNetworkModeIsRefused();
};

// The fixture's start writes the defaults because no file exists yet; the menu and sheet changes
// that follow are picked so that each one shows up as a non-default value once Save configuration
// writes the file.
void MainWindowConfiguration::firstStartWritesTheDefaultsAndSaveWritesTheWindowsState() {
  WindowFixture f;
  WindowParts& p = f.parts();
  // The defaults of a first start in English, with their documented check value.
  QCOMPARE(ReadFile(ConfigPath(f)), FormatConfiguration(Configuration{}));
  // The file has to end with its check value on a line of its own, framed by CR LF line ends.
  QVERIFY(ReadFile(ConfigPath(f)).endsWith("\r\n3272\r\n"));

  // Index 2 of the player-count menu gives three players, which the saved PlayerCount of 3
  // confirms.
  p.menus.playerCounts[2]->trigger();
  // keyClicks appends to the text already in the box, so the saved name is the default "Player 3"
  // with "Ana" after it.
  QTest::keyClicks(p.players->NameBox(3), QStringLiteral("Ana"));
  f.clickType(3);
  // In the saved file, variant index 3 shows up as DiceOption {false, true} together with
  // ExtraThrowOption {true, false}.
  p.menus.variants[3]->trigger();
  // The click switches column 2 off, which is why only ColumnDefined[2] is saved as false.
  f.clickColumnIcon(2);
  // A row-label click stores state 1 for that row; unclicked rows keep their default.
  f.clickRowLabel(7);
  p.menus.skins[1]->trigger();
  p.menus.boldFonts->trigger();
  p.menus.disableStatistics->trigger();
  p.menus.languages[1]->trigger();
  p.menus.saveConfiguration->trigger();

  const ConfigurationLoad saved = Stored(f);
  QCOMPARE(saved.Status, ConfigurationStatus::Loaded);
  const Configuration& c = saved.Values;
  QCOMPARE(c.PlayerCount, 3);
  QCOMPARE(c.Names[2], QStringLiteral("Player 3Ana"));
  QCOMPARE(c.Types[2], QStringLiteral("C"));
  QCOMPARE(c.DiceOption, (std::array<bool, 2>{false, true}));
  QCOMPARE(c.ExtraThrowOption, (std::array<bool, 2>{true, false}));
  QCOMPARE(c.ColumnDefined, (std::array<bool, 4>{true, true, false, true}));
  QCOMPARE(c.RowState[7], 1);
  QCOMPARE(c.Skin, 1);
  // Sound is expected off because the fixture switches it off; the language choice sets Croatian
  // and clears English.
  QVERIFY(c.BoldFonts && c.DisableAllNewStatistics && c.Croatian && !c.English && !c.Sound);
  // The parsed file must equal the window's own configuration, so the file holds nothing the
  // window lacks.
  QCOMPARE(c, f.window->CurrentConfiguration());

  // Nothing is written at exit.
  QFile::remove(ConfigPath(f));
  // The file is removed first, so any write during close or destruction would make it exist again.
  f.window->close();
  f.window.reset();
  QVERIFY(!QFile::exists(ConfigPath(f)));
}

// Writes a file with non-default values directly, then checks that Reload configuration carries
// each one into widgets, menus and game state.
void MainWindowConfiguration::reloadAppliesEveryOption() {
  WindowFixture f;
  WindowParts& p = f.parts();
  Configuration c;
  c.Skin = 1;
  c.ColumnDefined = {false, true, true, false};
  c.Sound = false;
  c.ComputerAutoThrow = true;
  c.TryUpnp = false;
  c.DiceOption = {false, true};
  c.RowState[0] = 1;
  c.PlayerCount = 3;
  // Five names and five types fill every slot, so hidden slots are checked too.
  c.Names = {"Ivo", "Ana", "Bo", "Slot four", "Slot five"};
  c.Types = {"H", "C", "C", "C", "H"};
  c.DisableAllNewStatistics = true;
  c.English = false;
  c.Croatian = true;
  c.BoldFonts = true;
  QVERIFY(WriteWholeFile(ConfigPath(f), FormatConfiguration(c)));

  p.menus.reloadConfiguration->trigger();

  // Only the first three slots are visible, but every slot receives its name and type from the
  // file.
  for (int slot = 1; slot <= kPlayerSlots; ++slot) {
    QCOMPARE(p.players->NameBox(slot)->isVisible(), slot <= 3);
    QCOMPARE(p.players->NameBox(slot)->text(), c.Names[slot - 1]);
    QCOMPARE(p.players->TypeLabel(slot)->text(), c.Types[slot - 1]);
  }
  // playerCounts index 2 matches PlayerCount 3, and the variant index 2 tick matches DiceOption
  // {false, true} with the default ExtraThrowOption.
  QVERIFY(p.menus.playerCounts[2]->isChecked());
  QVERIFY(p.menus.variants[2]->isChecked());
  // This variant means two throws per turn and six dice, whose indices run from 0 to LastDieIndex
  // 5.
  QCOMPARE(f.state().ThrowsPerTurn, 2);
  QCOMPARE(f.state().LastDieIndex, 5);
  QCOMPARE(f.state().ColumnActive, (std::array<bool, 4>{false, true, true, false}));
  QCOMPARE(f.state().RowState[0], 1);
  QCOMPARE(f.fieldColour(FieldIndex(kDown, 3)), kDarkGrey);
  QVERIFY(p.menus.skins[1]->isChecked() && !p.menus.skins[0]->isChecked());
  QVERIFY(p.menus.autoThrow->isChecked() && !p.menus.autoNext->isChecked());
  QVERIFY(!p.menus.sound->isChecked());
  QVERIFY(!p.menus.tryUpnp->isChecked());
  QVERIFY(p.menus.boldFonts->isChecked());
  // Bold fonts reach the sheet labels as well as the menu tick.
  QVERIFY(p.sheet->Label(0)->IsBold());
  QVERIFY(p.menus.disableStatistics->isChecked());
  QVERIFY(p.menus.languages[1]->isChecked() && !p.menus.languages[0]->isChecked());
  QCOMPARE(p.menus.newGame->text(), QStringLiteral("Nova igra"));
  QCOMPARE(p.sheet->Caption()->text(), QStringLiteral("Definirajte tablicu."));
  // What was loaded must read back unchanged from the window.
  QCOMPARE(f.window->CurrentConfiguration(), c);

  // A missing file on Reload changes nothing and writes nothing.
  QFile::remove(ConfigPath(f));
  p.menus.reloadConfiguration->trigger();
  QVERIFY(!QFile::exists(ConfigPath(f)));
  QCOMPARE(f.window->CurrentConfiguration(), c);
}

// Five kinds of damage, each built from a valid three-player file or from raw bytes.
void MainWindowConfiguration::damagedFileAtStartIsRewrittenAndTheGameRuns_data() {
  QTest::addColumn<QByteArray>("damaged");
  Configuration threePlayers;
  threePlayers.PlayerCount = 3;
  QByteArray edited = FormatConfiguration(threePlayers);
  // Only the player-count line changes, so the file keeps its layout while its content no longer
  // matches what was written.
  edited.replace("\r\n3\r\n", "\r\n4\r\n");  // the number of players changed by hand
  QByteArray truncated = FormatConfiguration(threePlayers);
  // Dropping the last 40 bytes removes the trailing check value along with the lines before it.
  truncated.chop(40);
  QTest::newRow("edited by hand") << edited;
  QTest::newRow("truncated") << truncated;
  QTest::newRow("foreign tag") << FormatConfiguration(threePlayers).replace("cfg_version_N", "cfg_version_M");
  // The explicit length lets the array keep its leading NUL byte, where the C-string constructor
  // would stop.
  QTest::newRow("binary junk") << QByteArray("\x00\xff\"\",,,\r\n#TRUE#\x01", 14);
  QTest::newRow("empty") << QByteArray();
}

void MainWindowConfiguration::damagedFileAtStartIsRewrittenAndTheGameRuns() {
  QFETCH(QByteArray, damaged);
  // The callback puts the damaged bytes into the data folder before the window starts, so its
  // first read meets them.
  WindowFixture f(QStringLiteral("English"), [&](const QString& folder) {
    QVERIFY(WriteWholeFile(folder + QLatin1String(kConfigurationFileName), damaged));
  });
  WindowParts& p = f.parts();
  // None of the file's values took effect; the file now holds the window's state.
  QCOMPARE(f.state().PlayerCount, 2);
  QVERIFY(!p.players->NameBox(3)->isVisible());
  QCOMPARE(ReadFile(ConfigPath(f)), FormatConfiguration(Configuration{}));

  // The run then shows the window still plays: slot 1 becomes human, and one roll starts the game
  // with the hot list shown.
  SeededDiceSource dice(5);
  f.game().SetDiceSource(&dice);
  f.clickType(1);  // two humans: the first roll waits for a click
  f.roll();
  QVERIFY(f.state().GameStarted);
  QCOMPARE(f.state().ThrowNumber, 1);
  QVERIFY(p.hotList->isVisible());
}

void MainWindowConfiguration::reloadInNetworkModeIsRefused_data() {
  QTest::addColumn<QString>("language");
  QTest::addColumn<bool>("gameServer");
  QTest::addColumn<QString>("message");
  QTest::newRow("direct, English") << "English" << false << "Not possible in network mode or with Game Server!";
  QTest::newRow("Game Server, Croatian") << "Croatian" << true
                                         << "Ne možete koristiti u mrežnom modu ili kod Game Servera!";
}

void MainWindowConfiguration::reloadInNetworkModeIsRefused() {
  QFETCH(QString, language);
  QFETCH(bool, gameServer);
  QFETCH(QString, message);
  WindowFixture f(language);
  // Applying this file would change the player count to 3, so an unchanged count of 2 shows the
  // refusal.
  Configuration threePlayers = f.window->CurrentConfiguration();
  threePlayers.PlayerCount = 3;
  QVERIFY(WriteWholeFile(ConfigPath(f), FormatConfiguration(threePlayers)));
  f.clickType(1);
  f.roll();  // a game under way
  // The Game Server row sets NetworkMode to 2; the direct row sets NetworkPlay instead.
  if (gameServer)
    f.state().Network.NetworkMode = 2;
  else
    f.state().Network.NetworkPlay = true;
  // The command is called directly; exactly one message in the fixture's language is expected, and
  // the running game keeps its throw.
  f.window->ReloadConfigurationCommand();
  QCOMPARE(f.messages, QStringList{message});
  QCOMPARE(f.state().PlayerCount, 2);
  QCOMPARE(f.state().ThrowNumber, 1);
  QVERIFY(f.state().GameStarted);
}

QTEST_MAIN(MainWindowConfiguration)
#include "MainWindowConfigurationTest.moc"
