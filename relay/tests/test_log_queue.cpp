#include "log_queue.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace relay;
using namespace std::chrono_literals;

namespace {

// A sink that holds every write until opened, as a standard error nobody reads would.
struct StalledSink {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false, entered = false;
  std::string written;
  std::vector<std::uint64_t> dropped;  // dropped_before of every call

  LogQueue::Sink sink() {
    return [this](std::string_view lines, std::uint64_t dropped_before) {
      std::unique_lock lock(mutex);
      entered = true;
      cv.notify_all();
      cv.wait(lock, [&] { return open; });
      written.append(lines);
      dropped.push_back(dropped_before);
    };
  }
  void wait_entered() {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return entered; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    cv.notify_all();
  }
};

}  // namespace

TEST(RelayLogQueue, AStalledOutputDropsAndCountsLinesInsteadOfWaiting) {
  StalledSink out;
  {
    LogQueue queue(100, out.sink());
    // The first line goes to the stalled sink; the queue then holds 100 bytes: ten lines of 9
    // characters and their LF. Bounded: every push returns at once, the rest are dropped.
    ASSERT_TRUE(queue.push("first"));
    out.wait_entered();
    EXPECT_FALSE(queue.flush(50ms));  // the sink holds it
    int taken = 0;
    for (int i = 0; i < 1000; ++i) taken += queue.push("line " + std::to_string(1000 + i)) ? 1 : 0;
    EXPECT_EQ(taken, 10);
    EXPECT_EQ(queue.dropped(), 990u);
    out.release();
    EXPECT_TRUE(queue.flush(5s));
    ASSERT_TRUE(queue.push("after"));
    EXPECT_TRUE(queue.flush(5s));
  }
  // Everything taken was written, in order; the batch after the gap says how many were dropped.
  std::string expected = "first\n";
  for (int i = 0; i < 10; ++i) expected += "line " + std::to_string(1000 + i) + "\n";
  EXPECT_EQ(out.written, expected + "after\n");
  std::uint64_t reported = 0;
  for (auto d : out.dropped) reported += d;
  EXPECT_EQ(reported, 990u);
  EXPECT_EQ(out.dropped.front(), 0u);
}
