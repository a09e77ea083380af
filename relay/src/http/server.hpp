// The HTTP side of the relay: one Asio event loop per thread, each with its own acceptor on
// the same port (SO_REUSEPORT), one request per connection as the game sends them (see
// connection.hpp). The server accepts or refuses connections, wakes the polls a stored message
// answers and sweeps idle games and vanished players.
#pragma once

#include "backend.hpp"
#include "metrics.hpp"
#include "server_config.hpp"

#include <memory>
#include <string>
#include <vector>

namespace relay {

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
  // Gives back what the games the store removed held here (their shares); any thread.
  void forget_games(const std::vector<std::string>& game_ids);
  Metrics& metrics();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace relay
