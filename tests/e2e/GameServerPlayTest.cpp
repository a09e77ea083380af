// End-to-end tests of Game Server play: game processes and the real relay, all on 127.0.0.1.
#include <QtTest>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <vector>

#include "E2eSupport.h"

namespace {

constexpr int kStartMs = 15000;       // a relay or a game that starts and connects
constexpr int kFullGameMs = 120000;   // three computers over the full table
constexpr int kShortGameMs = 120000;  // a table of a few rows
constexpr int kExitGraceMs = 10000;

// Rows 11 and 12 stay on: eight fields a player.
const QString kTwoRowsOff = QStringLiteral("0,1,2,3,4,5,6,7,8,9,10");

// The status lines a play printed: the first says it is connecting, and none repeats the one
// before it. Empty when that holds.
QString UntidyStatus(const QString& output) {
  const QStringList status = StatusLines(output);
  if (status.value(0) != QLatin1String("status: Connecting...")) return QStringLiteral("first: ") + status.value(0);
  for (qsizetype k = 1; k < status.size(); ++k)
    if (status[k] == status[k - 1]) return QStringLiteral("twice: ") + status[k];
  return {};
}

// Player 1's posts as the relay logged them: "N outcome", N the message number, each number once.
// A number posted again is left out: the game posts the message under way again when the quit
// takes its socket, or when its acknowledgement was lost.
QStringList FirstPlayerPosts(const QString& log) {
  static const QRegularExpression post(QStringLiteral("put_move=1_(\\d+)&\\S*\" (.+) \\d+\\.\\d+ms"));
  QStringList posts;
  QSet<QString> numbers;
  for (const QString& line : log.split(QLatin1Char('\n'))) {
    const QRegularExpressionMatch m = post.match(line);
    if (!m.hasMatch() || numbers.contains(m.captured(1))) continue;
    numbers.insert(m.captured(1));
    posts << m.captured(1) + QLatin1Char(' ') + m.captured(2);
  }
  return posts;
}

// A trace's writes and totals, in their order: the same on every machine of one game.
QStringList GameLines(QStringList lines) {
  lines.removeIf([](const QString& line) { return line.startsWith(QLatin1String("announce ")); });
  return lines;
}

// A trace's announcements, sorted. Every player has a queue of its own on the relay, and a
// computer's last roll (which carries its announcement) follows its write: another machine may
// get it after the next player's roll, so the announcement line stands elsewhere there, but it is
// traced once all the same.
QStringList Announcements(const QStringList& lines) {
  QStringList found = lines.filter(QRegularExpression(QStringLiteral("^announce ")));
  found.sort();
  return found;
}

}  // namespace

class GameServerPlayTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void privateGameOfThreePlaysAFullTableInStep();
  void twoStrangersMatchedAutomaticallyPlayToTheEnd();
  void aClientLeavingEndsThePlayForTheOthers();
  void theGameFinishesThroughARelayRestart();
  void aRefusedPostEndsThePlayOnce_data();
  void aRefusedPostEndsThePlayOnce();
  void closingTheWindowWhileTheRelayCannotBeReached_data();
  void closingTheWindowWhileTheRelayCannotBeReached();

 private:
  bool StartRelay(quint16 port = 0, const QStringList& extra = {});
  // What the relay logged: with --log-level info, one line per request.
  QString RelayLog() const {
    QFile file(dir_->filePath(QStringLiteral("relay.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
  }
  void StopRelay();
  GameProcess* Launch(const QString& name, const QStringList& arguments);
  // The creator of a private game and its GameID, once the relay has given it.
  GameProcess* Create(const QString& name, int players, const QStringList& extra, QString& gameId);
  GameProcess* Join(const QString& name, int players, const QString& gameId);
  static int Writes(const GameProcess* game) {
    return CountStarting(CompleteLines(game->trace), QStringLiteral("write "));
  }

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<QProcess> relay_;
  quint16 relayPort_ = 0;
  std::vector<std::unique_ptr<GameProcess>> games_;
  QElapsedTimer clock_;
};

void GameServerPlayTest::initTestCase() {
  QVERIFY2(QFile::exists(QStringLiteral(ZOKDORV_GAME_PATH)), ZOKDORV_GAME_PATH);
  QVERIFY2(QFile::exists(QStringLiteral(ZOKDORV_RELAY_PATH)), ZOKDORV_RELAY_PATH);
}

void GameServerPlayTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  clock_.start();
}

void GameServerPlayTest::cleanup() {
  const bool failed = QTest::currentTestFailed();
  for (const auto& game : games_) {
    if (game->process.state() != QProcess::NotRunning) {
      game->process.kill();
      game->process.waitForFinished(kExitGraceMs);
    }
  }
  if (failed) {
    dir_->setAutoRemove(false);
    qWarning("logs and traces kept in %s", qPrintable(dir_->path()));
    for (const auto& game : games_) qWarning("--- %s:\n%s", qPrintable(game->name), qPrintable(game->Output().right(2000)));
  }
  StopRelay();
  games_.clear();
  qInfo("%s took %lld ms", QTest::currentTestFunction(), static_cast<long long>(clock_.elapsed()));
  dir_.reset();
}

bool GameServerPlayTest::StartRelay(quint16 port, const QStringList& extra) {
  relay_ = std::make_unique<QProcess>();
  relay_->setProcessChannelMode(QProcess::SeparateChannels);
  relay_->setStandardErrorFile(dir_->filePath(QStringLiteral("relay.log")), QIODevice::Append);
  relay_->start(QStringLiteral(ZOKDORV_RELAY_PATH),
                QStringList{QStringLiteral("--port"), QString::number(port), QStringLiteral("--store"),
                            dir_->filePath(QStringLiteral("relay.sqlite")), QStringLiteral("--log-level"),
                            QStringLiteral("warn")} +
                    extra);
  if (!relay_->waitForStarted(kStartMs)) return false;
  // The one start-up line names the port: "zokdorv-relay listening on 127.0.0.1:PORT".
  static const QRegularExpression line(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
  QByteArray output;
  const bool named = QTest::qWaitFor(
      [&] {
        output += relay_->readAllStandardOutput();
        return line.match(QString::fromLatin1(output)).hasMatch();
      },
      kStartMs);
  if (!named) return false;
  relayPort_ = static_cast<quint16>(line.match(QString::fromLatin1(output)).captured(1).toUInt());
  return relayPort_ != 0;
}

void GameServerPlayTest::StopRelay() {
  if (!relay_) return;
  relay_->terminate();
  if (!relay_->waitForFinished(kExitGraceMs)) {
    relay_->kill();
    relay_->waitForFinished(kExitGraceMs);
  }
  relay_.reset();
}

GameProcess* GameServerPlayTest::Launch(const QString& name, const QStringList& arguments) {
  auto game = std::make_unique<GameProcess>();
  game->name = name;
  const int n = static_cast<int>(games_.size());
  game->trace = dir_->filePath(QStringLiteral("g%1.trace").arg(n));
  game->log = dir_->filePath(QStringLiteral("g%1.log").arg(n));
  const bool started =
      StartGame(game->process, dir_->filePath(QStringLiteral("g%1-data").arg(n)), game->log,
                QStringList{QStringLiteral("--game-server"), QStringLiteral("127.0.0.1:%1").arg(relayPort_),
                            QStringLiteral("--name"), name, QStringLiteral("--computer"),
                            QStringLiteral("--quit-at-game-over"), QStringLiteral("--trace"), game->trace} +
                    arguments,
                kStartMs);
  games_.push_back(std::move(game));
  return started ? games_.back().get() : nullptr;
}

GameProcess* GameServerPlayTest::Create(const QString& name, int players, const QStringList& extra, QString& gameId) {
  GameProcess* creator =
      Launch(name, QStringList{QStringLiteral("--game-server-play"), QStringLiteral("create"), QStringLiteral("--players"),
                               QString::number(players), QStringLiteral("--start-when"), QString::number(players)} +
                       extra);
  if (!creator) return nullptr;
  static const QRegularExpression id(QStringLiteral("\\* GameID:(\\S+)"));
  if (!QTest::qWaitFor([&] { return id.match(creator->Output()).hasMatch(); }, kStartMs)) return nullptr;
  gameId = id.match(creator->Output()).captured(1);
  return creator;
}

GameProcess* GameServerPlayTest::Join(const QString& name, int players, const QString& gameId) {
  return Launch(name, {QStringLiteral("--game-server-play"), QStringLiteral("join=") + gameId, QStringLiteral("--players"),
                       QString::number(players)});
}

void GameServerPlayTest::privateGameOfThreePlaysAFullTableInStep() {
  QVERIFY(StartRelay());
  QString gameId;
  GameProcess* ana = Create(QStringLiteral("Ana"), 3, {QStringLiteral("--variant"), QStringLiteral("53")}, gameId);
  QVERIFY(ana);
  QCOMPARE(gameId.size(), 7);
  GameProcess* bo = Join(QStringLiteral("Bo"), 3, gameId);
  GameProcess* cy = Join(QStringLiteral("Cy"), 3, gameId);
  QVERIFY(bo && cy);

  CHECK_EMPTY(ExitProblems({ana, bo, cy}, kFullGameMs));
  const QStringList trace = CompleteLines(ana->trace);
  for (const GameProcess* other : {bo, cy}) {
    const QStringList mirrored = CompleteLines(other->trace);
    QCOMPARE(GameLines(mirrored), GameLines(trace));
    QCOMPARE(Announcements(mirrored), Announcements(trace));
  }
  QCOMPARE(CountStarting(trace, QStringLiteral("write ")), 3 * zokdorv::kFields);
  CHECK_EMPTY(CheckFinishedGame(trace, 3, TableFields(0, zokdorv::kRows - 1)));
  QVERIFY(ana->Output().contains(QStringLiteral("* You are the server player.")));
  QVERIFY(bo->Output().contains(QStringLiteral("* You are the client player.")));
}

void GameServerPlayTest::twoStrangersMatchedAutomaticallyPlayToTheEnd() {
  QVERIFY(StartRelay());
  const QStringList options{QStringLiteral("--game-server-play"), QStringLiteral("auto"), QStringLiteral("--players"),
                            QStringLiteral("2"), QStringLiteral("--start-when"), QStringLiteral("2"),
                            QStringLiteral("--rows-off"), kTwoRowsOff};
  GameProcess* first = Launch(QStringLiteral("One"), options);
  GameProcess* second = Launch(QStringLiteral("Two"), options);
  QVERIFY(first && second);
  CHECK_EMPTY(ExitProblems({first, second}, kShortGameMs));
  const QStringList trace = CompleteLines(first->trace);
  QCOMPARE(GameLines(CompleteLines(second->trace)), GameLines(trace));
  QCOMPARE(Announcements(CompleteLines(second->trace)), Announcements(trace));
  CHECK_EMPTY(CheckFinishedGame(trace, 2, TableFields(11, 12)));
  // Strangers are named by their player numbers.
  const QString both = first->Output() + second->Output();
  QVERIFY(both.contains(QStringLiteral("* Your nickname is Server.")));
  QVERIFY(both.contains(QStringLiteral("* Your nickname is Blue.")));
  QVERIFY(both.contains(QStringLiteral("* Public Game")));
  for (GameProcess* game : {first, second}) CHECK_EMPTY(UntidyStatus(game->Output()));
}

void GameServerPlayTest::aClientLeavingEndsThePlayForTheOthers() {
  QVERIFY(StartRelay());
  QString gameId;
  // Seven rows: long enough to leave well before the end.
  GameProcess* ana =
      Create(QStringLiteral("Ana"), 3, {QStringLiteral("--rows-off"), QStringLiteral("0,1,2,3,4,5")}, gameId);
  QVERIFY(ana);
  GameProcess* bo = Join(QStringLiteral("Bo"), 3, gameId);
  GameProcess* cy = Join(QStringLiteral("Cy"), 3, gameId);
  QVERIFY(bo && cy);
  QVERIFY(QTest::qWaitFor([&] { return Writes(cy) >= 4; }, kShortGameMs));
  // Closed as the user would close it: its quit goes to the others.
  cy->process.terminate();
  CHECK_EMPTY(ExitProblems({ana, bo, cy}, kShortGameMs));
  for (GameProcess* other : {ana, bo}) {
    QVERIFY2(other->Output().contains(QStringLiteral("Cy:quit")), qPrintable(other->name));
    QVERIFY2(other->Output().contains(QStringLiteral("Game Server play ended")), qPrintable(other->name));
    QCOMPARE(CountStarting(CompleteLines(other->trace), QStringLiteral("total ")), 0);
  }
}

void GameServerPlayTest::theGameFinishesThroughARelayRestart() {
  QVERIFY(StartRelay());
  QString gameId;
  GameProcess* ana =
      Create(QStringLiteral("Ana"), 2, {QStringLiteral("--rows-off"), QStringLiteral("0,1,2,3,4,5,6,7,8")}, gameId);
  QVERIFY(ana);
  GameProcess* bo = Join(QStringLiteral("Bo"), 2, gameId);
  QVERIFY(bo);
  QVERIFY(QTest::qWaitFor([&] { return Writes(bo) >= 3; }, kShortGameMs));
  const quint16 port = relayPort_;
  StopRelay();
  QTest::qWait(1500);
  QVERIFY(StartRelay(port));
  CHECK_EMPTY(ExitProblems({ana, bo}, kShortGameMs));
  const QStringList trace = CompleteLines(ana->trace);
  const QStringList mirrored = CompleteLines(bo->trace);
  QCOMPARE(GameLines(mirrored), GameLines(trace));
  QCOMPARE(Announcements(mirrored), Announcements(trace));
  CHECK_EMPTY(CheckFinishedGame(trace, 2, TableFields(9, 12)));
}

void GameServerPlayTest::aRefusedPostEndsThePlayOnce_data() {
  QTest::addColumn<int>("limit");     // messages a player may post
  QTest::addColumn<bool>("atExit");   // the window is closed once the play is established
  // The creator's seat messages at the approval go past the limit.
  QTest::newRow("during the play") << 3 << false;
  // The quit itself is one past the limit, which the relay still takes so that the others learn
  // the player left.
  QTest::newRow("while the window closes") << 2 << true;
}

void GameServerPlayTest::aRefusedPostEndsThePlayOnce() {
  QFETCH(int, limit);
  QFETCH(bool, atExit);
  QVERIFY(StartRelay(0, {QStringLiteral("--max-messages"), QString::number(limit), QStringLiteral("--log-level"),
                         QStringLiteral("debug")}));  // debug: each request as written, quit text included
  QString gameId;
  GameProcess* ana = Create(QStringLiteral("Ana"), 2, {}, gameId);
  QVERIFY(ana);
  if (atExit) {
    QVERIFY(QTest::qWaitFor([&] { return FirstPlayerPosts(RelayLog()).contains(QStringLiteral("2 stored")); }, kStartMs));
    ana->process.terminate();
  } else {
    QVERIFY(Join(QStringLiteral("Bo"), 2, gameId));
  }
  CHECK_EMPTY(ExitProblems({ana}, kShortGameMs));
  // The relay refuses the message and gives up on the player at once: the reply to the refused
  // post or to the player's next poll, whichever the game reads first, ends the play and is shown.
  const QString refusal = QStringLiteral("* Too many messages in this game.");
  const QString gaveUp = QStringLiteral("* The others were told that you left.");
  QCOMPARE(ana->Output().count(refusal) + ana->Output().count(gaveUp), atExit ? 0 : 1);
  QVERIFY(ana->Output().count(QStringLiteral("Game Server play ended")) <= 1);
  CHECK_EMPTY(UntidyStatus(ana->Output()));
  // During the play: refused once, then the quit, numbered right after the refused message. At
  // exit: the quit past the limit is stored. Either way it went out once, as the last post.
  const QStringList posts = FirstPlayerPosts(RelayLog());
  if (atExit) {
    QCOMPARE(posts.size(), limit + 1);
    QCOMPARE(posts.last(), QStringLiteral("%1 stored").arg(limit + 1));
  } else {
    const qsizetype refused = posts.indexOf(QRegularExpression(QStringLiteral("^\\d+ too many messages$")));
    QVERIFY2(refused >= 0, qPrintable(posts.join(QLatin1String(", "))));
    QCOMPARE(posts.size(), refused + 2);
    QCOMPARE(posts.last().section(QLatin1Char(' '), 0, 0).toInt(),
             posts[refused].section(QLatin1Char(' '), 0, 0).toInt() + 1);
  }
  const QRegularExpression quit(
      QStringLiteral("put_move=1_%1&\\S*comnd=Ana%3Aquit\"").arg(posts.last().section(QLatin1Char(' '), 0, 0)));
  QCOMPARE(static_cast<int>(RelayLog().count(quit)), 1);
}

void GameServerPlayTest::closingTheWindowWhileTheRelayCannotBeReached_data() {
  QTest::addColumn<bool>("established");
  QTest::addColumn<bool>("frozen");  // the relay stops answering instead of going down
  // The directory names a relay nobody listens on: the session request waits for it.
  QTest::newRow("the session request waits") << false << false;
  // The relay stops once the play is on: the quit cannot be posted.
  QTest::newRow("the relay went down") << true << false;
  // The relay's process is stopped: connections are taken, requests never answered.
  QTest::newRow("the relay stopped answering") << true << true;
}

void GameServerPlayTest::closingTheWindowWhileTheRelayCannotBeReached() {
  QFETCH(bool, established);
  QFETCH(bool, frozen);
  const QStringList unreachable{QStringLiteral("--public-host"), QStringLiteral("127.0.0.1:%1").arg(FreePort())};
  QVERIFY(StartRelay(0, established ? QStringList{} : unreachable));
  GameProcess* ana = Launch(QStringLiteral("Ana"), {QStringLiteral("--game-server-play"), QStringLiteral("create"),
                                                    QStringLiteral("--players"), QStringLiteral("2")});
  QVERIFY(ana);
  const QString reached = established ? QStringLiteral("status: Game Server") : QStringLiteral("status: Connecting...");
  QVERIFY(QTest::qWaitFor([&] { return ana->Output().contains(reached); }, kStartMs));
  if (frozen) {
    ::kill(static_cast<pid_t>(relay_->processId()), SIGSTOP);
    // Its requests time out until the chat says so.
    QVERIFY(QTest::qWaitFor(
        [&] { return ana->Output().contains(QStringLiteral("* The Game Server cannot be reached. Still trying...")); },
        kStartMs));
  } else if (established) {
    StopRelay();
  } else {
    QTest::qWait(1000);  // a few of the session request's attempts
  }
  QElapsedTimer closing;
  closing.start();
  ana->process.terminate();
  CHECK_EMPTY(ExitProblems({ana}, kShortGameMs));
  qInfo("the window closed and the program ended %lld ms later", static_cast<long long>(closing.elapsed()));
  if (frozen) ::kill(static_cast<pid_t>(relay_->processId()), SIGCONT);
}

QTEST_MAIN(GameServerPlayTest)
#include "GameServerPlayTest.moc"
