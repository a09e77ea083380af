// What the operator meets: the log at info level, and the options refused at start.
#include "relay_client.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>

using namespace relaytest;

namespace {

// A relay whose standard error goes to log_path.
std::unique_ptr<RelayProcess> relay_logging_to(const std::string& log_path, std::vector<std::string> args) {
  int saved = dup(2);
  int fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, 2);
  close(fd);
  std::unique_ptr<RelayProcess> relay;
  try {
    relay = std::make_unique<RelayProcess>(std::move(args));
  } catch (...) {
    dup2(saved, 2);
    close(saved);
    throw;
  }
  dup2(saved, 2);
  close(saved);
  return relay;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string line_with(const std::string& log, const std::string& what) {
  std::size_t at = log.find(what);
  if (at == std::string::npos) return {};
  std::size_t begin = log.rfind('\n', at);
  begin = begin == std::string::npos ? 0 : begin + 1;
  return log.substr(begin, log.find('\n', at) - begin);
}

std::string tag_in(const std::string& line) {
  std::size_t at = line.find("game=");
  return at == std::string::npos ? std::string{} : line.substr(at + 5, 8);
}

struct Played {
  Seat a, b;
  std::string log;
};

// One short game with a chat line, a wrong GameID and a quit, logged at level.
Played play_logged(const TempDir& dir, const std::string& level) {
  std::string log_path = dir.file(level + ".log");
  auto relay = relay_logging_to(log_path, {"--store", dir.file(level + ".sqlite"), "--log-level", level, "--hold-ms", "200"});
  Client c(relay->port());
  Played p;
  p.a = c.session("?action=create_for_friend&nump=2");
  std::string lower = p.a.game_id;
  for (char& ch : lower) ch = char(std::tolower(ch));
  p.b = c.session("?action=join_with_friend&game_id=" + lower);
  c.request("?action=join_with_friend&game_id=QWERTY2");
  c.put(p.a, 1, "Ana:Meet me at Lipa street 12");
  c.get(p.b, 1, 1);
  c.put(p.a, 2, "Ana:quit");
  c.request("?action=join_with_stranger&nump=2&game_id=" + p.a.game_id);
  relay->terminate();
  p.log = read_file(log_path);
  return p;
}

}  // namespace

TEST(RelayOperator, TheInfoLogHoldsNeitherMessagesNorGameIds) {
  TempDir dir;
  Played p = play_logged(dir, "info");
  ASSERT_EQ(p.b.player, 2);
  std::string lower = p.a.game_id;
  for (char& ch : lower) ch = char(std::tolower(ch));
  for (const std::string& secret : {p.a.game_id, lower, std::string("QWERTY2"), std::string("Lipa"),
                                    std::string("Meet"), std::string("Ana"), p.a.code, p.b.code})
    EXPECT_EQ(p.log.find(secret), std::string::npos) << secret << " in\n" << p.log;
  // One game can still be followed: its requests carry the same tag.
  std::string tag = tag_in(line_with(p.log, "put_move=1_1 "));
  ASSERT_EQ(tag.size(), 8u) << p.log;
  EXPECT_EQ(tag_in(line_with(p.log, "get_move=1_2_1 ")), tag);
  EXPECT_EQ(tag_in(line_with(p.log, "action=join_with_friend game=" + tag)), tag);
  EXPECT_NE(line_with(p.log, "action=create_for_friend").find("game " + tag + " player 1"), std::string::npos) << p.log;
  EXPECT_EQ(tag_in(line_with(p.log, "join_with_stranger")), tag);  // the previous GameID, tagged too
  EXPECT_NE(tag_in(line_with(p.log, "QWERTY2")), tag);
}

TEST(RelayOperator, TheDebugLogShowsTheRequests) {
  TempDir dir;
  Played p = play_logged(dir, "debug");
  EXPECT_NE(p.log.find("game_id=QWERTY2"), std::string::npos) << p.log;
  EXPECT_NE(p.log.find("game_code=" + p.a.game_id + "_***"), std::string::npos) << p.log;
  EXPECT_EQ(p.log.find(p.a.code), std::string::npos);  // codes never
}

TEST(RelayOperator, TheClosureNoticeReachesTheGameInWindows1250) {
  TempDir dir;
  RelayProcess relay(store_args(dir, {"--closure-notice", "Zatvoreno do petka: \xC4\x8D\xC4\x87\xC5\xBE\xC5\xA1\xC4\x91"}));
  std::string raw = exchange(relay.port(), directory_request("127.0.0.1"));
  EXPECT_NE(raw.find("DRVGS5P#Zatvoreno do petka: \xE8\xE6\x9E\x9A\xF0@\n"), std::string::npos) << raw;
  // A character the code page lacks is refused at start. The listen address is one the relay
  // cannot use, so that a relay that wrongly starts ends at once.
  std::string out;
  EXPECT_EQ(run_program({ZOKDORV_RELAY_PATH, "--listen", "256.0.0.1", "--closure-notice", "Closed \xE2\x98\x85"}, out), 2);
  EXPECT_NE(out.find("--closure-notice"), std::string::npos) << out;
  EXPECT_NE(out.find("\xE2\x98\x85"), std::string::npos) << out;
}

TEST(RelayOperator, AHoldThatDoesNotFitTheWatchdogPeriodIsRefusedAtStart) {
  struct Case { std::vector<std::string> args; std::string hold, step; };
  for (const Case& c : {Case{{"--hold-ms", "4000"}, "4000", "9"},
                        Case{{"--poll-step", "3", "--hold-ms", "2500"}, "2500", "3"},
                        Case{{"--hold-ms", "2500", "--poll-step", "5"}, "2500", "5"}}) {
    std::vector<std::string> args = {ZOKDORV_RELAY_PATH, "--listen", "256.0.0.1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string out;
    EXPECT_EQ(run_program(args, out), 2) << out;
    EXPECT_NE(out.find("--hold-ms " + c.hold), std::string::npos) << out;
    EXPECT_NE(out.find("--poll-step " + c.step), std::string::npos) << out;
  }
  TempDir dir;
  RelayProcess fits(store_args(dir, {"--poll-step", "3", "--hold-ms", "700"}));
  EXPECT_GT(fits.port(), 0);
}

// Standard error a pipe nobody reads (a terminal paused with Ctrl-S, a stuck log collector):
// the relay goes on answering; the lines that did not fit are counted and, once the pipe is
// read again, a line says how many were dropped.
TEST(RelayOperator, AStandardErrorNobodyReadsNeverStopsTheRelay) {
  TempDir dir;
  std::string fifo = dir.file("stderr");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // held, not read until the end
  ASSERT_GE(reader, 0);
  RelayProcess relay({"--store", dir.file("relay.sqlite"), "--log-level", "debug", "--requests-per-address", "0"},
                     "", fifo);
  // Each request logs a line of about 260 bytes: 5000 of them are 20 times what the pipe holds
  // and beyond the relay's queue.
  std::string health = "GET /health?" + std::string(200, 'x') + " HTTP/1.0\r\n\r\n";
  int answered = 0;
  for (; answered < 5000; ++answered) {
    std::string got = exchange(relay.port(), health, 3000);
    if (got.rfind("HTTP/1.0 200 OK", 0) != 0) break;
  }
  EXPECT_EQ(answered, 5000);
  std::string metrics = exchange(relay.port(), "GET /metrics HTTP/1.0\r\n\r\n", 3000);
  std::size_t at = metrics.find("\nzokdorv_relay_log_lines_dropped_total ");
  ASSERT_NE(at, std::string::npos) << metrics;
  EXPECT_GT(std::stoull(metrics.substr(at + 39)), 0u);
  // Read again: the count shows in the log (bounded wait, a request now and then for new lines).
  std::string log;
  auto start = std::chrono::steady_clock::now();
  while (log.find("line(s) dropped") == std::string::npos && ms_since(start) < 10000) {
    char buffer[65536];
    ssize_t n = read(reader, buffer, sizeof buffer);
    if (n > 0) {
      log.append(buffer, std::size_t(n));
      continue;
    }
    exchange(relay.port(), "GET /health HTTP/1.0\r\n\r\n", 3000);
    usleep(20 * 1000);
  }
  EXPECT_NE(log.find("warn log: "), std::string::npos);
  EXPECT_NE(log.find("line(s) dropped: standard error did not take them in time"), std::string::npos);
  EXPECT_EQ(relay.terminate(), 0);
  close(reader);
}
