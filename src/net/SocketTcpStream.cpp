// A TCP connection of the socket, made by Connect or Accept: receiving, sending, the peer's
// close and the connection's errors.
#include <QMetaObject>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>

#include <algorithm>

#include "config/TextFile.h"
#include "net/Socket.h"
#include "net/SocketPrivate.h"

namespace zokdorv::net {

using namespace socket_private;

QTcpSocket* Socket::NewTcpSocket() {
  auto* socket = new QTcpSocket(this);
  socket->setProxy(QNetworkProxy::NoProxy);
  return socket;
}

void Socket::AttachTcp(QTcpSocket* socket) {
  socket->setReadBufferSize(kReadAheadBytes);
  connect(socket, &QAbstractSocket::connected, this, [this, socket] {
    SignalScope scope;
    OnConnected(socket);
  });
  connect(socket, &QIODevice::readyRead, this, [this, socket] {
    SignalScope scope;
    if (socket == tcp_ && state_ == kConnected) ReceiveAvailable();
  });
  connect(socket, &QIODevice::bytesWritten, this, [this, socket] {
    SignalScope scope;
    OnBytesWritten(socket);
  });
  connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
    SignalScope scope;
    if (socket == tcp_) PeerClosed();
  });
  connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
    SignalScope scope;
    OnTcpError(socket, error);
  });
}

void Socket::OnTcpError(QTcpSocket* socket, QAbstractSocket::SocketError error) {
  if (socket != tcp_) return;
  if (state_ >= kResolving && state_ <= kConnecting) {
    RaiseError(ErrorNumber(error), kNotification);
    return;
  }
  if (state_ != kConnected) return;
  if (error == QAbstractSocket::RemoteHostClosedError) {
    PeerClosed();
    return;
  }
  // What arrived before the failure is still the owner's.
  if (!ReceiveAvailable() || state_ != kConnected) return;
  RaiseError(ErrorNumber(error), kNotification);
}

void Socket::RaiseError(int number, const QString& operation) {
  state_ = kError;
  emit ErrorEvent(number, ErrorDescription(number), kSourcePrefix + operation);
}

// ---- Receiving ----

bool Socket::ReceiveAvailable() {
  const QPointer<Socket> self(this);
  const quint64 generation = generation_;
  // Qt raises no readyRead for bytes that arrive while a handler of this one runs the event
  // loop, so keep going until nothing is left.
  for (;;) {
    // What the owner has not taken yet is bounded too: its handlers may wait their turn, and
    // meanwhile the peer waits instead of our memory growing.
    if (tcp_ && tcp_->bytesAvailable() > 0 && receiveBuffer_.size() < kReceiveBufferBytes) {
      receiveBuffer_ += tcp_->read(kReceiveBufferBytes - receiveBuffer_.size());
      announcePending_ = true;
    }
    if (!announcePending_) return true;
    announcePending_ = false;
    emit DataArrival(static_cast<int>(receiveBuffer_.size()));
    if (!self || generation != generation_ || state_ != kConnected) return false;
  }
}

void Socket::PeerClosed() {
  if (state_ != kConnected) return;
  // The peer has said all it will: its last bytes (Qt holds at most its read-ahead) are the
  // owner's before the close is.
  if (tcp_ && tcp_->bytesAvailable() > 0) {
    receiveBuffer_ += tcp_->readAll();
    announcePending_ = true;
  }
  if (!ReceiveAvailable() || state_ != kConnected) return;
  state_ = kClosing;
  emit CloseSckEvent();
}

int Socket::TakeBuffered(QByteArray& data, int maxLength, bool remove) {
  // After the peer closed (state 8) the last bytes may still be read.
  if (state_ != kConnected && state_ != kClosing) return kWrongProtocolOrState;
  const qsizetype length =
      maxLength < 0 ? receiveBuffer_.size() : std::min<qsizetype>(maxLength, receiveBuffer_.size());
  data = receiveBuffer_.left(length);
  if (remove) receiveBuffer_.remove(0, length);
  // Bytes that waited in Qt's buffer while ours was full are announced from the event loop:
  // this runs inside the owner's read.
  if (remove && length > 0 && tcp_ && tcp_->bytesAvailable() > 0)
    QMetaObject::invokeMethod(this, [this, generation = generation_] {
      if (generation == generation_ && (state_ == kConnected || state_ == kClosing)) ReceiveAvailable();
    }, Qt::QueuedConnection);
  return 0;
}

// ---- Sending ----

int Socket::SendData(const char* text) { return SendData(QString::fromUtf8(text)); }

int Socket::SendData(const QString& text) { return SendData(EncodeText(text)); }

int Socket::SendData(const QByteArray& bytes) {
  if (protocol_ == kUdp) return SendDatagram(bytes);
  if (state_ != kConnected || !tcp_) return kWrongProtocolOrState;
  if (bytes.isEmpty()) return 0;
  if (tcp_->bytesToWrite() + bytes.size() > kMaxUnsentBytes) {
    FailSending();
    return kNoBufferSpace;
  }
  if (tcp_->write(bytes) != bytes.size()) return ErrorNumber(tcp_->error());
  handedOver_ += bytes.size();
  return 0;
}

void Socket::FailSending() {
  state_ = kError;
  const quint64 generation = generation_;
  QMetaObject::invokeMethod(
      this,
      [this, generation] {
        if (generation != generation_ || state_ != kError) return;
        SignalScope scope;
        emit ErrorEvent(kNoBufferSpace, ErrorDescription(kNoBufferSpace),
                        kSourcePrefix + QStringLiteral("SendBufferedData"));
      },
      Qt::QueuedConnection);
}

void Socket::OnBytesWritten(QTcpSocket* socket) {
  const QPointer<Socket> self(this);
  const quint64 generation = generation_;
  // Bytes written while a handler below runs the event loop raise no second bytesWritten, so
  // look again after every event.
  while (self && generation == generation_ && socket == tcp_ && handedOver_ > 0) {
    const qint64 remaining = tcp_->bytesToWrite();
    const qint64 sent = handedOver_ - remaining;
    if (remaining > 0) {
      emit SendProgress(sent, remaining);
      return;
    }
    handedOver_ = 0;
    emit SendProgress(sent, 0);
    if (!self || generation != generation_) return;
    emit SendComplete();
  }
}

}  // namespace zokdorv::net
