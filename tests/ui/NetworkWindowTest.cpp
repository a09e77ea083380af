// The window's side of network play with two windows over 127.0.0.1: the lobby's host menu, the
// players frame around a network game, and the page of "Find external IP address".
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "WindowTestSupport.h"
#include "config/StoredSettings.h"
#include "ui/MessageBox.h"

using namespace zokdorv;
using namespace zokdorv::ui;
using namespace zokdorv::ui::testing;

namespace {

constexpr int kWait = 10000;  // milliseconds

// A window whose network steps stay on this machine.
void PrepareNetwork(WindowFixture& f, const QString& name) {
  f.parts().menus.tryUpnp->setChecked(false);
  f.window->Network().Session().discoverAddresses = [](const QString&) {
    return net::AddressTexts{QStringLiteral("No IP"), QStringLiteral("127.0.0.1"), QStringLiteral("No IP")};
  };
  f.window->Network().SetName(name);
}

QStringList HostRows(WindowFixture& f) {
  QStringList rows;
  const QListWidget* list = f.parts().network->HostList();
  for (int r = 0; r < list->count(); ++r) rows << list->item(r)->text();
  return rows;
}

// A server and a client in the server's lobby, every row complete: the client's address row
// first ("127.0.0.1 HKlara"), then the server's own ("server:PORT HSava").
struct Lobby {
  WindowFixture server, client;
  bool ready = false;
  // `serverPlayers`: the "Number of players" defined on the server's machine beforehand.
  explicit Lobby(int serverPlayers = 2) {
    server.parts().menus.playerCounts[serverPlayers - 1]->trigger();
    PrepareNetwork(server, QStringLiteral("Sava"));
    PrepareNetwork(client, QStringLiteral("Klara"));
    server.window->Network().StartServer(0, 0);
    const int port = server.window->Network().Session().Slot(0)->LocalPort();
    client.window->Network().StartClient(QStringLiteral("127.0.0.1"), port);
    ready = QTest::qWaitFor(
        [this] {
          const QStringList rows = HostRows(server);
          return rows.size() == 2 && rows[0].endsWith(QStringLiteral(" HKlara")) &&
                 rows[1].endsWith(QStringLiteral(" HSava")) && server.parts().network->LobbyFrame()->isVisible();
        },
        kWait);
  }
};

// The players frame as it shows: "name/type" for every slot in play.
QStringList Frame(WindowFixture& f) {
  QStringList shown;
  for (int slot = 1; slot <= f.state().PlayerCount; ++slot)
    shown << f.parts().players->NameBox(slot)->text() + QLatin1Char('/') + f.parts().players->TypeLabel(slot)->text();
  return shown;
}

}  // namespace

class NetworkWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void setAsMovesTheRowChosenWithTheLeftButton();
  void playersFrameShowsTheSeatedPlayersAndTheLocalOnesReturn();
  void findExternalIpOpensTheStoredPageOrTheDefault();

 private:
  QTemporaryDir settingsFolder_;
};

void NetworkWindowTest::initTestCase() {
  // The per-user store of this run, so that no page or name of the user's own counts.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder_.path());
}

void NetworkWindowTest::setAsMovesTheRowChosenWithTheLeftButton() {
  Lobby lobby;
  QVERIFY(lobby.ready);
  NetworkPanel* panel = lobby.server.parts().network;
  QListWidget* list = panel->HostList();
  const QStringList before = HostRows(lobby.server);

  // Choose the server's row with the left button, open the menu with the right one over the
  // client's row, and set the chosen row first.
  auto centre = [list](int row) { return list->visualItemRect(list->item(row)).center(); };
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(1));
  QTest::mousePress(list->viewport(), Qt::RightButton, {}, centre(0));
  QTRY_VERIFY_WITH_TIMEOUT(panel->HostMenu()->isVisible(), kWait);
  QVERIFY(panel->SetAsItems()[0]->isEnabled());
  panel->SetAsItems()[0]->trigger();
  panel->HostMenu()->hide();

  QCOMPARE(HostRows(lobby.server), (QStringList{before[1], before[0]}));
  QCOMPARE(lobby.server.window->Network().Session().HostList()[0].Text, before[1]);
  // The menu's items are spent until the next press.
  QVERIFY(!panel->SetAsItems()[0]->isEnabled());
}

void NetworkWindowTest::playersFrameShowsTheSeatedPlayersAndTheLocalOnesReturn() {
  // The server's machine had three local players defined before network play: the computer,
  // "You" and a third; the client's the two of the start.
  Lobby lobby(3);
  QVERIFY(lobby.ready);
  WindowFixture& server = lobby.server;
  const QStringList serverLocal{QStringLiteral("Computer/C"), QStringLiteral("You/H"), QStringLiteral("Player 3/H")};
  const QStringList clientLocal = serverLocal.mid(0, 2);

  QTest::mouseClick(server.parts().network->ApproveButton(), Qt::LeftButton);
  const QStringList seated{QStringLiteral("Klara/H"), QStringLiteral("Sava/H")};
  QTRY_COMPARE_WITH_TIMEOUT(Frame(lobby.client), seated, kWait);
  QCOMPARE(Frame(server), seated);
  for (WindowFixture* f : {&server, &lobby.client}) {
    QVERIFY(f->parts().players->isVisible());
    QVERIFY(!f->parts().players->NameBox(1)->isEnabled());
  }
  // Saving the configuration during network play keeps the local players.
  const Configuration saved = server.window->CurrentConfiguration();
  QCOMPARE(saved.PlayerCount, 3);
  QCOMPARE(saved.Names[0], QStringLiteral("Computer"));
  QCOMPARE(saved.Types[0], QStringLiteral("C"));

  // Network play switched off: every machine has its own players back, as they were defined.
  for (WindowFixture* f : {&server, &lobby.client}) f->parts().menus.networkPlay->trigger();
  QCOMPARE(Frame(server), serverLocal);
  QCOMPARE(Frame(lobby.client), clientLocal);
  QCOMPARE(server.state().PlayerCount, 3);
  for (WindowFixture* f : {&server, &lobby.client}) {
    QVERIFY(f->parts().players->NameBox(1)->isEnabled());
    QVERIFY(f->parts().menus.playerCounts[f->state().PlayerCount - 1]->isChecked());
    QCOMPARE(f->parts().menus.viewPlayers[0]->text(), QStringLiteral(" 1. Computer   (C)"));
  }
}

void NetworkWindowTest::findExternalIpOpensTheStoredPageOrTheDefault() {
  WindowFixture f;
  QList<QUrl> opened;
  f.window->SetUrlOpener([&](const QUrl& url) { opened << url; });
  QStringList questions;
  XPResult answer = XPResult::Yes;
  SetXPBoxHook([&](const QString& message, const QString&, int) {
    questions << message;
    return answer;
  });

  const struct {
    const char* stored;  // nullptr: no setting
    const char* page;
    const char* service;
  } cases[] = {{nullptr, "https://ipv4.icanhazip.com/", "ipv4.icanhazip.com"},
               {"https://addr.example.net/mine", "https://addr.example.net/mine", "addr.example.net"},
               {"ftp://addr.example.net/", "https://ipv4.icanhazip.com/", "ipv4.icanhazip.com"}};
  for (const auto& c : cases) {
    auto store = OpenStoredSettings();
    if (c.stored)
      store->setValue(QStringLiteral("Settings/ExternalIpPage"), QString::fromLatin1(c.stored));
    else
      store->remove(QStringLiteral("Settings/ExternalIpPage"));
    store->sync();
    opened.clear();
    questions.clear();
    f.parts().menus.findExternalIp->trigger();
    QCOMPARE(opened, QList<QUrl>{QUrl(QString::fromLatin1(c.page))});
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions[0].contains(QStringLiteral("such as %1. I am").arg(QLatin1String(c.service))),
             qPrintable(questions[0]));
  }
  // "No" opens nothing.
  answer = XPResult::No;
  opened.clear();
  f.parts().menus.findExternalIp->trigger();
  QVERIFY(opened.isEmpty());
  SetXPBoxHook({});
}

QTEST_MAIN(NetworkWindowTest)
#include "NetworkWindowTest.moc"
