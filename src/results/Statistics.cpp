/*
 * Keeps one statistics file per game variant, each holding rows keyed by name and type. ReadTable
 * and WriteTable are the only file access, and a table flagged FileUnreadable is never written. A
 * finished game goes through RecordFinishedGame: LoadStatistics reads the table, then
 * RecordStatistics appends one row per player, folds equal rows together and saves.
 * OpenStatisticsView takes the same path without appending and then builds the computer and people
 * summary, which also cuts every row's average. DeleteStatisticsEntry writes the table without the
 * marked row, reloads it and summarizes again.
 */
#include "results/Statistics.h"

#include <QFile>

#include <algorithm>
#include <cmath>

#include "config/Configuration.h"
#include "config/DataFolder.h"
#include "config/TextFile.h"
#include "results/GameVariant.h"

namespace zokdorv {

namespace {

// About 50000 rows; a file beyond that is not ours and is left alone.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

// The index is the variant number VariantOf gives; StatisticsFileName checks it with IsVariant
// first.
constexpr std::array<const char*, 4> kFileNames{"Dorv_5n.drv", "Dorv_5e.drv", "Dorv_6n.drv", "Dorv_6e.drv"};

QString PathOf(const QString& dataFolder, int variant) {
  return DataFilePath(dataFolder, StatisticsFileName(variant));
}

// The weighted mean of two means; the first one stays when neither has a try.
double CombinedAverage(double a, qint64 triesA, double b, qint64 triesB) {
  // For example, a = 1000 over 3 tries and b = 900 over 1 try give 1000 * 0.75 + 900 * 0.25 = 975.
  const qint64 tries = triesA + triesB;
  // With no tries at all, a stays, so a summary average that starts at 0.0 remains 0.0 until a row
  // with tries arrives.
  if (tries <= 0) return a;
  return a * static_cast<double>(triesA) / static_cast<double>(tries) +
         b * static_cast<double>(triesB) / static_cast<double>(tries);
}

void ReadTable(const QString& dataFolder, int variant, StatisticsTable& table) {
  // The table is reset before any check. A missing file therefore gives an empty table that may
  // still be written, which creates the file.
  table.Variant = variant;
  table.Rows.clear();
  table.FileUnreadable = false;
  const QString path = PathOf(dataFolder, variant);
  if (!QFile::exists(path)) return;
  const auto bytes = ReadWholeFile(path, kMaxFileBytes);
  // The file exists but could not be read, so the rows stay empty and the flag blocks every later
  // write over it.
  if (!bytes) {
    table.FileUnreadable = true;
    return;
  }
  table.Rows = ParseStatistics(*bytes, variant);
}

bool WriteTable(const QString& dataFolder, const StatisticsTable& table, const std::optional<RowKey>& skip) {
  if (table.FileUnreadable || !IsVariant(table.Variant)) return false;
  const QString path = PathOf(dataFolder, table.Variant);
  // This is true when every row is skipped, and also when there are no rows, since all_of over
  // nothing is true. Without skip, any row makes it false.
  const bool empty = std::all_of(table.Rows.begin(), table.Rows.end(),
                                 [&](const StatisticsRow& row) { return skip && skip->Matches(row); });
  // The file is removed instead of being written empty; a file that is already missing counts as
  // success.
  if (empty) return !QFile::exists(path) || QFile::remove(path);
  return WriteWholeFile(path, FormatStatistics(table.Rows, table.Variant, skip));
}

}  // namespace

QString StatisticsFileName(int variant) {
  return IsVariant(variant) ? QLatin1String(kFileNames[static_cast<size_t>(variant)]) : QString();
}

bool LoadStatistics(const QString& dataFolder, int variant, const GameState& state, StatisticsTable& table) {
  // When refused, the table is left untouched.
  if (state.TestModeActive || !IsVariant(variant)) return false;
  ReadTable(dataFolder, variant, table);
  return true;
}

void AppendGameRows(const GameState& state, QList<StatisticsRow>& rows) {
  // The clamp keeps p inside the per-seat arrays even when PlayerCount is out of range.
  const int players = std::clamp(state.PlayerCount, 0, kPlayerSlots);
  for (int p = 0; p < players; ++p) {
    // A seat the computer finished for a player who left is nobody's result.
    if (state.Network.SeatTakenOver[static_cast<std::size_t>(p)]) continue;
    StatisticsRow row;
    // Stored as the file can hold it, so the next game's row merges with this one.
    row.Name = StorableText(QString::fromStdString(state.Players[p].Name)).trimmed().left(kMaxNameLength);
    // Any type other than 'C' is stored as "H".
    row.Type = state.Players[p].Type == 'C' ? QStringLiteral("C") : QStringLiteral("H");
    const int total = state.PlayerTotal[p];
    row.Average = QString::number(total);
    row.Max = total;
    row.Min = total;
    row.Tries = 1;
    row.Won = state.IsLeader[p] ? 1 : 0;
    // For example, a total of 980 falls in band 1.
    row.Bands[ScoreBandOf(total)] = 1;
    rows.append(row);
  }
}

void MergeEqualRows(QList<StatisticsRow>& rows) {
  // The bound is checked again on each pass because removeAt shrinks the list.
  for (qsizetype i = 0; i + 1 < rows.size(); ++i) {
    qsizetype j = i + 1;
    while (j < rows.size()) {
      StatisticsRow& a = rows[i];
      const StatisticsRow& b = rows.at(j);
      // Rows whose sum the file could not hold stay apart, so every row written reads back.
      if (b.Name != a.Name || b.Type != a.Type || a.Tries + b.Tries > kMaxStatisticsCount) {
        ++j;
        continue;
      }
      a.Max = std::max(a.Max, b.Max);
      a.Min = std::min(a.Min, b.Min);
      // This uses both tries counts before they are added together. If the sum came first, the
      // weights would be wrong.
      a.Average = FormatAverage(CombinedAverage(a.AverageValue(), a.Tries, b.AverageValue(), b.Tries));
      a.Tries += b.Tries;
      a.Won += b.Won;
      for (int k = 0; k < kScoreBands; ++k) a.Bands[k] += b.Bands[k];
      a.PercentagesShown = true;
      rows.removeAt(j);  // the row that moves into j's place is examined next
    }
  }
}

bool SaveStatistics(const QString& dataFolder, const GameState& state, const StatisticsTable& table,
                    const std::optional<RowKey>& skip) {
  if (state.RoundsToPlay > 1) return false;
  return WriteTable(dataFolder, table, skip);
}

RecordOutcome RecordStatistics(const QString& dataFolder, const GameState& state,
                               const StatisticsSwitches& switches, StatisticsTable& table) {
  // RoundsToPlay above 1 refuses recording unless NetworkMode is 2. In that case rows are merged,
  // but the later check still stops the save.
  const bool testRun = state.RoundsToPlay > 1 && state.Network.NetworkMode != 2;
  if (testRun || switches.DisableAllNewStatistics || switches.GameServerAutomatic) return RecordOutcome::Refused;
  // Only a finished game adds rows; OpenStatisticsView clears GameOver so that only the merge and
  // save run.
  if (state.GameOver) AppendGameRows(state, table.Rows);
  MergeEqualRows(table.Rows);
  // The merged rows stay in the in-memory table even though nothing is written.
  if (state.TestModeActive || table.FileUnreadable || state.RoundsToPlay > 1) return RecordOutcome::NotSaved;
  return SaveStatistics(dataFolder, state, table) ? RecordOutcome::Saved : RecordOutcome::WriteFailed;
}

RecordOutcome RecordFinishedGame(const QString& dataFolder, const GameState& state,
                                 const StatisticsSwitches& switches, StatisticsTable& table) {
  if (!state.GameOver || !state.FullTable() || state.TestModeActive) return RecordOutcome::Refused;
  if (!LoadStatistics(dataFolder, VariantOf(state), state, table)) return RecordOutcome::Refused;
  return RecordStatistics(dataFolder, state, switches, table);
}

QString SummaryPercentage(const StatisticsRow& row, int band) {
  // Integer division cuts the result, so 1 of 3 tries gives "33%".
  if (row.Tries <= 0) return QStringLiteral("0%");
  return QString::number(100 * row.Bands[band] / row.Tries) + QLatin1Char('%');
}

StatisticsSummary SummarizeStatistics(StatisticsTable& table) {
  StatisticsSummary summary;
  summary.Rows[kSummaryComputer].Type = QStringLiteral("C");
  summary.Rows[kSummaryPeople].Type = QStringLiteral("H");
  std::array<double, 2> averages{0.0, 0.0};
  // A row whose type is neither "H" nor "C" is counted with the kind of the row before it,
  // starting with the computer.
  int current = kSummaryComputer;
  for (StatisticsRow& row : table.Rows) {
    if (row.Type == QLatin1String("H")) current = kSummaryPeople;
    else if (row.Type == QLatin1String("C")) current = kSummaryComputer;
    const double average = row.AverageValue();
    // The cut average is written back into the table, so a later save stores it. The check value
    // uses only the integer part, so it is unchanged.
    row.Average = QString::number(static_cast<qint64>(std::trunc(average)));

    StatisticsRow& sum = summary.Rows[current];
    sum.Max = std::max(sum.Max, row.Max);
    // A Min of 0 counts as not yet set, so the first row's Min is taken and any smaller later one
    // replaces it.
    if (sum.Min == 0 || sum.Min > row.Min) sum.Min = row.Min;
    // The tries counted so far are used before they are increased, matching the weights of
    // CombinedAverage.
    averages[current] = CombinedAverage(averages[current], sum.Tries, average, row.Tries);
    sum.Tries += row.Tries;
    sum.Won += row.Won;
    for (int k = 0; k < kScoreBands; ++k) sum.Bands[k] += row.Bands[k];
  }
  for (int r = 0; r < 2; ++r) {
    summary.Rows[r].Average = QString::number(static_cast<qint64>(std::trunc(averages[r])));
    summary.Rows[r].PercentagesShown = true;
  }
  return summary;
}

bool OpenStatisticsView(const QString& dataFolder, int variant, const GameState& state,
                        const StatisticsSwitches& switches, StatisticsTable& table, StatisticsSummary& summary) {
  GameState merging = state;
  merging.GameOver = false;  // only merge and save; the finished game was recorded already
  if (!LoadStatistics(dataFolder, variant, merging, table)) return false;
  // The outcome is ignored, so the view opens even when recording was refused or the write failed.
  RecordStatistics(dataFolder, merging, switches, table);
  summary = SummarizeStatistics(table);
  return true;
}

bool DeleteStatisticsEntry(const QString& dataFolder, const RowKey& marked, StatisticsTable& table,
                           StatisticsSummary& summary) {
  if (table.FileUnreadable || !IsVariant(table.Variant)) return false;
  // Written as the table stands, so averages already cut by the summary stay cut.
  const bool written = WriteTable(dataFolder, table, marked);
  // Reloading makes the table match the file. After a failed write, it shows the file as it was,
  // marked row included.
  ReadTable(dataFolder, table.Variant, table);
  summary = SummarizeStatistics(table);
  return written;
}

}  // namespace zokdorv
