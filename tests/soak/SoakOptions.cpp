// Parsing of the soak's command line.
#include "soak/SoakOptions.h"

#include <QCommandLineParser>

namespace zokdorv::soak {

// Options not given keep their defaults. Returns an empty string on success; otherwise the error
// text, or the help text for --help.
QString SoakOptions::Parse(const QStringList& arguments) {
  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral(
      "Plays randomized networked games on 127.0.0.1 and checks that every machine ends with the same game."));
  p.addHelpOption();
  const QCommandLineOption gamesOption(QStringLiteral("games"), QStringLiteral("Games per transport."), QStringLiteral("n"));
  const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Replays the one game of this seed."), QStringLiteral("s"));
  const QCommandLineOption firstOption(QStringLiteral("first-seed"), QStringLiteral("Seed of the first game."), QStringLiteral("s"));
  const QCommandLineOption transportOption(QStringLiteral("transport"), QStringLiteral("direct, gameserver or both."),
                                           QStringLiteral("t"), QStringLiteral("both"));
  const QCommandLineOption machinesOption(QStringLiteral("max-machines"), QStringLiteral("2 to 5."), QStringLiteral("n"));
  const QCommandLineOption thinkOption(QStringLiteral("think-ms"), QStringLiteral("A scripted human's usual longest think."), QStringLiteral("ms"));
  const QCommandLineOption timeoutOption(QStringLiteral("game-timeout-ms"), QStringLiteral("A game not over by then is a hang."), QStringLiteral("ms"));
  const QCommandLineOption stallOption(QStringLiteral("stall-ms"), QStringLiteral("A game with no new write for this long is a hang."), QStringLiteral("ms"));
  const QCommandLineOption rowsOption(QStringLiteral("max-rows"), QStringLiteral("Rows of the random table, 1 to 13."), QStringLiteral("n"));
  const QCommandLineOption humansOption(QStringLiteral("human-share"), QStringLiteral("Share of seats played by the script, 0 to 1."), QStringLiteral("x"));
  const QCommandLineOption scenariosOption(
      QStringLiteral("scenarios"),
      QStringLiteral("Comma-separated scenarios, each optionally prefixed by - to turn it off: chat, new-game, "
                     "server-quits, close-with-last-bytes, relay-faults, sounds (on by default), client-leaves, relay-restart (off)."),
      QStringLiteral("list"));
  const QCommandLineOption delayOption(QStringLiteral("queue-delay-ms"), QStringLiteral("Longest delay of a relay queue's answer."), QStringLiteral("ms"));
  const QCommandLineOption lostOption(QStringLiteral("lost-acks"), QStringLiteral("Highest share of lost acknowledgements, 0 to 1."), QStringLiteral("x"));
  const QCommandLineOption twiceOption(QStringLiteral("twice"), QStringLiteral("Highest share of messages answered twice, 0 to 1."), QStringLiteral("x"));
  const QCommandLineOption rssOption(QStringLiteral("rss-growth-mb"), QStringLiteral("Allowed growth of resident memory."), QStringLiteral("mb"));
  const QCommandLineOption relayOption(QStringLiteral("relay"), QStringLiteral("The relay program for Game Server games."), QStringLiteral("path"));
  const QCommandLineOption verboseOption(QStringLiteral("verbose"), QStringLiteral("One line per game, and the windows' own lines."));
  p.addOptions({gamesOption, seedOption, firstOption, transportOption, machinesOption, thinkOption, timeoutOption, stallOption,
                rowsOption, humansOption, scenariosOption, delayOption, lostOption, twiceOption, rssOption, relayOption, verboseOption});
  // Uses parse rather than process, so the parser never exits or prints; every outcome is returned
  // to main.
  if (!p.parse(arguments)) return p.errorText();
  if (p.isSet(QStringLiteral("help"))) return p.helpText();
  bool ok = true;
  // Reads the value as a double and casts it to the field's own type, so "--games 2.7" gives 2. A
  // value that is not a number or is out of range clears `ok` but is still stored; Parse then
  // fails as a whole. Example: "--max-rows 14" fails, and so does "--games x", which reads as 0
  // with good false.
  const auto number = [&](const QCommandLineOption& o, auto& out, double low, double high) {
    if (!p.isSet(o)) return;
    bool good = false;
    const double v = p.value(o).toDouble(&good);
    if (!good || v < low || v > high) ok = false;
    out = static_cast<std::remove_reference_t<decltype(out)>>(v);
  };
  number(gamesOption, games, 0, 1e6);
  // The bounds span the whole uint32 range.
  number(firstOption, firstSeed, 0, 4294967295.0);
  // Read into a local first, so onlySeed is engaged only when --seed is given.
  if (p.isSet(seedOption)) {
    std::uint32_t s = 0;
    number(seedOption, s, 0, 4294967295.0);
    onlySeed = s;
  }
  number(machinesOption, maxMachines, 2, 5);
  number(thinkOption, thinkMaxMs, 0, 60000);
  number(timeoutOption, gameTimeoutMs, 1000, 3600000);
  number(stallOption, stallMs, 1000, 3600000);
  number(rowsOption, maxRows, 1, 13);
  number(humansOption, humanShare, 0, 1);
  number(delayOption, maxQueueDelayMs, 0, 60000);
  number(lostOption, maxLostAckChance, 0, 1);
  number(twiceOption, maxTwiceChance, 0, 1);
  number(rssOption, rssGrowthLimitMb, 1, 1e6);
  // One message for every out-of-range value; it does not say which option was wrong.
  if (!ok) return QStringLiteral("a number is out of range");
  // Defaults to "both", which sets both flags.
  const QString transport = p.value(transportOption);
  direct = transport == QLatin1String("direct") || transport == QLatin1String("both");
  gameServer = transport == QLatin1String("gameserver") || transport == QLatin1String("both");
  // Any other word sets neither flag and is refused.
  if (!direct && !gameServer) return QStringLiteral("unknown transport: ") + transport;
  // Each item sets one flag, and scenarios not named keep their defaults. Example:
  // "-chat,relay-restart" turns chat off and relay-restart on. When a name repeats, the later item
  // wins. An unknown name stops parsing, but flags set by earlier items stay changed.
  for (const QString& item : p.value(scenariosOption).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const bool on = !item.startsWith(QLatin1Char('-'));
    const QString name = on ? item : item.mid(1);
    if (name == QLatin1String("chat")) chat = on;
    else if (name == QLatin1String("new-game")) newGame = on;
    else if (name == QLatin1String("server-quits")) serverQuits = on;
    else if (name == QLatin1String("close-with-last-bytes")) closeWithLastBytes = on;
    else if (name == QLatin1String("relay-faults")) relayFaults = on;
    else if (name == QLatin1String("sounds")) sounds = on;
    else if (name == QLatin1String("client-leaves")) clientLeaves = on;
    else if (name == QLatin1String("relay-restart")) relayRestart = on;
    else return QStringLiteral("unknown scenario: ") + name;
  }
  // Left empty when --relay is not given; main then fills in the built-in relay path for Game
  // Server games.
  relayPath = p.value(relayOption);
  verbose = p.isSet(verboseOption);
  return {};
}

}  // namespace zokdorv::soak
