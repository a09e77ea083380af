#include "store_writer.hpp"

#include "log.hpp"
#include "log_limit.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <iterator>

namespace relay {

using Clock = std::chrono::steady_clock;

namespace {
// Rows one transaction writes at most (short of one change that touches more): a mass expiry
// goes in several transactions, so the log between two checkpoints stays small.
constexpr std::size_t kRowsPerCommit = 4096;
// Between two steps of giving free pages back, time for the requests' commits.
constexpr auto kMaintainPause = std::chrono::milliseconds(20);
}  // namespace

StoreWriter::StoreWriter(std::unique_ptr<SqliteStore> store, std::mutex& games_mutex,
                         std::function<void(const std::string&, int)> wake)
    : store_(std::move(store)), games_mutex_(games_mutex), wake_(std::move(wake)) {
  writer_ = std::thread([this] { write_loop(); });
}

StoreWriter::~StoreWriter() {
  {
    std::lock_guard lock(queue_mutex_);
    stopping_ = true;
  }
  queue_wake_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void StoreWriter::enqueue(StoreOp op) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(op));
  }
  queue_wake_.notify_one();
}

void StoreWriter::after_durable(Ticket ticket, std::function<void(bool)> done) {
  // A failed commit since the answer was made has taken it back.
  if (ticket != epoch_.load()) {
    done(false);
    return;
  }
  StoreOp marker;
  marker.done = std::move(done);
  marker.ticket = ticket;
  enqueue(std::move(marker));
}

// Everything queued meanwhile (up to kRowsPerCommit rows) goes into one transaction, then the
// replies waiting for it are released. While the store cannot write, a small write every second
// tells when it can again.
void StoreWriter::write_loop() {
  std::vector<StoreOp> batch;
  std::uint64_t failures = 0;
  bool maintaining = false;
  while (true) {
    {
      std::unique_lock lock(queue_mutex_);
      auto ready = [&] { return stopping_ || !queue_.empty(); };
      if (!store_ok_.load()) queue_wake_.wait_for(lock, std::chrono::seconds(1), ready);
      else if (maintaining) queue_wake_.wait_for(lock, kMaintainPause, ready);
      else queue_wake_.wait(lock, ready);
      if (queue_.empty() && stopping_) return;
      if (queue_.empty() && maintaining && store_ok_.load()) {
        lock.unlock();
        maintaining = store_->maintain();
        continue;
      }
      for (std::size_t rows = 0; !queue_.empty() && rows < kRowsPerCommit; queue_.pop_front()) {
        rows += queue_.front().rows;
        batch.push_back(std::move(queue_.front()));
      }
    }
    // Replies only: what they wait for is committed (or was taken back: their ticket says).
    if (std::none_of(batch.begin(), batch.end(), [](const StoreOp& op) { return bool(op.write); }) && !batch.empty()) {
      succeed(batch);
      batch.clear();
      continue;
    }
    auto t0 = Clock::now();
    std::string error;
    bool ok = commit(batch, error);
    // A full disk may fail and pass commits in turn: at most a line a second of each kind.
    if (!ok) {
      ++failures;
      log_limited(LogLevel::Error, "store", "store: cannot write (" + error + "); requests that change something get 503 until it can");
      fail(batch);
    } else {
      if (failures > 0) {
        log_limited_flush(LogLevel::Error, "store");
        log_limited(LogLevel::Warn, "store-again", "store: writing again after " + std::to_string(failures) + " failed commit(s)");
      }
      failures = 0;
      succeed(batch);
    }
    store_ok_.store(ok);
    if (log_enabled(LogLevel::Debug)) {
      auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
      log_line(LogLevel::Debug, "store: " + std::to_string(batch.size()) + " change(s) in " + std::to_string(us) + " us");
    }
    batch.clear();
    if (ok) maintaining = store_->maintain();
  }
}

bool StoreWriter::commit(std::vector<StoreOp>& batch, std::string& error) {
  try {
    store_->begin();
    if (batch.empty()) store_->probe();
    for (auto& op : batch)
      if (op.write) op.write(*store_);
    store_->commit();
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    store_->rollback();
    return false;
  }
}

void StoreWriter::succeed(std::vector<StoreOp>& batch) {
  Wakes wakes;
  {
    std::lock_guard lock(games_mutex_);
    for (auto& op : batch)
      if (op.committed) op.committed(wakes);
  }
  for (auto& [id, player] : wakes) wake_(id, player);
  Ticket now = epoch_.load();
  for (auto& op : batch)
    if (op.done) op.done(op.ticket == now);
}

// The batch did not reach the store: it and everything queued behind it (which may build on
// it) leave memory, newest first, and every reply waiting gets false.
void StoreWriter::fail(std::vector<StoreOp>& batch) {
  std::vector<StoreOp> rest;
  {
    std::lock_guard lock(games_mutex_);
    {
      std::lock_guard queue_lock(queue_mutex_);
      rest.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
      queue_.clear();
    }
    ++epoch_;
    for (auto it = rest.rbegin(); it != rest.rend(); ++it)
      if (it->undo) it->undo();
    for (auto it = batch.rbegin(); it != batch.rend(); ++it)
      if (it->undo) it->undo();
  }
  for (auto* ops : {&batch, &rest})
    for (auto& op : *ops)
      if (op.done) op.done(false);
}

}  // namespace relay
