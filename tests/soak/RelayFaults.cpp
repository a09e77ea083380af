// The fault-injecting proxy in front of the relay.
#include "soak/RelayFaults.h"

#include <QPointer>
#include <QTimer>

namespace zokdorv::soak {

struct RelayFaults::Exchange {
  QPointer<QTcpSocket> game, relay;
  QByteArray request, reply;
  bool forwarded = false;
};

namespace {

// The query of a request: after "?" in a GET's request line, the body of a POST.
QByteArray Query(const QByteArray& request) {
  const qsizetype headerEnd = request.indexOf("\r\n\r\n");
  if (request.startsWith("POST")) return request.mid(headerEnd + 4).trimmed();
  const QByteArray line = request.left(request.indexOf("\r\n"));
  const qsizetype q = line.indexOf('?');
  return q < 0 ? QByteArray() : line.mid(q + 1, line.lastIndexOf(' ') - q - 1);
}

QByteArray Value(const QByteArray& query, const QByteArray& key) {
  for (const QByteArray& pair : query.split('&'))
    if (pair.startsWith(key + '=')) return pair.mid(key.size() + 1);
  return {};
}

// "i_me" of a poll "i_me_n": the poller and the player whose queue it reads.
QByteArray Queue(const QByteArray& poll) { return poll.left(poll.lastIndexOf('_')); }

bool Complete(const QByteArray& request) {
  const qsizetype headerEnd = request.indexOf("\r\n\r\n");
  if (headerEnd < 0) return false;
  if (!request.startsWith("POST")) return true;
  const qsizetype at = request.indexOf("Content-Length: ");
  const qsizetype length = at < 0 ? 0 : request.mid(at + 16, request.indexOf("\r\n", at) - at - 16).toLongLong();
  return request.size() >= headerEnd + 4 + length;
}

// A socket's destructor closes it again and reports that close; nothing of ours may handle it then.
void Drop(QTcpSocket* socket) {
  if (!socket) return;
  socket->disconnect();
  socket->deleteLater();
}

}  // namespace

RelayFaults::RelayFaults(quint16 relayPort, std::uint32_t seed, Faults faults)
    : relayPort_(relayPort), faults_(faults), random_(seed) {
  clock_.start();
  listener_.listen(QHostAddress::LocalHost, 0);
  connect(&listener_, &QTcpServer::newConnection, this, &RelayFaults::Accept);
}

RelayFaults::~RelayFaults() {
  // A socket destroyed with its parent still reports its close; nothing may handle it then.
  for (QTcpSocket* socket : findChildren<QTcpSocket*>()) socket->disconnect();
}

void RelayFaults::Accept() {
  while (QTcpSocket* game = listener_.nextPendingConnection()) {
    auto e = std::make_shared<Exchange>();
    e->game = game;
    connect(game, &QTcpSocket::readyRead, game, [this, e] { RequestBytes(e); });
    connect(game, &QTcpSocket::disconnected, game, [e] {
      Drop(e->game);
      Drop(e->relay);
    });
  }
}

void RelayFaults::RequestBytes(const std::shared_ptr<Exchange>& e) {
  e->request += e->game->readAll();
  if (e->forwarded || !Complete(e->request)) return;
  e->forwarded = true;
  ++counts_.requests;
  const QByteArray query = Query(e->request);
  const QByteArray poll = Value(query, "get_move");
  // A poll of a queue whose message was taken for answering twice gets that answer again.
  if (!poll.isEmpty()) {
    const QByteArray queue = Queue(poll);
    if (repeat_.contains(queue)) {
      ++counts_.answeredTwice;
      Answer(e, repeat_.take(queue), 0);
      return;
    }
  }
  e->relay = new QTcpSocket(this);
  QTcpSocket* relay = e->relay;
  connect(relay, &QTcpSocket::connected, relay, [e] { e->relay->write(e->request); });
  connect(relay, &QTcpSocket::readyRead, relay, [e] { e->reply += e->relay->readAll(); });
  connect(relay, &QTcpSocket::disconnected, relay, [this, e] {
    ReplyReady(e);
    Drop(e->relay);
  });
  connect(relay, &QTcpSocket::errorOccurred, relay, [this, e](QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::RemoteHostClosedError) return;  // `disconnected` follows
    // The relay is down: the game sees its connection closed without an answer.
    ++counts_.refused;
    if (e->game) e->game->abort();
    Drop(e->relay);
  });
  e->relay->connectToHost(QHostAddress::LocalHost, relayPort_);
}

void RelayFaults::ReplyReady(const std::shared_ptr<Exchange>& e) {
  if (!e->game) return;
  e->reply += e->relay->readAll();
  const QByteArray query = Query(e->request);
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  if (query.startsWith("put_move") && e->reply.contains(":sys78put") && chance(random_) < faults_.lostAckChance) {
    // The relay took the post; the poster never hears so and posts it again.
    ++counts_.lostAcks;
    e->game->abort();
    return;
  }
  const QByteArray poll = Value(query, "get_move");
  if (poll.isEmpty()) {
    Answer(e, e->reply, 0);
    return;
  }
  const QByteArray queue = Queue(poll);
  if (e->reply.contains(":sys69get") && chance(random_) < faults_.twiceChance) repeat_[queue] = e->reply;
  // Each queue answers in its own order, after the one before it.
  const qint64 now = clock_.elapsed();
  const qint64 due = std::max(queueFree_.value(queue), now) +
                     std::uniform_int_distribution<int>(0, faults_.maxQueueDelayMs)(random_);
  queueFree_[queue] = due;
  Answer(e, e->reply, static_cast<int>(due - now));
}

void RelayFaults::Answer(const std::shared_ptr<Exchange>& e, const QByteArray& reply, int delayMs) {
  QPointer<QTcpSocket> game = e->game;
  QTimer::singleShot(delayMs, this, [game, reply] {
    if (!game) return;
    game->write(reply);
    game->disconnectFromHost();
  });
}

}  // namespace zokdorv::soak
