// The game's arithmetic: face counts, the value of a row for a set of dice, column sums and totals.
#pragma once

#include <array>
#include <cstdint>

#include "engine/ScoreSheet.h"

namespace zokdorv {

// FaceCount[k] for k = 1..6; index 0 is unused.
using FaceCounts = std::array<int, 7>;

// Inline: the computer counts the faces for every field it judges.
inline FaceCounts CountFaces(const int* dice, int lastDieIndex) {
  FaceCounts counts{};
  for (int i = 0; i <= lastDieIndex; ++i) {
    const int face = dice[i];
    if (face >= 1 && face <= 6) ++counts[face];
  }
  return counts;
}

// The largest face k (6 down to 1) with counts[k] >= n, or 0 when there is none.
int HighestFaceWithAtLeast(const FaceCounts& counts, int n);

// The points row r scores for these dice, ignoring the sheet (the Ones exception needs the sheet).
int RowValue(int row, const FaceCounts& counts);

// The sixteen sums (column * 4 + k, k = 0 "Sum 1" .. 3 "Sum 4") and the grand total of a sheet.
struct SheetSums {
  std::array<std::int16_t, kSums> Sums{};
  std::int16_t Total = 0;
};

SheetSums ComputeSums(const ScoreSheet& sheet);

}  // namespace zokdorv
