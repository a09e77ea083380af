// The 25-point bins: their edges below and above zero, growth at both ends, bands as bars.
#include <gtest/gtest.h>

#include "ai/ScoreHistogram.h"
#include "ai/TestRun.h"

namespace zokdorv {
namespace {

// BinFrom rounds down to a multiple of 25 on both sides of zero. So -1 goes to -25 and -26 to -50,
// never toward zero.
TEST(ScoreHistogram, BinEdgesAreMultiplesOf25AlsoBelowZero) {
  const struct {
    int total, from;
  } cases[] = {{0, 0}, {24, 0}, {25, 25}, {899, 875}, {900, 900}, {974, 950}, {975, 975}, {1100, 1100},
               {-1, -25}, {-25, -25}, {-26, -50}};
  for (const auto& c : cases) EXPECT_EQ(ScoreHistogram::BinFrom(c.total), c.from) << c.total;
}

// Bins are created as totals arrive. Adding 930 and then 1130 fills every bin from 925 to 1149
// (nine bins), including empty ones such as 950-974. An empty histogram gives empty text and an
// empty JSON array.
TEST(ScoreHistogram, GrowsAtBothEndsWithoutGaps) {
  ScoreHistogram h;
  EXPECT_EQ(h.Bins(), 0);
  EXPECT_EQ(HistogramLines(h), "");
  EXPECT_EQ(HistogramJson(h), "[]");
  for (int total : {1000, 1010, 930, 1130, 1024}) h.Add(total);
  EXPECT_EQ(h.Games(), 5);
  ASSERT_EQ(h.Bins(), 9);  // 925..1149
  EXPECT_EQ(h.From(0), 925);
  EXPECT_EQ(h.To(8), 1149);
  EXPECT_EQ(h.Count(0), 1);
  EXPECT_EQ(h.Count(3), 3);  // 1000, 1010, 1024
  EXPECT_EQ(h.Count(1), 0);
  EXPECT_EQ(h.Count(8), 1);
  EXPECT_EQ(h.LargestCount(), 3);
  EXPECT_EQ(h.CountBetween(975, 1099), 3);
  EXPECT_EQ(HistogramLines(h).substr(0, 20), "bin 925-949 1 ######");
  EXPECT_NE(HistogramLines(h).find("\nbin 950-974 0\n"), std::string::npos);
  EXPECT_EQ(HistogramJson(h).rfind("[{\"from\":925,\"to\":949,\"count\":1},{\"from\":950,", 0), 0u);
}

// Totals 700, 707, … up to 1393 cover all four bands, whose edges 900, 975 and 1100 must match the
// bands TestFigures counts.
TEST(ScoreHistogram, AgreesWithTheBandsOfTheTestFigures) {
  TestFigures figures;
  ScoreHistogram h;
  for (int total = 700; total < 1400; total += 7) {
    figures.Add(total);
    h.Add(total);
  }
  EXPECT_EQ(h.CountBetween(1100, 100000), figures.BandCount(0));
  EXPECT_EQ(h.CountBetween(975, 1099), figures.BandCount(1));
  EXPECT_EQ(h.CountBetween(900, 974), figures.BandCount(2));
  EXPECT_EQ(h.CountBetween(-100000, 899), figures.BandCount(3));
}

// The counts come best band first, but the bars come out from the worst total upward. The empty
// 900-974 band gives no bar, and the outer bars are clipped to the worst total, 812, and the best,
// 1187.
TEST(ScoreHistogram, BandBarsRunFromTheWorstToTheBestTotal) {
  const std::array<long long, 4> counts = {3, 5, 0, 2};  // "1100-", "975-1099", "900-974", "-899"
  const auto bars = BandBars(counts, 812, 1187);
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[0].From, 812);
  EXPECT_EQ(bars[0].To, 899);
  EXPECT_EQ(bars[0].Count, 2);
  EXPECT_EQ(bars[1].From, 975);
  EXPECT_EQ(bars[2].From, 1100);
  EXPECT_EQ(bars[2].To, 1187);
  EXPECT_EQ(bars[2].Count, 3);
}

}  // namespace
}  // namespace zokdorv
