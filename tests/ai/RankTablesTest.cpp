// The two rank tables against the rules that generate them.
#include <gtest/gtest.h>

#include <algorithm>

#include "ai/RankTables.h"

namespace zokdorv {
namespace {

// Each table holds every rank from 1 to 52 exactly once. FieldsByTargetRank and
// FieldsByDiscardRank must be their exact inverses, mapping rank minus one back to the field.
TEST(RankTables, ArePermutationsOfOneToFiftyTwo) {
  for (const auto* table : {&TargetRank, &DiscardRank}) {
    auto sorted = *table;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < kFields; ++i) EXPECT_EQ(sorted[i], i + 1);
  }
  for (int i = 0; i < kFields; ++i) {
    EXPECT_EQ(TargetRank[FieldsByTargetRank[i]], i + 1);
    EXPECT_EQ(DiscardRank[FieldsByDiscardRank[i]], i + 1);
  }
}

// Rows from kTwos through the row below kDorv follow formulas linear in the row, in three bands:
// rows up to kSixes, rows up to kMax (target rank only), and the rows above kMax. In the first
// band the down and announce target ranks fall by 2 per row, and the discard ranks rise by 4 per
// row.
TEST(RankTables, FollowTheirGeneratingRules) {
  for (int j = kTwos; j <= kDorv - 1; ++j) {
    auto target = [&](int c) { return TargetRank[FieldIndex(c, j)]; };
    auto discard = [&](int c) { return DiscardRank[FieldIndex(c, j)]; };
    if (j <= kSixes) {
      EXPECT_EQ(target(kDown), 53 - 2 * j);
      EXPECT_EQ(target(kAnnounce), 52 - 2 * j);
      EXPECT_EQ(target(kUp), 42 - j);
      EXPECT_EQ(target(kFree), 37 - j);
      EXPECT_EQ(discard(kDown), 4 * j + 2);
      EXPECT_EQ(discard(kUp), 4 * j + 3);
      EXPECT_EQ(discard(kFree), 4 * j + 4);
      EXPECT_EQ(discard(kAnnounce), 4 * j + 1);
    } else if (j <= kMax) {
      EXPECT_EQ(target(kDown), 54 - 4 * j);
      EXPECT_EQ(target(kUp), 55 - 4 * j);
      EXPECT_EQ(target(kFree), 53 - 4 * j);
      EXPECT_EQ(target(kAnnounce), 52 - 4 * j);
    } else {
      EXPECT_EQ(target(kDown), 54 - 4 * j) << j;
      EXPECT_EQ(target(kUp), 52 - 4 * j);
      EXPECT_EQ(target(kFree), 55 - 4 * j);
      EXPECT_EQ(target(kAnnounce), 53 - 4 * j);
      EXPECT_EQ(discard(kDown), 4 * j - 5);
      EXPECT_EQ(discard(kUp), 4 * j - 6);
      EXPECT_EQ(discard(kFree), 4 * j - 4);
      EXPECT_EQ(discard(kAnnounce), 4 * j - 7);
    }
  }
  // Rows set singly.
  EXPECT_EQ(TargetRank[FieldIndex(kUp, kDorv)], 1);
  // The fields outside the looped rows carry ranks set singly. These are the ends of each table
  // and the announced Ones discard rank.
  EXPECT_EQ(TargetRank[FieldIndex(kUp, kOnes)], 52);
  EXPECT_EQ(DiscardRank[FieldIndex(kUp, kDorv)], 1);
  EXPECT_EQ(DiscardRank[FieldIndex(kFree, kMax)], 52);
  EXPECT_EQ(DiscardRank[FieldIndex(kAnnounce, kOnes)], 41);
}

}  // namespace
}  // namespace zokdorv
