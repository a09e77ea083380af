// A player who leaves a direct game under way does not stop it: the server's computer plays his
// seat to the end, every machine is told, and nobody records that seat's score. Three sessions in
// one process on 127.0.0.1, each with the computer player.
#include <QTimer>
#include <QtTest>

#include <memory>

#include "DirectSessionSupport.h"
#include "ai/ComputerTurn.h"
#include "engine/Fields.h"

using namespace zokdorv::net;
using namespace zokdorv::net::testing;

namespace {

constexpr int kGameWait = 60000;

// A machine whose seat the computer plays, throwing whenever this machine is offered the roll
// for its own seat.
struct ComputerMachine {
  ComputerMachine(const QString& name, bool server) : m(name, server, QLatin1Char('C')) {
    m.game.SetComputer(&computer);
    m.state().ComputerAutoThrow = true;
  }
  bool OnTurn() {
    const GameState& s = m.state();
    if (s.GameOver || m.session.Panel().Visible || !s.Controls.RollButtonVisible || s.PlayerCount < 1) return false;
    const bool nextTurn = s.TurnWritten || s.ThrowNumber == 0;
    const int seat = nextTurn ? s.CurrentPlayer % s.PlayerCount : s.CurrentPlayer - 1;
    return seat == s.Network.LocalSeat;
  }
  zokdorv::ComputerTurn computer;
  Machine m;
  bool playing = true;
};

QString Sheets(const GameState& s) {
  QString text;
  for (int p = 1; p <= s.PlayerCount; ++p) {
    text += QStringLiteral("%1:").arg(p);
    for (int f = 0; f < zokdorv::kFields; ++f)
      if (s.Sheet(p).FieldWritten[f]) text += QStringLiteral(" %1=%2").arg(f).arg(s.Sheet(p).FieldValues[f]);
    text += QLatin1Char('\n');
  }
  return text;
}

}  // namespace

class DepartureTest : public QObject {
  Q_OBJECT
 private slots:
  void aClientLeavingAtItsTurnIsPlayedOnToTheEnd();
};

void DepartureTest::aClientLeavingAtItsTurnIsPlayedOnToTheEnd() {
  ComputerMachine server(QStringLiteral("Srv"), true), ana(QStringLiteral("Ana"), false),
      bob(QStringLiteral("Bob"), false);
  // Two fields each (free Ones and Twos): Bob leaves when his second turn comes.
  GameState& table = server.m.state();
  for (int row = 0; row < zokdorv::kRows; ++row) table.RowState[row] = row <= zokdorv::kTwos ? 0 : 1;
  for (int column = 0; column < zokdorv::kColumns; ++column) table.ColumnDefined[column] = column == zokdorv::kFree;
  server.m.game.RefreshTable();

  const int port = Listen(server.m);
  QVERIFY(Join(ana.m, server.m, port, 2));
  QVERIFY(Join(bob.m, server.m, port, 3));
  // Ana, Bob, then the server.
  server.m.session.SetAs(0, server.m.rowOf(kLoopback + QStringLiteral(" CAna")));
  server.m.session.SetAs(1, server.m.rowOf(kLoopback + QStringLiteral(" CBob")));
  server.m.session.Approve();
  QVERIFY(Approved(ana.m, 3));
  QVERIFY(Approved(bob.m, 3));

  QTimer driver;
  driver.setInterval(2);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (EventNesting::Busy()) return;
    // Bob's machine goes away as his second turn comes.
    if (bob.playing && ana.m.state().FieldsWritten == 4 && bob.OnTurn()) {
      bob.playing = false;
      bob.m.session.Slot(1)->CloseSck();
      return;
    }
    for (ComputerMachine* c : {&server, &ana, &bob})
      if (c->playing && c->OnTurn()) c->m.game.RollDice();
  });
  driver.start();

  QTRY_VERIFY_WITH_TIMEOUT(server.m.state().GameOver && ana.m.state().GameOver, kGameWait);
  QVERIFY(!bob.playing);
  QCOMPARE(server.m.state().FieldsWritten, 6);
  QCOMPARE(Sheets(ana.m.state()), Sheets(server.m.state()));
  // One line on each remaining machine says who plays Bob's seat now.
  const QString notice = QStringLiteral("* The computer now plays seat 2 (Bob): that player has left.");
  QCOMPARE(server.m.chat.filter(notice).size(), 1);
  QCOMPARE(ana.m.chat.filter(notice).size(), 1);
  // His score is nobody's result.
  QVERIFY(server.m.state().Network.SeatTakenOver[1]);
  QVERIFY(ana.m.state().Network.SeatTakenOver[1]);
  QVERIFY(!ana.m.state().Network.SeatTakenOver[0] && !ana.m.state().Network.SeatTakenOver[2]);
}

QTEST_GUILESS_MAIN(DepartureTest)
#include "DepartureTest.moc"
