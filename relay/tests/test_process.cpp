// Real relay processes on 127.0.0.1, driven with the game's requests byte for byte.
#include "relay_client.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <thread>

using namespace relaytest;
namespace fs = std::filesystem;


TEST(RelayProcess, VersionAndHelp) {
  std::string out;
  EXPECT_EQ(run_program({ZOKDORV_RELAY_PATH, "--version"}, out), 0);
  EXPECT_EQ(out, std::string("zokdorv-relay ") + ZOKDORV_VERSION + "\n");
  out.clear();
  EXPECT_EQ(run_program({ZOKDORV_RELAY_PATH, "--help"}, out), 0);
  EXPECT_NE(out.find("--public-host"), std::string::npos);
  out.clear();
  EXPECT_NE(run_program({ZOKDORV_RELAY_PATH, "--no-such-option"}, out), 0);
}

// The relay must print a startup line naming the port it actually bound, and that port is the one
// relay.port() hands to the rest of the test.
TEST(RelayProcess, StartupLineNamesThePort) {
  TempDir dir;
  RelayProcess relay(store_args(dir));
  EXPECT_EQ(relay.startup_line(), "zokdorv-relay listening on 127.0.0.1:" + std::to_string(relay.port()));
  EXPECT_GT(relay.port(), 0);
}

// Only a log level is passed, with the TempDir as the working folder, so the store lands in its
// default place there; the inner block ends the relay before the file is looked for.
TEST(RelayProcess, DefaultStoreInTheCurrentFolder) {
  TempDir dir;
  {
    RelayProcess relay({"--log-level", "warn"}, dir.path.string());
    Client client(relay.port());
    Seat s = client.session("?action=create_for_friend&nump=2");
    EXPECT_EQ(s.player, 1);
  }
  EXPECT_TRUE(fs::exists(dir.path / "zokdorv-relay.sqlite"));
}

TEST(RelayProcess, DirectoryFileForTheAbsoluteFormRequest) {
  TempDir dir;
  // The public host given here, port included, is what the directory entry advertises instead of
  // the listen address.
  RelayProcess relay(store_args(dir, {"--public-host", "games.example.org:8099"}));
  std::string raw = exchange(relay.port(), directory_request("games.example.org"));
  Reply r = parse_reply(raw);
  ASSERT_TRUE(r.ok) << raw;
  EXPECT_NE(r.status_line.find("200 OK"), std::string::npos);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0], "Shttp://games.example.org:8099$/relay!G1.0");
  // The raw bytes from the marker to the end of the reply must match exactly, so no stray bytes
  // may follow the entry.
  EXPECT_EQ(raw.substr(raw.find("DRVGS5P")), "DRVGS5PShttp://games.example.org:8099$/relay!G1.0@\n|");
}

TEST(RelayProcess, DirectoryDefaultsToTheListenAddressAndCarriesClosureAndExpiry) {
  TempDir dir;
  RelayProcess relay(store_args(dir, {"--method", "POST", "--closure-notice", "Closed for repairs", "--expiry-year", "2031"}));
  Reply r = parse_reply(exchange(relay.port(), directory_request("127.0.0.1")));
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0], "#Closed for repairs");
  EXPECT_EQ(r.lines[1], "Shttp://127.0.0.1:" + std::to_string(relay.port()) + "$/relay!P1.0{2031}");
}

// Every seat handed out must carry a game ID of 7 characters and a game code of 33, whatever the
// player number.
static void expect_session(const Seat& s, int player) {
  EXPECT_EQ(s.player, player);
  EXPECT_EQ(s.game_id.size(), 7u);
  EXPECT_EQ(s.code.size(), 33u);
}

// Games of two and of three are filled side by side, so strangers are matched only with others
// asking for the same number of players, and seats within a game are given out in order.
TEST(RelayProcess, AutomaticMatchingOfTwoAndOfThree) {
  TempDir dir;
  RelayProcess relay(store_args(dir));
  Client c(relay.port());
  Reply first;
  Seat a = c.session("?action=join_with_stranger&nump=2&game_id=", &first);
  expect_session(a, 1);
  EXPECT_EQ(first.value(":sysregpon"), "9");
  EXPECT_EQ(first.value(":sysmaxpon"), "9");
  Seat x = c.session("?action=join_with_stranger&nump=3&game_id=");
  expect_session(x, 1);
  EXPECT_NE(x.game_id, a.game_id);
  Seat b = c.session("?action=join_with_stranger&nump=2&game_id=");
  expect_session(b, 2);
  EXPECT_EQ(b.game_id, a.game_id);
  EXPECT_NE(b.code, a.code);
  Seat y = c.session("?action=join_with_stranger&nump=3&game_id=");
  Seat z = c.session("?action=join_with_stranger&nump=3&game_id=");
  EXPECT_EQ(y.game_id, x.game_id);
  EXPECT_EQ(z.game_id, x.game_id);
  EXPECT_EQ(y.player, 2);
  EXPECT_EQ(z.player, 3);
  // The game of two is full: the next stranger opens a new one.
  Seat d = c.session("?action=join_with_stranger&nump=2&game_id=");
  expect_session(d, 1);
  EXPECT_NE(d.game_id, a.game_id);
}

TEST(RelayProcess, AStrangerIsNotPutBackIntoHisPreviousGame) {
  TempDir dir;
  RelayProcess relay(store_args(dir));
  Client c(relay.port());
  Seat a = c.session("?action=join_with_stranger&nump=2&game_id=");
  // Naming the previous game on a stranger's join keeps him out of it, so b opens a new game; an
  // ID that matches no game excludes nothing, so the next stranger takes a's open second seat.
  Seat b = c.session("?action=join_with_stranger&nump=2&game_id=" + a.game_id);
  expect_session(b, 1);
  EXPECT_NE(b.game_id, a.game_id);
  Seat other = c.session("?action=join_with_stranger&nump=2&game_id=XXXXXXX");
  EXPECT_EQ(other.game_id, a.game_id);
  EXPECT_EQ(other.player, 2);
}

TEST(RelayProcess, CreateAndJoinAPrivateGame) {
  TempDir dir;
  RelayProcess relay(store_args(dir));
  // The whole case runs twice on one relay, first with GET requests and then with POST.
  for (bool post : {false, true}) {
    Client c(relay.port(), post);
    Reply created;
    Seat a = c.session("?action=create_for_friend&nump=3", &created);
    expect_session(a, 1);
    EXPECT_TRUE(created.has(":sys14Por"));
    // Not matched with strangers.
    Seat s = c.session("?action=join_with_stranger&nump=3&game_id=");
    EXPECT_NE(s.game_id, a.game_id);
    // The GameID as typed: lower case works too.
    std::string lower = a.game_id;
    for (char& ch : lower) ch = char(std::tolower(ch));
    Seat b = c.session("?action=join_with_friend&game_id=" + lower);
    expect_session(b, 2);
    EXPECT_EQ(b.game_id, a.game_id);
    Seat d = c.session("?action=join_with_friend&game_id=" + a.game_id);
    expect_session(d, 3);
    Reply full;
    // A join beyond the last seat gets player 0 and the same message as an unknown or empty
    // GameID, so a full game cannot be told apart from a missing one.
    Seat e = c.session("?action=join_with_friend&game_id=" + a.game_id, &full);
    EXPECT_EQ(e.player, 0);
    EXPECT_EQ(full.value(":sys15Por"), "* There is no game to join with this GameID.");
    Reply unknown = c.request("?action=join_with_friend&game_id=NOSUCH1");
    EXPECT_EQ(unknown.value(":sys15Por"), "* There is no game to join with this GameID.");
    Reply empty = c.request("?action=join_with_friend&game_id=");
    EXPECT_EQ(empty.value(":sys15Por"), "* There is no game to join with this GameID.");
  }
}

TEST(RelayProcess, AFinishedGameTakesNoNewPlayer) {
  TempDir dir;
  RelayProcess relay(store_args(dir));
  Client c(relay.port());
  Seat a = c.session("?action=create_for_friend&nump=3");
  Seat b = c.session("?action=join_with_friend&game_id=" + a.game_id);
  // A quit posted by one player ends the game, after which a join is refused with the same text as
  // for an unknown GameID.
  EXPECT_TRUE(c.put(b, 1, "Blue:quit").has(":sys78put1"));
  Reply r = c.request("?action=join_with_friend&game_id=" + a.game_id);
  EXPECT_EQ(r.value(":sys15Por"), "* There is no game to join with this GameID.");
}

TEST(RelayProcess, PostsInOrderWithALostAcknowledgementAndADuplicate) {
  TempDir dir;
  RelayProcess relay(store_args(dir));
  for (bool post : {false, true}) {
    Client c(relay.port(), post);
    Seat a = c.session("?action=create_for_friend&nump=2");
    Seat b = c.session("?action=join_with_friend&game_id=" + a.game_id);
    Reply r1 = c.put(a, 1, ":sys13428HAna");
    ASSERT_TRUE(r1.ok) << r1.raw;
    EXPECT_EQ(r1.lines, std::vector<std::string>{":sys78put1"});
    // The acknowledgement of 2 is "lost": the game posts 2 again, then 3.
    EXPECT_EQ(c.put(a, 2, "* Play.").lines, std::vector<std::string>{":sys78put2"});
    EXPECT_EQ(c.put(a, 2, "* Play.").lines, std::vector<std::string>{":sys78put2"});
    EXPECT_EQ(c.put(a, 3, "Ana:hello there - 100% sure.").lines, std::vector<std::string>{":sys78put3"});
    // A number beyond the next one is refused.
    EXPECT_TRUE(c.put(a, 5, "x").has(":sys15Por"));
    // Each message once and in order, several in one reply.
    Reply got = c.get(b, 1, 1);
    ASSERT_TRUE(got.ok);
    ASSERT_EQ(got.lines.size(), 3u);
    EXPECT_EQ(got.lines[0], ":sys69get1:sysNAR:sys13428HAna");
    EXPECT_EQ(got.lines[1], ":sys69get2:sysNAR* Play.");
    EXPECT_EQ(got.lines[2], ":sys69get3:sysNAR" + std::string("Ana:hello there - 100% sure."));
    // A get starting at 3 brings only message 3, so the number in a get is where delivery begins,
    // not a count.
    Reply from3 = c.get(b, 1, 3);
    ASSERT_EQ(from3.lines.size(), 1u);
    EXPECT_EQ(from3.lines[0], ":sys69get3:sysNAR" + std::string("Ana:hello there - 100% sure."));
  }
}

TEST(RelayProcess, ALongPollIsAnsweredByAPost) {
  TempDir dir;
  // The longest hold that fits the watchdog period: a poll answered by the post is told from
  // one that ran out its hold by what it brings.
  RelayProcess relay(store_args(dir, {"--hold-ms", "3700"}));
  Client c(relay.port());
  Seat a = c.session("?action=create_for_friend&nump=2");
  Seat b = c.session("?action=join_with_friend&game_id=" + a.game_id);
  auto start = std::chrono::steady_clock::now();
  // The poll runs on its own thread so the post can be sent while the relay is holding it; 300 ms
  // later it must still be waiting.
  auto poll = std::async(std::launch::async, [&] { return c.get(b, 1, 1); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(poll.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  EXPECT_TRUE(c.put(a, 1, "* Play.").has(":sys78put1"));
  Reply r = poll.get();
  double waited = ms_since(start);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0], ":sys69get1:sysNAR* Play.");
  // The post arrives at about 300 ms, well inside the 3700 ms hold, so an answer under 4000 ms
  // that carries the message shows the post released the poll.
  EXPECT_LT(waited, 4000);
  EXPECT_GE(waited, 300);
}

TEST(RelayProcess, AnUnansweredPollEndsEmptyAfterTheHoldTime) {
  TempDir dir;
  RelayProcess relay(store_args(dir, {"--hold-ms", "400"}));
  Client c(relay.port());
  Seat a = c.session("?action=create_for_friend&nump=2");
  auto start = std::chrono::steady_clock::now();
  // Nobody has posted in this game, so the poll for player 2's messages can only end when the hold
  // runs out, and it must then be an empty 200 OK.
  Reply r = c.get(a, 2, 1);
  double waited = ms_since(start);
  ASSERT_TRUE(r.ok) << r.raw;
  EXPECT_TRUE(r.lines.empty());
  EXPECT_NE(r.status_line.find("200 OK"), std::string::npos);
  EXPECT_GE(waited, 300);  // the hold ends in its last fifth
  EXPECT_LT(waited, 3000);  // the hold ends
}

TEST(RelayProcess, APollForAPlayerTheGameDoesNotHaveIsAnsweredEmpty) {
  TempDir dir;
  RelayProcess relay(store_args(dir, {"--hold-ms", "300"}));
  Client c(relay.port());
  Seat a = c.session("?action=create_for_friend&nump=2");
  Seat b = c.session("?action=join_with_friend&game_id=" + a.game_id);
  // Player numbers 3 to 5 do not exist in a game of two; the poll still ends empty, with no error
  // line that would make the game show a message.
  for (int from : {3, 4, 5}) {
    Reply r = c.get(b, from, 1);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.lines.empty()) << from;
    EXPECT_FALSE(r.has(":sys15Por"));
  }
}

TEST(RelayProcess, AWrongGameCodeIsRefusedAndNothingIsStoredOrRevealed) {
  TempDir dir;
  RelayProcess relay(store_args(dir, {"--hold-ms", "300"}));
  Client c(relay.port());
  Seat a = c.session("?action=create_for_friend&nump=2");
  Seat b = c.session("?action=join_with_friend&game_id=" + a.game_id);
  EXPECT_TRUE(c.put(a, 1, "secret").has(":sys78put1"));
  // b's code with a's player number, and a made-up code.
  Seat forged = a;
  forged.code = b.code;
  EXPECT_EQ(c.put(forged, 2, "forged").value(":sys15Por"), "* Unknown game or wrong game code.");
  // A's own code presented as player 2 must be refused, and the reply must not carry the message a
  // posted earlier.
  Reply peek = c.get(Seat{a.game_id, 2, a.code}, 1, 1);
  EXPECT_TRUE(peek.has(":sys15Por"));
  EXPECT_FALSE(peek.has("secret"));
  Seat made_up{a.game_id, 1, std::string(33, 'A')};
  EXPECT_TRUE(c.get(made_up, 1, 1).has(":sys15Por"));
  // A real code used with a different game ID is refused too, so a code is only good together with
  // its own game.
  Seat other_game{"ZZZZZZZ", 1, a.code};
  EXPECT_TRUE(c.put(other_game, 1, "x").has(":sys15Por"));
  // Nothing was stored: a's second message is still free.
  EXPECT_TRUE(c.put(a, 2, "second").has(":sys78put2"));
  Reply got = c.get(b, 1, 1);
  ASSERT_EQ(got.lines.size(), 2u);
  EXPECT_EQ(got.lines[1], ":sys69get2:sysNARsecond");
}

// Twenty codes must all differ, contain only letters and digits, and between them use more than 40
// distinct characters.
TEST(RelayProcess, GameCodesComeFromALargeAlphabet) {
  TempDir dir;
  RelayProcess relay(store_args(dir));
  Client c(relay.port());
  std::set<std::string> codes;
  std::set<char> characters;
  for (int i = 0; i < 20; ++i) {
    Seat s = c.session("?action=create_for_friend&nump=2");
    ASSERT_EQ(s.code.size(), 33u);
    codes.insert(s.code);
    for (char ch : s.code) {
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch)));
      characters.insert(ch);
    }
  }
  EXPECT_EQ(codes.size(), 20u);
  EXPECT_GT(characters.size(), 40u);
}

// A request in HTTP/1.1 is answered with an HTTP/1.1 status line, and the POST form of the same
// request must also yield a game code.
TEST(RelayProcess, HttpOneOneAndPost) {
  TempDir dir;
  RelayProcess relay(store_args(dir));
  std::string raw = exchange(relay.port(), get_request("/relay", "?action=create_for_friend&nump=2", "127.0.0.1", "1.1"));
  EXPECT_EQ(raw.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << raw;
  EXPECT_TRUE(parse_reply(raw).has(":sysgamecode"));
  raw = exchange(relay.port(), post_request("/relay", "?action=create_for_friend&nump=2", "127.0.0.1", "1.1"));
  EXPECT_TRUE(parse_reply(raw).has(":sysgamecode")) << raw;
}

TEST(RelayProcess, KilledAndRestartedOnTheSameStoreInTheMiddleOfAGame) {
  TempDir dir;
  // The relay is held through a pointer so it can be replaced by a second process running on the
  // same store folder.
  auto relay = std::make_unique<RelayProcess>(store_args(dir, {"--hold-ms", "300"}));
  Client c(relay->port());
  Seat a = c.session("?action=join_with_stranger&nump=3&game_id=");
  Seat b = c.session("?action=join_with_stranger&nump=3&game_id=");
  for (int n = 1; n <= 20; ++n) ASSERT_TRUE(c.put(a, n, "roll " + std::to_string(n)).has(":sys78put" + std::to_string(n)));
  ASSERT_TRUE(c.put(b, 1, "b1").has(":sys78put1"));
  // The first process is stopped with kill_hard, a new one is started on the same folder, and the
  // client is pointed at the new port, since a fresh port may be bound.
  relay->kill_hard();
  relay = std::make_unique<RelayProcess>(store_args(dir, {"--hold-ms", "300"}));
  c.set_port(relay->port());
  // The third stranger still finds the game; every acknowledged message is there.
  Seat d = c.session("?action=join_with_stranger&nump=3&game_id=");
  EXPECT_EQ(d.game_id, a.game_id);
  EXPECT_EQ(d.player, 3);
  std::vector<std::string> got;
  // One reply may carry fewer than all 20 messages, so the loop keeps asking from the next missing
  // number; an empty reply would mean messages were lost across the restart.
  while (got.size() < 20) {
    Reply r = c.get(d, 1, int(got.size()) + 1);
    ASSERT_FALSE(r.lines.empty());
    for (auto& line : r.lines) got.push_back(line);
  }
  for (int n = 1; n <= 20; ++n)
    EXPECT_EQ(got[std::size_t(n - 1)], ":sys69get" + std::to_string(n) + ":sysNARroll " + std::to_string(n));
  // B's single message, posted just before the kill, must also have survived, and a must see it as
  // player 2's first message.
  EXPECT_EQ(c.get(a, 2, 1).lines, std::vector<std::string>{":sys69get1:sysNARb1"});
  // Posting goes on with the next number; a repeat of an old one is acknowledged again.
  EXPECT_TRUE(c.put(a, 20, "roll 20").has(":sys78put20"));
  EXPECT_TRUE(c.put(a, 21, "roll 21").has(":sys78put21"));
}
