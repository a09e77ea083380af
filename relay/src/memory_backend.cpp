// Games in memory, written through to an SQLite file before any acknowledgement, and read
// back from it at start-up: a relay killed in the middle of a game loses no acknowledged message.
//
// A change is made in memory at once (so that the next request sees it) and queued for the
// store's thread; its reply waits for the commit. Polls hand out only committed messages. When
// a commit fails, every change not yet committed is taken back out of memory, so memory holds
// exactly what the store holds and the game's repeat of a refused request really stores it.
// A message leaves memory and the store once every other player of its game has polled past it;
// what the relay must know of a player beyond his messages (his name, whether he left) is
// kept beside his seat.
#include "backend.hpp"
#include "log.hpp"
#include "log_limit.hpp"
#include "sqlite_store.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace relay {

namespace {

using Clock = std::chrono::steady_clock;

// What the memory budget counts for each thing held: the objects, the allocator's overhead
// around them and the slack of growing vectors, rounded up (bench/relay_store.sh compares the
// sum with the resident memory).
constexpr std::size_t kGameBytes = 512;
constexpr std::size_t kSeatBytes = 256;
std::size_t message_bytes(const std::string& m) { return 128 + m.size(); }

const char* const kFull = "The Game Server is full. Try again later.";

struct Seat {
  std::string code;
  std::vector<std::string> messages;  // numbers first, first + 1, ...
  int first = 1;
  int durable = 0;                    // the last number committed; polls hand out no further
  std::array<int, 5> received{};      // per player: the last of their numbers this player has
  Clock::time_point last_seen;
  std::string name;  // from his join message, for the quit the relay may post for him
  // Quit: he posted his quit. Dropped: the relay posted it for him (he stopped polling, or went
  // past the message limit).
  enum Left { Present, Quit, Dropped } left = Present;
  int last() const { return first + int(messages.size()) - 1; }
};

struct Game {
  std::string id;
  int players = 0;
  bool is_public = false;
  bool finished = false;
  std::vector<Seat> seats;  // seats[k] is player k + 1
  Clock::time_point last_active;
};

using Wakes = std::vector<std::pair<std::string, int>>;

// One change on its way to the store, or a reply waiting for the changes before it.
struct Op {
  std::function<void(SqliteStore&)> write;
  std::function<void()> undo;              // with the games locked: takes the change back
  std::function<void(Wakes&)> committed;   // with the games locked: the change is in the store
  std::function<void(bool)> done;          // a reply waiting for everything before it
  Ticket ticket = 0;
};

class MemoryBackend final : public Backend {
 public:
  MemoryBackend(const Limits& limits, const std::string& path) : limits_(limits) {
    if (path.empty()) return;
    std::vector<StoredGame> stored;
    LoadReport report;
    store_ = std::make_unique<SqliteStore>(path, stored, report);
    if (report.damaged()) log_line(LogLevel::Error, report.text(path));
    adopt(stored);
    writer_ = std::thread([this] { write_loop(); });
  }

  ~MemoryBackend() override {
    {
      std::lock_guard lock(queue_mutex_);
      stopping_ = true;
    }
    queue_wake_.notify_all();
    if (writer_.joinable()) writer_.join();
  }

  void after_durable(Ticket ticket, std::function<void(bool)> done) override {
    if (!store_) {
      done(true);
      return;
    }
    // A failed commit since the answer was made has taken it back.
    if (ticket != epoch_.load()) {
      done(false);
      return;
    }
    Op marker;
    marker.done = std::move(done);
    marker.ticket = ticket;
    {
      std::lock_guard lock(queue_mutex_);
      queue_.push_back(std::move(marker));
    }
    queue_wake_.notify_one();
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
      if (used_ + kSeatBytes > limits_.max_memory) return refused(kFull);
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
    std::string id = normalize_game_id(typed);
    auto it = id.empty() ? games_.end() : games_.find(id);
    if (it == games_.end() || it->second.is_public) return refused("Unknown GameID.");
    Game& game = it->second;
    if (game.finished) return refused("This game is finished.");
    if (int(game.seats.size()) >= game.players) return refused("This game is full.");
    if (used_ + kSeatBytes > limits_.max_memory) return refused(kFull);
    return seat_player(game, Clock::now());
  }

  PutResult put(const std::string& id, const std::string& code, int player, int seq,
                const std::string& message) override {
    PutResult r{PutResult::Stored, epoch_.load()};
    {
      std::lock_guard lock(mutex_);
      Seat* seat = find_seat(id, code, player);
      if (!seat) return {PutResult::BadCode};
      auto now = Clock::now();
      seat->last_seen = now;
      Game& game = games_[id];
      game.last_active = now;
      int have = seat->last();
      // A repeat of a message not yet committed waits (after_durable) for the same commit.
      if (seq <= have) return {PutResult::Repeated, r.ticket};
      bool quit = is_quit_message(message);
      // After his quit a player may only post it again (the game does when it leaves).
      if (seat->left != Seat::Present) return quit ? PutResult{PutResult::Repeated, r.ticket} : PutResult{PutResult::Left};
      if (seq != have + 1) return {PutResult::OutOfOrder};
      if (seq > limits_.max_messages && !quit) {
        // His own quit would wait behind this refused message for ever: the relay posts it for
        // him, past the limit, so that the others learn he left.
        r = {PutResult::TooMany};
        append(game, player, quit_message_for(player, seat->name), Seat::Dropped);
      } else {
        // A player's quit still goes through, so that the others learn he left; it ends the game.
        if (!quit && used_ + message_bytes(message) > limits_.max_memory) return {PutResult::Full};
        append(game, player, message, quit ? Seat::Quit : Seat::Present);
      }
      if (store_) return r;  // the others are woken once it is committed
    }
    if (on_message) on_message(id, player);
    return r;
  }

  int drop_vanished() override {
    Wakes dropped;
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
    if (on_message && !store_)
      for (auto& [id, player] : dropped) on_message(id, player);
    return int(dropped.size());
  }

  GetResult get(const std::string& id, const std::string& code, int me, int from, int seq) override {
    std::lock_guard lock(mutex_);
    Seat* mine = find_seat(id, code, me);
    if (!mine) return {GetResult::BadCode, {}};
    if (mine->left == Seat::Dropped) return {GetResult::Left, {}};
    auto now = Clock::now();
    mine->last_seen = now;
    Game& game = games_[id];
    game.last_active = now;
    GetResult r{GetResult::Nothing, {}};
    if (from < 1 || from > int(game.seats.size())) return r;
    Seat& poster = game.seats[std::size_t(from - 1)];
    // Asking for number seq says that every one before it has arrived.
    if (from != me) received(game, *mine, from, std::min(seq - 1, poster.durable));
    // Earlier numbers than everybody had are a late copy of an old poll: nothing for it.
    if (seq < poster.first) return r;
    for (int k = seq; k <= poster.durable && r.messages.size() < limits_.max_batch; ++k)
      r.messages.push_back(poster.messages[std::size_t(k - poster.first)]);
    if (!r.messages.empty()) r.kind = GetResult::Messages;
    return r;
  }

  int expire() override {
    std::lock_guard lock(mutex_);
    auto now = Clock::now();
    int removed = 0;
    for (auto it = games_.begin(); it != games_.end();) {
      if (now - it->second.last_active > std::chrono::seconds(limits_.idle_expiry_seconds)) {
        if (store_) enqueue(Op{[id = it->first](SqliteStore& st) { st.remove(id); }, {}, {}, {}, 0});
        forget(it->second);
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
    c.messages_held = held_;
    c.memory_bytes = std::int64_t(used_);
    return c;
  }

 private:
  static SessionResult refused(const char* reason) {
    SessionResult r;
    r.reason = reason;
    return r;
  }

  Game* new_game(int players, bool is_public, Clock::time_point now, SessionResult& r) {
    if (int(games_.size()) >= limits_.max_games || used_ + kGameBytes + kSeatBytes > limits_.max_memory) {
      r.reason = kFull;
      return nullptr;
    }
    std::string id;
    do id = random_game_id(); while (games_.count(id));
    Game g;
    g.id = id;
    g.players = players;
    g.is_public = is_public;
    g.last_active = now;
    g.seats.reserve(std::size_t(players));
    used_ += kGameBytes;
    if (store_)
      enqueue(Op{[id, players, is_public](SqliteStore& st) { st.add_game(id, players, is_public); },
                 [this, id, players] {
                   auto g = games_.find(id);
                   if (g == games_.end()) return;
                   forget(g->second);
                   games_.erase(g);
                   auto& open = open_[players];
                   open.erase(std::remove(open.begin(), open.end(), id), open.end());
                 },
                 {}, {}, 0});
    return &games_.emplace(id, std::move(g)).first->second;
  }

  SessionResult seat_player(Game& game, Clock::time_point now) {
    Seat seat;
    seat.code = random_game_code();
    seat.last_seen = now;
    int player = int(game.seats.size()) + 1;
    if (store_)
      enqueue(Op{[id = game.id, player, code = seat.code](SqliteStore& st) { st.add_seat(id, player, code); },
                 [this, id = game.id, player] {
                   auto g = games_.find(id);
                   if (g == games_.end() || int(g->second.seats.size()) != player) return;
                   forget(g->second.seats.back());
                   g->second.seats.pop_back();
                   reopen(g->second);
                 },
                 {}, {}, 0});
    used_ += kSeatBytes;
    game.seats.push_back(seat);
    game.last_active = now;
    SessionResult r;
    r.ok = true;
    r.game_id = game.id;
    r.player = player;
    r.players = game.players;
    r.code = seat.code;
    r.ticket = epoch_.load();
    return r;
  }

  // Stores the next message of player (mutex_ held): his own, or the quit the relay posts for
  // him (left Dropped). A quit finishes the game. The message counts in the memory budget;
  // the caller checked it, except for a quit, which always goes in (one per player).
  void append(Game& game, int player, const std::string& message, Seat::Left left) {
    Seat& seat = game.seats[std::size_t(player - 1)];
    const Seat::Left left_before = seat.left;
    const std::string name_before = seat.name;
    if (seat.name.empty() && left == Seat::Present) seat.name = join_message_name(message);
    seat.messages.push_back(message);
    seat.left = left;
    used_ += message_bytes(message);
    ++held_;
    const int seq = seat.last();
    const bool finish = left != Seat::Present && !game.finished;
    if (finish) game.finished = true;
    if (!store_) {
      seat.durable = seq;
      return;
    }
    const bool player_changed = seat.name != name_before || left != left_before;
    Op op;
    op.write = [id = game.id, player, seq, message, finish, player_changed, name = seat.name, left](SqliteStore& st) {
      st.add_message(id, player, seq, message);
      if (player_changed) st.set_player(id, player, name, int(left));
      if (finish) st.finish(id);
    };
    op.undo = [this, id = game.id, player, seq, finish, left_before, name_before] {
      auto g = games_.find(id);
      if (g == games_.end() || player > int(g->second.seats.size())) return;
      Seat& s = g->second.seats[std::size_t(player - 1)];
      if (s.last() != seq || seq <= s.durable) return;
      used_ -= message_bytes(s.messages.back());
      --held_;
      s.messages.pop_back();
      s.left = left_before;
      s.name = name_before;
      if (finish) {
        g->second.finished = false;
        reopen(g->second);
      }
    };
    op.committed = [this, id = game.id, player, seq](Wakes& wakes) {
      auto g = games_.find(id);
      if (g == games_.end() || player > int(g->second.seats.size())) return;
      Seat& s = g->second.seats[std::size_t(player - 1)];
      s.durable = std::max(s.durable, std::min(seq, s.last()));
      wakes.emplace_back(id, player);
    };
    enqueue(std::move(op));
  }

  // Reader has every message of player `from` up to number `through`; the messages every
  // other player of the game has leave memory and the store.
  void received(Game& game, Seat& reader, int from, int through) {
    int& mark = reader.received[std::size_t(from - 1)];
    if (through <= mark) return;
    mark = through;
    Seat& poster = game.seats[std::size_t(from - 1)];
    int everybody = poster.durable;
    for (int k = 1; k <= game.players; ++k)
      if (k != from)
        everybody = std::min(everybody, k <= int(game.seats.size()) ? game.seats[std::size_t(k - 1)].received[std::size_t(from - 1)] : 0);
    if (everybody < poster.first) return;
    auto end = poster.messages.begin() + (everybody - poster.first + 1);
    for (auto it = poster.messages.begin(); it != end; ++it) used_ -= message_bytes(*it);
    held_ -= end - poster.messages.begin();
    poster.messages.erase(poster.messages.begin(), end);
    poster.first = everybody + 1;
    if (store_) enqueue(Op{[id = game.id, from, everybody](SqliteStore& st) { st.deliver(id, from, everybody); }, {}, {}, {}, 0});
  }

  // Memory given back by a seat or game that goes.
  void forget(const Seat& seat) {
    used_ -= kSeatBytes;
    for (auto& m : seat.messages) used_ -= message_bytes(m);
    held_ -= std::int64_t(seat.messages.size());
  }
  void forget(const Game& game) {
    used_ -= kGameBytes;
    for (auto& s : game.seats) forget(s);
  }

  // A public game that has a free seat again is offered to strangers again.
  void reopen(const Game& game) {
    if (!game.is_public || game.finished || int(game.seats.size()) >= game.players) return;
    auto& open = open_[game.players];
    if (std::find(open.begin(), open.end(), game.id) == open.end()) open.push_front(game.id);
  }

  Seat* find_seat(const std::string& id, const std::string& code, int player) {
    auto it = games_.find(id);
    if (it == games_.end() || player < 1 || player > int(it->second.seats.size())) return nullptr;
    Seat& seat = it->second.seats[std::size_t(player - 1)];
    return same_code(seat.code, code) ? &seat : nullptr;
  }

  // The games read from the store at start-up.
  void adopt(std::vector<StoredGame>& stored) {
    auto now = Clock::now();
    for (auto& sg : stored) {
      Game g;
      g.id = sg.id;
      g.players = sg.players;
      g.is_public = sg.is_public;
      g.finished = sg.finished;
      g.last_active = now;
      used_ += kGameBytes;
      for (auto& ss : sg.seats) {
        Seat s;
        s.code = std::move(ss.code);
        s.first = ss.delivered + 1;
        s.messages = std::move(ss.messages);
        s.durable = s.last();
        s.last_seen = now;
        s.name = std::move(ss.name);
        s.left = ss.left == 2 ? Seat::Dropped : ss.left == 1 ? Seat::Quit : Seat::Present;
        // Stores written before names and departures were kept: what the messages still say.
        for (std::size_t k = 0; k < s.messages.size() && s.name.empty(); ++k) s.name = join_message_name(s.messages[k]);
        if (s.left == Seat::Present && !s.messages.empty() && is_quit_message(s.messages.back())) s.left = Seat::Quit;
        used_ += kSeatBytes;
        for (auto& m : s.messages) used_ += message_bytes(m);
        held_ += std::int64_t(s.messages.size());
        g.seats.push_back(std::move(s));
      }
      // Every player has at least what everybody had.
      for (auto& reader : g.seats)
        for (std::size_t k = 0; k < g.seats.size(); ++k) reader.received[k] = g.seats[k].first - 1;
      games_.emplace(g.id, std::move(g));
    }
    for (auto& [id, g] : games_) reopen(g);
  }

  // Called with mutex_ held (or before the writer runs), so the queue keeps the games' order.
  void enqueue(Op op) {
    {
      std::lock_guard lock(queue_mutex_);
      queue_.push_back(std::move(op));
    }
    queue_wake_.notify_one();
  }

  // The store's thread: everything queued meanwhile goes into one transaction (group commit),
  // then the replies waiting for it are released. While the store cannot write, a small write
  // every second tells when it can again.
  void write_loop() {
    std::vector<Op> batch;
    std::uint64_t failures = 0;
    while (true) {
      {
        std::unique_lock lock(queue_mutex_);
        auto ready = [&] { return stopping_ || !queue_.empty(); };
        if (store_ok_.load()) queue_wake_.wait(lock, ready);
        else queue_wake_.wait_for(lock, std::chrono::seconds(1), ready);
        if (queue_.empty() && stopping_) return;
        batch.swap(queue_);
      }
      // Replies only: what they wait for is committed (or was taken back: their ticket says).
      if (std::none_of(batch.begin(), batch.end(), [](const Op& op) { return bool(op.write); }) && !batch.empty()) {
        succeed(batch);
        batch.clear();
        continue;
      }
      auto t0 = Clock::now();
      std::string error;
      bool ok = commit(batch, error);
      // A full disk may fail and pass commits in turn: at most a line a second of each kind.
      if (!ok) {
        ++failures;
        log_limited(LogLevel::Error, "store", "store: cannot write (" + error + "); requests that change something get 503 until it can");
        fail(batch);
      } else {
        if (failures > 0) {
          log_limited_flush(LogLevel::Error, "store");
          log_limited(LogLevel::Warn, "store-again", "store: writing again after " + std::to_string(failures) + " failed commit(s)");
        }
        failures = 0;
        succeed(batch);
      }
      store_ok_.store(ok);
      if (log_enabled(LogLevel::Debug)) {
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
        log_line(LogLevel::Debug, "store: " + std::to_string(batch.size()) + " change(s) in " + std::to_string(us) + " us");
      }
      batch.clear();
      if (ok) store_->maintain();
    }
  }

  bool commit(std::vector<Op>& batch, std::string& error) {
    try {
      store_->begin();
      if (batch.empty()) store_->probe();
      for (auto& op : batch)
        if (op.write) op.write(*store_);
      store_->commit();
      return true;
    } catch (const std::exception& e) {
      error = e.what();
      store_->rollback();
      return false;
    }
  }

  void succeed(std::vector<Op>& batch) {
    Wakes wakes;
    {
      std::lock_guard lock(mutex_);
      for (auto& op : batch)
        if (op.committed) op.committed(wakes);
    }
    if (on_message)
      for (auto& [id, player] : wakes) on_message(id, player);
    Ticket now = epoch_.load();
    for (auto& op : batch)
      if (op.done) op.done(op.ticket == now);
  }

  // The batch did not reach the store: it and everything queued behind it (which may build on
  // it) leave memory, newest first, and every reply waiting gets 503.
  void fail(std::vector<Op>& batch) {
    std::vector<Op> rest;
    {
      std::lock_guard lock(mutex_);
      {
        std::lock_guard queue_lock(queue_mutex_);
        rest.swap(queue_);
      }
      ++epoch_;
      for (auto it = rest.rbegin(); it != rest.rend(); ++it)
        if (it->undo) it->undo();
      for (auto it = batch.rbegin(); it != batch.rend(); ++it)
        if (it->undo) it->undo();
    }
    for (auto* ops : {&batch, &rest})
      for (auto& op : *ops)
        if (op.done) op.done(false);
  }

  Limits limits_;
  std::mutex mutex_;  // the games in memory
  std::unordered_map<std::string, Game> games_;
  std::map<int, std::deque<std::string>> open_;
  std::size_t used_ = 0;     // bytes counted against limits_.max_memory
  std::int64_t held_ = 0;    // messages held
  std::atomic<Ticket> epoch_{0};  // failed commits so far
  std::unique_ptr<SqliteStore> store_;
  std::mutex queue_mutex_;
  std::condition_variable queue_wake_;
  std::vector<Op> queue_;
  bool stopping_ = false;
  std::atomic<bool> store_ok_{true};
  std::thread writer_;
};

}  // namespace

std::unique_ptr<Backend> make_memory_backend(const Limits& limits, const std::string& store_path) {
  return std::make_unique<MemoryBackend>(limits, store_path);
}

}  // namespace relay
