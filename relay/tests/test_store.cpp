// The SQLite store under faults: a full disk, a kill, a damaged file, the memory budget, and
// the size of its files while games go on.
#include "relay_client.hpp"
#include "small_disk.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

using namespace relaytest;
namespace fs = std::filesystem;

namespace {

// A message of 100 characters that names its game and number.
std::string body(std::size_t game, int n) {
  std::string text = "game " + std::to_string(game) + " message " + std::to_string(n) + " ";
  text.resize(100, 'x');
  return text;
}

bool is_503(const Reply& r) { return r.status_line.find(" 503 ") != std::string::npos; }

std::string health(int port) { return exchange(port, "GET /health HTTP/1.0\r\n\r\n"); }

// Every message of seat `from`, read by `reader` from number 1 on.
std::vector<std::string> all_messages(Client& c, const Seat& reader, int from, int expected) {
  std::vector<std::string> got;
  for (int attempt = 0; attempt < 1000 && int(got.size()) < expected; ++attempt) {
    Reply r = c.get(reader, from, int(got.size()) + 1);
    if (r.lines.empty()) break;
    for (auto& line : r.lines) got.push_back(line);
  }
  return got;
}

std::uintmax_t store_bytes(const std::string& store) {
  std::uintmax_t total = 0;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::error_code ec;
    auto size = fs::file_size(store + suffix, ec);
    if (!ec) total += size;
  }
  return total;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::int64_t metric(int port, const std::string& name) {
  std::string text = exchange(port, "GET /metrics HTTP/1.0\r\n\r\n");
  std::size_t at = text.find("\n" + name + " ");
  return at == std::string::npos ? -1 : std::stoll(text.substr(at + name.size() + 2));
}

}  // namespace

TEST(RelayStore, AcknowledgedPostsSurviveAFullDiskAndAKill) {
  TempDir dir;
  SmallDisk disk(dir, "2m");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const std::vector<std::string> args = {"--store", disk.file("relay.sqlite"), "--log-level", "off", "--requests-per-address", "0"};
  std::vector<std::string> logged = args;
  logged[3] = "error";
  const std::string log = dir.file("relay.log");
  auto relay = std::make_unique<RelayProcess>(logged, "", log);
  auto started = std::chrono::steady_clock::now();
  Client c(relay->port());
  std::vector<PrivatePair> games;
  for (int g = 0; g < 10; ++g) games.push_back(private_pair(c));
  std::vector<int> acked(games.size(), 0);
  // One round: each game's first player posts its next message; anything but the
  // acknowledgement means, as in the game, the same number again next time.
  int refused = 0;
  bool health_503 = false;
  auto round = [&] {
    for (std::size_t g = 0; g < games.size(); ++g) {
      int n = acked[g] + 1;
      Reply r = c.put(games[g].a, n, body(g, n));
      if (r.has(":sys78put" + std::to_string(n))) {
        ++acked[g];
      } else {
        ASSERT_TRUE(is_503(r)) << r.raw;
        ++refused;
        if (!health_503) health_503 = health(relay->port()).find(" 503 ") != std::string::npos;
      }
    }
  };
  for (int i = 0; i < 10; ++i) round();
  ASSERT_EQ(refused, 0);
  ASSERT_GT(disk.fill(), 0u);
  for (int i = 0; i < 300 && refused < 40; ++i) round();
  ASSERT_GE(refused, 40) << "the full disk never failed a commit";
  EXPECT_TRUE(health_503) << "/health said ok while the store could not write";
  // Once the disk has room again, /health says so while nobody posts. (While it stays full,
  // the idle probe may honestly pass in log space a failed commit left behind.)
  disk.free();
  for (int i = 0; i < 40 && health(relay->port()).find(" 200 ") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_NE(health(relay->port()).find(" 200 "), std::string::npos);
  // Posting goes on once there is room again.
  for (int i = 0; i < 10; ++i) round();
  // The store's failures were logged at most once a second, however often commits failed: in
  // s whole seconds (rounded up) at most s + 1 lines get through, and the recovery adds one
  // line that counts those held back.
  auto elapsed = std::chrono::steady_clock::now() - started;
  int seconds = int(std::chrono::ceil<std::chrono::seconds>(elapsed).count());
  relay->kill_hard();
  std::ifstream in(log);
  int lines = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find("store: cannot write") != std::string::npos) ++lines;
  std::cout << refused << " failed posts, " << lines << " error lines in " << seconds << " s\n";
  EXPECT_GE(lines, 1);
  EXPECT_LE(lines, seconds + 2);

  relay = std::make_unique<RelayProcess>(args);
  c.set_port(relay->port());
  for (std::size_t g = 0; g < games.size(); ++g) {
    std::vector<std::string> got = all_messages(c, games[g].b, 1, acked[g]);
    ASSERT_EQ(int(got.size()), acked[g]) << "game " << g;
    for (int n = 1; n <= acked[g]; ++n)
      EXPECT_EQ(got[std::size_t(n - 1)], ":sys69get" + std::to_string(n) + ":sysNAR" + body(g, n));
    int next = acked[g] + 1;
    EXPECT_TRUE(c.put(games[g].a, next, body(g, next)).has(":sys78put" + std::to_string(next))) << "game " << g;
  }
}

TEST(RelayStore, ASessionRequestThatCannotBeStoredTakesNoSeat) {
  TempDir dir;
  SmallDisk disk(dir, "2m");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const std::vector<std::string> args = {"--store", disk.file("relay.sqlite"), "--log-level", "off", "--requests-per-address", "0"};
  auto relay = std::make_unique<RelayProcess>(args);
  Client c(relay->port());
  Seat host = c.session("?action=create_for_friend&nump=5");
  Seat stranger = c.session("?action=join_with_stranger&nump=4&game_id=");
  ASSERT_EQ(host.player, 1);
  ASSERT_EQ(stranger.player, 1);
  ASSERT_GT(disk.fill(), 0u);
  // Posts until the store fails for good, then session requests while it fails.
  int n = 0;
  for (int tries = 0; tries < 3000; ++tries) {
    Reply r = c.put(host, n + 1, body(0, n + 1));
    if (is_503(r)) break;
    ASSERT_TRUE(r.has(":sys78put")) << r.raw;
    ++n;
  }
  int joined = 0, matched = 0, created = 0;
  for (int i = 0; i < 3; ++i) {
    for (auto [query, count] : {std::pair{"?action=join_with_friend&game_id=" + host.game_id, &joined},
                                std::pair{std::string("?action=join_with_stranger&nump=4&game_id="), &matched},
                                std::pair{std::string("?action=create_for_friend&nump=2"), &created}}) {
      Reply r = c.request(query);
      // The game does not repeat a session request, whatever the status: it shows the reason.
      if (r.has(":sysgamecode")) ++*count;
      else EXPECT_EQ(r.value(":sys15Por"), "* The Game Server's store is unavailable.") << query << "\n" << r.raw;
    }
  }
  EXPECT_EQ(joined + matched + created, 0) << "the disk had room after all";
  disk.free();
  // The refused requests left nothing behind: the next ones get the next seats, and only the
  // games that were answered exist, also after a kill.
  for (int restart = 0; restart < 2; ++restart) {
    Seat friend_seat = c.session("?action=join_with_friend&game_id=" + host.game_id);
    EXPECT_EQ(friend_seat.player, 2 + joined + restart) << "restart " << restart;
    Seat next_stranger = c.session("?action=join_with_stranger&nump=4&game_id=");
    EXPECT_EQ(next_stranger.game_id, stranger.game_id);
    EXPECT_EQ(next_stranger.player, 2 + matched + restart);
    EXPECT_EQ(metric(relay->port(), "zokdorv_relay_games"), 2 + created);
    relay->kill_hard();
    relay = std::make_unique<RelayProcess>(args);
    c.set_port(relay->port());
  }
}

TEST(RelayStore, DeliveredMessagesLeaveTheStoreAndItsFilesStaySmall) {
  TempDir dir;
  const std::string store = dir.file("relay.sqlite");
  RelayProcess relay({"--store", store, "--log-level", "warn", "--hold-ms", "200", "--requests-per-address", "0"});
  Client c(relay.port());
  std::vector<PrivatePair> games;
  for (int g = 0; g < 10; ++g) games.push_back(private_pair(c));
  // 3,000 messages of 100 characters; the other player of each game reads them as they come.
  std::vector<int> read(games.size(), 0);
  std::uintmax_t largest = 0;
  for (int n = 1; n <= 300; ++n) {
    for (std::size_t g = 0; g < games.size(); ++g) {
      ASSERT_TRUE(c.put(games[g].a, n, body(g, n)).has(":sys78put" + std::to_string(n)));
      if (n % 16 == 0 || n == 300) read[g] += int(c.get(games[g].b, 1, read[g] + 1).lines.size());
    }
    largest = std::max(largest, store_bytes(store));
  }
  EXPECT_LT(largest, 4u << 20) << "store files while posting: " << largest << " bytes";
  for (std::size_t g = 0; g < games.size(); ++g) {
    ASSERT_EQ(read[g], 300);
    EXPECT_TRUE(c.get(games[g].b, 1, 301).lines.empty());  // says: all 300 arrived
  }
  EXPECT_EQ(metric(relay.port(), "zokdorv_relay_messages_held"), 0);
  std::uintmax_t bytes = store_bytes(store);
  EXPECT_LT(bytes, 4u << 20) << "store files: " << bytes << " bytes";
  // The rows are gone from the file too, while the relay runs.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM messages", -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(s, 0), 0);
  sqlite3_finalize(s);
  sqlite3_close(db);
  // A message nobody has read yet stays, and the numbering goes on.
  ASSERT_TRUE(c.put(games[0].a, 301, "late").has(":sys78put301"));
  EXPECT_EQ(c.get(games[0].b, 1, 301).lines, std::vector<std::string>{":sys69get301:sysNARlate"});
}

namespace {

// A store written by hand: one sound game and rows that no relay would write.
void write_damaged_store(const std::string& path, const std::string& good, const std::string& code1,
                         const std::string& code2) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  std::string sql =
      "CREATE TABLE games(id TEXT PRIMARY KEY, players INTEGER NOT NULL, public INTEGER NOT NULL,"
      " finished INTEGER NOT NULL DEFAULT 0);"
      "CREATE TABLE seats(game TEXT, player INTEGER, code TEXT, PRIMARY KEY(game, player));"
      "CREATE TABLE messages(game TEXT, player INTEGER, seq INTEGER, body BLOB, PRIMARY KEY(game, player, seq));"
      "INSERT INTO games VALUES('" + good + "', 2, 0, 0);"
      "INSERT INTO seats VALUES('" + good + "', 1, '" + code1 + "'), ('" + good + "', 2, '" + code2 + "');"
      "INSERT INTO messages VALUES('" + good + "', 1, 1, 'one'), ('" + good + "', 1, 2, 'two'),"
      " ('" + good + "', 1, 3, 'three'), ('" + good + "', 1, 5, 'after a gap'),"
      " ('" + good + "', 2, 1, 'a|bar'), ('" + good + "', 2, 2, NULL), ('" + good + "', 2, 3, 'after NULL');"
      // A game without an id, with players out of range, with an id of the wrong form.
      "INSERT INTO games VALUES(NULL, 2, 0, 0), ('BADPLAY', 9, 0, 0), ('x', 2, 1, 0), (42, 3, 0, 0);"
      // Seats of no game, without a code, and a seat after a missing one.
      "INSERT INTO seats VALUES('NOSUCH2', 1, 'c'), (NULL, 1, 'c'), ('" + good + "', 4, 'c'),"
      " ('BADPLAY', 1, NULL);"
      // Messages of no seat, with a number that is no number, and one too long.
      "INSERT INTO messages VALUES('NOSUCH2', 1, 1, 'm'), ('" + good + "', 1, 'four', 'm'),"
      " ('" + good + "', 3, 1, 'm'), ('" + good + "', 1, 4, '" + std::string(400, 'z') + "');";
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_close(db);
}

}  // namespace

TEST(RelayStore, UnreadableRowsAreRefusedWithAReportAndTheRestIsServed) {
  TempDir dir;
  const std::string store = dir.file("relay.sqlite");
  const std::string good = "GQQDAAA", code1(33, 'A'), code2(33, 'B');
  write_damaged_store(store, good, code1, code2);
  const std::vector<std::string> args = {"--store", store, "--log-level", "warn", "--hold-ms", "200"};
  auto relay = std::make_unique<RelayProcess>(args, "", dir.file("first.log"));
  std::string report = read_text(dir.file("first.log"));
  EXPECT_NE(report.find(store), std::string::npos) << report;
  EXPECT_NE(report.find("refused"), std::string::npos) << report;
  EXPECT_NE(report.find("recovered 1 game(s)"), std::string::npos) << report;

  Client c(relay->port());
  Seat a{good, 1, code1}, b{good, 2, code2};
  // What could be read up to the first gap is there; "|" cannot reach a player.
  Reply from_a = c.get(b, 1, 1);
  EXPECT_EQ(from_a.lines, (std::vector<std::string>{":sys69get1:sysNARone", ":sys69get2:sysNARtwo",
                                                    ":sys69get3:sysNARthree"}));
  EXPECT_EQ(c.get(a, 2, 1).lines, std::vector<std::string>{":sys69get1:sysNARabar"});
  // The refused rows are gone from the file: the next numbers store what is posted now.
  EXPECT_TRUE(c.put(a, 4, "four").has(":sys78put4"));
  EXPECT_TRUE(c.put(a, 5, "five").has(":sys78put5"));
  EXPECT_TRUE(c.put(b, 2, "b two").has(":sys78put2"));
  EXPECT_EQ(c.request("?action=join_with_friend&game_id=" + good).value(":sys15Por"),
            "* There is no game to join with this GameID.");
  EXPECT_EQ(metric(relay->port(), "zokdorv_relay_games"), 1);

  relay->kill_hard();
  relay = std::make_unique<RelayProcess>(args, "", dir.file("second.log"));
  std::string second = read_text(dir.file("second.log"));
  EXPECT_EQ(second.find("refused"), std::string::npos) << second;
  c.set_port(relay->port());
  EXPECT_EQ(c.get(b, 1, 4).lines, (std::vector<std::string>{":sys69get4:sysNARfour", ":sys69get5:sysNARfive"}));
  EXPECT_EQ(c.get(a, 2, 2).lines, std::vector<std::string>{":sys69get2:sysNARb two"});
}

TEST(RelayStore, AFileThatIsNoStoreIsMovedAsideAndTheRelayStarts) {
  TempDir dir;
  const std::string store = dir.file("relay.sqlite");
  std::string garbage;
  for (int i = 0; i < 200; ++i) garbage += "this is not a database ";
  std::ofstream(store, std::ios::binary) << garbage;
  const std::vector<std::string> args = {"--store", store, "--log-level", "warn"};
  auto relay = std::make_unique<RelayProcess>(args, "", dir.file("relay.log"));
  std::string report = read_text(dir.file("relay.log"));
  EXPECT_NE(report.find(store + ".damaged"), std::string::npos) << report;
  EXPECT_EQ(read_text(store + ".damaged"), garbage);
  Client c(relay->port());
  Seat a = c.session("?action=create_for_friend&nump=2");
  ASSERT_EQ(a.player, 1);
  ASSERT_TRUE(c.put(a, 1, "kept").has(":sys78put1"));
  relay->kill_hard();
  relay = std::make_unique<RelayProcess>(args);
  c.set_port(relay->port());
  Seat b = c.session("?action=join_with_friend&game_id=" + a.game_id);
  EXPECT_EQ(b.player, 2);
  EXPECT_EQ(c.get(b, 1, 1).lines, std::vector<std::string>{":sys69get1:sysNARkept"});
}

TEST(RelayStore, TheMemoryBudgetIsSharedOutAtTheDoorAndAFloodWaitsInItsOwnShare) {
  TempDir dir;
  RelayProcess relay(store_args(dir, {"--max-memory", "1", "--max-messages", "32767", "--hold-ms", "200",
                                      "--requests-per-address", "0", "--max-games-per-address", "0"}));
  Client c(relay.port());
  PrivatePair flood = private_pair(c), other = private_pair(c);
  const std::string full = "* The Game Server is full. Try again later.";
  std::string message(150, 'm');
  // Posts nobody reads: beyond its seat's share the flood is told to post again later (503),
  // which neither ends its game nor touches anybody else's.
  int n = 0;
  Reply refused;
  for (; n < 20000; ++n) {
    Reply r = c.put(flood.a, n + 1, message);
    if (!r.has(":sys78put")) {
      refused = r;
      break;
    }
  }
  EXPECT_EQ(refused.status_line, "HTTP/1.0 503 Service Unavailable") << refused.raw;
  EXPECT_FALSE(refused.has(":sys15Por")) << refused.raw;
  EXPECT_GT(n, 40);
  for (int k = 1; k <= 20; ++k) {
    ASSERT_TRUE(c.put(other.a, k, message).has(":sys78put" + std::to_string(k))) << k;
    ASSERT_EQ(c.get(other.b, 1, k).lines.size(), 1u) << k;
  }
  // New games are refused at the door once the budget is promised, with the line the game shows.
  int games = 2;
  Reply last;
  while (games < 100 && (last = c.request("?action=create_for_friend&nump=2")).has(":sysgamecode")) ++games;
  EXPECT_EQ(last.value(":sys15Por"), full);
  EXPECT_GT(games, 20);  // a game of two takes about 33 KB of 1 MB
  EXPECT_LE(metric(relay.port(), "zokdorv_relay_memory_bytes"), metric(relay.port(), "zokdorv_relay_memory_reserved_bytes"));
  EXPECT_LE(metric(relay.port(), "zokdorv_relay_memory_reserved_bytes"), 1 << 20);
  // Once the other player has them all, they leave memory and the flood's posting goes on.
  EXPECT_TRUE(c.get(flood.b, 1, n + 1).lines.empty());
  EXPECT_TRUE(c.put(flood.a, n + 1, message).has(":sys78put"));
  std::string out;
  EXPECT_EQ(run_program({ZOKDORV_RELAY_PATH, "--max-memory", "0"}, out), 2);
}

namespace {

// A store as earlier versions left it (free pages never given back): games of two, each player
// with messages of 150 characters nobody has read.
void write_store_of_earlier_version(const std::string& path, int games, int messages) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  std::string sql =
      "PRAGMA auto_vacuum=NONE; PRAGMA journal_mode=WAL; BEGIN;"
      "CREATE TABLE games(id TEXT PRIMARY KEY NOT NULL, players INTEGER NOT NULL, public INTEGER NOT NULL,"
      " finished INTEGER NOT NULL DEFAULT 0);"
      "CREATE TABLE seats(game TEXT NOT NULL, player INTEGER NOT NULL, code TEXT NOT NULL,"
      " delivered INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(game, player)) WITHOUT ROWID;"
      "CREATE TABLE messages(game TEXT NOT NULL, player INTEGER NOT NULL, seq INTEGER NOT NULL,"
      " body BLOB NOT NULL, PRIMARY KEY(game, player, seq)) WITHOUT ROWID;";
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  const std::string text(150, 'm');
  for (int g = 0; g < games; ++g) {
    char id[16];  // 7 characters: games stay below a million
    std::snprintf(id, sizeof id, "G%06d", g);
    std::string rows = "INSERT INTO games VALUES('" + std::string(id) + "', 2, 0, 0);";
    for (int p = 1; p <= 2; ++p) {
      rows += "INSERT INTO seats VALUES('" + std::string(id) + "', " + std::to_string(p) + ", '" +
              std::string(33, char('A' + p)) + "', 0);";
      for (int n = 1; n <= messages; ++n)
        rows += "INSERT INTO messages VALUES('" + std::string(id) + "', " + std::to_string(p) + ", " +
                std::to_string(n) + ", '" + text + "');";
    }
    ASSERT_EQ(sqlite3_exec(db, rows.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  }
  ASSERT_EQ(sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

int auto_vacuum_of(const std::string& path) {
  sqlite3* db = nullptr;
  int mode = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA auto_vacuum", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      mode = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return mode;
}

}  // namespace

// A spike of games (here read from a file of an earlier version: 800 games, 19,200 messages,
// about 4 MB) expires at once: the games leave in bounded batches and the files come back to
// the size of an idle relay's.
TEST(RelayStore, AfterAMassExpiryTheStoreFilesComeBack) {
  TempDir dir;
  const std::string store = dir.file("relay.sqlite");
  write_store_of_earlier_version(store, 800, 12);
  const std::uintmax_t written = store_bytes(store);
  ASSERT_GT(written, 3u << 20);
  RelayProcess relay({"--store", store, "--log-level", "info", "--idle-expiry", "3", "--hold-ms", "200"}, "",
                     dir.file("relay.log"));
  // The file of the earlier version is still read whole, and now gives free pages back.
  EXPECT_EQ(metric(relay.port(), "zokdorv_relay_games"), 800);
  EXPECT_EQ(metric(relay.port(), "zokdorv_relay_messages_held"), 19200);
  Client c(relay.port());
  Reply got = c.get(Seat{"G000799", 2, std::string(33, 'C')}, 1, 12);
  EXPECT_EQ(got.lines, std::vector<std::string>{":sys69get12:sysNAR" + std::string(150, 'm')});
  EXPECT_EQ(auto_vacuum_of(store), 2);  // incremental
  // All expire together (bounded wait).
  auto start = std::chrono::steady_clock::now();
  while (ms_since(start) < 30000) {
    if (metric(relay.port(), "zokdorv_relay_games") == 0 && store_bytes(store) < (1u << 20)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(metric(relay.port(), "zokdorv_relay_games"), 0);
  EXPECT_LT(store_bytes(store), 1u << 20) << "store files after the expiry; " << written << " before";
  relay.terminate();
  // In batches: no single sweep removed them all.
  std::string log = read_text(dir.file("relay.log"));
  EXPECT_NE(log.find("expired 500 idle game(s)"), std::string::npos) << log;
  EXPECT_EQ(log.find("expired 800 idle game(s)"), std::string::npos) << log;
}
