/*
 * Ranks every score-sheet field twice, once for picking a target and once for picking a field to
 * discard. Both rankings come from tables written row by row, and lookups are derived in both
 * directions. A 64-bit field set (bit f for field f) can be turned into the same set with bit rank
 * - 1 per field, so taking the lowest bit gives the best-ranked member. The conversion runs a
 * nibble at a time through precomputed 16-entry tables.
 */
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

// The reordering of a set of fields, four fields (one nibble) at a time.
using NibbleTables = std::array<std::array<std::uint64_t, 16>, (kFields + 3) / 4>;
constexpr NibbleTables Reordering(const std::array<int, kFields>& rank) {
  NibbleTables tables{};
  for (std::size_t n = 0; n < tables.size(); ++n)
    for (int pattern = 0; pattern < 16; ++pattern)
      for (int b = 0; b < 4; ++b) {
        const int f = static_cast<int>(n) * 4 + b;
        // For example, bit 2 of a pattern in nibble 1 is field 6, so it sets bit rank[6] - 1 in
        // that entry.
        if ((pattern >> b & 1) && f < kFields) tables[n][pattern] |= std::uint64_t{1} << (rank[f] - 1);
      }
  return tables;
}
constexpr NibbleTables kToTargetRank = Reordering(ByField(kTargetByRow));
constexpr NibbleTables kToDiscardRank = Reordering(ByField(kDiscardByRow));

std::uint64_t Reorder(const NibbleTables& tables, std::uint64_t fields) {
  std::uint64_t out = 0;
  // Each nibble of the input selects one precomputed entry, and the entries are ORed together.
  for (std::size_t n = 0; n < tables.size(); ++n) out |= tables[n][fields >> (4 * n) & 15];
  return out;
}
}  // namespace

std::uint64_t InTargetRankOrder(std::uint64_t fields) { return Reorder(kToTargetRank, fields); }
std::uint64_t InDiscardRankOrder(std::uint64_t fields) { return Reorder(kToDiscardRank, fields); }

const std::array<int, kFields> TargetRank = ByField(kTargetByRow);
const std::array<int, kFields> DiscardRank = ByField(kDiscardByRow);
const std::array<int, kFields> FieldsByTargetRank = Ordered(ByField(kTargetByRow));
const std::array<int, kFields> FieldsByDiscardRank = Ordered(ByField(kDiscardByRow));

}  // namespace zokdorv
