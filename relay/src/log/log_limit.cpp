/*
 * Tracks, per kind string and under one mutex, when a line was last let through and how many lines
 * came after it. admit passes a kind's first line and any line an interval after the last one
 * written, and counts the rest; flush empties the count.
 */
#include "log_limit.hpp"

namespace relay {

namespace {

std::string with_count(std::string_view text, std::uint64_t held) {
  std::string line(text);
  if (held > 0) line += " (" + std::to_string(held) + " more of this kind not shown)";
  return line;
}

LogLimiter& process_limiter() {
  static LogLimiter limiter;
  return limiter;
}

}  // namespace

std::optional<std::string> LogLimiter::admit(std::string_view kind, std::string_view text, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Kind& k = kinds_[std::string(kind)];
  // The interval runs from the last line written, not the last one held: with one second, lines at
  // 0, 0.3, 0.6 and 1.2 s write the first and the last, and the last one carries "(2 more of this
  // kind not shown)".
  if (k.written && now - k.last < interval_) {
    ++k.held;
    k.last_held.assign(text);
    return std::nullopt;
  }
  std::string line = with_count(text, k.held);
  k.written = true;
  k.last = now;
  k.held = 0;
  k.last_held.clear();
  return line;
}

std::optional<std::string> LogLimiter::flush(std::string_view kind) {
  std::lock_guard lock(mutex_);
  auto it = kinds_.find(std::string(kind));
  if (it == kinds_.end() || it->second.held == 0) return std::nullopt;
  Kind& k = it->second;
  // The held text itself becomes the line, so it counts as one of held: three held give the last
  // text with "2 more".
  std::string line = with_count(k.last_held, k.held - 1);
  k.held = 0;
  k.last_held.clear();
  return line;
}

void log_limited(LogLevel level, std::string_view kind, std::string_view text) {
  if (!log_enabled(level)) return;
  if (auto line = process_limiter().admit(kind, text, LogLimiter::Clock::now())) log_line(level, *line);
}

void log_limited_flush(LogLevel level, std::string_view kind) {
  if (!log_enabled(level)) return;
  if (auto line = process_limiter().flush(kind)) log_line(level, *line);
}

}  // namespace relay
