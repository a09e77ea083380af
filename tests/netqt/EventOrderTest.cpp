// Received events are handled one at a time in arrival order, never inside a handler or a wait
// that runs events: the inbox alone, and two direct sessions on 127.0.0.1.
#include <QElapsedTimer>
#include <QtTest>

#include "DirectSessionSupport.h"
#include "engine/Fields.h"
#include "net/Inbox.h"

using namespace zokdorv::net;
using namespace zokdorv::net::testing;

namespace {

// Runs events for a while inside a scope, as a sound or a send's wait does.
void NestedWait(int ms) {
  const EventNesting::Scope nested;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

class EventOrderTest : public QObject {
  Q_OBJECT
 private slots:
  void anEventWaitsForTheHandlerOnTheStack();
  void theInboxHoldsABoundedAmount();
  void aCloseComesAfterTheMessagesBeforeIt();
};

void EventOrderTest::anEventWaitsForTheHandlerOnTheStack() {
  Inbox inbox;
  QStringList order;
  inbox.Post(0, [&] {
    order << QStringLiteral("first begins");
    inbox.Post(0, [&] { order << QStringLiteral("second"); });
    NestedWait(50);
    order << QStringLiteral("first ends");
  });
  inbox.Post(0, [&] { order << QStringLiteral("third"); });
  QTRY_COMPARE_WITH_TIMEOUT(inbox.Handled(), std::uint64_t{3}, kWait);
  QCOMPARE(order, (QStringList{QStringLiteral("first begins"), QStringLiteral("first ends"), QStringLiteral("third"),
                               QStringLiteral("second")}));
}

void EventOrderTest::theInboxHoldsABoundedAmount() {
  Inbox inbox;
  int ran = 0;
  {
    // Nothing runs while the scope holds; what does not fit is refused, not kept.
    const EventNesting::Scope nested;
    QVERIFY(inbox.Post(Inbox::kMaxBytes - 10, [&] { ++ran; }));
    QVERIFY(!inbox.Post(11, [&] { ++ran; }));
    QVERIFY(inbox.Post(10, [&] { ++ran; }));
    QCoreApplication::processEvents();
    QCOMPARE(ran, 0);
  }
  QTRY_COMPARE_WITH_TIMEOUT(ran, 2, kWait);
  QCOMPARE(inbox.WaitingBytes(), std::size_t{0});
}

// The server writes the last field and leaves while the client's game-over sound plays: the
// client marks GAME OVER before the sound, shows the quit, and only then the lost connection.
void EventOrderTest::aCloseComesAfterTheMessagesBeforeIt() {
  Machine server(QStringLiteral("Srv"), true), ana(QStringLiteral("Ana"), false);
  GameState& table = server.state();
  for (int row = 0; row < zokdorv::kRows; ++row) table.RowState[row] = row == zokdorv::kOnes ? 0 : 1;
  for (int column = 0; column < zokdorv::kColumns; ++column) table.ColumnDefined[column] = column == zokdorv::kFree;
  server.game.RefreshTable();
  const int field = zokdorv::FieldIndex(zokdorv::kFree, zokdorv::kOnes);

  const int port = Listen(server);
  QVERIFY(Join(ana, server, port, 2));
  server.session.SetAs(0, server.rowOf(kLoopback + QStringLiteral(" HAna")));
  server.session.Approve();
  QVERIFY(Approved(ana, 2));
  QTRY_VERIFY_WITH_TIMEOUT(ana.state().Controls.RollButtonVisible, kWait);
  ana.game.RollDice();
  ana.game.FieldClick(field, zokdorv::MouseButton::Left, false);
  QTRY_VERIFY_WITH_TIMEOUT(server.state().Controls.RollButtonVisible, kWait);

  ana.view.onGameOver = [&] { ana.log << QStringLiteral("game over"); };
  ana.view.onSound = [&](int sound) {
    if (sound != zokdorv::kSoundGameOver) return;
    ana.log << QStringLiteral("sound");
    // The server's quit and its close reach the client while the sound plays.
    server.session.Slot(1)->SendData(QStringLiteral("Srv:quit|"));
    NestedWait(100);
    server.session.Slot(1)->CloseSck();
    NestedWait(200);
    ana.log << QStringLiteral("sound ends");
  };
  server.game.RollDice();
  server.game.FieldClick(field, zokdorv::MouseButton::Left, false);
  QVERIFY(server.state().GameOver);

  QTRY_VERIFY_WITH_TIMEOUT(ana.log.contains(QStringLiteral("status:Disconnected")), kWait);
  QVERIFY(ana.state().GameOver);
  const auto at = [&](const QString& entry) { return ana.log.indexOf(entry); };
  QVERIFY2(at(QStringLiteral("game over")) >= 0 && at(QStringLiteral("game over")) < at(QStringLiteral("sound")),
           qPrintable(ana.log.join(QLatin1Char('\n'))));
  QVERIFY2(at(QStringLiteral("sound ends")) < at(QStringLiteral("chat:Srv:quit")),
           qPrintable(ana.log.join(QLatin1Char('\n'))));
  QVERIFY2(at(QStringLiteral("chat:Srv:quit")) < at(QStringLiteral("status:Disconnected")),
           qPrintable(ana.log.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(EventOrderTest)
#include "EventOrderTest.moc"
