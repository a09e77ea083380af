#include "backend_calls.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace relay;

namespace {

// A backend whose expire() waits until the test opens the gate, as a hung Redis would.
class GatedBackend final : public Backend {
 public:
  SessionResult join_stranger(int, const std::string&, bool) override { return {}; }
  SessionResult create_for_friend(int) override { return {}; }
  SessionResult join_with_friend(const std::string&) override { return {}; }
  PutResult put(const std::string&, const std::string&, int, int, const std::string&) override { return {}; }
  GetResult get(const std::string&, const std::string&, int, int, int) override { return {}; }
  Counts counts() override { return {}; }
  bool healthy() override { return up; }
  int expire() override {
    std::unique_lock lock(mutex);
    ++entered;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
    return 1;
  }
  void open_gate() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  void wait_entered(int n) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return entered >= n; });
  }
  std::atomic<bool> up{true};

 private:
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int entered = 0;
};

}  // namespace

TEST(RelayBackendCalls, ABoundedQueueOffTheEventLoopRefusedWhileTheStoreIsAway) {
  GatedBackend backend;
  boost::asio::io_context loop;
  BackendCalls calls(backend, 1, 2);
  int done = 0;
  auto call = [&] {
    return calls.run<int>(loop.get_executor(), [](Backend& b) { return b.expire(); }, [&](int r) { done += r; });
  };
  ASSERT_TRUE(call());
  backend.wait_entered(1);  // the one thread now waits in the backend
  EXPECT_TRUE(call());
  EXPECT_TRUE(call());
  EXPECT_FALSE(call());  // the queue holds two
  EXPECT_EQ(done, 0);    // nothing ran on the caller's thread
  backend.open_gate();
  for (auto t = std::chrono::steady_clock::now(); done < 3 && std::chrono::steady_clock::now() - t < std::chrono::seconds(10);) {
    loop.restart();
    loop.run_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(done, 3);  // the results came back through the loop
  backend.up = false;
  EXPECT_FALSE(call());

  // A backend that answers from memory is called in place, whatever it says of its store.
  BackendCalls in_place(backend, 0, 1);
  int result = 0;
  EXPECT_TRUE(in_place.run<int>(loop.get_executor(), [](Backend& b) { return b.expire(); }, [&](int r) { result = r; }));
  EXPECT_EQ(result, 1);
}
