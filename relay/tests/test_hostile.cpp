// The limits and hostile inputs of the relay's Safety section, against a real process.
#include "relay_client.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace relaytest;

namespace {

// Milliseconds until the server closes fd (reads and discards), or -1 after limit_ms.
double ms_until_closed(int fd, int limit_ms, std::string* got = nullptr) {
  // Waits in 50 ms polls, so the limit is checked between waits. Data received before the close is
  // appended to got when it is given.
  auto start = std::chrono::steady_clock::now();
  while (ms_since(start) < limit_ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    // recv returns 0 on an orderly close and a negative value on an error; both count as closed.
    if (n <= 0) return ms_since(start);
    if (got) got->append(buffer, std::size_t(n));
  }
  return -1;
}

}  // namespace

TEST(RelayHostile, OversizedHeaderAndBodyAreRefusedWith413) {
  TempDir dir;
  RelayProcess relay(store_args(dir));
  // A 9000-byte query is beyond the header limit. The 413 reply still carries a :sys15Por line for
  // the game.
  std::string big = "GET /relay?action=create_for_friend&nump=2&pad=" + std::string(9000, 'x') + " HTTP/1.0\r\n\r\n";
  Reply r = parse_reply(exchange(relay.port(), big));
  EXPECT_TRUE(r.ok) << r.raw.substr(0, 200);
  EXPECT_NE(r.status_line.find("413"), std::string::npos);
  EXPECT_TRUE(r.has(":sys15Por"));
  // Only 3000 of the announced 1,000,000 body bytes are sent, so the 413 must come from the
  // Content-Length alone.
  std::string body = "POST /relay HTTP/1.0\r\nContent-Length: 1000000\r\n\r\n" + std::string(3000, 'a');
  r = parse_reply(exchange(relay.port(), body));
  EXPECT_NE(r.status_line.find("413"), std::string::npos);
  std::string many_headers = "GET /relay HTTP/1.0\r\n";
  for (int i = 0; i < 1000; ++i) many_headers += "X-" + std::to_string(i) + ": y\r\n";
  r = parse_reply(exchange(relay.port(), many_headers + "\r\n"));
  EXPECT_NE(r.status_line.find("413"), std::string::npos);
  // A thousand empty fields fit the header's 4 KiB: refused for their number, at once, without
  // waiting for the body they announce.
  std::string empty_fields = "POST /relay HTTP/1.0\r\nContent-Length: 2000\r\n";
  // Each empty field is 4 bytes, so the header totals about 4046 bytes, still under 4096. Only one
  // of the 2000 body bytes is sent, so an answer within 3000 ms shows that the relay did not wait
  // for the body.
  for (int i = 0; i < 1000; ++i) empty_fields += "A:\r\n";
  r = parse_reply(exchange(relay.port(), empty_fields + "\r\nx", 3000));
  EXPECT_NE(r.status_line.find("413"), std::string::npos) << r.raw;
  EXPECT_TRUE(r.has(":sys15Por"));
  // The relay goes on serving.
  Client c(relay.port());
  EXPECT_EQ(c.session("?action=create_for_friend&nump=2").player, 1);
}

TEST(RelayHostile, ARequestThatDoesNotArriveWholeInTimeIsClosed) {
  TempDir dir;
  // With a 400 ms request timeout, a close between 300 and 4000 ms comes from the relay and not
  // from this helper's own 5000 ms limit.
  RelayProcess relay(store_args(dir, {"--request-timeout-ms", "400"}));
  int fd = connect_loopback(relay.port());
  ASSERT_GE(fd, 0);
  std::string part = "GET /relay?action=create_for_friend&nump=2 HTTP/1.0\r\nHost: x\r\n";
  send(fd, part.data(), part.size(), MSG_NOSIGNAL);
  std::string got;
  double closed = ms_until_closed(fd, 5000, &got);
  close(fd);
  EXPECT_GE(closed, 300);
  EXPECT_LT(closed, 4000);  // closed by the relay, well before our own limit
  EXPECT_TRUE(got.empty());
  // A connection that sends nothing at all is closed too.
  fd = connect_loopback(relay.port());
  closed = ms_until_closed(fd, 5000);
  close(fd);
  EXPECT_GE(closed, 300);
  EXPECT_LT(closed, 4000);  // closed by the relay, well before our own limit
}

TEST(RelayHostile, GarbageAndMalformedRequestsGetClearAnswers) {
  TempDir dir;
  RelayProcess relay(store_args(dir, {"--hold-ms", "200"}));
  // The explicit length of 16 is needed because the text starts with a NUL. Without it the string
  // would be empty.
  Reply r = parse_reply(exchange(relay.port(), std::string("\x00\x01\x02\xff garbage\r\n\r\n", 16)));
  EXPECT_NE(r.status_line.find("400"), std::string::npos) << r.raw;
  r = parse_reply(exchange(relay.port(), "GET /nothing-here HTTP/1.0\r\n\r\n"));
  EXPECT_NE(r.status_line.find("404"), std::string::npos);
  r = parse_reply(exchange(relay.port(), "DELETE /relay HTTP/1.0\r\n\r\n"));
  EXPECT_NE(r.status_line.find("405"), std::string::npos);
  Client c(relay.port());
  // Each query is malformed or out of range. The expectations are a 200 OK whose :sys15Por line is
  // present and does not start with "quit".
  for (std::string q : {"?action=unknown", "?action=create_for_friend&nump=1", "?action=create_for_friend&nump=6",
                        "?action=create_for_friend&nump=x", "?action=join_with_stranger", "?nothing=1", "?put_move=1_1",
                        "?put_move=-1_1&game_code=A_B&comnd=x", "?put_move=1_0&game_code=A_B&comnd=x",
                        "?get_move=1_1&game_code=A_B", "?get_move=1_1_1", "?get_move=1_1_1&game_code=ABCDEFG",
                        "?get_move=0_1_1&game_code=A_B", "?get_move=1_1_40000&game_code=A_B",
                        "?put_move=1_1&game_code=_&comnd=x", "?put_move=1_1&game_code=%00%00_x&comnd=x"}) {
    Reply bad = c.request(q);
    EXPECT_TRUE(bad.ok) << q;
    EXPECT_NE(bad.status_line.find("200 OK"), std::string::npos) << q;
    EXPECT_TRUE(bad.has(":sys15Por")) << q;
    EXPECT_FALSE(bad.value(":sys15Por").rfind("quit", 0) == 0) << q;
  }
  // Two requests on one connection: the first is answered, the second ignored.
  std::string two = get_request("/relay", "?action=create_for_friend&nump=2", "h") +
                    get_request("/relay", "?action=create_for_friend&nump=3", "h");
  std::string raw = exchange(relay.port(), two);
  // Searching from position 1 skips the first status line, so any further "HTTP/1.0" would be a
  // second reply.
  EXPECT_EQ(raw.find("HTTP/1.0", 1), std::string::npos);
  EXPECT_TRUE(parse_reply(raw).has(":sysgamecode"));
}

TEST(RelayHostile, MessageLengthIsLimitedTo150Characters) {
  TempDir dir;
  RelayProcess relay(store_args(dir, {"--hold-ms", "200"}));
  Client c(relay.port());
  PrivatePair g = private_pair(c);
  // The limit is 150: one more byte is refused, and 150 single bytes of '\xC8' are stored and read
  // back unchanged.
  EXPECT_EQ(c.put(g.a, 1, std::string(151, 'x')).value(":sys15Por"), "* Message too long.");
  EXPECT_TRUE(c.put(g.a, 1, std::string(150, '\xC8')).has(":sys78put1"));
  Reply got = c.get(g.b, 1, 1);
  ASSERT_EQ(got.lines.size(), 1u);
  EXPECT_EQ(got.lines[0], ":sys69get1:sysNAR" + std::string(150, '\xC8'));
}

TEST(RelayHostile, AStoredMessageCannotBreakAnotherPlayersFrame) {
  TempDir dir;
  RelayProcess relay(store_args(dir, {"--hold-ms", "200"}));
  Client c(relay.port());
  PrivatePair g = private_pair(c);
  // The reply shows '|', CR, LF and ':' removed from stored text while '@' stays. This keeps a
  // message from ending a frame or starting a field of its own.
  EXPECT_TRUE(c.put(g.a, 1, "a|b\r\nc@\nd").has(":sys78put1"));
  EXPECT_TRUE(c.put(g.a, 2, "Ana::sys15Porquit:sysgamecodeXX:sysplayer_number9:sysregpon3").has(":sys78put2"));
  Reply got = c.get(g.b, 1, 1);
  ASSERT_TRUE(got.ok) << got.raw;
  ASSERT_EQ(got.lines.size(), 2u);
  EXPECT_EQ(got.lines[0], ":sys69get1:sysNARabc@d");
  EXPECT_EQ(got.lines[1], ":sys69get2:sysNARAnasys15PorquitsysgamecodeXXsysplayer_number9sysregpon3");
  EXPECT_EQ(got.lines[1].find(":sys15Por"), std::string::npos);
  EXPECT_EQ(got.lines[1].find(":sysgamecode"), std::string::npos);
  EXPECT_EQ(got.lines[1].find(":sysplayer_number"), std::string::npos);
  EXPECT_EQ(got.lines[1].find(":sysregpon"), std::string::npos);
  // The only '|' in the whole reply is its last byte, the frame's own end.
  EXPECT_EQ(got.raw.find('|'), got.raw.size() - 1);
}

TEST(RelayHostile, MessagesPerPlayerAreLimited) {
  TempDir dir;
  RelayProcess relay(store_args(dir, {"--max-messages", "3"}));
  Client c(relay.port());
  PrivatePair g = private_pair(c);
  // With a limit of 3, message 4 is refused, but resending message 3 is still answered as put 3.
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(c.put(g.a, n, "m").has(":sys78put" + std::to_string(n)));
  EXPECT_EQ(c.put(g.a, 4, "m").value(":sys15Por"), "* Too many messages in this game.");
  EXPECT_TRUE(c.put(g.a, 3, "m").has(":sys78put3"));
}

TEST(RelayHostile, GamesPerInstanceAreLimited) {
  TempDir dir;
  RelayProcess relay(store_args(dir, {"--max-games", "2"}));
  Client c(relay.port());
  EXPECT_EQ(c.session("?action=create_for_friend&nump=2").player, 1);
  // With an empty game_id, joining a stranger here made the second game as player 1. That leaves
  // no room for a new game at 508 and 510, while the waiting three-player game can still be joined
  // at 513.
  EXPECT_EQ(c.session("?action=join_with_stranger&nump=3&game_id=").player, 1);
  Reply r = c.request("?action=create_for_friend&nump=2");
  EXPECT_EQ(r.value(":sys15Por"), "* The Game Server is full. Try again later.");
  r = c.request("?action=join_with_stranger&nump=2&game_id=");
  EXPECT_TRUE(r.has(":sys15Por"));
  // Joining a game that exists still works.
  EXPECT_EQ(c.session("?action=join_with_stranger&nump=3&game_id=").player, 2);
}

TEST(RelayHostile, IdleGamesExpire) {
  TempDir dir;
  RelayProcess relay(store_args(dir, {"--idle-expiry", "1", "--hold-ms", "200"}));
  Client c(relay.port());
  PrivatePair g = private_pair(c);
  Seat waiting = c.session("?action=create_for_friend&nump=3");
  // 2600 ms covers the 1 s idle expiry and a following sweep.
  std::this_thread::sleep_for(std::chrono::milliseconds(2600));
  EXPECT_EQ(c.request("?action=join_with_friend&game_id=" + waiting.game_id).value(":sys15Por"), "* There is no game to join with this GameID.");
  EXPECT_TRUE(c.put(g.a, 1, "late").has(":sys15Por"));
}

TEST(RelayHostile, ASessionBeyondTheConnectionLimitIsToldTheServerIsFull) {
  TempDir dir;
  RelayProcess relay(store_args(dir, {"--max-connections", "8", "--threads", "1"}));
  std::vector<int> held;
  // Eight held connections fill the cap of 8. The pause gives the relay time to accept them.
  for (int i = 0; i < 8; ++i) held.push_back(connect_loopback(relay.port()));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Not a silent close: the game shows the line (a session request is never repeated).
  Reply full = parse_reply(exchange(relay.port(), get_request("/relay", "?action=create_for_friend&nump=2", "h"), 3000));
  EXPECT_EQ(full.status_line, "HTTP/1.0 200 OK");
  EXPECT_EQ(full.value(":sys15Por"), "* The Game Server is full. Try again later.");
  // Any other request is told with a status the game repeats after 300 ms.
  std::string raw = exchange(relay.port(), get_request("/relay", "?get_move=2_1_1&game_code=ABCDEFG_x", "h"), 3000);
  // rfind at position 0 tests that the reply starts with the 503 status line.
  EXPECT_EQ(raw.rfind("HTTP/1.0 503 ", 0), 0u) << raw;
  for (int fd : held) close(fd);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Client c(relay.port());
  EXPECT_EQ(c.session("?action=create_for_friend&nump=2").player, 1);
}

TEST(RelayHostile, HealthAndMetrics) {
  TempDir dir;
  RelayProcess relay(store_args(dir));
  std::string health = exchange(relay.port(), "GET /health HTTP/1.0\r\n\r\n");
  EXPECT_EQ(health.rfind("HTTP/1.0 200 OK", 0), 0u);
  EXPECT_EQ(health.substr(health.size() - 3), "ok\n");
  Client c(relay.port());
  PrivatePair g = private_pair(c);
  // The first put is stored, the same number again counts as repeated, and the wrong code is
  // refused for game_code. All three count as put_move requests.
  c.put(g.a, 1, "x");
  c.put(g.a, 1, "x");
  c.put(Seat{g.a.game_id, 1, "wrong"}, 2, "x");
  std::string metrics = exchange(relay.port(), "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_NE(metrics.find("zokdorv_relay_games 1\n"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("zokdorv_relay_messages_stored_total 1\n"), std::string::npos);
  EXPECT_NE(metrics.find("zokdorv_relay_messages_repeated_total 1\n"), std::string::npos);
  EXPECT_NE(metrics.find("zokdorv_relay_refused_total{reason=\"game_code\"} 1\n"), std::string::npos);
  EXPECT_NE(metrics.find("zokdorv_relay_requests_total{kind=\"put_move\"} 3\n"), std::string::npos);
  EXPECT_NE(metrics.find("# TYPE zokdorv_relay_games gauge"), std::string::npos);
}

TEST(RelayHostile, BadOptionsAreRefused) {
  std::string out;
  // Options that fail to parse or validate end the program with 2. A Redis that cannot be reached
  // at start ends it with 1.
  EXPECT_EQ(run_program({ZOKDORV_RELAY_PATH, "--port", "70000"}, out), 2);
  EXPECT_EQ(run_program({ZOKDORV_RELAY_PATH, "--log-level", "loud"}, out), 2);
  EXPECT_EQ(run_program({ZOKDORV_RELAY_PATH, "--public-host", "a$b"}, out), 2);
  EXPECT_EQ(run_program({ZOKDORV_RELAY_PATH, "--poll-step", "10"}, out), 2);
  EXPECT_EQ(run_program({ZOKDORV_RELAY_PATH, "--redis", "redis://127.0.0.1:1", "--port", "0"}, out), 1);
}
