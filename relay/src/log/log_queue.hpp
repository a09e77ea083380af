// A bounded queue of log lines written by a thread of its own, so that a caller never waits for
// the output (a stalled terminal, a pipe nobody reads): when the queue is full a line is dropped
// and counted, and the next batch written tells how many were dropped before it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace relay {

class LogQueue {
 public:
  // Writes lines (whole lines, each ending with LF); dropped_before lines were dropped since
  // the last call. May block: it runs on the queue's own thread.
  using Sink = std::function<void(std::string_view lines, std::uint64_t dropped_before)>;

  LogQueue(std::size_t max_bytes, Sink sink);
  // Writes what is queued, then stops the thread: waits for the sink.
  ~LogQueue();
  LogQueue(const LogQueue&) = delete;
  LogQueue& operator=(const LogQueue&) = delete;

  // Queues one line (LF added); false when it was dropped because the queue is full. Never
  // waits for the sink.
  bool push(std::string_view line);
  // Lines dropped so far.
  std::uint64_t dropped() const;
  // Waits until everything queued so far was written, for at most limit; false when time ran out.
  bool flush(std::chrono::milliseconds limit);

 private:
  void write_loop();

  const std::size_t max_bytes_;
  Sink sink_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, written_;
  std::string queued_;
  std::uint64_t dropped_ = 0, reported_ = 0;
  std::uint64_t pushed_ = 0, done_ = 0;  // lines queued, lines through the sink
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace relay
