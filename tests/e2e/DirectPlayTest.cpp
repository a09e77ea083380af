// End-to-end tests of direct play: game processes and raw peers talking over 127.0.0.1.
#include <QtTest>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdlib>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "E2eSupport.h"

namespace {

constexpr int kNetWaitMs = 10000;    // a connection, a relay or a drop
constexpr int kFullGameMs = 150000;  // three computers over the full table, on a loaded machine
constexpr int kShortGameMs = 30000;  // a table of a few rows
constexpr int kExitGraceMs = 5000;

// Rows 11 and 12 stay on: eight fields a player, a game of a second or two.
const QString kTwoRowsOff = QStringLiteral("0,1,2,3,4,5,6,7,8,9,10");

// Throw messages as a peer composes them; the dice are 6 5 4 3 2 1 unless given, none held.
QByteArray RollMessage(int seat, int throwNumber, const char* pairs = "605040302010") {
  return QString::asprintf(":sys1KC4920%d0%d%s255|", throwNumber, seat, pairs).toLatin1();
}
QByteArray WriteMessage(int seat, int throwNumber, int field, int value, const char* pairs = "605040302010") {
  return QString::asprintf(":sys1KC4920%d1%d%s%02d%c%03d|", throwNumber, seat, pairs, field, value < 0 ? '-' : '+',
                           std::abs(value))
      .toLatin1();
}

// A peer that speaks the protocol by hand and keeps every byte it receives.
struct RawPeer {
  QTcpSocket socket;
  QByteArray received;

  RawPeer() {
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { received += socket.readAll(); });
  }
  void Send(const QByteArray& bytes) {
    socket.write(bytes);
    socket.flush();
  }
  bool WaitFor(const QByteArray& bytes, int ms = kNetWaitMs) {
    return QTest::qWaitFor([&] { return received.contains(bytes); }, ms);
  }
  bool WaitClosed(int ms = kNetWaitMs) {
    return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, ms);
  }
  bool Connected() const { return socket.state() == QAbstractSocket::ConnectedState; }
};

}  // namespace

class DirectPlayTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void threeComputersFinishAFullTableInStep();
  void serverFinishesAloneWhenItsClientIsKilled();
  void serverFinishesAloneWhenASeatedPeerLeavesAtItsTurn_data();
  void serverFinishesAloneWhenASeatedPeerLeavesAtItsTurn();
  void joinersKnowTheCountBeforeTheGameStarts_data();
  void joinersKnowTheCountBeforeTheGameStarts();
  void fifthClientIsTurnedAway();
  void hostileLobbyPeersLeaveTheGameIntact();
  void silentConnectionsNeitherStartNorBlockTheGame();
  void forgedThrowsOfASeatedPeerAreRejected();
  void chatKeepsCroatianLetters();

 private:
  GameProcess* Launch(const QString& name, QStringList arguments);
  GameProcess* LaunchServer(const QString& name, quint16 port, const QStringList& extra);
  GameProcess* LaunchClient(const QString& name, quint16 port);
  RawPeer* ConnectPeer(quint16 port);
  bool WaitListening(quint16 port);

  std::unique_ptr<QTemporaryDir> dir_;
  std::vector<std::unique_ptr<GameProcess>> machines_;
  std::vector<std::unique_ptr<RawPeer>> peers_;
  QElapsedTimer clock_;
};

void DirectPlayTest::initTestCase() {
  QVERIFY2(QFile::exists(QStringLiteral(ZOKDORV_GAME_PATH)), ZOKDORV_GAME_PATH);
  QVERIFY(QStringEncoder("windows-1250").isValid());
}

void DirectPlayTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  clock_.start();
}

void DirectPlayTest::cleanup() {
  const bool failed = QTest::currentTestFailed();
  for (const auto& machine : machines_) {
    if (machine->process.state() != QProcess::NotRunning) {
      machine->process.kill();
      machine->process.waitForFinished(kExitGraceMs);
    }
  }
  peers_.clear();
  if (failed) {
    // Kept for a look at the logs and traces of every process.
    dir_->setAutoRemove(false);
    qWarning("logs and traces kept in %s", qPrintable(dir_->path()));
    for (const auto& machine : machines_) {
      QFile log(machine->log);
      if (log.open(QIODevice::ReadOnly))
        qWarning("--- %s log:\n%s", qPrintable(machine->name), log.readAll().right(2000).constData());
    }
  }
  machines_.clear();
  qInfo("%s took %lld ms", QTest::currentTestFunction(), static_cast<long long>(clock_.elapsed()));
  dir_.reset();
}

GameProcess* DirectPlayTest::Launch(const QString& name, QStringList arguments) {
  auto machine = std::make_unique<GameProcess>();
  machine->name = name;
  machine->trace = dir_->filePath(QStringLiteral("m%1.trace").arg(machines_.size()));
  machine->log = dir_->filePath(QStringLiteral("m%1.log").arg(machines_.size()));
  arguments << QStringLiteral("--name") << name << QStringLiteral("--computer") << QStringLiteral("--quit-at-game-over")
            << QStringLiteral("--trace") << machine->trace;
  const bool started = StartGame(machine->process, dir_->filePath(QStringLiteral("m%1-data").arg(machines_.size())),
                                 machine->log, arguments, kNetWaitMs);
  machines_.push_back(std::move(machine));
  return started ? machines_.back().get() : nullptr;
}

GameProcess* DirectPlayTest::LaunchServer(const QString& name, quint16 port, const QStringList& extra) {
  // No UPnP: these servers stay on loopback and must not search for a router on the machine's network.
  return Launch(name, QStringList{QStringLiteral("--server=%1").arg(port), QStringLiteral("--no-upnp")} + extra);
}

GameProcess* DirectPlayTest::LaunchClient(const QString& name, quint16 port) {
  return Launch(name, {QStringLiteral("--connect"), QStringLiteral("127.0.0.1:%1").arg(port)});
}

RawPeer* DirectPlayTest::ConnectPeer(quint16 port) {
  // The server may still be starting: a bounded number of tries.
  for (int attempt = 0; attempt < 50; ++attempt) {
    auto peer = std::make_unique<RawPeer>();
    peer->socket.connectToHost(QHostAddress::LocalHost, port);
    if (peer->socket.waitForConnected(500)) {
      peers_.push_back(std::move(peer));
      return peers_.back().get();
    }
    QTest::qWait(100);
  }
  return nullptr;
}

bool DirectPlayTest::WaitListening(quint16 port) {
  RawPeer* probe = ConnectPeer(port);
  if (!probe) return false;
  // Counted as a player while connected: leave only once the server has taken it in, so that
  // its leaving is an ordinary close.
  if (!probe->WaitFor(":sys14398")) return false;
  probe->socket.disconnectFromHost();
  return probe->WaitClosed();
}

void DirectPlayTest::threeComputersFinishAFullTableInStep() {
  const quint16 port = FreePort();
  GameProcess* server = LaunchServer(QStringLiteral("Srv"), port, {"--start-when", "3", "--variant", "53"});
  QVERIFY(server);
  QVERIFY(WaitListening(port));
  GameProcess* a = LaunchClient(QStringLiteral("CliA"), port);
  GameProcess* b = LaunchClient(QStringLiteral("CliB"), port);
  QVERIFY(a && b);

  CHECK_EMPTY(ExitProblems({server, a, b}, kFullGameMs));
  const QStringList trace = CompleteLines(server->trace);
  QCOMPARE(CompleteLines(a->trace), trace);
  QCOMPARE(CompleteLines(b->trace), trace);
  QCOMPARE(CountStarting(trace, QStringLiteral("write ")), 3 * zokdorv::kFields);
  CHECK_EMPTY(CheckFinishedGame(trace, 3, TableFields(0, zokdorv::kRows - 1)));
}

void DirectPlayTest::serverFinishesAloneWhenItsClientIsKilled() {
  const quint16 port = FreePort();
  // Seven rows: 56 writes, long enough to kill the client well before the end.
  GameProcess* server = LaunchServer(QStringLiteral("Srv"), port, {"--start-when", "2", "--rows-off", "0,1,2,3,4,5"});
  QVERIFY(server);
  QVERIFY(WaitListening(port));
  GameProcess* client = LaunchClient(QStringLiteral("CliA"), port);
  QVERIFY(client);

  QVERIFY(QTest::qWaitFor(
      [&] { return CountStarting(CompleteLines(client->trace), QStringLiteral("write ")) >= 3; }, kShortGameMs));
  client->process.kill();
  QVERIFY(client->process.waitForFinished(kExitGraceMs));
  const QStringList mirrored = CompleteLines(client->trace);
  QVERIFY2(CountStarting(mirrored, QStringLiteral("total ")) == 0, "the game was over before the kill");

  // Alone, the server is offered every seat and plays the game out.
  CHECK_EMPTY(ExitProblems({server}, kShortGameMs));
  const QStringList trace = CompleteLines(server->trace);
  CHECK_EMPTY(CheckFinishedGame(trace, 2, TableFields(6, 12)));
  // What the client mirrored before it died is the start of the server's game, but for the turn
  // it was playing: its last messages may have died with it.
  QStringList settled = mirrored;
  const QString lastPlayer = settled.isEmpty() ? QString() : settled.last().section(QLatin1Char(' '), 2, 2);
  while (!settled.isEmpty() && settled.last().section(QLatin1Char(' '), 2, 2) == lastPlayer) settled.removeLast();
  QVERIFY(settled.size() < trace.size());
  QCOMPARE(settled, trace.mid(0, settled.size()));
}

void DirectPlayTest::serverFinishesAloneWhenASeatedPeerLeavesAtItsTurn_data() {
  QTest::addColumn<QByteArray>("lastWords");  // what the peer sends before it goes
  QTest::addColumn<bool>("hangsUp");          // false: the server drops it
  QTest::newRow("closes before its first roll") << QByteArray() << true;
  QTest::newRow("closes after its first roll") << RollMessage(0, 1) << true;
  QTest::newRow("says quit") << QByteArray("Raw:quit|") << false;
}

void DirectPlayTest::serverFinishesAloneWhenASeatedPeerLeavesAtItsTurn() {
  QFETCH(QByteArray, lastWords);
  QFETCH(bool, hangsUp);
  const quint16 port = FreePort();
  GameProcess* server = LaunchServer(QStringLiteral("Srv"), port, {"--start-when", "2", "--rows-off", kTwoRowsOff});
  QVERIFY(server);
  QVERIFY(WaitListening(port));
  RawPeer* peer = ConnectPeer(port);
  QVERIFY(peer);
  peer->Send(":sys13428CRaw|");  // a computer's seat: alone, the server's computer plays it too
  QVERIFY(peer->WaitFor(":sys1SP70"));
  // A client's row sorts before the server's: the peer has the first turn.
  QCOMPARE(peer->received.at(peer->received.indexOf(":sys16358") + 9), '0');
  if (!lastWords.isEmpty()) peer->Send(lastWords);
  if (hangsUp) peer->socket.disconnectFromHost();
  QVERIFY(peer->WaitClosed());

  CHECK_EMPTY(ExitProblems({server}, kShortGameMs));
  CHECK_EMPTY(CheckFinishedGame(CompleteLines(server->trace), 2, TableFields(11, 12)));
}

void DirectPlayTest::joinersKnowTheCountBeforeTheGameStarts_data() {
  QTest::addColumn<bool>("together");
  QTest::newRow("one after the other") << false;
  QTest::newRow("at the same moment") << true;
}

void DirectPlayTest::joinersKnowTheCountBeforeTheGameStarts() {
  // A client that believes itself alone is offered the roll for every seat; it must have heard
  // the true player count by the time its seats arrive.
  QFETCH(bool, together);
  const quint16 port = FreePort();
  GameProcess* server = LaunchServer(QStringLiteral("Srv"), port, {"--start-when", "3"});
  QVERIFY(server);
  QVERIFY(WaitListening(port));
  RawPeer* first = ConnectPeer(port);
  QVERIFY(first);
  first->Send(":sys13428CFirst|");
  if (!together) QVERIFY(first->WaitFor(":sys143982|"));
  RawPeer* second = ConnectPeer(port);
  QVERIFY(second);
  second->Send(":sys13428CSecond|");

  for (RawPeer* peer : {first, second}) {
    QVERIFY(peer->WaitFor(":sys1SP70"));
    const QByteArray beforeSeats = peer->received.left(peer->received.indexOf(":sys16358"));
    const qsizetype last = beforeSeats.lastIndexOf(":sys14398");
    QVERIFY2(last >= 0, "no player count before the seats: " + beforeSeats);
    QCOMPARE(beforeSeats.mid(last, 11), QByteArray(":sys143983|"));
  }
}

void DirectPlayTest::fifthClientIsTurnedAway() {
  const quint16 port = FreePort();
  GameProcess* server = LaunchServer(QStringLiteral("Srv"), port, {});
  QVERIFY(server);
  std::vector<RawPeer*> four;
  for (int i = 0; i < 4; ++i) {
    RawPeer* peer = ConnectPeer(port);
    QVERIFY(peer);
    peer->Send(QStringLiteral(":sys13428HRaw%1|").arg(i).toLatin1());
    QVERIFY(peer->WaitFor(QStringLiteral(":sys14398%1|").arg(i + 2).toLatin1()));
    four.push_back(peer);
  }
  for (RawPeer* peer : four) QVERIFY(peer->WaitFor(":sys143985|"));

  RawPeer fifth;
  fifth.socket.connectToHost(QHostAddress::LocalHost, port);
  QVERIFY(fifth.WaitClosed());
  // Accepted and closed by the server, not refused.
  QCOMPARE(fifth.socket.error(), QAbstractSocket::RemoteHostClosedError);

  // The four keep their places: still connected, still relayed to, never told of a sixth.
  const QByteArray line = "Raw0:still here|";
  four[0]->Send(line);
  for (int i = 1; i < 4; ++i) QVERIFY(four[static_cast<std::size_t>(i)]->WaitFor(line));
  for (RawPeer* peer : four) {
    QVERIFY(peer->Connected());
    QVERIFY(!peer->received.contains(":sys143986|"));
  }
  QCOMPARE(server->process.state(), QProcess::Running);
}

void DirectPlayTest::hostileLobbyPeersLeaveTheGameIntact() {
  const quint16 port = FreePort();
  GameProcess* server = LaunchServer(QStringLiteral("Srv"), port, {"--start-when", "3", "--rows-off", kTwoRowsOff});
  QVERIFY(server);
  QVERIFY(WaitListening(port));
  GameProcess* client = LaunchClient(QStringLiteral("CliA"), port);
  QVERIFY(client);
  // Two raw peers that never name themselves: neither counted nor seated, they only listen and
  // send. The real client waits in the lobby for a third player.
  RawPeer* flood = ConnectPeer(port);
  QVERIFY(flood);
  QVERIFY(flood->WaitFor(":sys143982|"));
  RawPeer* hostile = ConnectPeer(port);
  QVERIFY(hostile);
  QVERIFY(hostile->WaitFor(":sys143982|"));

  // A megabyte without a message end: the sender is dropped.
  flood->Send(QByteArray(1 << 20, 'x'));
  QVERIFY(flood->WaitClosed());

  // Everything below reaches the server, and what it relays reaches the waiting client.
  const QByteArray invalid("\x00\x01\x81\x83\x88\x90\x98\xff", 8);  // NUL, a control, bytes Windows-1250 lacks
  const QList<QByteArray> segments = {
      "no colon and no tag|",
      "||||",
      ":sys|",
      ":sys99999|",
      ":sys1KC4920|",                                  // a throw tag and nothing after it
      ":sys1KC49209979797979797999|",                  // throw 9, kind 9, player 9, dice 7
      ":sys1KC492011060504030201099+999|",             // a write into field 99
      ":sys1KC492011060504030201012-99999999|",        // a value with too many digits
      ":sys1KC4920101a1b1c1d1e1fxyz|",                 // letters where digits belong
      // The server's own messages; the new game first, so that a reset cannot undo the rest.
      ":sys114120|",
      ":sys16358002127.0.0.1 HEvil|:sys16358012127.0.0.1 HEvil|:sys16358022|:sys16358032|:sys16358042|",
      ":sys1SP7011111111111111111110|",                // options with every row off
      ":sys14399|",                                    // a player count
      ":sys13428|",                                    // a join without type or name
      "Evil:" + invalid + "|",
      ":sys1KC4920" + invalid + "|",
      "Evil:" + QByteArray(60000, 'y') + "|",          // long, but with its end
      "Evil:half a mess",                              // ... finished by the next send
      "age|",
      "Evil:quit|",                                    // the server drops whoever says it
  };
  for (const QByteArray& segment : segments) {
    hostile->Send(segment);
    QTest::qWait(20);  // separate arrivals, as a slow peer's would be
  }
  QVERIFY(hostile->WaitClosed());

  // With the strangers gone a third player comes; the three start, on the server's table, and finish.
  GameProcess* third = LaunchClient(QStringLiteral("CliB"), port);
  QVERIFY(third);
  CHECK_EMPTY(ExitProblems({server, client, third}, kShortGameMs));
  const QStringList trace = CompleteLines(server->trace);
  QCOMPARE(CompleteLines(client->trace), trace);
  QCOMPARE(CompleteLines(third->trace), trace);
  CHECK_EMPTY(CheckFinishedGame(trace, 3, TableFields(11, 12)));
}

void DirectPlayTest::silentConnectionsNeitherStartNorBlockTheGame() {
  const quint16 port = FreePort();
  GameProcess* server = LaunchServer(QStringLiteral("Srv"), port, {"--start-when", "3", "--rows-off", kTwoRowsOff});
  QVERIFY(server);
  QVERIFY(WaitListening(port));
  GameProcess* a = LaunchClient(QStringLiteral("CliA"), port);
  QVERIFY(a);
  // Two connections that never join: taken in, but the count stays at the two players.
  RawPeer* silent[2] = {ConnectPeer(port), ConnectPeer(port)};
  for (RawPeer* peer : silent) {
    QVERIFY(peer);
    QVERIFY(peer->WaitFor(":sys143982|"));
  }
  // Four connections, two players: no start yet.
  QTest::qWait(500);
  for (RawPeer* peer : silent) QVERIFY(!peer->received.contains(":sys1SP70"));

  GameProcess* b = LaunchClient(QStringLiteral("CliB"), port);
  QVERIFY(b);
  // The third player starts the game; the silent connections get no seat and are closed.
  for (RawPeer* peer : silent) {
    QVERIFY(peer->WaitClosed(kShortGameMs));
    QVERIFY(!peer->received.contains(":sys16358"));
  }
  CHECK_EMPTY(ExitProblems({server, a, b}, kShortGameMs));
  const QStringList trace = CompleteLines(server->trace);
  QCOMPARE(CompleteLines(a->trace), trace);
  QCOMPARE(CompleteLines(b->trace), trace);
  CHECK_EMPTY(CheckFinishedGame(trace, 3, TableFields(11, 12)));
}

void DirectPlayTest::forgedThrowsOfASeatedPeerAreRejected() {
  // One field a player, the Dorv of the first column: the raw peer plays its one turn by hand.
  const quint16 port = FreePort();
  GameProcess* server = LaunchServer(QStringLiteral("Srv"), port,
                                      {"--start-when", "3", "--rows-off", "0,1,2,3,4,5,6,7,8,9,10,11", "--columns-off", "1,2,3"});
  QVERIFY(server);
  QVERIFY(WaitListening(port));
  RawPeer* forger = ConnectPeer(port);
  QVERIFY(forger);
  forger->Send(":sys13428HEvil|");
  QVERIFY(forger->WaitFor("Evil connected*"));
  GameProcess* client = LaunchClient(QStringLiteral("CliA"), port);
  QVERIFY(client);

  QVERIFY(forger->WaitFor(":sys1SP70"));  // approved: its seat messages and the options are in
  const qsizetype seatAt = forger->received.indexOf(":sys16358");
  const int seat = forger->received.at(seatAt + 9) - '0';
  QCOMPARE(forger->received.at(seatAt + 11), '3');
  QVERIFY(seat >= 0 && seat < 3);
  const int field = zokdorv::FieldIndex(0, zokdorv::kDorv);

  // At once, a write in another seat's name: the first player's, whose turn it may well be.
  forger->Send(WriteMessage(seat == 0 ? 1 : 0, 1, field, 77));
  // Its own turn follows the write of the seat before it.
  const QRegularExpression previousWrite(QStringLiteral(":sys1KC4920[1-4]1%1").arg(seat - 1));
  if (seat > 0)
    QVERIFY2(QTest::qWaitFor([&] { return previousWrite.match(QString::fromLatin1(forger->received)).hasMatch(); },
                             kShortGameMs),
             "the previous seat never wrote: was the forged write taken in its name?");
  const QList<QByteArray> forged = {
      WriteMessage(seat, 1, zokdorv::FieldIndex(0, zokdorv::kOnes), 11),  // a field switched off
      WriteMessage(seat, 4, field, 33),                                   // a fourth throw of three
      WriteMessage(4, 1, field, 44),                                      // a seat beyond the game
      WriteMessage(seat, 1, field, 55).replace("605040", "006040"),       // a die showing 0
      // The server's own messages: a mid-game reset, a new table, and a count that would leave
      // the other client believing itself alone and rolling for every seat.
      ":sys114120|",
      ":sys1SP7011111111111111111110|",
      ":sys143981|",
  };
  for (const QByteArray& message : forged) forger->Send(message);
  // Five sixes: the Dorv gives 80 and nothing else. Every other value is dropped.
  const char* sixes = "606060606010";
  forger->Send(RollMessage(seat, 1, sixes));
  for (int value : {81, 999, -80, -999, 0, 50}) forger->Send(WriteMessage(seat, 1, field, value, sixes));
  forger->Send(WriteMessage(seat, 1, field, 80, sixes));
  forger->Send(WriteMessage(seat, 2, field, 80, sixes));  // the same field once more

  CHECK_EMPTY(ExitProblems({server, client}, kShortGameMs));
  const QStringList trace = CompleteLines(server->trace);
  QCOMPARE(CompleteLines(client->trace), trace);
  CHECK_EMPTY(CheckFinishedGame(trace, 3, {field}));
  QVERIFY2(trace.contains(QStringLiteral("write 1 %1 1 %2 80").arg(seat + 1).arg(field)), qPrintable(trace.join('\n')));
}

void DirectPlayTest::chatKeepsCroatianLetters() {
  const quint16 port = FreePort();
  GameProcess* server = LaunchServer(QStringLiteral("Đuro"), port, {});
  QVERIFY(server);
  RawPeer* b = ConnectPeer(port);
  QVERIFY(b);
  b->Send(Cp1250(QStringLiteral(":sys13428HBoris|")));
  QVERIFY(b->WaitFor(":sys143982|"));
  RawPeer* a = ConnectPeer(port);
  QVERIFY(a);
  a->Send(Cp1250(QStringLiteral(":sys13428HŽana|")));
  // The server's name from its command line and the joiner's from the wire, one byte a letter.
  QVERIFY(b->WaitFor(Cp1250(QStringLiteral("Đuro:*Žana connected*(*from server*)|"))));
  QVERIFY(b->WaitFor(Cp1250(QStringLiteral(":sys13428HŽana|"))));

  const QByteArray line = Cp1250(QStringLiteral("Ana:čćđšž ČĆĐŠŽ|"));
  QCOMPARE(line.size(), 16);
  a->Send(line);
  QVERIFY(b->WaitFor(line));
}

QTEST_GUILESS_MAIN(DirectPlayTest)
#include "DirectPlayTest.moc"
