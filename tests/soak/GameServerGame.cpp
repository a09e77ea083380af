// A Game Server soak game: the first machine creates a private game, the others join it by its
// GameID, all through the fault proxy in front of the relay.
#include <QElapsedTimer>
#include <QTimer>

#include "soak/RelayHost.h"
#include "soak/SoakGame.h"

namespace zokdorv::soak {

// Plays one Game Server game and returns its result with failures, writes and elapsed time. The
// creator picks the table, creates a private game and the other machines join it by its GameID,
// all through the fault proxy. Every random choice is drawn up front from the game's seeded
// generator, in a fixed order. A relay that fails to start ends the result before any play.
GameResult PlayGameServerGame(std::uint32_t seed, const SoakOptions& o, RelayHost& relay) {
  QElapsedTimer clock;
  clock.start();
  GameResult result;
  SoakGame game(seed, o);
  game.MakeMachines();
  auto& machines = game.Machines();
  const int count = static_cast<int>(machines.size());
  SoakMachine& creator = game.First();
  game.ChooseTable(creator);

  std::uniform_real_distribution<double> share(0.0, 1.0);
  RelayFaults::Faults faults{game.Uniform(0, o.maxQueueDelayMs), share(game.Random()) * o.maxLostAckChance,
                             share(game.Random()) * o.maxTwiceChance};
  // The fault values are drawn even when relay faults are off, so every later draw takes the same
  // values either way.
  if (!o.relayFaults) faults = RelayFaults::Faults{0, 0.0, 0.0};
  relay.Faults().Reset(static_cast<std::uint32_t>(game.Random()()), faults);
  // Total writes expected across the table, one player per machine: 13 active fields with 3
  // machines gives 39.
  const int fields = creator.State().ActiveFieldCount() * count;
  // The restart point is a creator write count in 1..fields-1, for example 1..38 for 39 fields,
  // and -1 turns it off. std::max keeps the range valid when fields is 1.
  const int restartAt = o.relayRestart && game.Chance(0.5) ? game.Uniform(1, std::max(1, fields - 1)) : -1;
  const int downMs = game.Uniform(300, 4000);
  // Only with three or more machines, and never index 0, the creator, so at least two players stay
  // to finish the game.
  const int leaver = o.clientLeaves && count > 2 && game.Chance(0.5) ? game.Uniform(1, count - 1) : -1;
  const int leaveAt = leaver > 0 ? game.Uniform(1, std::max(1, fields - 1)) : -1;
  std::vector<int> joinDelays;
  for (int k = 1; k < count; ++k) joinDelays.push_back(game.Uniform(0, 300));
  game.Describe(QStringLiteral("queue-delay<=%1ms lost-acks=%2 twice=%3")
                    .arg(faults.maxQueueDelayMs)
                    .arg(faults.lostAckChance)
                    .arg(faults.twiceChance));
  if (restartAt > 0) game.Describe(QStringLiteral("relay-down-at=%1 for %2ms").arg(restartAt).arg(downMs));
  if (leaver > 0) game.Describe(QStringLiteral("player-%1-leaves-at=%2").arg(leaver).arg(leaveAt));
  result.scenario = game.Scenario();

  for (auto& m : machines) {
    // Menu entries are indexed from one player, so index count-1 selects a table of count players
    // on every machine.
    m->Fixture().parts().menus.playerCounts[static_cast<std::size_t>(count - 1)]->trigger();
    // Each machine is pointed at the proxy's address, so all of its relay traffic passes through
    // RelayFaults.
    m->Network().SetGameServerHost(relay.DirectoryHost());
  }
  const auto fail = [&](const QString& what) { result.failures << what + QStringLiteral(": ") + game.Situation(); };
  if (const QString e = relay.Start(); !e.isEmpty()) {
    result.failures << e;
    return result;
  }
  creator.Network().StartGameServerPlay(gameserver::Session::kCreate, QString(), count);
  gameserver::Session& created = creator.Network().GameServer();
  // No tick runs while creating. The only wait is for the creator's session to receive a GameId,
  // for up to 20 s.
  if (!game.RunUntil([&] { return !created.GameId().empty(); }, {}, 20000)) {
    fail(QStringLiteral("no hang (creating)"));
  } else {
    const QString id = QString::fromStdString(created.GameId());
    for (int k = 1; k < count; ++k) {
      // The join delays were drawn before play, so the order of random draws does not depend on
      // timing.
      QTest::qWait(joinDelays[static_cast<std::size_t>(k - 1)]);
      machines[static_cast<std::size_t>(k)]->Network().StartGameServerPlay(gameserver::Session::kJoin, id, 0);
    }
    // An event that is turned off starts as already done, so the tick never fires it.
    bool restarted = restartAt < 0, left = leaver < 0;
    int backlog = 0;
    qint64 startAgainAt = -1;
    const bool over = game.RunUntil([&] { return game.AllOver(); },
        [&] {
          game.MaybeChat();
          // Messages waiting for their acknowledgement stay within the ring that holds them.
          for (auto& m : machines) {
            const gameserver::Transport& t = m->Network().GameServer().Relay();
            // The highest queued-minus-posted gap seen on any machine during the whole play.
            backlog = std::max(backlog, t.QueuedSeq() - t.PostedSeq());
          }
          const int written = creator.State().FieldsWritten;
          // Triggered by the creator's own write count. The relay stays down for downMs and is
          // started again by a later tick, and a failed restart is recorded while play goes on.
          if (!restarted && written >= restartAt) {
            restarted = true;
            relay.Stop();
            startAgainAt = clock.elapsed() + downMs;
          }
          if (startAgainAt >= 0 && clock.elapsed() >= startAgainAt) {
            startAgainAt = -1;
            if (const QString e = relay.Start(); !e.isEmpty()) result.failures << e;
          }
          // Marked as left before it disconnects, so AllOver and CheckEnd skip this machine from
          // now on.
          if (!left && written >= leaveAt) {
            left = true;
            game.Leave(leaver);
            machines[static_cast<std::size_t>(leaver)]->Network().GameServerCommand(gameserver::Session::kDisconnect);
          }
        },
        o.gameTimeoutMs);
    // A play that ended while the relay was down leaves it started again, so the proxy has a relay
    // to reach.
    if (!relay.Running()) relay.Start();
    if (!over) fail(QStringLiteral("no hang (play)"));
    // A backlog that reaches the ring size means unacknowledged posts no longer fit the ring that
    // holds them.
    if (backlog >= gameserver::Transport::kRingSize)
      fail(QStringLiteral("queues bounded: %1 posts waited for their acknowledgement").arg(backlog));
    game.CheckEnd(result);
  }
  game.TearDown();
  result.ms = clock.elapsed();
  return result;
}

}  // namespace zokdorv::soak
