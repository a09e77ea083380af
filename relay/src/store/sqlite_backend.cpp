// The SQLite backend: the games in memory, written through to an SQLite file before any
// acknowledgement and read back from it at start-up, so that a relay killed in the middle of a
// game loses no acknowledged message. With an empty path the games live in memory alone.
//
// A change is made in memory at once (so that the next request sees it) and queued for the
// store's thread (store_writer); its reply waits for the commit. Polls hand out only committed
// messages. When a commit fails, every change not yet committed is taken back out of memory, so
// memory holds exactly what the store holds and the game's repeat of a refused request really
// stores it.
//
// A message leaves memory and the store once every other player of its game has polled past it;
// what the relay must know of a player beyond his messages (his name, whether he left) is
// kept beside his seat.
#include "backend.hpp"
#include "log.hpp"
#include "seat_share.hpp"
#include "sqlite_store.hpp"
#include "store_writer.hpp"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>

namespace relay {

namespace {

using Clock = std::chrono::steady_clock;

// What the memory budget counts for each thing held: the objects, the allocator's overhead
// around them and the slack of growing vectors, rounded up (bench/relay_store.sh compares the
// sum with the resident memory).
constexpr std::size_t kGameBytes = 512;
constexpr std::size_t kSeatBytes = 256;
// What a game takes of the budget when it is opened: itself, every seat it will have and each
// seat's share for messages in flight. The sum over the games never exceeds the budget, so a
// running game's posts fit whatever the others do.
std::size_t game_reservation(int players) {
  return kGameBytes + std::size_t(players) * (kSeatBytes + kSeatMessageBytes);
}

const char* const kFull = "The Game Server is full. Try again later.";

// Memory freed by expiry after which the allocator is asked to give it back.
constexpr std::size_t kTrimBytes = std::size_t(4) << 20;

struct Seat {
  std::string code;
  std::vector<std::string> messages;  // numbers first, first + 1, ...
  int first = 1;
  std::size_t held_bytes = 0;         // message_bytes of messages, within kSeatMessageBytes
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

class SqliteBackend final : public Backend {
 public:
  SqliteBackend(const Limits& limits, const std::string& path) : limits_(limits) {
    if (path.empty()) return;
    std::vector<StoredGame> stored;
    LoadReport report;
    auto store = std::make_unique<SqliteStore>(path, stored, report);
    if (report.damaged()) log_line(LogLevel::Error, report.text(path));
    adopt(stored);
    writer_ = std::make_unique<StoreWriter>(std::move(store), mutex_, [this](const std::string& id, int player) {
      if (on_message) on_message(id, player);
    });
  }

  void after_durable(Ticket ticket, std::function<void(bool)> done) override {
    if (!writer_) done(true);
    else writer_->after_durable(ticket, std::move(done));
  }

  bool healthy() override { return !writer_ || writer_->healthy(); }

  SessionResult join_stranger(int players, const std::string& previous, bool may_open) override {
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
    if (!may_open) return refused(kFull);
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
    return seat_player(game, Clock::now());
  }

  PutResult put(const std::string& id, const std::string& code, int player, int seq,
                const std::string& message) override {
    PutResult r{PutResult::Stored, ticket()};
    {
      std::lock_guard lock(mutex_);
      Seat* seat = find_seat(id, code, player);
      if (!seat) return {PutResult::BadCode};
      Game& game = games_[id];
      // Only what is taken keeps the game alive: refused posts do not.
      auto alive = [&] { seat->last_seen = game.last_active = Clock::now(); };
      int have = seat->last();
      // A repeat of a message not yet committed waits (after_durable) for the same commit.
      if (seq <= have) return alive(), PutResult{PutResult::Repeated, r.ticket};
      bool quit = is_quit_message(message);
      // After his quit a player may only post it again (the game does when it leaves).
      if (seat->left != Seat::Present) return quit ? (alive(), PutResult{PutResult::Repeated, r.ticket}) : PutResult{PutResult::Left};
      if (seq != have + 1) return {PutResult::OutOfOrder};
      if (seq > limits_.max_messages && !quit) {
        // His own quit would wait behind this refused message for ever: the relay posts it for
        // him, past the limit, so that the others learn he left.
        r = {PutResult::TooMany};
        append(game, player, quit_message_for(player, seat->name), Seat::Dropped);
      } else {
        // A player's quit still goes through, so that the others learn he left; it ends the game.
        // Beyond his seat's share he waits until the others have read what he posted.
        if (!quit && seat->held_bytes + message_bytes(message) > kSeatMessageBytes) return {PutResult::Wait};
        append(game, player, message, quit ? Seat::Quit : Seat::Present);
      }
      alive();
      if (writer_) return r;  // the others are woken once it is committed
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
    if (on_message && !writer_)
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
    const std::size_t used_before = used_;
    for (auto it = games_.begin(); it != games_.end() && removed < kExpiryBatch;) {
      if (expired(it->second, now)) {
        if (writer_) {
          StoreOp op;
          op.write = [id = it->first](SqliteStore& st) { st.remove(id); };
          op.rows = 1;
          for (auto& s : it->second.seats) op.rows += 1 + s.messages.size();
          enqueue(std::move(op));
        }
        forget(it->second);
        it = games_.erase(it);
        ++removed;
      } else {
        ++it;
      }
    }
    // The allocator keeps what was freed for later unless told otherwise: once a large expiry
    // is over (and committed), it gives it back to the system.
    released_ += used_before - used_;
    if (removed < kExpiryBatch && released_ >= kTrimBytes) {
      released_ = 0;
      if (writer_) writer_->after_durable(writer_->ticket(), [](bool) { malloc_trim(0); });
      else malloc_trim(0);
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
    c.memory_reserved = std::int64_t(reserved_);
    return c;
  }

  std::optional<std::vector<LiveGame>> live_games() override {
    std::lock_guard lock(mutex_);
    std::vector<LiveGame> out;
    out.reserve(games_.size());
    for (auto& [id, g] : games_) out.push_back({id, g.players});
    return out;
  }

 private:
  // Idle for the idle expiry; or, holding nothing anybody still waits for, unpolled for the
  // quiet expiry: a game its players left does not keep its reservation for an hour.
  bool expired(const Game& game, Clock::time_point now) const {
    auto idle = now - game.last_active;
    if (idle > std::chrono::seconds(limits_.idle_expiry_seconds)) return true;
    if (idle <= std::chrono::seconds(limits_.quiet_expiry_seconds)) return false;
    return game.finished || std::all_of(game.seats.begin(), game.seats.end(),
                                        [](const Seat& s) { return s.messages.empty(); });
  }

  static SessionResult refused(const char* reason) {
    SessionResult r;
    r.reason = reason;
    return r;
  }

  Game* new_game(int players, bool is_public, Clock::time_point now, SessionResult& r) {
    if (int(games_.size()) >= limits_.max_games || reserved_ + game_reservation(players) > limits_.max_memory) {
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
    reserved_ += game_reservation(players);
    if (writer_)
      enqueue(StoreOp{[id, players, is_public](SqliteStore& st) { st.add_game(id, players, is_public); },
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
    if (writer_)
      enqueue(StoreOp{[id = game.id, player, code = seat.code](SqliteStore& st) { st.add_seat(id, player, code); },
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
    r.ticket = ticket();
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
    seat.held_bytes += message_bytes(message);
    ++held_;
    const int seq = seat.last();
    const bool finish = left != Seat::Present && !game.finished;
    if (finish) game.finished = true;
    if (!writer_) {
      seat.durable = seq;
      return;
    }
    const bool player_changed = seat.name != name_before || left != left_before;
    StoreOp op;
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
      s.held_bytes -= message_bytes(s.messages.back());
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
    for (auto it = poster.messages.begin(); it != end; ++it) {
      used_ -= message_bytes(*it);
      poster.held_bytes -= message_bytes(*it);
    }
    held_ -= end - poster.messages.begin();
    poster.messages.erase(poster.messages.begin(), end);
    poster.first = everybody + 1;
    if (writer_) enqueue(StoreOp{[id = game.id, from, everybody](SqliteStore& st) { st.deliver(id, from, everybody); }, {}, {}, {}, 0});
  }

  // Memory given back by a seat or game that goes.
  void forget(const Seat& seat) {
    used_ -= kSeatBytes;
    for (auto& m : seat.messages) used_ -= message_bytes(m);
    held_ -= std::int64_t(seat.messages.size());
  }
  void forget(const Game& game) {
    used_ -= kGameBytes;
    reserved_ -= game_reservation(game.players);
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
      // Its idle time goes on from its last activity before the restart, not from the loading.
      g.last_active = now - idle_since(sg.active);
      used_ += kGameBytes;
      reserved_ += game_reservation(g.players);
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
        for (auto& m : s.messages) s.held_bytes += message_bytes(m);
        used_ += s.held_bytes;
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

  // How long ago a stored time of last activity was; none when it is not known.
  Clock::duration idle_since(std::int64_t active) const {
    if (active <= 0) return {};
    auto wall = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto seconds = std::clamp<std::int64_t>(wall - active, 0, std::int64_t(limits_.idle_expiry_seconds) + 1);
    return std::chrono::seconds(seconds);
  }

  // Called with mutex_ held, so that the queue keeps the games' order.
  void enqueue(StoreOp op) { writer_->enqueue(std::move(op)); }

  // The ticket of an answer made now.
  Ticket ticket() const { return writer_ ? writer_->ticket() : 0; }

  Limits limits_;
  std::mutex mutex_;  // the games in memory
  std::unordered_map<std::string, Game> games_;
  std::map<int, std::deque<std::string>> open_;
  std::size_t used_ = 0;      // bytes the games take now
  std::size_t reserved_ = 0;  // what they were promised, at most limits_.max_memory
  std::int64_t held_ = 0;    // messages held
  std::size_t released_ = 0;  // counted bytes expiry freed since the allocator last gave memory back
  // Without a file, none. Last, so that it goes first: its thread finishes the queue while the
  // games are still here.
  std::unique_ptr<StoreWriter> writer_;
};

}  // namespace

std::unique_ptr<Backend> make_sqlite_backend(const Limits& limits, const std::string& store_path) {
  return std::make_unique<SqliteBackend>(limits, store_path);
}

}  // namespace relay
