// The invariants of a soak game.
#include "soak/SoakChecks.h"

#include <QMap>
#include <QSet>

namespace zokdorv::soak {

namespace {

// The second word of a trace line is its game number. A missing or non-numeric word gives 0.
int GameNumber(const QString& line) { return line.section(QLatin1Char(' '), 1, 1).toInt(); }

// Drops that second word, so each later word moves one place to the left.
QString WithoutNumber(const QString& line) {
  return line.section(QLatin1Char(' '), 0, 0) + QLatin1Char(' ') + line.section(QLatin1Char(' '), 2);
}

// The lines keep their trace order.
QStringList GameLines(const QStringList& trace, int number) {
  QStringList lines;
  for (const QString& line : trace)
    if (GameNumber(line) == number) lines << WithoutNumber(line);
  return lines;
}

}  // namespace

// The highest game number wins. An empty trace gives 0, so only lines numbered 0 or unparsable
// would come back.
QStringList LastGame(const QStringList& trace) {
  int last = 0;
  for (const QString& line : trace) last = std::max(last, GameNumber(line));
  return GameLines(trace, last);
}

QStringList WritesAndTotals(const QStringList& lines) {
  QStringList kept;
  for (const QString& line : lines)
    if (line.startsWith(QLatin1String("write ")) || line.startsWith(QLatin1String("total "))) kept << line;
  return kept;
}

QString SameWritesInSameOrder(const std::vector<MachineEnd>& machines) {
  if (machines.empty()) return {};
  const QStringList first = WritesAndTotals(LastGame(machines.front().trace));
  for (std::size_t m = 1; m < machines.size(); ++m) {
    const QStringList other = WritesAndTotals(LastGame(machines[m].trace));
    const qsizetype common = std::min(first.size(), other.size());
    for (qsizetype k = 0; k <= common; ++k) {
      if (k < common && first[k] == other[k]) continue;
      if (k == common && first.size() == other.size()) break;
      return QStringLiteral("%1 and %2 differ at line %3 of %4/%5: '%6' / '%7'")
          .arg(machines.front().name, machines[m].name)
          .arg(k + 1)
          .arg(first.size())
          .arg(other.size())
          .arg(first.value(k, QStringLiteral("(none)")), other.value(k, QStringLiteral("(none)")));
    }
  }
  return {};
}

// A write is keyed by player and field after the game number is dropped, and a repeated key fails
// at once. Then each player 1..playerCount needs exactly fieldsPerPlayer writes and one total, and
// a player with no lines counts 0.
QString EachWriteOnce(const MachineEnd& machine, int playerCount, int fieldsPerPlayer) {
  QSet<QString> seen;
  QMap<int, int> writes, totals;
  for (const QString& line : LastGame(machine.trace)) {
    const QStringList w = line.split(QLatin1Char(' '));
    if (w[0] == QLatin1String("write")) {
      const QString key = w.value(1) + QLatin1Char('/') + w.value(3);
      if (seen.contains(key)) return machine.name + QStringLiteral(": field %1 of player %2 written twice").arg(w.value(3), w.value(1));
      seen.insert(key);
      ++writes[w.value(1).toInt()];
    } else if (w[0] == QLatin1String("total")) {
      ++totals[w.value(1).toInt()];
    }
  }
  for (int p = 1; p <= playerCount; ++p) {
    if (writes.value(p) != fieldsPerPlayer)
      return machine.name + QStringLiteral(": player %1 has %2 writes of %3").arg(p).arg(writes.value(p)).arg(fieldsPerPlayer);
    if (totals.value(p) != 1) return machine.name + QStringLiteral(": player %1 has %2 totals").arg(p).arg(totals.value(p));
  }
  return {};
}

// Machines without a state are skipped. Each remaining state must show GAME OVER and match its own
// trace, and then match the first machine that had a state.
QString SheetsAgree(const std::vector<MachineEnd>& machines) {
  const GameState* first = nullptr;
  QString firstName;
  for (const MachineEnd& m : machines) {
    if (!m.state) continue;
    const GameState& s = *m.state;
    if (!s.GameOver) return m.name + QStringLiteral(": no GAME OVER");
    // The sheet holds what the trace says was written.
    for (const QString& line : LastGame(m.trace)) {
      const QStringList w = line.split(QLatin1Char(' '));
      if (w[0] != QLatin1String("write")) continue;
      const int p = w.value(1).toInt(), field = w.value(3).toInt();
      // Checked before the sheet is indexed, so a malformed line gives a failure instead of an
      // out-of-range access.
      if (p < 1 || p > s.PlayerCount || field < 0 || field >= kFields) return m.name + QStringLiteral(": bad trace line ") + line;
      if (!s.Sheet(p).FieldWritten[field] || s.Sheet(p).FieldValues[field] != w.value(4).toInt())
        return m.name + QStringLiteral(": sheet differs from trace at ") + line;
    }
    if (!first) {
      first = &s;
      firstName = m.name;
      continue;
    }
    if (s.PlayerCount != first->PlayerCount) return firstName + QStringLiteral(" and ") + m.name + QStringLiteral(": player counts differ");
    for (int p = 1; p <= s.PlayerCount; ++p) {
      if (s.Sheet(p).FieldValues != first->Sheet(p).FieldValues || s.Sheet(p).FieldWritten != first->Sheet(p).FieldWritten)
        return firstName + QStringLiteral(" and ") + m.name + QStringLiteral(": sheets of player %1 differ").arg(p);
      if (s.PlayerTotal[p - 1] != first->PlayerTotal[p - 1])
        return firstName + QStringLiteral(" and ") + m.name + QStringLiteral(": totals of player %1 differ").arg(p);
    }
  }
  return {};
}

// Works on full lines, so the key's first part is the game number. Lines of a machine's last game
// are skipped, leaving only the games a new game gave up. A key seen twice on one machine fails,
// and across machines the last word must be equal.
QString AbandonedGameConsistent(const std::vector<MachineEnd>& machines) {
  QMap<QString, QString> values;  // player/field -> value, over all machines
  for (const MachineEnd& m : machines) {
    int last = 0;
    for (const QString& line : m.trace) last = std::max(last, GameNumber(line));
    QSet<QString> seen;
    for (const QString& line : m.trace) {
      if (GameNumber(line) == last || !line.startsWith(QLatin1String("write "))) continue;
      const QStringList w = line.split(QLatin1Char(' '));
      const QString key = w.value(1) + QLatin1Char('/') + w.value(2) + QLatin1Char('/') + w.value(4);
      if (seen.contains(key)) return m.name + QStringLiteral(": abandoned game wrote twice: ") + line;
      seen.insert(key);
      if (values.contains(key) && values[key] != w.value(5))
        return m.name + QStringLiteral(": abandoned game's value differs: ") + line;
      values[key] = w.value(5);
    }
  }
  return {};
}

}  // namespace zokdorv::soak
