// The Game Server address as typed or stored: what is taken, what is refused, and the setting.
#include <QtTest>

#include <QTemporaryDir>

#include "gameserver/GameServerAddress.h"

using zokdorv::gameserver::GameServerAddress;
using zokdorv::gameserver::ParseGameServerAddress;

// A QtTest class; each private slot is a test, and a slot ending in _data supplies the rows for
// the slot of the same name.
class GameServerAddressTest : public QObject {
  Q_OBJECT
 private slots:
  void typedAddresses_data();
  void typedAddresses();
  void theSettingHoldsOnlyAnAddress();
};

void GameServerAddressTest::typedAddresses_data() {
  // Columns: the text typed, whether it is taken, and the host and port expected when it is.
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("taken");
  QTest::addColumn<QString>("host");
  QTest::addColumn<int>("port");
  // Without a port 80 is used; an IPv6 address must be bracketed and comes back without the
  // brackets.
  QTest::newRow("host name") << "games.example.org" << true << "games.example.org" << 80;
  QTest::newRow("host and port") << "friend-1.example.net:8080" << true << "friend-1.example.net" << 8080;
  QTest::newRow("IPv4 and highest port") << "127.0.0.1:65535" << true << "127.0.0.1" << 65535;
  QTest::newRow("bracketed IPv6") << "[::1]:8080" << true << "::1" << 8080;
  QTest::newRow("bracketed IPv6 alone") << "[2001:db8::7]" << true << "2001:db8::7" << 80;
  // Refused rows carry an empty host and port 0, which are never compared.
  QTest::newRow("empty") << "" << false << "" << 0;
  QTest::newRow("port 0") << "host:0" << false << "" << 0;
  QTest::newRow("port too high") << "host:65536" << false << "" << 0;
  QTest::newRow("port not a number") << "host:80a" << false << "" << 0;
  QTest::newRow("port alone") << ":8080" << false << "" << 0;
  QTest::newRow("empty port") << "host:" << false << "" << 0;
  // Blanks anywhere, tabs, bars, line breaks, paths and schemes are all refused: only a host and a
  // port may be typed.
  QTest::newRow("inner blank") << "games example.org" << false << "" << 0;
  QTest::newRow("surrounding blank") << " games.example.org" << false << "" << 0;
  QTest::newRow("tab") << "games\t.org" << false << "" << 0;
  QTest::newRow("vertical bar") << "games.org|x" << false << "" << 0;
  QTest::newRow("line break") << "games.org\r\nHost: x" << false << "" << 0;
  QTest::newRow("path") << "games.org/GS" << false << "" << 0;
  QTest::newRow("scheme") << "http://games.org" << false << "" << 0;
  QTest::newRow("bare IPv6") << "::1" << false << "" << 0;
  QTest::newRow("IPv4 in brackets") << "[127.0.0.1]" << false << "" << 0;
  QTest::newRow("IPv6 with scope") << "[fe80::1%eth0]" << false << "" << 0;
  QTest::newRow("unclosed bracket") << "[::1:8080" << false << "" << 0;
  // An IPv4 form needs four parts, each within byte range; a dotted number that fails this is not
  // taken as a host name either.
  QTest::newRow("IPv4 out of range") << "300.1.1.1" << false << "" << 0;
  QTest::newRow("three numbers") << "10.1.1" << false << "" << 0;
  QTest::newRow("empty label") << "games..org" << false << "" << 0;
  QTest::newRow("hyphen first") << "-games.org" << false << "" << 0;
  QTest::newRow("letters beyond ASCII") << QStringLiteral("igre.čakovec.hr") << false << "" << 0;
  // 301 characters are over the length allowed.
  QTest::newRow("overlong") << QString(301, QLatin1Char('a')) << false << "" << 0;
}

void GameServerAddressTest::typedAddresses() {
  QFETCH(QString, typed);
  QFETCH(bool, taken);
  QFETCH(QString, host);
  QFETCH(int, port);
  // Refused text gives no value, so host and port are read only when the address is taken.
  const std::optional<GameServerAddress> address = ParseGameServerAddress(typed);
  QCOMPARE(address.has_value(), taken);
  if (!taken) return;
  QCOMPARE(address->host, host);
  QCOMPARE(address->port, port);
}

void GameServerAddressTest::theSettingHoldsOnlyAnAddress() {
  // A temporary directory keeps the test's settings file apart and removes it afterwards.
  QTemporaryDir dir;
  QSettings store(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
  // Not set: empty, so the first Game Server command asks.
  QCOMPARE(zokdorv::gameserver::ReadGameServerAddress(store), QString());
  // Writing trims the surrounding blanks that typing refuses, then stores the address under
  // Settings/GameServer.
  QVERIFY(zokdorv::gameserver::WriteGameServerAddress(store, QStringLiteral(" relay.example.org:8080 ")));
  QCOMPARE(store.value(QStringLiteral("Settings/GameServer")).toString(), QStringLiteral("relay.example.org:8080"));
  // An address that fails returns false and leaves the stored value as it was.
  QVERIFY(!zokdorv::gameserver::WriteGameServerAddress(store, QStringLiteral("bad|host")));
  QCOMPARE(zokdorv::gameserver::ReadGameServerAddress(store), QStringLiteral("relay.example.org:8080"));
  // A hand-edited value that is no address counts as not set.
  store.setValue(QStringLiteral("Settings/GameServer"), QStringLiteral("relay example"));
  QCOMPARE(zokdorv::gameserver::ReadGameServerAddress(store), QString());
}

// QTEST_MAIN supplies main; the moc include is needed because a Q_OBJECT class is declared in this
// .cpp.
QTEST_MAIN(GameServerAddressTest)
#include "GameServerAddressTest.moc"
