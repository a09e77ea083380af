// Statistics files: recording, merging, the check value, the summary, deletion, refusals and
// bad files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FinishedGame.h"
#include "config/TextFile.h"
#include "results/Statistics.h"
#include "support/RawFiles.h"

namespace zokdorv {
namespace {

using testing::ReadFile;
using testing::WriteFile;

using testing::FinishedGame;
using testing::Seat;

// The cells of a row as the table shows them, columns 0 to 14.
QStringList Cells(const StatisticsRow& r) {
  // The cells are the name, type, average text, max, tries, won and min, then the four band
  // counts, then the four percentage texts.
  QStringList cells{r.Name, r.Type, r.Average, QString::number(r.Max), QString::number(r.Tries),
                    QString::number(r.Won), QString::number(r.Min)};
  for (qint64 band : r.Bands) cells << QString::number(band);
  // Percentage gives text. It is empty for rows that come straight from recording and filled once
  // a row is merged or loaded.
  for (int b = 0; b < kScoreBands; ++b) cells << r.Percentage(b);
  return cells;
}

// A human's row of `tries` games, each with this total, one of them won.
StatisticsRow HumanRow(const char* name, int total, qint64 tries) {
  // Every try is counted in the band of the one total, and Won stays 1 however many tries there
  // are.
  StatisticsRow row;
  row.Name = QString::fromUtf8(name);
  row.Type = QStringLiteral("H");
  row.Average = QString::number(total);
  row.Max = row.Min = total;
  row.Tries = tries;
  row.Won = 1;
  row.Bands[ScoreBandOf(total)] = tries;
  return row;
}

class statisticsFile : public ::testing::Test {
 protected:
  QTemporaryDir dir_;
  QString folder_ = dir_.path() + QLatin1Char('/');
  // Dorv_5n.drv is the statistics file of variant 0.
  QString path5n_ = folder_ + "Dorv_5n.drv";
  StatisticsTable table_;

  // table_ is shared by every Play call in a test, so games accumulate in memory as well as in the
  // file.
  RecordOutcome Play(std::initializer_list<Seat> seats, StatisticsSwitches switches = {}) {
    return RecordFinishedGame(folder_, FinishedGame(seats), switches, table_);
  }
  StatisticsTable Load(int variant = 0) {
    StatisticsTable table;
    // Load uses a fresh table and a default GameState, and the test fails if LoadStatistics
    // reports false.
    EXPECT_TRUE(LoadStatistics(folder_, variant, GameState{}, table));
    return table;
  }
};

TEST_F(statisticsFile, TwoGamesOfOnePlayerMergeIntoOneRow) {
  // Ana's 950 loses this game to the computer's 1000, so only her 1120 game is won.
  EXPECT_EQ(Play({{"Ana", 'H', 950}, {"Computer", 'C', 1000}}), RecordOutcome::Saved);
  EXPECT_EQ(Play({{"Ana", 'H', 1120}, {"Computer", 'C', 1000}}), RecordOutcome::Saved);

  // The table in memory and the table read back from the file must agree.
  for (const StatisticsTable& table : {table_, Load()}) {
    ASSERT_EQ(table.Rows.size(), 2);
    // The average of 950 and 1120 is 1035. The bands show one game in band 0 and one in band 2.
    // The single-game test shows 950 falls in band 2, so 1120 falls in band 0.
    EXPECT_EQ(Cells(table.Rows[0]),
              (QStringList{"Ana", "H", "1035", "1120", "2", "1", "950", "1", "0", "1", "0", "50%", "0%", "50%", "0%"}));
    // The computer leads only the first game, so its won count is also 1.
    EXPECT_EQ(Cells(table.Rows[1]).mid(0, 7), (QStringList{"Computer", "C", "1000", "1000", "2", "1", "1000"}));
  }
}

// The computer finished Bob's seat after he left: that score is nobody's row.
TEST_F(statisticsFile, ASeatFinishedForAPlayerWhoLeftIsNotRecorded) {
  GameState s = FinishedGame({{"Ana", 'H', 950}, {"Bob", 'H', 1200}});
  // Bob's seat is marked as taken over; the file must then hold only Ana's row.
  s.Network.SeatTakenOver[1] = true;
  EXPECT_EQ(RecordFinishedGame(folder_, s, {}, table_), RecordOutcome::Saved);
  ASSERT_EQ(Load().Rows.size(), 1);
  EXPECT_EQ(Cells(Load().Rows[0]).mid(0, 2), (QStringList{"Ana", "H"}));
}

TEST_F(statisticsFile, FreshRowsShowNoPercentagesUntilMergedOrLoaded) {
  Play({{"Ana", 'H', 950}});
  EXPECT_EQ(table_.Rows[0].Percentage(2), QString());
  // After loading, Ana's single 950 game gives 100% in band 2.
  EXPECT_EQ(Load().Rows[0].Percentage(2), QStringLiteral("100%"));
}

TEST_F(statisticsFile, FractionalAveragesKeepTheirFraction) {
  Play({{"Ana", 'H', 950}});
  Play({{"Ana", 'H', 1121}});
  Play({{"Ana", 'H', 1000}});
  // 950 + 1121 + 1000 = 3071, and 3071 / 3 is written with 15 significant digits.
  EXPECT_EQ(Load().Rows[0].Average, QStringLiteral("1023.66666666667"));
}

TEST_F(statisticsFile, NameAndTypeKeepRowsApartAndTiesWinForEveryLeader) {
  // Rows are keyed on exact name and type. "Ana" H and "Ana" C stay apart, and case matters for
  // "ana". " Ana " is trimmed and joins "Ana" H: 1000 and 800 average 900. Both 1000 scores lead,
  // so each counts a win.
  Play({{"Ana", 'H', 1000}, {"Ana", 'C', 1000}, {"ana", 'H', 999}, {" Ana ", 'H', 800}});
  const StatisticsTable table = Load();
  ASSERT_EQ(table.Rows.size(), 3);
  EXPECT_EQ(Cells(table.Rows[0]).mid(0, 6), (QStringList{"Ana", "H", "900", "1000", "2", "1"}));  // trimmed name merged
  EXPECT_EQ(Cells(table.Rows[1]).mid(0, 6), (QStringList{"Ana", "C", "1000", "1000", "1", "1"}));
  EXPECT_EQ(Cells(table.Rows[2]).mid(0, 6), (QStringList{"ana", "H", "999", "999", "1", "0"}));
}

TEST_F(statisticsFile, NamesTheFileCannotHoldAreStoredSoTheyMerge) {
  // A double quote cannot be held in the file, so it is stored as an apostrophe. A name longer
  // than 12 characters is cut to 12. The row in memory takes the stored form, so later games merge
  // with it.
  Play({{"Jo\"e", 'H', 900}});
  Play({{"Jo\"e", 'H', 1000}});
  Play({{"A name much too long", 'H', 1000}});
  const StatisticsTable table = Load();
  ASSERT_EQ(table.Rows.size(), 2);
  EXPECT_EQ(table.Rows[0].Name, QStringLiteral("Jo'e"));
  EXPECT_EQ(table.Rows[0].Tries, 2);
  // "A name much " is the first 12 characters, trailing space included.
  EXPECT_EQ(table.Rows[1].Name, QStringLiteral("A name much "));
}

TEST_F(statisticsFile, FileLayoutIsQuotedItemsAndACheckValue) {
  Play({{"Ana", 'H', 950}});
  const QStringList lines = SplitLines(ReadFile(path5n_));
  ASSERT_EQ(lines.size(), 1);
  // Every item is quoted except the fourth, max. Here the bands are 0, 0, 1, 0, and the check
  // value follows as the twelfth item.
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("\"Ana\",\"H\",\"950\",950,\"1\",\"1\",\"950\",\"0\",\"0\",\"1\",\"0\",")))
      << lines[0].toStdString();
  EXPECT_TRUE(ReadFile(path5n_).endsWith("\r\n"));
}

// Every single item of a stored row, and the file it sits in, is covered by the check value.
TEST_F(statisticsFile, AnyHandEditDropsTheRowAtTheNextLoadAndTheSaveRemovesIt) {
  // There are two rows. Each of Ana's twelve items is edited in turn, and after each edit only
  // Bo's row may load.
  Play({{"Ana", 'H', 950}, {"Bo", 'H', 1000}});
  const QByteArray good = ReadFile(path5n_);
  const QStringList lines = SplitLines(good);
  const QStringList items = SplitItems(lines[0]);
  ASSERT_EQ(items.size(), 12);
  const char* edits[] = {"\"Ann\"", "\"C\"", "\"951\"", "951", "\"2\"", "\"1\"", "\"949\"",
                         "\"1\"",   "\"1\"", "\"0\"",   "\"1\"", "1"};
  for (int i = 0; i < 12; ++i) {
    QStringList edited = lines;
    QStringList row = SplitItems(lines[0]);
    // SplitItems returns items without quotes, so every item except max (index 3) and the check
    // value is quoted again to rebuild the line as written.
    for (int k = 0; k < 11; ++k)
      if (k != 3) row[k] = QLatin1Char('"') + row[k] + QLatin1Char('"');
    row[i] = QString::fromLatin1(edits[i]);
    // The check value is edited by raising it by one, so it stays a valid number.
    if (i == 11) row[i] = QString::number(items[11].toLongLong() + 1);
    edited[0] = row.join(QLatin1Char(','));
    ASSERT_TRUE(WriteFile(path5n_, JoinLines(edited)));
    StatisticsTable table = Load();
    ASSERT_EQ(table.Rows.size(), 1) << "item " << i + 1;
    EXPECT_EQ(table.Rows[0].Name, QStringLiteral("Bo")) << "item " << i + 1;
  }
  // The same file read as another variant's file.
  ASSERT_TRUE(WriteFile(path5n_, good));
  EXPECT_EQ(Load(0).Rows.size(), 2);
  // The same good bytes under the variant-3 file name load nothing, because the check value
  // depends on the variant.
  ASSERT_TRUE(WriteFile(folder_ + "Dorv_6e.drv", good));
  EXPECT_TRUE(Load(3).Rows.isEmpty());

  // The next save (here: a view that merges and saves) removes the dropped row for good.
  ASSERT_TRUE(WriteFile(path5n_, JoinLines({lines[0] + QStringLiteral("0"), lines[1]})));
  StatisticsSummary summary;
  ASSERT_TRUE(OpenStatisticsView(folder_, 0, GameState{}, {}, table_, summary));
  EXPECT_EQ(SplitLines(ReadFile(path5n_)).size(), 1);
}

TEST_F(statisticsFile, NothingIsRecordedWhenRecordingIsRefused) {
  const struct {
    const char* what;
    void (*change)(GameState&);
    // The first switch is the "disable all new statistics" flag and the second is "Game Server
    // automatic", as the case names say.
    StatisticsSwitches switches;
  } cases[] = {
      {"test run", [](GameState& s) { s.RoundsToPlay = 50; }, {}},
      {"test mode running", [](GameState& s) { s.TestModeActive = true; }, {}},
      {"disable all new statistics", [](GameState&) {}, {true, false}},
      {"Game Server automatic", [](GameState&) {}, {false, true}},
      {"row switched off", [](GameState& s) { s.ActiveRowCount = 12; }, {}},
      {"column switched off", [](GameState& s) { s.ColumnActive[3] = false; }, {}},
      {"game not over", [](GameState& s) { s.GameOver = false; }, {}},
  };
  for (const auto& test : cases) {
    GameState s = FinishedGame({{"Ana", 'H', 1000}});
    test.change(s);
    StatisticsTable table;
    // Each refusal must also create no file in the folder.
    EXPECT_NE(RecordFinishedGame(folder_, s, test.switches, table), RecordOutcome::Saved) << test.what;
    EXPECT_TRUE(QDir(folder_).entryList(QDir::Files).isEmpty()) << test.what;
  }
  // A test run in Game Server play is no test run: that game counts.
  GameState s = FinishedGame({{"Ana", 'H', 1000}});
  s.RoundsToPlay = 2;
  s.Network.NetworkMode = 2;
  StatisticsTable table;
  EXPECT_EQ(RecordFinishedGame(folder_, s, {}, table), RecordOutcome::NotSaved);
}

// Bo's 1121 leads the first game and Ana's 1120 the second, so the computer wins neither game. Its
// average of 1100 and 870 is 985.
TEST_F(statisticsFile, SummaryAddsComputerAndPeopleAndCutsAverages) {
  Play({{"Ana", 'H', 950}, {"Bo", 'H', 1121}, {"Computer", 'C', 1100}});
  Play({{"Ana", 'H', 1120}, {"Bo", 'H', 900}, {"Computer", 'C', 870}});
  StatisticsSummary summary;
  ASSERT_TRUE(OpenStatisticsView(folder_, 0, GameState{}, {}, table_, summary));
  EXPECT_EQ(table_.Rows[1].Average, QStringLiteral("1010"));  // Bo: 1010.5 shown as its integer part
  const StatisticsRow& people = summary.Rows[kSummaryPeople];
  const StatisticsRow& computer = summary.Rows[kSummaryComputer];
  // People: Ana 1035 over 2 and Bo 1010.5 over 2 give 1022.75.
  EXPECT_EQ(Cells(people).mid(2), (QStringList{"1022", "1121", "4", "2", "900", "2", "0", "2", "0", "50%", "0%",
                                                "50%", "0%"}));
  // The computer's 1100 counts in band 0 and its 870 in band 3.
  EXPECT_EQ(Cells(computer).mid(2), (QStringList{"985", "1100", "2", "0", "870", "1", "0", "0", "1", "50%", "0%",
                                                  "0%", "50%"}));
}

TEST_F(statisticsFile, EmptyVariantShowsZeroesAndWritesNothing) {
  StatisticsSummary summary;
  // Variant 2 was never played.
  ASSERT_TRUE(OpenStatisticsView(folder_, 2, GameState{}, {}, table_, summary));
  EXPECT_TRUE(table_.Rows.isEmpty());
  for (const StatisticsRow& row : summary.Rows) {
    EXPECT_EQ(row.Average, QStringLiteral("0"));
    EXPECT_EQ(row.Tries, 0);
    // SummaryPercentage gives "0%" for a row with no tries.
    for (int b = 0; b < kScoreBands; ++b) EXPECT_EQ(SummaryPercentage(row, b), QStringLiteral("0%"));
  }
  // Opening the view of an empty variant creates no file.
  EXPECT_TRUE(QDir(folder_).entryList(QDir::Files).isEmpty());
}

TEST_F(statisticsFile, DeletingAnEntryKeepsTheOthersWithTheirCutAverages) {
  Play({{"Ana", 'H', 950}, {"Bo", 'H', 1121}});
  Play({{"Ana", 'H', 1121}, {"Bo", 'H', 900}});
  StatisticsSummary summary;
  ASSERT_TRUE(OpenStatisticsView(folder_, 0, GameState{}, {}, table_, summary));
  // Deleting Ana saves the file again. Bo's average, 1010.5 before, is kept as the cut value
  // "1010".
  ASSERT_TRUE(DeleteStatisticsEntry(folder_, {QStringLiteral("Ana"), QStringLiteral("H")}, table_, summary));
  ASSERT_EQ(table_.Rows.size(), 1);
  EXPECT_EQ(table_.Rows[0].Name, QStringLiteral("Bo"));
  EXPECT_EQ(Load().Rows[0].Average, QStringLiteral("1010"));
  // The people's summary is rebuilt from Bo's two tries alone.
  EXPECT_EQ(summary.Rows[kSummaryPeople].Tries, 2);

  ASSERT_TRUE(DeleteStatisticsEntry(folder_, {QStringLiteral("Bo"), QStringLiteral("H")}, table_, summary));
  // Deleting the last row removes the file instead of leaving it empty.
  EXPECT_FALSE(QFile::exists(path5n_));
  EXPECT_TRUE(table_.Rows.isEmpty());
}

TEST_F(statisticsFile, DisabledStatisticsStillShowTheTableButDoNotRewriteIt) {
  Play({{"Ana", 'H', 950}});
  const QByteArray stored = ReadFile(path5n_);
  // Both copies of the line pass their check, so the file loads as two separate rows.
  ASSERT_TRUE(WriteFile(path5n_, stored + stored));  // a duplicated line passes its check
  StatisticsSummary summary;
  // With the disable switch the view shows both rows but leaves the file byte for byte as it was.
  ASSERT_TRUE(OpenStatisticsView(folder_, 0, GameState{}, {true, false}, table_, summary));
  EXPECT_EQ(table_.Rows.size(), 2);
  EXPECT_EQ(ReadFile(path5n_), stored + stored);
  // Without the switch the view merges the duplicates into one row of 2 tries.
  ASSERT_TRUE(OpenStatisticsView(folder_, 0, GameState{}, {}, table_, summary));
  EXPECT_EQ(table_.Rows.size(), 1);
  EXPECT_EQ(table_.Rows[0].Tries, 2);
}

TEST_F(statisticsFile, AFileThatCannotBeReadIsNeverOverwritten) {
  // A 5 MiB file cannot be read.
  const QByteArray huge(5 * 1024 * 1024, 'x');
  ASSERT_TRUE(WriteFile(path5n_, huge));
  // Recording is refused, FileUnreadable is set, and the file keeps its full size.
  EXPECT_EQ(Play({{"Ana", 'H', 950}}), RecordOutcome::NotSaved);
  EXPECT_TRUE(table_.FileUnreadable);
  EXPECT_EQ(ReadFile(path5n_).size(), huge.size());
  StatisticsSummary summary;
  // Deleting is refused as well, and the file is not rewritten.
  EXPECT_FALSE(DeleteStatisticsEntry(folder_, {QStringLiteral("Ana"), QStringLiteral("H")}, table_, summary));
  EXPECT_EQ(ReadFile(path5n_).size(), huge.size());
}

TEST(statisticsParse, BadLinesAreDroppedAndGoodOnesKept) {
  // goodLine is placed after each bad line, to show that a bad line drops only itself.
  const QByteArray goodLine = FormatStatistics({HumanRow("Ana", 950, 1)}, 0);

  // Lines whose check value is made to match, so only the range checks can drop them.
  auto crafted = [](void (*change)(StatisticsRow&)) {
    StatisticsRow row;
    row.Name = QStringLiteral("X");
    row.Type = QStringLiteral("H");
    row.Average = QStringLiteral("1");
    row.Tries = 1;
    change(row);
    return FormatStatistics({row}, 0);
  };
  const struct {
    const char* what;
    QByteArray line;
  } cases[] = {
      {"type X", crafted([](StatisticsRow& r) { r.Type = QStringLiteral("X"); })},
      {"type h", crafted([](StatisticsRow& r) { r.Type = QStringLiteral("h"); })},
      {"name of 13 characters", crafted([](StatisticsRow& r) { r.Name = QStringLiteral("Thirteen char"); })},
      {"won above tries", crafted([](StatisticsRow& r) { r.Won = 2; })},
      {"band above tries", crafted([](StatisticsRow& r) { r.Bands[1] = 2; })},
      {"negative tries", crafted([](StatisticsRow& r) { r.Tries = -1; })},
      {"max beyond 16 bits", crafted([](StatisticsRow& r) { r.Max = 40000; })},
      {"average not a number", crafted([](StatisticsRow& r) { r.Average = QStringLiteral("abc"); })},
      {"average infinite", crafted([](StatisticsRow& r) { r.Average = QStringLiteral("inf"); })},
      {"average NaN", crafted([](StatisticsRow& r) { r.Average = QStringLiteral("nan"); })},
      {"average with a comma", crafted([](StatisticsRow& r) { r.Average = QStringLiteral("1,5"); })},
      {"eleven items", "\"A\",\"H\",\"1\",1,\"1\",\"1\",\"1\",\"1\",\"0\",\"0\",\"0\"\r\n"},
      {"thirteen items", "\"A\",\"H\",\"1\",1,\"1\",\"1\",\"1\",\"1\",\"0\",\"0\",\"0\",1,1\r\n"},
      {"check not a number", "\"A\",\"H\",\"1\",1,\"1\",\"1\",\"1\",\"1\",\"0\",\"0\",\"0\",x\r\n"},
      {"binary", QByteArray("\0\x01\x02,\xff\xfe,\"\r\n", 10)},
      {"a line of a megabyte", QByteArray(1 << 20, ',') + "\r\n"},
      {"a megabyte of quotes", QByteArray(1 << 20, '"') + "\r\n"},
  };
  for (const auto& test : cases) {
    // A bad line on its own gives no rows.
    EXPECT_TRUE(ParseStatistics(test.line, 0).isEmpty()) << test.what;
    const QList<StatisticsRow> rows = ParseStatistics(test.line + goodLine, 0);
    ASSERT_EQ(rows.size(), 1) << test.what;
    EXPECT_EQ(rows[0].Name, QStringLiteral("Ana")) << test.what;
  }
  // Variants 4 and -1 yield no rows even for a valid line.
  EXPECT_TRUE(ParseStatistics(goodLine, 4).isEmpty());
  EXPECT_TRUE(ParseStatistics(goodLine, -1).isEmpty());
  // Unquoted items are accepted as well.
  QByteArray unquoted = goodLine;
  // With every quote removed, the line still parses.
  unquoted.replace("\"", "");
  EXPECT_EQ(ParseStatistics(unquoted, 0).size(), 1);
}

TEST(statisticsParse, CheckValueFollowsEveryItemAndTheVariant) {
  StatisticsRow row;
  row.Name = QStringLiteral("Računalo");
  row.Type = QStringLiteral("C");
  row.Average = QStringLiteral("1012.5");
  row.Max = 1100;
  row.Tries = 4;
  row.Won = 2;
  row.Min = 900;
  row.Bands = {1, 2, 1, 0};
  // The check value lies in [0, 2147483647).
  const qint64 base = RowCheckValue(row, 0);
  EXPECT_GE(base, 0);
  EXPECT_LT(base, 2147483647);
  const struct {
    const char* what;
    void (*change)(StatisticsRow&);
  } cases[] = {
      {"one letter", [](StatisticsRow& r) { r.Name[3] = QLatin1Char('x'); }},
      {"letter case", [](StatisticsRow& r) { r.Name = r.Name.toLower(); }},
      {"type", [](StatisticsRow& r) { r.Type = QStringLiteral("H"); }},
      {"integer part of the average", [](StatisticsRow& r) { r.Average = QStringLiteral("1013.5"); }},
      {"max", [](StatisticsRow& r) { ++r.Max; }},
      {"tries", [](StatisticsRow& r) { ++r.Tries; }},
      {"won", [](StatisticsRow& r) { --r.Won; }},
      {"min", [](StatisticsRow& r) { --r.Min; }},
      {"band 1", [](StatisticsRow& r) { ++r.Bands[0]; }},
      {"band 4", [](StatisticsRow& r) { ++r.Bands[3]; }},
      {"two bands exchanged", [](StatisticsRow& r) { std::swap(r.Bands[0], r.Bands[1]); }},
      {"max and min exchanged", [](StatisticsRow& r) { std::swap(r.Max, r.Min); }},
  };
  for (const auto& test : cases) {
    StatisticsRow changed = row;
    test.change(changed);
    EXPECT_NE(RowCheckValue(changed, 0), base) << test.what;
  }
  // The same row gives a different check value under each of the variants 1 to 3.
  for (int v = 1; v < 4; ++v) EXPECT_NE(RowCheckValue(row, v), base) << v;
  // The fraction of the average takes no part: it may be written with fewer digits.
  StatisticsRow shorter = row;
  // "1012.50" and "1012.5" have the same integer part, 1012.
  shorter.Average = QStringLiteral("1012.50");
  EXPECT_EQ(RowCheckValue(shorter, 0), base);
}

// A mean written with a shorter fraction keeps its row; a row checked over the whole average
// text, as earlier versions wrote it, still reads and is written with today's check next time.
TEST_F(statisticsFile, AverageIsCheckedByItsIntegerPart) {
  Play({{"Ana", 'H', 950}, {"Bo", 'H', 1120}});
  Play({{"Ana", 'H', 1000}, {"Bo", 'H', 1000}});
  // Ana's three games, 950, 1000 and 1121, give a mean of 1023.666…
  Play({{"Ana", 'H', 1121}, {"Bo", 'H', 1000}});
  QByteArray file = ReadFile(path5n_);
  ASSERT_TRUE(file.contains("\"1023.66666666667\"")) << file.toStdString();
  // The shortened "1023.7" keeps the integer part 1023, so the row passes its check.
  file.replace("\"1023.66666666667\"", "\"1023.7\"");
  ASSERT_TRUE(WriteFile(path5n_, file));
  StatisticsTable table = Load();
  ASSERT_EQ(table.Rows.size(), 2);
  EXPECT_EQ(table.Rows[0].Average, QStringLiteral("1023.7"));
  EXPECT_EQ(table.Rows[0].Tries, 3);

  // This line was checked over the whole average text, not just its integer part, and it must
  // still load.
  const QByteArray earlier = "\"Ana\",\"H\",\"1023.66666666667\",1120,\"3\",\"2\",\"950\",\"1\",\"2\",\"0\",\"0\",2088605794\r\n";
  ASSERT_TRUE(WriteFile(path5n_, earlier));
  table = Load();
  ASSERT_EQ(table.Rows.size(), 1);
  EXPECT_EQ(table.Rows[0].Average, QStringLiteral("1023.66666666667"));
  StatisticsSummary summary;
  ASSERT_TRUE(OpenStatisticsView(folder_, 0, GameState{}, {}, table_, summary));
  const QStringList items = SplitItems(SplitLines(ReadFile(path5n_)).value(0));
  ASSERT_EQ(items.size(), 12);
  // After the view saves the file, the twelfth item equals today's RowCheckValue for the loaded
  // row.
  EXPECT_EQ(items[11].toLongLong(), RowCheckValue(Load().Rows.value(0), 0));
}

// Two games of a name that Windows-1250 cannot hold make one row at once, as the file stores it.
TEST_F(statisticsFile, NameOutsideTheCodePageMergesAtTheEndOfTheGame) {
  // Ω cannot be held in Windows-1250 and is stored as '?'. The row in memory takes that form at
  // once, so the second game merges in table_ as well as in the file.
  Play({{"Ωmega", 'H', 900}});
  Play({{"Ωmega", 'H', 1000}});
  for (const StatisticsTable& table : {table_, Load()}) {
    ASSERT_EQ(table.Rows.size(), 1);
    EXPECT_EQ(table.Rows[0].Name, QStringLiteral("?mega"));
    EXPECT_EQ(table.Rows[0].Tries, 2);
  }
}

// Every row the program writes reads back: rows whose tries together would pass the limit the
// reader keeps stay apart instead of merging into one that the next load would drop.
TEST_F(statisticsFile, MergedCountsStayWithinWhatTheReaderTakes) {
  // Two rows of 600,000,000 tries each: merged, they would pass the reader's limit. The view
  // therefore keeps them apart, and the file still adds up to 1.2 billion tries.
  StatisticsRow big = HumanRow("Ana", 1000, 600'000'000);
  ASSERT_TRUE(WriteFile(path5n_, FormatStatistics({big, big}, 0)));
  ASSERT_EQ(Load().Rows.size(), 2);
  StatisticsSummary summary;
  ASSERT_TRUE(OpenStatisticsView(folder_, 0, GameState{}, {}, table_, summary));
  const StatisticsTable reread = Load();
  qint64 tries = 0;
  for (const StatisticsRow& row : reread.Rows) tries += row.Tries;
  EXPECT_EQ(tries, 1'200'000'000);
  // The summary still counts all 1.2 billion tries.
  EXPECT_EQ(summary.Rows[kSummaryPeople].Tries, 1'200'000'000);

  // At the limit itself the rows still merge.
  big = HumanRow("Ana", 1000, kMaxStatisticsCount / 2);
  ASSERT_TRUE(WriteFile(path5n_, FormatStatistics({big, big}, 0)));
  ASSERT_TRUE(OpenStatisticsView(folder_, 0, GameState{}, {}, table_, summary));
  ASSERT_EQ(Load().Rows.size(), 1);
  EXPECT_EQ(Load().Rows[0].Tries, kMaxStatisticsCount);
}

}  // namespace
}  // namespace zokdorv
