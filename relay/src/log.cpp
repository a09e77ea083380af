/*
 * Formats each enabled line as a UTC timestamp with milliseconds, the level name and the text. It
 * writes the line straight to standard error, one fprintf at a time under a function-local mutex.
 */
#include "log.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace relay {

std::atomic<int> g_log_level{int(LogLevel::Info)};

bool parse_log_level(std::string_view text, LogLevel& level) {
  if (text == "debug") level = LogLevel::Debug;
  else if (text == "info") level = LogLevel::Info;
  else if (text == "warn") level = LogLevel::Warn;
  else if (text == "error") level = LogLevel::Error;
  else if (text == "off") level = LogLevel::Off;
  else return false;
  return true;
}

void log_line(LogLevel level, std::string_view text) {
  if (!log_enabled(level)) return;
  static const char* const names[] = {"debug", "info", "warn", "error", "off"};
  static std::mutex mutex;
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  // Milliseconds within the second: e.g. 5123 ms since the epoch gives 123.
  int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  // Only the write is locked and the stamp is formatted before it, so threads never wait on each
  // other's formatting and lines never interleave.
  std::lock_guard lock(mutex);
  std::fprintf(stderr, "%s %s %.*s\n", stamp, names[int(level)], int(text.size()), text.data());
}

}  // namespace relay
