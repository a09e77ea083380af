// A direct-play soak game: the first machine serves, every client reaches it through a proxy of
// its own that splits, joins and delays the bytes.
#include <QElapsedTimer>

#include "soak/SoakGame.h"
#include "soak/SplitProxy.h"

namespace zokdorv::soak {

namespace {

// Every player of the host list has joined (a row with a type and name after its address).
int JoinedRows(net::DirectSession& session) {
  int players = 0;
  for (const net::HostRow& row : session.HostList()) {
    const qsizetype space = row.Text.indexOf(QLatin1Char(' '));
    players += space >= 0 && space + 1 < row.Text.size() ? 1 : 0;
  }
  return players;
}

}  // namespace

GameResult PlayDirectGame(std::uint32_t seed, const SoakOptions& o) {
  QElapsedTimer clock;
  clock.start();
  GameResult result;
  SoakGame game(seed, o);
  game.MakeMachines();
  auto& machines = game.Machines();
  const int count = static_cast<int>(machines.size());
  SoakMachine& server = game.First();
  game.ChooseTable(server);

  // The events of this game, all drawn now so that the seed fixes them.
  const bool closeWithLastBytes = o.closeWithLastBytes && game.Chance(0.5);
  const bool serverQuits = o.serverQuits && game.Chance(0.5);
  const int fields = server.State().ActiveFieldCount() * count;
  const int newGameAt = o.newGame && game.Chance(0.25) ? game.Uniform(1, std::max(1, fields - 1)) : -1;
  const int leaver = o.clientLeaves && count > 2 && game.Chance(0.5) ? game.Uniform(1, count - 1) : -1;
  const int leaveAt = leaver > 0 ? game.Uniform(1, std::max(1, fields - 1)) : -1;
  const int approveDelayMs = game.Uniform(0, 400);
  std::vector<std::uint32_t> proxySeeds;
  for (int k = 1; k < count; ++k) proxySeeds.push_back(static_cast<std::uint32_t>(game.Random()()));
  if (closeWithLastBytes) game.Describe(QStringLiteral("close-with-last-bytes"));
  if (serverQuits) game.Describe(QStringLiteral("server-quits"));
  if (newGameAt > 0) game.Describe(QStringLiteral("new-game-at=%1").arg(newGameAt));
  if (leaver > 0) game.Describe(QStringLiteral("client-%1-leaves-at=%2").arg(leaver).arg(leaveAt));
  result.scenario = game.Scenario();

  if (serverQuits)
    for (auto& m : machines) m->Network().SetQuitAtGameOver(true);
  server.Network().StartServer(0, 0);
  net::DirectSession& session = server.Network().Session();
  const quint16 port = static_cast<quint16>(session.Slot(0)->LocalPort());
  std::vector<std::unique_ptr<SplitProxy>> proxies;
  for (int k = 1; k < count; ++k) {
    proxies.push_back(std::make_unique<SplitProxy>(port, proxySeeds[static_cast<std::size_t>(k - 1)],
                                                   SplitProxy::Faults{50, closeWithLastBytes}));
    machines[static_cast<std::size_t>(k)]->Network().StartClient(QStringLiteral("127.0.0.1"), proxies.back()->Port());
  }

  const auto fail = [&](const QString& what) {
    result.failures << what + QStringLiteral(": ") + game.Situation();
  };
  if (!game.RunUntil([&] { return JoinedRows(session) == count; }, {}, 20000)) {
    fail(QStringLiteral("no hang (joining)"));
  } else {
    session.Approve();
    bool newGameDone = newGameAt < 0, left = leaver < 0;
    // After a New Game: kNotYet until every client shows its lobby, then the time to approve,
    // which also lets what the proxies still hold (each piece at most 50 ms) arrive.
    constexpr qint64 kNotYet = -2;
    constexpr qint64 kInFlightMs = 200;
    const auto clientsInLobby = [&] {
      for (int k = 1; k < count; ++k)
        if (!game.HasLeft(k) && !machines[static_cast<std::size_t>(k)]->Network().Session().PanelShowing()) return false;
      return true;
    };
    qint64 approveAt = -1;
    const bool over = game.RunUntil([&] { return newGameDone && approveAt == -1 && game.AllOver(); },
        [&] {
          game.MaybeChat();
          const int written = server.State().FieldsWritten;
          if (!newGameDone && written >= newGameAt && !server.State().GameOver) {
            newGameDone = true;
            server.Fixture().parts().menus.newGame->trigger();
            approveAt = kNotYet;
          }
          // The server's player starts the new game once every client shows its lobby, as a
          // person at the server sees them there: the messages carry no game number, so a
          // client's throws of the old game that are still under way would count in the new one.
          if (approveAt == kNotYet && clientsInLobby()) approveAt = clock.elapsed() + kInFlightMs + approveDelayMs;
          // A client that left before the New Game is not in the lobby any more.
          const int present = count - (leaver > 0 && left ? 1 : 0);
          if (approveAt >= 0 && clock.elapsed() >= approveAt && session.Panel().Visible &&
              JoinedRows(session) == present) {
            approveAt = -1;
            session.Approve();
          }
          if (!left && written >= leaveAt) {
            left = true;
            game.Leave(leaver);
            machines[static_cast<std::size_t>(leaver)]->Close();
          }
        },
        o.gameTimeoutMs);
    if (!over) fail(QStringLiteral("no hang (play)"));
    if (over && serverQuits) {
      // Every window closes by itself after GAME OVER; each says the play ended well.
      game.RunUntil([&] {
        for (auto& m : machines) if (m->Fixture().window->isVisible()) return false;
        return true;
      }, {}, 10000);
      for (int k = 0; k < count; ++k) {
        ui::WindowNetwork& n = machines[static_cast<std::size_t>(k)]->Network();
        if (!game.HasLeft(k) && n.ExitStatus() != 0)
          fail(QStringLiteral("exit status: machine %1 ends with %2").arg(k).arg(n.ExitStatus()));
      }
    }
    game.CheckEnd(result);
  }
  game.TearDown();
  result.ms = clock.elapsed();
  return result;
}

}  // namespace zokdorv::soak
