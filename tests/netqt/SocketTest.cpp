// The socket object over real loopback connections: states, events, errors, text bytes, UDP.
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/Socket.h"

using zokdorv::net::Socket;

namespace {

constexpr int kWait = 5000;  // upper bound of every wait, milliseconds

// A listener, a client that calls it and the object that accepts the call.
struct Link {
  Socket listener;
  Socket client;
  Socket server;  // the accepted end
};

// Connects the handler before Listen so that no request can arrive unseen; each ConnectionRequest
// is handed to the server object. Returns false if Listen or Connect reports a nonzero code, or if
// both ends are not connected within kWait milliseconds.
bool Open(Link& link) {
  QObject::connect(&link.listener, &Socket::ConnectionRequest, &link.server,
                   [&link](qintptr id) { link.server.Accept(id); });
  if (link.listener.Listen() != 0) return false;
  if (link.client.Connect(QStringLiteral("127.0.0.1"), link.listener.LocalPort()) != 0)
    return false;
  // Both ends are checked because the client can report kConnected before the accepted end does.
  return QTest::qWaitFor(
      [&link] {
        return link.client.State() == Socket::kConnected &&
               link.server.State() == Socket::kConnected;
      },
      kWait);
}

// A port on which nobody listens right now.
int FreePort() {
  // Listen with no port set lets the system choose one. Once probe closes, that port is free only
  // at that moment. The function returns 0 if listening fails, and callers must treat 0 as
  // failure.
  Socket probe;
  if (probe.Listen() != 0) return 0;
  const int port = probe.LocalPort();
  probe.CloseSck();
  return port;
}

}  // namespace

// Each slot builds its own sockets, so no state is carried from one test to the next; waits poll
// the event loop with QTRY or qWaitFor, bounded by kWait.
class SocketTest : public QObject {
  Q_OBJECT
 private slots:
  void listenChoosesARealPort();
  void textTravelsBothWaysAsWindows1250();
  void connectByNameResolvesFirst();
  void unacceptedRequestIsClosedAtTheCaller();
  void acceptTakesOverWhatAlreadyArrived();
  void dataSentWithTheCloseArrivesFirst();
  void refusedConnectIsAnErrorEvent();
  void badPortsAreRefused_data();
  void badPortsAreRefused();
  void operationsCheckTheState();
  void emptySendRaisesNothing();
  void megabyteSendCompletes();
  void unsentBacklogIsCapped();
  void closingInsideHandlersIsSafe();
  void udpDatagramsRoundTrip();
  void udpUnreadDatagramIsDropped();
};

void SocketTest::listenChoosesARealPort() {
  Socket listener;
  QCOMPARE(listener.LocalPort(), 0);
  QCOMPARE(listener.Listen(), 0);
  QCOMPARE(listener.State(), int(Socket::kListening));
  QVERIFY(listener.LocalPort() > 0);
  QVERIFY(listener.SocketHandle() != -1);

  // rival asks for the port that listener already holds. Listen fails with kAddressInUse and
  // leaves rival in kClosed rather than an error state.
  Socket rival;
  QCOMPARE(rival.SetLocalPort(listener.LocalPort()), 0);
  QCOMPARE(rival.Listen(), int(Socket::kAddressInUse));
  QCOMPARE(rival.State(), int(Socket::kClosed));
  // The code a failed call returns can be looked up in a table of descriptions, as it is here.
  QCOMPARE(Socket::ErrorDescription(10048), QStringLiteral("Address already in use."));

  listener.CloseSck();
  QCOMPARE(listener.State(), int(Socket::kClosed));
  QCOMPARE(listener.SocketHandle(), qintptr(-1));
  QCOMPARE(listener.LocalPort(), 0);  // the owner's setting again
}

void SocketTest::textTravelsBothWaysAsWindows1250() {
  Link link;
  QVERIFY(Open(link));
  QCOMPARE(link.client.RemoteHostIP(), QStringLiteral("127.0.0.1"));
  QCOMPARE(link.client.LocalIP(), QStringLiteral("127.0.0.1"));
  QCOMPARE(link.server.RemoteHostIP(), QStringLiteral("127.0.0.1"));
  QCOMPARE(link.server.RemotePort(), link.client.LocalPort());
  QVERIFY(link.server.SocketHandle() != -1);
  QVERIFY(link.server.SocketHandle() != link.listener.SocketHandle());

  // The spies are connected before SendData so that events raised on the first pass through the
  // loop are counted.
  QSignalSpy arrivals(&link.server, &Socket::DataArrival);
  QSignalSpy progress(&link.client, &Socket::SendProgress);
  QSignalSpy completed(&link.client, &Socket::SendComplete);
  // Five letters and a bar are six characters. The test expects six bytes on the wire, so each
  // character is sent as one byte.
  const QString text = QString::fromUtf8("čćđšž|");
  QCOMPARE(link.client.SendData(text), 0);
  QTRY_COMPARE_WITH_TIMEOUT(link.server.BytesReceived(), 6, kWait);
  // The DataArrival argument is the total number of bytes waiting, here all six.
  QCOMPARE(arrivals.last().at(0).toInt(), 6);
  QByteArray raw;
  // PeekData gives the raw bytes without taking them; the GetData after it still returns the whole
  // text, and BytesReceived then drops to 0.
  QCOMPARE(link.server.PeekData(raw), 0);
  QCOMPARE(raw, QByteArray("\xe8\xe6\xf0\x9a\x9e|"));
  QString received;
  QCOMPARE(link.server.GetData(received), 0);
  QCOMPARE(received, text);
  QCOMPARE(link.server.BytesReceived(), 0);
  QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, kWait);
  // SendProgress carries bytes sent and bytes still to send, so the last event of a six-byte send
  // is (6, 0).
  QCOMPARE(progress.last(), (QList<QVariant>{qint64(6), qint64(0)}));

  // The way back, with a character the code page lacks and a read in two parts.
  QCOMPARE(link.server.SendData(QString::fromUtf8("Ana:中 dobro|")), 0);
  // The twelve characters of "Ana:中 dobro|" arrive as twelve bytes: the character the code page
  // lacks is replaced by one "?" byte.
  QTRY_COMPARE_WITH_TIMEOUT(link.client.BytesReceived(), 12, kWait);
  QString head;
  // A length argument limits the read: 4 bytes leave the other 8 waiting for the next GetData.
  QCOMPARE(link.client.GetData(head, 4), 0);
  QCOMPARE(head, QStringLiteral("Ana:"));
  QCOMPARE(link.client.GetData(received), 0);
  QCOMPARE(received, QStringLiteral("? dobro|"));
}

void SocketTest::connectByNameResolvesFirst() {
  Socket listener;
  Socket server;
  QObject::connect(&listener, &Socket::ConnectionRequest, &server,
                   [&server](qintptr id) { server.Accept(id); });
  QCOMPARE(listener.Listen(), 0);
  Socket client;
  QList<int> statesAtConnect;
  QObject::connect(&client, &Socket::ConnectEvent, &client,
                   [&] { statesAtConnect << client.State(); });
  // A name rather than an address returns 0 at once and leaves the socket in kResolving; the
  // connection is made later from the event loop.
  QCOMPARE(client.Connect(QStringLiteral("localhost"), QString::number(listener.LocalPort())), 0);
  QCOMPARE(client.State(), int(Socket::kResolving));
  QCOMPARE(client.RemoteHost(), QStringLiteral("localhost"));
  // ConnectEvent fires exactly once, and the state already reads kConnected inside it.
  QTRY_COMPARE_WITH_TIMEOUT(statesAtConnect, QList<int>{Socket::kConnected}, kWait);
  QCOMPARE(client.RemoteHostIP(), QStringLiteral("127.0.0.1"));
  QCOMPARE(client.RemotePort(), listener.LocalPort());
  QTRY_COMPARE_WITH_TIMEOUT(server.State(), int(Socket::kConnected), kWait);
}

void SocketTest::unacceptedRequestIsClosedAtTheCaller() {
  Socket listener;
  Socket client;
  Socket idle;
  QString callerIP;
  int callerPort = 0;
  qintptr request = -1;
  QList<int> refusals;
  // The handler runs on the listener itself and accepts nothing, so the request stays unaccepted
  // when the handler returns.
  QObject::connect(&listener, &Socket::ConnectionRequest, &listener, [&](qintptr id) {
    request = id;
    callerIP = listener.RemoteHostIP();
    callerPort = listener.RemotePort();
    refusals << listener.Accept(id);                 // not in state 0
    // A live handle is refused because it did not come from a ConnectionRequest.
    refusals << idle.Accept(client.SocketHandle());  // a handle, but not a request
  });
  QCOMPARE(listener.Listen(), 0);
  QSignalSpy closed(&client, &Socket::CloseSckEvent);
  QCOMPARE(client.Connect(QStringLiteral("127.0.0.1"), listener.LocalPort()), 0);
  // An unaccepted request is closed, and the caller sees this as a CloseSckEvent that leaves it in
  // kClosing until its own CloseSck.
  QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, kWait);
  QCOMPARE(client.State(), int(Socket::kClosing));
  QCOMPARE(refusals, (QList<int>{Socket::kInvalidAtState, Socket::kWrongProtocolOrState}));
  QCOMPARE(callerIP, QStringLiteral("127.0.0.1"));
  QCOMPARE(callerPort, client.LocalPort());
  QCOMPARE(listener.RemoteHostIP(), QString());  // the caller's details were for the event only
  QCOMPARE(listener.State(), int(Socket::kListening));
  // The request id is only valid during its event; accepting it later fails in the same way as a
  // foreign handle.
  QCOMPARE(idle.Accept(request), int(Socket::kWrongProtocolOrState));  // expired with its event
  QCOMPARE(idle.State(), int(Socket::kClosed));
  client.CloseSck();
  QCOMPARE(client.State(), int(Socket::kClosed));
}

void SocketTest::acceptTakesOverWhatAlreadyArrived() {
  Socket listener;
  Socket client;
  Socket server;
  QStringList log;
  int acceptResult = -1;
  int arrivalsDuringAccept = -1;
  QObject::connect(&server, &Socket::DataArrival, &server, [&](int total) {
    QString text;
    server.GetData(text);
    log << QStringLiteral("data %1 %2").arg(total).arg(text);
  });
  QObject::connect(&server, &Socket::CloseSckEvent, &server,
                   [&] { log << QStringLiteral("close"); });
  // The client writes and closes before Accept is called, so the accepted end must pick up both
  // the bytes and the close that are already waiting.
  QObject::connect(&listener, &Socket::ConnectionRequest, &listener, [&](qintptr id) {
    // The caller writes and hangs up while its request waits.
    if (!QTest::qWaitFor([&] { return client.State() == Socket::kConnected; }, kWait)) return;
    client.SendData(QStringLiteral("early|"));
    client.CloseSck();
    QTest::qWait(50);
    // Accept raises no events itself: arrivalsDuringAccept is read right after it and must be 0.
    // The data and the close come later, in that order.
    acceptResult = server.Accept(id);
    arrivalsDuringAccept = int(log.size());
  });
  QCOMPARE(listener.Listen(), 0);
  QCOMPARE(client.Connect(QStringLiteral("127.0.0.1"), listener.LocalPort()), 0);
  QTRY_COMPARE_WITH_TIMEOUT(
      log, (QStringList{QStringLiteral("data 6 early|"), QStringLiteral("close")}), kWait);
  QCOMPARE(acceptResult, 0);
  QCOMPARE(arrivalsDuringAccept, 0);
  // A close by the peer leaves the accepted end in kClosing; only its own CloseSck releases the
  // handle.
  QCOMPARE(server.State(), int(Socket::kClosing));
  QVERIFY(server.SocketHandle() != -1);  // still the key of the connection until CloseSck
  server.CloseSck();
  QCOMPARE(server.SocketHandle(), qintptr(-1));
}

void SocketTest::dataSentWithTheCloseArrivesFirst() {
  Link link;
  QVERIFY(Open(link));
  QStringList log;
  // The data may come in several DataArrival events, so the test joins everything logged before
  // "close" rather than expect one piece.
  QObject::connect(&link.client, &Socket::DataArrival, &link.client, [&] {
    QString text;
    link.client.GetData(text);
    log << text;
  });
  QObject::connect(&link.client, &Socket::CloseSckEvent, &link.client, [&] {
    log << QStringLiteral("close");
    link.client.CloseSck();
  });
  QCOMPARE(link.server.SendData(QStringLiteral("bye:quit|")), 0);
  // CloseSck is immediate on the closing side: the state is kClosed and the remote address is
  // cleared before any event runs, yet the bytes queued just before still reach the peer ahead of
  // the close.
  link.server.CloseSck();
  QCOMPARE(link.server.State(), int(Socket::kClosed));
  QCOMPARE(link.server.RemoteHostIP(), QString());
  QTRY_VERIFY_WITH_TIMEOUT(log.endsWith(QStringLiteral("close")), kWait);
  QCOMPARE(log.mid(0, log.size() - 1).join(QString()), QStringLiteral("bye:quit|"));
  QCOMPARE(link.client.State(), int(Socket::kClosed));
}

void SocketTest::refusedConnectIsAnErrorEvent() {
  // FreePort returns 0 when it cannot listen, which is why the port is checked before use.
  const int port = FreePort();
  QVERIFY(port > 0);
  Socket client;
  QList<int> statesAtError;
  QObject::connect(&client, &Socket::ErrorEvent, &client, [&] { statesAtError << client.State(); });
  QSignalSpy errors(&client, &Socket::ErrorEvent);
  // A refused connection is not reported by Connect, which returns 0 and leaves kConnecting; the
  // refusal arrives later as one ErrorEvent carrying code, description and source.
  QCOMPARE(client.Connect(QStringLiteral("127.0.0.1"), port), 0);
  QCOMPARE(client.State(), int(Socket::kConnecting));
  QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, kWait);
  QCOMPARE(errors.first(), (QList<QVariant>{10061, QStringLiteral("Connection refused."),
                                            QStringLiteral("CSocketMaster.PostSocket")}));
  // The state is already kError when the handler runs.
  QCOMPARE(statesAtError, QList<int>{Socket::kError});
  // In kError, Connect is refused until CloseSck puts the socket back in kClosed.
  QCOMPARE(client.Connect(QStringLiteral("127.0.0.1"), port), int(Socket::kInvalidAtState));
  client.CloseSck();
  QCOMPARE(client.State(), int(Socket::kClosed));
}

// Numbers outside 1 to 65535 give kBadArgument. Text that is not wholly a number, including the
// empty string and "80x", gives kUnsupportedType.
void SocketTest::badPortsAreRefused_data() {
  QTest::addColumn<QString>("port");
  QTest::addColumn<int>("error");
  QTest::newRow("zero") << "0" << int(Socket::kBadArgument);
  QTest::newRow("above the range") << "65536" << int(Socket::kBadArgument);
  QTest::newRow("negative") << "-1" << int(Socket::kBadArgument);
  QTest::newRow("letters") << "abc" << int(Socket::kUnsupportedType);
  QTest::newRow("empty") << "" << int(Socket::kUnsupportedType);
  QTest::newRow("number and text") << "80x" << int(Socket::kUnsupportedType);
}

void SocketTest::badPortsAreRefused() {
  QFETCH(QString, port);
  QFETCH(int, error);
  Socket client;
  // A rejected port fails before any socket is made, so the state stays kClosed and there is no
  // handle.
  QCOMPARE(client.Connect(QStringLiteral("127.0.0.1"), port), error);
  QCOMPARE(client.State(), int(Socket::kClosed));
  QCOMPARE(client.SocketHandle(), qintptr(-1));
}

void SocketTest::operationsCheckTheState() {
  Socket fresh;
  // CloseSck on a socket that was never opened changes nothing and raises nothing.
  fresh.CloseSck();  // never opened: nothing happens
  QCOMPARE(fresh.State(), int(Socket::kClosed));
  QCOMPARE(fresh.SocketHandle(), qintptr(-1));
  QCOMPARE(fresh.Connect(QStringLiteral("127.0.0.1"), 0), int(Socket::kBadArgument));
  QCOMPARE(fresh.Connect(QStringLiteral("127.0.0.1"), 65536), int(Socket::kBadArgument));
  QCOMPARE(fresh.Connect(QString(), 80), int(Socket::kCannotAssignAddress));
  QCOMPARE(fresh.Connect(QStringLiteral("0.0.0.0"), 80), int(Socket::kCannotAssignAddress));
  QCOMPARE(fresh.SetLocalPort(65536), int(Socket::kBadArgument));
  QCOMPARE(fresh.SetLocalPort(-1), int(Socket::kBadArgument));
  QCOMPARE(fresh.SetRemotePort(70000), int(Socket::kBadArgument));
  // Sending or reading while closed gives kWrongProtocolOrState, and the state does not change.
  QCOMPARE(fresh.SendData(QStringLiteral("x|")), int(Socket::kWrongProtocolOrState));
  QString text;
  QCOMPARE(fresh.GetData(text), int(Socket::kWrongProtocolOrState));
  QCOMPARE(fresh.State(), int(Socket::kClosed));

  Socket listener;
  QCOMPARE(listener.Listen(), 0);
  // While listening, calls that would reconfigure or reopen the socket give kInvalidAtState.
  // Sending gives kWrongProtocolOrState, as on a closed socket.
  QCOMPARE(listener.Listen(), int(Socket::kInvalidAtState));
  QCOMPARE(listener.Connect(QStringLiteral("127.0.0.1"), 80), int(Socket::kInvalidAtState));
  QCOMPARE(listener.Bind(), int(Socket::kInvalidAtState));
  QCOMPARE(listener.SetLocalPort(1234), int(Socket::kInvalidAtState));
  QCOMPARE(listener.SetProtocol(Socket::kUdp), int(Socket::kInvalidAtState));
  QCOMPARE(listener.SetRemoteHost(QStringLiteral("x")), int(Socket::kInvalidAtState));
  QCOMPARE(listener.SendData(QStringLiteral("x|")), int(Socket::kWrongProtocolOrState));
  // A negative length is a bad argument even where no data could be read.
  QCOMPARE(listener.GetData(text, -2), int(Socket::kBadArgument));

  QCOMPARE(Socket::ErrorDescription(40020), QStringLiteral("Invalid operation at current state"));
  QCOMPARE(Socket::ErrorDescription(11001), QStringLiteral("Host not found."));
  // A code missing from the description table maps to a fixed fallback text.
  QCOMPARE(Socket::ErrorDescription(12345), QStringLiteral("Unknown error."));
}

void SocketTest::emptySendRaisesNothing() {
  Link link;
  QVERIFY(Open(link));
  QSignalSpy completed(&link.client, &Socket::SendComplete);
  QSignalSpy progress(&link.client, &Socket::SendProgress);
  // Empty sends, as text or as bytes, return 0 and raise neither SendProgress nor SendComplete.
  QCOMPARE(link.client.SendData(QString()), 0);
  QCOMPARE(link.client.SendData(QByteArray()), 0);
  // A real send behind the empty ones: its completion must be the only one.
  QCOMPARE(link.client.SendData(QStringLiteral("x|")), 0);
  QTRY_COMPARE_WITH_TIMEOUT(link.server.BytesReceived(), 2, kWait);
  QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, kWait);
  QCOMPARE(progress.count(), 1);
  QCOMPARE(progress.first(), (QList<QVariant>{qint64(2), qint64(0)}));
}

void SocketTest::megabyteSendCompletes() {
  Link link;
  QVERIFY(Open(link));
  QByteArray payload(1 << 20, Qt::Uninitialized);
  // The values stay in 0..250 and repeat every 251 bytes. That period does not divide 1 MiB, so a
  // lost, doubled or reordered chunk changes the bytes at that place and fails the comparison.
  for (qsizetype i = 0; i < payload.size(); ++i) payload[i] = char(i * 7 % 251);
  QByteArray received;
  QObject::connect(&link.server, &Socket::DataArrival, &link.server, [&] {
    QByteArray part;
    link.server.GetData(part);
    received += part;
  });
  QSignalSpy completed(&link.client, &Socket::SendComplete);
  QSignalSpy progress(&link.client, &Socket::SendProgress);
  QCOMPARE(link.client.SendData(payload), 0);
  // The payload arrives over many DataArrival events, each drained with GetData; the wait is four
  // times kWait to allow for the size.
  QTRY_COMPARE_WITH_TIMEOUT(received.size(), payload.size(), 4 * kWait);
  QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, kWait);
  QCOMPARE(received, payload);
  QCOMPARE(progress.last(), (QList<QVariant>{qint64(payload.size()), qint64(0)}));
  for (const QList<QVariant>& step : progress) {
    // Every SendProgress step keeps the rule sent + remaining = total, not only the last one.
    QCOMPARE(step.at(0).toLongLong() + step.at(1).toLongLong(), qint64(payload.size()));
  }
}

void SocketTest::unsentBacklogIsCapped() {
  // A listener that never accepts, with a tiny receive buffer: nothing sent to it is read.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int size = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  QVERIFY(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
  QVERIFY(::listen(fd, 1) == 0);
  // Binding to port 0 lets the system choose the port, and getsockname reads it back.
  QVERIFY(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0);

  Socket client;
  QSignalSpy errors(&client, &Socket::ErrorEvent);
  QCOMPARE(client.Connect(QStringLiteral("127.0.0.1"), ntohs(address.sin_port)), 0);
  QTRY_COMPARE_WITH_TIMEOUT(client.State(), int(Socket::kConnected), kWait);
  const QByteArray chunk(64 * 1024, 'z');
  int result = 0, chunks = 0;
  // Events are run after each 64 KiB chunk so the socket can pass what it holds to the kernel; the
  // loop stops at the first nonzero result or at 256 chunks, 16 MiB.
  for (; chunks < 256 && result == 0; ++chunks) {  // at most 16 MB
    result = client.SendData(chunk);
    QCoreApplication::processEvents();
  }
  // When the unsent backlog passes its cap, SendData itself returns kNoBufferSpace. Fewer than 128
  // chunks means fewer than 8 MiB were taken before that.
  QCOMPARE(result, int(Socket::kNoBufferSpace));
  QVERIFY2(chunks < 128, qPrintable(QString::number(chunks)));  // a megabyte and the kernels' share
  // The failure moves the socket to kError at once, and later sends are refused. The ErrorEvent
  // for it comes from the event loop, once.
  QCOMPARE(client.State(), int(Socket::kError));
  QCOMPARE(client.SendData(chunk), int(Socket::kWrongProtocolOrState));
  QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, kWait);
  QCOMPARE(errors.first().at(0).toInt(), 10055);
  QCOMPARE(errors.first().at(1).toString(), QStringLiteral("No buffer space available."));
  QCOMPARE(errors.first().at(2).toString(), QStringLiteral("CSocketMaster.SendBufferedData"));
  client.CloseSck();
  QCOMPARE(client.State(), int(Socket::kClosed));
  ::close(fd);
}

void SocketTest::closingInsideHandlersIsSafe() {
  // The accepted end hangs up in the middle of a stream, running the event loop around it.
  Link link;
  QVERIFY(Open(link));
  int arrivals = 0;
  // The handler runs the event loop both before and after closing; arrivals stays 1, so no event
  // is delivered for the 49 later chunks once CloseSck has run.
  QObject::connect(&link.server, &Socket::DataArrival, &link.server, [&] {
    ++arrivals;
    QCoreApplication::processEvents();
    link.server.CloseSck();
    QCoreApplication::processEvents();
  });
  QSignalSpy clientClosed(&link.client, &Socket::CloseSckEvent);
  for (int i = 0; i < 50; ++i)
    QCOMPARE(link.client.SendData(QStringLiteral("chunk %1|").arg(i)), 0);
  QTRY_COMPARE_WITH_TIMEOUT(clientClosed.count(), 1, kWait);
  QCOMPARE(arrivals, 1);
  QCOMPARE(link.server.State(), int(Socket::kClosed));
  link.client.CloseSck();

  // A listener that closes itself inside its ConnectionRequest still drops the caller.
  Socket listener;
  Socket caller;
  // Closing the listener inside its own request handler still leaves the request unaccepted, so
  // the caller receives its CloseSckEvent.
  QObject::connect(&listener, &Socket::ConnectionRequest, &listener, [&] {
    QCoreApplication::processEvents();
    listener.CloseSck();
    QCoreApplication::processEvents();
  });
  QCOMPARE(listener.Listen(), 0);
  QSignalSpy callerClosed(&caller, &Socket::CloseSckEvent);
  QCOMPARE(caller.Connect(QStringLiteral("127.0.0.1"), listener.LocalPort()), 0);
  QTRY_COMPARE_WITH_TIMEOUT(callerClosed.count(), 1, kWait);
  QCOMPARE(listener.State(), int(Socket::kClosed));
  QCOMPARE(listener.RemoteHostIP(), QString());

  // A client that closes inside its Connect event and inside a refused connect's ErrorEvent.
  Socket quitter;
  // The same object is closed inside ConnectEvent and then reused. Inside ErrorEvent for a port no
  // one listens on, the close also brings it back to kClosed.
  QObject::connect(&quitter, &Socket::ConnectEvent, &quitter, [&] { quitter.CloseSck(); });
  QObject::connect(&quitter, &Socket::ErrorEvent, &quitter, [&] { quitter.CloseSck(); });
  Socket target;
  QCOMPARE(target.Listen(), 0);
  QCOMPARE(quitter.Connect(QStringLiteral("127.0.0.1"), target.LocalPort()), 0);
  QTRY_COMPARE_WITH_TIMEOUT(quitter.State(), int(Socket::kClosed), kWait);
  const int port = FreePort();
  QCOMPARE(quitter.Connect(QStringLiteral("127.0.0.1"), port), 0);
  QTRY_COMPARE_WITH_TIMEOUT(quitter.State(), int(Socket::kClosed), kWait);
}

void SocketTest::udpDatagramsRoundTrip() {
  Socket receiver;
  // The protocol must be set while closed. Bind with port 0 lets the system pick a port, and the
  // socket moves straight to kOpen, since UDP has no connection.
  QCOMPARE(receiver.SetProtocol(Socket::kUdp), 0);
  QCOMPARE(receiver.Bind(0, QStringLiteral("127.0.0.1")), 0);
  QCOMPARE(receiver.State(), int(Socket::kOpen));
  QVERIFY(receiver.LocalPort() > 0);

  QByteArray request;
  int announced = -1;
  int tooShort = -1;
  QObject::connect(&receiver, &Socket::DataArrival, &receiver, [&](int size) {
    announced = size;
    QByteArray nothing;
    // A length of 0 is shorter than the datagram, so GetData fails with kMessageTooLong; the
    // datagram is still there for the full read that follows.
    tooShort = receiver.GetData(nothing, 0);
    receiver.GetData(request);
    // Answer whoever sent it.
    receiver.SetRemoteHost(receiver.RemoteHostIP());
    receiver.SetRemotePort(receiver.RemotePort());
    receiver.SendData(QString::fromUtf8("odgovor čž"));
  });

  // Setting the remote host and port is enough; SendData opens the socket and gives it a local
  // port, which the receiver later sees as RemotePort.
  Socket sender;  // never bound: the first send opens it
  QCOMPARE(sender.SetProtocol(Socket::kUdp), 0);
  QCOMPARE(sender.SetRemoteHost(QStringLiteral("127.0.0.1")), 0);
  QCOMPARE(sender.SetRemotePort(receiver.LocalPort()), 0);
  QSignalSpy replies(&sender, &Socket::DataArrival);
  QString reply;
  QObject::connect(&sender, &Socket::DataArrival, &sender, [&] {
    QString peeked;
    // PeekData leaves the datagram in place, so the GetData after it returns the same text.
    sender.PeekData(peeked);
    sender.GetData(reply);
    if (peeked != reply) reply = QStringLiteral("peek and read differ");
  });
  QCOMPARE(sender.SendData(QStringLiteral("M-SEARCH * HTTP/1.1\r\n\r\n")), 0);
  QCOMPARE(sender.State(), int(Socket::kOpen));
  QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, kWait);
  QCOMPARE(request, QByteArray("M-SEARCH * HTTP/1.1\r\n\r\n"));
  QCOMPARE(announced, request.size());
  QCOMPARE(tooShort, int(Socket::kMessageTooLong));
  QCOMPARE(receiver.RemoteHostIP(), QStringLiteral("127.0.0.1"));
  QCOMPARE(receiver.RemotePort(), sender.LocalPort());
  // "odgovor čž" is ten characters and arrives as ten bytes, one per character.
  QCOMPARE(replies.first().at(0).toInt(), 10);
  QCOMPARE(reply, QString::fromUtf8("odgovor čž"));
  QCOMPARE(sender.RemotePort(), receiver.LocalPort());
  QCOMPARE(sender.BytesReceived(), 0);
}

void SocketTest::udpUnreadDatagramIsDropped() {
  Socket receiver;
  QCOMPARE(receiver.SetProtocol(Socket::kUdp), 0);
  QCOMPARE(receiver.Bind(0, QStringLiteral("127.0.0.1")), 0);
  QList<int> sizes;
  QStringList read;
  // A datagram the handler leaves unread is dropped when the handler returns. It is not kept for
  // the next arrival: sizes show both datagrams, but only "second" is read, and nothing is left
  // waiting afterwards.
  QObject::connect(&receiver, &Socket::DataArrival, &receiver, [&](int size) {
    sizes << size;
    if (size == 5) return;  // left unread
    QString text;
    receiver.GetData(text);
    read << text;
  });
  Socket sender;
  QCOMPARE(sender.SetProtocol(Socket::kUdp), 0);
  // For UDP, Connect only sets the remote address and opens the socket: the state is kOpen at
  // once, with no handshake and no ConnectEvent wait.
  QCOMPARE(sender.Connect(QStringLiteral("127.0.0.1"), receiver.LocalPort()), 0);
  QCOMPARE(sender.State(), int(Socket::kOpen));
  QCOMPARE(sender.SendData(QStringLiteral("first")), 0);
  QCOMPARE(sender.SendData(QStringLiteral("second")), 0);
  QTRY_COMPARE_WITH_TIMEOUT(sizes, (QList<int>{5, 6}), kWait);
  QCOMPARE(read, QStringList{QStringLiteral("second")});
  QCOMPARE(receiver.BytesReceived(), 0);
}

// The test runs with a QCoreApplication and no GUI; its event loop carries every socket event
// above.
QTEST_GUILESS_MAIN(SocketTest)
#include "SocketTest.moc"
