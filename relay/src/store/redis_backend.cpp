// Games in a shared Redis, so that several relay instances can serve the players of one game.
// Every operation is one Lua script, atomic in Redis; a stored message is announced on the
// channel "zr:wake", to which every instance listens to wake its own waiting polls. The calls
// block for a round trip, so the server makes them on threads of their own (BackendCalls); a
// thread of this backend pings Redis so that healthy() answers at once.
#include "backend.hpp"
#include "log.hpp"
#include "log_limit.hpp"
#include "redis_scripts.hpp"
#include "seat_share.hpp"

#include <hiredis/hiredis.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace relay {

namespace {

using namespace redis_scripts;

// Holds the defaults used for any part a --redis URL leaves out.
struct RedisAddress {
  std::string host = "127.0.0.1";
  int port = 6379;
  int db = 0;
  std::string password;
};

bool parse_url(const std::string& url, RedisAddress& a, std::string& error) {
  std::string rest = url;
  if (rest.rfind("redis://", 0) == 0) rest = rest.substr(8);
  else if (rest.find("://") != std::string::npos) {
    error = "--redis needs a redis:// URL";
    return false;
  }
  std::size_t at = rest.rfind('@');
  if (at != std::string::npos) {
    std::string auth = rest.substr(0, at);
    // The password is what follows the first colon of the auth part, so "u:pw" and ":pw" both give
    // "pw"; without a colon, the whole auth part is the password.
    a.password = auth.substr(auth.find(':') == std::string::npos ? 0 : auth.find(':') + 1);
    rest = rest.substr(at + 1);
  }
  std::size_t slash = rest.find('/');
  if (slash != std::string::npos) {
    std::string db = rest.substr(slash + 1);
    // atoi gives 0 for text that is not a number, which selects db 0.
    if (!db.empty()) a.db = std::atoi(db.c_str());
    rest = rest.substr(0, slash);
  }
  std::size_t colon = rest.rfind(':');
  if (colon != std::string::npos) {
    a.port = std::atoi(rest.substr(colon + 1).c_str());
    rest = rest.substr(0, colon);
  }
  if (!rest.empty()) a.host = rest;
  if (a.port <= 0 || a.port > 65535) {
    error = "bad port in --redis URL";
    return false;
  }
  return true;
}

// Owns one hiredis reply and frees it when it leaves scope; a null reply is allowed and freed by
// no one.
struct ReplyPtr {
  redisReply* r = nullptr;
  explicit ReplyPtr(void* p) : r(static_cast<redisReply*>(p)) {}
  ~ReplyPtr() { if (r) freeReplyObject(r); }
  ReplyPtr(const ReplyPtr&) = delete;
  ReplyPtr& operator=(const ReplyPtr&) = delete;
};

// Wall-clock seconds, passed to the scripts as their idea of now, unlike the steady clock used for
// health.
long long now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

using Steady = std::chrono::steady_clock;

// Requests wait this long for Redis before their call fails (503); the health check waits less,
// so that /health turns to 503 soon after Redis stops answering.
constexpr timeval kCallTimeout{2, 0};
// The ping waits half a second for an answer, and one is sent every 250 ms.
constexpr timeval kPingTimeout{0, 500000};
constexpr auto kPingEvery = std::chrono::milliseconds(250);

class RedisBackend final : public Backend {
 public:
  RedisBackend(const Limits& limits, const RedisAddress& address) : limits_(limits), address_(address) {
    // Every script that takes seats or messages starts with the same Lua prelude: the two memory
    // constants from C++, then kQuiet. eval picks scripts_[k] by position, so this push order must
    // match the indexes the calls pass.
    const std::string shared = "local message_overhead, seat_share = " + std::to_string(kMessageOverheadBytes) + ", " +
                               std::to_string(kSeatMessageBytes) + "\n" + kQuiet;
    for (auto* s : {kJoinStranger, kCreate, kJoinFriend}) scripts_.push_back(shared + kSeat + s);
    scripts_.push_back(shared + kLeave + kPut);
    scripts_.push_back(shared + kGet);
    for (auto* s : {kExpire, kCounts}) scripts_.push_back(s);
    scripts_.push_back(shared + kLeave + kDrop);
  }

  // The watcher is stopped first. The subscriber's socket is then shut down under sub_mutex_ so
  // that its blocking read, which has no timeout, returns and the thread can be joined.
  // Connections are freed only after both threads are gone.
  ~RedisBackend() override {
    {
      std::lock_guard lock(watch_mutex_);
      stopping_ = true;
    }
    watch_wake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    {
      std::lock_guard lock(sub_mutex_);
      if (sub_ && sub_->fd >= 0) ::shutdown(sub_->fd, SHUT_RDWR);
    }
    if (subscriber_.joinable()) subscriber_.join();
    if (sub_) redisFree(sub_);
    for (auto* c : pool_) redisFree(c);
  }

  // The one connection that proves Redis reachable goes into the pool. healthy_since_ starts here,
  // so drop_vanished waits a whole player timeout after start.
  bool start(std::string& error) {
    redisContext* c = connect(error, kCallTimeout);
    if (!c) return false;
    release(c);
    healthy_ = true;
    healthy_since_ = Steady::now();
    watcher_ = std::thread([this] { watch_loop(); });
    return true;
  }

  void start_notifications() override {
    // Starts the subscriber at most once.
    if (!subscriber_.joinable()) subscriber_ = std::thread([this] { subscribe_loop(); });
  }

  SessionResult join_stranger(int players, const std::string& previous, bool may_open) override {
    // A "!" game id from the script asks for another try with a fresh id and code. Five in a row
    // give the busy answer. may_open false passes a game limit of 0.
    for (int attempt = 0; attempt < 5; ++attempt) {
      std::string code = random_game_code();
      ReplyPtr r(eval(JoinStranger, {std::to_string(players), previous, random_game_id(), code, std::to_string(now_seconds()),
                                     std::to_string(may_open ? limits_.max_games : 0), std::to_string(limits_.abandon_seconds)}));
      SessionResult s = seated(r.r, code);
      if (s.game_id != "!") return s;
    }
    return failed("The Game Server is busy. Try again.");
  }

  SessionResult create_for_friend(int players) override {
    for (int attempt = 0; attempt < 5; ++attempt) {
      std::string code = random_game_code();
      ReplyPtr r(eval(Create, {std::to_string(players), random_game_id(), code, std::to_string(now_seconds()),
                               std::to_string(limits_.max_games)}));
      SessionResult s = seated(r.r, code);
      if (s.game_id != "!") return s;
    }
    return failed("The Game Server is busy. Try again.");
  }

  SessionResult join_with_friend(const std::string& typed) override {
    // An id that does not normalize is answered as unknown without a round trip.
    std::string id = normalize_game_id(typed);
    if (id.empty()) return failed("Unknown GameID.");
    std::string code = random_game_code();
    ReplyPtr r(eval(JoinFriend, {id, code, std::to_string(now_seconds())}));
    if (!is_array(r.r, 3)) return failed("The Game Server's store is unavailable.");
    // An empty id in the first element means a refusal, whose reason is in the third: 2 finished,
    // 3 full, anything else unknown.
    if (r.r->element[0]->len == 0) {
      long long why = r.r->element[2]->integer;
      return failed(why == 2 ? "This game is finished." : why == 3 ? "This game is full." : "Unknown GameID.");
    }
    return seated(r.r, code);
  }

  PutResult put(const std::string& id, const std::string& code, int player, int seq,
                const std::string& message) override {
    // An id that is not already in normal form cannot belong to a stored game, so it is refused as
    // a bad code without asking Redis.
    if (normalize_game_id(id) != id) return {PutResult::BadCode};
    std::string name = join_message_name(message);
    // Besides the message, the script gets a quit flag, a quit message carrying the name read from
    // a join message (or empty), and the nameless quit message for this player.
    ReplyPtr r(eval(Put, {id, std::to_string(player), code, std::to_string(seq), message, std::to_string(now_seconds()),
                          std::to_string(limits_.max_messages), is_quit_message(message) ? "1" : "0",
                          name.empty() ? std::string() : quit_message_for(player, name), quit_message_for(player, "")}));
    // A missing reply (Redis away) or an unknown integer gives Invalid; this backend never answers
    // Full or TooLong.
    if (!r.r || r.r->type != REDIS_REPLY_INTEGER) return {PutResult::Invalid};
    switch (r.r->integer) {
      case 0: return {PutResult::Stored};
      case 1: return {PutResult::Repeated};
      case -1: return {PutResult::BadCode};
      case -2: return {PutResult::OutOfOrder};
      case -3: return {PutResult::TooMany};
      case -4: return {PutResult::Left};
      case -5: return {PutResult::Wait};
    }
    return {PutResult::Invalid};
  }

  GetResult get(const std::string& id, const std::string& code, int me, int from, int seq) override {
    if (normalize_game_id(id) != id) return {GetResult::BadCode, {}};
    ReplyPtr r(eval(Get, {id, std::to_string(me), code, std::to_string(from), std::to_string(seq),
                          std::to_string(limits_.max_batch), std::to_string(now_seconds())}));
    // The first element is a status, -2 for a player given up and any other nonzero for a bad
    // code. With 0, the rest are the messages, so [0, "a", "b"] gives Messages with two entries
    // and [0] gives Nothing.
    if (!r.r || r.r->type != REDIS_REPLY_ARRAY || r.r->elements < 1) return {GetResult::Invalid, {}};
    if (r.r->element[0]->integer == -2) return {GetResult::Left, {}};
    if (r.r->element[0]->integer != 0) return {GetResult::BadCode, {}};
    GetResult g{GetResult::Nothing, {}};
    for (std::size_t k = 1; k < r.r->elements; ++k)
      g.messages.emplace_back(r.r->element[k]->str, r.r->element[k]->len);
    if (!g.messages.empty()) g.kind = GetResult::Messages;
    return g;
  }

  int expire() override {
    const long long now = now_seconds();
    // Both limits are sent as absolute cutoff times: with now 10000 and idle_expiry_seconds 3600,
    // games idle since before 6400 go.
    ReplyPtr r(eval(Expire, {std::to_string(now - limits_.idle_expiry_seconds), std::to_string(now - limits_.quiet_expiry_seconds),
                             std::to_string(kExpiryBatch)}));
    // A failed call counts as 0 removed, so the server waits the normal period before the next
    // sweep.
    return r.r && r.r->type == REDIS_REPLY_INTEGER ? int(r.r->integer) : 0;
  }

  int drop_vanished() override {
    // Nobody could poll while Redis (or every relay) was away: count absence only from when it
    // has been answering for a whole timeout.
    auto timeout = std::chrono::seconds(limits_.player_timeout_seconds);
    {
      std::lock_guard lock(watch_mutex_);
      // With player_timeout_seconds 60, nobody is dropped until Redis has answered for 60 s
      // without a break since it last came back.
      if (!healthy_ || Steady::now() - healthy_since_ < timeout) return 0;
    }
    std::vector<std::string> args = {std::to_string(now_seconds() - limits_.player_timeout_seconds)};
    // One nameless quit message for each player number from 1 to 5 goes along for the script to
    // post.
    for (int p = 1; p <= 5; ++p) args.push_back(quit_message_for(p, ""));
    ReplyPtr r(eval(Drop, args));
    return r.r && r.r->type == REDIS_REPLY_INTEGER ? int(r.r->integer) : 0;
  }

  Counts counts() override {
    // Only the game totals come from Redis; the message and memory counts stay 0.
    ReplyPtr r(eval(CountGames, {}));
    Counts c;
    if (is_array(r.r, 2)) {
      c.games = r.r->element[0]->integer;
      c.waiting_public = r.r->element[1]->integer;
    }
    return c;
  }

  // Reads the flag the watcher and mark_down keep, with no round trip.
  bool healthy() override { return healthy_.load(); }

 private:
  static bool is_array(redisReply* r, std::size_t n) {
    return r && r->type == REDIS_REPLY_ARRAY && r->elements == n;
  }

  static SessionResult failed(const std::string& reason) {
    SessionResult s;
    s.reason = reason;
    return s;
  }

  // The code is the one the caller generated and sent to the script. A "!" id is passed back with
  // ok false so that the caller tries again.
  SessionResult seated(redisReply* r, const std::string& code) {
    if (!is_array(r, 3)) return failed("The Game Server's store is unavailable.");
    SessionResult s;
    s.game_id.assign(r->element[0]->str, r->element[0]->len);
    if (s.game_id.empty()) return failed("The Game Server is full. Try again later.");
    if (s.game_id == "!") return s;
    s.ok = true;
    s.player = int(r->element[1]->integer);
    s.players = int(r->element[2]->integer);
    s.code = code;
    return s;
  }

  // hiredis reports a read that timed out as EAGAIN.
  static std::string describe(const redisContext* c) {
    // Without this, a timed-out read would be logged with the errno text.
    if (c->err == REDIS_ERR_IO && std::strcmp(c->errstr, std::strerror(EAGAIN)) == 0) return "no answer in time";
    return c->errstr;
  }

  std::string where() const { return address_.host + ":" + std::to_string(address_.port); }

  // The connect timeout also becomes the read and write timeout of every command on the
  // connection. AUTH runs only with a password and SELECT only for a db other than 0; any refusal
  // frees the connection and fills error.
  redisContext* connect(std::string& error, timeval timeout) {
    redisContext* c = redisConnectWithTimeout(address_.host.c_str(), address_.port, timeout);
    if (!c || c->err) {
      error = "cannot connect to Redis at " + where() + ": " + (c ? c->errstr : "out of memory");
      if (c) redisFree(c);
      return nullptr;
    }
    redisSetTimeout(c, timeout);
    if (!address_.password.empty()) {
      ReplyPtr r(redisCommand(c, "AUTH %s", address_.password.c_str()));
      if (!r.r || r.r->type == REDIS_REPLY_ERROR) {
        error = "Redis refused the password";
        redisFree(c);
        return nullptr;
      }
    }
    if (address_.db != 0) {
      ReplyPtr r(redisCommand(c, "SELECT %d", address_.db));
      if (!r.r || r.r->type == REDIS_REPLY_ERROR) {
        error = "Redis refused SELECT";
        redisFree(c);
        return nullptr;
      }
    }
    return c;
  }

  // The pool never shrinks while the backend lives. It grows to the largest number of calls in
  // flight at once, since every connection made here is released into it after a successful call.
  redisContext* acquire(std::string& error) {
    {
      std::lock_guard lock(pool_mutex_);
      if (!pool_.empty()) {
        redisContext* c = pool_.back();
        pool_.pop_back();
        return c;
      }
    }
    return connect(error, kCallTimeout);
  }

  void release(redisContext* c) {
    std::lock_guard lock(pool_mutex_);
    pool_.push_back(c);
  }

  // Runs script k with the arguments by its SHA1, loading it when Redis does not know it.
  void* eval(std::size_t k, const std::vector<std::string>& args) {
    std::string error;
    redisContext* c = acquire(error);
    if (!c) {
      log_limited(LogLevel::Error, "redis", "redis: " + error);
      mark_down(error);
      return nullptr;
    }
    void* reply = nullptr;
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::string sha;
      {
        std::lock_guard lock(pool_mutex_);
        // The SHA1s are used only once every script is loaded; until then the full source is sent
        // with EVAL.
        if (shas_.size() == scripts_.size()) sha = shas_[k];
      }
      std::vector<const char*> argv;
      std::vector<std::size_t> lengths;
      auto push = [&](const std::string& s) {
        argv.push_back(s.data());
        lengths.push_back(s.size());
      };
      // numkeys is 0: every value reaches the script as ARGV.
      std::string zero = "0";
      std::string verb = sha.empty() ? "EVAL" : "EVALSHA";
      push(verb);
      push(sha.empty() ? scripts_[k] : sha);
      push(zero);
      for (auto& a : args) push(a);
      reply = redisCommandArgv(c, int(argv.size()), argv.data(), lengths.data());
      auto* r = static_cast<redisReply*>(reply);
      // NOSCRIPT means Redis no longer has the script cached, so all scripts are loaded again and
      // the call is retried once. A second NOSCRIPT leaves reply null.
      if (r && r->type == REDIS_REPLY_ERROR && std::strncmp(r->str, "NOSCRIPT", 8) == 0) {
        freeReplyObject(reply);
        reply = nullptr;
        load_scripts(c);
        continue;
      }
      if (r && r->type == REDIS_REPLY_ERROR) log_limited(LogLevel::Error, "redis-reply", std::string("redis: ") + r->str);
      // After a call made with EVAL, the scripts are loaded so that later calls can use EVALSHA.
      if (sha.empty() && !c->err) load_scripts(c);
      break;
    }
    // A connection in an error state is freed instead of pooled, and Redis is marked down, so
    // calls are refused until the watcher's PING succeeds. The reply may be null here.
    if (c->err) {
      log_limited(LogLevel::Error, "redis", "redis: " + describe(c));
      mark_down(describe(c));
      redisFree(c);
    } else {
      release(c);
    }
    return reply;
  }

  // The SHA1s are replaced only when every script has loaded; one failure keeps the old set.
  void load_scripts(redisContext* c) {
    std::vector<std::string> shas;
    for (auto& s : scripts_) {
      ReplyPtr r(redisCommand(c, "SCRIPT LOAD %b", s.data(), s.size()));
      if (!r.r || r.r->type != REDIS_REPLY_STRING) return;
      shas.emplace_back(r.r->str, r.r->len);
    }
    std::lock_guard lock(pool_mutex_);
    shas_ = shas;
  }

  // Pings Redis on a connection of its own, a few times a second, so that healthy() needs no
  // round trip and the server refuses calls at once while Redis is away.
  void watch_loop() {
    // The watcher keeps its own connection across pings and makes a new one on the next round
    // after any failure. The lock is held only to read and change the health state and to sleep.
    redisContext* c = nullptr;
    std::unique_lock lock(watch_mutex_);
    while (!stopping_) {
      lock.unlock();
      std::string error;
      if (!c) c = connect(error, kPingTimeout);
      bool ok = false;
      if (c) {
        ReplyPtr r(redisCommand(c, "PING"));
        ok = r.r && r.r->type == REDIS_REPLY_STATUS && !c->err;
        if (!ok) {
          error = c->err ? describe(c) : "no answer to PING";
          redisFree(c);
          c = nullptr;
        }
      }
      if (!ok) mark_down(error);
      lock.lock();
      if (ok && !healthy_) {
        auto now = Steady::now();
        healthy_since_ = now;
        healthy_ = true;
        log_limited_flush(LogLevel::Error, "redis");
        log_limited_flush(LogLevel::Error, "redis-subscribe");
        // The time since mark_down is logged as seconds with one decimal: 2345 ms becomes "2.3 s".
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - down_since_).count();
        log_line(LogLevel::Warn, "redis: answering again after " + std::to_string(ms / 1000) + "." +
                                     std::to_string(ms % 1000 / 100) + " s");
      }
      // The predicate makes the wait return at once when the destructor sets stopping_ and
      // notifies.
      watch_wake_.wait_for(lock, kPingEvery, [&] { return stopping_.load(); });
    }
    lock.unlock();
    if (c) redisFree(c);
  }

  // A call or the watcher found Redis away: calls are refused until the watcher's PING is
  // answered again.
  void mark_down(const std::string& why) {
    std::lock_guard lock(watch_mutex_);
    // Only the change from healthy to down sets down_since_ and logs, so repeated failures during
    // one outage stay quiet.
    if (!healthy_) return;
    healthy_ = false;
    down_since_ = Steady::now();
    log_line(LogLevel::Error, "redis: not answering at " + where() + " (" + why + "); requests get 503 until it does");
  }

  // The ids of games expiry removed, separated by spaces.
  void removed(const std::string& text) {
    if (!on_removed) return;
    std::vector<std::string> ids;
    for (std::size_t at = 0; at < text.size();) {
      // find gives npos at the last id, and min turns it into the text's end. Empty pieces between
      // spaces are skipped, so "a  b" gives "a" and "b".
      std::size_t end = std::min(text.find(' ', at), text.size());
      if (end > at) ids.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    if (!ids.empty()) on_removed(ids);
  }

  void subscribe_loop() {
    while (!stopping_) {
      std::string error;
      redisContext* c = connect(error, kCallTimeout);
      if (!c) {
        log_limited(LogLevel::Error, "redis-subscribe", "redis: " + error);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        continue;
      }
      // No timeout on this connection, since it waits for published messages for as long as there
      // are none.
      timeval none{0, 0};
      redisSetTimeout(c, none);
      {
        std::lock_guard lock(sub_mutex_);
        sub_ = c;
      }
      // sub_ is published before this check, so a destructor that set stopping_ earlier is caught
      // here, and a later one finds sub_ to shut down.
      if (stopping_) break;
      ReplyPtr first(redisCommand(c, "SUBSCRIBE zr:wake zr:gone"));
      // A null answer to SUBSCRIBE ends the read loop and leads to a new connection.
      while (!stopping_ && first.r) {
        void* raw = nullptr;
        if (redisGetReply(c, &raw) != REDIS_OK) break;
        ReplyPtr r(raw);
        // Subscribe confirmations are also three-element arrays. Their integer third element has
        // no string, so text is empty: a zr:gone confirmation yields no ids, and a zr:wake one has
        // no colon and is skipped.
        if (!r.r || r.r->type != REDIS_REPLY_ARRAY || r.r->elements != 3) continue;
        std::string text(r.r->element[2]->str ? r.r->element[2]->str : "", r.r->element[2]->len);
        if (r.r->element[1]->str && std::string_view(r.r->element[1]->str, r.r->element[1]->len) == "zr:gone") {
          removed(text);
          continue;
        }
        // The payload splits at its last colon: "g1:2" wakes player 2 of game "g1".
        std::size_t colon = text.rfind(':');
        if (colon == std::string::npos || !on_message) continue;
        on_message(text.substr(0, colon), std::atoi(text.c_str() + colon + 1));
      }
      if (stopping_) break;
      log_limited(LogLevel::Warn, "redis-subscribe", "redis: subscription lost, connecting again");
      {
        std::lock_guard lock(sub_mutex_);
        sub_ = nullptr;
      }
      redisFree(c);
      // A lost subscription is retried after 200 ms, and a failed connect after 1 s.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }

  Limits limits_;
  RedisAddress address_;
  std::vector<std::string> scripts_;
  // Guarded by pool_mutex_ like pool_; it is either empty or holds one SHA1 per entry of scripts_.
  std::vector<std::string> shas_;
  std::mutex pool_mutex_;
  std::vector<redisContext*> pool_;
  std::mutex sub_mutex_;
  // Guarded by sub_mutex_ only so that the destructor can shut down the subscriber's socket.
  redisContext* sub_ = nullptr;
  std::thread subscriber_;
  std::atomic<bool> stopping_{false};
  // Written under watch_mutex_ together with the time points, but atomic so healthy() reads it
  // without the lock.
  std::atomic<bool> healthy_{false};
  std::mutex watch_mutex_;  // healthy_since_, and the watcher's sleep
  std::condition_variable watch_wake_;
  Steady::time_point healthy_since_{}, down_since_{};
  std::thread watcher_;
};

}  // namespace

// Parses the URL, then connects once and starts the watcher; the subscriber starts later, in
// start_notifications. Either failure returns null with error filled.
std::unique_ptr<Backend> make_redis_backend(const Limits& limits, const std::string& url, std::string& error) {
  RedisAddress address;
  if (!parse_url(url, address, error)) return nullptr;
  auto backend = std::make_unique<RedisBackend>(limits, address);
  if (!backend->start(error)) return nullptr;
  return backend;
}

}  // namespace relay
