#include "server.hpp"

#include "connection.hpp"
#include "log.hpp"
#include "option_checks.hpp"
#include "protocol.hpp"
#include "server_state.hpp"
#include "wait_registry.hpp"

#include <optional>
#include <utility>  // Boost 1.74 asio uses std::exchange without it under C++20
#include <boost/asio.hpp>

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>
#include <thread>

namespace relay {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

struct Swept {
  int removed = 0, dropped = 0;
  std::optional<std::vector<LiveGame>> live;
  std::chrono::steady_clock::time_point listed_at;
};

struct Server::Impl {
  ServerState shared;
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
  std::unique_ptr<asio::steady_timer> expiry_timer;
  std::size_t metrics_acceptor = std::size_t(-1);
  Impl(const Config& c, Backend& b) : shared(c, b) {}

  void accept(std::size_t k, bool metrics_port = false) {
    auto& acceptor = *acceptors[k];
    if (!shared.admission.may_accept()) {
      // Every connection the relay may hold is open: the kernel's backlog keeps the next ones
      // until some close, rather than closing them unanswered.
      pause_accept(k, metrics_port, std::chrono::milliseconds(10));
      return;
    }
    acceptor.async_accept(*contexts[k % contexts.size()], [this, k, metrics_port](error_code ec, tcp::socket socket) {
      if (!ec) {
        error_code peer_error;
        Address peer = socket.remote_endpoint(peer_error).address();
        if (!peer_error) admit(std::move(socket), peer, metrics_port);
      } else if (ec == asio::error::operation_aborted) {
        return;
      } else {
        log_line(LogLevel::Warn, "accept: " + ec.message());
        if (ec == asio::error::no_descriptors) {
          // Out of file descriptors: pause a little instead of spinning.
          pause_accept(k, metrics_port, std::chrono::milliseconds(50));
          return;
        }
      }
      accept(k, metrics_port);
    });
  }

  void pause_accept(std::size_t k, bool metrics_port, std::chrono::milliseconds pause) {
    auto t = std::make_shared<asio::steady_timer>(acceptors[k]->get_executor(), pause);
    t->async_wait([this, k, t, metrics_port](error_code ec) {
      if (!ec) accept(k, metrics_port);
    });
  }

  // A connection within its address's share and the room for strangers is read as usual; one
  // beyond either is read briefly (Probation) and served only if it is a seat of an admitted
  // game, else refused with a line the game shows.
  void admit(tcp::socket socket, const Address& peer, bool metrics_port) {
    AddressKey key = address_key(peer);
    const bool capped = !is_trusted_proxy(peer, shared.config.trusted_proxies);
    const bool counted = shared.fair.open_connection(key, capped);
    Admission::Class cls;
    if (!shared.admission.enter(counted, cls)) {
      if (counted) shared.fair.close_connection(key, capped);
      shared.metrics.connections_refused++;
      refuse_connection(socket, counted ? kServerFull : kTooManyConnections);
      return;
    }
    Connection::Entry entry{key, cls, counted, capped, counted ? kServerFull : kTooManyConnections, metrics_port};
    std::make_shared<Connection>(std::move(socket), shared, peer, entry)->start();
  }

  // Not even room to read the request: answer what has arrived of it at once. The game writes
  // its request as soon as it is connected, so a session request is mostly here already and
  // gets its line; anything else gets 503, which the game repeats 300 ms later.
  static void refuse_connection(tcp::socket& socket, std::string_view text) {
    std::array<char, 2048> peek{};
    ssize_t n = ::recv(socket.native_handle(), peek.data(), peek.size(), MSG_PEEK | MSG_DONTWAIT);
    const bool session = n > 0 && std::string_view(peek.data(), std::size_t(n)).find("action=") != std::string_view::npos;
    const std::string answer = session ? frame_reply({":sys15Por* " + std::string(text)})
                                       : frame_reply({":sys15Por* " + std::string(text)}, 10, 503, "Service Unavailable");
    error_code ec;
    socket.non_blocking(true, ec);
    socket.write_some(asio::buffer(answer), ec);
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
  }

  // soon: the last sweep removed a full batch, more games may be waiting to go.
  void schedule_expiry(bool soon = false) {
    if (soon) expiry_timer->expires_after(std::chrono::milliseconds(50));
    else expiry_timer->expires_after(std::chrono::seconds(shared.config.sweep_seconds));
    expiry_timer->async_wait([this](error_code ec) {
      if (ec) return;
      shared.fair.sweep();
      bool queued = shared.calls.run<Swept>(
          contexts[0]->get_executor(),
          [](Backend& b) {
            Swept r{b.expire(), b.drop_vanished(), {}, std::chrono::steady_clock::now()};
            r.live = b.live_games();
            return r;
          },
          [this](Swept r) {
            swept(r.removed, r.dropped);
            if (r.live) shared.fair.hold_only(*r.live, r.listed_at);
            schedule_expiry(r.removed >= kExpiryBatch);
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
  if (!config.metrics_listen.empty() && config.metrics_listen != "off") {
    // Its own listener on the first event loop, serving /metrics and /health alone.
    std::string host, port_text;
    if (!split_host_port(config.metrics_listen, host, port_text)) throw std::runtime_error("bad --metrics-listen");
    tcp::endpoint endpoint(asio::ip::make_address(host), static_cast<unsigned short>(std::stoi(port_text)));
    auto acceptor = std::make_unique<tcp::acceptor>(*impl_->contexts.front());
    acceptor->open(endpoint.protocol());
    acceptor->set_option(tcp::acceptor::reuse_address(true));
    acceptor->bind(endpoint);
    acceptor->listen(64);
    impl_->metrics_acceptor = impl_->acceptors.size();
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
  // Games read from the store at start-up are admitted already.
  if (auto live = impl_->shared.backend.live_games()) impl_->shared.fair.hold_only(*live, std::chrono::steady_clock::now());
  for (std::size_t k = 0; k < impl_->acceptors.size(); ++k) impl_->accept(k, k == impl_->metrics_acceptor);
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

void Server::forget_games(const std::vector<std::string>& game_ids) { impl_->shared.fair.forget_games(game_ids); }

}  // namespace relay
