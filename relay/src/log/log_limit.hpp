// Error lines that can repeat thousands of times a second while something outside is broken (a
// hung Redis, a full disk) are let through at most once a second per kind; the next line of a
// kind says how many were held back since the last one.
#pragma once

#include "log.hpp"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace relay {

class LogLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  explicit LogLimiter(Clock::duration interval = std::chrono::seconds(1)) : interval_(interval) {}
  // The line to write now for text of this kind, or nothing when one was written less than an
  // interval ago (then it is counted).
  std::optional<std::string> admit(std::string_view kind, std::string_view text, Clock::time_point now);
  // The count held back for this kind, as a line with the last text held back; nothing when none.
  std::optional<std::string> flush(std::string_view kind);

 private:
  struct Kind {
    bool written = false;
    Clock::time_point last{};
    std::uint64_t held = 0;
    std::string last_held;
  };
  Clock::duration interval_;
  std::mutex mutex_;
  std::unordered_map<std::string, Kind> kinds_;
};

// log_line through one limiter for the whole process.
void log_limited(LogLevel level, std::string_view kind, std::string_view text);
// Writes what log_limited held back for kind (at level), e.g. when the outage is over.
void log_limited_flush(LogLevel level, std::string_view kind);

}  // namespace relay
