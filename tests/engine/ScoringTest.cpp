// Row values for five and six dice, column sums with their bonuses, and totals.
#include <gtest/gtest.h>

#include <vector>

#include "engine/Scoring.h"

namespace zokdorv {
namespace {

// One row case: the dice thrown, the row scored and the value expected; five or six entries in
// dice stand for the five- and six-dice games.
struct RowCase {
  std::vector<int> dice;
  int row;
  int value;
};

class RowValueTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowValueTest, ScoresTheRow) {
  const RowCase& c = GetParam();
  // CountFaces is passed the index of the last die rather than the count, so five dice give 4 and
  // six dice give 5; the counts it returns are all RowValue sees.
  const FaceCounts counts = CountFaces(c.dice.data(), static_cast<int>(c.dice.size()) - 1);
  EXPECT_EQ(RowValue(c.row, counts), c.value);
}

// Traced expectations: number rows and Min and Max add every die, so the six-dice Min of
// {4,4,4,4,2,2} is 20. Triple is the three equal dice plus 10 (9+10=19). Poker is four plus 40
// (12+40=52). Dorv is five plus 50 (30+50=80), so six fours count only five for Dorv (70) and four
// for Poker (56). Full is the three plus the two plus 20 (12+4+20=36). Straight is 45 for one to
// five and 50 for two to six or all six faces. A missing pattern gives 0.
INSTANTIATE_TEST_SUITE_P(
    FiveAndSixDice, RowValueTest,
    ::testing::Values(
        RowCase{{1, 1, 3, 4, 1}, kOnes, 3}, RowCase{{2, 2, 2, 5, 6}, kTwos, 6},
        RowCase{{6, 6, 6, 6, 6, 6}, kSixes, 36},  // every die of six counts
        RowCase{{1, 2, 3, 4, 6}, kMin, 16}, RowCase{{6, 6, 6, 6, 6, 5}, kMax, 35},
        RowCase{{3, 3, 3, 3, 5}, kTriple, 19}, RowCase{{3, 3, 3, 3, 5}, kFull, 0},
        RowCase{{3, 3, 3, 3, 5}, kPoker, 52}, RowCase{{1, 1, 2, 3, 4}, kTriple, 0},
        RowCase{{2, 2, 2, 2, 2}, kFull, 0},  // five equal dice are no Full
        RowCase{{2, 2, 2, 2, 2}, kTriple, 16}, RowCase{{2, 2, 2, 2, 2}, kPoker, 48},
        RowCase{{2, 2, 2, 2, 2}, kDorv, 60}, RowCase{{4, 4, 4, 2, 2}, kFull, 36},
        RowCase{{6, 6, 6, 5, 5, 5}, kFull, 48},  // the higher triple is the three
        RowCase{{6, 6, 6, 5, 5, 5}, kTriple, 28}, RowCase{{4, 4, 4, 4, 2, 2}, kFull, 36},
        RowCase{{4, 4, 4, 4, 2, 2}, kPoker, 56}, RowCase{{4, 4, 4, 4, 2, 2}, kTwos, 4},
        RowCase{{4, 4, 4, 4, 2, 2}, kFours, 16}, RowCase{{4, 4, 4, 4, 2, 2}, kMin, 20},
        RowCase{{4, 4, 4, 4, 4, 4}, kDorv, 70}, RowCase{{4, 4, 4, 4, 4, 4}, kPoker, 56},
        RowCase{{1, 2, 3, 4, 6}, kStraight, 0}, RowCase{{2, 3, 4, 5, 5}, kStraight, 0},
        RowCase{{1, 2, 3, 4, 5}, kStraight, 45}, RowCase{{2, 3, 4, 5, 6}, kStraight, 50},
        RowCase{{1, 2, 3, 4, 5, 6}, kStraight, 50}, RowCase{{5, 4, 3, 2, 1, 1}, kStraight, 45},
        RowCase{{1, 1, 1, 1, 6}, kDorv, 0}, RowCase{{6, 6, 6, 6, 6, 1}, kDorv, 80}));

// A sheet with the given (field, value) pairs written.
ScoreSheet SheetWith(std::initializer_list<std::pair<int, int>> written) {
  // Starts from a default sheet, so every field not listed stays unwritten.
  ScoreSheet sheet;
  for (auto [field, value] : written) {
    sheet.FieldWritten[field] = true;
    // Values are stored as 16-bit numbers; the largest-table test below checks that a full sheet's
    // total still fits.
    sheet.FieldValues[field] = static_cast<std::int16_t>(value);
  }
  return sheet;
}

// One column-sum case; sum picks which of the column's four sums is read, and rows not listed stay
// unwritten.
struct SumCase {
  const char* name;
  int column;
  std::vector<std::pair<int, int>> rows;  // (row, value) in that column
  int sum;                                // 0 Sum 1 .. 3 Sum 4
  int expected;
};

class SumTest : public ::testing::TestWithParam<SumCase> {};

TEST_P(SumTest, AddsTheColumn) {
  const SumCase& c = GetParam();
  ScoreSheet sheet;
  for (auto [row, value] : c.rows) {
    // FieldIndex maps column and row to the one flat index that both FieldWritten and FieldValues
    // use.
    sheet.FieldWritten[FieldIndex(c.column, row)] = true;
    sheet.FieldValues[FieldIndex(c.column, row)] = static_cast<std::int16_t>(value);
  }
  // Sums holds four entries per column in column order, so the third sum of column 2 is Sums[2 * 4
  // + 2], that is Sums[10].
  EXPECT_EQ(ComputeSums(sheet).Sums[c.column * 4 + c.sum], c.expected) << c.name;
}

// Traced: sum1 adds Ones to Sixes, plus 30 above 60 (61+30=91). Sum2 is (Max − Min) × Ones, plus
// 30 above 60 ((28−10)×4=72, +30=102). Sum2 stays 0 until all three rows are written, and also
// when Min is 0, though a zero Max gives (0−10)×3=−30. Sum3 adds Triple through Dorv (270). Sum4
// adds the other three, here 3+(14−20)×3+28=13.
INSTANTIATE_TEST_SUITE_P(
    Bonuses, SumTest,
    ::testing::Values(
        SumCase{"sum1 of 60 earns no bonus", kDown, {{0, 4}, {1, 6}, {2, 9}, {3, 8}, {4, 15}, {5, 18}}, 0, 60},
        SumCase{"sum1 of 61 earns 30", kUp, {{0, 5}, {1, 6}, {2, 9}, {3, 8}, {4, 15}, {5, 18}}, 0, 91},
        SumCase{"sum2 above 60 earns 30", kFree, {{kOnes, 4}, {kMin, 10}, {kMax, 28}}, 1, 102},
        SumCase{"sum2 of 36 earns nothing", kDown, {{kOnes, 2}, {kMin, 12}, {kMax, 30}}, 1, 36},
        SumCase{"sum2 waits for all three", kDown, {{kOnes, 4}, {kMax, 28}}, 1, 0},
        SumCase{"a forced zero Min makes sum2 zero", kAnnounce, {{kOnes, 4}, {kMin, 0}, {kMax, 28}}, 1, 0},
        SumCase{"a forced zero Max makes sum2 negative", kAnnounce, {{kOnes, 3}, {kMin, 10}, {kMax, 0}}, 1, -30},
        SumCase{"Max below Min lowers sum4", kDown, {{kOnes, 3}, {kMin, 20}, {kMax, 14}, {kTriple, 28}}, 3, 3 - 18 + 28},
        SumCase{"sum3 adds Triple to Dorv", kFree, {{kTriple, 28}, {kFull, 48}, {kStraight, 50}, {kPoker, 64}, {kDorv, 80}}, 2, 270},
        SumCase{"sum4 adds the three with bonuses",
                kUp,
                {{0, 5}, {1, 6}, {2, 9}, {3, 8}, {4, 15}, {5, 18}, {kMin, 10}, {kMax, 28}, {kDorv, 80}},
                3,
                91 + (18 * 5 + 30) + 80}));

// Only one field per column is written, so no bonus applies and Total is just the four values,
// 219; an empty sheet totals 0.
TEST(SheetTotal, AddsTheFourColumns) {
  const ScoreSheet sheet = SheetWith({{FieldIndex(kDown, kDorv), 80},
                                      {FieldIndex(kUp, kSixes), 30},
                                      {FieldIndex(kFree, kStraight), 45},
                                      {FieldIndex(kAnnounce, kPoker), 64}});
  EXPECT_EQ(ComputeSums(sheet).Total, 80 + 30 + 45 + 64);
  EXPECT_EQ(ComputeSums(ScoreSheet{}).Total, 0);
}

TEST(SheetTotal, LargestSixDiceTableFitsSixteenBits) {
  ScoreSheet sheet;
  for (int c = 0; c < kColumns; ++c) {
    // The highest value each row can take with six dice, in row order from Ones to Dorv; every
    // column gets the same row values.
    const int values[kRows] = {6, 12, 18, 24, 30, 36, 6, 36, 28, 48, 50, 64, 80};
    for (int r = 0; r < kRows; ++r) {
      sheet.FieldWritten[FieldIndex(c, r)] = true;
      sheet.FieldValues[FieldIndex(c, r)] = static_cast<std::int16_t>(values[r]);
    }
  }
  // (126 + 30) + (30 * 6 + 30) + 270 per column: 2544, the largest total there is.
  EXPECT_EQ(ComputeSums(sheet).Total, 4 * (156 + 210 + 270));
}

}  // namespace
}  // namespace zokdorv
