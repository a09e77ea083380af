// The port mapping against a router of the test's own on 127.0.0.1: the service switch, replies
// that must be refused, the clean-up, and the search order of the server's wait.
#include <QtTest>

#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <functional>

#include "../ui/WindowTestSupport.h"
#include "connectivity/PortMapping.h"

using namespace zokdorv;
using zokdorv::connectivity::PortMapping;

namespace {

// kWait bounds the waits for network exchanges; the short qWait calls below are pauses that give a
// late request time to arrive before something is checked.
constexpr int kWait = 10000;  // upper bound of every wait, milliseconds
const QString kLoopback = QStringLiteral("127.0.0.1");
// The blank line at the end of the headers lets any text appended to kOkHead act as the body; on
// its own it serves as an empty success reply, as for AddPortMapping.
const QByteArray kOkHead = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n";

// The PPP service, when included, is listed before the IP service, and the tests rely on this
// order: the PPP service is asked first.
QByteArray Description(bool withPpp) {
  QByteArray text = "<?xml version=\"1.0\"?><root><device><deviceList>";
  if (withPpp)
    text += "<service><serviceType>urn:schemas-upnp-org:service:WANPPPConnection:1</serviceType>"
            "<controlURL>/ctl/PPP</controlURL></service>";
  text += "<service><serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
          "<controlURL>/ctl/IP</controlURL></service></deviceList></device></root>";
  return kOkHead + text;
}

QByteArray ExternalAddressReply(const QByteArray& address) {
  return kOkHead + "<u:GetExternalIPAddressResponse><NewExternalIPAddress>" + address +
         "</NewExternalIPAddress></u:GetExternalIPAddressResponse>";
}

// A home router on loopback: answers searches for the targets it knows with a LOCATION, and every
// HTTP request with what `reply` says. It keeps every search target and request it got.
struct FakeRouter {
  QUdpSocket ssdp;
  QTcpServer http;
  QStringList searchTargets;
  QList<QByteArray> requests;
  // By default every search target is answered; the server-wait test narrows this.
  std::function<bool(const QString& target)> answers = [](const QString&) { return true; };
  // The port is passed in because the HTTP server listens on port 0, which picks a free port.
  std::function<QByteArray(quint16 httpPort)> location = [](quint16 port) {
    return "LOCATION: http://127.0.0.1:" + QByteArray::number(port) + "/desc.xml";
  };
  // The reply to a request; a null reply leaves the connection open without a word.
  std::function<QByteArray(const QByteArray& request)> reply;

  FakeRouter() {
    ssdp.bind(QHostAddress(kLoopback), 0);
    http.listen(QHostAddress(kLoopback), 0);
    QObject::connect(&ssdp, &QUdpSocket::readyRead, &ssdp, [this] {
      while (ssdp.hasPendingDatagrams()) {
        const QNetworkDatagram d = ssdp.receiveDatagram();
        const QString text = QString::fromLatin1(d.data());
        // The target is the text between the first "\r\nST:" and the next line end, kept as it
        // stands with no trimming, so it is compared exactly against the targets the mapping
        // sends.
        const QString target = text.section(QStringLiteral("\r\nST:"), 1).section(QStringLiteral("\r\n"), 0, 0);
        searchTargets << target;
        // The reply echoes the target and goes back to the datagram's sender address and port,
        // where the mapping's search socket waits.
        if (answers(target))
          ssdp.writeDatagram("HTTP/1.1 200 OK\r\nST: " + target.toLatin1() + "\r\n" + location(http.serverPort()) +
                                 "\r\n\r\n",
                             d.senderAddress(), static_cast<quint16>(d.senderPort()));
      }
    });
    QObject::connect(&http, &QTcpServer::newConnection, &http, [this] {
      while (QTcpSocket* c = http.nextPendingConnection()) {
        QObject::connect(c, &QTcpSocket::readyRead, c, [this, c] {
          // A request can arrive over several readyRead signals, so the bytes are collected per
          // socket until the request is complete.
          QByteArray& got = pending[c];
          got += c->readAll();
          const qsizetype headerEnd = got.indexOf("\r\n\r\n");
          if (headerEnd < 0) return;
          const QByteArray length = got.mid(got.indexOf("Content-Length: ") + 16).split('\r').value(0);
          // A POST waits for its whole body. For example, with the headers ending at offset 150
          // and Content-Length 312, it needs 150 + 4 + 312 = 466 bytes. A GET is answered as soon
          // as its headers are in.
          if (got.startsWith("POST") && got.size() < headerEnd + 4 + length.toInt()) return;
          // The request is recorded before the reply is chosen, so it is counted even when the
          // reply is null.
          requests << got;
          const QByteArray answer = reply(got);
          // The socket's buffer is dropped here, so any later bytes on that socket start a new
          // request.
          pending.remove(c);
          // With a null answer there is no write and no disconnect. The connection stays open, and
          // only the mapping's own timeout can close it.
          if (answer.isNull()) return;
          c->write(answer);
          c->disconnectFromHost();
        });
      }
    });
  }
  // Despite the name, this matches every recorded request that contains `what`, GET requests
  // included.
  QList<QByteArray> Posts(const QByteArray& what) const {
    QList<QByteArray> found;
    for (const QByteArray& r : requests)
      if (r.contains(what)) found << r;
    return found;
  }
  QHash<QTcpSocket*, QByteArray> pending;
};

// A mapping pointed at the fake router, remembering the Wen it stored.
struct Mapper {
  PortMapping mapping;
  // -1 means storeWen was never called.
  int storedWen = -1;
  explicit Mapper(FakeRouter& router) {
    mapping.searchDestinations = {{kLoopback, router.ssdp.localPort()}};
    mapping.storeWen = [this](int wen) { storedWen = wen; };
  }
  void Discover(int index = 1) { mapping.SendDiscovery(index, QStringLiteral("10.0.0.5"), 4455); }
};

// A router whose services answer GetExternalIPAddress with these addresses, and accept mappings.
QByteArray Router(const QByteArray& request, const QByteArray& pppAddress, const QByteArray& ipAddress) {
  if (request.startsWith("GET")) return Description(true);
  if (request.contains("#GetExternalIPAddress"))
    return ExternalAddressReply(request.startsWith("POST /ctl/PPP") ? pppAddress : ipAddress);
  if (request.contains("#AddPortMapping")) return kOkHead;
  return "HTTP/1.1 500 Internal Server Error\r\n\r\n";
}

}  // namespace

class PortMappingTest : public QObject {
  Q_OBJECT
 private slots:
  void failingPppServiceSwitchesToTheIpService();
  void privateExternalAddressOnBothServicesMapsNothing();
  void hostileRepliesAreIgnoredOrCutOff_data();
  void hostileRepliesAreIgnoredOrCutOff();
  void cleanUpDeletesOnlyTheProgramsOwnMappings();
  void serverWaitSearchesFromTheStoredTargetAndEndsOnConfirmation();
  void menuItemLeavesThePortToTheSystemWhileTicked();
};

void PortMappingTest::failingPppServiceSwitchesToTheIpService() {
  FakeRouter router;
  // "No address" is not an address, so the PPP service's answer is rejected and the IP service is
  // asked next.
  router.reply = [](const QByteArray& r) { return Router(r, "No address", "11.22.33.44"); };
  Mapper m(router);
  QSignalSpy found(&m.mapping, &PortMapping::externalAddressFound);
  m.Discover(1);
  QVERIFY(QTest::qWaitFor([&] { return m.mapping.Confirmed(); }, kWait));
  // This is the first argument of the first externalAddressFound emission.
  QCOMPARE(found.value(0).value(0).toString(), QStringLiteral("11.22.33.44"));
  QCOMPARE(m.storedWen, 1);
  QCOMPARE(m.mapping.ServiceIndex(), 1);
  const QList<QByteArray> adds = router.Posts("#AddPortMapping");
  QCOMPARE(adds.size(), 1);
  QVERIFY(adds[0].startsWith("POST /ctl/IP HTTP/1.0 \r\n"));
  QVERIFY(adds[0].contains("SOAPaction: urn:schemas-upnp-org:service:WANIPConnection:1#AddPortMapping\r\n"));
  QVERIFY(adds[0].contains("<NewExternalPort>4455</NewExternalPort>"));
  QVERIFY(adds[0].contains("<NewInternalClient>10.0.0.5</NewInternalClient>"));
  // The one POST to /ctl/PPP is the address request, so no mapping was attempted on the PPP
  // service.
  QCOMPARE(router.Posts("POST /ctl/PPP").size(), 1);
  QCOMPARE(m.mapping.SoapPhase(), int(PortMapping::kIdle));
}

void PortMappingTest::privateExternalAddressOnBothServicesMapsNothing() {
  // A router behind a second router reports a private address: there is nothing to map.
  FakeRouter router;
  router.reply = [](const QByteArray& r) { return Router(r, "192.168.1.1", "10.1.2.3"); };
  Mapper m(router);
  m.Discover();
  // Waiting for the IP service's request makes sure both services have been asked before anything
  // is checked.
  QVERIFY(QTest::qWaitFor([&] { return router.Posts("POST /ctl/IP").size() == 1; }, kWait));
  QVERIFY(QTest::qWaitFor([&] { return m.mapping.SoapPhase() == PortMapping::kIdle; }, kWait));
  // This pause lets any AddPortMapping that would follow reach the router before the check.
  QTest::qWait(100);
  QVERIFY(router.Posts("#AddPortMapping").isEmpty());
  QCOMPARE(m.mapping.GatewayExternalAddress(), QStringLiteral("No IP"));
  QCOMPARE(m.storedWen, -1);
  QVERIFY(!m.mapping.Confirmed());
}

void PortMappingTest::hostileRepliesAreIgnoredOrCutOff_data() {
  QTest::addColumn<QByteArray>("location");     // empty: the normal one
  QTest::addColumn<QByteArray>("description");  // null: the connection stays open without a word
  QTest::addColumn<bool>("connects");           // the router's HTTP port is reached at all
  QTest::newRow("description on another host") << QByteArray("LOCATION: http://127.0.0.2:%1/desc.xml") << Description(false) << false;
  // Ports 0 and 70000 lie outside 1 to 65535.
  QTest::newRow("port 0") << QByteArray("LOCATION: http://127.0.0.1:0/desc.xml") << Description(false) << false;
  QTest::newRow("port 70000") << QByteArray("LOCATION: http://127.0.0.1:70000/desc.xml") << Description(false) << false;
  // 4 << 20 is 4,194,304 bytes of body after the headers.
  QTest::newRow("four megabytes") << QByteArray() << QByteArray(kOkHead + QByteArray(4 << 20, 'x')) << true;
  QTest::newRow("reply that never ends") << QByteArray() << QByteArray() << true;
}

void PortMappingTest::hostileRepliesAreIgnoredOrCutOff() {
  QFETCH(QByteArray, location);
  QFETCH(QByteArray, description);
  QFETCH(bool, connects);
  FakeRouter router;
  if (!location.isEmpty())
    router.location = [location](quint16 port) { return QByteArray(location).replace("%1", QByteArray::number(port)); };
  router.reply = [description](const QByteArray&) { return description; };
  Mapper m(router);
  // 300 ms lets the stalled exchange be given up well inside kWait.
  m.mapping.exchangeTimeoutMs = 300;
  m.Discover();
  if (connects) {
    QVERIFY(QTest::qWaitFor([&] { return !router.requests.isEmpty(); }, kWait));
    // Cut off, or given up after the exchange's time: the connection is closed either way.
    QVERIFY(QTest::qWaitFor([&] { return m.mapping.WinsockSOAP().State() == net::Socket::kClosed; }, kWait));
  } else {
    QVERIFY(QTest::qWaitFor([&] { return !router.searchTargets.isEmpty(); }, kWait));
    QTest::qWait(200);
    QVERIFY(router.requests.isEmpty());
    QVERIFY(!m.mapping.GatewayKnown());
  }
  // When the router's HTTP port is reached, the single recorded request is the description's GET.
  QCOMPARE(router.requests.size(), connects ? 1 : 0);  // no SOAP request follows
  QVERIFY(!m.mapping.Confirmed());
}

void PortMappingTest::cleanUpDeletesOnlyTheProgramsOwnMappings() {
  struct Entry {
    int port;
    const char* protocol;
    const char* description;
  };
  // Only TCP entries described exactly "ZokDorv" are expected to go. That excludes 4001, the UDP
  // entry 4002 and 4003. Port 4000 appears twice but is expected to be deleted once.
  const QList<Entry> entries = {
      {4000, "TCP", "ZokDorv"}, {4001, "TCP", "Other"}, {4002, "UDP", "ZokDorv"},
      {4003, "TCP", "Not ZokDorv"}, {4004, "TCP", "ZokDorv"}, {4000, "TCP", "ZokDorv"},
  };
  FakeRouter router;
  router.reply = [&entries](const QByteArray& r) {
    // Both services report a public address, so the PPP service, being asked first, is the one
    // kept in use.
    if (!r.contains("#GetGenericPortMappingEntry")) return Router(r, "11.22.33.44", "11.22.33.44");
    // The index is the text after "<NewPortMappingIndex>" (21 characters) up to the next '<'. For
    // example, "<NewPortMappingIndex>3</..." gives 3.
    const int index = r.mid(r.indexOf("<NewPortMappingIndex>") + 21).split('<').value(0).toInt();
    // The 500 at index 6 ends the listing, which is why one more entry request is expected than
    // there are entries.
    if (index >= entries.size()) return QByteArray("HTTP/1.1 500 Internal Server Error\r\n\r\n");
    const Entry& e = entries[index];
    return kOkHead + "<NewExternalPort>" + QByteArray::number(e.port) + "</NewExternalPort><NewProtocol>" + e.protocol +
           "</NewProtocol><NewPortMappingDescription>" + e.description + "</NewPortMappingDescription>";
  };
  Mapper m(router);
  m.Discover();
  QVERIFY(QTest::qWaitFor([&] { return m.mapping.Confirmed(); }, kWait));
  // The phase and counts are checked right after CleanUp with no wait, so CleanUp has to finish
  // its exchanges before it returns.
  m.mapping.CleanUp();
  QCOMPARE(m.mapping.SoapPhase(), int(PortMapping::kCleanUpFinished));
  QCOMPARE(router.Posts("#GetGenericPortMappingEntry").size(), entries.size() + 1);
  QList<QByteArray> deleted;
  for (const QByteArray& r : router.Posts("#DeletePortMapping")) {
    QVERIFY(r.startsWith("POST /ctl/PPP "));  // the service that answered stays in use
    deleted << r.mid(r.indexOf("<NewExternalPort>") + 17).split('<').value(0);
  }
  QCOMPARE(deleted, (QList<QByteArray>{"4000", "4004"}));
}

void PortMappingTest::serverWaitSearchesFromTheStoredTargetAndEndsOnConfirmation() {
  // Stored target 3: the search starts with "upnp:rootdevice", which this router does not answer,
  // and goes on with the gateway device, which it does.
  FakeRouter router;
  router.answers = [](const QString& target) { return target.endsWith(QLatin1String("InternetGatewayDevice:1")); };
  QByteArray mappedPort;
  router.reply = [&mappedPort](const QByteArray& r) {
    // "<NewExternalPort>" is 17 characters; the port is taken up to the next '<'.
    if (r.contains("#AddPortMapping")) mappedPort = r.mid(r.indexOf("<NewExternalPort>") + 17).split('<').value(0);
    // Entry 0 reports the program's own mapping under the port it actually mapped. Entry 1 falls
    // through to Router, gets a 500, and ends the listing.
    if (r.contains("<NewPortMappingIndex>0<"))
      return kOkHead + "<NewExternalPort>" + mappedPort + "</NewExternalPort><NewProtocol>TCP</NewProtocol>"
                       "<NewPortMappingDescription>ZokDorv</NewPortMappingDescription>";
    return Router(r, "11.22.33.44", "11.22.33.44");
  };
  ui::testing::WindowFixture f;
  ui::WindowNetwork& network = f.window->Network();
  network.Mapping().searchDestinations = {{kLoopback, router.ssdp.localPort()}};
  int stored = -1;
  network.Mapping().storeWen = [&stored](int wen) { stored = wen; };
  network.Mapping().SetWen(3);
  network.Session().discoverAddresses = [](const QString&) {
    return net::AddressTexts{QStringLiteral("No IP"), QStringLiteral("10.0.0.5"), QStringLiteral("No IP")};
  };
  QStringList progress;
  // Each distinct progress text is recorded once; a repeated text is skipped.
  connect(&network.Session(), &net::DirectSession::panelChanged, this, [&] {
    const QString text = network.Session().Panel().Progress;
    if (progress.isEmpty() || progress.last() != text) progress << text;
  });
  f.parts().menus.networkPlay->trigger();
  f.parts().network->ServerCheck()->click();
  // Clearing here keeps only the progress shown after OK, which is the server's wait.
  progress.clear();
  f.parts().network->OkButton()->click();
  // The checks follow the click with no wait, so clicking OK runs the whole search and mapping
  // before it returns.
  QCOMPARE(router.searchTargets, (QStringList{"upnp:rootdevice", "urn:schemas-upnp-org:device:InternetGatewayDevice:1"}));
  QVERIFY(network.Mapping().Confirmed());
  QCOMPARE(progress, (QStringList{"Connecting", "Waiting", "12 sec max", "8 sec max", "Connecting"}));
  QCOMPARE(f.parts().network->ExternalIp()->text(), QStringLiteral("11.22.33.44"));
  QCOMPARE(stored, 0);
  QCOMPARE(network.Mapping().StoredSearchIndex(), 0);
  // At exit the mapping goes again.
  f.window->close();
  // The mapped port is the server's first slot's local port, and closing the window deleted
  // exactly that mapping.
  QCOMPARE(mappedPort, QByteArray::number(network.Session().Slot(0)->LocalPort()));
  const QList<QByteArray> deletes = router.Posts("#DeletePortMapping");
  QCOMPARE(deletes.size(), 1);
  QVERIFY(deletes[0].contains("<NewExternalPort>" + mappedPort + "</NewExternalPort>"));
}

void PortMappingTest::menuItemLeavesThePortToTheSystemWhileTicked() {
  ui::testing::WindowFixture f;
  QAction* item = f.parts().menus.tryUpnp;
  ui::NetworkPanel* panel = f.parts().network;
  QVERIFY(item->isChecked() && panel->AutomaticCheck()->isChecked());
  item->trigger();
  QVERIFY(!item->isChecked() && !panel->AutomaticCheck()->isChecked());
  // With the item unticked, the server port box is shown so the port can be chosen by hand.
  QVERIFY(f.window->Network().Session().Panel().ServerPortBoxVisible);
  item->trigger();
  QVERIFY(item->isChecked() && panel->AutomaticCheck()->isChecked());
  QVERIFY(!f.window->Network().Session().Panel().ServerPortBoxVisible);
  // Fixed while network play is on.
  f.parts().menus.networkPlay->trigger();
  // The item stays greyed out until network play is turned off again.
  QVERIFY(!item->isEnabled());
}

QTEST_MAIN(PortMappingTest)
#include "PortMappingTest.moc"
