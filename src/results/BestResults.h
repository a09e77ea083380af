// Best totals of people and of the computer per game variant, with the sheet of each best game.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

#include "engine/GameState.h"

namespace zokdorv {

inline constexpr int kVariants = 4;
inline constexpr std::int16_t kNoBestResult = -30000;
inline constexpr char kBestValuesFileName[] = "Dorvbest.drv";

enum class PlayerKind : int { People = 0, Computer = 1 };

// BestResult[v][k]: v the game variant 0..3, k people or computer.
using BestResultTable = std::array<std::array<std::int16_t, 2>, kVariants>;

// "H_5n.drv" ... "C_6e.drv".
QString BestSheetFileName(int variant, PlayerKind kind);

PlayerKind KindOf(char type);

// The eight values, people of variants 0..3 then computer of 0..3, one per line.
QByteArray FormatBestValues(const BestResultTable& best);
// A line that is missing or not a 16-bit number leaves its entry at 0.
BestResultTable ParseBestValues(const QByteArray& bytes);

// A stored best game: the name as read back (up to a comma, without blanks) and the 52 values.
struct BestSheet {
  QString Name;
  std::array<std::int16_t, kFields> FieldValues{};
};

QByteArray FormatBestSheet(const QString& name, const ScoreSheet& sheet);
// Missing or impossible values read as 0; the name is the first item of line 1.
BestSheet ParseBestSheet(const QByteArray& bytes);

// Every entry kNoBestResult when the file is missing.
BestResultTable LoadBestResults(const QString& dataFolder);

// Stores player p's game (0-based) when it reaches the best total of its kind for the game's
// variant; an equal total replaces the stored game. Refused for a test run, a table with rows
// or columns switched off, and after a test run since the last New Game. True when stored.
bool RecordBestResult(const QString& dataFolder, BestResultTable& best, const GameState& state, int p);

// What the window shows for "Show the best result": nothing when no best result exists,
// else the stored sheet (zeroes and an empty name when its file is missing) and its total.
struct ShownBestResult {
  BestSheet Sheet;
  std::int16_t Total = 0;
};
std::optional<ShownBestResult> StoredBestResult(const QString& dataFolder, const BestResultTable& best,
                                                int variant, PlayerKind kind);

// Puts a stored sheet into player 1's sheet as the window's display expects it.
void ShowBestSheetInState(const BestSheet& sheet, GameState& state);

}  // namespace zokdorv
