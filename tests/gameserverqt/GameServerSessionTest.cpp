// The Game Server transport and session without windows, against a fake relay on 127.0.0.1 that
// records every request byte for byte and answers as each test scripts it.
#include <QHostInfo>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

#include "config/TextFile.h"
#include "engine/DiceSource.h"
#include "engine/Game.h"
#include "gameserver/Session.h"
#include "net/DirectSession.h"
#include "net/Inbox.h"
#include "net/Messages.h"
#include "support/FakeRelay.h"

using zokdorv::Game;
using zokdorv::GameState;
using zokdorv::GameView;
using zokdorv::SeededDiceSource;
using zokdorv::gameserver::Session;
using zokdorv::net::DirectSession;
using zokdorv::testing::FakeRelay;
using zokdorv::testing::Request;
using zokdorv::testing::Established;
using zokdorv::testing::Posted;
using zokdorv::testing::StandardRelay;

namespace {

// Upper limit in milliseconds for each qWaitFor below, which polls the event loop until the
// condition holds and returns false on time-out, failing the QVERIFY.
constexpr int kWait = 10000;

// A resolver that knows only localhost and, while `silent`, answers nothing at all: a machine
// whose name server does not answer.
zokdorv::net::Socket::NameLookup FakeLookup(const bool& silent) {
  // The flag is captured by reference, so the caller's bool must outlive every lookup, and
  // flipping it changes how later lookups behave without installing a new resolver.
  return [&silent](const QString& name, QObject* context, std::function<void(const QHostInfo&)> done) {
    // Returning without ever calling done leaves the lookup unfinished for good, which is how a
    // name server that never answers looks to the transport.
    if (silent) return;
    // The answer comes from a zero-delay timer so it arrives asynchronously, as a real lookup
    // does; with context as the timer's receiver, Qt drops the call if that object is destroyed
    // first.
    QTimer::singleShot(0, context, [name, done] {
      QHostInfo info;
      // Only the exact name localhost resolves, to the loopback address; every other name fails
      // with HostNotFound.
      if (name == QLatin1String("localhost"))
        info.setAddresses({QHostAddress(QHostAddress::LocalHost)});
      else
        info.setError(QHostInfo::HostNotFound);
      done(info);
    });
  };
}

// A game view that forwards roll, write and new-game requests to the direct session and counts
// beeps instead of sounding them, so the game core runs with no window.
class QuietView : public GameView {
 public:
  // Must be set before the game calls any Send method, since each one dereferences it; Machine
  // sets it first thing in its constructor.
  DirectSession* session = nullptr;
  int beeps = 0;
  void SendRollMessage() override { session->SendRollMessage(); }
  void SendWriteMessage(int field) override { session->SendWriteMessage(field); }
  // A new game goes to every peer as the composed new-game text, converted from the std::string
  // the messages module returns.
  void SendNewGameMessage() override { session->SendToAll(QString::fromStdString(zokdorv::net::ComposeNewGame())); }
  void Beep() override { ++beeps; }
};

// One machine: its core, its direct session (which the Game Server shares), the Game Server
// session, and what it showed.
struct Machine {
  // players defaults to 3; the tests pass 2 or 1 where the relay's player count or the one-player
  // refusal matters.
  explicit Machine(const QString& directory, int players = 3) {
    // All members are already constructed when the body runs, so taking the direct session's
    // address here is valid.
    view.session = &direct;
    game.SelectPlayerCount(players);
    gs.SetDirectoryHost(directory);
    // The session reads and writes the nickname through these callbacks, so m.name shows what the
    // session chose, for example Green in automatic play as player 3.
    gs.nickname = [this] { return name; };
    gs.setNickname = [this](const QString& n) { name = n; };
    // The session switches the shared direct session to server mode through this, which is what
    // IsServer() later reports.
    gs.setServer = [this](bool on) { direct.SetServer(on); };
    // Both answers start empty; a test that asks for a join sets nameAnswer and gameIdAnswer
    // before calling Command.
    gs.ask = [this](Session::Question q) {
      return q == Session::Question::Nickname ? nameAnswer : gameIdAnswer;
    };
    // Message boxes are recorded instead of shown, so the tests can compare the exact texts and
    // count them.
    gs.showMessage = [this](const QString& text) { messages << text; };
    // Chat from the Game Server session and from the direct session both land in one list, so a
    // test sees every line shown, whichever path delivered it.
    QObject::connect(&gs, &Session::chatLine, &gs, [this](const QString& line) { chat << line; });
    QObject::connect(&direct, &DirectSession::chatLine, &direct, [this](const QString& line) { chat << line; });
  }
  GameState& state() { return game.State(); }
  bool established() { return gs.Relay().SessionEstablished; }

  // Declaration order is construction order: the view and dice must exist before game takes their
  // addresses, game before direct, and both before gs; reordering these members would hand the
  // constructors members not yet built.
  QuietView view;
  // A fixed seed keeps the dice the same on every run.
  SeededDiceSource dice{7};
  Game game{&view, nullptr, &dice};
  DirectSession direct{game};
  Session gs{game, direct};
  QString name = QStringLiteral("Ana");
  std::optional<QString> nameAnswer, gameIdAnswer;
  QStringList chat, messages;
};

}  // namespace

class GameServerSessionTest : public QObject {
  Q_OBJECT
 private slots:
  void createSendsTheDirectoryAndSessionRequestsByteForByte();
  void establishedPlayerPostsJoinAndPlayAndWaitsForTheirAcknowledgement();
  void postMethodSendsTheQueryAsTheBody();
  void pollsDeliverEachMessageOnceAndInOrder();
  void aRequestThatMovedOnIsFollowedAtOnceAnyOtherWaitsItsTimer();
  void aRelayAnsweringAtOnceIsNotPolledFasterThanTheTimer();
  void longAndCroatianMessagesArePostedCutAndEncoded();
  void joinCleansTheNicknameAndTheGameId();
  void playerNumberZeroEstablishesNothing();
  void directoryOutcomes_data();
  void directoryOutcomes();
  void relayEndingThePlay();
  void messagesOfAnEndedPlayAreForgotten();
  void disconnectPostsTheQuitFirst();
  void aRefusedPostIsFollowedByTheQuitOnce_data();
  void aRefusedPostIsFollowedByTheQuitOnce();
  void aPollEndingThePlayDoesNotCutTheQuitsWaitShort();
  void disconnectWhileTheRelayIsDownTriesTheQuitOnce();
  void keysInsideAChatLineAreData();
  void overlongAndEndlessRepliesAreCut();
  void onePlayerIsRefused();
  void relayTextsShowControlCharactersAsQuestionMarks();
  void aDirectoryHostThatDoesNotResolveIsNotFound_data();
  void aDirectoryHostThatDoesNotResolveIsNotFound();
  void theChatSaysOnceThatTheRelayIsAwayAndOnceThatItIsBack_data();
  void theChatSaysOnceThatTheRelayIsAwayAndOnceThatItIsBack();
};

// Checks the exact bytes of the directory request and of the first relay request, then the state
// after the relay has made this machine player 1.
void GameServerSessionTest::createSendsTheDirectoryAndSessionRequestsByteForByte() {
  FakeRelay relay;
  // The second argument is the player number the relay hands out; it shows up as the first part of
  // put_move, as 1_1 here or 2_1 in the POST test.
  StandardRelay(relay, 1);
  Machine m(relay.hostAndPort());
  m.gs.Command(Session::kCreate);
  // requests[0] and [1] are read only after the session is established, by which time both
  // requests have reached the relay.
  QVERIFY(QTest::qWaitFor([&] { return m.established(); }, kWait));
  QCOMPARE(relay.requests[0].raw, QByteArray("GET http://" + relay.hostAndPort().toLatin1() +
                                             "/GS/DRV5_GameServer_57.txt HTTP/1.0\r\n"
                                             "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; .NET CLR 1.1.4322)\r\n"
                                             "Connection: close\r\n\r\n\r\n"));
  // The directory named the relay as "localhost:PORT=": after the first connection the Host line
  // carries its numeric address.
  QCOMPARE(relay.requests[1].raw, QByteArray("GET /relay?action=create_for_friend&nump=3 HTTP/1.0\r\n"
                                             "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; .NET CLR 1.1.4322)\r\n"
                                             "Host: 127.0.0.1\r\n"
                                             "Connection: close\r\n\r\n\r\n"));
  // The tests expect NetworkMode 2 while a Game Server play runs and 0 once it has ended or never
  // started.
  QCOMPARE(m.state().Network.NetworkMode, 2);
  QVERIFY(m.chat.contains(QStringLiteral("* Private game\r\n* GameID:ABCDEFG")));
  QVERIFY(m.chat.contains(QStringLiteral("* You are the server player. Server player controls the options.")));
  QVERIFY(m.direct.IsServer());
  QCOMPARE(m.gs.StatusText(), QStringLiteral("Game Server"));
  QVERIFY(m.gs.GameServerUsed());
}

void GameServerSessionTest::establishedPlayerPostsJoinAndPlayAndWaitsForTheirAcknowledgement() {
  FakeRelay relay;
  // The first two acknowledgements name number 7, so the join must be sent again until its own
  // number is acknowledged.
  int wrongAcks = 2;
  // Returning std::nullopt would hold a request open; every branch here answers.
  relay.answer = [&](const Request& r) -> std::optional<QByteArray> {
    if (r.target.contains("DRV5_GameServer_57.txt")) return relay.Directory();
    if (r.is("action")) return Established(3);
    if (r.is("put_move")) {
      // The first answers acknowledge a number the player has not posted.
      if (wrongAcks > 0) {
        --wrongAcks;
        return FakeRelay::Reply({":sys78put7"});
      }
      // For a target of put_move=3_1 the part after the underscore is 1, so the reply acknowledges
      // exactly the number just posted.
      return FakeRelay::Reply({":sys78put" + r.value("put_move").section(QLatin1Char('_'), 1, 1).toLatin1()});
    }
    return FakeRelay::Reply({});
  };
  Machine m(relay.hostAndPort());
  m.gs.Command(Session::kAutomatic);
  // PostedSeq reaching 2 means the join and the Play line are both acknowledged.
  QVERIFY(QTest::qWaitFor([&] { return m.gs.Relay().PostedSeq() == 2; }, kWait));
  const QList<Request> posts = relay.Where("put_move");
  // Automatic: player 3 is Green, and the join carries that name.
  QCOMPARE(m.name, QStringLiteral("Green"));
  QVERIFY(m.chat.contains(QStringLiteral("* Your nickname is Green.")));
  QVERIFY(m.chat.contains(QStringLiteral("* You are the client player. Server player controls the options.")));
  // Four posts: the join three times (two wrong acknowledgements, then the right one) and the Play
  // line once.
  QCOMPARE(posts.size(), 4);
  for (int k : {0, 1, 2})
    QCOMPARE(posts[k].target, QByteArray("/relay?put_move=3_1&game_code=ABCDEFG_SECRETcode1&comnd=%3Asys13428HGreen"));
  // The Play line is numbered 2 only after the join, number 1, was acknowledged; it is never sent
  // alongside the unacknowledged join.
  QCOMPARE(posts[3].target, QByteArray("/relay?put_move=3_2&game_code=ABCDEFG_SECRETcode1&comnd=%2A%20Play%2E"));
  // Polls go to every other player's socket, never to our own number.
  QVERIFY(QTest::qWaitFor([&] { return relay.Where("get_move").size() >= 4; }, kWait));
  QSet<QString> polled;
  // Polls name the sender, our number and the next expected message, so 1_3_1 asks player 1 for
  // the first message meant for player 3.
  for (const Request& r : relay.Where("get_move")) polled << r.value("get_move");
  QCOMPARE(polled, (QSet<QString>{QStringLiteral("1_3_1"), QStringLiteral("2_3_1")}));
  // The automatic request sent the (empty) GameID of the first play.
  QCOMPARE(relay.requests[1].target, QByteArray("/relay?action=join_with_stranger&nump=3&game_id="));
}

void GameServerSessionTest::postMethodSendsTheQueryAsTheBody() {
  FakeRelay relay;
  StandardRelay(relay, 2);
  // Keeps the standard answers and overrides only the directory reply, whose 'P' argument makes
  // the session send its relay requests as POST.
  auto standard = relay.answer;
  relay.answer = [&](const Request& r) -> std::optional<QByteArray> {
    if (r.target.contains("DRV5_GameServer_57.txt")) return relay.Directory("", 'P');
    return standard(r);
  };
  Machine m(relay.hostAndPort());
  m.gs.Command(Session::kCreate);
  QVERIFY(QTest::qWaitFor([&] { return m.gs.Relay().PostedSeq() == 2; }, kWait));
  // Content-Length 31 is the length of action=create_for_friend&nump=3 (7 + 17 + 7 bytes); the
  // trailing CRLF pairs come after the counted body.
  QCOMPARE(relay.requests[1].raw, QByteArray("POST /relay HTTP/1.0\r\n"
                                             "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; .NET CLR 1.1.4322)\r\n"
                                             "Host: localhost\r\n"
                                             "Content-Length: 31\r\n"
                                             "Content-Type: application/x-www-form-urlencoded\r\n"
                                             "Connection: close\r\n\r\n"
                                             "action=create_for_friend&nump=3\r\n\r\n"));
  // With POST, the query that GET puts in the target travels as the body, percent-encoding
  // included.
  QCOMPARE(relay.Where("put_move").first().body,
           QByteArray("put_move=2_1&game_code=ABCDEFG_SECRETcode1&comnd=%3Asys13428HAna"));
}

void GameServerSessionTest::pollsDeliverEachMessageOnceAndInOrder() {
  FakeRelay relay;
  // Player 2's messages: its join, then a chat line answered twice (a duplicate poll reply).
  int chatAnswers = 0;
  // Player 2's replies to player 1: its join for 2_1_1, a chat line for 2_1_2, and the same chat
  // line again for up to one poll of 2_1_3 before the Play line.
  StandardRelay(relay, 1, [&](const Request& r) -> QByteArray {
    const QString which = r.value("get_move");
    if (which == QLatin1String("2_1_1")) return FakeRelay::Reply({":sys69get1:sysNAR:sys13428HBo"});
    // chatAnswers lets the duplicate be given only while fewer than three chat replies went out,
    // so polling for 2_1_3 moves on to the Play line afterwards.
    if (which == QLatin1String("2_1_2") || (which == QLatin1String("2_1_3") && chatAnswers < 3)) {
      ++chatAnswers;
      return FakeRelay::Reply({":sys69get2:sysNARBo:hello there"});
    }
    if (which == QLatin1String("2_1_3")) return FakeRelay::Reply({":sys69get3:sysNAR* Play."});
    return FakeRelay::Reply({});
  });
  Machine m(relay.hostAndPort(), 2);
  m.gs.Command(Session::kCreate);
  // PlaySignals counts the Play lines taken; waiting for 1 means all of player 2's messages before
  // it were handled.
  QVERIFY(QTest::qWaitFor([&] { return m.gs.PlaySignals() == 1; }, kWait));
  // The chat line was answered at least twice but is shown once, because the second reply carries
  // number 2 while number 3 was expected.
  QCOMPARE(m.chat.count(QStringLiteral("Bo:hello there")), 1);
  QVERIFY(chatAnswers >= 2);
  QCOMPARE(m.gs.HostRows(), (QStringList{QStringLiteral("1 HAna"), QStringLiteral("2 HBo")}));
  // The first Play signal shows the server player's lobby.
  QVERIFY(m.gs.Panel().LobbyVisible);
  QVERIFY(!m.gs.Panel().WaitingVisible);
  QCOMPARE(m.direct.kolikospojen(), 5);
}

void GameServerSessionTest::aRequestThatMovedOnIsFollowedAtOnceAnyOtherWaitsItsTimer() {
  FakeRelay relay;
  // Player 2 has two messages; the poll for a third is held open, as a waiting relay does.
  // Player 3's polls are answered at once and empty.
  StandardRelay(relay, 1);
  auto standard = relay.answer;
  // 2_1_3 returns nullopt, so player 2's third poll stays open on the relay while player 3's polls
  // get the standard empty replies.
  relay.answer = [&](const Request& r) -> std::optional<QByteArray> {
    const QString which = r.value("get_move");
    if (which == QLatin1String("2_1_1")) return FakeRelay::Reply({":sys69get1:sysNARBo:one"});
    if (which == QLatin1String("2_1_2")) return FakeRelay::Reply({":sys69get2:sysNARBo:two"});
    if (which == QLatin1String("2_1_3")) return std::nullopt;
    return standard(r);
  };
  Machine m(relay.hostAndPort(), 3);
  m.gs.Command(Session::kCreate);
  // At least five polls and both posts acknowledged means every socket has been through at least
  // one answered round.
  QVERIFY(QTest::qWaitFor([&] { return relay.Where("get_move").size() >= 5 && m.gs.Relay().PostedSeq() == 2; }, kWait));
  const auto& t = m.gs.Relay();
  // Two messages taken from player 2, matching the two scripted replies.
  QCOMPARE(t.ReceivedSeq(2), 2);
  QVERIFY(QTest::qWaitFor([&] {
    return std::any_of(relay.requests.begin(), relay.requests.end(),
                       [](const Request& r) { return r.value("get_move") == QLatin1String("2_1_3"); });
  }, kWait));
  // A delivered message and an acknowledged post: armed without delay.
  QCOMPARE(t.ArmedDelay(2), 0);
  QCOMPARE(t.ArmedDelay(0), 0);
  // An empty poll: the request timer.
  QCOMPARE(t.ArmedDelay(3), zokdorv::gameserver::Transport::kRequestDelayMs);
  QCOMPARE(m.chat.count(QStringLiteral("Bo:two")), 1);
}

void GameServerSessionTest::aRelayAnsweringAtOnceIsNotPolledFasterThanTheTimer() {
  // Polls answered at once and empty, posts refused, connections then refused: never a request
  // sooner than the timer allows, so a few seconds hold only a bounded number of requests.
  for (const char* how : {"empty polls", "refused posts"}) {
    FakeRelay relay;
    // The loop runs the same check twice: once with empty polls only and once with every post also
    // answered by HTTP 500.
    const bool refuse = qstrcmp(how, "refused posts") == 0;
    StandardRelay(relay, 1);
    auto standard = relay.answer;
    bool established = false;
    relay.answer = [&](const Request& r) -> std::optional<QByteArray> {
      // Marks the moment the relay request arrived, so the request count below starts only once
      // the play runs.
      if (r.is("action")) established = true;
      if (refuse && r.is("put_move")) return QByteArray("HTTP/1.0 500 Oops\r\n\r\n|");
      return standard(r);
    };
    Machine m(relay.hostAndPort(), 2);
    m.gs.Command(Session::kCreate);
    QVERIFY2(QTest::qWaitFor([&] { return established; }, kWait), how);
    QElapsedTimer clock;
    clock.start();
    // Requests made before the measured window are excluded from the count.
    const qsizetype before = relay.requests.size();
    QTest::qWait(3000);
    // Socket 0 and one polling socket, each at most one request per 300 ms, plus the two that
    // may have been under way; the watchdog restarts add none while the sockets connect.
    const qint64 bound = 2 * (clock.elapsed() / zokdorv::gameserver::Transport::kRequestDelayMs + 2);
    QVERIFY2(relay.requests.size() - before <= bound, how);
    // At least two requests must arrive, so a session that stopped sending altogether fails too.
    QVERIFY2(relay.requests.size() - before >= 2, how);
  }
}

void GameServerSessionTest::longAndCroatianMessagesArePostedCutAndEncoded() {
  FakeRelay relay;
  StandardRelay(relay, 1, [](const Request& r) -> QByteArray {
    if (r.value("get_move") == QLatin1String("2_1_1")) return FakeRelay::Reply({":sys69get1:sysNAR* Play."});
    return FakeRelay::Reply({});
  });
  Machine m(relay.hostAndPort(), 2);
  m.gs.Command(Session::kCreate);
  // OthersPresent turns true once player 2's Play line has been taken, so the chat lines below go
  // to a running play.
  QVERIFY(QTest::qWaitFor([&] { return m.gs.OthersPresent(); }, kWait));
  m.gs.SendChatLine(QString(200, QLatin1Char('w')));
  m.gs.SendChatLine(QStringLiteral("Č-. x9"));
  // PostedSeq 4 counts the join, the Play line and the two chat lines.
  QVERIFY(QTest::qWaitFor([&] { return m.gs.Relay().PostedSeq() == 4; }, kWait));
  const QList<Request> posts = relay.Where("put_move");
  // rawValue keeps the percent-encoding: Č goes out as the single byte %C8 rather than UTF-8, and
  // the hyphen, dot, colon and space are encoded too.
  QCOMPARE(posts.last().rawValue("comnd"), QByteArray("Ana%3A%C8%2D%2E%20x9"));
  QByteArray cut;
  for (const Request& r : posts)
    if (r.value("put_move") == QLatin1String("1_3")) cut = r.rawValue("comnd");
  // The 200 w's are cut to 146, so the posted text Ana: plus the w's is 150 characters long.
  QCOMPARE(cut, QByteArray("Ana%3A") + QByteArray(146, 'w'));
}

void GameServerSessionTest::joinCleansTheNicknameAndTheGameId() {
  FakeRelay relay;
  StandardRelay(relay, 2);
  Machine m(relay.hostAndPort());
  // Spaces, the pipe and the tab are dropped, turning this into AnaBo as checked below.
  m.nameAnswer = QStringLiteral("  Ana|\tBo  ");
  // Spaces are dropped, giving ABC-7, and the hyphen is sent percent-encoded as %2D.
  m.gameIdAnswer = QStringLiteral(" AB C-7 ");
  m.gs.Command(Session::kJoin);
  QVERIFY(QTest::qWaitFor([&] { return m.established(); }, kWait));
  QCOMPARE(m.name, QStringLiteral("AnaBo"));
  QCOMPARE(relay.requests[1].target, QByteArray("/relay?action=join_with_friend&game_id=ABC%2D7"));
}

void GameServerSessionTest::playerNumberZeroEstablishesNothing() {
  FakeRelay relay;
  relay.answer = [&](const Request& r) -> std::optional<QByteArray> {
    if (r.target.contains("DRV5_GameServer_57.txt")) return relay.Directory();
    // Every relay request gets this reply, which gives a GameID and a game code but player number
    // 0.
    return FakeRelay::Reply({":sysgameIDABCDEFG:sysplayer_number0:sysgamecodeCODE"});
  };
  Machine m(relay.hostAndPort());
  m.gs.Command(Session::kCreate);
  // Once the relay request has arrived, the half-second wait gives the session time to post or
  // establish anything before the checks.
  QVERIFY(QTest::qWaitFor([&] { return relay.requests.size() >= 2; }, kWait));
  QTest::qWait(500);
  QVERIFY(!m.established());
  QCOMPARE(m.gs.Relay().MyPlayerNumber, 0);
  // The GameID from the reply is kept even though the player number 0 establishes no session, and
  // no post is made.
  QCOMPARE(m.gs.Relay().GameID, std::string("ABCDEFG"));
  QCOMPARE(relay.Where("put_move").size(), 0);
}

void GameServerSessionTest::directoryOutcomes_data() {
  QTest::addColumn<QByteArray>("reply");
  QTest::addColumn<QString>("message");
  QTest::addColumn<int>("requests");
  // Each row gives the directory reply, the single message expected, and how many requests the
  // relay sees in all before the session gives up.
  QTest::newRow("closure") << FakeRelay::Reply({"#Closed tonight", "Shttp://x$/r!G1.0"}) << "Closed tonight" << 1;
  QTest::newRow("expired") << FakeRelay::Reply({"Shttp://127.0.0.1$/r!G1.0{2000}"}) << "Game Server is closed!" << 1;
  // Without a relay line the directory is asked for four times in all before Game Server not
  // found! is shown.
  QTest::newRow("no relay line") << FakeRelay::Reply({"a", "b", "c"}) << "Game Server not found!" << 4;
  // An HTTP 404 from the directory leads to ten requests in all and the longest message.
  QTest::newRow("refused") << QByteArray("HTTP/1.0 404 Not Found\r\n\r\n|")
                           << "Error! I dont't know where Game Server is! Try to install the newest version of Zok Dorv."
                           << 10;
}

void GameServerSessionTest::directoryOutcomes() {
  QFETCH(QByteArray, reply);
  QFETCH(QString, message);
  QFETCH(int, requests);
  FakeRelay relay;
  // Every request, directory or relay, gets the same reply, so no row can reach an established
  // play.
  relay.answer = [&](const Request&) -> std::optional<QByteArray> { return reply; };
  Machine m(relay.hostAndPort());
  m.gs.Command(Session::kAutomatic);
  QVERIFY(QTest::qWaitFor([&] { return !m.messages.isEmpty(); }, kWait));
  // Exactly one message, so no outcome is reported twice.
  QCOMPARE(m.messages, QStringList{message});
  QCOMPARE(m.state().Network.NetworkMode, 0);
  QCOMPARE(relay.requests.size(), requests);
  // After any of these outcomes the start items are enabled again, so the user can try once more.
  QVERIFY(m.gs.StartItemsEnabled());
}

void GameServerSessionTest::relayEndingThePlay() {
  for (const QByteArray& text : {QByteArray("quit"), QByteArray("Game removed")}) {
    FakeRelay relay;
    bool ended = false;
    // Only the first poll carries the ending text; every later poll is empty, so the play ends
    // once.
    StandardRelay(relay, 1, [&](const Request&) -> QByteArray {
      if (ended) return FakeRelay::Reply({});
      ended = true;
      return FakeRelay::Reply({":sys15Por" + text});
    });
    Machine m(relay.hostAndPort(), 2);
    m.gs.Command(Session::kCreate);
    QVERIFY(QTest::qWaitFor([&] { return ended && m.state().Network.NetworkMode == 0; }, kWait));
    const bool quit = text == "quit";
    // The relay's quit becomes a fixed offline notice, while any other ending text is shown as it
    // came.
    QVERIFY(m.chat.contains(quit ? QStringLiteral("* One of other players is offline. Try again.") : QString(text)));
    // Another player's quit ends the play without posting ours.
    QCOMPARE(Posted(relay).contains(QStringLiteral("Ana:quit")), !quit);
    QVERIFY(m.gs.GameServerUsed());
  }
}

// A message delivered while this machine was busy waits its turn; if the play ends first, it is
// gone with the play (it is not taken for direct play's input afterwards).
void GameServerSessionTest::messagesOfAnEndedPlayAreForgotten() {
  FakeRelay relay;
  StandardRelay(relay, 1, [&](const Request& r) -> QByteArray {
    if (r.value("get_move") == QLatin1String("2_1_1")) return FakeRelay::Reply({":sys69get1:sysNARBo:late"});
    return FakeRelay::Reply({});
  });
  Machine m(relay.hostAndPort(), 2);
  m.gs.Command(Session::kCreate);
  QVERIFY(QTest::qWaitFor([&] { return m.established(); }, kWait));
  {
    // While this scope lives, events are held back, so player 2's late line waits in the direct
    // session's inbox instead of reaching the chat.
    const zokdorv::net::EventNesting::Scope busy;
    QVERIFY(QTest::qWaitFor([&] { return m.direct.Events().Waiting() > 0; }, kWait));
    QVERIFY(!m.chat.contains(QStringLiteral("Bo:late")));
    // Ending the play inside the scope, before the held line is delivered, must drop it with the
    // play.
    m.gs.EndGameServerPlay();
  }
  QTest::qWait(300);
  QCOMPARE(m.state().Network.NetworkMode, 0);
  QVERIFY(!m.chat.contains(QStringLiteral("Bo:late")));
  // The inbox ends empty, so the held line is not handed to direct play afterwards.
  QCOMPARE(m.direct.Events().Waiting(), std::size_t{0});
}

void GameServerSessionTest::disconnectPostsTheQuitFirst() {
  FakeRelay relay;
  StandardRelay(relay, 2);
  Machine m(relay.hostAndPort());
  m.gs.Command(Session::kCreate);
  QVERIFY(QTest::qWaitFor([&] { return m.gs.Relay().PostedSeq() == 2; }, kWait));
  // Returns only after the quit post is done: the checks below run at once, with no wait.
  m.gs.EndGameServerPlay();
  QCOMPARE(Posted(relay).last(), QStringLiteral("Ana:quit"));
  QCOMPARE(m.state().Network.NetworkMode, 0);
  QCOMPARE(m.gs.StatusText(), QStringLiteral("Disconnected"));
  // The menu's checked item becomes Disconnect; onePlayerIsRefused expects -1 when nothing
  // started.
  QCOMPARE(m.gs.CheckedItem(), Session::kDisconnect);
}

void GameServerSessionTest::aRefusedPostIsFollowedByTheQuitOnce_data() {
  QTest::addColumn<QStringList>("lines");  // chat lines sent once the other player is there
  QTest::addColumn<bool>("atExit");        // then the window closes
  QTest::newRow("during the play") << QStringList{QStringLiteral("hello")} << false;
  QTest::newRow("while the window closes") << QStringList{QStringLiteral("hello"), QStringLiteral("again")} << true;
}

void GameServerSessionTest::aRefusedPostIsFollowedByTheQuitOnce() {
  QFETCH(QStringList, lines);
  QFETCH(bool, atExit);
  FakeRelay relay;
  StandardRelay(relay, 1, [](const Request& r) -> QByteArray {
    if (r.value("get_move") == QLatin1String("2_1_1")) return FakeRelay::Reply({":sys69get1:sysNAR* Play."});
    return FakeRelay::Reply({});
  });
  // The join and the Play signal are taken; the third message is one too many, and the relay
  // refuses everything after it as out of order.
  auto standard = relay.answer;
  relay.answer = [&](const Request& r) -> std::optional<QByteArray> {
    // For put_move=1_3 the part after the underscore gives 3; polls carry no put_move and get 0,
    // so they fall through to the standard answers.
    const int n = r.value("put_move").section(QLatin1Char('_'), 1, 1).toInt();
    if (n == 3) return FakeRelay::Reply({":sys15Por* Too many messages in this game."});
    if (n > 3) return FakeRelay::Reply({":sys15Por* Message out of order."});
    return standard(r);
  };
  Machine m(relay.hostAndPort(), 2);
  bool closing = false;
  // The session asks this callback whether the window is closing; the at-exit row turns it true
  // just before LeaveAtExit.
  m.gs.exitRequested = [&] { return closing; };
  m.gs.Command(Session::kCreate);
  // Both posts acknowledged and the other player present, so the chat lines get numbers 3 onward.
  QVERIFY(QTest::qWaitFor([&] { return m.gs.OthersPresent() && m.gs.Relay().PostedSeq() == 2; }, kWait));
  for (const QString& line : lines) m.gs.SendChatLine(line);
  if (atExit) {
    closing = true;
    // The session is left as the window closes, while the second chat line may still be waiting
    // behind the refused first one.
    m.gs.LeaveAtExit();
  }
  QVERIFY(QTest::qWaitFor([&] { return m.state().Network.NetworkMode == 0; }, kWait));
  // The extra half second lets any repeated refused post or second quit reach the relay before the
  // posts are counted.
  QTest::qWait(500);
  // Every post made: the refused message once, then the quit, numbered right after it, once.
  QStringList posts;
  for (const Request& r : relay.Where("put_move"))
    posts << r.value("put_move") + QLatin1Char(' ') + QUrl::fromPercentEncoding(r.value("comnd").toLatin1());
  // Posts 1 and 2 are the join and Play; after them come only the refused line and the quit
  // numbered 4, each once, and the at-exit row's second line is never posted.
  QCOMPARE(posts.mid(2), (QStringList{QStringLiteral("1_3 Ana:hello"), QStringLiteral("1_4 Ana:quit")}));
  // The refusal is shown in the chat during play but not while the window is closing.
  QCOMPARE(m.chat.count(QStringLiteral("* Too many messages in this game.")), atExit ? 0 : 1);
  QVERIFY(!m.chat.contains(QStringLiteral("* Message out of order.")));
}

// The relay refuses a message and gives up on the player at once, so his polls are answered with
// the end of the play while his quit is still under way: only the quit's own answer ends its wait.
void GameServerSessionTest::aPollEndingThePlayDoesNotCutTheQuitsWaitShort() {
  FakeRelay relay;
  bool refused = false;
  StandardRelay(relay, 1, [&](const Request& r) -> QByteArray {
    if (r.value("get_move") == QLatin1String("2_1_1")) return FakeRelay::Reply({":sys69get1:sysNAR* Play."});
    if (refused) return FakeRelay::Reply({":sys15Por* The others were told that you left."});
    return FakeRelay::Reply({});
  });
  auto standard = relay.answer;
  relay.answer = [&](const Request& r) -> std::optional<QByteArray> {
    if (r.value("put_move") == QLatin1String("1_3")) {
      // The polls say so once the refusal has surely arrived.
      QTimer::singleShot(100, &relay, [&] { refused = true; });
      return FakeRelay::Reply({":sys15Por* Too many messages in this game."});
    }
    return standard(r);
  };
  // The quit's acknowledgement comes after a poll or two have said the player is gone.
  relay.delayMs = [](const Request& r) { return r.value("put_move") == QLatin1String("1_4") ? 800 : 0; };
  Machine m(relay.hostAndPort(), 2);
  m.gs.Command(Session::kCreate);
  QVERIFY(QTest::qWaitFor([&] { return m.gs.OthersPresent() && m.gs.Relay().PostedSeq() == 2; }, kWait));
  m.gs.SendChatLine(QStringLiteral("hello"));
  QVERIFY(QTest::qWaitFor([&] { return m.state().Network.NetworkMode == 0; }, kWait));
  QTest::qWait(1000);
  QCOMPARE(m.chat.count(QStringLiteral("* Too many messages in this game.")), 1);
  // Posted(relay) gives the decoded post texts; after the join and Play come only the refused line
  // and the quit.
  QCOMPARE(Posted(relay).mid(2), (QStringList{QStringLiteral("Ana:hello"), QStringLiteral("Ana:quit")}));
  // The game waited for the quit's acknowledgement instead of closing its connection.
  QCOMPARE(relay.answersNotWaitedFor, 0);
}

void GameServerSessionTest::disconnectWhileTheRelayIsDownTriesTheQuitOnce() {
  FakeRelay relay;
  StandardRelay(relay, 2);
  Machine m(relay.hostAndPort());
  m.gs.Command(Session::kCreate);
  QVERIFY(QTest::qWaitFor([&] { return m.gs.Relay().PostedSeq() == 2; }, kWait));
  // From here on connections to the relay are refused.
  relay.Close();
  int failedPosts = 0;
  // Counts errors on socket 0, the one that posts, to see how often the quit is tried.
  QObject::connect(m.gs.Relay().RelaySocket(0), &zokdorv::net::Socket::ErrorEvent, &m.gs, [&] { ++failedPosts; });
  // A refused connection is a failed post: the quit's wait ends with it.
  m.gs.EndGameServerPlay();
  // Checked right after the call, so the call itself waits for the failed connection, and the
  // count shows it was tried once, not retried.
  QCOMPARE(failedPosts, 1);
  QCOMPARE(m.state().Network.NetworkMode, 0);
}

void GameServerSessionTest::keysInsideAChatLineAreData() {
  FakeRelay relay;
  StandardRelay(relay, 1, [](const Request& r) -> QByteArray {
    const QString which = r.value("get_move");
    if (which == QLatin1String("2_1_1"))
      return FakeRelay::Reply({":sys69get1:sysNAREve::sys15Por:sysgamecodeX:sys78put9"});
    return FakeRelay::Reply({});
  });
  Machine m(relay.hostAndPort(), 2);
  m.gs.Command(Session::kCreate);
  QVERIFY(QTest::qWaitFor([&] { return m.gs.Relay().ReceivedSeq(2) == 1; }, kWait));
  // Gives the session time to act on any of those keys if it were to parse them.
  QTest::qWait(400);
  QCOMPARE(m.state().Network.NetworkMode, 2);
  // The game code from the relay's first reply is unchanged, so the gamecode inside the chat line
  // set nothing.
  QCOMPARE(m.gs.Relay().GameCode, std::string("SECRETcode1"));
  QVERIFY(m.chat.contains(QStringLiteral("Eve::sys15Por:sysgamecodeX:sys78put9")));
}

void GameServerSessionTest::overlongAndEndlessRepliesAreCut() {
  FakeRelay relay;
  int huge = 0;
  StandardRelay(relay, 1, [&](const Request& r) -> QByteArray {
    if (r.value("get_move") != QLatin1String("2_1_1")) return FakeRelay::Reply({});
    // Megabytes without an end, then (on the retry) the real message.
    if (huge++ == 0) return QByteArray("HTTP/1.0 200 OK\r\n\r\nDRVGS5P") + QByteArray(3 * 1024 * 1024, 'z');
    return FakeRelay::Reply({":sys69get1:sysNAR* Play."});
  });
  Machine m(relay.hostAndPort(), 2);
  m.gs.Command(Session::kCreate);
  // A longer limit than kWait leaves time to give up on the endless reply before the retry.
  QVERIFY(QTest::qWaitFor([&] { return m.gs.OthersPresent(); }, 30000));
  QVERIFY(huge >= 2);
}

void GameServerSessionTest::onePlayerIsRefused() {
  FakeRelay relay;
  Machine m(relay.hostAndPort(), 1);
  m.gs.Command(Session::kAutomatic);
  // The refusal comes before any request: it is already recorded when Command returns, and the
  // relay saw nothing.
  QCOMPARE(m.messages, QStringList{QStringLiteral("Number of players should be greater than 1!")});
  QCOMPARE(m.state().Network.NetworkMode, 0);
  QCOMPARE(m.gs.CheckedItem(), -1);
  QCOMPARE(relay.requests.size(), 0);
}

void GameServerSessionTest::relayTextsShowControlCharactersAsQuestionMarks() {
  FakeRelay relay;
  int polls = 0;
  StandardRelay(relay, 1, [&](const Request&) -> QByteArray {
    ++polls;
    // The explicit length 25 keeps the embedded NUL byte; without it QByteArray would stop at the
    // NUL after Relay.
    if (polls == 1) return FakeRelay::Reply({QByteArray(":sys14PorRelay\0says\x1b[2J\x81!", 25)});
    if (polls == 2) return FakeRelay::Reply({QByteArray(":sys15PorGame\x01gone\x7f")});
    return FakeRelay::Reply({});
  });
  Machine m(relay.hostAndPort(), 2);
  m.gs.Command(Session::kCreate);
  QVERIFY(QTest::qWaitFor([&] { return polls >= 2 && m.state().Network.NetworkMode == 0; }, kWait));
  // The NUL, the escape and the 0x81 byte each come out as a question mark, while printable
  // characters such as [2J stay.
  QVERIFY2(m.chat.contains(QStringLiteral("Relay?says?[2J?!")), qPrintable(m.chat.join(QLatin1Char('\n'))));
  // The 0x01 and 0x7F bytes become question marks as well; QVERIFY2 prints the whole chat when the
  // check fails.
  QVERIFY2(m.chat.contains(QStringLiteral("Game?gone?")), qPrintable(m.chat.join(QLatin1Char('\n'))));
}

void GameServerSessionTest::aDirectoryHostThatDoesNotResolveIsNotFound_data() {
  QTest::addColumn<QString>("directory");
  QTest::addColumn<bool>("silentResolver");
  // A reserved name that never resolves; with no name server answering, it would be every
  // attempt's whole resolver time-out, over and over.
  QTest::newRow("a name under .invalid") << QStringLiteral("zokdorv-directory.invalid:8080") << false;
  // This row installs the fake resolver switched to silence, so the lookup never answers and only
  // the transport's limit ends it.
  QTest::newRow("a lookup that never answers") << QStringLiteral("directory.example.org") << true;
}

void GameServerSessionTest::aDirectoryHostThatDoesNotResolveIsNotFound() {
  QFETCH(QString, directory);
  QFETCH(bool, silentResolver);
  // Stays true for the whole test, and lives as long as the resolver that holds it by reference.
  const bool silent = true;
  Machine m(directory);
  if (silentResolver) m.gs.Relay().SetNameLookup(FakeLookup(silent));
  m.gs.Command(Session::kCreate);
  // The status changes as soon as Command returns, before the lookup has an outcome.
  QCOMPARE(m.gs.StatusText(), QStringLiteral("Connecting..."));
  // One bounded lookup, then the message; nothing was sent anywhere.
  QVERIFY(QTest::qWaitFor([&] { return !m.messages.isEmpty(); }, zokdorv::gameserver::Transport::kLookupLimitMs + kWait));
  QCOMPARE(m.messages, QStringList{QStringLiteral("Game Server not found!")});
  QCOMPARE(m.state().Network.NetworkMode, 0);
  // No request was sent anywhere, since the directory host never got an address.
  QCOMPARE(m.gs.Relay().RequestsSent(), 0);
  QVERIFY(m.gs.StartItemsEnabled());
}

void GameServerSessionTest::theChatSaysOnceThatTheRelayIsAwayAndOnceThatItIsBack_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<int>("awayMs");
  // The last row keeps the relay away 1500 ms, too short for either notice.
  QTest::addColumn<int>("lines");  // notices expected: both, or none for a short outage
  QTest::newRow("connections refused") << QStringLiteral("refused") << 8000 << 2;
  QTest::newRow("requests unanswered") << QStringLiteral("silent") << 8000 << 2;
  QTest::newRow("name lookups unanswered") << QStringLiteral("lookup") << 8000 << 2;
  QTest::newRow("a short outage passes unsaid") << QStringLiteral("refused") << 1500 << 0;
}

void GameServerSessionTest::theChatSaysOnceThatTheRelayIsAwayAndOnceThatItIsBack() {
  QFETCH(QString, how);
  QFETCH(int, awayMs);
  QFETCH(int, lines);
  const QString away = QStringLiteral("* The Game Server cannot be reached. Still trying...");
  const QString back = QStringLiteral("* The Game Server answers again.");
  FakeRelay relay;
  bool down = false;
  // The poll script gives player 2's Play line once, so the play is running before the outage
  // starts.
  StandardRelay(relay, 1, [](const Request& r) -> QByteArray {
    if (r.value("get_move") == QLatin1String("2_1_1")) return FakeRelay::Reply({":sys69get1:sysNAR* Play."});
    return FakeRelay::Reply({});
  });
  auto standard = relay.answer;
  relay.answer = [&](const Request& r) -> std::optional<QByteArray> {
    // In the silent mode every request is held open while the relay is down, so nothing refuses
    // the connections.
    if (down && how == QLatin1String("silent")) return std::nullopt;
    return standard(r);
  };
  // The directory names the relay by name: every request looks it up.
  if (how == QLatin1String("lookup")) {
    auto named = relay.answer;
    // named is captured by value because it is a local of the enclosing block and is gone once the
    // block ends; relay is captured by reference and outlives the lambda.
    relay.answer = [&relay, named](const Request& r) -> std::optional<QByteArray> {
      // With an empty argument the directory names the relay by name rather than by address, so
      // each relay request needs the fake lookup.
      if (r.target.contains("DRV5_GameServer_57.txt")) return relay.Directory("");
      return named(r);
    };
  }
  // The lookups go silent exactly while down is true, since the resolver reads this reference to
  // it.
  const bool& silentLookups = down;
  Machine m(relay.hostAndPort(), 2);
  if (how == QLatin1String("lookup")) m.gs.Relay().SetNameLookup(FakeLookup(silentLookups));
  m.gs.Command(Session::kCreate);
  QVERIFY(QTest::qWaitFor([&] { return m.gs.OthersPresent() && m.gs.Relay().PostedSeq() == 2; }, kWait));

  down = true;
  // Only the refused mode closes the listening socket; the other two modes go dark through the
  // silent answers or lookups.
  if (how == QLatin1String("refused")) relay.Close();
  // Said while it is away, and a chat line typed meanwhile waits for the relay.
  m.gs.SendChatLine(QStringLiteral("still there?"));
  // The away notice must appear within the outage itself, so the wait is bounded by awayMs.
  if (lines > 0) QVERIFY(QTest::qWaitFor([&] { return m.chat.contains(away); }, awayMs));
  // With notices expected, the outage goes on another 1500 ms to show the away notice is not
  // repeated; otherwise the whole short outage passes here.
  QTest::qWait(lines > 0 ? 1500 : awayMs);
  down = false;
  if (how == QLatin1String("refused")) QVERIFY(relay.Reopen());
  // PostedSeq 3 means the line typed during the outage was acknowledged once the relay answered
  // again.
  QVERIFY(QTest::qWaitFor([&] { return m.gs.Relay().PostedSeq() == 3; }, kWait));
  if (lines > 0) QVERIFY(QTest::qWaitFor([&] { return m.chat.contains(back); }, kWait));
  QTest::qWait(1000);
  // Exactly one away notice and one back notice for a long outage, none for a short one.
  QCOMPARE(m.chat.count(away) + m.chat.count(back), lines);
  // The away notice comes before the back notice in the chat.
  if (lines > 0) QVERIFY(m.chat.indexOf(away) < m.chat.indexOf(back));
  // The play went on: the line typed during the outage was posted once it was back.
  QCOMPARE(m.state().Network.NetworkMode, 2);
  // The last post is the line typed during the outage, posted once, after which the play stays in
  // mode 2.
  QCOMPARE(Posted(relay).last(), QStringLiteral("Ana:still there?"));
}

// The moc-generated file included after it supplies the meta-object code for the test class and
// its private slots.
QTEST_MAIN(GameServerSessionTest)
#include "GameServerSessionTest.moc"
