// What a stranger can make the server spend: seats without a join, time, and memory for a peer that never reads.
#include <QRegularExpression>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "netqt/DirectSessionSupport.h"

using namespace zokdorv::net::testing;
using zokdorv::net::JoinWatch;

namespace {

// A peer with a tiny receive buffer that never reads: what the server sends it piles up.
class MutePeer {
 public:
  explicit MutePeer(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int size = 4096;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<quint16>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~MutePeer() { ::close(fd_); }
  MutePeer(const MutePeer&) = delete;
  MutePeer& operator=(const MutePeer&) = delete;

  bool Connected() const { return connected_; }
  bool Send(const QByteArray& bytes) {
    return ::send(fd_, bytes.constData(), bytes.size(), MSG_NOSIGNAL) == bytes.size();
  }
  // Reads everything that waits; true once the server has closed the connection.
  bool ClosedByServer() {
    char chunk[65536];
    for (;;) {
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n == 0) return true;
      if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

}  // namespace

class PeerLimitsTest : public QObject {
  Q_OBJECT
 private slots:
  void silentConnectionsAreNeitherCountedNorSeated();
  void aConnectionThatNeverJoinsIsClosed();
  void aPeerThatNeverReadsIsDroppedAndTheOthersGoOn();
  void aStreamThatSeldomPausesAtAMessageEndIsReadAsItComes();
};

void PeerLimitsTest::silentConnectionsAreNeitherCountedNorSeated() {
  Machine server(QStringLiteral("Srv"), true);
  Machine ana(QStringLiteral("Ana"), false);
  const int port = Listen(server);
  std::unique_ptr<QTcpSocket> silent[2] = {RawPeer(server, port, {}), RawPeer(server, port, {})};
  QVERIFY(silent[0] && silent[1]);
  QCOMPARE(server.session.ConnectedSlotCount(), 2);
  QCOMPARE(server.status(), QStringLiteral("1 connected"));

  QVERIFY(Join(ana, server, port, 2));
  QCOMPARE(server.rows().size(), 4);  // the silent ones show by their address alone
  QCOMPARE(server.session.kolikospojen(), 2);

  // A second join from the same connection is dropped: no new name, no new notice.
  std::unique_ptr<QTcpSocket> bob = RawPeer(server, port, "Bob");
  QVERIFY(bob);
  QTRY_COMPARE_WITH_TIMEOUT(ana.status(), QStringLiteral("3 connected"), kWait);
  bob->write(":sys13428HEve|Bob:marker|");
  QTRY_VERIFY_WITH_TIMEOUT(ana.chat.contains(QStringLiteral("Bob:marker")), kWait);
  QVERIFY(server.rowOf(kLoopback + QStringLiteral(" HBob")) >= 0);
  QVERIFY(server.chat.filter(QStringLiteral("Eve")).isEmpty());
  QVERIFY(ana.chat.filter(QStringLiteral("Eve")).isEmpty());
  QCOMPARE(server.status(), QStringLiteral("3 connected"));

  // Approval seats the three who joined and closes the silent connections.
  server.session.Approve();
  QVERIFY(Approved(ana, 3));
  for (auto& peer : silent) QVERIFY(ClosedByPeer(*peer));
  QCOMPARE(server.state().PlayerCount, 3);
  QCOMPARE(server.rows().size(), 3);
  QCOMPARE(server.session.ConnectedSlotCount(), 2);
  QTRY_COMPARE_WITH_TIMEOUT(ana.status(), QStringLiteral("3 connected"), kWait);
}

void PeerLimitsTest::aConnectionThatNeverJoinsIsClosed() {
  Machine server(QStringLiteral("Srv"), true);
  const int port = Listen(server);
  QCOMPARE(server.session.Joins().timeoutMs, JoinWatch::kJoinTimeoutMs);
  server.session.Joins().timeoutMs = 300;
  std::unique_ptr<QTcpSocket> silent = RawPeer(server, port, {});
  std::unique_ptr<QTcpSocket> joined = RawPeer(server, port, "Raw");
  QVERIFY(silent && joined);
  QCOMPARE(server.rows().size(), 3);

  QVERIFY(ClosedByPeer(*silent));
  QTRY_COMPARE_WITH_TIMEOUT(server.rows().size(), 2, kWait);
  // The one that joined in time stays, well past its time.
  QTest::qWait(600);
  QCOMPARE(joined->state(), QAbstractSocket::ConnectedState);
  QCOMPARE(server.session.ConnectedSlotCount(), 1);
  QCOMPARE(server.status(), QStringLiteral("2 connected"));
}

void PeerLimitsTest::aPeerThatNeverReadsIsDroppedAndTheOthersGoOn() {
  Machine server(QStringLiteral("Srv"), true);
  Machine bob(QStringLiteral("Bob"), false);
  const int port = Listen(server);
  QVERIFY(Join(bob, server, port, 2));
  MutePeer mute(port);
  QVERIFY(mute.Connected());
  QVERIFY(mute.Send(":sys13428HMute|"));
  QTRY_COMPARE_WITH_TIMEOUT(bob.status(), QStringLiteral("3 connected"), kWait);

  // The server's chat reaches Bob, who reads, and the mute peer, who does not. Bounded: 16 MB.
  const QString line(16 * 1024, QLatin1Char('m'));
  int sent = 0;
  for (; sent < 1000 && server.session.ConnectedPlayers() == 3; ++sent) server.session.SendChatLine(line);
  QVERIFY2(server.session.ConnectedPlayers() == 2, "the peer that never reads was never dropped");
  // Past its megabyte, plus what the two kernels buffer; far from all 16 MB.
  QVERIFY2(sent < 500, qPrintable(QString::number(sent)));

  QTRY_COMPARE_WITH_TIMEOUT(server.status(), QStringLiteral("2 connected"), kWait);
  QTRY_COMPARE_WITH_TIMEOUT(bob.status(), QStringLiteral("2 connected"), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(mute.ClosedByServer(), kWait);
  QCOMPARE(server.rowOf(kLoopback + QStringLiteral(" HMute")), -1);
  // Bob read a stream of long lines and kept up: every one of them arrived.
  QTRY_COMPARE_WITH_TIMEOUT(bob.chat.filter(QStringLiteral("Srv:mmm")).size(), sent, kWait);
  bob.session.SendChatLine(QStringLiteral("still here"));
  QTRY_VERIFY_WITH_TIMEOUT(server.chat.contains(QStringLiteral("Bob:still here")), kWait);
}

void PeerLimitsTest::aStreamThatSeldomPausesAtAMessageEndIsReadAsItComes() {
  // A busy peer's bytes arrive in pieces that end anywhere: past 64 KiB of finished messages and
  // the start of the next one, the peer is not a flooder without message ends.
  Machine server(QStringLiteral("Srv"), true);
  const int port = Listen(server);
  std::unique_ptr<QTcpSocket> peer = RawPeer(server, port, "Raw");
  QVERIFY(peer);
  QByteArray lines;
  for (int i = 0; i < 40; ++i) lines += "Raw:" + QByteArray::number(i) + ' ' + QByteArray(2000, 'w') + '|';
  peer->write(lines + "Raw:unfinis");
  QTRY_COMPARE_WITH_TIMEOUT(server.chat.filter(QRegularExpression(QStringLiteral("^Raw:\\d+ w+$"))).size(), 40, kWait);
  peer->write("hed|");
  QTRY_VERIFY_WITH_TIMEOUT(server.chat.contains(QStringLiteral("Raw:unfinished")), kWait);
  QCOMPARE(peer->state(), QAbstractSocket::ConnectedState);
  QCOMPARE(server.status(), QStringLiteral("2 connected"));
}

QTEST_GUILESS_MAIN(PeerLimitsTest)
#include "PeerLimitsTest.moc"
