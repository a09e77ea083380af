/*
 * Checks server address text of the form host or host:port. The host is a bracketed IPv6 address,
 * a dotted IPv4 address of four parts, or a host name of letters, digits and hyphens; the port
 * must be 1..65535. The settings helpers read and write only text that passes this check, trimmed.
 */
#include "gameserver/GameServerAddress.h"

#include <QHostAddress>

namespace zokdorv::gameserver {
namespace {

bool IsHostName(const QString& name) {
  // Each label must have 1..63 characters and no hyphen at either end: "a..b" or a trailing dot
  // fails on its empty label.
  if (name.isEmpty() || name.size() > 253) return false;
  for (const QString& label : name.split(QLatin1Char('.'))) {
    if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
      return false;
    for (QChar c : label) {
      const char16_t u = c.unicode();
      const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
      if (!ok) return false;
    }
  }
  return true;
}

std::optional<int> Port(const QString& digits) {
  // One to five ASCII digits valued 1..65535: "0" and "65536" fail, while "00080" gives 80.
  if (digits.isEmpty() || digits.size() > 5) return std::nullopt;
  for (QChar c : digits)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  const int port = digits.toInt();
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

}  // namespace

std::optional<GameServerAddress> ParseGameServerAddress(const QString& text) {
  if (text.isEmpty() || text.size() > kGameServerAddressMaxLength) return std::nullopt;
  GameServerAddress address;
  QString rest;
  if (text.startsWith(QLatin1Char('['))) {
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    if (close < 0) return std::nullopt;
    // "[::1]:8080" gives host "::1" and rest ":8080"; anything after the bracket other than a
    // colon fails below.
    address.host = text.mid(1, close - 1);
    QHostAddress ip;
    // Only hex digits, colons and dots: QHostAddress would also take a scope ("%eth0").
    for (QChar c : address.host)
      if (!c.isDigit() && !QStringLiteral("abcdefABCDEF:.").contains(c)) return std::nullopt;
    if (!ip.setAddress(address.host) || ip.protocol() != QAbstractSocket::IPv6Protocol) return std::nullopt;
    rest = text.mid(close + 1);
  } else {
    // The first colon splits host from port, so an unbracketed "::1" leaves an empty host, which
    // counts as digits and dots and then fails the IPv4 check.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    address.host = colon < 0 ? text : text.left(colon);
    rest = colon < 0 ? QString() : text.mid(colon);
    // Dotted numbers are an IPv4 address or nothing: "1.2.3" or "300.1.1.1" is no host.
    bool allDigitsAndDots = true;
    for (QChar c : address.host) allDigitsAndDots = allDigitsAndDots && (c.isDigit() || c == QLatin1Char('.'));
    if (allDigitsAndDots) {
      QHostAddress ip;
      if (!ip.setAddress(address.host) || ip.protocol() != QAbstractSocket::IPv4Protocol ||
          address.host.count(QLatin1Char('.')) != 3)
        return std::nullopt;
    } else if (!IsHostName(address.host)) {
      return std::nullopt;
    }
  }
  if (rest.isEmpty()) return address;
  if (!rest.startsWith(QLatin1Char(':'))) return std::nullopt;
  const std::optional<int> port = Port(rest.mid(1));
  if (!port) return std::nullopt;
  address.port = *port;
  return address;
}

QString ReadGameServerAddress(QSettings& store) {
  const QString text = store.value(QLatin1String(kGameServerKey)).toString().trimmed();
  // Stored text that does not parse reads as an empty string.
  return ParseGameServerAddress(text) ? text : QString();
}

bool WriteGameServerAddress(QSettings& store, const QString& address) {
  const QString text = address.trimmed();
  // Invalid text returns false and leaves the stored value untouched.
  if (!ParseGameServerAddress(text)) return false;
  store.setValue(QLatin1String(kGameServerKey), text);
  store.sync();
  return true;
}

}  // namespace zokdorv::gameserver
