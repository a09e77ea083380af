// The game command line: the options of zokdorv, their parsing and the help text.
#include "GameCommandLine.h"

#include <algorithm>
#include <bitset>
#include <string>

#include "SimOptions.h"
#include "config/Configuration.h"

namespace zokdorv::app {

namespace {

using Kind = CommandLineResult::Kind;
using Role = GameStartPlan::Role;

// Count is last, so its value is the number of options and sizes the Seen bitset. Lookups search
// kOptions by field, so the order of this enum does not matter to them.
enum class Option {
  Server, Connect, Name, Variant, RowsOff, ColumnsOff, Computer, StartWhen, Upnp, NoUpnp, QuitAtGameOver,
  Trace, TimeTestRun, GameServerPlay, GameServer, Players, Help, Version, Count
};

struct OptionEntry {
  Option option;
  const char* name;
  const char* valueName;  // nullptr for a switch
  // Only --server has an optional value, so only it prints as "--server[=PORT]" and refuses a
  // separate next argument as its port.
  bool valueOptional;     // then the value comes only as --name=VALUE
  const char* help;
};

// One table drives both the parsing and the help text, so no option goes unlisted.
constexpr OptionEntry kOptions[] = {
    {Option::Server, "--server", "PORT", true, "host a game; PORT 1..65535, without it the system picks"},
    {Option::Connect, "--connect", "HOST:PORT", false, "join the game at HOST:PORT; IPv6 in brackets: [::1]:4455"},
    {Option::Name, "--name", "NAME", false, "this machine's player name, at most 12 characters"},
    {Option::Variant, "--variant", "V", false, "53, 54, 62 or 63: the number of dice, then of throws"},
    {Option::RowsOff, "--rows-off", "LIST", false, "comma-separated rows 0..12 switched off"},
    {Option::ColumnsOff, "--columns-off", "LIST", false, "comma-separated columns 0..3 off; all four off = all on"},
    {Option::Computer, "--computer", nullptr, false, "the computer plays this seat; with --server, --connect or --game-server-play"},
    {Option::StartWhen, "--start-when", "N", false, "with --server or --game-server-play: approve once N players (2..5) are in"},
    {Option::Upnp, "--upnp", nullptr, false, "with --server: map the port on the home router by UPnP"},
    {Option::NoUpnp, "--no-upnp", nullptr, false, "with --server: no UPnP, whatever the configuration says"},
    {Option::QuitAtGameOver, "--quit-at-game-over", nullptr, false, "close the window when the game is over"},
    {Option::Trace, "--trace", "FILE", false, "write one line per game event to FILE"},
    {Option::TimeTestRun, "--time-test-run", "N", false, "play N games of the test mode, report speed and memory"},
    {Option::GameServerPlay, "--game-server-play", "HOW", false,
     "play through the Game Server: auto, create, or join=GAMEID"},
    {Option::GameServer, "--game-server", "HOST[:PORT]", false, "where the Game Server's directory file is"},
    {Option::Players, "--players", "N", false, "the number of players, 1 to 5"},
    {Option::Help, "--help", nullptr, false, "this text (also -h)"},
    {Option::Version, "--version", nullptr, false, "the version"},
};

// This has nine digits, so WholeNumber, which refuses longer texts, can still accept it.
constexpr int kMaxTimeTestRunGames = 100000000;

// The name is the argument up to any '='. Matching is exact and linear, and "-h" is not in the
// table because the parser handles it before looking options up.
const OptionEntry* FindOption(const QString& name) {
  for (const OptionEntry& entry : kOptions)
    if (name == QLatin1String(entry.name)) return &entry;
  return nullptr;
}

QLatin1String NameOf(Option option) {
  for (const OptionEntry& entry : kOptions)
    if (entry.option == option) return QLatin1String(entry.name);
  // This is reached only for Count, which has no entry, and gives an empty name.
  return {};
}

// The forms are "--server[=PORT]" for an optional value, "--name NAME" for a required one, and the
// bare name for a switch.
QString Synopsis(const OptionEntry& entry) {
  QString text = QLatin1String(entry.name);
  if (entry.valueName)
    text += (entry.valueOptional ? QStringLiteral("[=%1]") : QStringLiteral(" %1")).arg(QLatin1String(entry.valueName));
  return text;
}

QString HelpText() {
  qsizetype width = 0;
  // The longest synopsis sets the column, and the negative field width in arg() pads each synopsis
  // on the right so that the help texts line up.
  for (const OptionEntry& entry : kOptions) width = std::max(width, Synopsis(entry).size());
  QString text = QStringLiteral(
      "Usage: zokdorv [--server[=PORT] | --connect HOST:PORT | --game-server-play HOW] [--name NAME] [options]\n"
      "\n"
      "Opens the game window; with --server or --connect, a game over the network; with\n"
      "--game-server-play, a game through the Game Server relay.\n"
      "\n");
  for (const OptionEntry& entry : kOptions)
    text += QStringLiteral("  %1  %2\n").arg(Synopsis(entry), -static_cast<int>(width)).arg(QLatin1String(entry.help));
  text += QStringLiteral(
      "\nExit status 1: with --quit-at-game-over, a direct play whose connection failed or was lost\n"
      "before GAME OVER. Exit status 2: a bad option, or no display to open the window on.");
  return text;
}

// The plan is left default, since nothing is run on an error.
CommandLineResult Failure(const QString& message) { return {Kind::Error, {}, message}; }

// Digits only: no sign, no blanks, so "+5" or "5 " are refused rather than guessed at.
std::optional<int> WholeNumber(const QString& text, int lowest, int highest) {
  // The limit of nine characters keeps toInt within int, as the largest such number, 999999999, is
  // below 2^31.
  if (text.isEmpty() || text.size() > 9) return std::nullopt;
  for (QChar c : text)
    if (c.unicode() < u'0' || c.unicode() > u'9') return std::nullopt;
  // Leading zeros pass the digit check, so "0080" reads as 80.
  const int value = text.toInt();
  if (value < lowest || value > highest) return std::nullopt;
  return value;
}


// HOST:PORT or [IPV6]:PORT; empty on success, else the message.
QString ReadHostAndPort(const QString& text, GameStartPlan& plan) {
  const QString wrong = QStringLiteral("--connect needs HOST:PORT with a port from 1 to 65535, not '%1'").arg(text);
  QString host, portText;
  if (text.startsWith(u'[')) {
    // For "[::1]:4455" the bracket closes at index 4, the character at index 5 must be ':', the
    // host is "::1" and the port text is "4455".
    const qsizetype close = text.indexOf(u']');
    if (close < 0 || text.mid(close + 1, 1) != QLatin1String(":")) return wrong;
    host = text.mid(1, close - 1);
    portText = text.mid(close + 2);
  } else {
    // The split is at the last colon. A host that still holds a colon was an IPv6 address without
    // brackets and gets its own message.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0) return wrong;
    host = text.left(colon);
    portText = text.mid(colon + 1);
    if (host.contains(u':'))
      return QStringLiteral("--connect: an IPv6 address goes in brackets, as [::1]:4455, not '%1'").arg(text);
  }
  const std::optional<int> port = WholeNumber(portText, 1, 65535);
  // An empty host ("[]:4455" or ":4455") or one with a space is refused with the general message.
  if (host.isEmpty() || host.contains(u' ') || !port) return wrong;
  plan.host = host;
  plan.port = *port;
  return {};
}

// Stores one option's value in the plan; empty on success, else the message.
QString Apply(const OptionEntry& entry, const std::optional<QString>& value, GameStartPlan& plan) {
  // A missing value reads as an empty string, which each case checks for itself.
  const QString v = value.value_or(QString());
  switch (entry.option) {
    case Option::Server: {
      plan.role = Role::Server;
      // The port is reset before the value is read, so a later bare --server undoes an earlier
      // --server=4455.
      plan.serverPort = 0;
      if (!value) return {};
      const std::optional<int> port = WholeNumber(v, 1, 65535);
      if (!port) return QStringLiteral("--server needs a port from 1 to 65535 (--server=4455), not '%1'").arg(v);
      plan.serverPort = *port;
      return {};
    }
    case Option::Connect:
      // The role is set before the host is checked, but a bad host makes the whole parse fail, so
      // the plan is not used.
      plan.role = Role::Client;
      return ReadHostAndPort(v, plan);
    case Option::Name: {
      // Trimming comes before the length check, so "  ab  " counts as 2 characters.
      const QString name = v.trimmed();
      if (name.isEmpty()) return QStringLiteral("--name needs a name of 1 to %1 characters").arg(kMaxNameLength);
      if (name.size() > kMaxNameLength)
        return QStringLiteral("--name '%1' is longer than %2 characters").arg(name).arg(kMaxNameLength);
      // '|' ends a network message and control characters cannot be shown or stored.
      for (QChar c : name)
        if (c == u'|' || c.category() == QChar::Other_Control)
          return QStringLiteral("--name cannot contain '|' or control characters");
      plan.name = name;
      return {};
    }
    // The simulator's readers: both programs take the same values and say the same when wrong.
    case Option::Variant: {
      int variant = 0;
      // The reader fills variant and reports through its returned string, which is empty when the
      // value was taken.
      const std::string error = ReadVariantOption(v.toStdString(), variant);
      if (!error.empty()) return QString::fromStdString(error);
      plan.variantIndex = variant;
      return {};
    }
    case Option::RowsOff:
      // The simulator's reader writes straight into the plan and returns its error text, empty
      // when the list was taken.
      return QString::fromStdString(ReadRowsOffOption(v.toStdString(), plan.rowsOff));
    case Option::ColumnsOff:
      return QString::fromStdString(ReadColumnsOffOption(v.toStdString(), plan.columnsOff));
    case Option::Computer:
      plan.computer = true;
      return {};
    case Option::StartWhen: {
      const std::optional<int> players = WholeNumber(v, 2, 5);
      if (!players) return QStringLiteral("--start-when needs a number of players from 2 to 5, not '%1'").arg(v);
      plan.startWhen = *players;
      return {};
    }
    case Option::Upnp:
    case Option::NoUpnp:
      // Both switches share one field, and the later one would win, but CheckCombination refuses
      // the pair anyway.
      plan.upnp = entry.option == Option::Upnp;
      return {};
    case Option::QuitAtGameOver:
      plan.quitAtGameOver = true;
      return {};
    case Option::Trace:
      // Reached with an empty value only as "--trace=", since the separate form needs a next
      // argument.
      if (v.isEmpty()) return QStringLiteral("--trace needs a file name");
      plan.traceFile = v;
      return {};
    case Option::TimeTestRun: {
      const std::optional<int> games = WholeNumber(v, 1, kMaxTimeTestRunGames);
      if (!games)
        return QStringLiteral("--time-test-run needs a number of games from 1 to %1, not '%2'").arg(kMaxTimeTestRunGames).arg(v);
      plan.timeTestRunGames = *games;
      return {};
    }
    case Option::GameServerPlay: {
      using Play = GameStartPlan::GameServerPlay;
      if (v == QLatin1String("auto")) {
        plan.gameServerPlay = Play::Automatic;
      } else if (v == QLatin1String("create")) {
        plan.gameServerPlay = Play::Create;
      } else if (v.startsWith(QLatin1String("join="))) {
        plan.gameServerPlay = Play::Join;
        plan.gameId = v.mid(5);
      } else {
        return QStringLiteral("--game-server-play needs auto, create or join=GAMEID, not '%1'").arg(v);
      }
      return {};
    }
    case Option::GameServer: {
      const QString host = v.trimmed();
      // The port is checked only when a colon is present, so "host:" fails on its empty port. The
      // plan keeps the whole trimmed text, port included.
      const qsizetype colon = host.lastIndexOf(u':');
      const QString name = colon < 0 ? host : host.left(colon);
      if (name.isEmpty() || name.contains(u' ') || name.contains(u'/') ||
          (colon >= 0 && !WholeNumber(host.mid(colon + 1), 1, 65535)))
        return QStringLiteral("--game-server needs HOST or HOST:PORT with a port from 1 to 65535, not '%1'").arg(v);
      plan.gameServerHost = host;
      return {};
    }
    case Option::Players: {
      const std::optional<int> players = WholeNumber(v, 1, 5);
      if (!players) return QStringLiteral("--players needs a number from 1 to 5, not '%1'").arg(v);
      plan.players = *players;
      return {};
    }
    case Option::Help:
    case Option::Version:
    // Help and Version return before any option is applied, and Count never has an entry.
    case Option::Count:
      break;
  }
  return {};
}

using Seen = std::bitset<static_cast<std::size_t>(Option::Count)>;

bool Has(const Seen& seen, Option option) { return seen.test(static_cast<std::size_t>(option)); }

// Options that are each fine alone but make no sense together; empty when all is well.
QString CheckCombination(const Seen& seen) {
  // role names the network role for the last message, which only fires when one of the three is
  // present.
  const bool server = Has(seen, Option::Server), client = Has(seen, Option::Connect);
  const bool gameServer = Has(seen, Option::GameServerPlay);
  const QString role = server ? QStringLiteral("--server") : client ? QStringLiteral("--connect")
                                                                   : QStringLiteral("--game-server-play");
  // Each check returns the first conflict found, so a line with several conflicts reports only the
  // earliest in this order.
  if (server && client) return QStringLiteral("--server and --connect cannot be used together");
  if (gameServer && (server || client))
    return QStringLiteral("--game-server-play cannot be used with %1").arg(server ? QStringLiteral("--server")
                                                                                  : QStringLiteral("--connect"));
  if (Has(seen, Option::StartWhen) && !server && !gameServer)
    return QStringLiteral("--start-when works only with --server or --game-server-play");
  if (Has(seen, Option::Upnp) && Has(seen, Option::NoUpnp))
    return QStringLiteral("--upnp and --no-upnp cannot be used together");
  // Only a server asks the router for its port.
  for (Option upnp : {Option::Upnp, Option::NoUpnp})
    if (Has(seen, upnp) && !server) return QStringLiteral("%1 works only with --server").arg(NameOf(upnp));
  // --computer needs a role, because it picks this machine's seat in a shared game.
  if (Has(seen, Option::Computer) && !server && !client && !gameServer)
    return QStringLiteral("--computer works only with --server, --connect or --game-server-play");
  // --players is refused for a client, since the count of players belongs to the server.
  if (client && Has(seen, Option::Players)) return QStringLiteral("--players is the server's choice and cannot be used with --connect");
  // A client plays the table the server sends.
  for (Option table : {Option::Variant, Option::RowsOff, Option::ColumnsOff})
    if (client && Has(seen, table))
      return QStringLiteral("%1 is the server's choice and cannot be used with --connect")
          .arg(NameOf(table));
  // The test run is a whole run of its own.
  if (Has(seen, Option::TimeTestRun) && (server || client || gameServer))
    return QStringLiteral("%1 cannot be used with %2").arg(NameOf(Option::TimeTestRun), role);
  // An empty string means the combination is accepted.
  return {};
}

}  // namespace

CommandLineResult ParseGameCommandLine(const QStringList& arguments) {
  // Help and version win over anything else on the line, so a broken line can still ask for help.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == QLatin1String("--help") || arguments[i] == QLatin1String("-h"))
      return {Kind::Help, {}, HelpText()};
    if (arguments[i] == QLatin1String("--version")) return {Kind::Version, {}, GameVersionText()};
  }
  CommandLineResult result;
  Seen seen;
  // This is true just after a bare --server, so "--server 4455" gets a hint for the "=" form
  // instead of a plain refusal. The hint accepts numbers up to 999999, so out-of-range ports get
  // it too.
  bool bareServerBefore = false;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (!argument.startsWith(QLatin1String("--"))) {
      // A single dash is never an option here except "-h", which the first pass has already
      // handled.
      if (argument.startsWith(u'-')) return Failure(QStringLiteral("unknown option '%1'").arg(argument));
      if (bareServerBefore && WholeNumber(argument, 0, 999999))
        return Failure(QStringLiteral("--server takes its port as --server=%1").arg(argument));
      return Failure(QStringLiteral("unexpected argument '%1'").arg(argument));
    }
    // The split is at the first '=', so "--name=a=b" gives the value "a=b".
    const qsizetype equals = argument.indexOf(u'=');
    const QString name = equals < 0 ? argument : argument.left(equals);
    const OptionEntry* entry = FindOption(name);
    if (!entry) return Failure(QStringLiteral("unknown option '%1'").arg(name));
    std::optional<QString> value;
    if (equals >= 0) {
      // A switch given a value, as "--computer=1", is refused rather than ignored.
      if (!entry->valueName) return Failure(QStringLiteral("%1 takes no value").arg(name));
      value = argument.mid(equals + 1);
    } else if (entry->valueName && !entry->valueOptional) {
      // The next option is not taken for a value: "--name --computer" is a forgotten name.
      if (i + 1 >= arguments.size() || arguments[i + 1].startsWith(QLatin1String("--")))
        return Failure(QStringLiteral("%1 needs a value: %2").arg(name, Synopsis(*entry)));
      // The value is consumed here, so the loop skips it. An optional value such as --server's
      // never takes the next argument.
      value = arguments[++i];
    }
    const QString error = Apply(*entry, value, result.plan);
    if (!error.isEmpty()) return Failure(error);
    // A repeated option is applied again, and its later value overwrites the earlier one. The
    // bitset only records that it appeared.
    seen.set(static_cast<std::size_t>(entry->option));
    bareServerBefore = entry->option == Option::Server && !value;
  }
  // The combination is checked only after every option was read, so the order on the line does not
  // matter.
  const QString error = CheckCombination(seen);
  if (!error.isEmpty()) return Failure(error);
  return result;
}

// ZOKDORV_VERSION must be a string literal macro, because it is joined to "zokdorv " at compile
// time.
QString GameVersionText() { return QStringLiteral("zokdorv " ZOKDORV_VERSION); }

}  // namespace zokdorv::app
