// A fake Game Server relay on 127.0.0.1 for the tests: it records every request byte for byte and
// answers as each test scripts it, one request per connection.
#pragma once

#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QStringList>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

namespace zokdorv::testing {

struct Request {
  QByteArray raw;
  QByteArray method, target;  // target: path and query of a GET, path of a POST
  QByteArray body;
  // The query of a GET or the body of a POST, as pairs.
  QUrlQuery query() const {
    const QByteArray text = method == "POST" ? body : target.mid(target.indexOf('?') + 1);
    return QUrlQuery(QString::fromLatin1(text));
  }
  QString value(const char* key) const { return query().queryItemValue(QLatin1String(key), QUrl::FullyEncoded); }
  bool is(const char* key) const { return query().hasQueryItem(QLatin1String(key)); }
  // The value exactly as it was sent, percent signs and all.
  QByteArray rawValue(const char* key) const {
    const QByteArray text = method == "POST" ? body : target.mid(target.indexOf('?') + 1);
    for (const QByteArray& pair : text.split('&'))
      if (pair.startsWith(QByteArray(key) + '=')) return pair.mid(qstrlen(key) + 1);
    return {};
  }
};

// One request per connection; an answer of nullopt leaves the connection open and silent.
class FakeRelay : public QObject {
 public:
  std::function<std::optional<QByteArray>(const Request&)> answer;
  // Milliseconds before the answer to a request goes out (at once when unset or 0).
  std::function<int(const Request&)> delayMs;
  QList<Request> requests;
  // Delayed answers whose connection the game closed before they went out.
  int answersNotWaitedFor = 0;

  FakeRelay() {
    server_.listen(QHostAddress::LocalHost, 0);
    port_ = server_.serverPort();
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto* buffer = new QByteArray;
        // An answer waits for its delay; shared, since its timer may fire after the disconnect.
        auto delayed = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, buffer, delayed] {
          if (*delayed) ++answersNotWaitedFor;
          delete buffer;
          socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, delayed] {
          *buffer += socket->readAll();
          const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
          if (headerEnd < 0) return;
          Request r;
          r.raw = *buffer;
          const QList<QByteArray> words = buffer->left(buffer->indexOf("\r\n")).split(' ');
          r.method = words.value(0);
          r.target = words.value(1);
          if (r.method == "POST") {
            const qsizetype at = buffer->indexOf("Content-Length: ");
            const int length = at < 0 ? 0 : buffer->mid(at + 16, buffer->indexOf("\r\n", at) - at - 16).toInt();
            if (buffer->size() < headerEnd + 4 + length) return;
            r.body = buffer->mid(headerEnd + 4, length);
          }
          buffer->clear();
          requests << r;
          const std::optional<QByteArray> reply = answer ? answer(r) : QByteArray(Reply({}));
          if (!reply) return;
          const auto send = [socket, delayed, bytes = *reply] {
            *delayed = false;
            socket->write(bytes);
            socket->disconnectFromHost();
          };
          const int delay = delayMs ? delayMs(r) : 0;
          if (delay <= 0) {
            send();
            return;
          }
          *delayed = true;
          QTimer::singleShot(delay, socket, send);
        });
      }
    });
  }
  quint16 port() const { return port_; }
  // The relay goes down: connections to its port are refused from now on.
  void Close() { server_.close(); }
  // It comes back on the same port.
  bool Reopen() { return server_.listen(QHostAddress::LocalHost, port_); }
  QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

  static QByteArray Reply(const QList<QByteArray>& lines) {
    QByteArray text = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nDRVGS5P";
    for (const QByteArray& line : lines) text += line + "@\n";
    return text + "|";
  }
  // The directory file naming this relay.
  QByteArray Directory(const QByteArray& suffix = "=", char method = 'G') const {
    return Reply({"welcome", "Shttp://localhost:" + QByteArray::number(port()) + suffix + "$/relay!" + method + "1.0"});
  }
  QList<Request> Where(const char* key) const {
    QList<Request> found;
    for (const Request& r : requests)
      if (r.is(key)) found << r;
    return found;
  }

 private:
  QTcpServer server_;
  quint16 port_ = 0;
};

inline QByteArray Established(int player) {
  return FakeRelay::Reply({":sysgameIDABCDEFG:sysplayer_number" + QByteArray::number(player) +
                           ":sysgamecodeSECRETcode1", ":sysregpon3:sysmaxpon3"});
}

// The relay of most tests: directory, session for player `player`, acknowledgements of posts,
// and, for polls, what `polls` says (nothing by default).
inline void StandardRelay(FakeRelay& relay, int player, std::function<QByteArray(const Request&)> polls = {}) {
  relay.answer = [&relay, player, polls](const Request& r) -> std::optional<QByteArray> {
    if (r.target.contains("DRV5_GameServer_57.txt")) return relay.Directory();
    if (r.is("action")) return Established(player);
    if (r.is("put_move")) {
      const QString n = r.value("put_move").section(QLatin1Char('_'), 1, 1);
      return FakeRelay::Reply({":sys78put" + n.toLatin1()});
    }
    if (r.is("get_move") && polls) return polls(r);
    return FakeRelay::Reply({"nothing"});
  };
}

// The message texts posted so far, decoded, in posting order, without repeats.
inline QStringList Posted(const FakeRelay& relay) {
  QStringList texts;
  for (const Request& r : relay.Where("put_move")) {
    const QString text = QUrl::fromPercentEncoding(r.value("comnd").toLatin1());
    if (texts.isEmpty() || texts.last() != text) texts << text;
  }
  return texts;
}

}  // namespace zokdorv::testing
