// The soak's command line: how many games of which transport, which scenarios, and the seed.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace zokdorv::soak {

struct SoakOptions {
  int games = 20;                // per transport
  std::uint32_t firstSeed = 1;   // game k plays seed firstSeed + k
  std::optional<std::uint32_t> onlySeed;  // --seed: that one game
  bool direct = true, gameServer = true;
  int maxMachines = 5;
  int thinkMaxMs = 150;          // a scripted human's usual longest think
  // A game not over by then is a hang. A Game Server game of five with sounds, whose posts each
  // lose their acknowledgement one time in ten (up to 9 s each), takes 3 to 5 minutes on a busy
  // machine.
  int gameTimeoutMs = 600000;
  // So is a game with no new write for this long. A lost acknowledgement of a post costs the
  // Game Server's watchdog two periods (up to 9 s) before the post goes again, and the relay
  // faults lose up to a tenth of them: five in a row at the start of a play are no hang.
  int stallMs = 120000;
  int maxRows = 3;               // rows of the random table
  double humanShare = 0.35;      // share of seats the script plays by hand
  // Scenarios; the last two wait on the departed-seat and lost-relay behaviour.
  bool chat = true, newGame = true, serverQuits = true, closeWithLastBytes = true, relayFaults = true, sounds = true;
  bool clientLeaves = false, relayRestart = false;
  // The relay proxy's faults: each game draws its own up to these.
  int maxQueueDelayMs = 400;
  double maxLostAckChance = 0.1, maxTwiceChance = 0.3;
  double rssGrowthLimitMb = 150;  // resident memory may grow this much after the first games
  QString relayPath;
  bool verbose = false;

  // Reads the arguments; an error text when they do not parse.
  QString Parse(const QStringList& arguments);
};

}  // namespace zokdorv::soak
