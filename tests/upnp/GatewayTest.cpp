// The server behind a real UPnP router daemon: runs inside the LAN namespace that gateway-netns.sh
// makes, never on the machine's own network. What the daemon holds is read back from the daemon
// itself (its firewall rules and its own mapping list), not from the game.
#include <QtTest>

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "../ui/WindowTestSupport.h"
#include "connectivity/UpnpTexts.h"

using namespace zokdorv;
using namespace zokdorv::ui::testing;

namespace {

constexpr int kWait = 20000;  // upper bound of every wait for the daemon or a process, ms
const QString kGatewayAddress = QStringLiteral("10.77.0.1");
const QString kLanAddress = QStringLiteral("10.77.0.2");

QString Environment(const char* name) { return qEnvironmentVariable(name); }
bool DaemonRunning() { return !Environment("UPNP_GATEWAY_PORT").isEmpty(); }

// The daemon's firewall rules, as nft lists them in the gateway namespace.
QString GatewayRules() {
  QProcess nft;
  nft.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), Environment("UPNP_GATEWAY_NETNS"),
                                   QStringLiteral("nft"), QStringLiteral("list"), QStringLiteral("ruleset")});
  if (!nft.waitForFinished(kWait)) return {};
  return QString::fromLatin1(nft.readAllStandardOutput());
}

bool RulesForward(const QString& rules, int port) {
  return rules.contains(QStringLiteral("dport %1 ").arg(port)) &&
         rules.contains(QStringLiteral("dnat ip to %1:%2").arg(kLanAddress).arg(port));
}

// One entry of the daemon's own mapping list, asked with a plain SOAP request of this test's own.
struct ListedMapping {
  int port = 0;
  QString description, client;
};

// Sends one action to the daemon; the reply, or empty when it did not answer 200.
QByteArray AskDaemon(const QByteArray& action, const QByteArray& arguments) {
  const QByteArray body =
      "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
      "<u:" + action + " xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">" + arguments + "</u:" + action +
      "></s:Body></s:Envelope>";
  QTcpSocket socket;
  socket.connectToHost(kGatewayAddress, static_cast<quint16>(Environment("UPNP_GATEWAY_PORT").toInt()));
  if (!socket.waitForConnected(kWait)) return {};
  socket.write("POST /ctl/IPConn HTTP/1.1\r\nHost: 10.77.0.1\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n"
               "SOAPAction: \"urn:schemas-upnp-org:service:WANIPConnection:1#" + action + "\"\r\n"
               "Connection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
  QByteArray reply;
  while (socket.waitForReadyRead(kWait)) reply += socket.readAll();
  reply += socket.readAll();
  return reply.startsWith("HTTP/1.1 200") ? reply : QByteArray();
}

std::optional<ListedMapping> DaemonEntry(int index) {
  const QByteArray reply =
      AskDaemon("GetGenericPortMappingEntry", "<NewPortMappingIndex>" + QByteArray::number(index) + "</NewPortMappingIndex>");
  if (reply.isEmpty()) return std::nullopt;
  auto value = [&reply](const char* tag) {
    const QRegularExpression pattern(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(tag)));
    return pattern.match(QString::fromLatin1(reply)).captured(1);
  };
  return ListedMapping{value("NewExternalPort").toInt(), value("NewPortMappingDescription"), value("NewInternalClient")};
}

QList<ListedMapping> DaemonMappings() {
  QList<ListedMapping> all;
  for (int i = 0; i < 100; ++i) {
    const std::optional<ListedMapping> entry = DaemonEntry(i);
    if (!entry) break;
    all.append(*entry);
  }
  return all;
}

// A mapping some other program of this computer made.
bool AddForeignMapping(int port, const QByteArray& description) {
  const QByteArray p = QByteArray::number(port);
  return !AskDaemon("AddPortMapping", "<NewRemoteHost></NewRemoteHost><NewExternalPort>" + p +
                                          "</NewExternalPort><NewProtocol>TCP</NewProtocol><NewInternalPort>" + p +
                                          "</NewInternalPort><NewInternalClient>10.77.0.2</NewInternalClient>"
                                          "<NewEnabled>1</NewEnabled><NewPortMappingDescription>" + description +
                                          "</NewPortMappingDescription><NewLeaseDuration>0</NewLeaseDuration>")
              .isEmpty();
}

QList<int> OwnPorts(const QList<ListedMapping>& mappings) {
  QList<int> ports;
  for (const ListedMapping& m : mappings)
    if (m.description == QLatin1String(connectivity::kMappingDescription)) ports.append(m.port);
  return ports;
}

// A window that has become a server through its menus and panel, with "Try UPnP port mapping"
// ticked; it records every progress text the panel showed.
struct ServerWindow {
  WindowFixture f;
  QStringList progress;

  ServerWindow() {
    // The address search reads this namespace's interfaces: 10.77.0.2 inside, nothing public.
    QObject::connect(&f.window->Network().Session(), &net::DirectSession::panelChanged, f.window.get(), [this] {
      const QString text = f.window->Network().Session().Panel().Progress;
      if (progress.isEmpty() || progress.last() != text) progress << text;
    });
  }
  void StartServer() {
    ui::MainMenus& m = f.parts().menus;
    if (!m.tryUpnp->isChecked()) m.tryUpnp->trigger();
    QVERIFY(m.tryUpnp->isChecked() && m.tryUpnp->isEnabled());
    m.networkPlay->trigger();
    QVERIFY(!m.tryUpnp->isEnabled());  // fixed while network play is on
    ui::NetworkPanel* panel = f.parts().network;
    QVERIFY(panel->AutomaticCheck()->isChecked());
    QVERIFY2(panel->OkButton()->isVisible(), "the set-up dialog shows");
    panel->ServerCheck()->click();
    QVERIFY(f.window->Network().Session().IsServer());
    // OK returns when the wait for the router is over.
    progress.clear();
    panel->OkButton()->click();
  }
  int Port() { return f.window->Network().Session().Slot(0)->LocalPort(); }
  QString ExternalShown() { return f.parts().network->ExternalIp()->text(); }
};

}  // namespace

class GatewayTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void serverMapsItsPortAndRemovesItAtExit();
  void exitAlsoRemovesTheMappingOfAKilledRun();
  void commandLineServerMapsAndUnmapsAtTheEndOfItsGame();
  void withoutARouterTheCountdownRunsOutAndPlayGoesOn();

 private:
  QTemporaryDir dir_;
};

void GatewayTest::init() {
  QVERIFY(dir_.isValid());
  // Anything that asks the daemon, and only that, needs it.
  const bool needsDaemon = QLatin1String(QTest::currentTestFunction()) != "withoutARouterTheCountdownRunsOutAndPlayGoesOn";
  if (needsDaemon && !DaemonRunning()) QSKIP("needs the router daemon (run without --no-daemon)");
  if (!needsDaemon && DaemonRunning()) QSKIP("needs a network without a router daemon (run with --no-daemon)");
}

void GatewayTest::serverMapsItsPortAndRemovesItAtExit() {
  ServerWindow server;
  QElapsedTimer clock;
  clock.start();
  server.StartServer();
  if (QTest::currentTestFailed()) return;
  qInfo("mapped after %lld ms, search target %d", static_cast<long long>(clock.elapsed()), server.f.window->Wen());
  const int port = server.Port();
  QVERIFY(port >= 1024);
  QVERIFY(server.f.window->Network().Mapping().Confirmed());
  QCOMPARE(server.ExternalShown(), Environment("UPNP_EXTERNAL_IP"));
  QCOMPARE(server.f.parts().network->InternalIp()->text(), kLanAddress);
  // The daemon describes the IP service only: every request went to it.
  const connectivity::PortMapping& mapping = server.f.window->Network().Mapping();
  QVERIFY(mapping.ControlUrls()[0].isEmpty() && !mapping.ControlUrls()[1].isEmpty());
  QCOMPARE(mapping.ServiceIndex(), 1);
  // The countdown started and ended early, once the router had confirmed.
  QCOMPARE(server.progress.mid(0, 3), (QStringList{"Connecting", "Waiting", "12 sec max"}));
  QVERIFY2(!server.progress.contains(QStringLiteral("0 sec max")), qPrintable(server.progress.join(u'|')));
  QCOMPARE(server.progress.last(), QStringLiteral("Connecting"));
  // The search target that found the router is remembered for the next run.
  QCOMPARE(ReadWen(*OpenStoredSettings()), server.f.window->Wen());

  QVERIFY(RulesForward(GatewayRules(), port));
  const QList<ListedMapping> listed = DaemonMappings();
  QCOMPARE(OwnPorts(listed), QList<int>{port});
  QCOMPARE(listed.first().client, kLanAddress);

  server.f.window->close();
  QVERIFY(OwnPorts(DaemonMappings()).isEmpty());
  QVERIFY(!RulesForward(GatewayRules(), port));
}

void GatewayTest::exitAlsoRemovesTheMappingOfAKilledRun() {
  // An earlier run from the command line maps its port and is killed: its mapping stays behind.
  QProcess earlier;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("ZOKDORV_DATA_DIR"), dir_.filePath(QStringLiteral("earlier")));
  earlier.setProcessEnvironment(environment);
  earlier.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  earlier.start(QStringLiteral(ZOKDORV_GAME_PATH), {"--server", "--upnp", "--name", "Earlier"});
  QVERIFY(earlier.waitForStarted(kWait));
  QList<int> leftBehind;
  QVERIFY(QTest::qWaitFor([&] { return !(leftBehind = OwnPorts(DaemonMappings())).isEmpty(); }, kWait));
  earlier.kill();
  QVERIFY(earlier.waitForFinished(kWait));
  QCOMPARE(leftBehind.size(), 1);
  QVERIFY(RulesForward(GatewayRules(), leftBehind.first()));

  // Mappings that are not the program's own stay, also one whose description merely mentions it.
  QVERIFY(AddForeignMapping(40001, "Other game"));
  QVERIFY(AddForeignMapping(40002, "Not ZokDorv"));
  ServerWindow server;
  server.StartServer();
  if (QTest::currentTestFailed()) return;
  QVERIFY(server.f.window->Network().Mapping().Confirmed());
  QCOMPARE(OwnPorts(DaemonMappings()).size(), 2);
  server.f.window->close();
  const QList<ListedMapping> after = DaemonMappings();
  QVERIFY(OwnPorts(after).isEmpty());
  QCOMPARE(after.size(), 2);
  QVERIFY(!RulesForward(GatewayRules(), leftBehind.first()));
  QVERIFY(RulesForward(GatewayRules(), 40001) && RulesForward(GatewayRules(), 40002));
}

void GatewayTest::commandLineServerMapsAndUnmapsAtTheEndOfItsGame() {
  // A free port of this namespace for the server.
  QTcpServer probe;
  QVERIFY(probe.listen(QHostAddress(kLanAddress), 0));
  const int port = probe.serverPort();
  probe.close();
  auto launch = [this](QProcess& process, const QString& name, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ZOKDORV_DATA_DIR"), dir_.filePath(name));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Two rows of one column: a game of four writes.
    process.start(QStringLiteral(ZOKDORV_GAME_PATH),
                  QStringList{"--name", name, "--computer", "--quit-at-game-over"} + arguments);
    return process.waitForStarted(kWait);
  };
  QProcess server, client;
  QVERIFY(launch(server, QStringLiteral("Srv"),
                 {QStringLiteral("--server=%1").arg(port), "--upnp", "--start-when", "2", "--rows-off",
                  "0,1,2,3,4,5,6,7,8,9,10", "--columns-off", "1,2,3"}));
  QVERIFY(QTest::qWaitFor([&] { return OwnPorts(DaemonMappings()) == QList<int>{port}; }, kWait));
  QVERIFY(RulesForward(GatewayRules(), port));
  QVERIFY(launch(client, QStringLiteral("Cli"), {"--connect", QStringLiteral("%1:%2").arg(kLanAddress).arg(port)}));
  for (QProcess* p : {&client, &server}) {
    QVERIFY(p->waitForFinished(3 * kWait));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 0);
  }
  QVERIFY(OwnPorts(DaemonMappings()).isEmpty());
  QVERIFY(!RulesForward(GatewayRules(), port));
}

void GatewayTest::withoutARouterTheCountdownRunsOutAndPlayGoesOn() {
  ServerWindow server;
  server.StartServer();
  if (QTest::currentTestFailed()) return;
  QCOMPARE(server.progress, (QStringList{"Connecting", "Waiting", "12 sec max", "8 sec max", "4 sec max", "0 sec max", "Connecting"}));
  QVERIFY(!server.f.window->Network().Mapping().Confirmed());
  QCOMPARE(server.ExternalShown(), QStringLiteral("No IP"));
  // Play goes on: a player on the same network joins the lobby.
  QTcpSocket player;
  player.connectToHost(kLanAddress, static_cast<quint16>(server.Port()));
  QVERIFY(player.waitForConnected(kWait));
  player.write(":sys13428HCli|");  // a player counts once it has joined
  QVERIFY(QTest::qWaitFor([&] { return server.f.window->Network().Session().ConnectedPlayers() == 2; }, kWait));
  // Nothing was confirmed, so closing asks the router nothing.
  server.f.window->close();
}

int main(int argc, char** argv) {
  // The stored settings of this run stay in a folder of its own.
  QTemporaryDir settings;
  qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  GatewayTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "GatewayTest.moc"
