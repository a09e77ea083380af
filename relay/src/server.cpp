/*
 * Runs the relay's HTTP side on one Asio io_context per thread, each with its own acceptor on the
 * same port. bind() creates the contexts and acceptors and settles public_host. run() then starts
 * the expiry timer on context 0, arms every acceptor, and runs context 0 on the calling thread and
 * the others on threads of their own until stop(). Each accepted socket is checked against the
 * global connection cap and the per-address fair share before a Connection takes it. Expiry work
 * goes through shared.calls, and its result comes back on context 0.
 */
#include "server.hpp"

#include "connection.hpp"
#include "log.hpp"
#include "protocol.hpp"
#include "server_state.hpp"
#include "wait_registry.hpp"

#include <utility>  // Boost 1.74 asio uses std::exchange without it under C++20
#include <boost/asio.hpp>

#include <algorithm>
#include <chrono>
#include <thread>

namespace relay {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// contexts[k] and acceptors[k] are paired by index, and each acceptor's sockets belong to its own
// context.
struct Server::Impl {
  ServerState shared;
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
  std::unique_ptr<asio::steady_timer> expiry_timer;
  Impl(const Config& c, Backend& b) : shared(c, b) {}

  // Each completion re-arms the accept on the same k, except on operation_aborted and during the
  // descriptor pause, so one pending accept per acceptor is kept while the context runs.
  void accept(std::size_t k) {
    auto& acceptor = *acceptors[k];
    acceptor.async_accept(*contexts[k], [this, k](error_code ec, tcp::socket socket) {
      if (!ec) {
        error_code peer_error;
        Address peer = socket.remote_endpoint(peer_error).address();
        AddressKey key = address_key(peer);
        // The global cap is checked first and closes the socket silently, so the fair share is
        // neither consulted nor charged for a connection that is dropped anyway.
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
          // The timer is captured by its own handler, which keeps it alive until it fires; the
          // handler ignores the wait's error and accepts again.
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
    // Built once on first use and shared by every refusal, since the reply never changes.
    static const std::string answer =
        frame_reply({":sys15Por* " + std::string(kTooManyConnections)}, 10, 503, "Service Unavailable");
    error_code ec;
    // Non-blocking, so a full send buffer cannot stall the event loop: a short write is accepted,
    // and every error is ignored because the socket is closed right after.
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
      // A cancelled or failed wait ends the sweep cycle.
      if (ec) return;
      shared.fair.sweep();
      // The fair-share sweep runs on context 0 itself, while the backend's expire and
      // drop_vanished go through shared.calls, and their counts come back on context 0. A full
      // batch of kExpiryBatch removals asks for the next sweep in 50 ms.
      bool queued = shared.calls.run<std::pair<int, int>>(
          contexts[0]->get_executor(), [](Backend& b) { return std::pair(b.expire(), b.drop_vanished()); },
          [this](std::pair<int, int> r) {
            swept(r.first, r.second);
            schedule_expiry(r.first >= kExpiryBatch);
          });
      // When shared.calls refuses the job (queue full, backend away or stopped), the cycle still
      // goes on at the normal period.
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
  // hardware_concurrency may report 0, so at least one thread is used.
  int threads = config.threads > 0 ? config.threads : int(std::max(1u, std::thread::hardware_concurrency()));
  auto address = asio::ip::make_address(config.listen);
  int port = config.port;
  for (int k = 0; k < threads; ++k) {
    // The concurrency hint 1 matches running each context on exactly one thread.
    impl_->contexts.push_back(std::make_unique<asio::io_context>(1));
    auto acceptor = std::make_unique<tcp::acceptor>(*impl_->contexts.back());
    tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    acceptor->open(endpoint.protocol());
    acceptor->set_option(tcp::acceptor::reuse_address(true));
    int one = 1;
    ::setsockopt(acceptor->native_handle(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    acceptor->bind(endpoint);
    acceptor->listen(4096);
    // With --port 0, the first bind gets a port from the kernel, and every later acceptor binds
    // that same port.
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
  // Created here, not in bind(), on context 0, so sweeps and their results run on the thread that
  // calls run().
  impl_->expiry_timer = std::make_unique<asio::steady_timer>(*impl_->contexts[0]);
  impl_->schedule_expiry();
  for (std::size_t k = 0; k < impl_->acceptors.size(); ++k) impl_->accept(k);
  std::vector<std::thread> threads;
  // Context 0 is left for the calling thread.
  for (std::size_t k = 1; k < impl_->contexts.size(); ++k)
    threads.emplace_back([this, k] { impl_->contexts[k]->run(); });
  impl_->contexts[0]->run();
  // Context 0 returns when stop() is called, and then the other threads are waited for.
  for (auto& t : threads) t.join();
  // No backend call outlives run(): the backend may go right after it.
  impl_->shared.calls.stop();
}

void Server::stop() {
  // Stopping every context makes run() return once each thread leaves its run().
  for (auto& c : impl_->contexts) c->stop();
}

void Server::wake(const std::string& game_id, int player) {
  // take removes the waiters of (game, player), so each is woken at most once; connections already
  // gone fail lock() and are skipped.
  for (auto& weak : impl_->shared.waits.take(wait_key(game_id, player)))
    if (auto c = weak.lock()) c->wake();
}

}  // namespace relay
