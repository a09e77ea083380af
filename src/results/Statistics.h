// The statistics table of one game variant: loading, recording a finished game, merging,
// saving, the summary for computer and people, and deleting an entry.
#pragma once

#include <QList>
#include <QString>

#include <array>
#include <optional>

#include "engine/GameState.h"
#include "results/StatisticsRow.h"

namespace zokdorv {

// "Dorv_5n.drv" ... "Dorv_6e.drv".
QString StatisticsFileName(int variant);

// Switches that live in the window's menus.
struct StatisticsSwitches {
  bool DisableAllNewStatistics = false;  // "Disable all new statistics"
  bool GameServerAutomatic = false;      // Game Server play joined with "Automatic"
};

struct StatisticsTable {
  int Variant = 0;
  QList<StatisticsRow> Rows;
  // The variant's file exists but could not be read whole: it is never overwritten, so a
  // passing read error cannot wipe the stored table.
  bool FileUnreadable = false;
};

// Fills the table from the variant's file. Refused (false, table untouched) while the test
// mode runs or for a variant outside 0..3.
bool LoadStatistics(const QString& dataFolder, int variant, const GameState& state, StatisticsTable& table);

// Appends one row per player in play for a finished game (GameOver), merges equal rows and
// saves, as the end of a full-table game and the statistics view need it.
enum class RecordOutcome {
  Saved,         // merged and written (or the file deleted when the table is empty)
  Refused,       // a test run, "Disable all new statistics" or Game Server "Automatic"
  NotSaved,      // merged only: the test mode runs, or the file may not be replaced
  WriteFailed,
};
RecordOutcome RecordStatistics(const QString& dataFolder, const GameState& state,
                               const StatisticsSwitches& switches, StatisticsTable& table);

// The rows a finished game adds: trimmed name, type, the total as average, max and min, one
// try, a win for every leader, one in the total's band.
void AppendGameRows(const GameState& state, QList<StatisticsRow>& rows);

// Merges every later row with equal name and type into the first such row, unless their tries
// together would pass kMaxStatisticsCount.
void MergeEqualRows(QList<StatisticsRow>& rows);

// Writes the table (leaving out the rows matching skip); an empty table deletes the file.
// Refused while RoundsToPlay is above 1.
bool SaveStatistics(const QString& dataFolder, const GameState& state, const StatisticsTable& table,
                    const std::optional<RowKey>& skip = std::nullopt);

// The end of a game: load, record, merge and save in one go, only for a finished game on the
// full table.
RecordOutcome RecordFinishedGame(const QString& dataFolder, const GameState& state,
                                 const StatisticsSwitches& switches, StatisticsTable& table);

// The two summary rows, 0 computer and 1 people, in the statistics row layout (Name holds
// the caption key "Computer"/"People"; the window shows the caption of its language).
struct StatisticsSummary {
  std::array<StatisticsRow, 2> Rows;
};
inline constexpr int kSummaryComputer = 0;
inline constexpr int kSummaryPeople = 1;

// A summary cell's percentage: "0%" while the row has no tries.
QString SummaryPercentage(const StatisticsRow& row, int band);

// Builds the summary and, as the view shows it from then on, cuts every row's average to its
// integer part. An empty table gives "0" and "0%" everywhere.
StatisticsSummary SummarizeStatistics(StatisticsTable& table);

// Opening the view of a variant: load, merge and save (unless recording is refused), summary.
// `state` is the game as it stands; its GameOver is ignored for the merge.
bool OpenStatisticsView(const QString& dataFolder, int variant, const GameState& state,
                        const StatisticsSwitches& switches, StatisticsTable& table, StatisticsSummary& summary);

// Deletes the entry with this name and type, saves, reloads and summarizes. Deleting the only
// row deletes the file. The window sets RoundsToPlay to 1 afterwards, as after any deletion.
bool DeleteStatisticsEntry(const QString& dataFolder, const RowKey& marked, StatisticsTable& table,
                           StatisticsSummary& summary);

}  // namespace zokdorv
