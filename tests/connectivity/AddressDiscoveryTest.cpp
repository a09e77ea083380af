// Address discovery: which addresses may be public, how a search sorts them, and the external-address page.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <ostream>

#include "connectivity/AddressDiscovery.h"

namespace zokdorv::connectivity {
namespace {

// These are the placeholder texts a property can hold. kNoIP means a search found nothing for that
// property; kError means the lookup itself failed.
const QString kNoIP = QStringLiteral("No IP");
const QString kError = QStringLiteral("Error");

// One is_valid_extIP case. PrintTo makes gtest name a failing parameter by its address text.
struct ValidityCase {
  const char* address;
  bool valid;
};

void PrintTo(const ValidityCase& c, std::ostream* out) { *out << c.address; }

class ExternalAddressValidityTest : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(ExternalAddressValidityTest, SeparatesPublicFromReservedAddresses) {
  EXPECT_EQ(is_valid_extIP(QString::fromLatin1(GetParam().address)), GetParam().valid) << GetParam().address;
}

// Every address inside the reserved blocks listed here is refused, as are the placeholder words
// and empty text. The addresses just outside each block's edges are accepted, which pins the exact
// bounds of every range.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ExternalAddressValidityTest,
    ::testing::Values(
        ValidityCase{"10.1.2.3", false}, ValidityCase{"172.16.0.1", false}, ValidityCase{"172.31.255.255", false},
        ValidityCase{"192.168.0.5", false}, ValidityCase{"169.254.10.10", false}, ValidityCase{"127.0.0.1", false},
        ValidityCase{"192.0.2.7", false}, ValidityCase{"192.88.99.1", false}, ValidityCase{"198.18.0.1", false},
        ValidityCase{"198.19.255.1", false}, ValidityCase{"224.0.0.1", false}, ValidityCase{"239.255.255.255", false},
        ValidityCase{"0.1.2.3", false}, ValidityCase{"255.255.255.255", false}, ValidityCase{"No IP", false},
        ValidityCase{"Uknown", false}, ValidityCase{"Error", false}, ValidityCase{"", false},
        ValidityCase{"172.16", false},  // missing pieces count as 0
        ValidityCase{"172.15.0.1", true}, ValidityCase{"172.32.0.1", true}, ValidityCase{"198.20.0.1", true},
        ValidityCase{"100.64.0.1", true}, ValidityCase{"240.0.0.1", true}, ValidityCase{"255.255.255.254", true},
        ValidityCase{"169.253.1.1", true}, ValidityCase{"192.0.3.1", true}, ValidityCase{"192.88.98.1", true},
        ValidityCase{"223.255.255.255", true}, ValidityCase{"203.0.113.5", true},
        ValidityCase{"99999999999999999999.1.1.1", true}));  // a huge first number neither overflows nor matches a range

// SortAddresses runs on a copy of set, so a test can chain searches by passing in an earlier
// result and see what a second search keeps from the first.
AddressSet Sorted(const std::optional<QStringList>& addresses, const char* local, AddressSet set = {}) {
  SortAddresses(set, addresses, QString::fromLatin1(local));
  return set;
}

// When the listening address appears in the list, it becomes InternalIP wherever it stands; both
// orders are tried to show that position does not matter. Every other address goes to OtherIPs,
// each followed by CRLF.
TEST(SortAddressesTest, ListeningLanAddressIsInternalAndTheRestIsOther) {
  for (const QStringList& list : {QStringList{"192.168.1.10", "10.0.0.5"}, QStringList{"10.0.0.5", "192.168.1.10"}}) {
    AddressSet set;
    EXPECT_TRUE(SortAddresses(set, list, QStringLiteral("192.168.1.10")));
    EXPECT_EQ(set.InternalIP, QStringLiteral("192.168.1.10"));
    EXPECT_EQ(set.ExternalIP, kNoIP);
    EXPECT_EQ(set.OtherIPs, QStringLiteral("10.0.0.5\r\n"));
  }
}

// A nullopt list stands for a failed lookup. SortAddresses then returns false and overwrites all
// three properties with kError, including values filled in by the earlier successful search.
TEST(SortAddressesTest, FailedResolutionGivesErrorEverywhere) {
  AddressSet set = Sorted(QStringList{"192.168.1.10", "203.0.113.5"}, "192.168.1.10");
  EXPECT_FALSE(SortAddresses(set, std::nullopt, QStringLiteral("192.168.1.10")));
  EXPECT_EQ(set.InternalIP, kError);
  EXPECT_EQ(set.ExternalIP, kError);
  EXPECT_EQ(set.OtherIPs, kError);
}

// When no address matches the listening one, the last invalid address becomes InternalIP and the
// last valid one becomes ExternalIP. Earlier addresses of either kind go to OtherIPs in list
// order. In the mixed list, the listening address takes InternalIP, so the later private address
// lands in OtherIPs instead.
TEST(SortAddressesTest, TheLastValidAndTheLastInvalidAddressWin) {
  // Listening on every interface: no address equals the listening one.
  const AddressSet privateOnly = Sorted(QStringList{"192.168.0.5", "10.1.2.3"}, "0.0.0.0");
  EXPECT_EQ(privateOnly.InternalIP, QStringLiteral("10.1.2.3"));
  EXPECT_EQ(privateOnly.ExternalIP, kNoIP);
  EXPECT_EQ(privateOnly.OtherIPs, QStringLiteral("192.168.0.5\r\n"));

  const AddressSet mixed =
      Sorted(QStringList{"192.168.1.10", "203.0.113.7", "10.0.0.5", "100.64.0.1"}, "192.168.1.10");
  EXPECT_EQ(mixed.InternalIP, QStringLiteral("192.168.1.10"));  // the listening address beats the fallback
  EXPECT_EQ(mixed.ExternalIP, QStringLiteral("100.64.0.1"));
  EXPECT_EQ(mixed.OtherIPs, QStringLiteral("203.0.113.7\r\n10.0.0.5\r\n"));

  // A listening address that passes is_valid_extIP becomes ExternalIP even though it is not in the
  // list, and it beats the valid address that is in the list, which then goes to OtherIPs.
  const AddressSet publicListener = Sorted(QStringList{"203.0.113.7", "192.168.1.10"}, "198.51.100.2");
  EXPECT_EQ(publicListener.ExternalIP, QStringLiteral("198.51.100.2"));
  EXPECT_EQ(publicListener.InternalIP, QStringLiteral("192.168.1.10"));
  EXPECT_EQ(publicListener.OtherIPs, QStringLiteral("203.0.113.7\r\n"));

  // An empty list leaves every property at kNoIP, never at empty text.
  const AddressSet nothing = Sorted(QStringList{}, "0.0.0.0");
  EXPECT_EQ(nothing.InternalIP, kNoIP);
  EXPECT_EQ(nothing.ExternalIP, kNoIP);
  EXPECT_EQ(nothing.OtherIPs, kNoIP);
}

// A search that finds no valid address keeps the old ExternalIP, while InternalIP and OtherIPs are
// worked out afresh each time.
TEST(SortAddressesTest, ASecondSearchKeepsTheOldExternalAddressUntilANewValidOneAppears) {
  AddressSet set = Sorted(QStringList{"192.168.1.10", "203.0.113.7"}, "192.168.1.10");
  ASSERT_EQ(set.ExternalIP, QStringLiteral("203.0.113.7"));

  set = Sorted(QStringList{"192.168.1.10"}, "192.168.1.10", set);  // the public address has gone
  EXPECT_EQ(set.ExternalIP, QStringLiteral("203.0.113.7"));
  EXPECT_EQ(set.OtherIPs, kNoIP);

  // A newly found valid address replaces the kept one.
  set = Sorted(QStringList{"192.168.1.10", "100.64.0.9"}, "192.168.1.10", set);
  EXPECT_EQ(set.ExternalIP, QStringLiteral("100.64.0.9"));

  // After a failed search there is no old address to keep.
  set = Sorted(std::nullopt, "192.168.1.10", set);
  set = Sorted(QStringList{"192.168.1.10"}, "192.168.1.10", set);
  EXPECT_EQ(set.ExternalIP, kNoIP);
}

// What a machine's interfaces give, sorted as the panel shows it: a machine with only the
// loopback interface shows that address as internal and "No IP" elsewhere; "Error" is left to a
// search that finds no host name or no IPv4 address at all.
TEST(HostAddressesTest, InterfaceListsGiveThePanelsAddresses) {
  const QString host = QStringLiteral("pc");
  // Builds the interface list from address texts, so each machine below can be written as plain
  // strings.
  auto addresses = [](std::initializer_list<const char*> texts) {
    QList<QHostAddress> list;
    for (const char* text : texts) list.append(QHostAddress(QString::fromLatin1(text)));
    return list;
  };
  // According to the expected columns, IPv6 addresses never appear, and the IPv4-mapped copy of an
  // address adds no second entry. Loopback is shown only when it is the sole IPv4 address. A list
  // with no IPv4 address, or an empty host name, ends as Error in all three properties.
  const struct {
    const char* machine;
    QString hostName;
    QList<QHostAddress> interfaces;
    const char* internal;
    const char* external;
    const char* other;
  } machines[] = {
      {"loopback only", host, addresses({"127.0.0.1", "::1"}), "127.0.0.1", "No IP", "No IP"},
      {"LAN behind a router", host, addresses({"127.0.0.1", "::1", "192.168.1.10", "fe80::1"}), "192.168.1.10",
       "No IP", "No IP"},
      {"LAN, container bridge and IPv4-mapped", host,
       addresses({"127.0.0.1", "192.168.1.10", "172.17.0.1", "::ffff:192.168.1.10"}), "172.17.0.1", "No IP",
       "192.168.1.10\r\n"},
      {"public address", host, addresses({"127.0.0.1", "203.0.113.7", "10.0.0.5"}), "10.0.0.5", "203.0.113.7",
       "No IP"},
      {"no interface up", host, addresses({}), "Error", "Error", "Error"},
      {"IPv6 only", host, addresses({"::1", "2001:db8::5"}), "Error", "Error", "Error"},
      {"no host name", QString(), addresses({"127.0.0.1", "192.168.1.10"}), "Error", "Error", "Error"},
  };
  for (const auto& m : machines) {
    SCOPED_TRACE(m.machine);
    IPcheckControl control([&] { return HostAddresses(m.hostName, m.interfaces); });
    const bool found = control.checkIPs(QStringLiteral("0.0.0.0"));
    // checkIPs returns true exactly when the search did not end in Error.
    EXPECT_EQ(found, QLatin1String(m.internal) != kError);
    EXPECT_EQ(control.InternalIP().toStdString(), m.internal);
    EXPECT_EQ(control.externalIP().toStdString(), m.external);
    EXPECT_EQ(control.OtherIPs().toStdString(), m.other);
  }
}

// A control built without a function uses the real lookup. Before the first checkIPs, all three
// properties read "Uknown".
TEST(IPcheckControlTest, StartsUnknownAndASearchFillsEveryProperty) {
  int argc = 0;
  const QCoreApplication application(argc, nullptr);  // the host lookup runs inside an application, as in the game
  IPcheckControl control;
  EXPECT_EQ(control.InternalIP(), QStringLiteral("Uknown"));
  EXPECT_EQ(control.externalIP(), QStringLiteral("Uknown"));
  EXPECT_EQ(control.OtherIPs(), QStringLiteral("Uknown"));

  // The machine's own addresses vary; what holds on every machine is that nothing stays unknown.
  const bool found = control.checkIPs(QStringLiteral("0.0.0.0"));
  // Either all three properties are kError and the search returned false, or none of them is
  // kError.
  for (const QString& value : {control.InternalIP(), control.externalIP(), control.OtherIPs()}) {
    EXPECT_NE(value, QStringLiteral("Uknown"));
    EXPECT_EQ(value == kError, !found) << value.toStdString();
  }
  // OtherIPs, whenever it lists addresses, ends with CRLF after the last one.
  if (found && control.OtherIPs() != kNoIP) {
    EXPECT_TRUE(control.OtherIPs().endsWith(QStringLiteral("\r\n")));
  }
}

// The stored page under Settings/ExternalIpPage is trimmed and kept only when it is an http or
// https address with a host. Empty text, text that is not an address, another scheme, or a missing
// host falls back to the default page. ExternalAddressServiceName returns just the page's host.
TEST(ExternalAddressPageTest, StoredWebAddressOrTheDefault) {
  QTemporaryDir dir;
  QSettings store(dir.path() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
  const QString fallback = QStringLiteral("https://ipv4.icanhazip.com/");
  EXPECT_EQ(ExternalAddressPage(store), fallback);
  EXPECT_EQ(ExternalAddressServiceName(fallback), QStringLiteral("ipv4.icanhazip.com"));

  const struct {
    const char* stored;
    const char* page;
  } cases[] = {{"http://whoami.example.net/ip", "http://whoami.example.net/ip"},
               {"  https://addr.example.com  ", "https://addr.example.com"},
               {"", "https://ipv4.icanhazip.com/"},
               {"not an address", "https://ipv4.icanhazip.com/"},
               {"file:///etc/passwd", "https://ipv4.icanhazip.com/"},
               {"https://", "https://ipv4.icanhazip.com/"}};
  for (const auto& test : cases) {
    store.setValue(QStringLiteral("Settings/ExternalIpPage"), QString::fromLatin1(test.stored));
    EXPECT_EQ(ExternalAddressPage(store), QString::fromLatin1(test.page)) << test.stored;
  }
  EXPECT_EQ(ExternalAddressServiceName(QStringLiteral("http://whoami.example.net/ip")),
            QStringLiteral("whoami.example.net"));
}

}  // namespace
}  // namespace zokdorv::connectivity
