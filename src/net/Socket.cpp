// The socket component on Qt sockets: its state and properties, binding, closing and the read
// calls. Connecting, listening, the TCP stream, UDP and the error numbers have files of their own.
#include "net/Socket.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include "config/TextFile.h"
#include "net/SocketPrivate.h"

namespace zokdorv::net {

using namespace socket_private;

namespace {

// A socket being closed keeps flushing what it was given for this long before it is cut.
constexpr int kLingerMilliseconds = 30000;

// A port of 0 is accepted. Bind then keeps the port set earlier, and if that is also 0 the system
// chooses one.
bool ValidPort(int port) { return port >= 0 && port <= 65535; }

// Lets a dropped connection finish sending what it was given, then retires it.
void CloseGracefully(QTcpSocket* socket) {
  // disconnectFromHost lets Qt send pending writes first. A socket that is already unconnected
  // after the call has nothing to wait for and is retired at once.
  socket->disconnectFromHost();
  if (socket->state() == QAbstractSocket::UnconnectedState) {
    Retire(socket);
    return;
  }
  // Otherwise the socket is retired when its disconnect completes, or aborted after
  // kLingerMilliseconds (30 s) if the disconnect never finishes.
  QObject::connect(socket, &QAbstractSocket::disconnected, socket, [socket] { Retire(socket); });
  QTimer::singleShot(kLingerMilliseconds, socket, [socket] {
    socket->abort();
    Retire(socket);
  });
}

}  // namespace

Socket::Socket(QObject* parent) : QObject(parent) {}

Socket::~Socket() {
  ++generation_;
  // A pending host lookup is aborted so its result is never delivered to this object.
  if (lookupId_ != -1) QHostInfo::abortHostLookup(lookupId_);
  // The sockets are children and go with this object; cut their signals first so nothing they
  // emit while dying reaches a half-destroyed Socket.
  if (tcp_) tcp_->disconnect(this);
  if (server_) server_->disconnect(this);
  if (udp_) udp_->disconnect(this);
}

int Socket::State() const { return state_; }

qintptr Socket::SocketHandle() const {
  // The descriptor saved at Bind comes first. Otherwise the first live object answers, in the
  // order TCP socket, server, UDP socket, and -1 means none is open.
  if (handle_ != -1) return handle_;
  if (tcp_) return tcp_->socketDescriptor();
  if (server_) return server_->socketDescriptor();
  if (udp_) return udp_->socketDescriptor();
  return -1;
}

int Socket::Protocol() const { return protocol_; }

int Socket::SetProtocol(int protocol) {
  // The protocol and local port change only while closed. An invalid value gives kBadArgument and
  // leaves the old value in place.
  if (state_ != kClosed) return kInvalidAtState;
  if (protocol != kTcp && protocol != kUdp) return kBadArgument;
  protocol_ = protocol;
  return 0;
}

// After a bind this is the port actually bound, which differs from the configured one when 0 let
// the system choose.
int Socket::LocalPort() const { return boundPort_ != 0 ? boundPort_ : localPort_; }

int Socket::SetLocalPort(int port) {
  if (state_ != kClosed) return kInvalidAtState;
  if (!ValidPort(port)) return kBadArgument;
  localPort_ = port;
  return 0;
}

QString Socket::LocalIP() const {
  // Without a set address, this returns the first non-loopback IPv4 address of any interface, or
  // else the loopback address.
  if (!localIP_.isEmpty()) return localIP_;
  for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
    if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
      return address.toString();
    }
  }
  return QStringLiteral("127.0.0.1");
}

QString Socket::LocalHostName() const { return QHostInfo::localHostName(); }

QString Socket::RemoteHost() const { return remoteHost_; }

int Socket::SetRemoteHost(const QString& host) {
  // A TCP socket takes a new remote only while closed; a UDP socket takes one in any state.
  if (state_ != kClosed && protocol_ != kUdp) return kInvalidAtState;
  remoteHost_ = host;
  return 0;
}

QString Socket::RemoteHostIP() const { return remoteHostIP_; }

int Socket::RemotePort() const { return remotePort_; }

int Socket::SetRemotePort(int port) {
  if (state_ != kClosed && protocol_ != kUdp) return kInvalidAtState;
  if (!ValidPort(port)) return kBadArgument;
  remotePort_ = port;
  return 0;
}

int Socket::BytesReceived() const {
  // For UDP: the size of the datagram already taken aside, else of the next pending one, else 0.
  // For TCP: the bytes held in receiveBuffer_.
  if (protocol_ == kUdp) {
    if (hasDatagram_) return static_cast<int>(datagram_.data().size());
    if (udp_ && udp_->hasPendingDatagrams()) return static_cast<int>(udp_->pendingDatagramSize());
    return 0;
  }
  return static_cast<int>(receiveBuffer_.size());
}

// ---- Opening and closing ----

int Socket::Bind(int localPort, const QString& localAddress) {
  if (state_ != kClosed) return kInvalidAtState;
  if (!ValidPort(localPort)) return kBadArgument;
  QHostAddress address(QHostAddress::AnyIPv4);
  // A blank address binds every IPv4 interface. An address that does not parse gives kBadArgument
  // before anything is created.
  if (!localAddress.trimmed().isEmpty() && !address.setAddress(localAddress.trimmed())) {
    return kBadArgument;
  }
  // A port of 0 keeps the one from SetLocalPort: after SetLocalPort(5000), Bind(0, "") binds 5000.
  if (localPort != 0) localPort_ = localPort;
  if (protocol_ == kUdp) return OpenUdp(address, localPort_);

  QTcpSocket* socket = NewTcpSocket();
  if (!socket->bind(address, static_cast<quint16>(localPort_))) {
    // The error number is read before the socket is deleted, and tcp_ and the state stay as they
    // were.
    const int number = ErrorNumber(socket->error());
    delete socket;
    return number;
  }
  tcp_ = socket;
  bindAddress_ = address;
  boundPort_ = socket->localPort();
  handle_ = socket->socketDescriptor();
  state_ = kOpen;
  return 0;
}

void Socket::CloseSck() {
  // With nothing open and no lookup pending, a second close does nothing.
  if (state_ == kClosed && !tcp_ && !server_ && !udp_ && lookupId_ == -1) return;
  // A connection that failed has nothing left worth flushing: it goes at once.
  const bool failed = state_ == kError;
  // failed is read before state_ is overwritten. kClosing holds while the objects are taken apart.
  state_ = kClosing;
  ++generation_;
  if (lookupId_ != -1) {
    QHostInfo::abortHostLookup(lookupId_);
    lookupId_ = -1;
  }
  if (QTcpSocket* socket = tcp_) {
    tcp_ = nullptr;
    // Each object is cleared from its member and cut from this object's signals before disposal,
    // so a late signal finds no member pointing at it.
    socket->disconnect(this);
    if (failed) {
      socket->abort();
      Retire(socket);
    } else {
      CloseGracefully(socket);
    }
  }
  if (QTcpServer* server = server_) {
    server_ = nullptr;
    server->disconnect(this);
    server->close();
    Retire(server);
  }
  if (QUdpSocket* socket = udp_) {
    udp_ = nullptr;
    socket->disconnect(this);
    socket->abort();
    Retire(socket);
  }
  // All read-side state is dropped, so data still buffered is lost. The socket ends in kClosed
  // with no bound port and no handle.
  receiveBuffer_.clear();
  announcePending_ = false;
  handedOver_ = 0;
  datagram_.clear();
  hasDatagram_ = false;
  remoteHostIP_.clear();
  localIP_.clear();
  boundPort_ = 0;
  handle_ = -1;
  state_ = kClosed;
}

// ---- Reading ----

int Socket::TakeData(QByteArray& data, int maxLength, bool remove) {
  data.clear();
  // data is emptied first, so a rejected call leaves it empty. A length of -1 or more passes on to
  // the reader for the protocol in use.
  if (maxLength < -1) return kBadArgument;
  return protocol_ == kUdp ? TakeDatagram(data, maxLength, remove) : TakeBuffered(data, maxLength, remove);
}

int Socket::GetData(QByteArray& data, int maxLength) { return TakeData(data, maxLength, true); }

int Socket::PeekData(QByteArray& data, int maxLength) { return TakeData(data, maxLength, false); }

int Socket::GetData(QString& data, int maxLength) {
  QByteArray bytes;
  const int result = TakeData(bytes, maxLength, true);
  // The text form decodes whatever bytes were read and still returns the byte read's result.
  data = DecodeText(bytes);
  return result;
}

int Socket::PeekData(QString& data, int maxLength) {
  QByteArray bytes;
  const int result = TakeData(bytes, maxLength, false);
  data = DecodeText(bytes);
  return result;
}

}  // namespace zokdorv::net
