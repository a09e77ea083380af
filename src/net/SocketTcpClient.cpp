// The socket as a TCP client: connecting to a host by address or by name.
#include <QHostInfo>
#include <QTcpSocket>
#include <QTimer>

#include "net/Socket.h"
#include "net/SocketPrivate.h"

namespace zokdorv::net {

using namespace socket_private;

namespace {

// Wildcard addresses cannot be a destination, and Connect refuses them with 10049.
bool IsAnyAddress(const QHostAddress& address) {
  return address == QHostAddress(QHostAddress::AnyIPv4) ||
         address == QHostAddress(QHostAddress::AnyIPv6) ||
         address == QHostAddress(QHostAddress::Any);
}

}  // namespace

// The trimmed text is parsed as a 64-bit number, so "70000" gives 40014 instead of wrapping, "80x"
// or "" gives 40018, and " 80 " connects to port 80.
int Socket::Connect(const QString& remoteHost, const QString& remotePort) {
  if (state_ != kClosed) return kInvalidAtState;
  bool isNumber = false;
  const qlonglong port = remotePort.trimmed().toLongLong(&isNumber);
  if (!isNumber) return kUnsupportedType;
  if (port < 1 || port > 65535) return kBadArgument;
  return Connect(remoteHost, static_cast<int>(port));
}

// Uses the stored remote fields; a port never set (0) returns 40014.
int Socket::Connect() { return Connect(remoteHost_, remotePort_); }

int Socket::Connect(const QString& remoteHost, int remotePort) {
  if (state_ != kClosed) return kInvalidAtState;
  if (remotePort < 1 || remotePort > 65535) return kBadArgument;
  remoteHost_ = remoteHost;
  remotePort_ = remotePort;
  // For UDP nothing is connected: the remote fields are only recorded, and the socket is bound to
  // the IPv4 any address with the owner's local port, giving state 1.
  if (protocol_ == kUdp) return OpenUdp(QHostAddress(QHostAddress::AnyIPv4), localPort_);

  const QString name = remoteHost.trimmed();
  QHostAddress address;
  const bool dotted = address.setAddress(name);
  // Refused before any Qt socket is made, so the state stays 0.
  if (name.isEmpty() || (dotted && IsAnyAddress(address))) return kCannotAssignAddress;

  QTcpSocket* socket = NewTcpSocket();
  // Binds only when the owner set a local port; on failure the new socket is deleted and its error
  // returned, and the state stays 0.
  if (localPort_ != 0 && !socket->bind(QHostAddress::AnyIPv4, static_cast<quint16>(localPort_))) {
    const int number = ErrorNumber(socket->error());
    delete socket;
    return number;
  }
  tcp_ = socket;
  AttachTcp(socket);
  // A literal address skips resolution and goes straight to state 6.
  if (dotted) {
    StartConnecting(address);
    return 0;
  }
  state_ = kResolving;
  // The answer is dropped if CloseSck ran since, or if the time-out already failed the lookup, so
  // only one of the two acts.
  const quint64 generation = generation_;
  auto found = [this, generation](const QHostInfo& info) {
    if (generation == generation_ && state_ == kResolving) OnHostFound(info);
  };
  // Only Qt's lookup yields an id that LimitLookup can abort.
  if (nameLookup_)
    nameLookup_(name, this, found);
  else
    lookupId_ = QHostInfo::lookupHost(name, this, found);
  LimitLookup(generation);
  return 0;
}

void Socket::LimitLookup(quint64 generation) {
  if (lookupLimitMs_ <= 0) return;
  // With this as context, the timer does not fire once the object is destroyed.
  QTimer::singleShot(lookupLimitMs_, this, [this, generation] {
    if (generation != generation_ || state_ != kResolving) return;
    // Qt's lookup may go on in its thread; its answer is dropped.
    if (lookupId_ != -1) QHostInfo::abortHostLookup(lookupId_);
    lookupId_ = -1;
    RaiseError(kHostNotFound, kHostLookup);
  });
}

// On an error or no address, the socket gets 11001 and state 9; otherwise it passes through state
// 5 straight into 6.
void Socket::OnHostFound(const QHostInfo& info) {
  lookupId_ = -1;
  const QHostAddress address = PreferredAddress(info.addresses());
  if (info.error() != QHostInfo::NoError || address.isNull()) {
    RaiseError(kHostNotFound, kHostLookup);
    return;
  }
  state_ = kResolved;
  StartConnecting(address);
}

void Socket::StartConnecting(const QHostAddress& address) {
  state_ = kConnecting;
  remoteHostIP_ = Dotted(address);
  // The outcome arrives through the connected and errorOccurred signals wired up in AttachTcp.
  tcp_->connectToHost(address, static_cast<quint16>(remotePort_));
}

// Stale sockets and signals outside state 6 are ignored; remoteHostIP_ is replaced by the actual
// peer address.
void Socket::OnConnected(QTcpSocket* socket) {
  if (socket != tcp_ || state_ != kConnecting) return;
  localIP_ = Dotted(socket->localAddress());
  remoteHostIP_ = Dotted(socket->peerAddress());
  remotePort_ = socket->peerPort();
  boundPort_ = socket->localPort();
  handle_ = socket->socketDescriptor();
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  // State 7 is set before ConnectEvent, so a handler can send at once.
  state_ = kConnected;
  emit ConnectEvent();
}

}  // namespace zokdorv::net
