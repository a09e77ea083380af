// What the socket's implementation files share: the texts of its error events, address forms,
// and the retiring of closed Qt sockets. Private to the Socket*.cpp files.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

namespace zokdorv::net::socket_private {

inline const QString kSourcePrefix = QStringLiteral("CSocketMaster.");
inline const QString kNotification = QStringLiteral("PostSocket");
inline const QString kHostLookup = QStringLiteral("PostGetHostEvent");

// Dotted IPv4 form, also for IPv4 addresses that arrive mapped into IPv6.
QString Dotted(const QHostAddress& address);

// IPv4 first: listening sockets bind the IPv4 any address.
QHostAddress PreferredAddress(const QList<QHostAddress>& addresses);

// Handlers of socket events pump events, and a deferred delete run inside such a pump would free
// a Qt socket whose signal is still on the stack. So closed Qt sockets are retired and freed only
// once no socket signal is being handled; every handler of a Qt socket's signal holds a scope.
struct SignalScope {
  SignalScope();
  ~SignalScope();
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;
};

void Retire(QObject* object);

}  // namespace zokdorv::net::socket_private
