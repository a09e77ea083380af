// One line per event on standard error, at a level the operator chooses.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace relay {

enum class LogLevel { Debug = 0, Info = 1, Warn = 2, Error = 3, Off = 4 };

extern std::atomic<int> g_log_level;

bool parse_log_level(std::string_view text, LogLevel& level);
void log_line(LogLevel level, std::string_view text);
inline bool log_enabled(LogLevel level) { return int(level) >= g_log_level.load(std::memory_order_relaxed); }

}  // namespace relay
