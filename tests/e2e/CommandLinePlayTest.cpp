// End-to-end tests of a direct play started from the command line: what it prints, and its exit
// status when its connection fails or is lost before GAME OVER. Everything on 127.0.0.1.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "E2eSupport.h"

namespace {

// kNetWaitMs bounds each wait on a socket, on output or on an exit. kShortGameMs bounds a whole
// self-played game, and kExitGraceMs is how long cleanup waits after a kill.
constexpr int kNetWaitMs = 10000;
constexpr int kShortGameMs = 60000;
constexpr int kExitGraceMs = 5000;

// Empty when the status lines are tidy: none says "Disconnected" before anything else was shown,
// and none repeats the one before it.
QString UntidyStatus(const QString& output) {
  // The returned text names the first problem found. For example, two identical "2 connected"
  // lines in a row give "twice: status: 2 connected".
  const QStringList status = StatusLines(output);
  if (status.isEmpty()) return QStringLiteral("no status line");
  if (status.first() == QLatin1String("status: Disconnected")) return QStringLiteral("Disconnected at start");
  for (qsizetype k = 1; k < status.size(); ++k)
    if (status[k] == status[k - 1]) return QStringLiteral("twice: ") + status[k];
  return {};
}

}  // namespace

// QtTest runs each private slot as a test, with init before it and cleanup after it. A slot ending
// in _data supplies the rows for the slot of the same name.
class CommandLinePlayTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();

  void aFinishedPlayPrintsItsStatusAndChat();
  void aPlayCutOffBeforeGameOverEndsWithStatusOne_data();
  void aPlayCutOffBeforeGameOverEndsWithStatusOne();
  void aServerQuittingRightAfterGameOverLeavesTheClientFinished();

 private:
  GameProcess* Launch(const QString& name, const QStringList& arguments);

  // dir_ is made afresh for each test, so every game gets a new data folder and log. machines_
  // owns every launched process, including one that failed to start, so that cleanup can kill it
  // and report it.
  std::unique_ptr<QTemporaryDir> dir_;
  std::vector<std::unique_ptr<GameProcess>> machines_;
};

void CommandLinePlayTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
}

void CommandLinePlayTest::cleanup() {
  // The failure state is read before anything else, so the last 2000 characters of each machine's
  // output are printed only for a failed test. Any game still running is killed and waited for, so
  // none outlives its test or keeps its port.
  const bool failed = QTest::currentTestFailed();
  for (const auto& machine : machines_) {
    if (machine->process.state() != QProcess::NotRunning) {
      machine->process.kill();
      machine->process.waitForFinished(kExitGraceMs);
    }
    if (failed) qWarning("--- %s:\n%s", qPrintable(machine->name), qPrintable(machine->Output().right(2000)));
  }
  machines_.clear();
  dir_.reset();
}

// Machines are numbered by launch order, giving m0.log, m0-data and so on. Every game gets its
// name plus the computer and quit-at-game-over switches, so it plays by itself and exits. A failed
// start returns nullptr, but the machine stays in machines_.
GameProcess* CommandLinePlayTest::Launch(const QString& name, const QStringList& arguments) {
  auto machine = std::make_unique<GameProcess>();
  machine->name = name;
  const int n = static_cast<int>(machines_.size());
  machine->log = dir_->filePath(QStringLiteral("m%1.log").arg(n));
  const bool started =
      StartGame(machine->process, dir_->filePath(QStringLiteral("m%1-data").arg(n)), machine->log,
                arguments + QStringList{QStringLiteral("--name"), name, QStringLiteral("--computer"),
                                        QStringLiteral("--quit-at-game-over")},
                kNetWaitMs);
  machines_.push_back(std::move(machine));
  return started ? machines_.back().get() : nullptr;
}

void CommandLinePlayTest::aFinishedPlayPrintsItsStatusAndChat() {
  const quint16 port = FreePort();
  GameProcess* server =
      Launch(QStringLiteral("Srv"), {QStringLiteral("--server=%1").arg(port), QStringLiteral("--no-upnp"),
                                     QStringLiteral("--start-when"), QStringLiteral("2"),
                                     QStringLiteral("--rows-off"), QStringLiteral("0,1,2,3,4,5,6,7,8,9,10")});
  QVERIFY(server);
  const QString listening = QStringLiteral("listening on port %1\n").arg(port);
  // The client starts only once the server prints its listening line. Starting it earlier could
  // get the connection refused.
  QVERIFY(QTest::qWaitFor([&] { return server->Output().contains(listening); }, kNetWaitMs));
  GameProcess* client =
      Launch(QStringLiteral("CliA"), {QStringLiteral("--connect"), QStringLiteral("127.0.0.1:%1").arg(port)});
  QVERIFY(client);
  // Both games must end well within kShortGameMs, and any problem with either exit is reported.
  CHECK_EMPTY(ExitProblems({server, client}, kShortGameMs));
  for (GameProcess* machine : {server, client}) {
    CHECK_EMPTY(UntidyStatus(machine->Output()));
    // QVERIFY2 adds the machine's name, so a failure shows which side lacked the line.
    QVERIFY2(machine->Output().contains(QStringLiteral("status: 2 connected")), qPrintable(machine->name));
  }
  // The join notice, as the chat shows it on each side.
  QVERIFY(server->Output().contains(QStringLiteral("CliA:*connected*")));
  QVERIFY(client->Output().contains(QStringLiteral("Srv:*CliA connected*")));
}

void CommandLinePlayTest::aPlayCutOffBeforeGameOverEndsWithStatusOne_data() {
  QTest::addColumn<QString>("role");       // "server" or "client"
  QTest::addColumn<QString>("peer");       // what the test holds on the port: nothing, a listener, a lobby
  QTest::addColumn<QString>("status");     // the status line printed
  // With "nothing", no one holds the port; with "listener", the test holds it; with "lobby", the
  // test takes the join itself and then drops it.
  QTest::newRow("a refused --connect") << "client" << "nothing" << "status: Error";
  QTest::newRow("a server lost in the lobby") << "client" << "lobby" << "status: Disconnected";
  QTest::newRow("a port already in use") << "server" << "listener" << "status: Error";
}

void CommandLinePlayTest::aPlayCutOffBeforeGameOverEndsWithStatusOne() {
  QFETCH(QString, role);
  QFETCH(QString, peer);
  QFETCH(QString, status);
  QTcpServer holder;
  // For "listener" and "lobby", the test binds a free localhost port. For "nothing", FreePort
  // picks a port that no one listens on, so the connection attempt is refused.
  if (peer != QLatin1String("nothing")) QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
  const quint16 port = peer == QLatin1String("nothing") ? FreePort() : holder.serverPort();
  GameProcess* game = Launch(QStringLiteral("Ana"), role == QLatin1String("server")
                                                        ? QStringList{QStringLiteral("--server=%1").arg(port),
                                                                      QStringLiteral("--no-upnp")}
                                                        : QStringList{QStringLiteral("--connect"),
                                                                      QStringLiteral("127.0.0.1:%1").arg(port)});
  QVERIFY(game);
  if (peer == QLatin1String("lobby")) {
    // A server that takes the join, tells the count and goes away before any game.
    QVERIFY(QTest::qWaitFor([&] { return holder.hasPendingConnections(); }, kNetWaitMs));
    std::unique_ptr<QTcpSocket> joiner(holder.nextPendingConnection());
    // received keeps growing across polls because the join message may arrive in pieces.
    QByteArray received;
    QVERIFY(QTest::qWaitFor(
        [&] {
          received += joiner->readAll();
          return received.contains(":sys13428CAna|");
        },
        kNetWaitMs));
    // The reply is sent only after the full join message arrives, and the test disconnects only
    // once the game shows two connected. This way the loss happens in the lobby and not during the
    // join.
    joiner->write(":sys143982|");
    QVERIFY(QTest::qWaitFor([&] { return game->Output().contains(QStringLiteral("status: 2 connected")); }, kNetWaitMs));
    joiner->disconnectFromHost();
    (void)QTest::qWaitFor([&] { return joiner->state() == QAbstractSocket::UnconnectedState; }, kNetWaitMs);
  }
  // Every row has to end on its own, with a normal exit, exit code 1, and the notice that play
  // ended early.
  QVERIFY(QTest::qWaitFor([&] { return game->process.state() == QProcess::NotRunning; }, kNetWaitMs));
  QCOMPARE(game->process.exitStatus(), QProcess::NormalExit);
  QCOMPARE(game->process.exitCode(), 1);
  const QString output = game->Output();
  // Adding '\n' makes the status line match as a whole, not as the start of a longer line.
  QVERIFY2(output.contains(status + QLatin1Char('\n')), qPrintable(output));
  QVERIFY(output.contains(QStringLiteral("Network play ended before GAME OVER")));
  CHECK_EMPTY(UntidyStatus(output));
}

// An independent server (this test) seats the client first, writes the last field itself and
// sends its quit and its close with that write: the client traces the totals and ends with 0.
void CommandLinePlayTest::aServerQuittingRightAfterGameOverLeavesTheClientFinished() {
  // The test plays the server itself, so it controls exactly when the last write, the quit and the
  // close arrive.
  QTcpServer holder;
  QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
  const QString trace = dir_->filePath(QStringLiteral("client.trace"));
  GameProcess* game = Launch(QStringLiteral("Ana"), {QStringLiteral("--connect"),
                                                     QStringLiteral("127.0.0.1:%1").arg(holder.serverPort()),
                                                     QStringLiteral("--trace"), trace});
  QVERIFY(game);
  QVERIFY(QTest::qWaitFor([&] { return holder.hasPendingConnections(); }, kNetWaitMs));
  std::unique_ptr<QTcpSocket> client(holder.nextPendingConnection());
  QByteArray received;
  // Polls append to the shared received buffer, which is never cleared. Each call therefore
  // searches everything seen so far, including text read by earlier calls.
  const auto receivedContains = [&](const QByteArray& text) {
    return QTest::qWaitFor(
        [&] {
          received += client->readAll();
          return received.contains(text);
        },
        kNetWaitMs);
  };
  QVERIFY(receivedContains(":sys13428CAna|"));
  // Two seats, Ana first; five dice, three throws, only the free column's Ones.
  QByteArray start = ":sys143982|";
  const QByteArray rows[] = {"127.0.0.1 CAna", "server:1 HSrv", "", "", ""};
  // One message per row from 0 to 4, each built from 0, the row digit, 2 and that row's text. Only
  // rows 0 and 1 name a player.
  for (int row = 0; row < 5; ++row) start += ":sys16358" + QByteArray::number(0) + QByteArray::number(row) + "2" + rows[row] + "|";
  start += ":sys1SP70" "10" "0010" "0111111111111" "0|";
  client->write(start);
  // Ana's write (player 0, field 26).
  QVERIFY(receivedContains(":sys1KC4920"));
  QVERIFY(QTest::qWaitFor(
      [&] {
        received += client->readAll();
        // Every occurrence of the prefix is checked, because matching ones may come before the
        // wanted one. mid(at + 12, 2) reads two characters, skipping the first character after the
        // 11-character prefix.
        for (qsizetype at = received.indexOf(":sys1KC4920"); at >= 0; at = received.indexOf(":sys1KC4920", at + 1))
          if (received.mid(at + 12, 2) == "10") return true;
        return false;
      },
      kNetWaitMs));
  // The last write, the quit and the close together.
  client->write(":sys1KC4920" "101" "101010101010" "255|"
                ":sys1KC4920" "111" "101010101010" "26+005|"
                "Srv:quit|");
  client->disconnectFromHost();
  QVERIFY(QTest::qWaitFor([&] { return game->process.state() == QProcess::NotRunning; }, kNetWaitMs));
  QCOMPARE(game->process.exitStatus(), QProcess::NormalExit);
  // Exit code 0 and the absence of the early-end notice show the client counted the game as
  // finished. QVERIFY2 prints its output if not.
  QVERIFY2(game->process.exitCode() == 0, qPrintable(game->Output()));
  QVERIFY2(!game->Output().contains(QStringLiteral("Network play ended before GAME OVER")), qPrintable(game->Output()));
  QFile traced(trace);
  QVERIFY(traced.open(QIODevice::ReadOnly));
  const QByteArray lines = traced.readAll();
  // The trace file must show the totals and the last write, proving the final field arrived before
  // the quit was handled.
  QVERIFY2(lines.contains("total 1 2 "), lines.constData());
  QVERIFY2(lines.contains("write 1 2 1 26 5"), lines.constData());
}

// This macro builds a main with a QCoreApplication that runs the tests. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(CommandLinePlayTest)
#include "CommandLinePlayTest.moc"
