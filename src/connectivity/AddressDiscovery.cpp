// Address discovery: sorting the computer's addresses, the public-address rule, the lookup page.
#include "connectivity/AddressDiscovery.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QUrl>

#include <algorithm>

#include "config/StoredSettings.h"

namespace zokdorv::connectivity {

namespace {

constexpr char kExternalPageKey[] = "Settings/ExternalIpPage";
constexpr char kBroadcast[] = "255.255.255.255";
constexpr qint64 kNumberCap = 1'000'000'000;  // far above any octet, far below overflow

// The leading decimal number of a text (blanks before it allowed); 0 when it has no digits.
qint64 LeadingNumber(QStringView text) {
  qsizetype i = 0;
  while (i < text.size() && text[i] == QLatin1Char(' ')) ++i;
  qint64 value = 0;
  for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
    value = std::min(value * 10 + (text[i].unicode() - '0'), kNumberCap);
  }
  return value;
}

// "No IP", "Uknown", "Error" and an empty text all fail this; any dotted address but 0.x passes.
bool BeginsWithNonZeroNumber(const QString& text) { return LeadingNumber(text) != 0; }

bool InRange(qint64 value, qint64 low, qint64 high) { return value >= low && value <= high; }

// The IPv4 addresses of the list, as dotted texts, each once, in the order given: the loopback
// ones or the others.
QStringList IPv4Texts(const QList<QHostAddress>& addresses, bool loopback) {
  QStringList texts;
  for (const QHostAddress& address : addresses) {
    bool isIPv4 = false;
    const quint32 raw = address.toIPv4Address(&isIPv4);
    if (!isIPv4 || raw == 0) continue;
    const QHostAddress plain(raw);
    if (plain.isLoopback() == loopback) texts.append(plain.toString());
  }
  texts.removeDuplicates();
  return texts;
}

}  // namespace

bool is_valid_extIP(const QString& address) {
  const QStringList pieces = address.split(QLatin1Char('.'));
  qint64 octet[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4 && i < pieces.size(); ++i) octet[i] = LeadingNumber(pieces[i]);
  const qint64 o1 = octet[0], o2 = octet[1], o3 = octet[2];

  if (!BeginsWithNonZeroNumber(address)) return false;
  if (address == QLatin1String(kBroadcast)) return false;
  if (o1 == 0 || o1 == 10 || o1 == 127) return false;
  if (o1 == 169 && o2 == 254) return false;
  if (o1 == 172 && InRange(o2, 16, 31)) return false;
  if (o1 == 192 && o2 == 0 && o3 == 2) return false;
  if (o1 == 192 && o2 == 88 && o3 == 99) return false;
  if (o1 == 192 && o2 == 168) return false;
  if (o1 == 198 && (o2 == 18 || o2 == 19)) return false;
  if (InRange(o1, 224, 239)) return false;
  return true;
}

bool SortAddresses(AddressSet& set, const std::optional<QStringList>& hostAddresses, const QString& localAddress) {
  if (!hostAddresses) {
    set.InternalIP = set.ExternalIP = set.OtherIPs = QString::fromLatin1(kAddressError);
    return false;
  }
  // The last valid and the last invalid address of the list win.
  QString fallbackInternal;
  for (const QString& address : *hostAddresses) {
    const bool valid = is_valid_extIP(address);
    if (address == localAddress && !valid) set.InternalIP = address;
    if (valid) set.ExternalIP = address;
    else fallbackInternal = address;
  }
  if (is_valid_extIP(localAddress)) set.ExternalIP = localAddress;
  if (!BeginsWithNonZeroNumber(set.InternalIP) && BeginsWithNonZeroNumber(fallbackInternal))
    set.InternalIP = fallbackInternal;
  if (!BeginsWithNonZeroNumber(set.InternalIP)) set.InternalIP = QString::fromLatin1(kNoAddress);
  if (!BeginsWithNonZeroNumber(set.ExternalIP)) set.ExternalIP = QString::fromLatin1(kNoAddress);

  set.OtherIPs.clear();
  for (const QString& address : *hostAddresses) {
    if (address != set.InternalIP && address != set.ExternalIP) set.OtherIPs += address + QStringLiteral("\r\n");
  }
  if (set.OtherIPs.isEmpty()) set.OtherIPs = QString::fromLatin1(kNoAddress);
  return true;
}

std::optional<QStringList> HostAddresses(const QString& hostName, const QList<QHostAddress>& interfaceAddresses) {
  if (hostName.isEmpty()) return std::nullopt;
  // A loopback address beside others is no address another player can reach.
  QStringList addresses = IPv4Texts(interfaceAddresses, false);
  if (addresses.isEmpty()) addresses = IPv4Texts(interfaceAddresses, true);
  if (addresses.isEmpty()) return std::nullopt;
  return addresses;
}

std::optional<QStringList> HostAddresses() {
  // The interfaces, not a lookup of the host name: many systems resolve their own name to
  // loopback only, and a lookup that goes to a name server would hold the window while it waits.
  return HostAddresses(QHostInfo::localHostName(), QNetworkInterface::allAddresses());
}

bool IPcheckControl::checkIPs(const QString& localAddress) {
  // One lookup serves both the sorting and the list of other addresses.
  return SortAddresses(set_, source_ ? source_() : std::nullopt, localAddress);
}

QString ExternalAddressPage(QSettings& store) {
  const QString stored = store.value(QLatin1String(kExternalPageKey)).toString().trimmed();
  const QUrl url(stored, QUrl::StrictMode);
  const bool web = url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
  if (url.isValid() && web && !url.host().isEmpty()) return stored;
  return QString::fromLatin1(kDefaultExternalAddressPage);
}

QString ExternalAddressPage() { return ExternalAddressPage(*OpenStoredSettings()); }

QString ExternalAddressServiceName(const QString& page) { return QUrl(page).host(); }

QString ExternalAddressServiceName() { return ExternalAddressServiceName(ExternalAddressPage()); }

}  // namespace zokdorv::connectivity
