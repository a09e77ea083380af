/*
 * Keeps, for each game variant, the best total of people and of the computer in one eight-line
 * values file, plus one sheet file per variant and kind holding the name and field values of that
 * best game. LoadBestResults fills the in-memory table, and RecordBestResult updates one entry and
 * rewrites both files when a finished full-table game reaches it. StoredBestResult reads a sheet
 * file back and recomputes its total from the stored values. ShowBestSheetInState then copies such
 * a sheet into the game state for display.
 */
#include "results/BestResults.h"

#include <QFile>
#include <QStringList>

#include "config/DataFolder.h"
#include "config/TextFile.h"
#include "results/GameVariant.h"

namespace zokdorv {

namespace {

// Real files are a few hundred bytes.
constexpr qint64 kMaxFileBytes = 64 * 1024;
// No field scores more than five sixes in the Dorv row (5 * 6 + 50); larger values would
// also push the sums beyond what their arithmetic holds.
constexpr qint64 kMaxFieldValue = 80;

// The index is the variant number VariantOf gives, so variant 2 with the computer kind names
// "C_6n.drv".
constexpr std::array<const char*, kVariants> kVariantSuffix{"5n", "5e", "6n", "6e"};

}  // namespace

QString BestSheetFileName(int variant, PlayerKind kind) {
  const char* prefix = kind == PlayerKind::Computer ? "C_" : "H_";
  // at() throws std::out_of_range for a variant outside 0..3, so callers pass a checked variant.
  return QLatin1String(prefix) + QLatin1String(kVariantSuffix.at(static_cast<size_t>(variant))) +
         QLatin1String(".drv");
}

// Any type other than 'C' counts as people.
PlayerKind KindOf(char type) { return type == 'C' ? PlayerKind::Computer : PlayerKind::People; }

QByteArray FormatBestValues(const BestResultTable& best) {
  QStringList lines;
  for (int k = 0; k < 2; ++k)
    for (int v = 0; v < kVariants; ++v) lines << QString::number(best[v][k]);
  return JoinLines(lines);
}

BestResultTable ParseBestValues(const QByteArray& bytes) {
  BestResultTable best{};
  const QStringList lines = SplitLines(bytes);
  for (int i = 0; i < 2 * kVariants && i < lines.size(); ++i) {
    best[i % kVariants][i / kVariants] =
        static_cast<std::int16_t>(ParseInteger(lines.at(i), -32768, 32767).value_or(0));
  }
  return best;
}

QByteArray FormatBestSheet(const QString& name, const ScoreSheet& sheet) {
  QStringList lines;
  lines << StorableText(name);
  for (std::int16_t value : sheet.FieldValues) lines << QString::number(value);
  return JoinLines(lines);
}

BestSheet ParseBestSheet(const QByteArray& bytes) {
  BestSheet sheet;
  const QStringList lines = SplitLines(bytes);
  if (lines.isEmpty()) return sheet;
  sheet.Name = SplitItems(lines.first()).first().trimmed();
  for (int f = 0; f < kFields && f + 1 < lines.size(); ++f)
    sheet.FieldValues[f] = static_cast<std::int16_t>(ParseInteger(lines.at(f + 1), 0, kMaxFieldValue).value_or(0));
  return sheet;
}

BestResultTable LoadBestResults(const QString& dataFolder) {
  const QString path = DataFilePath(dataFolder, QLatin1String(kBestValuesFileName));
  if (!QFile::exists(path)) {
    BestResultTable none;
    for (auto& entry : none) entry.fill(kNoBestResult);
    return none;
  }
  // A failed read becomes empty bytes, so every entry reads 0 rather than kNoBestResult.
  return ParseBestValues(ReadWholeFile(path, kMaxFileBytes).value_or(QByteArray()));
}

bool RecordBestResult(const QString& dataFolder, BestResultTable& best, const GameState& state, int p) {
  // p must index both the state's players and the per-seat arrays.
  if (p < 0 || p >= state.PlayerCount || p >= kPlayerSlots) return false;
  if (state.RoundsToPlay > 1 || state.TestRunSinceNewGame || !state.FullTable()) return false;
  if (state.Network.SeatTakenOver[static_cast<std::size_t>(p)]) return false;
  const int v = VariantOf(state);
  const int k = static_cast<int>(KindOf(state.Players[p].Type));
  const std::int16_t total = state.PlayerTotal[p];
  // An entry still at kNoBestResult (-30000) is beaten by any total at or above it. A stored 1000
  // against a total of 1000 passes and is overwritten.
  if (best[v][k] > total) return false;
  best[v][k] = total;
  // The values file and the sheet file of the same variant and kind are both rewritten, so they
  // describe the same game.
  WriteWholeFile(DataFilePath(dataFolder, QLatin1String(kBestValuesFileName)), FormatBestValues(best));
  WriteWholeFile(DataFilePath(dataFolder, BestSheetFileName(v, static_cast<PlayerKind>(k))),
                 FormatBestSheet(QString::fromStdString(state.Players[p].Name), state.Sheets[p]));
  return true;
}

std::optional<ShownBestResult> StoredBestResult(const QString& dataFolder, const BestResultTable& best,
                                                int variant, PlayerKind kind) {
  // Without a recorded entry no file is read.
  if (!IsVariant(variant) || best[variant][static_cast<int>(kind)] == kNoBestResult) return std::nullopt;
  ShownBestResult shown;
  const auto bytes = ReadWholeFile(DataFilePath(dataFolder, BestSheetFileName(variant, kind)), kMaxFileBytes);
  // A missing sheet file keeps the default: an empty name and all zeros.
  if (bytes) shown.Sheet = ParseBestSheet(*bytes);
  ScoreSheet sheet;
  sheet.FieldValues = shown.Sheet.FieldValues;
  // The total is recomputed from the stored field values, with every field marked written, instead
  // of being taken from best.
  sheet.FieldWritten.fill(true);
  shown.Total = ComputeSums(sheet).Total;
  return shown;
}

void ShowBestSheetInState(const BestSheet& sheet, GameState& state) {
  // The table is locked, sheet 1 is filled completely and marked open, and player 1 becomes
  // current.
  state.TableEditable = false;
  ScoreSheet& first = state.Sheet(1);
  first.FieldValues = sheet.FieldValues;
  first.FieldWritten.fill(true);
  first.FieldOpen.fill(true);
  state.CurrentPlayer = 1;
}

}  // namespace zokdorv
