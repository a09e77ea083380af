// Games in memory, written through to an SQLite file before any acknowledgement, and read
// back from it at start-up: a relay killed in the middle of a game loses no acknowledged message.
#include "backend.hpp"
#include "log.hpp"

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <functional>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <condition_variable>
#include <thread>

namespace relay {

namespace {

using Clock = std::chrono::steady_clock;

struct Seat {
  std::string code;
  std::vector<std::string> messages;
  Clock::time_point last_seen;
  std::string name;  // from his join message, for the quit the relay may post for him
  // Quit: he posted his quit. Dropped: the relay posted it for him (he stopped polling, or went
  // past the message limit).
  enum Left { Present, Quit, Dropped } left = Present;
};

struct Game {
  std::string id;
  int players = 0;
  bool is_public = false;
  bool finished = false;
  std::vector<Seat> seats;  // seats[k] is player k + 1
  Clock::time_point last_active;
};

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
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
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("sqlite step failed: ") + sqlite3_errstr(rc));
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteStore {
 public:
  explicit SqliteStore(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      std::string error = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw std::runtime_error("cannot open store " + path + ": " + error);
    }
    sqlite3_busy_timeout(db_, 5000);
    exec("PRAGMA journal_mode=WAL");
    // NORMAL: a commit is in the operating system's hands before the reply leaves, so a killed
    // relay loses nothing; only a power cut may take the last commits with it.
    exec("PRAGMA synchronous=NORMAL");
    // Checkpoints (which copy the log into the database and flush it to disk) run on a thread
    // of their own, so that no request waits for a disk flush.
    exec("PRAGMA wal_autocheckpoint=0");
    exec("CREATE TABLE IF NOT EXISTS games(id TEXT PRIMARY KEY, players INTEGER NOT NULL,"
         " public INTEGER NOT NULL, finished INTEGER NOT NULL DEFAULT 0)");
    exec("CREATE TABLE IF NOT EXISTS seats(game TEXT NOT NULL, player INTEGER NOT NULL,"
         " code TEXT NOT NULL, PRIMARY KEY(game, player)) WITHOUT ROWID");
    exec("CREATE TABLE IF NOT EXISTS messages(game TEXT NOT NULL, player INTEGER NOT NULL,"
         " seq INTEGER NOT NULL, body BLOB NOT NULL, PRIMARY KEY(game, player, seq)) WITHOUT ROWID");
    insert_game_ = std::make_unique<Statement>(db_, "INSERT INTO games(id, players, public) VALUES(?,?,?)");
    insert_seat_ = std::make_unique<Statement>(db_, "INSERT INTO seats(game, player, code) VALUES(?,?,?)");
    insert_message_ = std::make_unique<Statement>(db_, "INSERT OR IGNORE INTO messages(game, player, seq, body) VALUES(?,?,?,?)");
    finish_game_ = std::make_unique<Statement>(db_, "UPDATE games SET finished=1 WHERE id=?");
    delete_game_ = std::make_unique<Statement>(db_, "DELETE FROM games WHERE id=?");
    delete_seats_ = std::make_unique<Statement>(db_, "DELETE FROM seats WHERE game=?");
    delete_messages_ = std::make_unique<Statement>(db_, "DELETE FROM messages WHERE game=?");
    path_ = path;
    checkpointer_ = std::thread([this] { checkpoint_loop(); });
  }
  ~SqliteStore() {
    {
      std::lock_guard lock(checkpoint_mutex_);
      stopping_ = true;
    }
    checkpoint_wake_.notify_all();
    if (checkpointer_.joinable()) checkpointer_.join();
    insert_game_.reset(); insert_seat_.reset(); insert_message_.reset(); finish_game_.reset();
    delete_game_.reset(); delete_seats_.reset(); delete_messages_.reset();
    sqlite3_close(db_);
  }

  void exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      std::string text = error ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error(std::string("sqlite: ") + text);
    }
  }

  void load(std::unordered_map<std::string, Game>& games) {
    auto now = Clock::now();
    {
      Statement s(db_, "SELECT id, players, public, finished FROM games");
      while (sqlite3_step(s.get()) == SQLITE_ROW) {
        Game g;
        g.id = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
        g.players = sqlite3_column_int(s.get(), 1);
        g.is_public = sqlite3_column_int(s.get(), 2) != 0;
        g.finished = sqlite3_column_int(s.get(), 3) != 0;
        g.last_active = now;
        games.emplace(g.id, std::move(g));
      }
    }
    {
      Statement s(db_, "SELECT game, player, code FROM seats ORDER BY game, player");
      while (sqlite3_step(s.get()) == SQLITE_ROW) {
        std::string id = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
        int player = sqlite3_column_int(s.get(), 1);
        auto it = games.find(id);
        if (it == games.end() || player != int(it->second.seats.size()) + 1) continue;
        Seat seat;
        seat.code = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 2));
        seat.last_seen = now;
        it->second.seats.push_back(std::move(seat));
      }
    }
    {
      Statement s(db_, "SELECT game, player, seq, body FROM messages ORDER BY game, player, seq");
      while (sqlite3_step(s.get()) == SQLITE_ROW) {
        std::string id = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
        int player = sqlite3_column_int(s.get(), 1);
        int seq = sqlite3_column_int(s.get(), 2);
        auto it = games.find(id);
        if (it == games.end() || player < 1 || player > int(it->second.seats.size())) continue;
        auto& messages = it->second.seats[player - 1].messages;
        if (seq != int(messages.size()) + 1) continue;
        const void* blob = sqlite3_column_blob(s.get(), 3);
        int bytes = sqlite3_column_bytes(s.get(), 3);
        messages.emplace_back(static_cast<const char*>(blob), std::size_t(bytes));
      }
    }
  }

  void add_game(const Game& g) {
    insert_game_->bind(1, g.id);
    insert_game_->bind(2, std::int64_t(g.players));
    insert_game_->bind(3, std::int64_t(g.is_public ? 1 : 0));
    insert_game_->run();
  }
  void add_seat(const std::string& id, int player, const std::string& code) {
    insert_seat_->bind(1, id);
    insert_seat_->bind(2, std::int64_t(player));
    insert_seat_->bind(3, code);
    insert_seat_->run();
  }
  void add_message(const std::string& id, int player, int seq, const std::string& body) {
    insert_message_->bind(1, id);
    insert_message_->bind(2, std::int64_t(player));
    insert_message_->bind(3, std::int64_t(seq));
    insert_message_->bind_blob(4, body);
    insert_message_->run();
  }
  void finish(const std::string& id) {
    finish_game_->bind(1, id);
    finish_game_->run();
  }
  void remove(const std::string& id) {
    delete_messages_->bind(1, id); delete_messages_->run();
    delete_seats_->bind(1, id); delete_seats_->run();
    delete_game_->bind(1, id); delete_game_->run();
  }
  void begin() { exec("BEGIN"); }
  void commit() { exec("COMMIT"); }

 private:
  void checkpoint_loop() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      log_line(LogLevel::Error, "sqlite: the checkpoint thread cannot open the store");
      sqlite3_close(db);
      return;
    }
    sqlite3_busy_timeout(db, 1000);
    std::unique_lock lock(checkpoint_mutex_);
    while (!stopping_) {
      checkpoint_wake_.wait_for(lock, std::chrono::seconds(1));
      lock.unlock();
      int log_frames = 0, done = 0;
      sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log_frames, &done);
      lock.lock();
    }
    lock.unlock();
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    sqlite3_close(db);
  }

  std::string path_;
  std::thread checkpointer_;
  std::mutex checkpoint_mutex_;
  std::condition_variable checkpoint_wake_;
  bool stopping_ = false;
  sqlite3* db_ = nullptr;
  std::unique_ptr<Statement> insert_game_, insert_seat_, insert_message_, finish_game_,
      delete_game_, delete_seats_, delete_messages_;
};

class MemoryBackend final : public Backend {
 public:
  MemoryBackend(const Limits& limits, const std::string& path) : limits_(limits) {
    if (!path.empty()) {
      store_ = std::make_unique<SqliteStore>(path);
      store_->load(games_);
      for (auto& [id, g] : games_) {
        for (auto& seat : g.seats) {
          for (std::size_t k = 0; k < seat.messages.size() && seat.name.empty(); ++k)
            seat.name = join_message_name(seat.messages[k]);
          if (!seat.messages.empty() && is_quit_message(seat.messages.back())) seat.left = Seat::Quit;
        }
        if (g.is_public && !g.finished && int(g.seats.size()) < g.players) open_[g.players].push_back(id);
      }
      writer_ = std::thread([this] { write_loop(); });
    }
  }

  ~MemoryBackend() override {
    {
      std::lock_guard lock(queue_mutex_);
      stopping_ = true;
    }
    queue_wake_.notify_all();
    if (writer_.joinable()) writer_.join();
  }

  void after_durable(std::function<void(bool)> done) override {
    if (!store_) {
      done(true);
      return;
    }
    enqueue(nullptr, std::move(done));
  }

  bool healthy() override { return store_ok_.load(); }

  SessionResult join_stranger(int players, const std::string& previous) override {
    std::lock_guard lock(mutex_);
    auto now = Clock::now();
    auto& open = open_[players];
    for (auto it = open.begin(); it != open.end();) {
      auto g = games_.find(*it);
      if (g == games_.end() || g->second.finished || int(g->second.seats.size()) >= g->second.players) {
        it = open.erase(it);
        continue;
      }
      Game& game = g->second;
      bool abandoned = false;
      for (auto& seat : game.seats)
        if (now - seat.last_seen > std::chrono::seconds(limits_.abandon_seconds)) abandoned = true;
      if (abandoned || game.id == previous) {
        ++it;
        continue;
      }
      SessionResult r = seat_player(game, now);
      if (int(game.seats.size()) >= game.players) open.erase(it);
      return r;
    }
    SessionResult r;
    Game* game = new_game(players, true, now, r);
    if (!game) return r;
    open.push_back(game->id);
    return seat_player(*game, now);
  }

  SessionResult create_for_friend(int players) override {
    std::lock_guard lock(mutex_);
    auto now = Clock::now();
    SessionResult r;
    Game* game = new_game(players, false, now, r);
    if (!game) return r;
    return seat_player(*game, now);
  }

  SessionResult join_with_friend(const std::string& typed) override {
    std::lock_guard lock(mutex_);
    SessionResult r;
    std::string id = normalize_game_id(typed);
    auto it = id.empty() ? games_.end() : games_.find(id);
    if (it == games_.end() || it->second.is_public) {
      r.reason = "Unknown GameID.";
      return r;
    }
    Game& game = it->second;
    if (game.finished) {
      r.reason = "This game is finished.";
      return r;
    }
    if (int(game.seats.size()) >= game.players) {
      r.reason = "This game is full.";
      return r;
    }
    return seat_player(game, Clock::now());
  }

  PutResult put(const std::string& id, const std::string& code, int player, int seq,
                const std::string& message) override {
    PutResult result{PutResult::Stored};
    {
      std::lock_guard lock(mutex_);
      Seat* seat = find_seat(id, code, player);
      if (!seat) return {PutResult::BadCode};
      auto now = Clock::now();
      seat->last_seen = now;
      Game& game = games_[id];
      game.last_active = now;
      int have = int(seat->messages.size());
      if (seq <= have) return {PutResult::Repeated};
      bool quit = is_quit_message(message);
      // After his quit a player may only post it again (the game does when it leaves).
      if (seat->left != Seat::Present) return {quit ? PutResult::Repeated : PutResult::Left};
      if (seq != have + 1) return {PutResult::OutOfOrder};
      if (seq > limits_.max_messages && !quit) {
        // His own quit would wait behind this refused message for ever: the relay posts it for
        // him, past the limit, so that the others learn he left.
        result.kind = PutResult::TooMany;
        append(game, player, quit_message_for(player, seat->name), Seat::Dropped);
      } else {
        if (seat->name.empty()) seat->name = join_message_name(message);
        append(game, player, message, quit ? Seat::Quit : Seat::Present);
      }
    }
    if (on_message) on_message(id, player);
    return result;
  }

  int drop_vanished() override {
    std::vector<std::pair<std::string, int>> dropped;
    {
      std::lock_guard lock(mutex_);
      auto limit = Clock::now() - std::chrono::seconds(limits_.player_timeout_seconds);
      for (auto& [id, game] : games_) {
        if (game.finished) continue;
        for (std::size_t k = 0; k < game.seats.size(); ++k) {
          if (game.seats[k].last_seen >= limit) continue;
          int player = int(k) + 1;
          append(game, player, quit_message_for(player, game.seats[k].name), Seat::Dropped);
          dropped.emplace_back(id, player);
          break;  // one quit ends the play of all the others
        }
      }
    }
    if (on_message)
      for (auto& [id, player] : dropped) on_message(id, player);
    return int(dropped.size());
  }

  GetResult get(const std::string& id, const std::string& code, int me, int from, int seq) override {
    std::lock_guard lock(mutex_);
    Seat* seat = find_seat(id, code, me);
    if (!seat) return {GetResult::BadCode, {}};
    if (seat->left == Seat::Dropped) return {GetResult::Left, {}};
    auto now = Clock::now();
    seat->last_seen = now;
    Game& game = games_[id];
    game.last_active = now;
    GetResult r{GetResult::Nothing, {}};
    if (from < 1 || from > int(game.seats.size())) return r;
    const auto& messages = game.seats[from - 1].messages;
    for (std::size_t k = std::size_t(seq); k <= messages.size() && r.messages.size() < limits_.max_batch; ++k)
      r.messages.push_back(messages[k - 1]);
    if (!r.messages.empty()) r.kind = GetResult::Messages;
    return r;
  }

  int expire() override {
    std::lock_guard lock(mutex_);
    auto now = Clock::now();
    int removed = 0;
    for (auto it = games_.begin(); it != games_.end();) {
      if (now - it->second.last_active > std::chrono::seconds(limits_.idle_expiry_seconds)) {
        if (store_) enqueue([id = it->first](SqliteStore& st) { st.remove(id); });
        it = games_.erase(it);
        ++removed;
      } else {
        ++it;
      }
    }
    return removed;
  }

  Counts counts() override {
    std::lock_guard lock(mutex_);
    Counts c;
    c.games = std::int64_t(games_.size());
    for (auto& [n, list] : open_) c.waiting_public += std::int64_t(list.size());
    return c;
  }

 private:
  Game* new_game(int players, bool is_public, Clock::time_point now, SessionResult& r) {
    if (int(games_.size()) >= limits_.max_games) {
      r.reason = "The Game Server is full. Try again later.";
      return nullptr;
    }
    std::string id;
    do id = random_game_id(); while (games_.count(id));
    Game g;
    g.id = id;
    g.players = players;
    g.is_public = is_public;
    g.last_active = now;
    if (store_) enqueue([g = g](SqliteStore& st) { st.add_game(g); });
    return &games_.emplace(id, std::move(g)).first->second;
  }

  SessionResult seat_player(Game& game, Clock::time_point now) {
    Seat seat;
    seat.code = random_game_code();
    seat.last_seen = now;
    int player = int(game.seats.size()) + 1;
    if (store_) enqueue([id = game.id, player, code = seat.code](SqliteStore& st) { st.add_seat(id, player, code); });
    game.seats.push_back(seat);
    game.last_active = now;
    SessionResult r;
    r.ok = true;
    r.game_id = game.id;
    r.player = player;
    r.players = game.players;
    r.code = seat.code;
    return r;
  }

  // Stores the next message of player (mutex_ held); a quit finishes the game.
  void append(Game& game, int player, const std::string& message, Seat::Left left) {
    Seat& seat = game.seats[player - 1];
    seat.messages.push_back(message);
    seat.left = left;
    int seq = int(seat.messages.size());
    bool quit = left != Seat::Present && !game.finished;
    if (quit) game.finished = true;
    // Written by the store's thread in the order of this lock; the acknowledgement waits for
    // it (after_durable). Polls may see the message before: a relay that dies before the
    // write leaves it unacknowledged, so the game posts the same message again.
    if (store_)
      enqueue([id = game.id, player, seq, message, quit](SqliteStore& st) {
        st.add_message(id, player, seq, message);
        if (quit) st.finish(id);
      });
  }

  Seat* find_seat(const std::string& id, const std::string& code, int player) {
    auto it = games_.find(id);
    if (it == games_.end() || player < 1 || player > int(it->second.seats.size())) return nullptr;
    Seat& seat = it->second.seats[player - 1];
    return same_code(seat.code, code) ? &seat : nullptr;
  }

  Limits limits_;
  using Op = std::function<void(SqliteStore&)>;
  struct Queued {
    Op op;
    std::function<void(bool)> done;
  };

  // Called with mutex_ held (or before the writer runs), so the queue keeps the games' order.
  void enqueue(Op op, std::function<void(bool)> done = nullptr) {
    {
      std::lock_guard lock(queue_mutex_);
      queue_.push_back({std::move(op), std::move(done)});
    }
    queue_wake_.notify_one();
  }

  // The store's thread: everything queued meanwhile goes into one transaction (group commit),
  // then the replies waiting for it are released.
  void write_loop() {
    std::vector<Queued> batch;
    while (true) {
      {
        std::unique_lock lock(queue_mutex_);
        queue_wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty() && stopping_) return;
        batch.swap(queue_);
      }
      bool ok = true;
      auto t0 = Clock::now();
      try {
        store_->begin();
        for (auto& q : batch)
          if (q.op) q.op(*store_);
        store_->commit();
      } catch (const std::exception& e) {
        ok = false;
        log_line(LogLevel::Error, std::string("store: ") + e.what());
        try {
          store_->exec("ROLLBACK");
        } catch (...) {
        }
      }
      if (store_ok_.exchange(ok) != ok && ok) log_line(LogLevel::Warn, "store: writing again");
      if (log_enabled(LogLevel::Debug)) {
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
        log_line(LogLevel::Debug, "store: " + std::to_string(batch.size()) + " change(s) in " + std::to_string(us) + " us");
      }
      for (auto& q : batch)
        if (q.done) q.done(ok);
      batch.clear();
    }
  }

  std::mutex mutex_;  // the games in memory
  std::mutex queue_mutex_;
  std::condition_variable queue_wake_;
  std::vector<Queued> queue_;
  bool stopping_ = false;
  std::thread writer_;
  std::atomic<bool> store_ok_{true};
  std::unordered_map<std::string, Game> games_;
  std::map<int, std::deque<std::string>> open_;
  std::unique_ptr<SqliteStore> store_;
};

}  // namespace

std::unique_ptr<Backend> make_memory_backend(const Limits& limits, const std::string& store_path) {
  return std::make_unique<MemoryBackend>(limits, store_path);
}

}  // namespace relay
