// JoinWatch: the server's lobby connections that have not yet said who they are.
#include "net/JoinWatch.h"

#include <QTimer>

namespace zokdorv::net {

void JoinWatch::Accepted(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  joined_[slot] = false;
  const unsigned serial = ++serial_[slot];
  QTimer::singleShot(timeoutMs, this, [this, slot, serial] {
    if (serial_[slot] == serial && !joined_[slot]) emit silent(slot);
  });
}

void JoinWatch::Joined(int slot) {
  if (slot >= 0 && slot < kSlots) joined_[slot] = true;
}

void JoinWatch::Forget(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  joined_[slot] = false;
  ++serial_[slot];
}

}  // namespace zokdorv::net
