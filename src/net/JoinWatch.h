// JoinWatch: the server's lobby connections that have not yet said who they are.
#pragma once

#include <QObject>

#include <array>

namespace zokdorv::net {

// A connection that has not sent its join is neither counted nor seated, and one that stays
// silent is closed: otherwise strangers that only connect would hold seats and the real
// players' game would never start.
class JoinWatch : public QObject {
  Q_OBJECT
 public:
  static constexpr int kSlots = 6;
  static constexpr int kJoinTimeoutMs = 10000;

  explicit JoinWatch(QObject* parent = nullptr) : QObject(parent) {}

  // How long a new connection has for its join; tests shorten it.
  int timeoutMs = kJoinTimeoutMs;

  // A lobby connection was taken into `slot`: not joined, and its time runs from now.
  void Accepted(int slot);
  void Joined(int slot);
  // The slot's connection is gone; a later one in the slot starts anew.
  void Forget(int slot);
  bool HasJoined(int slot) const { return slot >= 0 && slot < kSlots && joined_[slot]; }

 signals:
  // The connection accepted into `slot` sent no join in time.
  void silent(int slot);

 private:
  std::array<bool, kSlots> joined_{};
  std::array<unsigned, kSlots> serial_{};  // tells one connection of a slot from the next
};

}  // namespace zokdorv::net
