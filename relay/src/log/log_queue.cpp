/*
 * Callers append lines to one string under a mutex, while a writer thread swaps the whole string
 * out and hands it to the sink outside the lock. Counters of lines pushed and of lines through the
 * sink let flush wait for a given point.
 */
#include "log_queue.hpp"

namespace relay {

namespace {
constexpr std::size_t kKeptCapacity = 64 * 1024;
}

LogQueue::LogQueue(std::size_t max_bytes, Sink sink) : max_bytes_(max_bytes), sink_(std::move(sink)) {
  // Started in the body, after every member, the writer's mutex and buffers among them, is
  // constructed.
  writer_ = std::thread([this] { write_loop(); });
}

LogQueue::~LogQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  writer_.join();
}

bool LogQueue::push(std::string_view line) {
  {
    std::lock_guard lock(mutex_);
    // The line feed counts: with max 100 and 90 bytes queued, a 9-byte line fits exactly, and a
    // 10-byte one is dropped.
    if (queued_.size() + line.size() + 1 > max_bytes_) {
      ++dropped_;
      return false;
    }
    queued_.append(line);
    queued_.push_back('\n');
    ++pushed_;
  }
  wake_.notify_one();
  return true;
}

std::uint64_t LogQueue::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

bool LogQueue::flush(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  std::uint64_t target = pushed_;
  return written_.wait_for(lock, limit, [&] { return done_ >= target; });
}

void LogQueue::write_loop() {
  std::string batch;
  while (true) {
    std::uint64_t lines = 0, dropped = 0;
    {
      std::unique_lock lock(mutex_);
      // Drops alone wake the writer, so they reach the sink even when nothing is queued.
      wake_.wait(lock, [&] { return stopping_ || !queued_.empty() || dropped_ > reported_; });
      // The writer stops only when nothing is queued and every drop has been reported, so the
      // destructor's stop drains first.
      if (queued_.empty() && dropped_ == reported_ && stopping_) return;
      batch.clear();
      batch.swap(queued_);
      // A spike must not keep a large buffer for good.
      if (queued_.capacity() > kKeptCapacity) std::string().swap(queued_);
      lines = pushed_;
      dropped = dropped_ - reported_;
      reported_ = dropped_;
    }
    sink_(batch, dropped);
    {
      std::lock_guard lock(mutex_);
      // done_ takes the pushed_ count seen at the swap, so a flush whose target was taken before
      // that swap is now satisfied.
      done_ = lines;
    }
    written_.notify_all();
  }
}

}  // namespace relay
