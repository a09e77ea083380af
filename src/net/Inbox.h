// Inbox: the events of a network play (data, closes, errors, relay deliveries), handled one at a
// time in the order they arrived, and never inside another handler or a nested wait.
#pragma once

#include <QObject>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

namespace zokdorv::net {

// Whether a handler or a nested wait (a sound, a send, a dialog, the event pump) is on the stack.
// Events that arrive meanwhile stay in their inbox; when the outermost scope ends, every inbox
// with waiting events asks the event loop to dispatch them.
class EventNesting {
 public:
  class Scope {
   public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };
  static bool Busy();
};

class Inbox : public QObject {
  Q_OBJECT
 public:
  // A peer cannot make the waiting events hold more than this.
  static constexpr std::size_t kMaxBytes = std::size_t{1} << 20;
  using Handler = std::function<void()>;

  explicit Inbox(QObject* parent = nullptr);
  ~Inbox() override;

  // Queues an event that carries `bytes` of text; false (and nothing queued) when that would
  // pass the bound.
  bool Post(std::size_t bytes, Handler handler);
  // Handles what waits, one at a time, unless a handler or a nested wait is on the stack; then
  // the events wait for the stack to unwind.
  void Dispatch();
  // Drops everything that waits.
  void Clear();

  std::size_t Waiting() const { return events_.size(); }
  std::size_t WaitingBytes() const { return bytes_; }
  // The most events that waited at once (for the soak's memory check).
  std::size_t PeakWaiting() const { return peak_; }
  std::uint64_t Handled() const { return handled_; }

 private:
  friend class EventNesting;
  struct Event {
    std::size_t Bytes = 0;
    Handler Run;
  };
  void Schedule();

  std::deque<Event> events_;
  std::size_t bytes_ = 0;
  std::size_t peak_ = 0;
  std::uint64_t handled_ = 0;
  bool scheduled_ = false;
};

}  // namespace zokdorv::net
