// Best results: first start, recording, ties, refusals, the stored sheet and bad files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FinishedGame.h"
#include "config/TextFile.h"
#include "results/BestResults.h"
#include "support/RawFiles.h"

namespace zokdorv {
namespace {

using testing::ReadFile;
using testing::WriteFile;

using testing::FinishedGame;

// Each test gets its own empty temporary folder. The members must stay in this order: folder_ is
// built from dir_, and best_ is loaded from folder_, so on first start best_ holds only
// kNoBestResult.
class resultsBest : public ::testing::Test {
 protected:
  QTemporaryDir dir_;
  QString folder_ = dir_.path() + QLatin1Char('/');
  BestResultTable best_ = LoadBestResults(folder_);

  // Seats are offered to RecordBestResult in order 0 to PlayerCount-1. An equal total replaces the
  // stored game, so when two seats of one kind tie, the later seat ends up stored.
  void RecordAll(const GameState& s) {
    for (int p = 0; p < s.PlayerCount; ++p) RecordBestResult(folder_, best_, s, p);
  }
  // Only regular files are listed, sorted by name, which is why the expected lists below are
  // alphabetical.
  QStringList Files() const { return QDir(folder_).entryList(QDir::Files, QDir::Name); }
};

TEST_F(resultsBest, FirstStartHasNothingToShow) {
  for (int v = 0; v < kVariants; ++v) {
    // Index 0 of a variant is the people's best and index 1 is the computer's; the six-dice test
    // reads the computer's value from best_[3][1].
    EXPECT_EQ(best_[v][0], kNoBestResult);
    EXPECT_EQ(best_[v][1], kNoBestResult);
    EXPECT_FALSE(StoredBestResult(folder_, best_, v, PlayerKind::People));
    EXPECT_FALSE(StoredBestResult(folder_, best_, v, PlayerKind::Computer));
  }
}

TEST_F(resultsBest, FirstFullGameCreatesTheFilesAndReadsBack) {
  // The people's best is 987, since "You" beats Ana's 950, and the computer's best is 1012; all
  // three play variant 0.
  RecordAll(FinishedGame({{"Computer", 'C', 1012}, {" You ", 'H', 987}, {"Ana", 'H', 950}}));

  // There is one sheet file for each kind that recorded a result, named by kind letter and variant
  // code, plus the shared Dorvbest.drv.
  EXPECT_EQ(Files(), (QStringList{"C_5n.drv", "Dorvbest.drv", "H_5n.drv"}));
  // The file has eight CRLF lines: the people's values for variants 0 to 3, then the computer's.
  // Variants with no result are written as -30000.
  EXPECT_EQ(ReadFile(folder_ + "Dorvbest.drv"),
            "987\r\n-30000\r\n-30000\r\n-30000\r\n1012\r\n-30000\r\n-30000\r\n-30000\r\n");
  const QStringList sheetLines = SplitLines(ReadFile(folder_ + "H_5n.drv"));
  // The first line is the name, and each following line is a field value.
  ASSERT_EQ(sheetLines.size(), 53);
  EXPECT_EQ(sheetLines[0], QStringLiteral(" You "));  // the name box text, not trimmed

  const BestResultTable loaded = LoadBestResults(folder_);
  // Loading from disk must give back exactly the table that recording updated in memory.
  EXPECT_EQ(loaded, best_);
  const auto shown = StoredBestResult(folder_, loaded, 0, PlayerKind::People);
  ASSERT_TRUE(shown);
  // The name is trimmed when it is read, although the file keeps the spaces.
  EXPECT_EQ(shown->Sheet.Name, QStringLiteral("You"));
  EXPECT_EQ(shown->Total, 987);
  // FinishedGame spreads a total over the fields in a fixed way, so building 987 again reproduces
  // the stored values.
  EXPECT_EQ(shown->Sheet.FieldValues, FinishedGame({{"You", 'H', 987}}).Sheets[0].FieldValues);
  EXPECT_FALSE(StoredBestResult(folder_, loaded, 1, PlayerKind::People));

  GameState window;
  // The stored sheet is shown read-only as seat 1 of a fresh state, and its fields are marked
  // written.
  ShowBestSheetInState(shown->Sheet, window);
  EXPECT_FALSE(window.TableEditable);
  EXPECT_EQ(window.CurrentPlayer, 1);
  EXPECT_EQ(window.Sheet(1).FieldValues, shown->Sheet.FieldValues);
  EXPECT_TRUE(window.Sheet(1).FieldWritten[0]);
}

TEST_F(resultsBest, EqualTotalReplacesTheStoredGameAndALowerOneDoesNot) {
  RecordAll(FinishedGame({{"First", 'H', 1000}}));
  RecordAll(FinishedGame({{"Lower", 'H', 999}}));
  // Lower's 999 left First's 1000 in place.
  EXPECT_EQ(StoredBestResult(folder_, best_, 0, PlayerKind::People)->Sheet.Name, QStringLiteral("First"));
  // Two players of one kind with equal totals: the later seat is stored.
  RecordAll(FinishedGame({{"Tie A", 'H', 1000}, {"Tie B", 'H', 1000}}));
  EXPECT_EQ(StoredBestResult(folder_, best_, 0, PlayerKind::People)->Sheet.Name, QStringLiteral("Tie B"));
  // Better's 1001 replaces the stored game. Worse comes later with the old best total of 1000, but
  // it is below the new 1001, so it does not replace it.
  RecordAll(FinishedGame({{"Better", 'H', 1001}, {"Worse", 'H', 1000}}));
  EXPECT_EQ(StoredBestResult(folder_, best_, 0, PlayerKind::People)->Sheet.Name, QStringLiteral("Better"));
  // The new value also reaches Dorvbest.drv.
  EXPECT_EQ(LoadBestResults(folder_)[0][0], 1001);
}

TEST_F(resultsBest, SixDiceWithAnExtraThrowIsVariantThree) {
  GameState s = FinishedGame({{"Six", 'C', 1200}});
  // Six dice with an extra throw make variant 3, whose sheet file has the code "6e".
  s.DiceOption = {false, true};
  s.ExtraThrowOption = {true, false};
  RecordAll(s);
  EXPECT_EQ(Files(), (QStringList{"C_6e.drv", "Dorvbest.drv"}));
  EXPECT_EQ(best_[3][1], 1200);
}

// Each case changes one thing in a game that would otherwise be recorded. Each one must make
// RecordBestResult return false and leave best_ and the folder untouched.
TEST_F(resultsBest, NothingIsRecordedForTestRunsOrShortenedTables) {
  const struct {
    const char* what;
    void (*change)(GameState&);
  } cases[] = {
      {"test run", [](GameState& s) { s.RoundsToPlay = 100; }},
      {"test run since new game", [](GameState& s) { s.TestRunSinceNewGame = true; }},
      {"row switched off", [](GameState& s) { s.ActiveRowCount = 12; }},
      {"column switched off", [](GameState& s) { s.ColumnActive[1] = false; }},
      {"seat finished by the computer for a player who left",
       [](GameState& s) { s.Network.SeatTakenOver[0] = true; }},
  };
  for (const auto& test : cases) {
    GameState s = FinishedGame({{"Ana", 'H', 1100}});
    test.change(s);
    EXPECT_FALSE(RecordBestResult(folder_, best_, s, 0)) << test.what;
    EXPECT_EQ(best_[0][0], kNoBestResult) << test.what;
    EXPECT_TRUE(Files().isEmpty()) << test.what;
  }
  // A one-player game has no seat 1, so that seat is refused.
  EXPECT_FALSE(RecordBestResult(folder_, best_, FinishedGame({{"Ana", 'H', 1}}), 1));  // seat not in play
}

TEST_F(resultsBest, NameWithACommaIsStoredWholeAndReadUpToTheComma) {
  // The comma is written as it is, but reading the unquoted name stops at the comma. The parse
  // test shows that a quoted name keeps its comma.
  RecordAll(FinishedGame({{"Ana, Bo", 'H', 900}}));
  EXPECT_EQ(SplitLines(ReadFile(folder_ + "H_5n.drv")).first(), QStringLiteral("Ana, Bo"));
  EXPECT_EQ(StoredBestResult(folder_, best_, 0, PlayerKind::People)->Sheet.Name, QStringLiteral("Ana"));
}

TEST_F(resultsBest, MissingSheetFileShowsZeroesWithoutAName) {
  RecordAll(FinishedGame({{"Ana", 'H', 900}}));
  // Dorvbest.drv still lists 900, but the sheet file that goes with it is gone.
  QFile::remove(folder_ + "H_5n.drv");
  const auto shown = StoredBestResult(folder_, best_, 0, PlayerKind::People);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->Sheet.Name, QString());
  // The shown total is 0, not the 900 kept in Dorvbest.drv.
  EXPECT_EQ(shown->Total, 0);
}

// Entries that are blank, not integers, or outside the 16-bit range read as 0, and so do entries
// missing from a short file. Blanks around a number are allowed.
TEST(resultsBestParse, UnreadableValuesReadAsZero) {
  const struct {
    const char* what;
    QByteArray file;
    std::array<std::int16_t, 8> values;  // people 0..3, computer 0..3
  } cases[] = {
      {"blanks around", " 12 \r\n-30000\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n", {12, -30000, 3, 4, 5, 6, 7, 8}},
      {"short file", "1\r\n2\r\n", {1, 2, 0, 0, 0, 0, 0, 0}},
      {"words and overflow", "x\r\n40000\r\n-40000\r\n1.5\r\n\r\n6\r\n7\r\n8\r\n", {0, 0, 0, 0, 0, 6, 7, 8}},
      {"binary", QByteArray("\0\xff\x01\r\n\x80", 6), {0, 0, 0, 0, 0, 0, 0, 0}},
      {"a megabyte on one line", QByteArray(1 << 20, '9'), {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& test : cases) {
    const BestResultTable best = ParseBestValues(test.file);
    // Entry i belongs to variant i % 4 and kind i / 4: the first four are people, the next four
    // computer.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(best[i % 4][i / 4], test.values[i]) << test.what << " entry " << i;
  }
}

TEST(resultsBestParse, SheetValuesOutsideTheGameReadAsZero) {
  QByteArray file = "\"Quoted, name\"\r\n";
  // In order: 80 is kept, 81, -1, the word and 99999 read as 0, and " 7 " is trimmed to 7.
  const char* values[] = {"80", "81", "-1", "abc", "99999", " 7 "};
  for (const char* value : values) file += QByteArray(value) + "\r\n";
  const BestSheet sheet = ParseBestSheet(file);
  EXPECT_EQ(sheet.Name, QStringLiteral("Quoted, name"));
  EXPECT_EQ(sheet.FieldValues[0], 80);
  for (int f = 1; f < 5; ++f) EXPECT_EQ(sheet.FieldValues[f], 0) << f;
  EXPECT_EQ(sheet.FieldValues[5], 7);
  // Fields past the end of the file read as 0.
  EXPECT_EQ(sheet.FieldValues[51], 0);
  EXPECT_EQ(ParseBestSheet(QByteArray()).Name, QString());
  // A megabyte of empty lines still parses, and every value is 0.
  EXPECT_EQ(ParseBestSheet(QByteArray(1 << 20, '\n')).FieldValues[0], 0);
}

}  // namespace
}  // namespace zokdorv
