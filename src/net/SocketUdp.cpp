// The socket as a UDP endpoint: binding, the datagram events, reading and sending datagrams.
#include <QHostInfo>
#include <QMetaObject>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QPointer>
#include <QUdpSocket>

#include "net/Socket.h"
#include "net/SocketPrivate.h"

namespace zokdorv::net {

using namespace socket_private;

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

int Socket::TakeDatagram(QByteArray& data, int maxLength, bool remove) {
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

}  // namespace zokdorv::net
