// RelayReachability: when a run of failed relay requests has lasted long enough to tell the
// player, and when the relay answers again after that. Plain clock values, no Qt.
#pragma once

#include <cstdint>
#include <optional>

namespace zokdorv::gameserver {

class RelayReachability {
 public:
  // Short outages (a restarted socket, one refused connection) pass unsaid.
  static constexpr std::int64_t kSayAfterMs = 5000;

  // A request failed at nowMs: true once per outage, when the relay has not answered for
  // kSayAfterMs (counted from the first failure when it has not answered at all yet).
  bool Failed(std::int64_t nowMs) {
    if (!quietSince_) quietSince_ = nowMs;
    if (said_ || nowMs - *quietSince_ < kSayAfterMs) return false;
    said_ = true;
    return true;
  }
  // The relay answered at nowMs: true when its outage had been said.
  bool Answered(std::int64_t nowMs) {
    quietSince_ = nowMs;
    const bool wasSaid = said_;
    said_ = false;
    return wasSaid;
  }
  void Reset() {
    quietSince_.reset();
    said_ = false;
  }

 private:
  std::optional<std::int64_t> quietSince_;  // the last answer
  bool said_ = false;
};

}  // namespace zokdorv::gameserver
