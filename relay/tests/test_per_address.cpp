// Each client address's fair share, against a real relay: the test acts as several clients by
// connecting from 127.0.0.2, 127.0.0.3 ...
#include "relay_client.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

using namespace relaytest;

namespace {

const std::string kCannotJoin = "* There is no game to join with this GameID.";

// A request of the game with one more header line, as a reverse proxy passes it on.
std::string with_header(const std::string& request, const std::string& header) {
  std::size_t end = request.find("\r\n") + 2;
  return request.substr(0, end) + header + "\r\n" + request.substr(end);
}

Reply forwarded_session(int port, const std::string& from, const std::string& query, const std::string& forwarded) {
  std::string request = get_request("/relay", query, "127.0.0.1");
  return parse_reply(exchange(port, with_header(request, "X-Forwarded-For: " + forwarded), 10000, from));
}

void send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += std::size_t(n);
  }
}

}  // namespace

TEST(RelayPerAddress, ASlowlorisFromOneAddressLeavesRoomForOthers) {
  TempDir dir;
  RelayProcess relay(store_args(dir, {"--max-connections", "64", "--max-connections-per-address", "16",
                                      "--request-timeout-ms", "60000", "--threads", "1"}));
  // 127.0.0.2 tries to hold every connection the relay allows, each with a request that never ends.
  std::vector<int> attack;
  for (int i = 0; i < 64; ++i) {
    int fd = connect_loopback(relay.port(), "127.0.0.2");
    ASSERT_GE(fd, 0);
    send_all(fd, "GET /relay?action=");
    attack.push_back(fd);
  }
  // All beyond its share are told so at once and closed.
  int refused = 0;
  auto start = std::chrono::steady_clock::now();
  std::vector<bool> done(attack.size());
  while (refused < 48 && ms_since(start) < 20000) {
    for (std::size_t i = 0; i < attack.size(); ++i) {
      if (done[i]) continue;
      pollfd p{attack[i], POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) continue;
      std::string got = read_until_closed(attack[i], 2000);
      done[i] = true;
      EXPECT_NE(got.find("503"), std::string::npos) << got;
      EXPECT_NE(got.find(":sys15Por* Too many connections from your address."), std::string::npos) << got;
      ++refused;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(refused, 48);

  // While it goes on opening more, a game from 127.0.0.3 is played as usual.
  std::atomic<bool> stop{false};
  std::atomic<int> attempts{0};
  std::thread more([&] {
    while (!stop && attempts < 2000) {
      int fd = connect_loopback(relay.port(), "127.0.0.2");
      if (fd >= 0) {
        send_all(fd, "GET /relay?action=");
        read_until_closed(fd, 1000);
        close(fd);
      }
      ++attempts;
    }
  });
  Client c(relay.port(), false, "127.0.0.3");
  Seat a = c.session("?action=create_for_friend&nump=2");
  Seat b = c.session("?action=join_with_friend&game_id=" + a.game_id);
  EXPECT_EQ(a.player, 1);
  EXPECT_EQ(b.player, 2);
  std::vector<double> times;
  for (int n = 1; n <= 10; ++n) {
    auto t = std::chrono::steady_clock::now();
    EXPECT_TRUE(c.put(a, n, "Ana:move " + std::to_string(n)).has(":sys78put" + std::to_string(n)));
    Reply got = c.get(b, 1, n);
    times.push_back(ms_since(t));
    ASSERT_EQ(got.lines.size(), 1u) << got.raw;
    EXPECT_EQ(got.lines[0], ":sys69get" + std::to_string(n) + ":sysNARAna:move " + std::to_string(n));
  }
  stop = true;
  more.join();
  std::sort(times.begin(), times.end());
  std::printf("post+poll from another address during the slowloris: median %.1f ms, slowest %.1f ms "
              "(%d more attempts of the attacker meanwhile)\n", times[times.size() / 2], times.back(), attempts.load());
  std::string metrics = exchange(relay.port(), "GET /metrics HTTP/1.0\r\n\r\n", 10000, "127.0.0.4");
  EXPECT_NE(metrics.find("zokdorv_relay_fair_share_refused_total{reason=\"connections\"}"), std::string::npos);
  for (int fd : attack) close(fd);
}

TEST(RelayPerAddress, TheRequestRateIsLimitedPerAddressWithAClearAnswer) {
  TempDir dir;
  RelayProcess relay(store_args(dir, {"--requests-per-address", "1"}));  // bursts of two
  int served = 0, limited = 0;
  std::string limited_raw;
  for (int i = 0; i < 20; ++i) {
    std::string raw = exchange(relay.port(), get_request("/relay", "?get_move=2_1_1&game_code=ABCDEFG_x", "h"), 10000,
                               "127.0.0.2");
    if (raw.rfind("HTTP/1.0 429 Too Many Requests\r\n", 0) == 0) {
      ++limited;
      limited_raw = raw;
    } else if (raw.rfind("HTTP/1.0 200 OK\r\n", 0) == 0) {
      ++served;
    }
  }
  EXPECT_EQ(served + limited, 20);
  EXPECT_GE(served, 2);
  EXPECT_GT(limited, 0);
  EXPECT_EQ(parse_reply(limited_raw).value(":sys15Por"), "* Too many requests from your address. Try again in a moment.");
  // A session request at the limit is answered so that the game shows why.
  Client c(relay.port(), false, "127.0.0.2");
  Reply session;
  for (int i = 0; i < 10 && !session.has(":sys15Por"); ++i) session = c.request("?action=create_for_friend&nump=2");
  EXPECT_EQ(session.status_line, "HTTP/1.0 200 OK");
  EXPECT_EQ(session.value(":sys15Por"), "* Too many requests from your address. Try again in a moment.");
  // Another address is served meanwhile.
  Client other(relay.port(), false, "127.0.0.3");
  EXPECT_EQ(other.session("?action=create_for_friend&nump=2").player, 1);
  // And the first again, once its bucket filled up.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(c.session("?action=create_for_friend&nump=2").player, 1);
}

TEST(RelayPerAddress, LiveGamesAndAutomaticSeatsPerAddressAreCapped) {
  TempDir dir;
  RelayProcess relay(store_args(dir, {"--max-games-per-address", "2", "--max-matching-per-address", "2",
                                      "--idle-expiry", "2", "--hold-ms", "200"}));
  Client c(relay.port(), false, "127.0.0.2");
  Seat kept = c.session("?action=create_for_friend&nump=2");
  Seat idle = c.session("?action=create_for_friend&nump=2");
  ASSERT_EQ(kept.player, 1);
  ASSERT_EQ(idle.player, 1);
  EXPECT_EQ(c.request("?action=create_for_friend&nump=2").value(":sys15Por"),
            "* Too many games from your address. Try again later.");
  // Joining a friend's game is not creating one.
  Client friends(relay.port(), false, "127.0.0.3");
  Seat theirs = friends.session("?action=create_for_friend&nump=2");
  EXPECT_EQ(c.session("?action=join_with_friend&game_id=" + theirs.game_id).player, 2);
  EXPECT_EQ(friends.session("?action=create_for_friend&nump=2").player, 1);

  EXPECT_EQ(c.session("?action=join_with_stranger&nump=3&game_id=").player, 1);
  EXPECT_EQ(c.session("?action=join_with_stranger&nump=3&game_id=").player, 2);
  EXPECT_EQ(c.request("?action=join_with_stranger&nump=3&game_id=").value(":sys15Por"),
            "* Too many automatic games from your address. Try again later.");

  // A game stops counting once nobody has used it for the idle expiry; one still polled counts on.
  auto start = std::chrono::steady_clock::now();
  while (ms_since(start) < 4500) c.get(kept, 2, 1);
  EXPECT_EQ(c.session("?action=create_for_friend&nump=2").player, 1);
  EXPECT_EQ(c.request("?action=create_for_friend&nump=2").value(":sys15Por"),
            "* Too many games from your address. Try again later.");
  EXPECT_EQ(c.session("?action=join_with_stranger&nump=3&game_id=").player, 1);
}

TEST(RelayPerAddress, RefusedJoinsLookTheSameAndAreThrottled) {
  TempDir dir;
  RelayProcess relay(store_args(dir, {"--join-refusals-per-address", "3", "--hold-ms", "200"}));
  Client owner(relay.port(), false, "127.0.0.4");
  Seat full = owner.session("?action=create_for_friend&nump=2");
  owner.session("?action=join_with_friend&game_id=" + full.game_id);
  Seat finished = owner.session("?action=create_for_friend&nump=3");
  ASSERT_TRUE(owner.put(finished, 1, "Ana:quit").has(":sys78put1"));
  Seat open = owner.session("?action=create_for_friend&nump=3");

  Client guesser(relay.port(), false, "127.0.0.2");
  std::vector<std::string> raws;
  for (const std::string& id : {std::string("ZZZZZZZ"), full.game_id, finished.game_id}) {
    Reply r = guesser.request("?action=join_with_friend&game_id=" + id);
    EXPECT_EQ(r.value(":sys15Por"), kCannotJoin) << id;
    raws.push_back(r.raw);
  }
  EXPECT_EQ(raws[0], raws[1]);
  EXPECT_EQ(raws[0], raws[2]);
  // Now even a GameID that exists is not tried.
  EXPECT_EQ(guesser.request("?action=join_with_friend&game_id=" + open.game_id).value(":sys15Por"),
            "* Too many attempts to join a game. Try again in a minute.");
  // Another address joins it; the seat was not given away.
  Client friend_(relay.port(), false, "127.0.0.3");
  EXPECT_EQ(friend_.session("?action=join_with_friend&game_id=" + open.game_id).player, 2);
  EXPECT_EQ(friend_.request("?action=join_with_friend&game_id=YYYYYYY").value(":sys15Por"), kCannotJoin);
}

TEST(RelayPerAddress, BehindATrustedProxyTheForwardedAddressGetsTheShare) {
  TempDir dir;
  RelayProcess relay(store_args(dir, {"--trusted-proxy", "127.0.0.2", "--max-games-per-address", "1"}));
  const std::string create = "?action=create_for_friend&nump=2";
  const std::string too_many = "* Too many games from your address. Try again later.";
  struct Step { const char* from; const char* forwarded; bool seated; };
  const std::vector<Step> steps = {
      {"127.0.0.2", "198.51.100.7", true},
      {"127.0.0.2", "198.51.100.7", false},
      {"127.0.0.2", "198.51.100.8", true},
      {"127.0.0.2", "198.51.100.7, 198.51.100.9", true},   // the proxy's own entry is the last
      {"127.0.0.2", "198.51.100.9, 198.51.100.7", false},  // the first is what the client wrote
      {"127.0.0.3", "198.51.100.20", true},                // not the proxy: its header counts for nothing
      {"127.0.0.3", "198.51.100.21", false},
      {"127.0.0.2", "198.51.100.7:5678", false},           // with its port, still 198.51.100.7
      {"127.0.0.2", "[2001:db8::1]:443", true},
      {"127.0.0.2", "[2001:db8::1]:444", false},           // the same client
      {"127.0.0.2", "2001:db8::2", false},                 // the same /64
  };
  for (const Step& s : steps) {
    Reply r = forwarded_session(relay.port(), s.from, create, s.forwarded);
    EXPECT_EQ(r.has(":sysgamecode"), s.seated) << s.from << " " << s.forwarded << "\n" << r.raw;
    if (!s.seated) {
      EXPECT_EQ(r.value(":sys15Por"), too_many) << s.from << " " << s.forwarded;
    }
  }
}

TEST(RelayPerAddress, TheDefaultsServeAClubBehindOneRouter) {
  TempDir dir;
  RelayProcess relay(store_args(dir));
  Client c(relay.port(), false, "127.0.0.2");
  // 48 private games of three and 24 automatic games of two, every machine behind 127.0.0.2.
  std::vector<std::vector<Seat>> games;
  for (int g = 0; g < 48; ++g) {
    Seat a = c.session("?action=create_for_friend&nump=3");
    ASSERT_EQ(a.player, 1) << "game " << g;
    Seat b = c.session("?action=join_with_friend&game_id=" + a.game_id);
    Seat d = c.session("?action=join_with_friend&game_id=" + a.game_id);
    ASSERT_EQ(d.player, 3) << "game " << g;
    games.push_back({a, b, d});
  }
  for (int g = 0; g < 24; ++g) {
    Seat a = c.session("?action=join_with_stranger&nump=2&game_id=");
    Seat b = c.session("?action=join_with_stranger&nump=2&game_id=");
    ASSERT_EQ(b.player, 2) << "automatic game " << g;
    ASSERT_EQ(a.game_id, b.game_id);
    games.push_back({a, b});
  }
  // Every machine holds a poll for each other player, all at once; none is refused, and each
  // brings that player's message. (The club's requests stay within the address's burst of
  // requests: a second look at every message would go beyond it on a fast machine.)
  std::vector<std::pair<int, std::string>> held;  // connection, the message it should bring
  for (auto& seats : games)
    for (auto& me : seats)
      for (auto& other : seats) {
        if (other.player == me.player) continue;
        int fd = connect_loopback(relay.port(), "127.0.0.2");
        ASSERT_GE(fd, 0);
        send_all(fd, get_request("/relay", "?get_move=" + std::to_string(other.player) + "_" + std::to_string(me.player) +
                                               "_1&game_code=" + me.game_id + "_" + me.code, "h"));
        held.emplace_back(fd, "player " + std::to_string(other.player));
      }
  EXPECT_EQ(held.size(), 48u * 6 + 24u * 2);
  for (auto& seats : games)
    for (auto& me : seats)
      EXPECT_TRUE(c.put(me, 1, "player " + std::to_string(me.player)).has(":sys78put1"));
  int delivered = 0;
  for (const auto& [fd, expected] : held) {
    Reply r = parse_reply(read_until_closed(fd, 10000));
    close(fd);
    delivered += r.ok && r.status_line == "HTTP/1.0 200 OK" && r.value(":sys69get1:sysNAR") == expected;
  }
  EXPECT_EQ(delivered, int(held.size()));
}

TEST(RelayPerAddress, AForwardedForThatNamesNoAddressIsRefusedNotChargedToTheProxy) {
  TempDir dir;
  const std::string log = dir.file("stderr.txt");
  RelayProcess relay(store_args(dir, {"--trusted-proxy", "127.0.0.2", "--max-games-per-address", "1"}), "", log);
  const std::string create = "?action=create_for_friend&nump=2";
  for (int i = 0; i < 20; ++i) {
    Reply r = forwarded_session(relay.port(), "127.0.0.2", create, i % 2 ? "unknown" : "198.51.100.7, _hidden");
    EXPECT_EQ(r.status_line, "HTTP/1.0 200 OK");
    EXPECT_EQ(r.value(":sys15Por"), "* The Game Server cannot tell your address.");
  }
  std::string raw = exchange(relay.port(), with_header(get_request("/relay", "?get_move=2_1_1&game_code=ABCDEFG_x", "h"),
                                                       "X-Forwarded-For: unknown"), 10000, "127.0.0.2");
  EXPECT_EQ(raw.rfind("HTTP/1.0 400 Bad Request\r\n", 0), 0u) << raw;
  // Nothing was charged to the proxy: its own request still opens its one game.
  Client proxy(relay.port(), false, "127.0.0.2");
  EXPECT_EQ(proxy.session(create).player, 1);
  // The warning is in the log, not once per request.
  relay.terminate();
  FILE* f = std::fopen(log.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  int warnings = 0;
  for (std::size_t at = 0; (at = text.find("names no address", at)) != std::string::npos; ++at) ++warnings;
  EXPECT_GE(warnings, 1) << text;
  EXPECT_LE(warnings, 3) << text;
}

TEST(RelayPerAddress, MetricsAreForThisMachineOrTheirOwnListenerOnly) {
  TempDir dir;
  auto metrics_status = [](int port, const std::string& from, const std::string& header = "") {
    std::string request = "GET /metrics HTTP/1.0\r\n" + header + "\r\n";
    std::string raw = exchange(port, request, 5000, from);
    return raw.substr(0, raw.find("\r\n"));
  };
  {
    RelayProcess relay(store_args(dir, {"--trusted-proxy", "127.0.0.2"}));
    EXPECT_EQ(metrics_status(relay.port(), "127.0.0.3"), "HTTP/1.0 200 OK");
    // A proxy on this machine passing on a stranger's request: not this machine asking.
    EXPECT_EQ(metrics_status(relay.port(), "127.0.0.2", "X-Forwarded-For: 198.51.100.7\r\n"), "HTTP/1.0 404 Not Found");
  }
  {
    RelayProcess relay(store_args(dir, {"--metrics-listen", "off"}));
    EXPECT_EQ(metrics_status(relay.port(), "127.0.0.3"), "HTTP/1.0 404 Not Found");
  }
  {
    const int own = free_port();
    RelayProcess relay(store_args(dir, {"--metrics-listen", "127.0.0.1:" + std::to_string(own)}));
    EXPECT_EQ(metrics_status(relay.port(), "127.0.0.3"), "HTTP/1.0 404 Not Found");
    EXPECT_EQ(metrics_status(own, "127.0.0.3"), "HTTP/1.0 200 OK");
    // That listener serves nothing of the game's.
    std::string raw = exchange(own, get_request("/relay", "?action=create_for_friend&nump=2", "h"), 5000);
    EXPECT_EQ(raw.rfind("HTTP/1.0 404 Not Found", 0), 0u) << raw;
  }
  std::string out;
  EXPECT_EQ(run_program({ZOKDORV_RELAY_PATH, "--metrics-listen", "everywhere"}, out), 2);
}
