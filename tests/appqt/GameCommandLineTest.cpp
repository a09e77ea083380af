// The game command line: good and bad command lines, --help and --version without a display.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include "GameCommandLine.h"

namespace zokdorv::app {
namespace {

using Kind = CommandLineResult::Kind;
using Role = GameStartPlan::Role;

// Puts "zokdorv" in front as the program name, so each test lists only the options a user types
// after it.
CommandLineResult Parse(const QStringList& options) {
  return ParseGameCommandLine(QStringList{QStringLiteral("zokdorv")} + options);
}

// Compares field by field so a failure names the field that differs. A field added to
// GameStartPlan but not here goes unchecked by the good-line test.
void ExpectSamePlan(const GameStartPlan& actual, const GameStartPlan& expected) {
  EXPECT_EQ(actual.role, expected.role);
  EXPECT_EQ(actual.serverPort, expected.serverPort);
  EXPECT_EQ(actual.host, expected.host);
  EXPECT_EQ(actual.port, expected.port);
  EXPECT_EQ(actual.name, expected.name);
  EXPECT_EQ(actual.variantIndex, expected.variantIndex);
  EXPECT_EQ(actual.rowsOff, expected.rowsOff);
  EXPECT_EQ(actual.columnsOff, expected.columnsOff);
  EXPECT_EQ(actual.computer, expected.computer);
  EXPECT_EQ(actual.startWhen, expected.startWhen);
  EXPECT_EQ(actual.upnp, expected.upnp);
  EXPECT_EQ(actual.quitAtGameOver, expected.quitAtGameOver);
  EXPECT_EQ(actual.traceFile, expected.traceFile);
  EXPECT_EQ(actual.timeTestRunGames, expected.timeTestRunGames);
  EXPECT_EQ(actual.gameServerPlay, expected.gameServerPlay);
  EXPECT_EQ(actual.gameId, expected.gameId);
  EXPECT_EQ(actual.gameServerHost, expected.gameServerHost);
  EXPECT_EQ(actual.players, expected.players);
}

using Play = GameStartPlan::GameServerPlay;

// Each case starts from a default GameStartPlan, and its function sets only the fields the line
// should change, so every field it leaves alone must still hold its default after parsing.
TEST(GameCommandLine, GoodLinesGiveTheirPlan) {
  struct Case {
    QStringList options;
    void (*expect)(GameStartPlan&);  // turns a default plan into the expected one
  };
  // Edge cases pinned here: a later bare --server resets the port chosen by --server=1, brackets
  // around an IPv6 host are dropped, --no-upnp may come before --server, spaces around a name are
  // trimmed, and 12 characters is an accepted name length.
  const Case cases[] = {
      {{}, [](GameStartPlan&) {}},
      {{"--server"}, [](GameStartPlan& p) { p.role = Role::Server; }},
      {{"--server=4455", "--name", "Ana"},
       [](GameStartPlan& p) { p.role = Role::Server; p.serverPort = 4455; p.name = "Ana"; }},
      {{"--server=65535"}, [](GameStartPlan& p) { p.role = Role::Server; p.serverPort = 65535; }},
      {{"--server=1", "--server"}, [](GameStartPlan& p) { p.role = Role::Server; }},
      {{"--connect", "192.0.2.10:4455", "--name", "Ivo"},
       [](GameStartPlan& p) { p.role = Role::Client; p.host = "192.0.2.10"; p.port = 4455; p.name = "Ivo"; }},
      {{"--connect=[::1]:4455"}, [](GameStartPlan& p) { p.role = Role::Client; p.host = "::1"; p.port = 4455; }},
      {{"--connect", "game.example.org:1", "--computer"},
       [](GameStartPlan& p) { p.role = Role::Client; p.host = "game.example.org"; p.port = 1; p.computer = true; }},
      {{"--server", "--variant", "62", "--rows-off", "0,12", "--columns-off=3", "--computer", "--start-when", "5",
        "--quit-at-game-over", "--trace=trace.txt"},
       [](GameStartPlan& p) {
         // --variant 62 gives index 2: the cases map the variants 53, 54, 62 and 63 to the indices
         // 0 to 3.
         p.role = Role::Server; p.variantIndex = 2; p.rowsOff = {0, 12}; p.columnsOff = {3}; p.computer = true;
         p.startWhen = 5; p.quitAtGameOver = true; p.traceFile = "trace.txt";
       }},
      {{"--server", "--start-when=2"}, [](GameStartPlan& p) { p.role = Role::Server; p.startWhen = 2; }},
      {{"--server", "--upnp"}, [](GameStartPlan& p) { p.role = Role::Server; p.upnp = true; }},
      {{"--no-upnp", "--server=4455"},
       [](GameStartPlan& p) { p.role = Role::Server; p.serverPort = 4455; p.upnp = false; }},
      {{"--variant=53", "--columns-off", "0,1,2,3"},
       [](GameStartPlan& p) { p.variantIndex = 0; p.columnsOff = {0, 1, 2, 3}; }},
      {{"--variant", "63", "--name=  Žana  "}, [](GameStartPlan& p) { p.variantIndex = 3; p.name = "Žana"; }},
      {{"--name", "123456789012"}, [](GameStartPlan& p) { p.name = "123456789012"; }},
      {{"--time-test-run=250", "--quit-at-game-over"},
       [](GameStartPlan& p) { p.timeTestRunGames = 250; p.quitAtGameOver = true; }},
      {{"--game-server-play", "create", "--players", "3", "--start-when", "3", "--computer", "--variant", "53"},
       [](GameStartPlan& p) {
         // Creating a game on the game server accepts --players, --start-when and --computer
         // without --server.
         p.gameServerPlay = Play::Create; p.players = 3; p.startWhen = 3; p.computer = true; p.variantIndex = 0;
       }},
      {{"--game-server-play=join=AB C-7", "--game-server", "127.0.0.1:8080"},
       [](GameStartPlan& p) { p.gameServerPlay = Play::Join; p.gameId = "AB C-7"; p.gameServerHost = "127.0.0.1:8080"; }},
      {{"--game-server-play", "auto", "--game-server=relay.example.org"},
       [](GameStartPlan& p) { p.gameServerPlay = Play::Automatic; p.gameServerHost = "relay.example.org"; }},
      {{"--players", "1"}, [](GameStartPlan& p) { p.players = 1; }},
  };
  // SCOPED_TRACE tags every failure with the case's command line, since all cases share one loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.join(u' ').toStdString());
    const CommandLineResult result = Parse(c.options);
    // ASSERT returns from the whole test, so the first line that fails to parse stops the
    // remaining cases; its error text is printed.
    ASSERT_EQ(result.kind, Kind::Run) << result.text.toStdString();
    GameStartPlan expected;
    c.expect(expected);
    ExpectSamePlan(result.plan, expected);
  }
}

// Every bad line must give an Error result whose text stays on one line and contains the listed
// fragment, usually the option's name.
TEST(GameCommandLine, BadLinesGiveOneLineNamingTheOption) {
  struct Case {
    QStringList options;
    const char* message;  // a part of the expected message
  };
  // --server takes its port only after '=', so a separate 4455 is a stray argument and the message
  // points to --server=4455; in the same way a word starting with -- is not taken as the value of
  // --name. Limits pinned here: names up to 12 characters, rows 0 to 12, columns 0 to 3,
  // --start-when 2 to 5, and only the four variant numbers.
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--game-server-play", "everyone"}, "--game-server-play needs auto, create or join=GAMEID"},
      {{"--game-server-play", "auto", "--server"}, "--game-server-play cannot be used with --server"},
      {{"--game-server-play", "auto", "--connect", "h:1"}, "--game-server-play cannot be used with --connect"},
      {{"--game-server", "host:0"}, "--game-server needs HOST or HOST:PORT"},
      {{"--game-server", ":8080"}, "--game-server needs HOST or HOST:PORT"},
      {{"--players", "6"}, "--players needs a number from 1 to 5"},
      {{"--connect", "h:1", "--players", "2"}, "--players is the server's choice"},
      {{"--game-server-play", "create", "--time-test-run", "5"}, "--time-test-run cannot be used with --game-server-play"},
      {{"--bogus=1"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--server", "4455"}, "--server=4455"},
      {{"stray"}, "unexpected argument 'stray'"},
      {{"--server=0"}, "--server"},
      {{"--server=65536"}, "--server"},
      {{"--server=+5"}, "--server"},
      {{"--server="}, "--server"},
      {{"--connect"}, "--connect needs a value"},
      {{"--connect", "192.0.2.10"}, "--connect"},
      {{"--connect", ":4455"}, "--connect"},
      {{"--connect", "host:0"}, "--connect"},
      {{"--connect", "host:"}, "--connect"},
      {{"--connect", "::1:4455"}, "brackets"},
      {{"--connect", "[::1]4455"}, "--connect"},
      {{"--connect", "[::1:4455"}, "--connect"},
      {{"--name"}, "--name needs a value"},
      {{"--name", "--computer"}, "--name needs a value"},
      {{"--name", "   "}, "--name"},
      {{"--name", "1234567890123"}, "longer than 12"},
      {{"--name", "a|b"}, "--name"},
      {{"--name", "a\tb"}, "--name"},
      {{"--variant", "55"}, "--variant"},
      {{"--rows-off", "13"}, "--rows-off"},
      {{"--rows-off", "1,,2"}, "--rows-off"},
      {{"--rows-off", "1,"}, "--rows-off"},
      {{"--columns-off", "4"}, "--columns-off"},
      {{"--computer=yes", "--server"}, "--computer takes no value"},
      {{"--server", "--start-when", "6"}, "--start-when"},
      {{"--server", "--start-when", "1"}, "--start-when"},
      {{"--start-when", "3"}, "--start-when works only with --server"},
      {{"--connect", "h:1", "--start-when", "3"}, "--start-when works only with --server"},
      {{"--server", "--connect", "h:1"}, "--server and --connect"},
      {{"--server", "--upnp", "--no-upnp"}, "--upnp and --no-upnp"},
      {{"--upnp"}, "--upnp works only with --server"},
      {{"--connect", "h:1", "--no-upnp"}, "--no-upnp works only with --server"},
      {{"--server", "--upnp=yes"}, "--upnp takes no value"},
      {{"--computer"}, "--computer works only with"},
      {{"--connect", "h:1", "--variant", "53"}, "--variant"},
      {{"--connect", "h:1", "--rows-off", "3"}, "--rows-off"},
      {{"--time-test-run", "0"}, "--time-test-run"},
      {{"--time-test-run", "many"}, "--time-test-run"},
      {{"--time-test-run", "5", "--server"}, "--time-test-run cannot be used with --server"},
      {{"--time-test-run", "5", "--connect", "h:1"}, "--time-test-run cannot be used with --connect"},
      {{"--time-test-run="}, "--time-test-run"},
      // The screenshot tour is a tool of its own (zokdorv-screenshots), not a player's option.
      {{"--screenshots", "d"}, "unknown option '--screenshots'"},
      {{"--trace"}, "--trace needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.join(u' ').toStdString());
    const CommandLineResult result = Parse(c.options);
    ASSERT_EQ(result.kind, Kind::Error);
    // Matching only a fragment lets the rest of the wording change without breaking the test.
    EXPECT_TRUE(result.text.contains(QLatin1String(c.message))) << result.text.toStdString();
    // A newline would mean the error spans more than one line.
    EXPECT_FALSE(result.text.contains(u'\n'));
  }
}

// Help is chosen even after an unknown option (here with the short form -h) or conflicting roles,
// so the other options never turn it into an error. The text must show each option with its value
// placeholder.
TEST(GameCommandLine, HelpWinsOverEverythingAndListsEveryOption) {
  for (const QStringList& options : {QStringList{"--help"}, QStringList{"--bogus", "-h"},
                                     QStringList{"--server", "--connect", "x", "--help"}}) {
    const CommandLineResult result = Parse(options);
    ASSERT_EQ(result.kind, Kind::Help);
    for (const char* option : {"--server[=PORT]", "--connect HOST:PORT", "--name NAME", "--variant V",
                               "--rows-off LIST", "--columns-off LIST", "--computer", "--start-when N",
                               "--upnp", "--no-upnp", "--quit-at-game-over", "--trace FILE",
                               "--time-test-run N", "--help", "--version"})
      EXPECT_TRUE(result.text.contains(QLatin1String(option))) << option;
    // --screenshots belongs to a separate tool and must not appear in the player's help.
    EXPECT_FALSE(result.text.contains(QLatin1String("--screenshots")));
  }
}

// For each option, finds its own help entry: a line that starts with two spaces, the option and a
// space. Exactly one such entry must exist, and it must name --game-server-play among the roles
// the option works with.
TEST(GameCommandLine, HelpNamesEveryRoleAnOptionWorksWith) {
  const QStringList lines = Parse({"--help"}).text.split(u'\n');
  for (const char* option : {"--computer", "--start-when"}) {
    // The anchor keeps mentions of the option inside other entries from matching; the option
    // strings hold no regular-expression metacharacters.
    const QStringList found = lines.filter(QRegularExpression(QStringLiteral("^  %1 ").arg(QLatin1String(option))));
    ASSERT_EQ(found.size(), 1) << option;
    EXPECT_TRUE(found[0].contains(QLatin1String("--game-server-play"))) << found[0].toStdString();
  }
  // Parsing agrees with the help.
  EXPECT_EQ(Parse({"--game-server-play", "create", "--computer", "--start-when", "3"}).kind, Kind::Run);
}

// The version text must equal GameVersionText() and read as the program name, a space, a major
// number, a dot and exactly two minor digits, as in "zokdorv 1.05".
TEST(GameCommandLine, VersionIsTheProgramAndATwoDigitMinor) {
  const CommandLineResult result = Parse({"--version"});
  EXPECT_EQ(result.kind, Kind::Version);
  EXPECT_EQ(result.text, GameVersionText());
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^zokdorv \\d+\\.\\d\\d$")).match(result.text).hasMatch())
      << result.text.toStdString();
}

// The built program, without any display, as a shortcut or a script would start it.
struct ProcessRun {
  // Stays -1 when the program timed out or did not exit normally.
  int exitCode = -1;
  QString out, err;
};

// Starts the built game with the display variables removed from its environment and waits up to 60
// seconds. A timeout returns a default ProcessRun, and an abnormal exit reports exitCode -1
// together with its output.
ProcessRun RunGame(const QStringList& options) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Removing these leaves the child no platform choice and no X11 or Wayland display to connect
  // to.
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) environment.remove(QLatin1String(name));
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(ZOKDORV_GAME_PATH), options);
  if (!process.waitForFinished(60000)) return {};
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromLocal8Bit(process.readAllStandardOutput()),
          QString::fromLocal8Bit(process.readAllStandardError())};
}

// --help and --version answer on standard output with exit code 0. A bad line exits with 2 and
// puts its message on standard error with no word about a display, which shows the command line is
// checked before any display.
TEST(GameProgram, AnswersItsCommandLineWithoutADisplay) {
  const ProcessRun help = RunGame({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.startsWith(QLatin1String("Usage: zokdorv"))) << help.out.toStdString();
  EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();

  const ProcessRun version = RunGame({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, GameVersionText() + u'\n');

  const ProcessRun bad = RunGame({"--server", "4455"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_TRUE(bad.out.isEmpty());
  EXPECT_TRUE(bad.err.contains(QLatin1String("--server=4455"))) << bad.err.toStdString();
  EXPECT_FALSE(bad.err.contains(QLatin1String("display"))) << bad.err.toStdString();

  // A good line still meets the display check.
  const ProcessRun good = RunGame({"--server=4455", "--name", "Ana"});
  // A line that parses also exits with 2 here, but only because no display is found.
  EXPECT_EQ(good.exitCode, 2);
  EXPECT_TRUE(good.err.contains(QLatin1String("no display"))) << good.err.toStdString();
}

}  // namespace
}  // namespace zokdorv::app
