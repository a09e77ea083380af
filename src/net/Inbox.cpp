// Inbox: the events of a network play, handled one at a time in arrival order at the top of the
// stack.
#include "net/Inbox.h"

#include <QMetaObject>
#include <algorithm>
#include <vector>

namespace zokdorv::net {
namespace {

int depth = 0;
std::vector<Inbox*>& Inboxes() {
  static std::vector<Inbox*> inboxes;
  return inboxes;
}

}  // namespace

EventNesting::Scope::Scope() { ++depth; }

EventNesting::Scope::~Scope() {
  if (--depth > 0) return;
  // Copied: a dispatch scheduled now runs later, but an inbox may be destroyed meanwhile.
  for (Inbox* inbox : std::vector<Inbox*>(Inboxes()))
    if (!inbox->events_.empty()) inbox->Schedule();
}

bool EventNesting::Busy() { return depth > 0; }

Inbox::Inbox(QObject* parent) : QObject(parent) { Inboxes().push_back(this); }

Inbox::~Inbox() {
  auto& inboxes = Inboxes();
  inboxes.erase(std::remove(inboxes.begin(), inboxes.end(), this), inboxes.end());
}

bool Inbox::Post(std::size_t bytes, Handler handler) {
  if (bytes > kMaxBytes - bytes_) return false;
  bytes_ += bytes;
  events_.push_back(Event{bytes, std::move(handler)});
  peak_ = std::max(peak_, events_.size());
  Schedule();
  return true;
}

void Inbox::Schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  QMetaObject::invokeMethod(this, [this] {
    scheduled_ = false;
    Dispatch();
  }, Qt::QueuedConnection);
}

void Inbox::Dispatch() {
  // Inside a handler or a wait: the scope that ends last schedules the dispatch again.
  if (EventNesting::Busy()) return;
  while (!events_.empty()) {
    Event event = std::move(events_.front());
    events_.pop_front();
    bytes_ -= event.Bytes;
    ++handled_;
    const EventNesting::Scope handling;
    event.Run();
  }
}

void Inbox::Clear() {
  events_.clear();
  bytes_ = 0;
}

}  // namespace zokdorv::net
