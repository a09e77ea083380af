/*
 * Formats each enabled line on the caller's thread and pushes it to one process-wide LogQueue,
 * created by the first line. The queue's own thread writes batches to standard error, with a
 * stamped warning first when lines were dropped. log_lines_dropped and log_flush read the queue
 * through an atomic pointer, so before any line is logged they report 0 dropped and a finished
 * flush without creating it.
 */
#include "log.hpp"

#include "log_queue.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace relay {

std::atomic<int> g_log_level{int(LogLevel::Info)};

namespace {

// The queue holds at most 1 MiB of lines, line feeds included; past that, push drops lines.
constexpr std::size_t kLogQueueBytes = 1 << 20;
const char* const kLevelNames[] = {"debug", "info", "warn", "error", "off"};

std::string stamped(LogLevel level, std::string_view text) {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  std::string line = stamp;
  line += kLevelNames[int(level)];
  line += ' ';
  line += text;
  return line;
}

// Whole, or until standard error fails for good (closed, a broken pipe).
void write_all(std::string_view text) {
  while (!text.empty()) {
    // A short write only advances the view, so the rest goes out on the next round; EINTR retries,
    // and any other error or a zero-byte write gives up on the rest.
    ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(std::size_t(n));
  }
}

void write_to_stderr(std::string_view lines, std::uint64_t dropped_before) {
  // The drop notice is stamped when it is written, not when the lines were dropped.
  if (dropped_before > 0)
    write_all(stamped(LogLevel::Warn, "log: " + std::to_string(dropped_before) +
                                          " line(s) dropped: standard error did not take them in time") + "\n");
  write_all(lines);
}

std::atomic<LogQueue*> g_queue{nullptr};

// Made by the first line; never destroyed: its thread may be stuck in a write to a stalled
// standard error at exit.
LogQueue& queue() {
  static LogQueue* q = [] {
    auto* made = new LogQueue(kLogQueueBytes, &write_to_stderr);
    g_queue.store(made);
    return made;
  }();
  return *q;
}

}  // namespace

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
  queue().push(stamped(level, text));
}

std::uint64_t log_lines_dropped() {
  LogQueue* q = g_queue.load();
  return q ? q->dropped() : 0;
}

bool log_flush(std::chrono::milliseconds limit) {
  LogQueue* q = g_queue.load();
  return !q || q->flush(limit);
}

}  // namespace relay
