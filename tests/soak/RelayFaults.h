// An HTTP proxy on 127.0.0.1 in front of the relay, with the faults of a distant, unsteady relay:
// each poller's view of each player's queue is delayed on its own (so order across players
// changes), acknowledgements of posts are lost, and a message is answered twice. Requests and
// replies keep the relay's wire text; only whole replies are held back, dropped or repeated.
#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <random>

namespace zokdorv::soak {

class RelayFaults : public QObject {
 public:
  struct Faults {
    int maxQueueDelayMs = 400;   // a poll's answer waits up to this long, per poller and queue
    double lostAckChance = 0.2;  // a post reaches the relay, its answer does not reach the poster
    double twiceChance = 0.2;    // a message answered again to the next poll of its queue
  };
  struct Counts {
    int requests = 0, lostAcks = 0, answeredTwice = 0, refused = 0;
  };

  RelayFaults(quint16 relayPort, std::uint32_t seed, Faults faults);
  ~RelayFaults() override;
  quint16 Port() const { return listener_.serverPort(); }
  void SetRelayPort(quint16 port) { relayPort_ = port; }
  // A new game's faults and their random choices.
  void Reset(std::uint32_t seed, Faults faults) {
    random_.seed(seed);
    faults_ = faults;
    repeat_.clear();
    queueFree_.clear();
    counts_ = {};
  }
  const Counts& Done() const { return counts_; }

 private:
  struct Exchange;
  void Accept();
  void RequestBytes(const std::shared_ptr<Exchange>& e);
  void ReplyReady(const std::shared_ptr<Exchange>& e);
  void Answer(const std::shared_ptr<Exchange>& e, const QByteArray& reply, int delayMs);

  QTcpServer listener_;
  quint16 relayPort_;
  Faults faults_;
  std::mt19937 random_;
  // Per poller and polled player: the reply to answer again, and when that queue may answer next.
  QMap<QByteArray, QByteArray> repeat_;
  QMap<QByteArray, qint64> queueFree_;
  QElapsedTimer clock_;
  Counts counts_;
};

}  // namespace zokdorv::soak
