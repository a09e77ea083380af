// The fair share per client address, in-process with a clock of the test's own.
#include "fair_share.hpp"

#include <gtest/gtest.h>

using namespace relay;
using Clock = FairShare::Clock;
using namespace std::chrono_literals;

namespace {

// make_address throws on text that does not parse, so every literal passed here must be a valid
// address.
AddressKey key(const char* text) { return address_key(boost::asio::ip::make_address(text)); }

// Builds a successful SessionResult for the given game id, player 1. settle_session counts live
// games by that id, so different ids count as different games.
SessionResult seated(const std::string& game_id) {
  SessionResult r;
  r.ok = true;
  r.game_id = game_id;
  r.player = 1;
  return r;
}

// Leaves ok at its default and sets only the reason. The join tests read reason back after
// settle_session to see whether it was rewritten.
SessionResult refused(const std::string& reason) {
  SessionResult r;
  r.reason = reason;
  return r;
}

}  // namespace

TEST(RelayFairShare, AnIPv4AddressOrAnIPv6NetworkIsOneClient) {
  // The cases show that a v4-mapped IPv6 address keys as its IPv4 form. IPv6 addresses agreeing in
  // their first four groups share a key, and those differing in the fourth do not. The IPv6 and
  // IPv4 loopbacks stay apart.
  struct Case { const char *a, *b; bool same; };
  for (const Case& c : {Case{"10.1.2.3", "::ffff:10.1.2.3", true}, Case{"10.1.2.3", "10.1.2.4", false},
                        Case{"2001:db8:1:2::5", "2001:db8:1:2:abcd:ef01:2345:6789", true},
                        Case{"2001:db8:1:2::5", "2001:db8:1:3::5", false}, Case{"::1", "127.0.0.1", false}})
    EXPECT_EQ(key(c.a) == key(c.b), c.same) << c.a << " " << c.b;
}

TEST(RelayFairShare, TheClientBehindATrustedProxyIsTheLastForwardedAddress) {
  const std::vector<Address> proxies = {boost::asio::ip::make_address("127.0.0.2")};
  const Address proxy = boost::asio::ip::make_address("127.0.0.2");
  const Address stranger = boost::asio::ip::make_address("127.0.0.3");
  // client "": refused, neither charged to the proxy nor to anybody else.
  struct Case { Address peer; const char* header; const char* client; };
  // The last element of the forwarded list is the one taken. A port is only split off an IPv4
  // address or a bracketed IPv6 one. Any element that does not parse, or is empty, fails the whole
  // header.
  for (const Case& c : {Case{proxy, "198.51.100.7", "198.51.100.7"},
                        Case{proxy, "10.0.0.1, 198.51.100.7", "198.51.100.7"},  // the client may write the first
                        Case{proxy, " 10.0.0.1 ,  2001:db8::1 ", "2001:db8::1"},
                        Case{proxy, "[2001:db8::1]", "2001:db8::1"},
                        Case{proxy, "203.0.113.7:5678", "203.0.113.7"},
                        Case{proxy, "10.0.0.1, [2001:db8::1]:443", "2001:db8::1"},
                        Case{proxy, "::ffff:198.51.100.7", "198.51.100.7"},
                        Case{proxy, "2001:db8::1:443", "2001:db8::1:443"},  // no brackets: all of it is the address
                        Case{proxy, "198.51.100.7, garbage", ""},
                        Case{proxy, "unknown", ""},
                        Case{proxy, "198.51.100.7,", ""},
                        Case{proxy, "203.0.113.7:", ""},
                        Case{proxy, "203.0.113.7:x80", ""},
                        Case{proxy, "[2001:db8::1", ""},
                        Case{proxy, "[2001:db8::1]443", ""},
                        Case{proxy, "[2001:db8::1]:", ""},
                        Case{proxy, "", "127.0.0.2"},  // the proxy's own request
                        Case{stranger, "198.51.100.7", "127.0.0.3"},  // only the proxy is believed
                        Case{stranger, "unknown", "127.0.0.3"},
                        Case{boost::asio::ip::make_address("::ffff:127.0.0.2"), "198.51.100.7", "198.51.100.7"}}) {
    Address client;
    const bool ok = client_address(c.peer, c.header, proxies, client);
    // A case expects success exactly when its client text is non-empty. client is only compared
    // when the call succeeds.
    EXPECT_EQ(ok, *c.client != '\0') << c.header;
    if (ok) {
      EXPECT_EQ(client.to_string(), c.client) << c.header;
    }
  }
}

// With a cap of 2: a's third open is refused, b counts on its own, and closing one of a's
// connections frees a place. The proxy's five opens pass false and are not capped. Moving one to a
// fails because a is full again. The first move to b fills b, so the second is refused, giving 3
// refusals in all.
TEST(RelayFairShare, ConnectionsPerAddress) {
  FairShareLimits limits;
  limits.connections = 2;
  FairShare fair(limits);
  const AddressKey a = key("127.0.0.2"), b = key("127.0.0.3"), proxy = key("127.0.0.9");
  EXPECT_TRUE(fair.open_connection(a));
  EXPECT_TRUE(fair.open_connection(a));
  EXPECT_FALSE(fair.open_connection(a));
  EXPECT_TRUE(fair.open_connection(b));
  fair.close_connection(a);
  EXPECT_TRUE(fair.open_connection(a));
  // A proxy's connections are not capped; moved to a client, they count for that client.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(fair.open_connection(proxy, false));
  EXPECT_FALSE(fair.move_connection(proxy, a));
  EXPECT_TRUE(fair.move_connection(proxy, b));
  EXPECT_FALSE(fair.move_connection(proxy, b));
  EXPECT_EQ(fair.refused_connections.load(), 3u);
}

// With 10 a second and a bucket of 20, 30 tries at t take 20 and refuse 10. Half a second refills
// 5 (25 refused), and 100 s refills only up to 20 (10 refused). That makes 10 + 25 + 10.
TEST(RelayFairShare, RequestRateIsATokenBucketPerAddress) {
  FairShareLimits limits;
  limits.requests_per_second = 10;  // bursts of 20
  FairShare fair(limits);
  const AddressKey a = key("127.0.0.2"), b = key("127.0.0.3");
  const auto t = Clock::now();
  int taken = 0;
  for (int i = 0; i < 30; ++i) taken += fair.take_request(a, t);
  EXPECT_EQ(taken, 20);
  EXPECT_TRUE(fair.take_request(b, t));
  taken = 0;
  for (int i = 0; i < 30; ++i) taken += fair.take_request(a, t + 500ms);
  EXPECT_EQ(taken, 5);
  taken = 0;
  for (int i = 0; i < 30; ++i) taken += fair.take_request(a, t + 100s);
  EXPECT_EQ(taken, 20);  // never more than the bucket holds
  EXPECT_EQ(fair.refused_requests.load(), 10u + 25u + 10u);
}

// Two games and one automatic seat per address. A result that the store refused leaves nothing
// counted. With an idle expiry of an hour, the sweep at 61 min drops GAMEBBB and GAMECCC, last
// active at t. It keeps GAMEAAA, active 11 minutes before.
TEST(RelayFairShare, GamesAndAutomaticSeatsCountWhileTheirGameIsLive) {
  FairShareLimits limits;
  limits.games = 2;
  limits.matching = 1;
  limits.idle_expiry_seconds = 3600;
  FairShare fair(limits);
  const AddressKey a = key("127.0.0.2"), b = key("127.0.0.3");
  const auto t = Clock::now();
  for (const char* id : {"GAMEAAA", "GAMEBBB"}) {
    ASSERT_TRUE(fair.admit_session(a, SessionKind::Create, t).empty());
    SessionResult r = seated(id);
    fair.settle_session(a, SessionKind::Create, r, t);
  }
  EXPECT_EQ(fair.admit_session(a, SessionKind::Create, t), kTooManyGames);
  EXPECT_TRUE(fair.admit_session(b, SessionKind::Create, t).empty());  // another address
  SessionResult full = refused("The Game Server is full. Try again later.");
  fair.settle_session(b, SessionKind::Create, full, t);  // the store refused: nothing counts
  EXPECT_TRUE(fair.admit_session(b, SessionKind::Create, t).empty());

  ASSERT_TRUE(fair.admit_session(a, SessionKind::Automatic, t).empty());
  SessionResult seat = seated("GAMECCC");
  fair.settle_session(a, SessionKind::Automatic, seat, t);
  EXPECT_EQ(fair.admit_session(a, SessionKind::Automatic, t), kTooManyMatching);

  // Played on: GAMEAAA stays live; the others went idle an hour ago.
  fair.game_active("GAMEAAA", t + 50min);
  fair.sweep(t + 61min);
  EXPECT_EQ(fair.games(), 1u);
  // This admission is not settled, yet the next one is refused. An admitted session already takes
  // its place before settle_session is called.
  EXPECT_TRUE(fair.admit_session(a, SessionKind::Create, t + 61min).empty());
  EXPECT_EQ(fair.admit_session(a, SessionKind::Create, t + 61min), kTooManyGames);
  EXPECT_TRUE(fair.admit_session(a, SessionKind::Automatic, t + 61min).empty());
  fair.sweep(t + 200min);
  EXPECT_EQ(fair.games(), 0u);
}

TEST(RelayFairShare, NetworksGetALargerButBoundedShare) {
  FairShareLimits limits;
  limits.games = 2;
  limits.connections = 2;
  FairShare fair(limits);
  const auto t = Clock::now();
  // Each client asks for three games: an address gets 2, an IPv6 /56 4, a /48 or an IPv4 /24 8.
  struct Case { const char* address; int games; };
  const std::vector<Case> cases = {
      {"2001:db8:0:100::1", 2}, {"2001:db8:0:101::1", 2}, {"2001:db8:0:102::1", 0},  // one /56
      {"2001:db8:0:200::1", 2}, {"2001:db8:0:300::1", 2}, {"2001:db8:0:400::1", 0},  // the /48
      {"2001:db8:1:100::1", 2},                                                   // another /48
      {"192.0.2.1", 2}, {"192.0.2.2", 2}, {"192.0.2.3", 2}, {"192.0.2.4", 2}, {"192.0.2.5", 0},
      {"198.51.100.1", 2},
  };
  int n = 0;
  for (const Case& c : cases) {
    int got = 0;
    for (int i = 0; i < 3; ++i) {
      if (!fair.admit_session(key(c.address), SessionKind::Create, t).empty()) continue;
      // n gives each admitted game its own id, so every settled game counts separately.
      SessionResult r = seated("GAME" + std::to_string(n++));
      fair.settle_session(key(c.address), SessionKind::Create, r, t);
      ++got;
    }
    EXPECT_EQ(got, c.games) << c.address;
  }
  // Connections are shared out the same way.
  int open = 0;
  // The connection cap of 2 gives the /24 a total of 8: .1 to .4 open 2 each of their 3 tries, and
  // .5 opens none.
  for (const char* a : {"192.0.2.1", "192.0.2.2", "192.0.2.3", "192.0.2.4", "192.0.2.5"})
    for (int i = 0; i < 3; ++i) open += fair.open_connection(key(a));
  EXPECT_EQ(open, 8);
  // Refused joins too: a hundred /64s of one /48 (each in a /56 of its own) guess four times as
  // often as one, not a hundred times.
  FairShareLimits join_limits;
  join_limits.join_refusals_per_minute = 3;
  FairShare joins(join_limits);
  int tried = 0;
  for (int net = 0; net < 100; ++net) {
    AddressKey k = key("2001:db8:7::1");
    // Changing this byte puts each of the hundred keys in a /56 of its own, all inside one /48.
    k[6] = (unsigned char)net;
    for (int i = 0; i < 3; ++i) {
      if (!joins.admit_session(k, SessionKind::Join, t).empty()) continue;
      SessionResult r = refused("Unknown GameID.");
      joins.settle_session(k, SessionKind::Join, r, t);
      ++tried;
    }
  }
  // Three refusals a minute per address, times the /48's share of four, is 12.
  EXPECT_EQ(tried, 12);
}

TEST(RelayFairShare, RefusedJoinsLookAlikeAndAreThrottled) {
  FairShareLimits limits;
  limits.join_refusals_per_minute = 3;
  FairShare fair(limits);
  const AddressKey a = key("127.0.0.2"), b = key("127.0.0.3");
  const auto t = Clock::now();
  // Joins that succeed cost nothing.
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(fair.admit_session(a, SessionKind::Join, t).empty());
    SessionResult r = seated("GAMEAAA");
    fair.settle_session(a, SessionKind::Join, r, t);
  }
  // All three store reasons come back as kCannotJoin, so a caller cannot tell an unknown game from
  // a full or finished one.
  for (const char* reason : {"Unknown GameID.", "This game is full.", "This game is finished."}) {
    ASSERT_TRUE(fair.admit_session(a, SessionKind::Join, t).empty());
    SessionResult r = refused(reason);
    fair.settle_session(a, SessionKind::Join, r, t);
    EXPECT_EQ(r.reason, kCannotJoin) << reason;
  }
  // The next attempt is refused before the store is asked, whatever the GameID.
  EXPECT_EQ(fair.admit_session(a, SessionKind::Join, t), kTooManyJoinAttempts);
  EXPECT_TRUE(fair.admit_session(b, SessionKind::Join, t).empty());
  // 20 s refills one attempt at a rate of 3 a minute. That admission is not settled, so the next
  // one is refused again.
  EXPECT_TRUE(fair.admit_session(a, SessionKind::Join, t + 20s).empty());
  EXPECT_EQ(fair.admit_session(a, SessionKind::Join, t + 20s), kTooManyJoinAttempts);
  // A store that is away is no guess.
  SessionResult away = refused("The Game Server's store is unavailable.");
  // Another 20 s gives one attempt. Because the store-unavailable result is not rewritten, and the
  // attempt after it is still admitted, that result took nothing from the allowance.
  EXPECT_TRUE(fair.admit_session(a, SessionKind::Join, t + 40s).empty());
  fair.settle_session(a, SessionKind::Join, away, t + 40s);
  EXPECT_NE(away.reason, kCannotJoin);
  EXPECT_TRUE(fair.admit_session(a, SessionKind::Join, t + 40s).empty());
  EXPECT_EQ(fair.refused_joins.load(), 3u);
}

// Holds a table cap of 1024 against 100,000 distinct keys and checks that the cap does not drop an
// address that still holds an open connection.
TEST(RelayFairShare, TheAddressTableStaysBoundedAndKeepsWhatHoldsSomething) {
  FairShareLimits limits;
  limits.connections = 1;
  limits.max_addresses = 1024;
  FairShare fair(limits);
  const AddressKey holder = key("127.0.0.2");
  ASSERT_TRUE(fair.open_connection(holder));
  const auto t = Clock::now();
  // 100,000 addresses (a /48 of IPv6 networks) make one request each.
  for (unsigned i = 0; i < 100000; ++i) {
    AddressKey k{};
    k[0] = 0x20;
    k[1] = 0x01;
    // The low 24 bits of i go into bytes 5 to 7, so every key differs. Each request is one
    // microsecond later than the one before.
    k[5] = (unsigned char)(i >> 16);
    k[6] = (unsigned char)(i >> 8);
    k[7] = (unsigned char)i;
    fair.take_request(k, t + std::chrono::microseconds(i));
  }
  // The table may go at most 16 entries above max_addresses.
  EXPECT_LE(fair.addresses(), 1024u + 16u);
  // The holder's only allowed connection is still counted after the table was trimmed, so a second
  // one is refused.
  EXPECT_FALSE(fair.open_connection(holder));  // its open connection is still counted
  // By then every request bucket has refilled, so the sweep forgets all the addresses that hold
  // nothing and keeps only the holder.
  fair.sweep(t + 10s);  // every bucket full again: nothing left to remember but the holder
  EXPECT_EQ(fair.addresses(), 1u);
}
