#include "sqlite_store.hpp"

#include "backend.hpp"
#include "log.hpp"
#include "protocol.hpp"

#include <malloc.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace relay {

namespace {

// Wall-clock seconds: a restart, unlike the steady clock, keeps them.
std::int64_t seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The log is copied into the database by the checkpoint thread once it holds this many pages
// (4 KiB each), and by the writer itself once it holds four times as many: under a steady
// stream of writes a checkpoint running beside the writer never finds the log idle, and only
// a log that was copied whole starts again from its beginning.
constexpr int kCheckpointPages = 128;
constexpr int kForcedCheckpointPages = 4 * kCheckpointPages;
// A log that grew past this is cut back to it when it starts again.
constexpr int kLogSizeLimit = 1 << 20;
// Free pages (4 KiB each) beyond this many are given back to the file system after a spike (a
// mass expiry), this many per step, so that a step is as short as an ordinary commit or two.
constexpr int kFreePagesKept = 256;
constexpr int kVacuumStepPages = 512;

// Errors that mean the file is not (or no longer) a store this relay can read; anything else
// (permissions, a full disk, I/O) is the operator's to mend and stops the start.
bool is_damage(int rc) {
  switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_ERROR:
    case SQLITE_MISMATCH:
    case SQLITE_FORMAT:
    case SQLITE_SCHEMA:
      return true;
  }
  return false;
}

struct Unreadable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(sqlite3* db, int rc, const std::string& what) {
  std::string text = what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  if (is_damage(rc)) throw Unreadable(text);
  throw std::runtime_error(text);
}

bool is_alnum(const std::string& s) {
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    if (rc != SQLITE_OK) fail(db, rc, "sqlite");
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() { return stmt_; }
  void bind(int i, const std::string& s) { sqlite3_bind_text(stmt_, i, s.data(), int(s.size()), SQLITE_TRANSIENT); }
  void bind_blob(int i, const std::string& s) { sqlite3_bind_blob(stmt_, i, s.data(), int(s.size()), SQLITE_TRANSIENT); }
  void bind(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  void run() {
    int rc = sqlite3_step(stmt_);
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    if (rc != SQLITE_DONE) fail(db_, rc, "sqlite step failed");
  }
  // The next row; false at the end. Throws when reading fails midway.
  bool next() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, rc, "sqlite read failed");
  }
  // Column k as text when it holds text (not a number, blob or NULL).
  std::optional<std::string> text(int k) {
    if (sqlite3_column_type(stmt_, k) != SQLITE_TEXT) return std::nullopt;
    const unsigned char* p = sqlite3_column_text(stmt_, k);
    if (!p) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(p), std::size_t(sqlite3_column_bytes(stmt_, k)));
  }
  // Column k when it holds a 64-bit integer in [min, max].
  std::optional<std::int64_t> integer64(int k, std::int64_t min, std::int64_t max) {
    if (sqlite3_column_type(stmt_, k) != SQLITE_INTEGER) return std::nullopt;
    std::int64_t v = sqlite3_column_int64(stmt_, k);
    if (v < min || v > max) return std::nullopt;
    return v;
  }
  // Column k when it holds an integer in [min, max].
  std::optional<int> integer(int k, std::int64_t min, std::int64_t max) {
    if (sqlite3_column_type(stmt_, k) != SQLITE_INTEGER) return std::nullopt;
    std::int64_t v = sqlite3_column_int64(stmt_, k);
    if (v < min || v > max) return std::nullopt;
    return int(v);
  }
  // Column k as bytes when it holds a blob or text.
  std::optional<std::string> bytes(int k) {
    int type = sqlite3_column_type(stmt_, k);
    if (type != SQLITE_BLOB && type != SQLITE_TEXT) return std::nullopt;
    const void* p = sqlite3_column_blob(stmt_, k);
    int n = sqlite3_column_bytes(stmt_, k);
    return n == 0 || !p ? std::string() : std::string(static_cast<const char*>(p), std::size_t(n));
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

std::string LoadReport::text(const std::string& path) const {
  std::string out = "store " + path + ": ";
  if (!unreadable.empty()) {
    out += "unreadable (" + unreadable + ")";
    out += moved_to.empty() ? "; " : ", moved to " + moved_to + "; ";
  }
  int refused = games_refused + seats_refused + messages_refused;
  if (refused > 0)
    out += "refused " + std::to_string(refused) + " unreadable row(s) (" + std::to_string(games_refused) + " game(s), " +
           std::to_string(seats_refused) + " seat(s), " + std::to_string(messages_refused) + " message(s)); ";
  if (messages_repaired > 0)
    out += "removed characters no message may hold from " + std::to_string(messages_repaired) + " message(s); ";
  out += "recovered " + std::to_string(games) + " game(s) with " + std::to_string(messages) + " message(s)";
  return out;
}

SqliteStore::SqliteStore(const std::string& path, std::vector<StoredGame>& games, LoadReport& report)
    : path_(path) {
  try {
    open(path);
    create_schema();
    load(games, report);
    if (report.damaged() && report.unreadable.empty()) replace_all(games);
    use_incremental_vacuum();
  } catch (const Unreadable& e) {
    if (report.unreadable.empty()) report.unreadable = e.what();
  }
  if (!report.unreadable.empty()) {
    // Keep the damaged file for whoever wants to look at it, and go on with what was read.
    close();
    namespace fs = std::filesystem;
    std::error_code ec;
    for (int k = 1; k <= 100 && report.moved_to.empty(); ++k) {
      std::string to = path + ".damaged";
      if (k > 1) to += '.' + std::to_string(k);
      if (fs::exists(to, ec) || fs::exists(to + "-wal", ec)) continue;
      if (std::rename(path.c_str(), to.c_str()) != 0)
        throw std::runtime_error("store " + path + " is unreadable (" + report.unreadable + ") and cannot be moved aside");
      std::rename((path + "-wal").c_str(), (to + "-wal").c_str());
      fs::remove(path + "-shm", ec);
      report.moved_to = to;
    }
    if (report.moved_to.empty())
      throw std::runtime_error("store " + path + " is unreadable (" + report.unreadable + ") and too many damaged copies lie beside it");
    try {
      open(path);
      create_schema();
      replace_all(games);
    } catch (const Unreadable& e) {
      throw std::runtime_error(e.what());
    }
  }
  report.games = int(games.size());
  report.messages = 0;
  for (auto& g : games)
    for (auto& s : g.seats) report.messages += int(s.messages.size());
  try {
    prepare();
  } catch (const Unreadable& e) {
    throw std::runtime_error(e.what());
  }
  checkpointer_ = std::thread([this] { checkpoint_loop(); });
}

SqliteStore::~SqliteStore() {
  {
    std::lock_guard lock(checkpoint_mutex_);
    checkpoint_stop_ = true;
  }
  checkpoint_wake_.notify_all();
  if (checkpointer_.joinable()) checkpointer_.join();
  if (db_) sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  close();
}

void SqliteStore::open(const std::string& path) {
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string error = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("cannot open store " + path + ": " + error);
  }
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA journal_mode=WAL");
  // NORMAL: a commit is in the operating system's hands before the reply leaves, so a killed
  // relay loses nothing; only a power cut may take the last commits with it.
  exec("PRAGMA synchronous=NORMAL");
  // Checkpoints (which copy the log into the database and flush it to disk) run on a thread
  // of their own, so that a request seldom waits for a disk flush.
  exec("PRAGMA wal_autocheckpoint=0");
  exec(("PRAGMA journal_size_limit=" + std::to_string(kLogSizeLimit)).c_str());
  sqlite3_wal_hook(db_, &SqliteStore::on_wal_commit, this);
}

void SqliteStore::create_schema() {
  // Takes effect at once in a new file; an older file is rebuilt once (use_incremental_vacuum).
  exec("PRAGMA auto_vacuum=INCREMENTAL");
  exec("CREATE TABLE IF NOT EXISTS games(id TEXT PRIMARY KEY NOT NULL, players INTEGER NOT NULL,"
       " public INTEGER NOT NULL, finished INTEGER NOT NULL DEFAULT 0)");
  exec("CREATE TABLE IF NOT EXISTS seats(game TEXT NOT NULL, player INTEGER NOT NULL,"
       " code TEXT NOT NULL, delivered INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(game, player)) WITHOUT ROWID");
  exec("CREATE TABLE IF NOT EXISTS messages(game TEXT NOT NULL, player INTEGER NOT NULL,"
       " seq INTEGER NOT NULL, body BLOB NOT NULL, PRIMARY KEY(game, player, seq)) WITHOUT ROWID");
  // Stores of earlier versions kept every message and had no "delivered" column.
  bool has_delivered = false;
  {
    Statement columns(db_, "PRAGMA table_info(seats)");
    while (columns.next())
      if (columns.text(1).value_or("") == "delivered") has_delivered = true;
  }
  if (!has_delivered) exec("ALTER TABLE seats ADD COLUMN delivered INTEGER NOT NULL DEFAULT 0");
  // Nor the player's name and departure, which outlive his delivered messages.
  bool has_name = false;
  {
    Statement columns(db_, "PRAGMA table_info(seats)");
    while (columns.next())
      if (columns.text(1).value_or("") == "name") has_name = true;
  }
  if (!has_name) {
    exec("ALTER TABLE seats ADD COLUMN name BLOB NOT NULL DEFAULT ''");
    exec("ALTER TABLE seats ADD COLUMN departed INTEGER NOT NULL DEFAULT 0");
  }
  // Nor the time of a game's last activity, by which it expires after a restart too.
  bool has_active = false;
  {
    Statement columns(db_, "PRAGMA table_info(games)");
    while (columns.next())
      if (columns.text(1).value_or("") == "active") has_active = true;
  }
  if (!has_active) exec("ALTER TABLE games ADD COLUMN active INTEGER NOT NULL DEFAULT 0");
}

void SqliteStore::prepare() {
  insert_game_ = std::make_unique<Statement>(db_, "INSERT INTO games(id, players, public, active) VALUES(?,?,?,?)");
  touch_game_ = std::make_unique<Statement>(db_, "UPDATE games SET active=?2 WHERE id=?1 AND active<?2");
  insert_seat_ = std::make_unique<Statement>(db_, "INSERT OR REPLACE INTO seats(game, player, code, delivered) VALUES(?,?,?,0)");
  insert_message_ = std::make_unique<Statement>(db_, "INSERT OR REPLACE INTO messages(game, player, seq, body) VALUES(?,?,?,?)");
  finish_game_ = std::make_unique<Statement>(db_, "UPDATE games SET finished=1 WHERE id=?");
  delete_game_ = std::make_unique<Statement>(db_, "DELETE FROM games WHERE id=?");
  delete_seats_ = std::make_unique<Statement>(db_, "DELETE FROM seats WHERE game=?");
  delete_messages_ = std::make_unique<Statement>(db_, "DELETE FROM messages WHERE game=?");
  mark_delivered_ = std::make_unique<Statement>(db_, "UPDATE seats SET delivered=?3 WHERE game=?1 AND player=?2 AND delivered<?3");
  delete_delivered_ = std::make_unique<Statement>(db_, "DELETE FROM messages WHERE game=?1 AND player=?2 AND seq<=?3");
  update_player_ = std::make_unique<Statement>(db_, "UPDATE seats SET name=?3, departed=?4 WHERE game=?1 AND player=?2");
  // Prepared once: the writer runs them for every group of changes.
  begin_ = std::make_unique<Statement>(db_, "BEGIN");
  commit_ = std::make_unique<Statement>(db_, "COMMIT");
}

void SqliteStore::close() noexcept {
  touch_game_.reset(); insert_game_.reset(); insert_seat_.reset(); insert_message_.reset(); finish_game_.reset();
  delete_game_.reset(); delete_seats_.reset(); delete_messages_.reset();
  mark_delivered_.reset(); delete_delivered_.reset(); update_player_.reset(); begin_.reset(); commit_.reset();
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

void SqliteStore::exec(const char* sql) {
  char* error = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string text = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    if (is_damage(rc)) throw Unreadable("sqlite: " + text);
    throw std::runtime_error("sqlite: " + text);
  }
}

// Reads every table as far as it can be read. Each row is checked as outside input: a row
// that could not have been written by this relay is refused, and so is everything that
// depends on it (the seats after a missing seat, the messages after a missing message).
void SqliteStore::load(std::vector<StoredGame>& games, LoadReport& report) {
  std::unordered_map<std::string, std::size_t> index;
  auto table = [&](const char* sql, auto row) {
    try {
      Statement s(db_, sql);
      while (s.next()) row(s);
    } catch (const Unreadable& e) {
      if (report.unreadable.empty()) report.unreadable = e.what();
    }
  };
  table("SELECT id, players, public, finished, active FROM games", [&](Statement& s) {
    auto id = s.text(0);
    auto players = s.integer(1, 2, 5);
    auto is_public = s.integer(2, 0, 1);
    auto finished = s.integer(3, 0, 1);
    auto active = s.integer64(4, 0, std::int64_t(1) << 40);
    if (!id || normalize_game_id(*id) != *id || !players || !is_public || !finished || !active || index.count(*id)) {
      ++report.games_refused;
      return;
    }
    index.emplace(*id, games.size());
    games.push_back(StoredGame{*id, *players, *is_public != 0, *finished != 0, {}, *active});
  });
  table("SELECT game, player, code, delivered, name, departed FROM seats ORDER BY game, player", [&](Statement& s) {
    auto id = s.text(0);
    auto it = id ? index.find(*id) : index.end();
    auto player = s.integer(1, 1, 5);
    auto code = s.text(2);
    auto delivered = s.integer(3, 0, 1 << 30);
    if (it == index.end() || !player || !code || code->empty() || code->size() > 64 || !is_alnum(*code) || !delivered) {
      ++report.seats_refused;
      return;
    }
    StoredGame& g = games[it->second];
    if (*player != int(g.seats.size()) + 1 || *player > g.players) {
      ++report.seats_refused;
      return;
    }
    // A name or departure that cannot be read leaves the player present, to be named by colour.
    auto name = s.bytes(4);
    auto left = s.integer(5, 0, 2);
    std::string clean = name && name->size() <= kMaxMessageBytes ? sanitize_message(*name) : std::string();
    if (name && clean != *name) ++report.messages_repaired;
    g.seats.push_back(StoredSeat{*code, *delivered, {}, clean, left ? int(*left) : 0});
  });
  table("SELECT game, player, seq, body FROM messages ORDER BY game, player, seq", [&](Statement& s) {
    auto id = s.text(0);
    auto it = id ? index.find(*id) : index.end();
    auto player = s.integer(1, 1, 5);
    auto seq = s.integer(2, 1, 1 << 30);
    auto body = s.bytes(3);
    StoredSeat* seat = nullptr;
    if (it != index.end() && player && *player <= int(games[it->second].seats.size()))
      seat = &games[it->second].seats[std::size_t(*player - 1)];
    // Rows of messages already received by everybody are left over from before their deletion.
    if (seat && seq && *seq <= seat->delivered) return;
    if (!seat || !seq || *seq != seat->delivered + int(seat->messages.size()) + 1 || !body ||
        body->size() > kMaxMessageBytes) {
      ++report.messages_refused;
      return;
    }
    std::string clean = sanitize_message(*body);
    if (clean != *body) ++report.messages_repaired;
    seat->messages.push_back(std::move(clean));
  });
}

// Files of earlier versions never gave free pages back: the mode changes only with a rebuild
// of the file (VACUUM), which keeps every row.
void SqliteStore::use_incremental_vacuum() {
  bool incremental = false;
  {
    Statement mode(db_, "PRAGMA auto_vacuum");
    incremental = mode.next() && mode.integer(0, 2, 2).has_value();
  }
  if (incremental) return;
  exec("PRAGMA auto_vacuum=INCREMENTAL");
  exec("VACUUM");
  // The rebuilt file went through the log whole: copy it and cut the log to nothing.
  exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

int SqliteStore::free_pages() noexcept {
  sqlite3_stmt* stmt = nullptr;
  int pages = 0;
  if (sqlite3_prepare_v2(db_, "PRAGMA freelist_count", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
    pages = sqlite3_column_int(stmt, 0);
  sqlite3_finalize(stmt);
  return pages;
}

// Makes the file hold exactly the games given (after refused rows, or in a new file).
void SqliteStore::replace_all(const std::vector<StoredGame>& games) {
  exec("BEGIN");
  try {
    exec("DELETE FROM messages");
    exec("DELETE FROM seats");
    exec("DELETE FROM games");
    Statement game(db_, "INSERT INTO games(id, players, public, finished, active) VALUES(?,?,?,?,?)");
    Statement seat(db_, "INSERT INTO seats(game, player, code, delivered, name, departed) VALUES(?,?,?,?,?,?)");
    Statement message(db_, "INSERT INTO messages(game, player, seq, body) VALUES(?,?,?,?)");
    for (auto& g : games) {
      game.bind(1, g.id);
      game.bind(2, std::int64_t(g.players));
      game.bind(3, std::int64_t(g.is_public));
      game.bind(4, std::int64_t(g.finished));
      game.bind(5, g.active);
      game.run();
      for (std::size_t k = 0; k < g.seats.size(); ++k) {
        const StoredSeat& s = g.seats[k];
        seat.bind(1, g.id);
        seat.bind(2, std::int64_t(k + 1));
        seat.bind(3, s.code);
        seat.bind(4, std::int64_t(s.delivered));
        seat.bind_blob(5, s.name);
        seat.bind(6, std::int64_t(s.left));
        seat.run();
        for (std::size_t m = 0; m < s.messages.size(); ++m) {
          message.bind(1, g.id);
          message.bind(2, std::int64_t(k + 1));
          message.bind(3, std::int64_t(s.delivered) + std::int64_t(m) + 1);
          message.bind_blob(4, s.messages[m]);
          message.run();
        }
      }
    }
    exec("COMMIT");
  } catch (...) {
    rollback();
    throw;
  }
}

void SqliteStore::begin() { begin_->run(); }
void SqliteStore::commit() { commit_->run(); }

void SqliteStore::rollback() noexcept {
  // A failed COMMIT may already have rolled back.
  if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteStore::add_game(const std::string& id, int players, bool is_public) {
  remove(id);  // whatever a failed removal may have left under the same id
  insert_game_->bind(1, id);
  insert_game_->bind(2, std::int64_t(players));
  insert_game_->bind(3, std::int64_t(is_public ? 1 : 0));
  insert_game_->bind(4, seconds_now());
  insert_game_->run();
}

void SqliteStore::add_seat(const std::string& id, int player, const std::string& code) {
  insert_seat_->bind(1, id);
  insert_seat_->bind(2, std::int64_t(player));
  insert_seat_->bind(3, code);
  insert_seat_->run();
}

void SqliteStore::add_message(const std::string& id, int player, int seq, const std::string& body) {
  insert_message_->bind(1, id);
  insert_message_->bind(2, std::int64_t(player));
  insert_message_->bind(3, std::int64_t(seq));
  insert_message_->bind_blob(4, body);
  insert_message_->run();
  touch_game_->bind(1, id);
  touch_game_->bind(2, seconds_now());
  touch_game_->run();
}

void SqliteStore::set_player(const std::string& id, int player, const std::string& name, int left) {
  update_player_->bind(1, id);
  update_player_->bind(2, std::int64_t(player));
  update_player_->bind_blob(3, name);
  update_player_->bind(4, std::int64_t(left));
  update_player_->run();
}

void SqliteStore::finish(const std::string& id) {
  finish_game_->bind(1, id);
  finish_game_->run();
}

void SqliteStore::remove(const std::string& id) {
  deleted_ = true;
  delete_messages_->bind(1, id);
  delete_messages_->run();
  delete_seats_->bind(1, id);
  delete_seats_->run();
  delete_game_->bind(1, id);
  delete_game_->run();
}

void SqliteStore::deliver(const std::string& id, int player, int through) {
  deleted_ = true;
  for (Statement* s : {mark_delivered_.get(), delete_delivered_.get()}) {
    s->bind(1, id);
    s->bind(2, std::int64_t(player));
    s->bind(3, std::int64_t(through));
    s->run();
  }
}

void SqliteStore::probe() { exec("PRAGMA user_version=1"); }

int SqliteStore::on_wal_commit(void* self, sqlite3*, const char*, int pages) {
  auto* store = static_cast<SqliteStore*>(self);
  store->wal_pages_.store(pages, std::memory_order_relaxed);
  int copied = store->wal_copied_.load(std::memory_order_relaxed);
  if (pages < copied) store->wal_copied_.store(copied = 0, std::memory_order_relaxed);  // started again
  if (pages - copied >= kCheckpointPages) store->checkpoint_wake_.notify_one();
  return SQLITE_OK;
}

bool SqliteStore::maintain() noexcept {
  if (wal_pages_.load(std::memory_order_relaxed) >= kForcedCheckpointPages) {
    // Copies what the checkpoint thread has not, and makes the next write start the log again
    // from its beginning. SQLite refuses a second checkpoint instead of waiting for the first.
    std::lock_guard one_at_a_time(checkpointing_);
    int copied = 0;
    if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, &copied) == SQLITE_OK) {
      wal_pages_.store(0, std::memory_order_relaxed);
      wal_copied_.store(0, std::memory_order_relaxed);
    }
  }
  // Counting free pages starts a read of the file: at most once a second after deletions,
  // not after every commit (until then: call again soon).
  auto now = std::chrono::steady_clock::now();
  if (!vacuuming_) {
    if (!deleted_) return false;
    if (now - counted_ < std::chrono::seconds(1)) return true;
  }
  deleted_ = false;
  counted_ = now;
  if (free_pages() > kFreePagesKept) {
    vacuuming_ = true;
    // A failure (a full disk) leaves the pages free for later writes; a later commit tries again.
    std::string step = "PRAGMA incremental_vacuum(" + std::to_string(kVacuumStepPages) + ")";
    return sqlite3_exec(db_, step.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  if (vacuuming_) {
    // The spike is over: the log, which carried the steps, goes back to nothing, and so do
    // the page cache and what the allocator holds free.
    vacuuming_ = false;
    {
      std::lock_guard one_at_a_time(checkpointing_);
      if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK) {
        wal_pages_.store(0, std::memory_order_relaxed);
        wal_copied_.store(0, std::memory_order_relaxed);
      }
    }
    sqlite3_db_release_memory(db_);
    malloc_trim(0);
  }
  return false;
}

void SqliteStore::checkpoint_loop() {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    log_line(LogLevel::Error, "store: the checkpoint thread cannot open " + path_);
    sqlite3_close(db);
    return;
  }
  // A connection checkpoints only a log it knows of, which it learns by reading the database.
  if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
    log_line(LogLevel::Error, std::string("store: the checkpoint thread cannot read ") + path_ + ": " + sqlite3_errmsg(db));
  std::unique_lock lock(checkpoint_mutex_);
  while (!checkpoint_stop_) {
    checkpoint_wake_.wait_for(lock, std::chrono::seconds(1));
    if (checkpoint_stop_) break;
    if (wal_pages_.load(std::memory_order_relaxed) <= wal_copied_.load(std::memory_order_relaxed)) continue;
    lock.unlock();
    {
      std::lock_guard one_at_a_time(checkpointing_);
      int frames = 0, copied = 0;
      if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &copied) == SQLITE_OK)
        wal_copied_.store(copied, std::memory_order_relaxed);
    }
    lock.lock();
  }
  lock.unlock();
  sqlite3_close(db);
}

}  // namespace relay
