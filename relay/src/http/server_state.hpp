// What every connection of one server shares: the settings, the backend and the calls to it,
// the counters, the polls held open, the admission of games and the fair share per client address.
#pragma once

#include "admission.hpp"
#include "backend.hpp"
#include "backend_calls.hpp"
#include "fair_share.hpp"
#include "metrics.hpp"
#include "server_config.hpp"
#include "wait_registry.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace relay {

struct ServerState {
  Config config;
  Backend& backend;
  BackendCalls calls;
  Metrics metrics;
  WaitRegistry waits;
  std::atomic<std::int64_t> last_games{0}, last_waiting_public{0};  // for /metrics while the store is away
  Admission admission;
  FairShare fair;
  ServerState(const Config& c, Backend& b)
      : config(c), backend(b), calls(b, c.backend_threads, std::size_t(std::max(1, c.backend_queue))),
        admission(c.admission), fair(c.fair_share) {
    fair.attach(admission);
  }
};

}  // namespace relay
