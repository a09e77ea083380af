#include "ai/RankTables.h"

namespace zokdorv {

namespace {
// Written by rows (Ones..Dorv) with the columns down, up, free, announce side by side,
// then turned into FieldIndex order.
constexpr int kTargetByRow[kRows][kColumns] = {
    {7, 52, 5, 6},    {51, 41, 36, 50}, {49, 40, 35, 48}, {47, 39, 34, 46}, {45, 38, 33, 44},
    {43, 37, 32, 42}, {30, 31, 29, 28}, {26, 27, 25, 24}, {22, 20, 23, 21}, {18, 16, 19, 17},
    {14, 12, 15, 13}, {10, 8, 11, 9},   {3, 1, 4, 2},
};
constexpr int kDiscardByRow[kRows][kColumns] = {
    {43, 42, 44, 41}, {6, 7, 8, 5},     {10, 11, 12, 9},  {14, 15, 16, 13}, {18, 19, 20, 17},
    {22, 23, 24, 21}, {47, 46, 48, 45}, {51, 50, 52, 49}, {27, 26, 28, 25}, {31, 30, 32, 29},
    {35, 34, 36, 33}, {39, 38, 40, 37}, {3, 1, 4, 2},
};

constexpr std::array<int, kFields> ByField(const int (&byRow)[kRows][kColumns]) {
  std::array<int, kFields> out{};
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) out[FieldIndex(c, r)] = byRow[r][c];
  return out;
}
constexpr std::array<int, kFields> Ordered(const std::array<int, kFields>& rank) {
  std::array<int, kFields> out{};
  for (int f = 0; f < kFields; ++f)
    if (rank[f] >= 1 && rank[f] <= kFields) out[rank[f] - 1] = f;
  return out;
}
}  // namespace

const std::array<int, kFields> TargetRank = ByField(kTargetByRow);
const std::array<int, kFields> DiscardRank = ByField(kDiscardByRow);
const std::array<int, kFields> FieldsByTargetRank = Ordered(ByField(kTargetByRow));
const std::array<int, kFields> FieldsByDiscardRank = Ordered(ByField(kDiscardByRow));

}  // namespace zokdorv
