#include "results/StatisticsRow.h"

#include <QStringList>

#include <cmath>

#include "config/Configuration.h"
#include "config/TextFile.h"
#include "results/GameVariant.h"

namespace zokdorv {

namespace {

constexpr int kItems = 12;

// RowCheckValue works in the integers modulo the prime 2^31 - 1. Every item becomes one term:
// a number is taken as it is (the average by its integer part, so its fraction may be written
// with any number of digits), a text (name and type) as the base-257 number of its
// Windows-1250 bytes, each byte counted plus one, and the variant index plus one stands for
// the file the row belongs to. The check is the sum of the terms, each multiplied by its own
// weight 16807^k (k = 1..12, distinct and non-zero because 16807 is a primitive root of that
// prime).
//
// Because the modulus is prime and every weight and power of 257 is invertible, changing any
// single number (by less than the modulus), any single character of a text, or the variant
// always changes the check; so does exchanging two different items, since the weights differ.
// Several edits at once can cancel only by chance (about one in two billion).
constexpr qint64 kModulus = 2147483647;
constexpr qint64 kTextBase = 257;

constexpr std::array<qint64, kItems> MakeWeights() {
  std::array<qint64, kItems> weights{};
  qint64 w = 1;
  for (auto& weight : weights) {
    w = w * 16807 % kModulus;
    weight = w;
  }
  return weights;
}
constexpr std::array<qint64, kItems> kWeights = MakeWeights();

qint64 NumberTerm(qint64 value) { return ((value % kModulus) + kModulus) % kModulus; }

qint64 TextTerm(const QString& text) {
  qint64 term = 0;
  for (char byte : EncodeText(text)) term = (term * kTextBase + static_cast<unsigned char>(byte) + 1) % kModulus;
  return term;
}

qint64 CheckSum(const std::array<qint64, kItems>& terms) {
  qint64 sum = 0;
  for (int k = 0; k < kItems; ++k) sum = (sum + terms[k] * kWeights[k]) % kModulus;
  return sum;
}

// Earlier versions took the whole average text into the check. Their rows still read; the next
// save writes them with today's check.
qint64 EarlierRowCheckValue(const StatisticsRow& row, int variant) {
  return CheckSum({TextTerm(row.Name), TextTerm(row.Type), TextTerm(row.Average), NumberTerm(row.Max),
                   NumberTerm(row.Tries), NumberTerm(row.Won), NumberTerm(row.Min), NumberTerm(row.Bands[0]),
                   NumberTerm(row.Bands[1]), NumberTerm(row.Bands[2]), NumberTerm(row.Bands[3]),
                   NumberTerm(variant + 1)});
}

QString Quoted(const QString& text) { return QuoteItem(text); }

std::optional<StatisticsRow> ParseRow(const QString& line, int variant) {
  const QStringList items = SplitItems(line);
  if (items.size() != kItems) return std::nullopt;
  StatisticsRow row;
  row.Name = items[0];
  row.Type = items[1];
  if (row.Name.size() > kMaxNameLength) return std::nullopt;
  if (row.Type != QLatin1String("H") && row.Type != QLatin1String("C")) return std::nullopt;

  row.Average = items[2];
  bool ok = false;
  const double average = row.Average.toDouble(&ok);
  if (!ok || !std::isfinite(average) || average < -32768 || average > 32767) return std::nullopt;

  const auto max = ParseInteger(items[3], -32768, 32767);
  const auto tries = ParseInteger(items[4], 0, kMaxStatisticsCount);
  const auto min = ParseInteger(items[6], -32768, 32767);
  if (!max || !tries || !min) return std::nullopt;
  const auto won = ParseInteger(items[5], 0, *tries);
  if (!won) return std::nullopt;
  row.Max = static_cast<int>(*max);
  row.Tries = *tries;
  row.Won = *won;
  row.Min = static_cast<int>(*min);
  for (int b = 0; b < kScoreBands; ++b) {
    const auto band = ParseInteger(items[7 + b], 0, *tries);
    if (!band) return std::nullopt;
    row.Bands[b] = *band;
  }
  const auto check = ParseInteger(items[11], 0, kModulus - 1);
  if (!check || (*check != RowCheckValue(row, variant) && *check != EarlierRowCheckValue(row, variant)))
    return std::nullopt;
  row.PercentagesShown = true;
  return row;
}

}  // namespace

int ScoreBandOf(int total) {
  if (total >= 1100) return 0;
  if (total >= 975) return 1;
  if (total >= 900) return 2;
  return 3;
}

QString StatisticsRow::Percentage(int band) const {
  if (!PercentagesShown || Tries <= 0 || band < 0 || band >= kScoreBands) return {};
  return QString::number(100 * Bands[band] / Tries) + QLatin1Char('%');
}

double StatisticsRow::AverageValue() const {
  bool ok = false;
  const double value = Average.toDouble(&ok);
  return ok && std::isfinite(value) ? value : 0.0;
}

QString FormatAverage(double average) { return QString::number(average, 'g', 15); }

qint64 RowCheckValue(const StatisticsRow& row, int variant) {
  const auto averagePart = static_cast<qint64>(std::trunc(row.AverageValue()));
  return CheckSum({TextTerm(row.Name), TextTerm(row.Type), NumberTerm(averagePart), NumberTerm(row.Max),
                   NumberTerm(row.Tries), NumberTerm(row.Won), NumberTerm(row.Min), NumberTerm(row.Bands[0]),
                   NumberTerm(row.Bands[1]), NumberTerm(row.Bands[2]), NumberTerm(row.Bands[3]),
                   NumberTerm(variant + 1)});
}

QByteArray FormatStatistics(const QList<StatisticsRow>& rows, int variant, const std::optional<RowKey>& skip) {
  QStringList lines;
  for (const StatisticsRow& row : rows) {
    if (skip && skip->Matches(row)) continue;
    // The file must read back what it wrote: a name with a quote in it is stored with an
    // apostrophe, so the check value is computed over the stored text.
    StatisticsRow stored = row;
    stored.Name = StorableText(row.Name);
    stored.Type = StorableText(row.Type);
    stored.Average = StorableText(row.Average);
    QStringList items{Quoted(stored.Name), Quoted(stored.Type), Quoted(stored.Average), QString::number(stored.Max),
                      Quoted(QString::number(stored.Tries)), Quoted(QString::number(stored.Won)),
                      Quoted(QString::number(stored.Min))};
    for (qint64 band : stored.Bands) items << Quoted(QString::number(band));
    items << QString::number(RowCheckValue(stored, variant));
    lines << items.join(QLatin1Char(','));
  }
  return JoinLines(lines);
}

QList<StatisticsRow> ParseStatistics(const QByteArray& bytes, int variant) {
  QList<StatisticsRow> rows;
  if (!IsVariant(variant)) return rows;
  for (const QString& line : SplitLines(bytes)) {
    if (auto row = ParseRow(line, variant)) rows.append(*row);
  }
  return rows;
}

}  // namespace zokdorv
