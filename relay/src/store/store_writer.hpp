// The SQLite backend's writer: the changes made in memory wait here, in the order the games
// made them, for the store's thread, which writes whatever arrived meanwhile in one transaction
// (group commit; a spike such as a mass expiry in several, each of a bounded number of rows) and
// then releases the replies waiting for it. Between transactions it keeps the file small. When a commit fails, every change
// not yet committed is taken back out of memory, newest first, and the replies waiting get false.
#pragma once

#include "backend.hpp"
#include "sqlite_store.hpp"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace relay {

// The (game, player) pairs whose messages a commit made durable: their polls may be woken.
using Wakes = std::vector<std::pair<std::string, int>>;

// One change on its way to the store, or a reply waiting for the changes before it.
struct StoreOp {
  std::function<void(SqliteStore&)> write;
  std::function<void()> undo;              // with the games locked: takes the change back
  std::function<void(Wakes&)> committed;   // with the games locked: the change is in the store
  std::function<void(bool)> done;          // a reply waiting for everything before it
  Ticket ticket = 0;
  std::size_t rows = 1;  // about how many rows write touches
};

class StoreWriter {
 public:
  // games_mutex guards the games that undo and committed change; wake is called (without it)
  // for each (game, player) a commit made a message of durable. Starts the store's thread.
  StoreWriter(std::unique_ptr<SqliteStore> store, std::mutex& games_mutex,
              std::function<void(const std::string& game_id, int player)> wake);
  // Writes what is still queued, then stops the thread.
  ~StoreWriter();
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;

  // Called with the games locked (or before any request), so that the queue keeps their order.
  void enqueue(StoreOp op);
  // done(durable) once everything queued before it is committed; false when a failed commit
  // took back the answer ticket was given to.
  void after_durable(Ticket ticket, std::function<void(bool)> done);
  // The ticket of an answer made now: the failed commits so far.
  Ticket ticket() const { return epoch_.load(); }
  // False from a failed commit until one passes again.
  bool healthy() const { return store_ok_.load(); }

 private:
  void write_loop();
  bool commit(std::vector<StoreOp>& batch, std::string& error);
  void succeed(std::vector<StoreOp>& batch);
  void fail(std::vector<StoreOp>& batch);

  std::unique_ptr<SqliteStore> store_;
  std::mutex& games_mutex_;
  std::function<void(const std::string&, int)> wake_;
  std::atomic<Ticket> epoch_{0};  // failed commits so far
  std::mutex queue_mutex_;
  std::condition_variable queue_wake_;
  std::deque<StoreOp> queue_;
  bool stopping_ = false;
  std::atomic<bool> store_ok_{true};
  std::thread writer_;
};

}  // namespace relay
