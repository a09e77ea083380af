// The socket as a TCP server: listening, the connection requests and accepting them.
#include <QHash>
#include <QMetaObject>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>

#include "net/Socket.h"
#include "net/SocketPrivate.h"

namespace zokdorv::net {

using namespace socket_private;

namespace {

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

}  // namespace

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

}  // namespace zokdorv::net
