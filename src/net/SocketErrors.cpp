// The socket's error numbers: Qt's socket errors mapped onto them, and their descriptions.
#include <QHash>

#include "net/Socket.h"

namespace zokdorv::net {

// Looks Qt's error up in a static table built on the first call. A Qt error the table does not
// list, such as UnknownSocketError or ProxyConnectionRefusedError, becomes 10053 (connection
// aborted).
int Socket::ErrorNumber(QAbstractSocket::SocketError error) {
  using E = QAbstractSocket::SocketError;
  // RemoteHostClosedError becomes 10054, but while connected OnTcpError treats it as the peer's
  // close, so the owner sees 10054 only during resolving or connecting. 10013, 10055, 10047 and
  // 10036 are written as plain numbers here, and ErrorDescription has texts for them.
  static const QHash<E, int> numbers = {
      {E::ConnectionRefusedError, kConnectionRefused},
      {E::RemoteHostClosedError, kConnectionReset},
      {E::HostNotFoundError, kHostNotFound},
      {E::SocketAccessError, 10013},
      {E::SocketResourceError, 10055},
      {E::SocketTimeoutError, kTimedOut},
      {E::DatagramTooLargeError, kMessageTooLong},
      {E::NetworkError, kNoRouteToHost},
      {E::AddressInUseError, kAddressInUse},
      {E::SocketAddressNotAvailableError, kCannotAssignAddress},
      {E::UnsupportedSocketOperationError, 10047},
      {E::TemporaryError, kWouldBlock},
      {E::UnfinishedSocketOperationError, 10036},
  };
  // QHash::value hands back the second argument when the key is absent, so the result is never 0.
  return numbers.value(error, kConnectionAborted);
}

// RaiseError and FailSending take the text from here, so every ErrorEvent carries the description
// that matches its number. This table holds both the component's own numbers (7, 40006, 40014,
// 40018, 40020) and the standard socket numbers.
QString Socket::ErrorDescription(int number) {
  static const QHash<int, QString> texts = {
      {kOutOfMemory, QStringLiteral("Out of memory")},
      {kWrongProtocolOrState,
       QStringLiteral(
           "Wrong protocol or connection state for the requested transaction or request")},
      {kBadArgument,
       QStringLiteral("The argument passed to a function was not in the correct format "
                      "or in the specified range.")},
      {kUnsupportedType, QStringLiteral("Unsupported variant type.")},
      {kInvalidAtState, QStringLiteral("Invalid operation at current state")},
      {10004, QStringLiteral("Interrupted function call.")},
      {10009, QStringLiteral("Bad file descriptor.")},
      {10013, QStringLiteral("Permission denied.")},
      {10014, QStringLiteral("Bad address.")},
      {10022, QStringLiteral("Invalid argument.")},
      {10024, QStringLiteral("Too many open files.")},
      {10035, QStringLiteral("Resource temporarily unavailable.")},
      {10036, QStringLiteral("Operation now in progress.")},
      {10037, QStringLiteral("Operation already in progress.")},
      {10038, QStringLiteral("Socket operation on nonsocket.")},
      {10039, QStringLiteral("Destination address required.")},
      {10040, QStringLiteral("Message too long.")},
      {10041, QStringLiteral("Protocol wrong type for socket.")},
      {10042, QStringLiteral("Bad protocol option.")},
      {10043, QStringLiteral("Protocol not supported.")},
      {10044, QStringLiteral("Socket type not supported.")},
      {10045, QStringLiteral("Operation not supported.")},
      {10046, QStringLiteral("Protocol family not supported.")},
      {10047, QStringLiteral("Address family not supported by protocol family.")},
      {10048, QStringLiteral("Address already in use.")},
      {10049, QStringLiteral("Cannot assign requested address.")},
      {10050, QStringLiteral("Network is down.")},
      {10051, QStringLiteral("Network is unreachable.")},
      {10052, QStringLiteral("Network dropped connection on reset.")},
      {10053, QStringLiteral("Software caused connection abort.")},
      {10054, QStringLiteral("Connection reset by peer.")},
      {10055, QStringLiteral("No buffer space available.")},
      {10056, QStringLiteral("Socket is already connected.")},
      {10057, QStringLiteral("Socket is not connected.")},
      {10058, QStringLiteral("Cannot send after socket shutdown.")},
      {10060, QStringLiteral("Connection timed out.")},
      {10061, QStringLiteral("Connection refused.")},
      {10064, QStringLiteral("Host is down.")},
      {10065, QStringLiteral("No route to host.")},
      {10067, QStringLiteral("Too many processes.")},
      {10091, QStringLiteral("Network subsystem is unavailable.")},
      {10101, QStringLiteral("Graceful shutdown in progress.")},
      {10109, QStringLiteral("Class type not found.")},
      {11001, QStringLiteral("Host not found.")},
      {11002, QStringLiteral("Nonauthoritative host not found.")},
      {11003, QStringLiteral("This is a nonrecoverable error.")},
      {11004, QStringLiteral("Valid name, no data record of requested type.")},
  };
  // Any number not listed, 0 included, reads "Unknown error.".
  return texts.value(number, QStringLiteral("Unknown error."));
}

}  // namespace zokdorv::net
