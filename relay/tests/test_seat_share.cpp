// A seat's share of the messages not yet read by every other player, on both stores: a post
// beyond it waits (503, posted again by the game), reading gives the room back, a quit always
// goes in.
#include "seat_share.hpp"
#include "store_fixture.hpp"

#include <gtest/gtest.h>

using namespace relaytest;

namespace {

using RelaySeatShare = RelayStoreTest;

// Posts message as numbers first, first + 1, ... until one is not stored (at most limit);
// returns how many were, and the reply that was not.
int post_until_refused(Client& c, const Seat& seat, int first, const std::string& message, Reply& refused, int limit = 500) {
  for (int n = 0; n < limit; ++n) {
    Reply r = c.put(seat, first + n, message);
    if (!r.has(":sys78put" + std::to_string(first + n))) {
      refused = r;
      return n;
    }
  }
  return limit;
}

TEST_P(RelaySeatShare, PostsNobodyReadsWaitInTheSeatsShareAndAQuitStillGoesIn) {
  RelayProcess relay(args({"--max-messages", "32767", "--hold-ms", "200", "--requests-per-address", "0"}));
  Client c(relay.port());
  PrivatePair game = private_pair(c);
  const std::string message(150, 'm');
  const int fits = int(relay::kSeatMessageBytes / relay::message_bytes(message));

  Reply refused;
  int n = post_until_refused(c, game.a, 1, message, refused);
  EXPECT_EQ(n, fits);
  // Post again later: neither an end of his play nor a stored message.
  EXPECT_EQ(refused.status_line, "HTTP/1.0 503 Service Unavailable") << refused.raw;
  EXPECT_FALSE(refused.has(":sys15Por")) << refused.raw;
  EXPECT_EQ(c.put(game.a, n + 1, message).status_line, "HTTP/1.0 503 Service Unavailable");
  // His partner's moves are not held up.
  EXPECT_TRUE(c.put(game.b, 1, "Bo:hello").has(":sys78put1"));

  // Once the other player has polled past them, they give their room back, all of it.
  EXPECT_EQ(c.get(game.b, 1, 1).lines.size(), 16u);  // one reply's batch
  EXPECT_TRUE(c.get(game.b, 1, n + 1).lines.empty());
  int more = post_until_refused(c, game.a, n + 1, message, refused);
  EXPECT_EQ(more, fits);
  EXPECT_EQ(refused.status_line, "HTTP/1.0 503 Service Unavailable") << refused.raw;

  // With his share full, his quit still goes in, and the other player gets it after the rest.
  const int quit = n + more + 1;
  EXPECT_TRUE(c.put(game.a, quit, "Ana:quit").has(":sys78put" + std::to_string(quit)));
  EXPECT_TRUE(c.get(game.b, 1, quit - 1).has(":sys69get" + std::to_string(quit - 1)));
  EXPECT_EQ(c.get(game.b, 1, quit).lines, std::vector<std::string>{":sys69get" + std::to_string(quit) + ":sysNARAna:quit"});
}

INSTANTIATE_TEST_SUITE_P(Stores, RelaySeatShare, testing::Values(Store::Sqlite, Store::Redis), store_name);

}  // namespace
