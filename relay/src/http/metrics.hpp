// The relay's counters, counted by the connections and the sweeps, and the /metrics page that
// shows them in Prometheus text format.
#pragma once

#include "backend.hpp"

#include <atomic>
#include <cstdint>
#include <string>

namespace relay {

struct Metrics {
  std::atomic<std::uint64_t> requests_directory{0}, requests_session{0}, requests_put{0},
      requests_get{0}, requests_health{0}, requests_metrics{0}, requests_other{0};
  std::atomic<std::uint64_t> games_created{0}, players_joined{0}, session_refused{0};
  std::atomic<std::uint64_t> messages_stored{0}, messages_repeated{0}, messages_delivered{0};
  std::atomic<std::uint64_t> polls_answered{0}, polls_empty{0}, polls_woken{0};
  std::atomic<std::uint64_t> refused_code{0}, refused_limit{0};
  std::atomic<std::uint64_t> bad_requests{0}, too_large{0}, request_timeouts{0},
      connections_refused{0}, games_expired{0};
  std::atomic<std::uint64_t> players_dropped{0}, store_busy{0};
  std::atomic<std::int64_t> connections_open{0}, polls_waiting{0};
};

// The counters and the backend's counts as /metrics shows them (the fair share's follow).
std::string metrics_text(const Metrics& m, const Counts& counts);

}  // namespace relay
