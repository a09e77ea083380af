// A TCP proxy on 127.0.0.1 between one direct-play client and its server: it cuts and joins the
// byte stream at random and delays every piece, keeping each direction's order.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <random>

namespace zokdorv::soak {

class SplitProxy : public QObject {
 public:
  struct Faults {
    int maxDelayMs = 50;
    // A side's close travels in the same write as the bytes still held for it, at once.
    bool closeWithLastBytes = false;
  };

  SplitProxy(quint16 serverPort, std::uint32_t seed, Faults faults);
  ~SplitProxy() override;
  quint16 Port() const { return listener_.serverPort(); }
  qint64 BytesCarried() const { return bytesCarried_; }

 private:
  struct Piece {
    QByteArray bytes;
    qint64 dueMs = 0;
  };
  // One direction of the connection.
  struct Stream {
    QTcpSocket* from = nullptr;
    QTcpSocket* to = nullptr;
    std::deque<Piece> pieces;
    bool sourceClosed = false;
    bool targetClosed = false;
    QTimer timer;
  };

  void Accept();
  void Take(Stream& s);
  void Deliver(Stream& s);
  void Schedule(Stream& s);
  void SourceClosed(Stream& s);
  void CloseTarget(Stream& s);

  QTcpServer listener_;
  quint16 serverPort_;
  Faults faults_;
  std::mt19937 random_;
  QElapsedTimer clock_;
  QTcpSocket* client_ = nullptr;
  QTcpSocket* server_ = nullptr;
  Stream up_, down_;  // client to server, server to client
  qint64 bytesCarried_ = 0;
};

}  // namespace zokdorv::soak
