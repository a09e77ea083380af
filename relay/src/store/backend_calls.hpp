// Backend calls off the event loops. A backend that may block (Redis: a round trip, or a hung
// server) is called on a fixed set of threads that take calls from a bounded queue, and each
// result goes back to the event loop that asked. A backend that answers from memory is called
// in place, as before.
#pragma once

#include "backend.hpp"

#include <utility>  // Boost 1.74 asio uses std::exchange without it under C++20
#include <boost/asio/post.hpp>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace relay {

class BackendCalls {
 public:
  // threads 0: every call runs in place.
  BackendCalls(Backend& backend, int threads, std::size_t max_queued);
  ~BackendCalls();
  BackendCalls(const BackendCalls&) = delete;
  BackendCalls& operator=(const BackendCalls&) = delete;

  // Runs work(backend) and hands its result to done on executor (at once when in place).
  // False, and nothing runs, when the queue is full or the backend is known to be away: the
  // caller answers 503 at once, which the game repeats 300 ms later.
  template <class R, class Executor, class Work, class Done>
  bool run(const Executor& executor, Work work, Done done) {
    if (threads_.empty()) {
      done(work(backend_));
      return true;
    }
    if (!backend_.healthy()) return false;
    return submit([this, executor, work = std::move(work), done = std::move(done)]() mutable {
      R result = work(backend_);
      boost::asio::post(executor, [result = std::move(result), done = std::move(done)]() mutable {
        done(std::move(result));
      });
    });
  }

  bool in_place() const { return threads_.empty(); }
  // Finishes the calls under way and drops the queued ones; later calls are refused.
  void stop();

 private:
  bool submit(std::function<void()> job);
  void work_loop();

  Backend& backend_;
  std::size_t max_queued_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace relay
