// The socket's shared helpers: address forms and the retiring of closed Qt sockets.
#include "net/SocketPrivate.h"

#include <QAbstractSocket>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace zokdorv::net::socket_private {

namespace {

// Counts the SignalScope objects alive, which is the number of Qt socket signal handlers now on
// the stack.
int& SignalDepth() {
  static int depth = 0;
  return depth;
}

// QPointer entries become null when Qt frees an object first, for example with its parent, and
// deleting a null pointer does nothing.
QList<QPointer<QObject>>& RetiredObjects() {
  static QList<QPointer<QObject>> retired;
  return retired;
}

void FreeRetired() {
  // Inside a handler's event pump, freeing could hit a socket whose signal is still on the stack,
  // so the attempt is retried by timer until the depth is 0.
  if (SignalDepth() > 0) {
    QTimer::singleShot(1, [] { FreeRetired(); });
    return;
  }
  // Emptying the list before deleting lets a Retire call made during a delete start a new batch
  // that schedules its own timer.
  const QList<QPointer<QObject>> retired = std::exchange(RetiredObjects(), {});
  for (const QPointer<QObject>& object : retired) delete object.data();
}

}  // namespace

QString Dotted(const QHostAddress& address) {
  if (address.isNull()) return QString();
  bool isIPv4 = false;
  const quint32 ipv4 = address.toIPv4Address(&isIPv4);
  return isIPv4 ? QHostAddress(ipv4).toString() : address.toString();
}

// Takes the first IPv4 address and falls back to the first address of any kind; an empty list
// gives a null address, which callers treat as host not found.
QHostAddress PreferredAddress(const QList<QHostAddress>& addresses) {
  for (const QHostAddress& address : addresses) {
    if (address.protocol() == QAbstractSocket::IPv4Protocol) return address;
  }
  return addresses.isEmpty() ? QHostAddress() : addresses.first();
}

SignalScope::SignalScope() { ++SignalDepth(); }

SignalScope::~SignalScope() { --SignalDepth(); }

void Retire(QObject* object) {
  if (!object) return;
  // Only the first object of a batch schedules FreeRetired, and later ones are freed with it.
  const bool first = RetiredObjects().isEmpty();
  RetiredObjects().append(object);
  if (first) QTimer::singleShot(0, [] { FreeRetired(); });
}

}  // namespace zokdorv::net::socket_private
