// The HTTP side of the relay: one Asio event loop per thread, each with its own acceptor on
// the same port (SO_REUSEPORT), one request per connection as the game sends them.
#pragma once

#include "backend.hpp"
#include "fair_share.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace relay {

struct Config {
  std::string listen = "127.0.0.1";
  int port = 8080;
  std::string public_host;  // host[:port] the directory file names; empty = listen address
  int threads = 0;          // 0 = one per processor
  int hold_ms = 2500;       // longest wait of a poll for a message that is not there yet
  int poll_step = 9;        // ":sysregpon"/":sysmaxpon": the game's watchdog period in half-seconds
  int request_timeout_ms = 5000;  // a request must arrive whole within this time
  int max_connections = 16000;
  std::string relay_path = "/relay";
  char method_letter = 'G';  // "G": the game sends GET, "P": POST
  std::string http_version = "1.0";
  std::string closure_notice;  // "#" line of the directory file
  int expiry_year = 0;         // "{year}" on the relay line; 0 = none
  int sweep_seconds = 30;      // how often idle games and vanished players are looked for
  int backend_threads = 0;     // threads that call a backend that may block (Redis); 0 = in place
  int backend_queue = 2048;    // calls waiting for those threads; beyond, requests get 503
  FairShareLimits fair_share;  // per client address
  std::vector<Address> trusted_proxies;  // their X-Forwarded-For names the client
};

struct Metrics {
  std::atomic<std::uint64_t> requests_directory{0}, requests_session{0}, requests_put{0},
      requests_get{0}, requests_health{0}, requests_metrics{0}, requests_other{0};
  std::atomic<std::uint64_t> games_created{0}, players_joined{0}, session_refused{0};
  std::atomic<std::uint64_t> messages_stored{0}, messages_repeated{0}, messages_delivered{0};
  std::atomic<std::uint64_t> polls_answered{0}, polls_empty{0}, polls_woken{0};
  std::atomic<std::uint64_t> refused_code{0}, refused_limit{0};
  std::atomic<std::uint64_t> bad_requests{0}, too_large{0}, request_timeouts{0},
      connections_refused{0}, games_expired{0};
  std::atomic<std::uint64_t> players_dropped{0}, store_busy{0};
  std::atomic<std::int64_t> connections_open{0}, polls_waiting{0};
};

class Server {
 public:
  Server(const Config& config, Backend& backend);
  ~Server();
  // Binds the port; returns the actual port (for --port 0).
  int bind();
  // Runs until stop(); call from the main thread.
  void run();
  void stop();
  // Wakes the polls waiting for a message of (game, player); any thread.
  void wake(const std::string& game_id, int player);
  Metrics& metrics();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace relay
