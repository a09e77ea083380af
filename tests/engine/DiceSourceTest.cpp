// The simulator's seeded dice: reproducible per game and fair.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/DiceSource.h"

namespace zokdorv {
namespace {

std::vector<int> Throw(RunDiceSource& dice, int count) {
  std::vector<int> faces;
  for (int i = 0; i < count; ++i) faces.push_back(dice.ThrowDie());
  return faces;
}

TEST(RunDiceSource, AGameHasTheSameDiceWhateverCameBefore) {
  RunDiceSource first(7), second(7);
  second.SeedForGame(4);
  Throw(second, 1000);
  first.SeedForGame(4);
  second.SeedForGame(4);
  EXPECT_EQ(Throw(first, 200), Throw(second, 200));
  second.SeedForGame(5);
  EXPECT_NE(Throw(first, 200), Throw(second, 200));
  RunDiceSource otherSeed(8);
  otherSeed.SeedForGame(4);
  first.SeedForGame(4);
  EXPECT_NE(Throw(first, 200), Throw(otherSeed, 200));
}

TEST(RunDiceSource, FacesAreEvenlySpreadAndFollowEachOtherFreely) {
  // 600,000 dice over 30 games: every face and every pair of successive faces near its share.
  // Chi-square bounds at about the 0.999 quantile (5 and 35 degrees of freedom).
  RunDiceSource dice(1);
  std::array<double, 6> faces{};
  std::array<double, 36> pairs{};
  constexpr int kGames = 30, kPerGame = 20000;
  for (int game = 0; game < kGames; ++game) {
    dice.SeedForGame(static_cast<std::uint64_t>(game));
    int last = dice.ThrowDie();
    ASSERT_TRUE(last >= 1 && last <= 6);
    ++faces[last - 1];
    for (int i = 1; i < kPerGame; ++i) {
      const int face = dice.ThrowDie();
      ASSERT_TRUE(face >= 1 && face <= 6);
      ++faces[face - 1];
      ++pairs[(last - 1) * 6 + face - 1];
      last = face;
    }
  }
  auto chiSquare = [](const auto& counts) {
    double total = 0, sum = 0;
    for (double c : counts) total += c;
    const double expected = total / static_cast<double>(counts.size());
    for (double c : counts) sum += (c - expected) * (c - expected) / expected;
    return sum;
  };
  EXPECT_LT(chiSquare(faces), 20.5);
  EXPECT_LT(chiSquare(pairs), 66.6);
}

}  // namespace
}  // namespace zokdorv
