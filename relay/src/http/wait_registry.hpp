// The polls held open for a message that is not there yet, by game and player: a stored
// message wakes the polls that wait for it, on any instance's thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace relay {

class Connection;

// The key of the polls waiting for the messages of (game, player).
std::string wait_key(const std::string& game, int player);

class WaitRegistry {
 public:
  void add(const std::string& key, const std::shared_ptr<Connection>& c);
  // Also forgets the connections that are gone.
  void remove(const std::string& key, const Connection* c);
  // The polls waiting for key, which wait there no more.
  std::vector<std::weak_ptr<Connection>> take(const std::string& key);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::vector<std::weak_ptr<Connection>>> waiting_;
};

}  // namespace relay
