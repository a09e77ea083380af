// One row of a statistics table, its check value, and the file lines that hold the rows.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace zokdorv {

inline constexpr int kScoreBands = 4;  // 1100-, 975-1099, 900-974, -899

// The largest number of tries (and so of wins and band counts) a row holds. The reader drops a
// row beyond it, so the merge never makes one: rows that would pass it stay apart.
inline constexpr qint64 kMaxStatisticsCount = 1'000'000'000;

// The band a total falls in: 0 for 1100 or more ... 3 for 899 or less.
int ScoreBandOf(int total);

struct StatisticsRow {
  QString Name;     // trimmed, at most 12 characters
  QString Type;     // "H" or "C"
  QString Average;  // decimal text with '.' as separator, as shown and stored
  int Max = 0;
  qint64 Tries = 0;
  qint64 Won = 0;
  int Min = 0;
  std::array<qint64, kScoreBands> Bands{};
  // Fresh rows of a just-finished game show no percentages until a merge or the next load.
  bool PercentagesShown = false;

  // "50%" (integer part of 100 * band / tries); empty when not shown or without tries.
  QString Percentage(int band) const;
  double AverageValue() const;
};

// The identity of a row: rows with equal name and type (case-sensitive) are merged.
struct RowKey {
  QString Name;
  QString Type;
  bool Matches(const StatisticsRow& row) const { return row.Name == Name && row.Type == Type; }
};

// The mean as the cells show it: no fraction for whole numbers, else up to 15 digits.
QString FormatAverage(double average);

// Guards a stored row against hand edits and against being moved to another variant's file.
// It covers the name, the type, the integer part of the average and every count.
qint64 RowCheckValue(const StatisticsRow& row, int variant);

// The file's lines for these rows (rows matching `skip` are left out).
QByteArray FormatStatistics(const QList<StatisticsRow>& rows, int variant,
                            const std::optional<RowKey>& skip = std::nullopt);

// The rows of a file that pass every check; the others are dropped silently.
QList<StatisticsRow> ParseStatistics(const QByteArray& bytes, int variant);

}  // namespace zokdorv
