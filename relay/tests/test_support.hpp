/*
 * Gives each relay test a scratch folder under /tmp that is deleted with its contents when the
 * object goes away. It also builds relay arguments that put the store file inside that folder, and
 * measures elapsed milliseconds on the steady clock.
 */
#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace relaytest {

// A temporary folder per test, removed at the end.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char pattern[] = "/tmp/zokdorv-relay-test-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() {
    // The error_code overload reports a failed removal through ec instead of throwing from the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string& name) const { return (path / name).string(); }
};

inline std::vector<std::string> store_args(const TempDir& dir, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"--store", dir.file("relay.sqlite"), "--log-level", "warn"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

inline double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace relaytest
