// A test run against a real relay process once per store: an SQLite file, and a redis-server of
// the test's own on a free loopback port, which outlives the relays the test starts.
#pragma once

#include "relay_client.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace relaytest {

enum class Store { Sqlite, Redis };

inline void PrintTo(Store store, std::ostream* os) { *os << (store == Store::Sqlite ? "SQLite" : "Redis"); }

inline std::string store_name(const testing::TestParamInfo<Store>& info) {
  return info.param == Store::Sqlite ? "Sqlite" : "Redis";
}

class RelayStoreTest : public testing::TestWithParam<Store> {
 protected:
  TempDir dir;
  std::unique_ptr<RedisServer> redis;

  // The relay's arguments for this test's store, then more; the same store at every call.
  std::vector<std::string> args(std::vector<std::string> more = {}) {
    if (GetParam() == Store::Sqlite) return store_args(dir, more);
    if (!redis) redis = std::make_unique<RedisServer>(dir.path.string());
    std::vector<std::string> all = {"--redis", redis->url(), "--log-level", "warn"};
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }
};

}  // namespace relaytest
