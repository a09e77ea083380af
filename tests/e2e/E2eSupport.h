// Helpers of the end-to-end tests: free ports, traces and the checks of a finished game.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTcpServer>
#include <QtTest>

#include <initializer_list>
#include <map>
#include <set>
#include <vector>

#include "engine/Scoring.h"

// Fails the test with the text a check returned, when it returned any.
#define CHECK_EMPTY(expression)                                     \
  do {                                                              \
    const QString problem_ = (expression);                          \
    QVERIFY2(problem_.isEmpty(), qPrintable(problem_));             \
  } while (false)

inline QByteArray Cp1250(const QString& text) {
  QStringEncoder encoder("windows-1250");
  return encoder.encode(text);
}

// A port nobody listens on right now.
inline quint16 FreePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

// Starts the game offscreen with a data folder of its own (so no user file is read or written),
// its output and errors in `log`. True once it is running.
inline bool StartGame(QProcess& process, const QString& dataFolder, const QString& log,
                      const QStringList& arguments, int waitMs) {
  QDir().mkpath(dataFolder);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("ZOKDORV_DATA_DIR"), dataFolder);
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setStandardOutputFile(log);
  process.start(QStringLiteral(ZOKDORV_GAME_PATH), arguments);
  return process.waitForStarted(waitMs);
}

// A game process a test started: its name, the file its output goes to and, when it keeps
// one, its trace.
struct GameProcess {
  QString name, trace, log;
  QProcess process;
  // What it printed so far.
  QString Output() const {
    QFile file(log);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
  }
};

// The "status: " lines of a game's output, in their order.
inline QStringList StatusLines(const QString& output) {
  QStringList status;
  for (const QString& line : output.split(QLatin1Char('\n')))
    if (line.startsWith(QLatin1String("status: "))) status << line.trimmed();
  return status;
}

// The fields of a table with these rows and columns on.
inline std::set<int> TableFields(int firstRow, int lastRow, std::initializer_list<int> columns = {0, 1, 2, 3}) {
  std::set<int> fields;
  for (int column : columns)
    for (int row = firstRow; row <= lastRow; ++row) fields.insert(zokdorv::FieldIndex(column, row));
  return fields;
}

// The whole lines of a trace; a process killed mid-write may leave a partial last one.
inline QStringList CompleteLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = file.readAll();
  bytes.truncate(bytes.lastIndexOf('\n') + 1);
  QStringList lines;
  for (const QByteArray& line : bytes.split('\n'))
    if (!line.isEmpty()) lines << QString::fromUtf8(line);
  return lines;
}

// Waits up to ms for every game process to end, then names each that is still running, crashed
// or exited with a code other than 0; empty when all ended well. Game: anything with a name and
// a QProcess.
template <typename Game>
QString ExitProblems(std::initializer_list<Game*> games, int ms) {
  (void)QTest::qWaitFor(
      [&] {
        for (Game* game : games)
          if (game->process.state() != QProcess::NotRunning) return false;
        return true;
      },
      ms);
  QStringList problems;
  for (Game* game : games) {
    if (game->process.state() != QProcess::NotRunning)
      problems << game->name + QStringLiteral(" still running");
    else if (game->process.exitStatus() != QProcess::NormalExit)
      problems << game->name + QStringLiteral(" crashed");
    else if (game->process.exitCode() != 0)
      problems << game->name + QStringLiteral(" exit code %1").arg(game->process.exitCode());
  }
  return problems.join(QStringLiteral("; "));
}

inline int CountStarting(const QStringList& lines, const QString& prefix) {
  int count = 0;
  for (const QString& line : lines) count += line.startsWith(prefix) ? 1 : 0;
  return count;
}

// A finished game's trace: one game, every player wrote each field of the table once, and the
// totals at the end are the sums of the written values. Empty when all holds.
inline QString CheckFinishedGame(const QStringList& lines, int players, const std::set<int>& fields) {
  std::vector<zokdorv::ScoreSheet> sheets(static_cast<std::size_t>(players) + 1);
  std::map<int, int> totals;
  for (const QString& line : lines) {
    const QStringList words = line.split(QLatin1Char(' '));
    if (words.value(1) != QLatin1String("1")) return QStringLiteral("not game 1: ") + line;
    // A computer that writes on the throw it announced sends that roll after the write, so an
    // announcement may trail even the totals; a write may not.
    if (!totals.empty() && words[0] == QLatin1String("write")) return QStringLiteral("after the totals: ") + line;
    if (words[0] == QLatin1String("write") && words.size() == 6) {
      const int player = words[2].toInt(), field = words[4].toInt(), value = words[5].toInt();
      if (player < 1 || player > players) return QStringLiteral("no such player: ") + line;
      if (!fields.count(field)) return QStringLiteral("field outside the table: ") + line;
      auto& sheet = sheets[static_cast<std::size_t>(player)];
      if (sheet.FieldWritten[field]) return QStringLiteral("field written twice: ") + line;
      sheet.FieldWritten[field] = true;
      sheet.FieldValues[field] = static_cast<std::int16_t>(value);
    } else if (words[0] == QLatin1String("total") && words.size() == 4) {
      totals[words[2].toInt()] = words[3].toInt();
    } else if (words[0] != QLatin1String("announce") || words.size() != 4) {
      return QStringLiteral("unknown line: ") + line;
    }
  }
  if (static_cast<int>(totals.size()) != players) return QStringLiteral("%1 totals").arg(totals.size());
  for (int p = 1; p <= players; ++p) {
    const auto& sheet = sheets[static_cast<std::size_t>(p)];
    int written = 0;
    for (int field : fields) written += sheet.FieldWritten[field] ? 1 : 0;
    if (written != static_cast<int>(fields.size()))
      return QStringLiteral("player %1 wrote %2 of %3 fields").arg(p).arg(written).arg(fields.size());
    const int sum = zokdorv::ComputeSums(sheet).Total;
    if (totals[p] != sum) return QStringLiteral("player %1: total %2, the writes add up to %3").arg(p).arg(totals[p]).arg(sum);
  }
  return {};
}

