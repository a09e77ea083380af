// Two relay instances sharing one redis-server started by the test on a free loopback port.
#include "relay_client.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <iostream>
#include <thread>

using namespace relaytest;

namespace {

std::vector<std::string> redis_args(const RedisServer& redis, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"--redis", redis.url(), "--log-level", "warn"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

}  // namespace

TEST(RelayRedis, TwoInstancesShareGamesAndWakeEachOthersPolls) {
  TempDir dir;
  RedisServer redis(dir.path.string());
  // The longest hold that fits the watchdog period: a poll woken by the post is told from one
  // that ran out its hold by what it brings.
  RelayProcess one(redis_args(redis, {"--hold-ms", "3700"}));
  RelayProcess two(redis_args(redis, {"--hold-ms", "3700"}));
  Client c1(one.port()), c2(two.port(), true);
  Seat a = c1.session("?action=create_for_friend&nump=3");
  ASSERT_EQ(a.player, 1);
  Seat b = c2.session("?action=join_with_friend&game_id=" + a.game_id);
  EXPECT_EQ(b.player, 2);
  EXPECT_EQ(b.game_id, a.game_id);
  Seat d = c1.session("?action=join_with_friend&game_id=" + a.game_id);
  EXPECT_EQ(d.player, 3);
  EXPECT_EQ(c2.request("?action=join_with_friend&game_id=" + a.game_id).value(":sys15Por"), "* There is no game to join with this GameID.");

  // A poll held by instance two is answered by a post to instance one, and the other way round.
  for (int round = 1; round <= 3; ++round) {
    auto start = std::chrono::steady_clock::now();
    auto poll = std::async(std::launch::async, [&] { return c2.get(b, 1, round); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(c1.put(a, round, "move " + std::to_string(round)).has(":sys78put" + std::to_string(round)));
    Reply r = poll.get();
    EXPECT_LT(ms_since(start), 4000);
    ASSERT_EQ(r.lines.size(), 1u) << r.raw;
    EXPECT_EQ(r.lines[0], ":sys69get" + std::to_string(round) + ":sysNARmove " + std::to_string(round));

    auto back = std::async(std::launch::async, [&] { return c1.get(a, 2, round); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(c2.put(b, round, "reply " + std::to_string(round)).has(":sys78put" + std::to_string(round)));
    r = back.get();
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], ":sys69get" + std::to_string(round) + ":sysNARreply " + std::to_string(round));
  }
  // A repeated post on the other instance is acknowledged and not stored twice.
  EXPECT_TRUE(c2.put(a, 3, "move 3").has(":sys78put3"));
  Reply all = c1.get(d, 1, 1);
  EXPECT_EQ(all.lines.size(), 3u);
  // Codes are checked across instances too.
  EXPECT_TRUE(c2.get(Seat{a.game_id, 1, b.code}, 2, 1).has(":sys15Por"));
}

TEST(RelayRedis, StrangersAreMatchedAcrossInstances) {
  TempDir dir;
  RedisServer redis(dir.path.string());
  RelayProcess one(redis_args(redis));
  RelayProcess two(redis_args(redis));
  Client c1(one.port()), c2(two.port());
  Seat a = c1.session("?action=join_with_stranger&nump=3&game_id=");
  Seat b = c2.session("?action=join_with_stranger&nump=3&game_id=");
  Seat x = c2.session("?action=join_with_stranger&nump=2&game_id=");
  Seat d = c1.session("?action=join_with_stranger&nump=3&game_id=");
  Seat y = c1.session("?action=join_with_stranger&nump=2&game_id=" + x.game_id);
  Seat z = c1.session("?action=join_with_stranger&nump=2&game_id=");
  EXPECT_EQ(a.player, 1);
  EXPECT_EQ(b.player, 2);
  EXPECT_EQ(d.player, 3);
  EXPECT_EQ(b.game_id, a.game_id);
  EXPECT_EQ(d.game_id, a.game_id);
  EXPECT_NE(y.game_id, x.game_id);  // not back into his previous game
  EXPECT_EQ(z.game_id, x.game_id);
  EXPECT_EQ(z.player, 2);
  Seat e = c2.session("?action=join_with_stranger&nump=3&game_id=");
  EXPECT_NE(e.game_id, a.game_id);
  EXPECT_EQ(e.player, 1);
  // A finished game takes no friend; limits hold across instances.
  Seat f = c1.session("?action=create_for_friend&nump=4");
  EXPECT_TRUE(c1.put(f, 1, "Server:quit").has(":sys78put1"));
  EXPECT_EQ(c2.request("?action=join_with_friend&game_id=" + f.game_id).value(":sys15Por"), "* There is no game to join with this GameID.");
  std::string metrics = exchange(two.port(), "GET /metrics HTTP/1.0\r\n\r\n");
  EXPECT_NE(metrics.find("zokdorv_relay_games 5\n"), std::string::npos) << metrics;
  std::string health = exchange(one.port(), "GET /health HTTP/1.0\r\n\r\n");
  EXPECT_NE(health.find("200 OK"), std::string::npos);
}

TEST(RelayRedis, AnInstanceKilledMidGameLosesNothing) {
  TempDir dir;
  RedisServer redis(dir.path.string());
  auto one = std::make_unique<RelayProcess>(redis_args(redis, {"--hold-ms", "300"}));
  RelayProcess two(redis_args(redis, {"--hold-ms", "300"}));
  Client c1(one->port()), c2(two.port());
  Seat a = c1.session("?action=create_for_friend&nump=2");
  Seat b = c1.session("?action=join_with_friend&game_id=" + a.game_id);
  for (int n = 1; n <= 10; ++n) {
    std::string message = "m";
    message += std::to_string(n);
    ASSERT_TRUE(c1.put(a, n, message).has(":sys78put"));
  }
  one->kill_hard();
  Reply r = c2.get(b, 1, 1);
  EXPECT_EQ(r.lines.size(), 10u);
  EXPECT_TRUE(c2.put(a, 11, "m11").has(":sys78put11"));
  EXPECT_TRUE(c2.get(b, 3, 1).lines.empty());  // a player the game does not have
}

TEST(RelayRedis, WhileRedisIsAwayPostsAndPollsAreRetriedNotEnded) {
  TempDir dir;
  RedisServer redis(dir.path.string());
  RelayProcess relay(redis_args(redis, {"--hold-ms", "300", "--log-level", "off"}));
  Client c(relay.port());
  Seat a = c.session("?action=create_for_friend&nump=2");
  Seat b = c.session("?action=join_with_friend&game_id=" + a.game_id);
  ASSERT_TRUE(c.put(a, 1, "m1").has(":sys78put1"));
  redis.kill();
  // A status other than 200 makes the game try again 300 ms later; :sys15Por would end its play.
  Reply put = c.put(a, 2, "m2");
  EXPECT_NE(put.status_line.find("503"), std::string::npos) << put.raw;
  EXPECT_FALSE(put.has(":sys15Por"));
  Reply get = c.get(b, 1, 1);
  EXPECT_NE(get.status_line.find("503"), std::string::npos) << get.raw;
  EXPECT_FALSE(get.has(":sys15Por"));
  std::string health = exchange(relay.port(), "GET /health HTTP/1.0\r\n\r\n");
  EXPECT_NE(health.find("503"), std::string::npos);
}

TEST(RelayRedis, AHungRedisLeavesTheRelayResponsiveUntilItAnswersAgain) {
  TempDir dir;
  RedisServer redis(dir.path.string());
  std::string log = dir.file("relay.log");
  RelayProcess relay(redis_args(redis, {"--hold-ms", "300", "--threads", "2"}), "", log);
  Client c(relay.port());
  Seat a = c.session("?action=create_for_friend&nump=2");
  Seat b = c.session("?action=join_with_friend&game_id=" + a.game_id);
  ASSERT_TRUE(c.put(a, 1, "m1").has(":sys78put1"));

  redis.pause();
  auto paused = std::chrono::steady_clock::now();
  // The players' games keep posting and polling meanwhile, 16 at a time, each again 300 ms after
  // its answer, for 4 s.
  std::atomic<int> answered{0}, ok{0};  // ok: acknowledged or delivered
  std::vector<std::thread> games;
  for (int k = 0; k < 16; ++k)
    games.emplace_back([&, k] {
      Client g(relay.port());
      while (ms_since(paused) < 4000) {
        Reply r = k % 2 ? g.put(a, 2, "m2") : g.get(b, 1, 2);
        answered++;
        if (r.has(":sys78put") || r.has(":sys69get")) ok++;  // a poll may end empty after its hold
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
    });
  // /health and the directory file keep answering: /health says 503 once the relay noticed.
  bool unhealthy = false, silent = false;
  double slowest_health_ms = 0;
  while (!silent && ms_since(paused) < 3500) {
    auto t = std::chrono::steady_clock::now();
    std::string health = exchange(relay.port(), "GET /health HTTP/1.0\r\n\r\n", 5000);
    slowest_health_ms = std::max(slowest_health_ms, ms_since(t));
    if (health.find(" 503 ") != std::string::npos) unhealthy = true;
    silent = health.empty() || !parse_reply(exchange(relay.port(), directory_request("127.0.0.1"), 5000)).ok;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (auto& t : games) t.join();
  ASSERT_FALSE(silent) << "no answer while Redis hangs";
  EXPECT_TRUE(unhealthy);
  EXPECT_EQ(ok.load(), 0);
  EXPECT_GT(answered.load(), 16 * 4);  // every game got answers, more than one each
  std::cout << "slowest /health while Redis hung: " << slowest_health_ms << " ms; " << answered.load()
            << " requests answered, none acknowledged or delivered\n";

  redis.resume();
  bool healthy = false;
  for (auto t = std::chrono::steady_clock::now(); !healthy && ms_since(t) < 15000;) {
    healthy = exchange(relay.port(), "GET /health HTTP/1.0\r\n\r\n").find(" 200 ") != std::string::npos;
    if (!healthy) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(healthy);
  EXPECT_TRUE(c.put(a, 2, "m2").has(":sys78put2"));
  // The polls for number 2 that Redis took once it answered again said that m1 arrived: it is
  // gone, and m2 is there.
  EXPECT_EQ(c.get(b, 1, 2).lines, std::vector<std::string>{":sys69get2:sysNARm2"});

  // The outage is in the log in a few lines, not in one per failed request.
  relay.terminate();
  std::ifstream in(log);
  int errors = 0;
  std::string text, line;
  while (std::getline(in, line)) {
    if (line.find(" error ") != std::string::npos) errors++;
    text += line + "\n";
  }
  EXPECT_GE(errors, 1) << text;
  EXPECT_LE(errors, 12) << text;
  EXPECT_NE(text.find("redis: answering again"), std::string::npos) << text;
}

TEST(RelayRedis, AMessageLeavesRedisOnceEveryOtherPlayerHasPolledPastIt) {
  TempDir dir;
  RedisServer redis(dir.path.string());
  RelayProcess relay(redis_args(redis, {"--hold-ms", "200"}));
  Client c(relay.port());
  Seat a = c.session("?action=create_for_friend&nump=3");
  Seat b = c.session("?action=join_with_friend&game_id=" + a.game_id);
  for (std::string n : {"1", "2", "3"}) ASSERT_TRUE(c.put(a, std::stoi(n), "m" + n).has(":sys78put"));
  auto held = [&] {
    std::string r = exchange(redis.port(), "LLEN zr:msgs:" + a.game_id + ":1\r\nQUIT\r\n", 2000);
    return r.substr(0, r.find("\r\n"));
  };
  EXPECT_TRUE(c.get(b, 1, 4).lines.empty());
  EXPECT_EQ(held(), ":3");  // the third seat is still free
  Seat d = c.session("?action=join_with_friend&game_id=" + a.game_id);
  EXPECT_EQ(c.get(d, 1, 1).lines.size(), 3u);
  EXPECT_EQ(c.get(d, 1, 3).lines, std::vector<std::string>{":sys69get3:sysNARm3"});
  EXPECT_EQ(held(), ":1");
  EXPECT_TRUE(c.get(d, 1, 1).lines.empty());  // a late copy of an old poll
  EXPECT_TRUE(c.put(a, 2, "m2").has(":sys78put2"));
  EXPECT_TRUE(c.put(a, 4, "m4").has(":sys78put4"));
  EXPECT_EQ(c.get(b, 1, 4).lines, std::vector<std::string>{":sys69get4:sysNARm4"});
  EXPECT_TRUE(c.get(d, 1, 5).lines.empty());
  EXPECT_TRUE(c.get(b, 1, 5).lines.empty());
  EXPECT_EQ(held(), ":0");
  EXPECT_TRUE(c.put(a, 5, "m5").has(":sys78put5"));
  EXPECT_EQ(c.get(d, 1, 5).lines, std::vector<std::string>{":sys69get5:sysNARm5"});
}
