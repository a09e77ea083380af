// Socket: the event-driven TCP/UDP socket object every network connection of the game uses.
// One object plays every role; its implementation is split by role across the Socket*.cpp files.
#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QHostInfo;
class QTcpServer;
class QTcpSocket;
class QUdpSocket;

namespace zokdorv::net {

// Wraps Qt's sockets behind the numbered states, error numbers and events the game is written
// against. All events are raised on the owner's thread; a handler may run the event loop
// (QCoreApplication::processEvents) and may call CloseSck on any socket, this one included.
class Socket : public QObject {
  Q_OBJECT

 public:
  enum StateValue {
    kClosed = 0,
    kOpen = 1,
    kListening = 2,
    kResolving = 4,
    kResolved = 5,
    kConnecting = 6,
    kConnected = 7,
    kClosing = 8,
    kError = 9
  };
  enum ProtocolValue { kTcp = 0, kUdp = 1 };

  // The component's own error numbers; the others are the standard socket error numbers.
  enum ErrorValue {
    kOutOfMemory = 7,
    kWrongProtocolOrState = 40006,
    kBadArgument = 40014,
    kUnsupportedType = 40018,
    kInvalidAtState = 40020,
    kWouldBlock = 10035,
    kMessageTooLong = 10040,
    kAddressInUse = 10048,
    kCannotAssignAddress = 10049,
    kConnectionAborted = 10053,
    kNoBufferSpace = 10055,
    kConnectionReset = 10054,
    kTimedOut = 10060,
    kConnectionRefused = 10061,
    kNoRouteToHost = 10065,
    kHostNotFound = 11001
  };

  // A connection whose peer leaves this much of what we sent unread fails with 10055 ("No
  // buffer space available.") and the Error event: we would otherwise keep all of it.
  static constexpr qint64 kMaxUnsentBytes = 1 << 20;
  // What Qt reads ahead of the owner: beyond it the peer waits, instead of our memory growing
  // with everything it sends while a handler is busy.
  static constexpr qint64 kReadAheadBytes = 64 * 1024;
  // What the owner may leave unread here before the socket stops reading from Qt's buffer.
  static constexpr qint64 kReceiveBufferBytes = 2 * kReadAheadBytes;

  explicit Socket(QObject* parent = nullptr);
  ~Socket() override;

  int State() const;
  qintptr SocketHandle() const;  // -1 while there is none
  // Changes with every CloseSck: an event raised before it belongs to a connection that is gone.
  quint64 Generation() const { return generation_; }

  // Setters return 0 or the error number: 40020 unless the state is 0 (the remote fields of a
  // UDP socket may change at any time), 40014 for a value out of range.
  int Protocol() const;
  int SetProtocol(int protocol);
  // While a socket is bound, the port actually in use; otherwise the port the owner set.
  int LocalPort() const;
  int SetLocalPort(int port);
  QString LocalIP() const;
  QString LocalHostName() const;
  QString RemoteHost() const;
  int SetRemoteHost(const QString& host);
  QString RemoteHostIP() const;
  int RemotePort() const;
  int SetRemotePort(int port);

  QString Tag;

  // TCP: the bytes waiting in the receive buffer; UDP: the size of the next datagram.
  int BytesReceived() const;

  // Operations return 0 on success or the error number they raise.
  int Accept(qintptr requestId);
  int Bind(int localPort = 0, const QString& localAddress = QString());
  void CloseSck();
  int Connect(const QString& remoteHost, const QString& remotePort);
  int Connect(const QString& remoteHost, int remotePort);
  int Connect();
  // TCP reads while connected and, after the peer closed, until CloseSck; UDP reads the datagram
  // being announced (or the next waiting one) and sets RemoteHostIP/RemotePort to its sender.
  // maxLength -1 takes everything, another negative one is 40014.
  int GetData(QString& data, int maxLength = -1);
  int GetData(QByteArray& data, int maxLength = -1);
  int PeekData(QString& data, int maxLength = -1);
  int PeekData(QByteArray& data, int maxLength = -1);
  int Listen();
  int SendData(const QString& text);
  int SendData(const QByteArray& bytes);
  int SendData(const char* text);  // UTF-8 source text; keeps literals from being ambiguous

  // How a host name becomes addresses: Qt's resolver unless set (a test hands in one that never
  // answers). `done` runs later on this thread, and never once `context` is gone.
  using NameLookup =
      std::function<void(const QString& name, QObject* context, std::function<void(const QHostInfo&)> done)>;
  void SetNameLookup(NameLookup lookup) { nameLookup_ = std::move(lookup); }
  // A name lookup still unanswered after this many milliseconds fails as a host not found
  // (11001), so a resolver that does not answer cannot hold a connection for its own time-out;
  // 0 waits as long as the resolver does.
  void SetLookupLimit(int ms) { lookupLimitMs_ = ms; }

  static QString ErrorDescription(int number);
  static int ErrorNumber(QAbstractSocket::SocketError error);

 signals:
  void CloseSckEvent();
  void ConnectEvent();
  void ConnectionRequest(qintptr requestId);
  void DataArrival(int totalBytes);
  void ErrorEvent(int number, const QString& description, const QString& source);
  void SendComplete();
  void SendProgress(qint64 bytesSent, qint64 bytesRemaining);

 private:
  // Reading (Socket.cpp); the roles below each fill in their half.
  int TakeData(QByteArray& data, int maxLength, bool remove);
  // TCP client (SocketTcpClient.cpp).
  void StartConnecting(const QHostAddress& address);
  void OnHostFound(const QHostInfo& info);
  void LimitLookup(quint64 generation);
  void OnConnected(QTcpSocket* socket);
  // TCP server (SocketTcpServer.cpp).
  void OnNewConnection(QTcpServer* server);
  // A TCP connection of either role (SocketTcpStream.cpp).
  QTcpSocket* NewTcpSocket();
  void AttachTcp(QTcpSocket* socket);
  void OnTcpError(QTcpSocket* socket, QAbstractSocket::SocketError error);
  void OnBytesWritten(QTcpSocket* socket);
  // Moves readable bytes into the buffer and announces them; false when a handler closed or
  // otherwise changed this socket meanwhile.
  bool ReceiveAvailable();
  void PeerClosed();
  void RaiseError(int number, const QString& operation);
  // The send buffer is full: state 9 now, the Error event once the caller's code is done.
  void FailSending();
  int TakeBuffered(QByteArray& data, int maxLength, bool remove);
  // UDP (SocketUdp.cpp).
  int OpenUdp(const QHostAddress& address, int port);
  void OnDatagrams(QUdpSocket* socket);
  int TakeDatagram(QByteArray& data, int maxLength, bool remove);
  int SendDatagram(const QByteArray& bytes);

  int state_ = kClosed;
  int protocol_ = kTcp;
  int localPort_ = 0;  // as the owner set it
  int boundPort_ = 0;  // in use while a socket is bound, else 0
  QHostAddress bindAddress_{QHostAddress::AnyIPv4};
  QString localIP_;
  QString remoteHost_;
  QString remoteHostIP_;
  int remotePort_ = 0;
  qintptr handle_ = -1;

  QPointer<QTcpSocket> tcp_;
  QPointer<QTcpServer> server_;
  QPointer<QUdpSocket> udp_;
  int lookupId_ = -1;
  NameLookup nameLookup_;
  int lookupLimitMs_ = 0;

  // Bumped by every CloseSck, so code that raised an event can tell that the handler closed
  // the connection it was working on.
  quint64 generation_ = 0;

  QByteArray receiveBuffer_;
  bool announcePending_ = false;  // buffered bytes not yet announced by DataArrival
  qint64 handedOver_ = 0;         // bytes given to SendData since the send buffer was last empty

  QNetworkDatagram datagram_;  // the datagram being announced by DataArrival
  bool hasDatagram_ = false;
  bool inDatagramEvent_ = false;
};

}  // namespace zokdorv::net
