// Players who leave without their quit: the relay tells the others with the quit message the
// game understands, on both stores; and a quit goes in even past the message limit.
#include "backend.hpp"
#include "store_fixture.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

using namespace relaytest;
using relay::Backend;
using relay::GetResult;
using relay::Limits;
using relay::PutResult;
using relay::SessionResult;
using namespace std::chrono_literals;

namespace {

// Waits until everything the backend accepted so far is committed: the SQLite store hands out
// only committed messages. No commit fails in these tests, so ticket 0 is the current one.
void committed(Backend& b) {
  std::promise<bool> done;
  b.after_durable(0, [&](bool durable) { done.set_value(durable); });
  EXPECT_TRUE(done.get_future().get());
}

class Departures : public testing::TestWithParam<Store> {
 protected:
  TempDir dir;
  std::unique_ptr<RedisServer> redis;

  std::unique_ptr<Backend> make(const Limits& limits) {
    if (GetParam() == Store::Sqlite) return relay::make_sqlite_backend(limits, dir.file("relay.sqlite"));
    redis = std::make_unique<RedisServer>(dir.path.string());
    std::string error;
    auto b = relay::make_redis_backend(limits, redis->url(), error);
    EXPECT_TRUE(b) << error;
    return b;
  }

  // A private game of two.
  struct Game {
    SessionResult one, two;
  };
  static Game start(Backend& b) {
    Game g;
    g.one = b.create_for_friend(2);
    g.two = b.join_with_friend(g.one.game_id);
    EXPECT_TRUE(g.one.ok && g.two.ok);
    return g;
  }
  static PutResult::Kind put(Backend& b, const SessionResult& s, int seq, const std::string& message) {
    return b.put(s.game_id, s.code, s.player, seq, message).kind;
  }
  static GetResult get(Backend& b, const SessionResult& s, int from, int seq) {
    return b.get(s.game_id, s.code, s.player, from, seq);
  }
};

TEST_P(Departures, APlayerWhoStopsPollingIsAnnouncedAsQuitAndTheGameEnds) {
  Limits limits;
  limits.player_timeout_seconds = 1;
  auto b = make(limits);
  ASSERT_TRUE(b);
  // Bo sent his join message; in the second game the second player sent nothing; in the third
  // both keep polling.
  Game named = start(*b), silent = start(*b), alive = start(*b);
  EXPECT_EQ(put(*b, named.one, 1, ":sys13428HAna"), PutResult::Stored);
  EXPECT_EQ(put(*b, named.two, 1, ":sys13428H Bo "), PutResult::Stored);
  // The players still there poll for 2.5 s (Redis counts whole seconds).
  auto until = std::chrono::steady_clock::now() + 2500ms;
  while (std::chrono::steady_clock::now() < until) {
    for (auto* s : {&named.one, &silent.one, &alive.one, &alive.two}) get(*b, *s, 3 - s->player, 5);
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(b->drop_vanished(), 2);
  EXPECT_EQ(b->drop_vanished(), 0);
  committed(*b);

  GetResult heard = get(*b, named.one, 2, 2);
  EXPECT_EQ(heard.messages, std::vector<std::string>{"Bo:quit"});
  heard = get(*b, silent.one, 2, 1);
  EXPECT_EQ(heard.messages, std::vector<std::string>{"Blue:quit"});  // the name of player 2
  EXPECT_EQ(get(*b, alive.one, 2, 1).kind, GetResult::Nothing);
  EXPECT_EQ(get(*b, alive.two, 1, 1).kind, GetResult::Nothing);
  EXPECT_EQ(b->join_with_friend(named.one.game_id).reason, "This game is finished.");
  EXPECT_NE(b->join_with_friend(alive.one.game_id).reason, "This game is finished.");

  // Bo, back, learns that he is out; his game's quit is still acknowledged, and nothing more
  // of his is stored.
  EXPECT_EQ(get(*b, named.two, 1, 2).kind, GetResult::Left);
  EXPECT_EQ(put(*b, named.two, 3, "Bo:hello"), PutResult::Left);
  EXPECT_EQ(put(*b, named.two, 3, "Bo:quit"), PutResult::Repeated);
  EXPECT_EQ(get(*b, named.one, 2, 3).kind, GetResult::Nothing);
}

TEST_P(Departures, AQuitGoesInPastTheMessageLimit) {
  Limits limits;
  limits.max_messages = 3;
  auto b = make(limits);
  ASSERT_TRUE(b);
  Game at_limit = start(*b), refused = start(*b);
  for (Game* g : {&at_limit, &refused}) {
    EXPECT_EQ(put(*b, g->one, 1, ":sys13428HAna"), PutResult::Stored);
    EXPECT_EQ(put(*b, g->one, 2, "m2"), PutResult::Stored);
    EXPECT_EQ(put(*b, g->one, 3, "m3"), PutResult::Stored);
  }
  // At the limit, the player's quit still goes in.
  EXPECT_EQ(put(*b, at_limit.one, 4, "Ana:quit"), PutResult::Stored);
  committed(*b);
  EXPECT_EQ(get(*b, at_limit.two, 1, 4).messages, std::vector<std::string>{"Ana:quit"});

  // A message past the limit is refused. The game posts in order, so its quit would wait behind
  // the refused message for ever: the relay posts the quit for the player instead.
  EXPECT_EQ(put(*b, refused.one, 4, "m4"), PutResult::TooMany);
  committed(*b);
  EXPECT_EQ(get(*b, refused.two, 1, 4).messages, std::vector<std::string>{"Ana:quit"});
  EXPECT_EQ(put(*b, refused.one, 4, "m4"), PutResult::Repeated);        // posted again by the game,
  EXPECT_EQ(put(*b, refused.one, 5, "Ana:quit"), PutResult::Repeated);  // then its quit: both acknowledged
  EXPECT_EQ(get(*b, refused.one, 2, 1).kind, GetResult::Left);

  // Whoever quit may only repeat it, so quits past the limit stay one.
  for (Game* g : {&at_limit, &refused}) {
    EXPECT_EQ(put(*b, g->one, 5, "Ana:quit"), PutResult::Repeated);
    EXPECT_EQ(put(*b, g->one, 5, "x"), PutResult::Left);
    EXPECT_EQ(put(*b, g->one, 6, "Ana:quit"), PutResult::Repeated);
    EXPECT_EQ(get(*b, g->two, 1, 5).kind, GetResult::Nothing);
    EXPECT_EQ(b->join_with_friend(g->one.game_id).reason, "This game is finished.");
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, Departures, testing::Values(Store::Sqlite, Store::Redis), store_name);

TEST(DeparturesSqlite, AQuitAndTheNicknamesSurviveARestart) {
  TempDir dir;
  Limits limits;
  limits.player_timeout_seconds = 1;
  SessionResult ana, bo, dan, cy;
  {
    auto b = relay::make_sqlite_backend(limits, dir.file("relay.sqlite"));
    ana = b->create_for_friend(2);
    bo = b->join_with_friend(ana.game_id);
    EXPECT_EQ(b->put(bo.game_id, bo.code, 2, 1, "Bo:quit").kind, PutResult::Stored);
    dan = b->create_for_friend(2);
    cy = b->join_with_friend(dan.game_id);
    EXPECT_EQ(b->put(cy.game_id, cy.code, 2, 1, ":sys13428HCy").kind, PutResult::Stored);
    committed(*b);
    // The others have Bo's quit and Cy's join message, which leave the store: his departure and
    // his name must outlive them.
    EXPECT_EQ(b->get(ana.game_id, ana.code, 1, 2, 1).messages, std::vector<std::string>{"Bo:quit"});
    EXPECT_EQ(b->get(ana.game_id, ana.code, 1, 2, 2).kind, GetResult::Nothing);
    EXPECT_EQ(b->get(dan.game_id, dan.code, 1, 2, 2).kind, GetResult::Nothing);
    EXPECT_EQ(b->counts().messages_held, 0);
    committed(*b);
  }
  auto b = relay::make_sqlite_backend(limits, dir.file("relay.sqlite"));
  EXPECT_EQ(b->counts().messages_held, 0);
  EXPECT_EQ(b->put(bo.game_id, bo.code, 2, 2, "Bo:hello").kind, PutResult::Left);
  EXPECT_EQ(b->put(bo.game_id, bo.code, 2, 2, "Bo:quit").kind, PutResult::Repeated);
  // Cy stops polling after the restart: his quit carries the name read back from the store.
  for (int k = 0; k < 8; ++k) {
    b->get(dan.game_id, dan.code, 1, 2, 2);
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(b->drop_vanished(), 1);
  committed(*b);
  EXPECT_EQ(b->get(dan.game_id, dan.code, 1, 2, 2).messages, std::vector<std::string>{"Cy:quit"});
}

// The same through real relay processes, as the game sees it.
using RelayDepartures = RelayStoreTest;

TEST_P(RelayDepartures, TheOthersHearOfAPlayerWhoStoppedPolling) {
  RelayProcess relay(args({"--player-timeout", "4", "--hold-ms", "300", "--poll-step", "3"}));
  Client c(relay.port());
  Seat ana = c.session("?action=create_for_friend&nump=2");
  Seat bo = c.session("?action=join_with_friend&game_id=" + ana.game_id);
  ASSERT_TRUE(c.put(ana, 1, ":sys13428HAna").has(":sys78put1"));
  ASSERT_TRUE(c.put(bo, 1, ":sys13428HBo").has(":sys78put1"));
  auto gone = std::chrono::steady_clock::now();
  // Ana's game polls for Bo's next message, as the game does; Bo's machine is gone.
  Reply heard;
  while (heard.lines.empty() && ms_since(gone) < 30000) heard = c.get(ana, 2, 2);
  ASSERT_EQ(heard.lines.size(), 1u) << heard.raw;
  EXPECT_EQ(heard.lines[0], ":sys69get2:sysNARBo:quit");
  EXPECT_GE(ms_since(gone), 3900);  // not before the timeout
  EXPECT_EQ(c.request("?action=join_with_friend&game_id=" + ana.game_id).value(":sys15Por"),
            "* There is no game to join with this GameID.");
  // Bo's machine, back, is told; its quit is still acknowledged.
  EXPECT_EQ(c.get(bo, 1, 1).value(":sys15Por"), "* The others were told that you left.");
  EXPECT_TRUE(c.put(bo, 3, "Bo:quit").has(":sys78put3"));
  std::string metrics = exchange(relay.port(), "GET /metrics HTTP/1.0\r\n\r\n");
  EXPECT_NE(metrics.find("zokdorv_relay_players_dropped_total 1\n"), std::string::npos) << metrics;
}

TEST_P(RelayDepartures, APlayerRefusedForTooManyMessagesLeavesCleanly) {
  RelayProcess relay(args({"--max-messages", "3"}));
  Client c(relay.port());
  Seat ana = c.session("?action=create_for_friend&nump=2");
  Seat bo = c.session("?action=join_with_friend&game_id=" + ana.game_id);
  ASSERT_TRUE(c.put(ana, 1, ":sys13428HAna").has(":sys78put1"));
  ASSERT_TRUE(c.put(ana, 2, "m2").has(":sys78put2"));
  ASSERT_TRUE(c.put(ana, 3, "m3").has(":sys78put3"));
  // The game ends its play on the refusal and posts its quit, in order: the refused message
  // once more first.
  EXPECT_EQ(c.put(ana, 4, "m4").value(":sys15Por"), "* Too many messages in this game.");
  EXPECT_TRUE(c.put(ana, 4, "m4").has(":sys78put4"));
  EXPECT_TRUE(c.put(ana, 5, "Ana:quit").has(":sys78put5"));
  Reply r = c.get(bo, 1, 4);
  ASSERT_EQ(r.lines.size(), 1u) << r.raw;
  EXPECT_EQ(r.lines[0], ":sys69get4:sysNARAna:quit");
}

INSTANTIATE_TEST_SUITE_P(Stores, RelayDepartures, testing::Values(Store::Sqlite, Store::Redis), store_name);

TEST(RelayDeparturesOption, ATimeoutThatLiveGamesCouldReachIsRefused) {
  // (Were it taken, the store that cannot be opened would end the relay with status 1.)
  std::string out;
  EXPECT_EQ(run_program({ZOKDORV_RELAY_PATH, "--player-timeout", "10", "--log-level", "off",
                         "--store", "/proc/zokdorv-relay-none/relay.sqlite"}, out), 2);
  EXPECT_NE(out.find("--player-timeout"), std::string::npos) << out;
  EXPECT_NE(out.find("--hold-ms"), std::string::npos) << out;
  EXPECT_NE(out.find("--poll-step"), std::string::npos) << out;
}

}  // namespace
