// The relay at its capacity, against a real relay: newcomers are refused at the door with the
// line the game shows, while the games admitted before keep being served.
#include "relay_client.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace relaytest;

namespace {

const std::string kFull = "* The Game Server is full. Try again later.";

// A connection that holds its place: the start of a request that never ends.
int hold_connection(int port, const std::string& from) {
  int fd = connect_loopback(port, from);
  if (fd >= 0) send(fd, "GET /relay?act", 14, MSG_NOSIGNAL);
  return fd;
}

std::vector<Seat> game_of(Client& c, int players) {
  std::vector<Seat> seats = {c.session("?action=create_for_friend&nump=" + std::to_string(players))};
  for (int p = 2; p <= players; ++p) seats.push_back(c.session("?action=join_with_friend&game_id=" + seats[0].game_id));
  return seats;
}

}  // namespace

TEST(RelayCapacity, NewcomersAreToldTheServerIsFullWhileAdmittedGamesPlayOn) {
  TempDir dir;
  // 40 connections, 2 kept for newcomers: four games of three (9 each) are promised 36.
  RelayProcess relay(store_args(dir, {"--max-connections", "40", "--threads", "1", "--request-timeout-ms", "60000"}));
  Client club(relay.port(), false, "127.0.0.2");
  std::vector<std::vector<Seat>> games;
  for (int g = 0; g < 3; ++g) games.push_back(game_of(club, 3));
  // The fourth game: its creator is admitted; his friends join later, at capacity.
  Seat late = club.session("?action=create_for_friend&nump=3");
  ASSERT_EQ(late.player, 1);
  for (auto& seats : games) ASSERT_EQ(seats.back().player, 3);
  Client newcomer(relay.port(), false, "127.0.0.3");
  for (const char* query : {"?action=create_for_friend&nump=3", "?action=join_with_stranger&nump=2&game_id="}) {
    Reply r = newcomer.request(query);
    EXPECT_EQ(r.status_line, "HTTP/1.0 200 OK") << query;
    EXPECT_EQ(r.value(":sys15Por"), kFull) << query;
  }

  // Strangers take every connection not promised, and more keep coming from other addresses.
  std::vector<int> held;
  for (int i = 0; i < 12; ++i) held.push_back(hold_connection(relay.port(), "127.0.0." + std::to_string(10 + i)));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // A newcomer is refused at once with the line; a friend of an admitted game still joins.
  Reply r = newcomer.request("?action=create_for_friend&nump=2");
  EXPECT_EQ(r.status_line, "HTTP/1.0 200 OK");
  EXPECT_EQ(r.value(":sys15Por"), kFull);
  Seat friend1 = newcomer.session("?action=join_with_friend&game_id=" + late.game_id);
  EXPECT_EQ(friend1.player, 2);

  // Every seat of an admitted game holds a poll for each other player at once, and posts:
  // all of them are served.
  std::vector<std::pair<int, std::string>> polls;
  for (auto& seats : games)
    for (auto& me : seats)
      for (auto& other : seats) {
        if (other.player == me.player) continue;
        int fd = connect_loopback(relay.port(), "127.0.0.2");
        ASSERT_GE(fd, 0);
        std::string request = get_request("/relay", "?get_move=" + std::to_string(other.player) + "_" +
                                                         std::to_string(me.player) + "_1&game_code=" + me.game_id +
                                                         "_" + me.code, "h");
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        polls.emplace_back(fd, "player " + std::to_string(other.player));
      }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (auto& seats : games)
    for (auto& me : seats)
      EXPECT_TRUE(club.put(me, 1, "player " + std::to_string(me.player)).has(":sys78put1")) << me.player;
  int delivered = 0;
  for (auto& [fd, expected] : polls) {
    Reply got = parse_reply(read_until_closed(fd, 5000));
    close(fd);
    delivered += got.status_line == "HTTP/1.0 200 OK" && got.value(":sys69get1:sysNAR") == expected;
  }
  EXPECT_EQ(delivered, int(polls.size()));
  for (int fd : held) close(fd);
}

TEST(RelayCapacity, BeyondItsAddressShareASessionGetsALineAndASeatIsServed) {
  TempDir dir;
  RelayProcess relay(store_args(dir, {"--max-connections-per-address", "4", "--request-timeout-ms", "60000",
                                      "--hold-ms", "300"}));
  Client c(relay.port(), false, "127.0.0.2");
  PrivatePair game = private_pair(c);
  std::vector<int> held;
  for (int i = 0; i < 4; ++i) held.push_back(hold_connection(relay.port(), "127.0.0.2"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Reply r = c.request("?action=create_for_friend&nump=2");
  EXPECT_EQ(r.status_line, "HTTP/1.0 200 OK");
  EXPECT_EQ(r.value(":sys15Por"), "* Too many connections from your address.");
  // Any other request of a stranger is told with a status the game repeats.
  std::string raw = exchange(relay.port(), directory_request("h"), 3000, "127.0.0.2");
  EXPECT_EQ(raw.rfind("HTTP/1.0 503 ", 0), 0u) << raw;
  // The seats' requests are their game's, not their address's.
  EXPECT_TRUE(c.put(game.a, 1, "Ana:hello").has(":sys78put1"));
  EXPECT_EQ(c.get(game.b, 1, 1).value(":sys69get1:sysNAR"), "Ana:hello");
  for (int fd : held) close(fd);
}

TEST(RelayCapacity, NewGamesOpenAtABoundedRateFromAnyNumberOfAddresses) {
  TempDir dir;
  RelayProcess relay(store_args(dir, {"--new-games-per-minute", "1", "--new-games-burst", "4"}));
  Client first(relay.port(), false, "127.0.1.1");
  Seat waiting = first.session("?action=join_with_stranger&nump=2&game_id=");
  ASSERT_EQ(waiting.player, 1);
  int opened = 1;
  for (int a = 2; a <= 9; ++a) {
    Client c(relay.port(), false, "127.0.1." + std::to_string(a));
    Reply r = c.request("?action=create_for_friend&nump=2");
    if (r.has(":sysgamecode")) {
      ++opened;
    } else {
      EXPECT_EQ(r.status_line, "HTTP/1.0 200 OK");
      EXPECT_EQ(r.value(":sys15Por"), kFull);
    }
  }
  EXPECT_EQ(opened, 4);
  // Seats in games already open are no new games.
  Client stranger(relay.port(), false, "127.0.2.1");
  Seat matched = stranger.session("?action=join_with_stranger&nump=2&game_id=");
  EXPECT_EQ(matched.player, 2);
  EXPECT_EQ(matched.game_id, waiting.game_id);
  EXPECT_EQ(stranger.request("?action=join_with_stranger&nump=2&game_id=").value(":sys15Por"), kFull);
}

