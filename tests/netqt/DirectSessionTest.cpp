// Direct sessions without windows, several in one process on 127.0.0.1: lobby, approval, chat, leaving, hostile peers.
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include <memory>
#include <optional>

#include "netqt/DirectSessionSupport.h"

using namespace zokdorv::net::testing;

namespace {

enum class Phase { Lobby, GameSeat0, GameSeat1 };  // where the hostile peer sits when it sends
enum class Outcome { Ignored, Applied, Dropped };

}  // namespace

Q_DECLARE_METATYPE(Phase)
Q_DECLARE_METATYPE(Outcome)

class DirectSessionTest : public QObject {
  Q_OBJECT
 private slots:
  void lobbyListsPlayersInTextOrder();
  void approvalSeatsThePlayersInListOrder();
  void callersOutsideTheLobbyAreTurnedAway_data();
  void callersOutsideTheLobbyAreTurnedAway();
  void clientWithoutAServer();
  void chatLinesTravelThroughTheServer();
  void leavingAndBeingDisconnected();
  void hostilePeerChangesNothing_data();
  void hostilePeerChangesNothing();
  void newGameReturnsEveryoneToTheLobby();
};

void DirectSessionTest::lobbyListsPlayersInTextOrder() {
  Machine server(QStringLiteral("Srv"), true, QLatin1Char('C'));
  Machine ana(QStringLiteral("Ana"), false), bob(QStringLiteral("  Bob "), false);
  const int port = Listen(server);
  QVERIFY(port > 0);
  QVERIFY(server.rows().isEmpty());
  QCOMPARE(server.session.kolikospojen(), 1);

  QVERIFY(Join(ana, server, port, 2));
  const QString serverRow = QStringLiteral("server:%1 CSrv").arg(port);
  QCOMPARE(server.rowTexts(), (QStringList{QStringLiteral("127.0.0.1 HAna"), serverRow}));
  QCOMPARE(server.rows()[1].Handle, server.session.Slot(0)->SocketHandle());
  QCOMPARE(server.rows()[0].Handle, server.session.Slot(1)->SocketHandle());
  QCOMPARE(server.session.kolikospojen(), 2);
  QCOMPARE(ana.session.kolikospojen(), 2);
  QCOMPARE(server.chat, QStringList{QStringLiteral("Ana:*connected*")});
  QTRY_VERIFY_WITH_TIMEOUT(ana.chat.contains(QStringLiteral("Srv:*Ana connected*(*from server*)")), kWait);
  QCOMPARE(ana.session.Panel().LobbyVisible, false);
  QVERIFY(server.session.Panel().LobbyVisible);

  // The newcomer's bare address sorts before the completed row; completed, it stays in front
  // although its text now sorts after Ana's. The server's row is not rebuilt.
  QVERIFY(Join(bob, server, port, 3));
  QCOMPARE(server.rowTexts(),
           (QStringList{QStringLiteral("127.0.0.1 HBob"), QStringLiteral("127.0.0.1 HAna"), serverRow}));
  QCOMPARE(server.rows()[0].Handle, server.session.Slot(2)->SocketHandle());
  QCOMPARE(server.rows()[2].Handle, server.session.Slot(0)->SocketHandle());
  QTRY_COMPARE_WITH_TIMEOUT(ana.status(), QStringLiteral("3 connected"), kWait);
  for (Machine* m : {&server, &ana, &bob}) QCOMPARE(m->session.kolikospojen(), 3);
  // Ana hears of Bob through the server: his join relayed and the server's notice.
  QTRY_VERIFY_WITH_TIMEOUT(ana.chat.contains(QStringLiteral("Srv:*Bob connected*(*from server*)")), kWait);
}

void DirectSessionTest::approvalSeatsThePlayersInListOrder() {
  Machine server(QStringLiteral("Srv"), true);
  Machine ana(QStringLiteral("Ana"), false), bob(QStringLiteral("Bob"), false);
  const int port = Listen(server);
  QVERIFY(Join(ana, server, port, 2));
  QVERIFY(Join(bob, server, port, 3));
  const zokdorv::net::HostRow bobRow = server.rows()[0], anaRow = server.rows()[1], serverRow = server.rows()[2];
  QCOMPARE(bobRow.Text, QStringLiteral("127.0.0.1 HBob"));

  // "Set as first" with row 2 selected: rows 0 and 2 change places with their handles.
  server.session.SetAs(0, 2);
  QCOMPARE(server.rows()[0].Text, serverRow.Text);
  QCOMPARE(server.rows()[0].Handle, serverRow.Handle);
  QCOMPARE(server.rows()[2].Text, bobRow.Text);
  QCOMPARE(server.rows()[2].Handle, bobRow.Handle);
  server.session.SetAs(1, 0);  // "Set as second" with row 0 selected
  QCOMPARE(server.rowTexts(), (QStringList{anaRow.Text, serverRow.Text, bobRow.Text}));

  // Options the clients do not have yet: six dice and two throws, two rows and a column off.
  GameState& s = server.state();
  server.game.SelectGameVariant(2);
  s.RowState[3] = 1;
  s.RowState[7] = 1;
  s.ColumnDefined[1] = false;
  server.game.RefreshTable();
  QVERIFY(s.TableEditable);
  server.session.Approve();

  QCOMPARE(s.Network.LocalSeat, 1);
  QCOMPARE(s.PlayerCount, 3);
  QCOMPARE(s.TableEditable, false);
  QCOMPARE(s.Controls.RollButtonVisible, false);
  QCOMPARE(server.session.Panel().Visible, false);
  QVERIFY(Approved(ana, 3));
  QVERIFY(Approved(bob, 3));
  QTRY_COMPARE_WITH_TIMEOUT(bob.state().ThrowsPerTurn, 2, kWait);
  QTRY_COMPARE_WITH_TIMEOUT(ana.state().ThrowsPerTurn, 2, kWait);

  const std::array<std::string, 5> rows{anaRow.Text.toStdString(), serverRow.Text.toStdString(),
                                        bobRow.Text.toStdString(), "", ""};
  struct Expected {
    Machine* machine;
    int seat;
    bool offersRoll;
  };
  for (const Expected& e : {Expected{&ana, 0, true}, Expected{&server, 1, false}, Expected{&bob, 2, false}}) {
    const GameState& c = e.machine->state();
    const QByteArray who = e.machine->session.Name().toUtf8();
    const auto name = [&c](int seat) { return QString::fromStdString(c.Players[seat].Name); };
    QVERIFY2(c.Network.PlayerRows == rows, who.constData());
    QCOMPARE(c.Network.LocalSeat, e.seat);
    QCOMPARE(c.Controls.RollButtonVisible, e.offersRoll);
    QCOMPARE(c.PlayerCount, 3);
    QCOMPARE(name(0), QStringLiteral("Ana"));
    QCOMPARE(name(1), QStringLiteral("Srv"));
    QCOMPARE(name(2), QStringLiteral("Bob"));
    QCOMPARE(e.machine->game.GameVariantIndex(), 2);
    QVERIFY2(c.RowState == s.RowState, who.constData());
    QVERIFY2(c.ColumnDefined == s.ColumnDefined, who.constData());
    QCOMPARE(c.TableEditable, false);
    QCOMPARE(c.Controls.ReloadConfigEnabled, false);
    QCOMPARE(c.Controls.TestingMenuEnabled, false);
  }

  // Seat 0 rolls; the server and, through it, Bob mirror the throw.
  ana.game.RollDice();
  QCOMPARE(ana.state().ThrowNumber, 1);
  QTRY_COMPARE_WITH_TIMEOUT(bob.state().ThrowNumber, 1, kWait);
  QVERIFY(bob.state().Dice == ana.state().Dice);
  QVERIFY(server.state().Dice == ana.state().Dice);
  QCOMPARE(server.state().CurrentPlayer, 1);

  // The game runs: a new caller is turned away and nothing changes.
  QVERIFY(TurnedAway(port));
  QCOMPARE(server.rowTexts(), (QStringList{anaRow.Text, serverRow.Text, bobRow.Text}));
  QCOMPARE(server.session.ConnectedSlotCount(), 2);
  QCOMPARE(server.status(), QStringLiteral("3 connected"));
}

void DirectSessionTest::callersOutsideTheLobbyAreTurnedAway_data() {
  QTest::addColumn<int>("situation");
  QTest::newRow("a fifth client") << 0;
  QTest::newRow("set-up dialog shown again") << 1;
}

void DirectSessionTest::callersOutsideTheLobbyAreTurnedAway() {
  QFETCH(int, situation);
  Machine server(QStringLiteral("Srv"), true);
  const int port = Listen(server);
  std::vector<std::unique_ptr<QTcpSocket>> peers;
  if (situation == 0) {
    for (int n = 0; n < 4; ++n) {
      peers.push_back(RawPeer(server, port));
      QVERIFY(peers.back());
    }
    QCOMPARE(server.session.ConnectedSlotCount(), 4);
    QTRY_COMPARE_WITH_TIMEOUT(server.status(), QStringLiteral("5 connected"), kWait);
  } else {
    // "Network play" off and on again: the dialog is back while the port still listens.
    server.NetworkPlay(false);
    server.NetworkPlay(true);
    QVERIFY(server.session.Panel().SetupVisible);
    QCOMPARE(server.session.Slot(0)->State(), int(zokdorv::net::Socket::kListening));
  }
  const QStringList rowsBefore = server.rowTexts();
  const int slotsBefore = server.session.ConnectedSlotCount();

  QVERIFY(TurnedAway(port));
  QCOMPARE(server.rowTexts(), rowsBefore);
  QCOMPARE(server.session.ConnectedSlotCount(), slotsBefore);
  QCOMPARE(server.session.Slot(DirectSession::kSpareSlot)->State(), int(zokdorv::net::Socket::kClosed));
  for (const auto& peer : peers) QCOMPARE(peer->state(), QAbstractSocket::ConnectedState);
  if (situation == 0) QCOMPARE(server.status(), QStringLiteral("5 connected"));
}

void DirectSessionTest::clientWithoutAServer() {
  Machine ana(QStringLiteral("Ana"), false);
  // No address: a beep, and the dialog stays.
  QVERIFY(!ana.session.SetupOk(QStringLiteral("  "), QStringLiteral("4455"), QString()));
  QCOMPARE(ana.view.beeps, 1);
  QVERIFY(ana.session.Panel().SetupVisible);
  QCOMPARE(ana.session.Slot(1)->State(), int(zokdorv::net::Socket::kClosed));

  // A port nobody listens on: the call is refused and shows as an error.
  int port = 0;
  {
    Machine probe(QStringLiteral("Probe"), true);
    port = Listen(probe);
  }
  QVERIFY(ana.session.SetupOk(kLoopback, QString::number(port), QString()));
  QTRY_COMPARE_WITH_TIMEOUT(ana.status(), QStringLiteral("Error"), kWait);
  QCOMPARE(ana.session.Panel().Progress, QStringLiteral("Error"));
  QCOMPARE(ana.session.kolikospojen(), 1);
  QCOMPARE(ana.session.ConnectedSlotCount(), 0);
}

void DirectSessionTest::chatLinesTravelThroughTheServer() {
  Machine server(QStringLiteral("Srv"), true);
  Machine ana(QStringLiteral("Ana"), false), bob(QStringLiteral("Bob"), false);
  const int port = Listen(server);
  QVERIFY(Join(ana, server, port, 2));
  QVERIFY(Join(bob, server, port, 3));

  const QString croatian = QStringLiteral("č ć đ š ž Č Ć Đ Š Ž");
  ana.session.SendChatLine(croatian);
  QCOMPARE(ana.chat.last(), QStringLiteral("[] Ana:") + croatian);
  QTRY_VERIFY_WITH_TIMEOUT(server.chat.contains(QStringLiteral("Ana:") + croatian), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(bob.chat.contains(QStringLiteral("Ana:") + croatian), kWait);

  // The Send button: "|" never reaches the wire, and the box is emptied.
  QCOMPARE(AfterSend(ana, QStringLiteral(" a|b \r\n")), QString());
  QCOMPARE(ana.chat.last(), QStringLiteral("[] Ana:ab"));
  QTRY_VERIFY_WITH_TIMEOUT(server.chat.contains(QStringLiteral("Ana:ab")), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(bob.chat.contains(QStringLiteral("Ana:ab")), kWait);

  // Nothing to send: a beep, the box keeps its text, nothing is shown.
  const int beeps = ana.view.beeps;
  const int shown = ana.chat.size();
  QCOMPARE(AfterSend(ana, QStringLiteral(" | \r\n")), QStringLiteral("<beep>"));
  QCOMPARE(ana.view.beeps, beeps + 1);
  QCOMPARE(ana.chat.size(), shown);

  // The server's own line reaches both clients without the notice suffix.
  server.session.SendChatLine(QStringLiteral("welcome"));
  QCOMPARE(server.chat.last(), QStringLiteral("[] Srv:welcome"));
  QTRY_VERIFY_WITH_TIMEOUT(ana.chat.contains(QStringLiteral("Srv:welcome")), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(bob.chat.contains(QStringLiteral("Srv:welcome")), kWait);
  // Bob got Ana's first line before her second one: relays keep the order.
  QVERIFY(bob.chat.indexOf(QStringLiteral("Ana:") + croatian) < bob.chat.indexOf(QStringLiteral("Ana:ab")));
}

void DirectSessionTest::leavingAndBeingDisconnected() {
  Machine server(QStringLiteral("Srv"), true);
  Machine ana(QStringLiteral("Ana"), false), bob(QStringLiteral("Bob"), false), cid(QStringLiteral("Cid"), false);
  const int port = Listen(server);
  QVERIFY(Join(ana, server, port, 2));
  QVERIFY(Join(bob, server, port, 3));
  QVERIFY(Join(cid, server, port, 4));
  QTRY_COMPARE_WITH_TIMEOUT(bob.status(), QStringLiteral("4 connected"), kWait);

  // Ana types "quit": the server drops her and tells the others, the new count first.
  QCOMPARE(AfterSend(ana, QStringLiteral("quit")), QString());
  QTRY_COMPARE_WITH_TIMEOUT(server.status(), QStringLiteral("3 connected"), kWait);
  QVERIFY(server.chat.contains(QStringLiteral("Ana:quit")));
  QCOMPARE(server.rowOf(QStringLiteral("127.0.0.1 HAna")), -1);
  QCOMPARE(server.rows().size(), 3);
  for (Machine* other : {&bob, &cid}) {
    QTRY_VERIFY_WITH_TIMEOUT(other->chat.contains(QStringLiteral("Ana:quit")), kWait);
    QCOMPARE(other->status(), QStringLiteral("3 connected"));
    const qsizetype count = other->log.indexOf(QStringLiteral("status:3 connected"));
    QVERIFY2(count >= 0 && count < other->log.indexOf(QStringLiteral("chat:Ana:quit")),
             qPrintable(other->log.join(QLatin1Char('\n'))));
  }
  QTRY_COMPARE_WITH_TIMEOUT(ana.status(), QStringLiteral("Disconnected"), kWait);
  QCOMPARE(ana.session.kolikospojen(), 1);

  // The server's Disconnect on Bob's row: the kick notice to him, the disconnect notice to Cid.
  const QString bobRow = QStringLiteral("127.0.0.1 HBob");
  const int row = server.rowOf(bobRow);
  QVERIFY(row >= 0);
  const int serverLines = server.chat.size();
  server.session.DisconnectRows({row});
  QTRY_COMPARE_WITH_TIMEOUT(server.status(), QStringLiteral("2 connected"), kWait);
  QCOMPARE(server.rowOf(bobRow), -1);
  QTRY_VERIFY_WITH_TIMEOUT(cid.chat.contains(QStringLiteral("Srv: Player 127.0.0.1 HBob disconnected(*from server*)")),
                           kWait);
  QTRY_COMPARE_WITH_TIMEOUT(cid.status(), QStringLiteral("2 connected"), kWait);
  QTRY_COMPARE_WITH_TIMEOUT(bob.status(), QStringLiteral("Disconnected"), kWait);
  QVERIFY2(bob.chat.contains(QStringLiteral("Srv:You are disconnected(*from server*)")),
           qPrintable(bob.chat.join(QLatin1Char('\n'))));
  QCOMPARE(server.chat.size(), serverLines);  // the server's own chat does not show the notice
  QCOMPARE(bob.session.kolikospojen(), 1);

  // Those left still talk.
  cid.session.SendChatLine(QStringLiteral("just us"));
  QTRY_VERIFY_WITH_TIMEOUT(server.chat.contains(QStringLiteral("Cid:just us")), kWait);

  // The server types "quit": its line goes out, then every client connection closes.
  QCOMPARE(AfterSend(server, QStringLiteral("quit")), QString());
  QCOMPARE(server.status(), QStringLiteral("1 connected"));
  QCOMPARE(server.session.ConnectedSlotCount(), 0);
  QTRY_COMPARE_WITH_TIMEOUT(cid.status(), QStringLiteral("Disconnected"), kWait);
  QVERIFY(cid.chat.contains(QStringLiteral("Srv:quit")));
}

void DirectSessionTest::hostilePeerChangesNothing_data() {
  using zokdorv::net::ComposeSeat;
  QTest::addColumn<QByteArray>("payload");
  QTest::addColumn<Phase>("phase");
  QTest::addColumn<Outcome>("outcome");

  const char garbage[] =
      "\x00\x01\x7f garbage||||:sys|:sys1|:sys1KC4920|:sys13428|:sys16358|:sys1SP70|\xff\xfe\xfd|   |";
  QTest::newRow("garbage in the lobby") << QByteArray(garbage, sizeof garbage - 1) << Phase::Lobby << Outcome::Ignored;
  QTest::newRow("garbage in a game") << QByteArray(garbage, sizeof garbage - 1) << Phase::GameSeat0 << Outcome::Ignored;

  // Throws of the peer's own seat, on turn, with one field out of range each.
  QTest::newRow("throw number 9") << Bytes(Roll(9)) << Phase::GameSeat0 << Outcome::Ignored;
  QTest::newRow("player 7") << Bytes(Roll(1, 7)) << Phase::GameSeat0 << Outcome::Ignored;
  QTest::newRow("die 9") << Bytes(Roll(1, 0, {9, 1, 1, 1, 1, 1})) << Phase::GameSeat0 << Outcome::Ignored;
  QTest::newRow("die 0") << Bytes(Roll(1, 0, {0, 1, 1, 1, 1, 1})) << Phase::GameSeat0 << Outcome::Ignored;
  QTest::newRow("held flag 2") << Bytes(Roll(1, 0, {1, 1, 1, 1, 1, 1}, {2, 0, 0, 0, 0, 0})) << Phase::GameSeat0
                               << Outcome::Ignored;
  QTest::newRow("announced field 60") << Bytes(Roll(1, 0, {1, 1, 1, 1, 1, 1}, {}, 60)) << Phase::GameSeat0
                                      << Outcome::Ignored;
  QTest::newRow("roll cut short") << QByteArray(":sys1KC49201|") << Phase::GameSeat0 << Outcome::Ignored;
  QTest::newRow("write into field 99")
      << Bytes(zokdorv::net::ComposeWrite(1, 0, {1, 1, 1, 1, 1, 1}, {}, 99, 5)) << Phase::GameSeat0 << Outcome::Ignored;
  QTest::newRow("write into a closed field")
      << Bytes(zokdorv::net::ComposeWrite(1, 0, {6, 6, 6, 6, 6, 1}, {}, 12, 80)) << Phase::GameSeat0
      << Outcome::Ignored;
  // The same roll from the seat it names, and from another seat.
  QTest::newRow("roll of its own seat") << Bytes(Roll()) << Phase::GameSeat0 << Outcome::Applied;
  QTest::newRow("roll of another seat") << Bytes(Roll()) << Phase::GameSeat1 << Outcome::Ignored;

  // The server's messages, sent by a client.
  QByteArray seats;
  for (int row = 0; row < 5; ++row) seats += Bytes(ComposeSeat(0, row, 2, "127.0.0.9 HEvil"));
  QTest::newRow("seat set") << seats << Phase::Lobby << Outcome::Ignored;
  zokdorv::net::OptionsMessage options;
  options.FiveDice = false;
  options.ExtraThrow = true;
  options.Columns = {false, false, false, true};
  options.RowOff.fill(true);
  options.RowOff[0] = false;
  QTest::newRow("options") << Bytes(zokdorv::net::ComposeOptions(options)) << Phase::Lobby << Outcome::Ignored;
  QTest::newRow("player count") << Bytes(zokdorv::net::ComposeCount(5)) << Phase::Lobby << Outcome::Ignored;
  QTest::newRow("new game") << Bytes(zokdorv::net::ComposeNewGame()) << Phase::GameSeat0 << Outcome::Ignored;

  QTest::newRow("bytes Windows-1250 lacks") << QByteArray("Raw:\x81\x83\x88\x90\x98 end|") << Phase::Lobby
                                            << Outcome::Ignored;
  QTest::newRow("70 KiB without a message end") << QByteArray(70 * 1024, 'x') << Phase::Lobby << Outcome::Dropped;
}

void DirectSessionTest::hostilePeerChangesNothing() {
  QFETCH(QByteArray, payload);
  QFETCH(Phase, phase);
  QFETCH(Outcome, outcome);

  Machine server(QStringLiteral("Srv"), true);
  Machine bob(QStringLiteral("Bob"), false);
  const int port = Listen(server);
  QVERIFY(Join(bob, server, port, 2));
  std::unique_ptr<QTcpSocket> raw = RawPeer(server, port);
  QVERIFY(raw);
  QTRY_COMPARE_WITH_TIMEOUT(bob.status(), QStringLiteral("3 connected"), kWait);
  // Its bare address sorted first: the peer has seat 0 unless it is moved behind Bob.
  const QString rawRow = kLoopback + QStringLiteral(" HRaw");
  QCOMPARE(server.rowTexts().first(), rawRow);
  if (phase != Phase::Lobby) {
    if (phase == Phase::GameSeat1) server.session.SetAs(0, 1);
    server.session.Approve();
    QVERIFY(Approved(bob, 3));
    // Once this line is in, the options sent before it are applied too.
    server.session.SendChatLine(QStringLiteral("go"));
    QTRY_VERIFY_WITH_TIMEOUT(bob.chat.contains(QStringLiteral("Srv:go")), kWait);
  }

  const QString serverBefore = Describe(server), bobBefore = Describe(bob);
  const int serverPanels = server.view.panelsShown, bobPanels = bob.view.panelsShown;
  QSignalSpy serverThrows(&server.session, &DirectSession::throwMessage);
  QSignalSpy bobThrows(&bob.session, &DirectSession::throwMessage);

  raw->write(payload);
  if (outcome == Outcome::Dropped) {
    QVERIFY(ClosedByPeer(*raw));
    QTRY_COMPARE_WITH_TIMEOUT(server.status(), QStringLiteral("2 connected"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(bob.status(), QStringLiteral("2 connected"), kWait);
    QCOMPARE(server.rows().size(), 2);
    QCOMPARE(server.rowOf(rawRow), -1);
  } else {
    // Once Bob sees this line, whatever the server passed on before it has reached him too.
    raw->write("Raw:marker|");
    QTRY_VERIFY_WITH_TIMEOUT(bob.chat.contains(QStringLiteral("Raw:marker")), kWait);
    QVERIFY(server.chat.contains(QStringLiteral("Raw:marker")));
    QCOMPARE(raw->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(server.status(), QStringLiteral("3 connected"));
    QCOMPARE(bob.status(), QStringLiteral("3 connected"));
    QCOMPARE(server.rows().size(), 3);
  }

  if (outcome == Outcome::Applied) {
    QCOMPARE(serverThrows.size(), 1);
    QCOMPARE(bobThrows.size(), 1);
    QCOMPARE(server.state().ThrowNumber, 1);
    QCOMPARE(server.state().CurrentPlayer, 1);
    QVERIFY(bob.state().Dice == server.state().Dice);
    QCOMPARE(server.state().Dice[0], 3);
  } else {
    QCOMPARE(serverThrows.size(), 0);
    QCOMPARE(bobThrows.size(), 0);
    QCOMPARE(Describe(server), serverBefore);
    QCOMPARE(Describe(bob), bobBefore);
  }
  QCOMPARE(server.view.newGamesSent, 0);
  QCOMPARE(server.view.panelsShown, serverPanels);
  QCOMPARE(bob.view.panelsShown, bobPanels);
  if (payload.contains(" end|")) {
    // Shown in one piece on the server, and relayed to Bob as the server read it.
    const QStringList shown = server.chat.filter(QRegularExpression(QStringLiteral("^Raw:.{5} end$")));
    QCOMPARE(shown.size(), 1);
    QVERIFY(bob.chat.contains(shown.first()));
  }

  // The server and the real client still talk both ways.
  bob.session.SendChatLine(QStringLiteral("still here"));
  QTRY_VERIFY_WITH_TIMEOUT(server.chat.contains(QStringLiteral("Bob:still here")), kWait);
  server.session.SendChatLine(QStringLiteral("me too"));
  QTRY_VERIFY_WITH_TIMEOUT(bob.chat.contains(QStringLiteral("Srv:me too")), kWait);
}

void DirectSessionTest::newGameReturnsEveryoneToTheLobby() {
  Machine server(QStringLiteral("Srv"), true);
  Machine ana(QStringLiteral("Ana"), false), bob(QStringLiteral("Bob"), false);
  const int port = Listen(server);
  QVERIFY(Join(ana, server, port, 2));
  QVERIFY(Join(bob, server, port, 3));
  server.session.SetAs(0, 1);  // Ana first, then Bob, then the server
  server.session.Approve();
  QVERIFY(Approved(ana, 3));
  QVERIFY(Approved(bob, 3));
  QVERIFY(ana.state().Controls.RollButtonVisible);
  ana.game.RollDice();
  QTRY_COMPARE_WITH_TIMEOUT(bob.state().ThrowNumber, 1, kWait);
  QCOMPARE(server.state().ThrowNumber, 1);

  server.game.NewGameCommand();  // "New Game" on the server
  QCOMPARE(server.view.newGamesSent, 1);
  for (Machine* client : {&ana, &bob}) {
    QTRY_VERIFY_WITH_TIMEOUT(client->session.Panel().Visible, kWait);
    const GameState& c = client->state();
    QCOMPARE(c.ThrowNumber, 0);
    QCOMPARE(c.GameStarted, false);
    QCOMPARE(c.Controls.RollButtonVisible, false);
    QCOMPARE(c.Controls.DiceVisible, false);
    QCOMPARE(c.Network.SeatMessageCount, 0);
    QCOMPARE(client->session.Panel().LobbyVisible, false);
    QCOMPARE(client->session.Panel().Instructions, QStringLiteral("Waiting for the server approval."));
    QCOMPARE(client->status(), QStringLiteral("3 connected"));
  }
  QVERIFY(server.session.Panel().Visible);
  QVERIFY(server.session.Panel().LobbyVisible);
  QCOMPARE(server.session.Panel().Instructions, QStringLiteral("Set all the options and define the players."));
  QCOMPARE(server.state().ThrowNumber, 0);
  QVERIFY(server.state().TableEditable);
  QCOMPARE(server.rows().size(), 3);

  // The lobby is live again: the same players are seated anew.
  server.session.SetAs(0, 2);  // the server's row first this time
  server.session.Approve();
  QVERIFY(Approved(ana, 3));
  QVERIFY(Approved(bob, 3));
  QCOMPARE(server.state().Network.LocalSeat, 0);
  QVERIFY(server.state().Controls.RollButtonVisible);
  QCOMPARE(ana.state().Controls.RollButtonVisible, false);
}

QTEST_GUILESS_MAIN(DirectSessionTest)
#include "DirectSessionTest.moc"
