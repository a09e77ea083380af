/*
 * Serves one TCP connection of the relay. start arms a request timer and reads until RequestReader
 * has a whole request; handle routes it, admits the client against the fair-share limits and
 * dispatches it; reply writes the answer; drain half-closes the socket and reads until the peer is
 * gone. state_ moves from Reading to Writing, Draining and Closed, and a Waiting connection leaves
 * through stop_waiting in close. Every async callback holds shared_from_this and returns once
 * state_ has moved past the phase it belongs to.
 */
#include "connection.hpp"

#include "log.hpp"
#include "request_log.hpp"

namespace relay {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// The fair-share slot starts under the key given here; the destructor releases it under whatever
// fair_key_ holds by then.
Connection::Connection(tcp::socket socket, ServerState& shared, const Address& peer, const AddressKey& key)
    : socket_(std::move(socket)), timer_(socket_.get_executor()), shared_(shared), client_(peer), fair_key_(key) {
  shared_.metrics.connections_open++;
}

Connection::~Connection() {
  shared_.metrics.connections_open--;
  shared_.fair.close_connection(fair_key_);
}

void Connection::start() {
  started_ = std::chrono::steady_clock::now();
  // The timeout acts only while the request is still being read; once a reply has begun, it does
  // nothing.
  arm_timer(shared_.config.request_timeout_ms, [](Connection& self) {
    if (self.state_ != State::Reading) return;
    self.shared_.metrics.request_timeouts++;
    self.log("timeout", "request not complete in time");
    self.close();
  });
  read();
}

void Connection::read() {
  socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](error_code ec, std::size_t n) {
    // A read that completes after close or after a reply has started is dropped here.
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
        // The request was never parsed, so these two answers use HTTP/1.0 framing (version 10).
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
  // Any version other than 11 is answered as 1.0.
  version_ = request.version == 11 ? 11 : 10;
  auto& m = shared_.metrics;
  Routed routed = route_request(request, shared_.config.relay_path);
  params_ = std::move(routed.params);
  // Admission runs after routing but before the dispatch, so directory, health and metrics
  // requests also take a token; on refusal admit_client has already replied.
  if (!admit_client()) return;
  switch (routed.route) {
    case Route::Directory: m.requests_directory++; reply(frame_reply(directory_lines(), version_), "directory"); return;
    case Route::Health: m.requests_health++; health(); return;
    case Route::Metrics: m.requests_metrics++; metrics(); return;
    case Route::NotFound: m.requests_other++; reply(frame_reply({}, version_, 404, "Not Found"), "not found"); return;
    case Route::BadMethod: m.requests_other++; reply(frame_reply({}, version_, 405, "Method Not Allowed"), "bad method"); return;
    case Route::Relay: break;
  }
  // An action parameter wins over a put, and a put wins over a get; a request with none is counted
  // both as other and as bad.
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
bool Connection::admit_client() {
  // Behind a listed proxy, client_ becomes the address the header names, and the connection's slot
  // is moved from the peer's key to that client's key.
  client_ = client_address(client_, reader_.request().forwarded_for, shared_.config.trusted_proxies);
  AddressKey key = address_key(client_);
  if (!shared_.fair.move_connection(fair_key_, key)) {
    reply(frame_reply({":sys15Por* " + std::string(kTooManyConnections)}, version_, 503, "Service Unavailable"),
          "too many connections");
    // fair_key_ is assigned only after a successful move, so a refusal leaves it at the old key
    // for the destructor.
    return false;
  }
  fair_key_ = key;
  if (shared_.fair.take_request(fair_key_)) return true;
  // A session request needs an answer the game shows; the game repeats any other request
  // 300 ms after a status other than 200.
  std::vector<std::string> lines = {":sys15Por* " + std::string(kTooManyRequests)};
  // A session request gets status 200 so that the game shows the line; any other request gets 429.
  if (params_.count("action")) reply(frame_reply(lines, version_), "too many requests");
  else reply(frame_reply(lines, version_, 429, "Too Many Requests"), "too many requests");
  return false;
}

std::vector<std::string> Connection::directory_lines() const {
  const Config& c = shared_.config;
  std::vector<std::string> lines;
  if (!c.closure_notice.empty()) lines.push_back("#" + c.closure_notice);
  // With an expiry_year of 0 or less no "{year}" is appended; a non-empty closure_notice goes out
  // first as a '#' line.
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
  // The first callback caches the fresh counts in shared_; the second answers from those cached
  // last_games and last_waiting_public values.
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
  return metrics_text(shared_.metrics, counts) + shared_.fair.metrics_text();
}

void Connection::busy(Connection& self) {
  self.shared_.metrics.store_busy++;
  self.reply(frame_reply({}, self.version_, 503, "Service Unavailable"), "store away or busy");
}

void Connection::reply(std::string response, std::string_view outcome) {
  if (log_enabled(LogLevel::Info)) {
    // For example, 12345 us is logged as "12.3ms": 12345/1000 = 12, and 12345%1000/100 = 3.
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started_).count();
    std::string text = client_.to_string() + " \"" +
                       request_summary(reader_.request(), params_, log_enabled(LogLevel::Debug)) + "\" " +
                       std::string(outcome) + " " +
                       std::to_string(us / 1000) + "." + std::to_string(us % 1000 / 100) + "ms";
    log_line(LogLevel::Info, text);
  }
  // Leaving Reading here silences the request timer and any read still completing; the 10 s timer
  // bounds the write.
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
    // A POST counts 4 spare bytes (two CR LF pairs) and any other method counts 2; if the reader
    // already holds that many trailing bytes, the connection closes without draining.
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
  // A shutdown error is ignored; the 3 s timer still ends the drain.
  socket_.shutdown(tcp::socket::shutdown_send, ec);
  arm_timer(3000, [](Connection& self) { self.close(); });
  drain_read();
}

void Connection::drain_read() {
  socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](error_code ec, std::size_t) {
    if (self->state_ != State::Draining) return;
    // What the peer sends is discarded into buffer_; end of stream or any error closes.
    if (ec) self->close();
    else self->drain_read();
  });
}

void Connection::log(std::string_view what, std::string_view detail) {
  // The level is checked first so that no string is built when Info is off.
  if (!log_enabled(LogLevel::Info)) return;
  log_line(LogLevel::Info, std::string(what) + ": " + std::string(detail));
}

void Connection::close() {
  // Repeated calls do nothing; socket close errors are ignored through ec.
  if (state_ == State::Closed) return;
  if (state_ == State::Waiting) stop_waiting();
  state_ = State::Closed;
  ++timer_generation_;
  error_code ec;
  timer_.cancel();
  socket_.close(ec);
}

}  // namespace relay
