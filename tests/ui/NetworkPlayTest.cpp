// Two game windows in one process playing a direct network game over 127.0.0.1, chat Send and leaving.
#include <QPlainTextEdit>
#include <QTextStream>
#include <QtTest>

#include "WindowTestSupport.h"
#include "config/Texts.h"

using namespace zokdorv;
using namespace zokdorv::ui;
using namespace zokdorv::ui::testing;

namespace {

constexpr int kWait = 10000;      // milliseconds, every wait but the game's
constexpr int kGameWait = 180000;  // a whole short game between two computer seats

// A window whose seat the computer plays and whose network steps stay on this machine.
void PrepareComputerSeat(WindowFixture& f, const QString& name) {
  f.parts().menus.tryUpnp->setChecked(false);
  // The address search would ask the resolver about this host; the loopback is all the test uses.
  f.window->Network().Session().discoverAddresses = [](const QString&) {
    return net::AddressTexts{QStringLiteral("No IP"), QStringLiteral("127.0.0.1"), QString()};
  };
  f.window->Network().SetName(name);
  f.window->Network().SetComputerSeat(true);
}

net::DirectSession& SessionOf(WindowFixture& f) { return f.window->Network().Session(); }
QString StatusShown(WindowFixture& f) { return f.parts().chat->Status()->text(); }
QString ChatShown(WindowFixture& f) { return f.parts().chat->ChatText()->toPlainText(); }

// Every written field, value and total of the game's players, as text so that a difference shows.
QString Sheets(WindowFixture& f) {
  const GameState& s = f.state();
  QString text;
  QTextStream out(&text);
  for (int p = 1; p <= s.PlayerCount; ++p) {
    out << QString::fromStdString(s.Players[p - 1].Name) << ' ' << s.Type(p) << " total " << s.PlayerTotal[p - 1]
        << ':';
    for (int field = 0; field < kFields; ++field)
      if (s.Sheet(p).FieldWritten[field]) out << ' ' << field << '=' << s.Sheet(p).FieldValues[field];
    out << '\n';
  }
  return text;
}

int WrittenFields(const GameState& s, int player) {
  int n = 0;
  for (bool written : s.Sheet(player).FieldWritten) n += written ? 1 : 0;
  return n;
}

}  // namespace

class NetworkPlayTest : public QObject {
  Q_OBJECT
 private slots:
  void computerSeatsPlayAShortGameToTheEnd();
};

void NetworkPlayTest::computerSeatsPlayAShortGameToTheEnd() {
  WindowFixture server, client;
  PrepareComputerSeat(server, QStringLiteral("Sava"));
  PrepareComputerSeat(client, QStringLiteral("Klara"));

  // "5 3" with only Ones and Dorv in play: eight fields a player keeps the game short.
  server.game().SelectGameVariant(0);
  for (int row = 0; row < kRows; ++row) server.state().RowState[row] = row == kOnes || row == kDorv ? 0 : 1;
  server.game().RefreshTable();

  server.window->Network().StartServer(0, 2);
  const int port = SessionOf(server).Slot(0)->LocalPort();
  QVERIFY(port > 0);
  QCOMPARE(server.parts().network->PortShown()->text(), QString::number(port));
  client.window->Network().StartClient(QStringLiteral("127.0.0.1"), port);

  QTRY_VERIFY_WITH_TIMEOUT(server.state().GameOver && client.state().GameOver, kGameWait);
  // The client's bare address sorted before the server's row: it had seat 0.
  QCOMPARE(QString::fromStdString(client.state().Players[0].Name), QStringLiteral("Klara"));
  QCOMPARE(QString::fromStdString(server.state().Players[1].Name), QStringLiteral("Sava"));
  QCOMPARE(client.state().Network.LocalSeat, 0);
  QCOMPARE(server.state().Network.LocalSeat, 1);
  QCOMPARE(client.game().GameVariantIndex(), 0);
  QVERIFY(client.state().RowState == server.state().RowState);
  for (WindowFixture* f : {&server, &client}) {
    QCOMPARE(f->state().PlayerCount, 2);
    QCOMPARE(WrittenFields(f->state(), 1), 8);
    QCOMPARE(WrittenFields(f->state(), 2), 8);
    QCOMPARE(f->parts().hotList->Title()->text(), QStringLiteral("GAME OVER"));
    QVERIFY(!f->parts().board->RollButton()->isVisible());
    // The wide layout with the chat column.
    QCOMPARE(f->parts().client->size(), Geometry::kWideClient);
    QVERIFY(f->parts().chat->ChatText()->isVisible());
    QVERIFY(!f->parts().network->isVisible());
  }
  QCOMPARE(Sheets(client), Sheets(server));
  QVERIFY(server.state().PlayerTotal == client.state().PlayerTotal);
  QCOMPARE(StatusShown(server), QStringLiteral("2 connected"));
  QCOMPARE(StatusShown(client), QStringLiteral("2 connected"));
  QVERIFY(ChatShown(server).contains(QStringLiteral("Klara:*connected*")));
  QVERIFY(ChatShown(client).contains(QStringLiteral("Sava:*Klara connected*(*from server*)")));
  QVERIFY(server.window->grab().save(QStringLiteral("/tmp/net-server.png")));
  QVERIFY(client.window->grab().save(QStringLiteral("/tmp/net-client.png")));

  // The placeholder typed by hand only beeps; the box is emptied and nothing travels.
  QLineEdit* input = server.parts().chat->Input();
  input->setText(Text(TextId::ChatPlaceholder, true));
  const int beeps = server.beeps();
  const QString serverChat = ChatShown(server);
  QTest::mouseClick(server.parts().chat->SendButton(), Qt::LeftButton);
  QCOMPARE(server.beeps(), beeps + 1);
  QCOMPARE(ChatShown(server), serverChat);
  QCOMPARE(input->text(), QString());
  // A real line then goes through, and it is the only one the client got.
  input->setText(QStringLiteral("good game"));
  QTest::mouseClick(server.parts().chat->SendButton(), Qt::LeftButton);
  QCOMPARE(input->text(), QString());
  QTRY_VERIFY_WITH_TIMEOUT(ChatShown(client).contains(QStringLiteral("Sava:good game")), kWait);
  QVERIFY(!ChatShown(client).contains(Text(TextId::ChatPlaceholder, true)));

  // Closing the client window says goodbye; the server sees it leave.
  client.window->close();
  QTRY_COMPARE_WITH_TIMEOUT(StatusShown(server), QStringLiteral("1 connected"), kWait);
  QVERIFY(ChatShown(server).contains(QStringLiteral("Klara:quit")));
  QCOMPARE(SessionOf(server).ConnectedSlotCount(), 0);
}

QTEST_MAIN(NetworkPlayTest)
#include "NetworkPlayTest.moc"
