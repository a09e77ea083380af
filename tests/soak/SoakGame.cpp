// The parts of a soak game that both kinds of play share.
#include "soak/SoakGame.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>

#include "soak/SoakChecks.h"

namespace zokdorv::soak {

// seed_ goes into chat texts and also seeds random_. clock_ paces the chat.
SoakGame::SoakGame(std::uint32_t seed, const SoakOptions& options)
    : seed_(seed), options_(options), random_(seed) {
  clock_.start();
}

// Safe to run after an explicit TearDown, since TearDown returns at once when no machines remain.
SoakGame::~SoakGame() { TearDown(); }

// Makes 2..maxMachines machines. Each gets its own seed drawn from the game's generator and its
// own trace file m<k>.trace, and each seat is described as C, or H followed by its think time in
// ms.
void SoakGame::MakeMachines() {
  static const char* const kNames[] = {"Ana", "Bruno", "Cvita", "Duje", "Ema"};
  const int count = Uniform(2, options_.maxMachines);
  QStringList seats;
  for (int k = 0; k < count; ++k) {
    const bool computer = !Chance(options_.humanShare);
    const int think = Uniform(0, options_.thinkMaxMs);
    const std::uint32_t seed = static_cast<std::uint32_t>(random_());
    machines_.push_back(std::make_unique<SoakMachine>(QString::fromLatin1(kNames[k]), computer, think, seed,
                                                      dir_.filePath(QStringLiteral("m%1.trace").arg(k))));
    seats << (computer ? QStringLiteral("C") : QStringLiteral("H%1").arg(think));
  }
  Describe(QStringLiteral("machines=%1 seats=%2").arg(count).arg(seats.join(QLatin1Char(','))));
  // Sounds hold a handler while they play (where there is an audio output) and let events run first.
  if (options_.sounds && Chance(0.25)) {
    for (auto& m : machines_) {
      m->Fixture().parts().menus.sound->setChecked(true);
      m->Fixture().window->Sound().SetEnabled(true);
    }
    Describe(QStringLiteral("sounds"));
  }
  // The first chat line comes 100–2000 ms after the game's clock starts.
  nextChatMs_ = Uniform(100, 2000);
}

// Sets the table only on machine m. Shuffling the row indices and taking the first `rows` picks
// distinct rows at random. Each column is defined with chance 3/4 (Uniform(0,3) != 0), and the
// columns are described as a string such as "1101".
void SoakGame::ChooseTable(SoakMachine& m) {
  Game& g = m.Fixture().game();
  GameState& s = m.State();
  const int variant = Uniform(0, 3);
  g.SelectGameVariant(variant);
  const int rows = Uniform(1, options_.maxRows);
  std::vector<int> order(kRows);
  for (int r = 0; r < kRows; ++r) order[static_cast<std::size_t>(r)] = r;
  std::shuffle(order.begin(), order.end(), random_);
  for (int r = 0; r < kRows; ++r) s.RowState[static_cast<std::size_t>(r)] = 1;  // 0 is a row in play
  for (int k = 0; k < rows; ++k) s.RowState[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])] = 0;
  QString columns;
  for (int c = 0; c < kColumns; ++c) {
    s.ColumnDefined[static_cast<std::size_t>(c)] = Uniform(0, 3) != 0;
    columns += s.ColumnDefined[static_cast<std::size_t>(c)] ? QLatin1Char('1') : QLatin1Char('0');
  }
  g.RefreshTable();
  Describe(QStringLiteral("variant=%1 rows=%2 columns=%3").arg(variant).arg(rows).arg(columns));
}

// Progress folds each machine's FieldsWritten plus 1 for GAME OVER in base 64: 5 writes and then 7
// writes with GAME OVER give 5*64+8 = 328. Any change restarts the stall timer. The result is
// false on the deadline or on a stall longer than stallMs. done is checked before each 4 ms wait,
// and tick runs after it.
bool SoakGame::RunUntil(const std::function<bool()>& done, const std::function<void()>& tick, int timeoutMs) {
  QElapsedTimer clock, still;
  clock.start();
  still.start();
  long long progress = -1;
  while (!done()) {
    // A hang is a game that stops moving: no write anywhere for the stall limit, or no end by the deadline.
    long long now = 0;
    for (const auto& m : machines_) now = now * 64 + m->State().FieldsWritten + (m->State().GameOver ? 1 : 0);
    if (now != progress) {
      progress = now;
      still.restart();
    }
    if (clock.elapsed() > timeoutMs || still.elapsed() > options_.stallMs) return false;
    QTest::qWait(4);
    if (tick) tick();
  }
  return true;
}

// The next time is set before the machine is chosen, so a pick that has left or closed costs this
// line but not the pacing.
void SoakGame::MaybeChat() {
  if (!options_.chat || clock_.elapsed() < nextChatMs_) return;
  nextChatMs_ = clock_.elapsed() + Uniform(200, 2500);
  const int k = Uniform(0, static_cast<int>(machines_.size()) - 1);
  if (HasLeft(k) || machines_[static_cast<std::size_t>(k)]->Closed()) return;
  machines_[static_cast<std::size_t>(k)]->Chat(QStringLiteral("soak line %1 from seed %2").arg(++chatLines_).arg(seed_));
}

// Machines that left do not count, so with none remaining the game is over.
bool SoakGame::AllOver() const {
  for (std::size_t k = 0; k < machines_.size(); ++k)
    if (!HasLeft(static_cast<int>(k)) && !machines_[k]->State().GameOver) return false;
  return true;
}

// Only machines that did not leave are checked. Player and field counts come from the first of
// them, and the writes count comes from its trace. The write lists are added to the result only
// when something failed.
void SoakGame::CheckEnd(GameResult& result) {
  std::vector<MachineEnd> ends;
  for (std::size_t k = 0; k < machines_.size(); ++k) {
    if (HasLeft(static_cast<int>(k))) continue;
    SoakMachine& m = *machines_[k];
    ends.push_back(MachineEnd{m.Fixture().window->Network().Session().Name(), m.TraceLines(), &m.State()});
    if (!m.ScriptTrouble().isEmpty()) result.failures << QStringLiteral("script: ") + m.ScriptTrouble();
  }
  if (ends.empty()) return;
  const GameState& s = *ends.front().state;
  if (const QString e = SheetsAgree(ends); !e.isEmpty()) result.failures << QStringLiteral("end state: ") + e;
  if (const QString e = SameWritesInSameOrder(ends); !e.isEmpty()) result.failures << QStringLiteral("same writes in same order: ") + e;
  for (const MachineEnd& m : ends)
    if (const QString e = EachWriteOnce(m, s.PlayerCount, s.ActiveFieldCount()); !e.isEmpty())
      result.failures << QStringLiteral("each write once: ") + e;
  if (const QString e = AbandonedGameConsistent(ends); !e.isEmpty()) result.failures << QStringLiteral("abandoned game: ") + e;
  result.writes = static_cast<int>(WritesAndTotals(LastGame(ends.front().trace)).filter(QStringLiteral("write ")).size());
  if (result.failures.isEmpty()) return;
  for (const MachineEnd& m : ends)
    result.traces << m.name + QStringLiteral(": ") + WritesAndTotals(LastGame(m.trace)).filter(QStringLiteral("write ")).join(QStringLiteral(", "));
}

// One bracketed part per machine: its index, whether it left, GAME OVER or playing, writes,
// current player, throw, roll button, status, and then the options, relay counters and last chat
// lines.
QString SoakGame::Situation() const {
  QStringList parts;
  for (std::size_t k = 0; k < machines_.size(); ++k) {
    SoakMachine& m = *machines_[k];
    const GameState& s = m.State();
    // Over the Game Server: this player's number, queued and acknowledged posts, and the last
    // message taken from each other player.
    QString relay;
    gameserver::Session& gs = m.Network().GameServer();
    if (gs.On()) {
      const gameserver::Transport& t = gs.Relay();
      relay = QStringLiteral(" relay: me=%1 queued=%2 posted=%3 received=").arg(t.MyPlayerNumber).arg(t.QueuedSeq()).arg(t.PostedSeq());
      for (int p = 1; p <= s.PlayerCount; ++p) relay += QString::number(t.ReceivedSeq(p)) + (p < s.PlayerCount ? QStringLiteral(",") : QString());
    }
    // The last chat lines: where a play that ended says why.
    QStringList chat = m.Fixture().parts().chat->ChatText()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    relay += QStringLiteral(" chat: '") + chat.mid(std::max<qsizetype>(0, chat.size() - 2)).join(QStringLiteral("' '")) + QLatin1Char('\'');
    // The options in force: a machine that missed them plays another variant or table.
    relay = QStringLiteral(" variant=%1 fields=%2").arg(m.Fixture().game().GameVariantIndex()).arg(s.ActiveFieldCount()) + relay;
    parts << QStringLiteral("%1[%2%3 written=%4 player=%5 throw=%6 roll=%7 status='%8'%9]")
                 .arg(k)
                 .arg(HasLeft(static_cast<int>(k)) ? QStringLiteral("left ") : QString())
                 .arg(s.GameOver ? QStringLiteral("GAME OVER") : QStringLiteral("playing"))
                 .arg(s.FieldsWritten)
                 .arg(s.CurrentPlayer)
                 .arg(s.ThrowNumber)
                 .arg(s.Controls.RollButtonVisible ? 1 : 0)
                 .arg(m.Fixture().parts().chat->Status()->text(), relay);
  }
  return parts.join(QLatin1Char(' '));
}

// The 50 ms wait lets the disconnects and closes run. Sending the deferred deletes after clearing
// frees the objects queued with deleteLater before the next game starts.
void SoakGame::TearDown() {
  if (machines_.empty()) return;
  for (auto& m : machines_) {
    // A Game Server play is left first, so that closing does not wait for the quit's post.
    if (m->Network().GameServer().On()) m->Network().GameServerCommand(gameserver::Session::kDisconnect);
    m->Close();
  }
  QTest::qWait(50);
  machines_.clear();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace zokdorv::soak
