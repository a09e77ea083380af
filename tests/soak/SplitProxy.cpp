// The splitting, delaying proxy of direct play.
#include "soak/SplitProxy.h"

namespace zokdorv::soak {

// Listens on port 0, so the system picks a free loopback port, which Port() reports. Each stream's
// timer is single-shot and calls Deliver for that stream.
SplitProxy::SplitProxy(quint16 serverPort, std::uint32_t seed, Faults faults)
    : serverPort_(serverPort), faults_(faults), random_(seed) {
  clock_.start();
  listener_.listen(QHostAddress::LocalHost, 0);
  connect(&listener_, &QTcpServer::newConnection, this, &SplitProxy::Accept);
  for (Stream* s : {&up_, &down_}) {
    s->timer.setSingleShot(true);
    connect(&s->timer, &QTimer::timeout, this, [this, s] { Deliver(*s); });
  }
}

SplitProxy::~SplitProxy() {
  // The sockets are children of this object; their signals must not reach the streams being torn down.
  for (QTcpSocket* socket : {client_, server_})
    if (socket) socket->disconnect(this);
}

void SplitProxy::Accept() {
  QTcpSocket* incoming = listener_.nextPendingConnection();
  if (!incoming) return;
  // Only the first connection is proxied. The listener is closed after it, and any connection that
  // still slips in is aborted.
  if (client_) {  // one client per proxy
    incoming->abort();
    incoming->deleteLater();
    return;
  }
  listener_.close();
  client_ = incoming;
  client_->setParent(this);
  // The server side is dialled only once a client has arrived. Until it connects, Deliver holds
  // the client's pieces, and the connected signal sends them.
  server_ = new QTcpSocket(this);
  up_.from = client_;
  up_.to = server_;
  down_.from = server_;
  down_.to = client_;
  for (Stream* s : {&up_, &down_}) {
    connect(s->from, &QTcpSocket::readyRead, this, [this, s] { Take(*s); });
    connect(s->from, &QTcpSocket::disconnected, this, [this, s] { SourceClosed(*s); });
  }
  connect(server_, &QTcpSocket::connected, this, [this] { Deliver(up_); });
  // A failed connection to the server is treated as the server closing: the client is closed once
  // its pending bytes are out.
  connect(server_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
    if (server_->state() == QAbstractSocket::UnconnectedState) SourceClosed(down_);
  });
  server_->connectToHost(QHostAddress::LocalHost, serverPort_);
}

// What arrived is cut into pieces of random size, or joined to the piece still waiting.
void SplitProxy::Take(Stream& s) {
  QByteArray bytes = s.from->readAll();
  bytesCarried_ += bytes.size();
  // With a 1-in-4 chance, everything still unsplit is appended to the last waiting piece;
  // otherwise a piece of random length from 1 to all remaining bytes is cut.
  std::uniform_int_distribution<int> coin(0, 3), delay(0, faults_.maxDelayMs);
  while (!bytes.isEmpty()) {
    if (!s.pieces.empty() && coin(random_) == 0) {
      s.pieces.back().bytes += bytes;
      break;
    }
    const int size = std::uniform_int_distribution<int>(1, static_cast<int>(bytes.size()))(random_);
    // A piece is never due before the one ahead of it, so random delays keep the order. Example:
    // the previous piece is due at 120 ms; now 100 + delay 5 gives a due time of 120, not 105.
    const qint64 earliest = s.pieces.empty() ? 0 : s.pieces.back().dueMs;
    s.pieces.push_back(Piece{bytes.left(size), std::max(earliest, clock_.elapsed() + delay(random_))});
    bytes.remove(0, size);
  }
  Schedule(s);
}

void SplitProxy::Schedule(Stream& s) {
  // One timer per stream, armed for the front piece only; Deliver re-arms it for the next one.
  if (s.pieces.empty() || s.timer.isActive()) return;
  s.timer.start(static_cast<int>(std::max<qint64>(0, s.pieces.front().dueMs - clock_.elapsed())));
}

void SplitProxy::Deliver(Stream& s) {
  if (!s.to || s.targetClosed) return;
  if (s.to->state() != QAbstractSocket::ConnectedState) return;  // `connected` delivers later
  // Sends every piece whose time has come in one pass.
  while (!s.pieces.empty() && s.pieces.front().dueMs <= clock_.elapsed()) {
    s.to->write(s.pieces.front().bytes);
    s.pieces.pop_front();
  }
  if (s.pieces.empty() && s.sourceClosed)
    CloseTarget(s);
  else
    Schedule(s);
}

void SplitProxy::SourceClosed(Stream& s) {
  if (s.sourceClosed) return;
  // Reads what is still buffered before the stream is marked closed, so those bytes are not lost.
  if (s.from && s.from->bytesAvailable() > 0) Take(s);
  s.sourceClosed = true;
  // With this fault, all held pieces go out in one write, ignoring their delays, immediately
  // followed by the close.
  if (faults_.closeWithLastBytes && s.to && s.to->state() == QAbstractSocket::ConnectedState) {
    QByteArray rest;
    for (const Piece& p : s.pieces) rest += p.bytes;
    s.pieces.clear();
    s.timer.stop();
    s.to->write(rest);
    CloseTarget(s);
    return;
  }
  Deliver(s);
}

void SplitProxy::CloseTarget(Stream& s) {
  if (s.targetClosed) return;
  s.targetClosed = true;
  s.timer.stop();
  // Bytes written are still sent before the FIN.
  if (s.to) s.to->disconnectFromHost();
}

}  // namespace zokdorv::soak
