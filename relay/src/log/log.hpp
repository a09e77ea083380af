// One line per event on standard error, at a level the operator chooses. Lines go through a
// bounded queue written by a thread of its own (log_queue.hpp): logging never waits for the
// output; what does not fit is dropped and counted.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace relay {

enum class LogLevel { Debug = 0, Info = 1, Warn = 2, Error = 3, Off = 4 };

extern std::atomic<int> g_log_level;

bool parse_log_level(std::string_view text, LogLevel& level);
void log_line(LogLevel level, std::string_view text);
// Lines dropped so far because standard error did not take them in time.
std::uint64_t log_lines_dropped();
// Waits (at most limit) until every line logged so far is written; false when time ran out.
bool log_flush(std::chrono::milliseconds limit);
inline bool log_enabled(LogLevel level) { return int(level) >= g_log_level.load(std::memory_order_relaxed); }

}  // namespace relay
