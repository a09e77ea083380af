// How games leave the relay: soon once their players left, not kept alive by refused requests,
// and not given a new hour by a restart. Against a real relay with short expiries, on both stores.
#include "store_fixture.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace relaytest;

namespace {

const std::string kGone = "* Unknown game or wrong game code.";

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

using RelayExpiry = RelayStoreTest;

TEST_P(RelayExpiry, AGameWhosePlayersLeftGoesInMinutesNotAnHour) {
  RelayProcess relay(args({"--quiet-expiry", "2", "--max-games-per-address", "2", "--hold-ms", "200"}));
  Client c(relay.port(), false, "127.0.0.2");
  PrivatePair left = private_pair(c), unread = private_pair(c);
  ASSERT_TRUE(c.put(left.a, 1, "Ana:hello").has(":sys78put1"));
  ASSERT_EQ(c.get(left.b, 1, 1).lines.size(), 1u);
  ASSERT_EQ(c.get(left.b, 1, 2).lines.size(), 0u);  // read: nothing held any more
  ASSERT_TRUE(c.put(unread.a, 1, "Ana:are you there?").has(":sys78put1"));
  EXPECT_EQ(c.request("?action=create_for_friend&nump=2").value(":sys15Por"),
            "* Too many games from your address. Try again later.");
  sleep_ms(4500);  // the quiet expiry and a sweep
  // The game nobody waits for is gone, and its creator's share came back.
  EXPECT_EQ(c.put(left.a, 2, "Ana:still here?").value(":sys15Por"), kGone);
  EXPECT_EQ(c.session("?action=create_for_friend&nump=2").player, 1);
  // The one holding a message not yet read waits for its reader (the idle expiry, an hour).
  EXPECT_EQ(c.get(unread.b, 1, 1).value(":sys69get1:sysNAR"), "Ana:are you there?");
}

// More games still waiting for their readers than one sweep removes, all idle longer than the
// game whose players left: it goes at the quiet expiry all the same.
TEST_P(RelayExpiry, GamesHoldingUnreadMessagesDoNotHoldUpTheQuietOnes) {
  RelayProcess relay(args({"--quiet-expiry", "2", "--max-games-per-address", "0", "--requests-per-address", "0", "--new-games-burst", "600",
                           "--hold-ms", "200"}));
  Client c(relay.port(), false, "127.0.0.2");
  for (int k = 0; k < 520; ++k) {
    Seat a = c.session("?action=create_for_friend&nump=2");
    Reply r = c.put(a, 1, "Ana:are you there?");
    ASSERT_TRUE(r.has(":sys78put1")) << k << r.raw;
  }
  sleep_ms(1100);  // a later time of last activity than every one of them
  PrivatePair left = private_pair(c);
  ASSERT_TRUE(c.put(left.a, 1, "Ana:bye").has(":sys78put1"));
  ASSERT_EQ(c.get(left.b, 1, 2).lines.size(), 0u);  // Bo had it: nothing held any more
  sleep_ms(4500);
  EXPECT_EQ(c.put(left.a, 2, "Ana:still here?").value(":sys15Por"), kGone);
}

TEST_P(RelayExpiry, RefusedRequestsDoNotKeepAGameAlive) {
  RelayProcess relay(args({"--idle-expiry", "2", "--hold-ms", "200"}));
  Client c(relay.port(), false, "127.0.0.2");
  PrivatePair game = private_pair(c);
  ASSERT_TRUE(c.put(game.a, 1, "Ana:hello").has(":sys78put1"));
  // For five seconds only refused posts: out of order, and a wrong code.
  auto start = std::chrono::steady_clock::now();
  while (ms_since(start) < 5000) {
    const std::string refused = c.put(game.a, 5, "Ana:skipped").value(":sys15Por");
    EXPECT_TRUE(refused == "* Message out of order." || refused == kGone) << refused;
    EXPECT_EQ(c.put(Seat{game.a.game_id, 1, "wrong"}, 2, "x").value(":sys15Por"), kGone);
    sleep_ms(200);
  }
  EXPECT_EQ(c.put(game.a, 2, "Ana:back").value(":sys15Por"), kGone);
}

TEST_P(RelayExpiry, ARestartDoesNotGiveAGameANewIdleTime) {
  const std::vector<std::string> relay_args = args({"--idle-expiry", "4", "--hold-ms", "200"});
  PrivatePair game, fresh;
  {
    RelayProcess relay(relay_args);
    Client c(relay.port(), false, "127.0.0.2");
    game = private_pair(c);
    ASSERT_TRUE(c.put(game.a, 1, "Ana:hello").has(":sys78put1"));
    EXPECT_EQ(relay.terminate(), 0);
  }
  sleep_ms(3000);
  RelayProcess relay(relay_args);
  Client c(relay.port(), false, "127.0.0.2");
  fresh = private_pair(c);
  // Idle for four seconds in all (three of them while the relay was down): gone at the next
  // sweep; a game made after the restart stays.
  sleep_ms(3000);
  EXPECT_EQ(c.put(game.a, 2, "Ana:back").value(":sys15Por"), kGone);
  EXPECT_TRUE(c.put(fresh.a, 1, "Ana:new").has(":sys78put1"));
}

INSTANTIATE_TEST_SUITE_P(Stores, RelayExpiry, testing::Values(Store::Sqlite, Store::Redis), store_name);
