/*
 * Keeps one list of weak pointers per wait key, all under one mutex. add appends a waiting
 * connection, remove drops one along with any expired entries, and take hands over and clears the
 * whole list, so each registration is woken at most once.
 */
#include "wait_registry.hpp"

#include <algorithm>

namespace relay {

// E.g. game "AB" and player 2 give the key "AB/2".
std::string wait_key(const std::string& game, int player) {
  return game + '/' + std::to_string(player);
}

void WaitRegistry::add(const std::string& key, const std::shared_ptr<Connection>& c) {
  std::lock_guard lock(mutex_);
  waiting_[key].push_back(c);
}

void WaitRegistry::remove(const std::string& key, const Connection* c) {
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
  // An emptied list is erased, so keys whose waits are over do not pile up in the map.
  if (list.empty()) waiting_.erase(it);
}

std::vector<std::weak_ptr<Connection>> WaitRegistry::take(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = waiting_.find(key);
  if (it == waiting_.end()) return {};
  auto list = std::move(it->second);
  waiting_.erase(it);
  return list;
}

}  // namespace relay
