// The socket component on Qt sockets: states, operations, events and error numbers.
#include "net/Socket.h"

#include <QHash>
#include <QHostInfo>
#include <QMetaObject>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <utility>

#include "config/TextFile.h"

namespace zokdorv::net {

namespace {

const QString kSourcePrefix = QStringLiteral("CSocketMaster.");
const QString kNotification = QStringLiteral("PostSocket");
const QString kHostLookup = QStringLiteral("PostGetHostEvent");

// A socket being closed keeps flushing what it was given for this long before it is cut.
constexpr int kLingerMilliseconds = 30000;

// An incoming connection between its ConnectionRequest and the end of that event.
struct PendingRequest {
  QPointer<QTcpSocket> socket;
  QString callerIP;
  int callerPort = 0;
};

// Request ids are handles, unique across the process, so Accept on any object finds them.
QHash<qintptr, PendingRequest>& PendingRequests() {
  static QHash<qintptr, PendingRequest> requests;
  return requests;
}

// Dotted IPv4 form, also for IPv4 addresses that arrive mapped into IPv6.
QString Dotted(const QHostAddress& address) {
  if (address.isNull()) return QString();
  bool isIPv4 = false;
  const quint32 ipv4 = address.toIPv4Address(&isIPv4);
  return isIPv4 ? QHostAddress(ipv4).toString() : address.toString();
}

// IPv4 first: listening sockets bind the IPv4 any address.
QHostAddress PreferredAddress(const QList<QHostAddress>& addresses) {
  for (const QHostAddress& address : addresses) {
    if (address.protocol() == QAbstractSocket::IPv4Protocol) return address;
  }
  return addresses.isEmpty() ? QHostAddress() : addresses.first();
}

bool IsAnyAddress(const QHostAddress& address) {
  return address == QHostAddress(QHostAddress::AnyIPv4) ||
         address == QHostAddress(QHostAddress::AnyIPv6) ||
         address == QHostAddress(QHostAddress::Any);
}

bool ValidPort(int port) { return port >= 0 && port <= 65535; }

// Handlers of socket events pump events, and a deferred delete run inside such a pump would free
// a Qt socket whose signal is still on the stack. So closed Qt sockets are retired and freed only
// once no socket signal is being handled.
int& SignalDepth() {
  static int depth = 0;
  return depth;
}

QList<QPointer<QObject>>& RetiredObjects() {
  static QList<QPointer<QObject>> retired;
  return retired;
}

struct SignalScope {
  SignalScope() { ++SignalDepth(); }
  ~SignalScope() { --SignalDepth(); }
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;
};

void FreeRetired() {
  if (SignalDepth() > 0) {
    QTimer::singleShot(1, [] { FreeRetired(); });
    return;
  }
  const QList<QPointer<QObject>> retired = std::exchange(RetiredObjects(), {});
  for (const QPointer<QObject>& object : retired) delete object.data();
}

void Retire(QObject* object) {
  if (!object) return;
  const bool first = RetiredObjects().isEmpty();
  RetiredObjects().append(object);
  if (first) QTimer::singleShot(0, [] { FreeRetired(); });
}

// Lets a dropped connection finish sending what it was given, then retires it.
void CloseGracefully(QTcpSocket* socket) {
  socket->disconnectFromHost();
  if (socket->state() == QAbstractSocket::UnconnectedState) {
    Retire(socket);
    return;
  }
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
  if (lookupId_ != -1) QHostInfo::abortHostLookup(lookupId_);
  // The sockets are children and go with this object; cut their signals first so nothing they
  // emit while dying reaches a half-destroyed Socket.
  if (tcp_) tcp_->disconnect(this);
  if (server_) server_->disconnect(this);
  if (udp_) udp_->disconnect(this);
}

int Socket::State() const { return state_; }

qintptr Socket::SocketHandle() const {
  if (handle_ != -1) return handle_;
  if (tcp_) return tcp_->socketDescriptor();
  if (server_) return server_->socketDescriptor();
  if (udp_) return udp_->socketDescriptor();
  return -1;
}

int Socket::Protocol() const { return protocol_; }

int Socket::SetProtocol(int protocol) {
  if (state_ != kClosed) return kInvalidAtState;
  if (protocol != kTcp && protocol != kUdp) return kBadArgument;
  protocol_ = protocol;
  return 0;
}

int Socket::LocalPort() const { return boundPort_ != 0 ? boundPort_ : localPort_; }

int Socket::SetLocalPort(int port) {
  if (state_ != kClosed) return kInvalidAtState;
  if (!ValidPort(port)) return kBadArgument;
  localPort_ = port;
  return 0;
}

QString Socket::LocalIP() const {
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
  if (protocol_ == kUdp) {
    if (hasDatagram_) return static_cast<int>(datagram_.data().size());
    if (udp_ && udp_->hasPendingDatagrams()) return static_cast<int>(udp_->pendingDatagramSize());
    return 0;
  }
  return static_cast<int>(receiveBuffer_.size());
}

// ---- Opening and closing ----

QTcpSocket* Socket::NewTcpSocket() {
  auto* socket = new QTcpSocket(this);
  socket->setProxy(QNetworkProxy::NoProxy);
  return socket;
}

void Socket::AttachTcp(QTcpSocket* socket) {
  socket->setReadBufferSize(kReadAheadBytes);
  connect(socket, &QAbstractSocket::connected, this, [this, socket] {
    SignalScope scope;
    OnConnected(socket);
  });
  connect(socket, &QIODevice::readyRead, this, [this, socket] {
    SignalScope scope;
    if (socket == tcp_ && state_ == kConnected) ReceiveAvailable();
  });
  connect(socket, &QIODevice::bytesWritten, this, [this, socket] {
    SignalScope scope;
    OnBytesWritten(socket);
  });
  connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
    SignalScope scope;
    if (socket == tcp_) PeerClosed();
  });
  connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
    SignalScope scope;
    OnTcpError(socket, error);
  });
}

int Socket::Bind(int localPort, const QString& localAddress) {
  if (state_ != kClosed) return kInvalidAtState;
  if (!ValidPort(localPort)) return kBadArgument;
  QHostAddress address(QHostAddress::AnyIPv4);
  if (!localAddress.trimmed().isEmpty() && !address.setAddress(localAddress.trimmed())) {
    return kBadArgument;
  }
  if (localPort != 0) localPort_ = localPort;
  if (protocol_ == kUdp) return OpenUdp(address, localPort_);

  QTcpSocket* socket = NewTcpSocket();
  if (!socket->bind(address, static_cast<quint16>(localPort_))) {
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

int Socket::OpenUdp(const QHostAddress& address, int port) {
  auto* socket = new QUdpSocket(this);
  socket->setProxy(QNetworkProxy::NoProxy);
  if (!socket->bind(address, static_cast<quint16>(port))) {
    const int number = ErrorNumber(socket->error());
    delete socket;
    return number;
  }
  udp_ = socket;
  connect(socket, &QIODevice::readyRead, this, [this, socket] {
    SignalScope scope;
    OnDatagrams(socket);
  });
  bindAddress_ = address;
  boundPort_ = socket->localPort();
  handle_ = socket->socketDescriptor();
  state_ = kOpen;
  return 0;
}

int Socket::Listen() {
  if (state_ > kOpen) return kInvalidAtState;
  if (protocol_ != kTcp) return kWrongProtocolOrState;
  QHostAddress address(QHostAddress::AnyIPv4);
  int port = localPort_;
  if (state_ == kOpen) {
    // A bound socket hands its address and port over to the listener.
    address = bindAddress_;
    port = boundPort_;
    if (tcp_) {
      QTcpSocket* bound = tcp_;
      tcp_ = nullptr;
      bound->abort();
      Retire(bound);
    }
  }
  auto* server = new QTcpServer(this);
  server->setProxy(QNetworkProxy::NoProxy);
  if (!server->listen(address, static_cast<quint16>(port))) {
    const int number = ErrorNumber(server->serverError());
    delete server;
    boundPort_ = 0;
    handle_ = -1;
    state_ = kClosed;
    return number;
  }
  server_ = server;
  connect(server, &QTcpServer::newConnection, this, [this, server] {
    SignalScope scope;
    OnNewConnection(server);
  });
  boundPort_ = server->serverPort();
  handle_ = server->socketDescriptor();
  state_ = kListening;
  return 0;
}

void Socket::CloseSck() {
  if (state_ == kClosed && !tcp_ && !server_ && !udp_ && lookupId_ == -1) return;
  // A connection that failed has nothing left worth flushing: it goes at once.
  const bool failed = state_ == kError;
  state_ = kClosing;
  ++generation_;
  if (lookupId_ != -1) {
    QHostInfo::abortHostLookup(lookupId_);
    lookupId_ = -1;
  }
  if (QTcpSocket* socket = tcp_) {
    tcp_ = nullptr;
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

// ---- Connecting ----

int Socket::Connect(const QString& remoteHost, const QString& remotePort) {
  if (state_ != kClosed) return kInvalidAtState;
  bool isNumber = false;
  const qlonglong port = remotePort.trimmed().toLongLong(&isNumber);
  if (!isNumber) return kUnsupportedType;
  if (port < 1 || port > 65535) return kBadArgument;
  return Connect(remoteHost, static_cast<int>(port));
}

int Socket::Connect() { return Connect(remoteHost_, remotePort_); }

int Socket::Connect(const QString& remoteHost, int remotePort) {
  if (state_ != kClosed) return kInvalidAtState;
  if (remotePort < 1 || remotePort > 65535) return kBadArgument;
  remoteHost_ = remoteHost;
  remotePort_ = remotePort;
  if (protocol_ == kUdp) return OpenUdp(QHostAddress(QHostAddress::AnyIPv4), localPort_);

  const QString name = remoteHost.trimmed();
  QHostAddress address;
  const bool dotted = address.setAddress(name);
  if (name.isEmpty() || (dotted && IsAnyAddress(address))) return kCannotAssignAddress;

  QTcpSocket* socket = NewTcpSocket();
  if (localPort_ != 0 && !socket->bind(QHostAddress::AnyIPv4, static_cast<quint16>(localPort_))) {
    const int number = ErrorNumber(socket->error());
    delete socket;
    return number;
  }
  tcp_ = socket;
  AttachTcp(socket);
  if (dotted) {
    StartConnecting(address);
    return 0;
  }
  state_ = kResolving;
  const quint64 generation = generation_;
  lookupId_ = QHostInfo::lookupHost(name, this, [this, generation](const QHostInfo& info) {
    if (generation == generation_ && state_ == kResolving) OnHostFound(info);
  });
  return 0;
}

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
  tcp_->connectToHost(address, static_cast<quint16>(remotePort_));
}

void Socket::OnConnected(QTcpSocket* socket) {
  if (socket != tcp_ || state_ != kConnecting) return;
  localIP_ = Dotted(socket->localAddress());
  remoteHostIP_ = Dotted(socket->peerAddress());
  remotePort_ = socket->peerPort();
  boundPort_ = socket->localPort();
  handle_ = socket->socketDescriptor();
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  state_ = kConnected;
  emit ConnectEvent();
}

void Socket::OnTcpError(QTcpSocket* socket, QAbstractSocket::SocketError error) {
  if (socket != tcp_) return;
  if (state_ >= kResolving && state_ <= kConnecting) {
    RaiseError(ErrorNumber(error), kNotification);
    return;
  }
  if (state_ != kConnected) return;
  if (error == QAbstractSocket::RemoteHostClosedError) {
    PeerClosed();
    return;
  }
  // What arrived before the failure is still the owner's.
  if (!ReceiveAvailable() || state_ != kConnected) return;
  RaiseError(ErrorNumber(error), kNotification);
}

void Socket::RaiseError(int number, const QString& operation) {
  state_ = kError;
  emit ErrorEvent(number, ErrorDescription(number), kSourcePrefix + operation);
}

// ---- Accepting ----

void Socket::OnNewConnection(QTcpServer* server) {
  if (server != server_ || state_ != kListening) return;
  const QPointer<Socket> self(this);
  const quint64 generation = generation_;
  while (server_ && server_->hasPendingConnections()) {
    QPointer<QTcpSocket> caller = server_->nextPendingConnection();
    if (!caller) break;
    const qintptr id = caller->socketDescriptor();
    PendingRequest request{caller, Dotted(caller->peerAddress()), caller->peerPort()};
    PendingRequests().insert(id, request);

    const QString ownIP = remoteHostIP_;
    const int ownPort = remotePort_;
    remoteHostIP_ = request.callerIP;
    remotePort_ = request.callerPort;
    emit ConnectionRequest(id);

    // A request that no Accept took ends with its event.
    const auto it = PendingRequests().find(id);
    if (it != PendingRequests().end() && it->socket == caller) PendingRequests().erase(it);
    if (caller && caller->parent() == server) {
      caller->abort();
      Retire(caller);
    }
    if (!self || generation != generation_) return;
    remoteHostIP_ = ownIP;
    remotePort_ = ownPort;
  }
}

int Socket::Accept(qintptr requestId) {
  if (state_ != kClosed) return kInvalidAtState;
  if (protocol_ != kTcp) return kWrongProtocolOrState;
  const auto it = PendingRequests().find(requestId);
  if (it == PendingRequests().end() || !it->socket) return kWrongProtocolOrState;
  const PendingRequest request = *it;
  PendingRequests().erase(it);

  QTcpSocket* socket = request.socket;
  socket->setParent(this);
  tcp_ = socket;
  AttachTcp(socket);
  // Game messages are a few dozen bytes each and answered at once: no coalescing delay.
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  remoteHost_ = request.callerIP;
  remoteHostIP_ = request.callerIP;
  remotePort_ = request.callerPort;
  localIP_ = Dotted(socket->localAddress());
  boundPort_ = socket->localPort();
  handle_ = requestId;
  state_ = kConnected;

  // Data and a close that came before Accept are announced once the caller's event is over.
  receiveBuffer_ = socket->readAll();
  announcePending_ = !receiveBuffer_.isEmpty();
  const quint64 generation = generation_;
  QMetaObject::invokeMethod(
      this,
      [this, generation] {
        if (generation != generation_ || state_ != kConnected) return;
        if (!ReceiveAvailable()) return;
        if (tcp_ && tcp_->state() == QAbstractSocket::UnconnectedState) PeerClosed();
      },
      Qt::QueuedConnection);
  return 0;
}

// ---- Receiving ----

bool Socket::ReceiveAvailable() {
  const QPointer<Socket> self(this);
  const quint64 generation = generation_;
  // Qt raises no readyRead for bytes that arrive while a handler of this one runs the event
  // loop, so keep going until nothing is left.
  for (;;) {
    if (tcp_ && tcp_->bytesAvailable() > 0) {
      receiveBuffer_ += tcp_->readAll();
      announcePending_ = true;
    }
    if (!announcePending_) return true;
    announcePending_ = false;
    emit DataArrival(static_cast<int>(receiveBuffer_.size()));
    if (!self || generation != generation_ || state_ != kConnected) return false;
  }
}

void Socket::PeerClosed() {
  if (state_ != kConnected) return;
  if (!ReceiveAvailable() || state_ != kConnected) return;
  state_ = kClosing;
  emit CloseSckEvent();
}

int Socket::TakeData(QByteArray& data, int maxLength, bool remove) {
  data.clear();
  if (maxLength < -1) return kBadArgument;
  if (protocol_ == kUdp) {
    if (state_ != kOpen || !udp_) return kWrongProtocolOrState;
    if (!hasDatagram_) {
      if (!udp_->hasPendingDatagrams()) return 0;
      datagram_ = udp_->receiveDatagram();
      hasDatagram_ = true;
    }
    if (maxLength == 0) return kMessageTooLong;
    data = maxLength < 0 ? datagram_.data() : datagram_.data().left(maxLength);
    remoteHostIP_ = Dotted(datagram_.senderAddress());
    remotePort_ = datagram_.senderPort();
    if (remove) {
      datagram_.clear();
      hasDatagram_ = false;
    }
    return 0;
  }
  // After the peer closed (state 8) the last bytes may still be read.
  if (state_ != kConnected && state_ != kClosing) return kWrongProtocolOrState;
  const qsizetype length =
      maxLength < 0 ? receiveBuffer_.size() : std::min<qsizetype>(maxLength, receiveBuffer_.size());
  data = receiveBuffer_.left(length);
  if (remove) receiveBuffer_.remove(0, length);
  return 0;
}

int Socket::GetData(QByteArray& data, int maxLength) { return TakeData(data, maxLength, true); }

int Socket::PeekData(QByteArray& data, int maxLength) { return TakeData(data, maxLength, false); }

int Socket::GetData(QString& data, int maxLength) {
  QByteArray bytes;
  const int result = TakeData(bytes, maxLength, true);
  data = DecodeText(bytes);
  return result;
}

int Socket::PeekData(QString& data, int maxLength) {
  QByteArray bytes;
  const int result = TakeData(bytes, maxLength, false);
  data = DecodeText(bytes);
  return result;
}

void Socket::OnDatagrams(QUdpSocket* socket) {
  // One datagram event at a time: the outer loop below picks up whatever a handler's own event
  // loop let in.
  if (inDatagramEvent_) return;
  const QPointer<Socket> self(this);
  const quint64 generation = generation_;
  inDatagramEvent_ = true;
  for (;;) {
    if (socket != udp_ || state_ != kOpen) break;
    if (!hasDatagram_) {
      if (!udp_->hasPendingDatagrams()) break;
      datagram_ = udp_->receiveDatagram();
      if (!datagram_.isValid()) break;
      hasDatagram_ = true;
    }
    emit DataArrival(static_cast<int>(datagram_.data().size()));
    if (!self) return;
    if (generation != generation_) {
      // Closed, maybe reopened, inside the event: look at the new socket from the event loop.
      inDatagramEvent_ = false;
      QMetaObject::invokeMethod(
          this,
          [this] {
            if (udp_) OnDatagrams(udp_);
          },
          Qt::QueuedConnection);
      return;
    }
    // A datagram the owner left unread is dropped with its event.
    datagram_.clear();
    hasDatagram_ = false;
  }
  inDatagramEvent_ = false;
}

// ---- Sending ----

int Socket::SendData(const char* text) { return SendData(QString::fromUtf8(text)); }

int Socket::SendData(const QString& text) { return SendData(EncodeText(text)); }

int Socket::SendData(const QByteArray& bytes) {
  if (protocol_ == kUdp) return SendDatagram(bytes);
  if (state_ != kConnected || !tcp_) return kWrongProtocolOrState;
  if (bytes.isEmpty()) return 0;
  if (tcp_->bytesToWrite() + bytes.size() > kMaxUnsentBytes) {
    FailSending();
    return kNoBufferSpace;
  }
  if (tcp_->write(bytes) != bytes.size()) return ErrorNumber(tcp_->error());
  handedOver_ += bytes.size();
  return 0;
}

void Socket::FailSending() {
  state_ = kError;
  const quint64 generation = generation_;
  QMetaObject::invokeMethod(
      this,
      [this, generation] {
        if (generation != generation_ || state_ != kError) return;
        SignalScope scope;
        emit ErrorEvent(kNoBufferSpace, ErrorDescription(kNoBufferSpace),
                        kSourcePrefix + QStringLiteral("SendBufferedData"));
      },
      Qt::QueuedConnection);
}

void Socket::OnBytesWritten(QTcpSocket* socket) {
  const QPointer<Socket> self(this);
  const quint64 generation = generation_;
  // Bytes written while a handler below runs the event loop raise no second bytesWritten, so
  // look again after every event.
  while (self && generation == generation_ && socket == tcp_ && handedOver_ > 0) {
    const qint64 remaining = tcp_->bytesToWrite();
    const qint64 sent = handedOver_ - remaining;
    if (remaining > 0) {
      emit SendProgress(sent, remaining);
      return;
    }
    handedOver_ = 0;
    emit SendProgress(sent, 0);
    if (!self || generation != generation_) return;
    emit SendComplete();
  }
}

int Socket::SendDatagram(const QByteArray& bytes) {
  if (state_ == kClosed) {
    const int opened = OpenUdp(QHostAddress(QHostAddress::AnyIPv4), localPort_);
    if (opened != 0) return opened;
  }
  if (state_ != kOpen || !udp_) return kWrongProtocolOrState;
  if (bytes.isEmpty()) return 0;
  if (remotePort_ < 1 || remotePort_ > 65535) return kBadArgument;
  const QString name = remoteHost_.trimmed();
  QHostAddress destination;
  if (!destination.setAddress(name)) {
    if (name.isEmpty()) return kBadArgument;
    destination = PreferredAddress(QHostInfo::fromName(name).addresses());
    if (destination.isNull()) return kHostNotFound;
  }
  if (udp_->writeDatagram(bytes, destination, static_cast<quint16>(remotePort_)) < 0) {
    return ErrorNumber(udp_->error());
  }
  remoteHostIP_ = Dotted(destination);
  return 0;
}

// ---- Error numbers ----

int Socket::ErrorNumber(QAbstractSocket::SocketError error) {
  using E = QAbstractSocket::SocketError;
  static const QHash<E, int> numbers = {
      {E::ConnectionRefusedError, kConnectionRefused},
      {E::RemoteHostClosedError, kConnectionReset},
      {E::HostNotFoundError, kHostNotFound},
      {E::SocketAccessError, 10013},
      {E::SocketResourceError, 10055},
      {E::SocketTimeoutError, kTimedOut},
      {E::DatagramTooLargeError, kMessageTooLong},
      {E::NetworkError, kNoRouteToHost},
      {E::AddressInUseError, kAddressInUse},
      {E::SocketAddressNotAvailableError, kCannotAssignAddress},
      {E::UnsupportedSocketOperationError, 10047},
      {E::TemporaryError, kWouldBlock},
      {E::UnfinishedSocketOperationError, 10036},
  };
  return numbers.value(error, kConnectionAborted);
}

QString Socket::ErrorDescription(int number) {
  static const QHash<int, QString> texts = {
      {kOutOfMemory, QStringLiteral("Out of memory")},
      {kWrongProtocolOrState,
       QStringLiteral(
           "Wrong protocol or connection state for the requested transaction or request")},
      {kBadArgument,
       QStringLiteral("The argument passed to a function was not in the correct format "
                      "or in the specified range.")},
      {kUnsupportedType, QStringLiteral("Unsupported variant type.")},
      {kInvalidAtState, QStringLiteral("Invalid operation at current state")},
      {10004, QStringLiteral("Interrupted function call.")},
      {10009, QStringLiteral("Bad file descriptor.")},
      {10013, QStringLiteral("Permission denied.")},
      {10014, QStringLiteral("Bad address.")},
      {10022, QStringLiteral("Invalid argument.")},
      {10024, QStringLiteral("Too many open files.")},
      {10035, QStringLiteral("Resource temporarily unavailable.")},
      {10036, QStringLiteral("Operation now in progress.")},
      {10037, QStringLiteral("Operation already in progress.")},
      {10038, QStringLiteral("Socket operation on nonsocket.")},
      {10039, QStringLiteral("Destination address required.")},
      {10040, QStringLiteral("Message too long.")},
      {10041, QStringLiteral("Protocol wrong type for socket.")},
      {10042, QStringLiteral("Bad protocol option.")},
      {10043, QStringLiteral("Protocol not supported.")},
      {10044, QStringLiteral("Socket type not supported.")},
      {10045, QStringLiteral("Operation not supported.")},
      {10046, QStringLiteral("Protocol family not supported.")},
      {10047, QStringLiteral("Address family not supported by protocol family.")},
      {10048, QStringLiteral("Address already in use.")},
      {10049, QStringLiteral("Cannot assign requested address.")},
      {10050, QStringLiteral("Network is down.")},
      {10051, QStringLiteral("Network is unreachable.")},
      {10052, QStringLiteral("Network dropped connection on reset.")},
      {10053, QStringLiteral("Software caused connection abort.")},
      {10054, QStringLiteral("Connection reset by peer.")},
      {10055, QStringLiteral("No buffer space available.")},
      {10056, QStringLiteral("Socket is already connected.")},
      {10057, QStringLiteral("Socket is not connected.")},
      {10058, QStringLiteral("Cannot send after socket shutdown.")},
      {10060, QStringLiteral("Connection timed out.")},
      {10061, QStringLiteral("Connection refused.")},
      {10064, QStringLiteral("Host is down.")},
      {10065, QStringLiteral("No route to host.")},
      {10067, QStringLiteral("Too many processes.")},
      {10091, QStringLiteral("Network subsystem is unavailable.")},
      {10101, QStringLiteral("Graceful shutdown in progress.")},
      {10109, QStringLiteral("Class type not found.")},
      {11001, QStringLiteral("Host not found.")},
      {11002, QStringLiteral("Nonauthoritative host not found.")},
      {11003, QStringLiteral("This is a nonrecoverable error.")},
      {11004, QStringLiteral("Valid name, no data record of requested type.")},
  };
  return texts.value(number, QStringLiteral("Unknown error."));
}

}  // namespace zokdorv::net
