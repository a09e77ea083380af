// Address discovery: the computer's internal, external and other IPv4 addresses, and the external-address web page.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zokdorv::connectivity {

inline constexpr char kUnknownAddress[] = "Uknown";  // before the first search
inline constexpr char kNoAddress[] = "No IP";
inline constexpr char kAddressError[] = "Error";

// True when address may be a public Internet address: it begins with a non-zero number and lies
// in none of the private, loopback, link-local, documentation, relay, benchmark or multicast
// ranges, and is not the broadcast address.
bool is_valid_extIP(const QString& address);

// The sorting rules as a pure function: given the resolved address list (IPv4 dotted texts, in
// order) and the listening address. The set keeps what a previous search left where the rules
// say so (an old external address survives a search that finds no valid one).
struct AddressSet {
  QString InternalIP = QString::fromLatin1(kUnknownAddress);
  QString ExternalIP = QString::fromLatin1(kUnknownAddress);
  QString OtherIPs = QString::fromLatin1(kUnknownAddress);
};
// A nullopt list means the resolution failed: all three become "Error" and the result is false.
bool SortAddresses(AddressSet& set, const std::optional<QStringList>& hostAddresses, const QString& localAddress);

// The addresses a search sorts, from the host name and the addresses of the network interfaces
// that are up: the IPv4 addresses other than loopback, each once, in order; on a machine whose
// only interface is the loopback, its own addresses (127.0.0.1), as its name resolves there.
// nullopt, a failed search, when there is no host name or no IPv4 address at all.
std::optional<QStringList> HostAddresses(const QString& hostName, const QList<QHostAddress>& interfaceAddresses);
// The same for this computer.
std::optional<QStringList> HostAddresses();

// The component the window holds; it keeps the results of the last search.
class IPcheckControl {
 public:
  using AddressSource = std::function<std::optional<QStringList>()>;
  explicit IPcheckControl(AddressSource source = [] { return HostAddresses(); }) : source_(std::move(source)) {}

  // Searches and sorts the addresses; false when the search failed (then all three read "Error").
  bool checkIPs(const QString& localAddress);

  QString InternalIP() const { return set_.InternalIP; }
  QString externalIP() const { return set_.ExternalIP; }
  QString OtherIPs() const { return set_.OtherIPs; }

 private:
  AddressSource source_;
  AddressSet set_;
};

// The page that "Find external IP address" opens: the stored setting "Settings/ExternalIpPage"
// when it holds an http or https address with a host, otherwise the default page. The default
// has shown the visitor's address as one line of plain text and nothing else since 2009; its
// IPv4 name gives the address a player outside types, never an IPv6 one.
inline constexpr char kDefaultExternalAddressPage[] = "https://ipv4.icanhazip.com/";
QString ExternalAddressPage();
QString ExternalAddressPage(QSettings& store);
// The service name shown in the question: the host part of the page address.
QString ExternalAddressServiceName();
QString ExternalAddressServiceName(const QString& page);

}  // namespace zokdorv::connectivity
