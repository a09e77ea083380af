/*
 * Runs backend calls on a fixed pool of threads fed from one bounded queue. submit enqueues under
 * the mutex and wakes one worker, and each worker takes jobs in arrival order. stop refuses new
 * jobs, drops those still queued and joins the workers, so no job runs after it returns.
 */
#include "backend_calls.hpp"

namespace relay {

BackendCalls::BackendCalls(Backend& backend, int threads, std::size_t max_queued)
    : backend_(backend), max_queued_(max_queued) {
  for (int k = 0; k < threads; ++k) threads_.emplace_back([this] { work_loop(); });
}

BackendCalls::~BackendCalls() { stop(); }

void BackendCalls::stop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Swapped out under the lock, so the dropped jobs and their captures are destroyed after it is
    // released.
    dropped.swap(queue_);
  }
  wake_.notify_all();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

bool BackendCalls::submit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || queue_.size() >= max_queued_) return false;
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void BackendCalls::work_loop() {
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // Once stopping, a worker exits even if jobs remain; stop has already emptied the queue.
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job();
  }
}

}  // namespace relay
