#include "connection.hpp"

#include "log.hpp"
#include "log_limit.hpp"
#include "request_log.hpp"

#include <algorithm>

namespace relay {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

Connection::Connection(tcp::socket socket, ServerState& shared, const Address& peer, const Entry& entry)
    : socket_(std::move(socket)), timer_(socket_.get_executor()), shared_(shared), client_(peer),
      fair_key_(entry.key), entry_(entry) {
  shared_.metrics.connections_open++;
}

Connection::~Connection() {
  shared_.metrics.connections_open--;
  shared_.admission.leave(entry_.cls);
  if (entry_.counted) shared_.fair.close_connection(fair_key_, entry_.capped);
}

// A connection on probation (beyond its address's share or the strangers' room) has a second
// to show its request: the game sends it whole as soon as it is connected.
constexpr int kProbationMs = 1000;

void Connection::start() {
  started_ = std::chrono::steady_clock::now();
  const bool probation = entry_.cls == Admission::Class::Probation;
  arm_timer(probation ? std::min(kProbationMs, shared_.config.request_timeout_ms) : shared_.config.request_timeout_ms,
            [](Connection& self) {
    if (self.state_ != State::Reading) return;
    self.shared_.metrics.request_timeouts++;
    if (self.entry_.cls == Admission::Class::Probation) {
      self.reply(frame_reply({":sys15Por* " + std::string(self.entry_.refusal)}, 10, 503, "Service Unavailable"),
                 "refused: " + std::string(self.entry_.refusal));
      return;
    }
    self.log("timeout", "request not complete in time");
    self.close();
  });
  read();
}

void Connection::read() {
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

void Connection::handle() {
  const HttpRequest& request = reader_.request();
  version_ = request.version == 11 ? 11 : 10;
  auto& m = shared_.metrics;
  Routed routed = route_request(request, shared_.config.relay_path);
  params_ = std::move(routed.params);
  // A seat of an admitted game goes before strangers: it may use the connections its game
  // reserved, whatever its address holds.
  const bool seat = is_seat_request(routed.route);
  if (seat) {
    shared_.admission.move(entry_.cls, Admission::Class::Seat);
    entry_.cls = Admission::Class::Seat;
    if (entry_.counted) shared_.fair.close_connection(fair_key_, entry_.capped);
    entry_.counted = false;
  } else if (entry_.cls == Admission::Class::Probation) {
    m.connections_refused++;
    refuse(entry_.refusal, "refused: " + std::string(entry_.refusal));
    return;
  }
  if (!admit_client(seat)) return;
  if (entry_.metrics_port && routed.route != Route::Metrics && routed.route != Route::Health) routed.route = Route::NotFound;
  if (routed.route == Route::Metrics && !metrics_allowed(routed.route)) routed.route = Route::NotFound;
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

bool Connection::is_seat_request(Route route) const {
  if (route != Route::Relay) return false;
  if (auto action = params_.find("action"); action != params_.end()) {
    // A friend joining an admitted game takes a seat it reserved.
    auto id = params_.find("game_id");
    return action->second == "join_with_friend" && id != params_.end() &&
           shared_.fair.is_seat(normalize_game_id(id->second), 1);
  }
  if (auto put = parse_put(params_)) return shared_.fair.is_seat(put->game_id, put->player);
  if (auto get = parse_get(params_)) return shared_.fair.is_seat(get->game_id, get->me);
  return false;
}

// /metrics shows what the relay holds and refuses: on its own listener when there is one,
// otherwise only to this machine (a proxy on it that names a client does not count).
bool Connection::metrics_allowed(Route) const {
  const std::string& where = shared_.config.metrics_listen;
  if (entry_.metrics_port) return true;
  if (!where.empty()) return false;
  return client_.is_loopback() && reader_.request().forwarded_for.empty();
}

void Connection::refuse(std::string_view text, std::string_view outcome, int status, std::string_view reason) {
  std::vector<std::string> lines = {":sys15Por* " + std::string(text)};
  if (params_.count("action")) reply(frame_reply(lines, version_), outcome);
  else reply(frame_reply(lines, version_, status, reason), outcome);
}

// The client's fair share: behind a trusted proxy the connection is charged to the client
// it names (a seat's is charged nowhere: its game holds its share); every request takes a
// token of the client's rate.
bool Connection::admit_client(bool seat) {
  Address client;
  if (!client_address(client_, reader_.request().forwarded_for, shared_.config.trusted_proxies, client)) {
    shared_.metrics.bad_requests++;
    log_limited(LogLevel::Warn, "forwarded-for", "X-Forwarded-For from proxy " + client_.to_string() +
                                                     " names no address; request refused");
    refuse(kUnreadableAddress, "unreadable X-Forwarded-For", 400, "Bad Request");
    return false;
  }
  client_ = client;
  AddressKey key = address_key(client_);
  if (!seat && entry_.counted) {
    if (!shared_.fair.move_connection(fair_key_, key)) {
      refuse(kTooManyConnections, "too many connections");
      return false;
    }
    // Counted, capped, for the client from now on.
    if (!(fair_key_ == key)) entry_.capped = true;
  }
  fair_key_ = key;
  if (shared_.fair.take_request(fair_key_)) return true;
  refuse(kTooManyRequests, "too many requests", 429, "Too Many Requests");
  return false;
}

std::vector<std::string> Connection::directory_lines() const {
  const Config& c = shared_.config;
  std::vector<std::string> lines;
  if (!c.closure_notice.empty()) lines.push_back("#" + c.closure_notice);
  std::string line = "Shttp://" + c.public_host + "$" + c.relay_path + "!" + c.method_letter + c.http_version;
  if (c.expiry_year > 0) line += "{" + std::to_string(c.expiry_year) + "}";
  lines.push_back(line);
  return lines;
}

void Connection::health() {
  bool ok = shared_.backend.healthy();
  reply(plain_reply("text/plain", ok ? "ok\n" : "store unavailable\n", version_, ok ? 200 : 503,
                    ok ? "OK" : "Service Unavailable"),
        ok ? "healthy" : "unhealthy");
}

void Connection::metrics() {
  call<Counts>([](Backend& b) { return b.counts(); }, [](Connection& self, Counts counts) {
    self.shared_.last_games = counts.games;
    self.shared_.last_waiting_public = counts.waiting_public;
    self.reply(plain_reply("text/plain; version=0.0.4", self.metrics_page(counts), self.version_), "metrics");
  }, [](Connection& self) {
    Counts last{self.shared_.last_games.load(), self.shared_.last_waiting_public.load()};
    self.reply(plain_reply("text/plain; version=0.0.4", self.metrics_page(last), self.version_), "metrics");
  });
}

std::string Connection::metrics_page(const Counts& counts) const {
  return metrics_text(shared_.metrics, counts) + shared_.fair.metrics_text() + shared_.admission.metrics_text();
}

void Connection::busy(Connection& self) {
  self.shared_.metrics.store_busy++;
  self.reply(frame_reply({}, self.version_, 503, "Service Unavailable"), "store away or busy");
}

void Connection::reply(std::string response, std::string_view outcome) {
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
void Connection::drain() {
  state_ = State::Draining;
  error_code ec;
  socket_.shutdown(tcp::socket::shutdown_send, ec);
  arm_timer(3000, [](Connection& self) { self.close(); });
  drain_read();
}

void Connection::drain_read() {
  socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](error_code ec, std::size_t) {
    if (self->state_ != State::Draining) return;
    if (ec) self->close();
    else self->drain_read();
  });
}

void Connection::log(std::string_view what, std::string_view detail) {
  if (!log_enabled(LogLevel::Info)) return;
  log_line(LogLevel::Info, std::string(what) + ": " + std::string(detail));
}

void Connection::close() {
  if (state_ == State::Closed) return;
  if (state_ == State::Waiting) stop_waiting();
  state_ = State::Closed;
  ++timer_generation_;
  error_code ec;
  timer_.cancel();
  socket_.close(ec);
}

}  // namespace relay
