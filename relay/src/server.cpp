#include "server.hpp"

#include "backend_calls.hpp"
#include "log.hpp"
#include "protocol.hpp"
#include "request_log.hpp"

#include <utility>  // Boost 1.74 asio uses std::exchange without it under C++20
#include <boost/asio.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>

namespace relay {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

class Connection;

// To a player the relay gave up on (he stopped polling, or went past the message limit), or
// who posts after his quit: the others have his quit.
const char* const kLeftReply = ":sys15Por* The others were told that you left.";
// Session refusals while the store cannot take the request: the game shows them and does not
// repeat a session request, whatever the status, so they come with 200.
const char* const kBusy = "The Game Server is busy. Try again.";
const char* const kStoreUnavailable = "The Game Server's store is unavailable.";

// The polls waiting for a message, by game and player.
class WaitRegistry {
 public:
  void add(const std::string& key, const std::shared_ptr<Connection>& c) {
    std::lock_guard lock(mutex_);
    waiting_[key].push_back(c);
  }
  void remove(const std::string& key, const Connection* c) {
    std::lock_guard lock(mutex_);
    auto it = waiting_.find(key);
    if (it == waiting_.end()) return;
    auto& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [c](const std::weak_ptr<Connection>& w) {
                                auto sp = w.lock();
                                return !sp || sp.get() == c;
                              }),
               list.end());
    if (list.empty()) waiting_.erase(it);
  }
  std::vector<std::weak_ptr<Connection>> take(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = waiting_.find(key);
    if (it == waiting_.end()) return {};
    auto list = std::move(it->second);
    waiting_.erase(it);
    return list;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::vector<std::weak_ptr<Connection>>> waiting_;
};

std::string wait_key(const std::string& game, int player) {
  return game + '/' + std::to_string(player);
}

struct Shared {
  Config config;
  Backend& backend;
  BackendCalls calls;
  Metrics metrics;
  WaitRegistry waits;
  std::string directory_body_cache;
  std::atomic<std::int64_t> last_games{0}, last_waiting_public{0};  // for /metrics while the store is away
  FairShare fair;
  Shared(const Config& c, Backend& b)
      : config(c), backend(b), calls(b, c.backend_threads, std::size_t(std::max(1, c.backend_queue))),
        fair(c.fair_share) {}
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // The connection is already counted in the fair share of key (the peer's).
  Connection(tcp::socket socket, Shared& shared, const Address& peer, const AddressKey& key)
      : socket_(std::move(socket)), timer_(socket_.get_executor()), shared_(shared), client_(peer), fair_key_(key) {
    shared_.metrics.connections_open++;
  }
  ~Connection() {
    shared_.metrics.connections_open--;
    shared_.fair.close_connection(fair_key_);
  }

  void start() {
    started_ = std::chrono::steady_clock::now();
    arm_timer(shared_.config.request_timeout_ms, [](Connection& self) {
      if (self.state_ != State::Reading) return;
      self.shared_.metrics.request_timeouts++;
      self.log("timeout", "request not complete in time");
      self.close();
    });
    read();
  }

  // A message of the polled player was stored: look again (on this connection's own thread).
  void wake() {
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
      if (self->state_ != State::Waiting) return;
      self->shared_.metrics.polls_woken++;
      // Registered again before looking, as at the start.
      self->shared_.waits.add(self->key_, self);
      self->poll();
    });
  }

 private:
  enum class State { Reading, Calling, Storing, Waiting, Writing, Draining, Closed };

  template <class F>
  void arm_timer(int ms, F f) {
    ++timer_generation_;
    timer_.expires_after(std::chrono::milliseconds(ms));
    timer_.async_wait([self = shared_from_this(), gen = timer_generation_, f](error_code ec) {
      if (ec || gen != self->timer_generation_) return;
      f(*self);
    });
  }

  void read() {
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](error_code ec, std::size_t n) {
      if (self->state_ != State::Reading) return;
      if (ec) {
        self->close();
        return;
      }
      switch (self->reader_.feed(std::string_view(self->buffer_.data(), n))) {
        case RequestReader::Status::NeedMore: self->read(); break;
        case RequestReader::Status::Done: self->handle(); break;
        case RequestReader::Status::TooLarge:
          self->shared_.metrics.too_large++;
          self->reply(frame_reply({":sys15Por* Request too large."}, 10, 413, "Request Entity Too Large"), "too large");
          break;
        case RequestReader::Status::Bad:
          self->shared_.metrics.bad_requests++;
          self->reply(frame_reply({}, 10, 400, "Bad Request"), "bad request");
          break;
      }
    });
  }

  void handle() {
    const HttpRequest& request = reader_.request();
    version_ = request.version == 11 ? 11 : 10;
    auto& m = shared_.metrics;
    Routed routed = route_request(request, shared_.config.relay_path);
    params_ = std::move(routed.params);
    if (!admit_client()) return;
    switch (routed.route) {
      case Route::Directory: m.requests_directory++; reply(frame_reply(directory_lines(), version_), "directory"); return;
      case Route::Health: m.requests_health++; health(); return;
      case Route::Metrics: m.requests_metrics++; metrics(); return;
      case Route::NotFound: m.requests_other++; reply(frame_reply({}, version_, 404, "Not Found"), "not found"); return;
      case Route::BadMethod: m.requests_other++; reply(frame_reply({}, version_, 405, "Method Not Allowed"), "bad method"); return;
      case Route::Relay: break;
    }
    if (auto action = params_.find("action"); action != params_.end()) {
      m.requests_session++;
      session(action->second);
    } else if (auto put = parse_put(params_)) {
      m.requests_put++;
      this->put(*put);
    } else if (auto get = parse_get(params_)) {
      m.requests_get++;
      get_ = *get;
      start_poll();
    } else {
      m.requests_other++;
      m.bad_requests++;
      reply(frame_reply({":sys15Por* Unknown request."}, version_), "unknown request");
    }
  }

  // The client's fair share: behind a trusted proxy the connection is charged to the client
  // it names; every request takes a token of the client's rate.
  bool admit_client() {
    client_ = client_address(client_, reader_.request().forwarded_for, shared_.config.trusted_proxies);
    AddressKey key = address_key(client_);
    if (!shared_.fair.move_connection(fair_key_, key)) {
      reply(frame_reply({":sys15Por* " + std::string(kTooManyConnections)}, version_, 503, "Service Unavailable"),
            "too many connections");
      return false;
    }
    fair_key_ = key;
    if (shared_.fair.take_request(fair_key_)) return true;
    // A session request needs an answer the game shows; the game repeats any other request
    // 300 ms after a status other than 200.
    std::vector<std::string> lines = {":sys15Por* " + std::string(kTooManyRequests)};
    if (params_.count("action")) reply(frame_reply(lines, version_), "too many requests");
    else reply(frame_reply(lines, version_, 429, "Too Many Requests"), "too many requests");
    return false;
  }

  std::vector<std::string> directory_lines() const {
    const Config& c = shared_.config;
    std::vector<std::string> lines;
    if (!c.closure_notice.empty()) lines.push_back("#" + c.closure_notice);
    std::string line = "Shttp://" + c.public_host + "$" + c.relay_path + "!" + c.method_letter + c.http_version;
    if (c.expiry_year > 0) line += "{" + std::to_string(c.expiry_year) + "}";
    lines.push_back(line);
    return lines;
  }

  void health() {
    bool ok = shared_.backend.healthy();
    reply(plain_reply("text/plain", ok ? "ok\n" : "store unavailable\n", version_, ok ? 200 : 503,
                      ok ? "OK" : "Service Unavailable"),
          ok ? "healthy" : "unhealthy");
  }

  void metrics() {
    call<Counts>([](Backend& b) { return b.counts(); }, [](Connection& self, Counts counts) {
      self.shared_.last_games = counts.games;
      self.shared_.last_waiting_public = counts.waiting_public;
      self.reply(plain_reply("text/plain; version=0.0.4", self.metrics_text(counts), self.version_), "metrics");
    }, [](Connection& self) {
      Counts last{self.shared_.last_games.load(), self.shared_.last_waiting_public.load()};
      self.reply(plain_reply("text/plain; version=0.0.4", self.metrics_text(last), self.version_), "metrics");
    });
  }

  std::string metrics_text(const Counts& counts) {
    auto& m = shared_.metrics;
    std::string out;
    auto more = [&](const char* name, auto value, const char* labels) {
      out += name; out += labels; out += ' '; out += std::to_string(value); out += '\n';
    };
    auto counter = [&](const char* name, const char* help, const char* type, auto value, const char* labels = "") {
      out += "# HELP "; out += name; out += ' '; out += help; out += '\n';
      out += "# TYPE "; out += name; out += ' '; out += type; out += '\n';
      more(name, value, labels);
    };
    counter("zokdorv_relay_requests_total", "Requests by kind.", "counter", m.requests_directory.load(), "{kind=\"directory\"}");
    more("zokdorv_relay_requests_total", m.requests_session.load(), "{kind=\"session\"}");
    more("zokdorv_relay_requests_total", m.requests_put.load(), "{kind=\"put_move\"}");
    more("zokdorv_relay_requests_total", m.requests_get.load(), "{kind=\"get_move\"}");
    more("zokdorv_relay_requests_total", m.requests_health.load(), "{kind=\"health\"}");
    more("zokdorv_relay_requests_total", m.requests_metrics.load(), "{kind=\"metrics\"}");
    more("zokdorv_relay_requests_total", m.requests_other.load(), "{kind=\"other\"}");
    counter("zokdorv_relay_games_created_total", "Games created.", "counter", m.games_created.load());
    counter("zokdorv_relay_players_joined_total", "Players given a seat.", "counter", m.players_joined.load());
    counter("zokdorv_relay_sessions_refused_total", "Session requests answered with :sys15Por.", "counter", m.session_refused.load());
    counter("zokdorv_relay_messages_stored_total", "Messages stored.", "counter", m.messages_stored.load());
    counter("zokdorv_relay_messages_repeated_total", "Posts of a message already stored.", "counter", m.messages_repeated.load());
    counter("zokdorv_relay_messages_delivered_total", "Messages handed out by polls.", "counter", m.messages_delivered.load());
    counter("zokdorv_relay_polls_answered_total", "Polls answered with messages.", "counter", m.polls_answered.load());
    counter("zokdorv_relay_polls_empty_total", "Polls answered empty after the hold time.", "counter", m.polls_empty.load());
    counter("zokdorv_relay_refused_total", "Requests refused.", "counter", m.refused_code.load(), "{reason=\"game_code\"}");
    more("zokdorv_relay_refused_total", m.refused_limit.load(), "{reason=\"limit\"}");
    more("zokdorv_relay_refused_total", m.bad_requests.load(), "{reason=\"bad_request\"}");
    more("zokdorv_relay_refused_total", m.too_large.load(), "{reason=\"too_large\"}");
    more("zokdorv_relay_refused_total", m.request_timeouts.load(), "{reason=\"timeout\"}");
    more("zokdorv_relay_refused_total", m.connections_refused.load(), "{reason=\"connections\"}");
    counter("zokdorv_relay_games_expired_total", "Idle games removed.", "counter", m.games_expired.load());
    counter("zokdorv_relay_players_dropped_total", "Players who stopped polling, announced to the others as quit.", "counter", m.players_dropped.load());
    counter("zokdorv_relay_store_busy_total", "Requests answered 503 at once: the store was away or its queue full.", "counter", m.store_busy.load());
    counter("zokdorv_relay_games", "Games held now.", "gauge", counts.games);
    counter("zokdorv_relay_public_games_waiting", "Public games waiting for players.", "gauge", counts.waiting_public);
    counter("zokdorv_relay_messages_held", "Messages not yet received by every other player.", "gauge", counts.messages_held);
    counter("zokdorv_relay_memory_bytes", "Memory the games take of --max-memory.", "gauge", counts.memory_bytes);
    counter("zokdorv_relay_connections_open", "Open connections.", "gauge", m.connections_open.load());
    counter("zokdorv_relay_polls_waiting", "Polls held open.", "gauge", m.polls_waiting.load());
    return out + shared_.fair.metrics_text();
  }

  void session(const std::string& action) {
    int players = 0;
    if (auto it = params_.find("nump"); it != params_.end()) players = parse_int(it->second, 2, 5);
    std::string game_id = params_.count("game_id") ? params_["game_id"] : std::string{};
    const SessionKind kind = session_kind(action);
    if (std::string_view refusal = shared_.fair.admit_session(fair_key_, kind); !refusal.empty()) {
      shared_.metrics.session_refused++;
      reply(frame_reply({":sys15Por* " + std::string(refusal)}, version_), "refused: " + std::string(refusal));
      return;
    }
    // What admit_session reserved is settled right after the store answered, on whichever
    // thread called it, so that a connection closed meanwhile leaves nothing reserved.
    call<SessionResult>(
        [action, players, game_id, kind, key = fair_key_, &fair = shared_.fair](Backend& b) {
          SessionResult r;
          if (action == "join_with_stranger") {
            if (players == 0) r.reason = "The number of players must be 2 to 5.";
            else r = b.join_stranger(players, normalize_game_id(game_id));
          } else if (action == "create_for_friend") {
            if (players == 0) r.reason = "The number of players must be 2 to 5.";
            else r = b.create_for_friend(players);
          } else if (action == "join_with_friend") {
            r = b.join_with_friend(game_id);
          } else {
            r.reason = "Unknown action.";
          }
          fair.settle_session(key, kind, r);
          return r;
        },
        [action, kind](Connection& self, SessionResult r) { self.session_answered(action, kind, r); },
        [](Connection& self) {
          self.shared_.metrics.store_busy++;
          SessionResult r;
          r.reason = self.shared_.backend.healthy() ? kBusy : kStoreUnavailable;
          self.shared_.fair.settle_session(self.fair_key_, session_kind(self.params_["action"]), r);
          self.session_answered("", SessionKind::Other, r);
        });
  }

  void session_answered(const std::string& action, SessionKind kind, const SessionResult& r) {
    auto& m = shared_.metrics;
    if (!r.ok) {
      m.session_refused++;
      reply(frame_reply({":sys15Por* " + r.reason}, version_), "refused: " + r.reason);
      return;
    }
    m.players_joined++;
    if (r.player == 1) m.games_created++;
    std::string step = std::to_string(shared_.config.poll_step);
    std::vector<std::string> lines = {
        ":sysregpon" + step,
        ":sysmaxpon" + step,
        ":sysgameID" + r.game_id,
        ":sysplayer_number" + std::to_string(r.player),
        ":sysgamecode" + r.code,
    };
    if (action == "create_for_friend")
      lines.push_back(":sys14Por* Give your friends the GameID " + r.game_id + ".");
    else
      lines.push_back(":sys14Por* Player " + std::to_string(r.player) + " of " + std::to_string(r.players) + ".");
    // A seat the store could not keep was taken back: the reservation goes with it.
    when_durable(r.ticket, [&fair = shared_.fair, key = fair_key_, kind, game = r.game_id](bool durable) {
      if (!durable) fair.abandon_session(key, kind, game);
    }, [response = frame_reply(lines, version_), outcome = "game " + game_tag(r.game_id) + " player " + std::to_string(r.player)](
        Connection& self, bool durable) mutable {
      if (durable) self.reply(std::move(response), outcome);
      else self.reply(frame_reply({std::string(":sys15Por* ") + kStoreUnavailable}, self.version_), "store failed");
    });
  }

  // Calls the backend (on the backend's threads when it may block) and goes on with then(result)
  // on this connection's thread, unless the connection was closed meanwhile. When the call is
  // refused (the store is away or its queue full), refused runs instead: by default a 503,
  // which the game repeats 300 ms later.
  template <class R, class Work, class Then>
  void call(Work work, Then then, void (*refused)(Connection&) = &Connection::busy) {
    state_ = State::Calling;
    if (!shared_.calls.in_place()) arm_timer(10000, [](Connection& self) { self.close(); });
    bool queued = shared_.calls.run<R>(socket_.get_executor(), std::move(work),
                                       [self = shared_from_this(), then = std::move(then)](R r) mutable {
                                         if (self->state_ != State::Calling) return;
                                         then(*self, std::move(r));
                                       });
    if (!queued) refused(*this);
  }

  static void busy(Connection& self) {
    self.shared_.metrics.store_busy++;
    self.reply(frame_reply({}, self.version_, 503, "Service Unavailable"), "store away or busy");
  }

  // Replies that acknowledge something leave once the store has it.
  void reply_when_durable(Ticket ticket, std::string response, std::string outcome) {
    when_durable(ticket, [](bool) {}, [response = std::move(response), outcome = std::move(outcome)](
        Connection& self, bool durable) mutable {
      // The game posts again 300 ms after a status other than 200.
      if (!durable) self.reply(frame_reply({}, self.version_, 503, "Service Unavailable"), "store failed");
      else self.reply(std::move(response), outcome);
    });
  }

  // settled(durable) runs as soon as the store has decided (on its thread, even when this
  // connection is gone); then(self, durable) afterwards on this connection's thread, while the
  // connection still waits.
  template <class Settled, class Then>
  void when_durable(Ticket ticket, Settled settled, Then then) {
    state_ = State::Storing;
    arm_timer(10000, [](Connection& self) { self.close(); });
    shared_.backend.after_durable(ticket, [self = shared_from_this(), settled = std::move(settled),
                                           then = std::move(then)](bool durable) mutable {
      settled(durable);
      asio::post(self->socket_.get_executor(), [self, then = std::move(then), durable]() mutable {
        if (self->state_ != State::Storing) return;
        then(*self, durable);
      });
    });
  }

  void put(const PutQuery& q) {
    auto& m = shared_.metrics;
    if (q.player == 0 || q.seq == 0 || q.game_id.empty()) {
      m.bad_requests++;
      reply(frame_reply({":sys15Por* Bad message request."}, version_), "bad put");
      return;
    }
    if (q.message.size() > kMaxMessageBytes) {
      m.refused_limit++;
      reply(frame_reply({":sys15Por* Message too long."}, version_), "message too long");
      return;
    }
    call<PutResult>([q, message = sanitize_message(q.message), &fair = shared_.fair](Backend& b) {
      PutResult r = b.put(q.game_id, q.game_code, q.player, q.seq, message);
      if (r.kind != PutResult::BadCode && r.kind != PutResult::Invalid) fair.game_active(q.game_id);
      return r;
    }, [seq = q.seq](Connection& self, PutResult r) { self.put_answered(seq, r); });
  }

  void put_answered(int seq, PutResult r) {
    auto& m = shared_.metrics;
    std::string ack = ":sys78put" + std::to_string(seq);
    switch (r.kind) {
      case PutResult::Stored: m.messages_stored++; reply_when_durable(r.ticket, frame_reply({ack}, version_), "stored"); return;
      case PutResult::Repeated: m.messages_repeated++; reply_when_durable(r.ticket, frame_reply({ack}, version_), "repeated"); return;
      case PutResult::BadCode: m.refused_code++; reply(frame_reply({":sys15Por* Unknown game or wrong game code."}, version_), "bad code"); return;
      case PutResult::OutOfOrder: m.bad_requests++; reply(frame_reply({":sys15Por* Message out of order."}, version_), "out of order"); return;
      case PutResult::TooMany: m.refused_limit++; reply(frame_reply({":sys15Por* Too many messages in this game."}, version_), "too many messages"); return;
      case PutResult::TooLong: m.refused_limit++; reply(frame_reply({":sys15Por* Message too long."}, version_), "message too long"); return;
      case PutResult::Full: m.refused_limit++; reply(frame_reply({":sys15Por* The Game Server is full. Try again later."}, version_), "memory budget reached"); return;
      case PutResult::Left: m.refused_limit++; reply(frame_reply({kLeftReply}, version_), "player has left"); return;
      case PutResult::Invalid: break;
    }
    // The store is away (Redis): the game posts again 300 ms after a status other than 200.
    reply(frame_reply({}, version_, 503, "Service Unavailable"), "store unavailable");
  }

  void start_poll() {
    auto& m = shared_.metrics;
    if (get_.from == 0 || get_.me == 0 || get_.seq == 0 || get_.game_id.empty()) {
      m.bad_requests++;
      reply(frame_reply({":sys15Por* Bad poll request."}, version_), "bad get");
      return;
    }
    // Registered before looking, so that a message stored in between is not missed.
    key_ = wait_key(get_.game_id, get_.from);
    shared_.waits.add(key_, shared_from_this());
    state_ = State::Waiting;
    m.polls_waiting++;
    // The hold ends somewhere in its last fifth, so that polls that started together (a
    // relay's restart, a burst of replies) do not all come back together.
    thread_local std::minstd_rand jitter{std::random_device{}()};
    int hold = shared_.config.hold_ms;
    hold -= hold > 5 ? int(jitter() % unsigned(hold / 5 + 1)) : 0;
    arm_timer(hold, [](Connection& self) {
      if (self.state_ != State::Waiting) return;
      self.shared_.metrics.polls_empty++;
      self.stop_waiting();
      self.reply(frame_reply({}, self.version_), "empty");
    });
    poll();
  }

  void stop_waiting() {
    shared_.waits.remove(key_, this);
    shared_.metrics.polls_waiting--;
  }

  // Looks for the polled messages; a wake while a look is under way makes it look once more.
  void poll() {
    if (looking_) {
      look_again_ = true;
      return;
    }
    looking_ = true;
    auto self = shared_from_this();
    bool queued = shared_.calls.run<GetResult>(
        socket_.get_executor(),
        [self](Backend& b) {
          const GetQuery& q = self->get_;
          return b.get(q.game_id, q.game_code, q.me, q.from, q.seq);
        },
        [self](GetResult r) {
          self->looking_ = false;
          if (self->state_ != State::Waiting) return;
          self->polled(std::move(r));
        });
    if (!queued) {
      looking_ = false;
      stop_waiting();
      busy(*this);
    }
  }

  void polled(GetResult r) {
    auto& m = shared_.metrics;
    if (r.kind == GetResult::Invalid) {
      // The store is away (Redis): the game asks again 300 ms after a status other than 200.
      stop_waiting();
      reply(frame_reply({}, version_, 503, "Service Unavailable"), "store unavailable");
      return;
    }
    if (r.kind == GetResult::BadCode) {
      stop_waiting();
      m.refused_code++;
      reply(frame_reply({":sys15Por* Unknown game or wrong game code."}, version_), "bad code");
      return;
    }
    shared_.fair.game_active(get_.game_id);
    if (r.kind == GetResult::Left) {
      stop_waiting();
      reply(frame_reply({kLeftReply}, version_), "player has left");
      return;
    }
    if (r.kind == GetResult::Nothing) {  // wait on
      if (look_again_) {
        look_again_ = false;
        poll();
      }
      return;
    }
    stop_waiting();
    m.polls_answered++;
    m.messages_delivered += r.messages.size();
    std::vector<std::string> lines;
    lines.reserve(r.messages.size());
    int seq = get_.seq;
    for (auto& message : r.messages) lines.push_back(":sys69get" + std::to_string(seq++) + ":sysNAR" + message);
    reply(frame_reply(lines, version_), std::to_string(r.messages.size()) + " message(s)");
  }

  void reply(std::string response, std::string_view outcome) {
    if (log_enabled(LogLevel::Info)) {
      auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started_).count();
      std::string text = client_.to_string() + " \"" +
                         request_summary(reader_.request(), params_, log_enabled(LogLevel::Debug)) + "\" " +
                         std::string(outcome) + " " +
                         std::to_string(us / 1000) + "." + std::to_string(us % 1000 / 100) + "ms";
      log_line(LogLevel::Info, text);
    }
    state_ = State::Writing;
    response_ = std::move(response);
    arm_timer(10000, [](Connection& self) { self.close(); });
    asio::async_write(socket_, asio::buffer(response_), [self = shared_from_this()](error_code ec, std::size_t) {
      if (ec) {
        self->close();
        return;
      }
      // The game writes its request and the spare CR LF pair(s) in one piece: when they are
      // all here, nothing more will come and the connection can close at once.
      const auto& request = self->reader_.request();
      std::size_t spare = request.method == "POST" ? 4 : 2;
      if (self->state_ == State::Writing && self->reader_.trailing() >= spare) {
        self->close();
        return;
      }
      self->drain();
    });
  }

  // The reply is out: say so with a FIN and read whatever the game still sends (its spare
  // CR LF) until it closes, so that the kernel never answers late bytes with a reset that
  // would destroy the reply in flight.
  void drain() {
    state_ = State::Draining;
    error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    arm_timer(3000, [](Connection& self) { self.close(); });
    drain_read();
  }

  void drain_read() {
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](error_code ec, std::size_t) {
      if (self->state_ != State::Draining) return;
      if (ec) self->close();
      else self->drain_read();
    });
  }

  void log(std::string_view what, std::string_view detail) {
    if (!log_enabled(LogLevel::Info)) return;
    log_line(LogLevel::Info, std::string(what) + ": " + std::string(detail));
  }

  void close() {
    if (state_ == State::Closed) return;
    if (state_ == State::Waiting) stop_waiting();
    state_ = State::Closed;
    ++timer_generation_;
    error_code ec;
    timer_.cancel();
    socket_.close(ec);
  }

  tcp::socket socket_;
  asio::steady_timer timer_;
  Shared& shared_;
  Address client_;  // the peer, then the client a trusted proxy names
  AddressKey fair_key_;  // whose fair share this connection counts in
  State state_ = State::Reading;
  std::uint64_t timer_generation_ = 0;
  std::array<char, 4096> buffer_{};
  RequestReader reader_;
  unsigned version_ = 10;
  Params params_;
  GetQuery get_;
  bool looking_ = false, look_again_ = false;
  std::string key_;
  std::string response_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace

struct Server::Impl {
  Shared shared;
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
  std::unique_ptr<asio::steady_timer> expiry_timer;
  Impl(const Config& c, Backend& b) : shared(c, b) {}

  void accept(std::size_t k) {
    auto& acceptor = *acceptors[k];
    acceptor.async_accept(*contexts[k], [this, k](error_code ec, tcp::socket socket) {
      if (!ec) {
        error_code peer_error;
        Address peer = socket.remote_endpoint(peer_error).address();
        AddressKey key = address_key(peer);
        if (shared.metrics.connections_open.load() >= shared.config.max_connections) {
          shared.metrics.connections_refused++;
          error_code ignored;
          socket.close(ignored);
        } else if (peer_error || !shared.fair.open_connection(key, !is_trusted_proxy(peer, shared.config.trusted_proxies))) {
          refuse_connection(socket);
        } else {
          std::make_shared<Connection>(std::move(socket), shared, peer, key)->start();
        }
      } else if (ec == asio::error::operation_aborted) {
        return;
      } else {
        log_line(LogLevel::Warn, "accept: " + ec.message());
        if (ec == asio::error::no_descriptors) {
          // Out of file descriptors: pause a little instead of spinning.
          auto t = std::make_shared<asio::steady_timer>(*contexts[k], std::chrono::milliseconds(50));
          t->async_wait([this, k, t](error_code) { accept(k); });
          return;
        }
      }
      accept(k);
    });
  }

  // The address holds its share of connections: say so at once, without waiting for the
  // request (the game repeats it 300 ms later).
  static void refuse_connection(tcp::socket& socket) {
    static const std::string answer =
        frame_reply({":sys15Por* " + std::string(kTooManyConnections)}, 10, 503, "Service Unavailable");
    error_code ec;
    socket.non_blocking(true, ec);
    socket.write_some(asio::buffer(answer), ec);
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
  }

  void schedule_expiry() {
    expiry_timer->expires_after(std::chrono::seconds(shared.config.sweep_seconds));
    expiry_timer->async_wait([this](error_code ec) {
      if (ec) return;
      shared.fair.sweep();
      bool queued = shared.calls.run<std::pair<int, int>>(
          contexts[0]->get_executor(), [](Backend& b) { return std::pair(b.expire(), b.drop_vanished()); },
          [this](std::pair<int, int> r) {
            swept(r.first, r.second);
            schedule_expiry();
          });
      if (!queued) schedule_expiry();
    });
  }

  void swept(int removed, int dropped) {
    if (removed > 0) {
      shared.metrics.games_expired += std::uint64_t(removed);
      log_line(LogLevel::Info, "expired " + std::to_string(removed) + " idle game(s)");
    }
    if (dropped > 0) {
      shared.metrics.players_dropped += std::uint64_t(dropped);
      log_line(LogLevel::Info, "gave up " + std::to_string(dropped) + " player(s) who stopped polling; the others were told they quit");
    }
  }
};

Server::Server(const Config& config, Backend& backend) : impl_(std::make_unique<Impl>(config, backend)) {}
Server::~Server() = default;

Metrics& Server::metrics() { return impl_->shared.metrics; }

int Server::bind() {
  auto& config = impl_->shared.config;
  int threads = config.threads > 0 ? config.threads : int(std::max(1u, std::thread::hardware_concurrency()));
  auto address = asio::ip::make_address(config.listen);
  int port = config.port;
  for (int k = 0; k < threads; ++k) {
    impl_->contexts.push_back(std::make_unique<asio::io_context>(1));
    auto acceptor = std::make_unique<tcp::acceptor>(*impl_->contexts.back());
    tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    acceptor->open(endpoint.protocol());
    acceptor->set_option(tcp::acceptor::reuse_address(true));
    int one = 1;
    ::setsockopt(acceptor->native_handle(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    acceptor->bind(endpoint);
    acceptor->listen(4096);
    port = acceptor->local_endpoint().port();
    impl_->acceptors.push_back(std::move(acceptor));
  }
  if (config.public_host.empty()) {
    std::string host = config.listen;
    if (host == "0.0.0.0" || host == "::") host = "127.0.0.1";
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    config.public_host = host + ":" + std::to_string(port);
  } else if (config.public_host.find(':') == std::string::npos) {
    config.public_host += ":" + std::to_string(port);
  }
  return port;
}

void Server::run() {
  impl_->expiry_timer = std::make_unique<asio::steady_timer>(*impl_->contexts[0]);
  impl_->schedule_expiry();
  for (std::size_t k = 0; k < impl_->acceptors.size(); ++k) impl_->accept(k);
  std::vector<std::thread> threads;
  for (std::size_t k = 1; k < impl_->contexts.size(); ++k)
    threads.emplace_back([this, k] { impl_->contexts[k]->run(); });
  impl_->contexts[0]->run();
  for (auto& t : threads) t.join();
  // No backend call outlives run(): the backend may go right after it.
  impl_->shared.calls.stop();
}

void Server::stop() {
  for (auto& c : impl_->contexts) c->stop();
}

void Server::wake(const std::string& game_id, int player) {
  for (auto& weak : impl_->shared.waits.take(wait_key(game_id, player)))
    if (auto c = weak.lock()) c->wake();
}

}  // namespace relay
