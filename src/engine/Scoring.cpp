/*
 * Turns dice into points. RowValue scores one row from face counts alone, using
 * HighestFaceWithAtLeast to pick the best face for the of-a-kind rows. ComputeSums adds up a whole
 * sheet column by column into four sums per column plus a grand total.
 */
#include "engine/Scoring.h"

namespace zokdorv {

int HighestFaceWithAtLeast(const FaceCounts& counts, int n) {
  for (int k = 6; k >= 1; --k)
    if (counts[k] >= n) return k;
  return 0;
}

int RowValue(int row, const FaceCounts& counts) {
  switch (row) {
    case kOnes:
      return counts[1];
    case kTwos:
    case kThrees:
    case kFours:
    case kFives:
    case kSixes:
      // Each of these rows scores face row + 1: three fours in kFours give 4 * 3 = 12.
      return (row + 1) * counts[row + 1];
    case kMin:
    case kMax: {
      int sum = 0;
      for (int k = 1; k <= 6; ++k) sum += k * counts[k];
      return sum;
    }
    case kTriple: {
      const int k = HighestFaceWithAtLeast(counts, 3);
      return k ? 3 * k + 10 : 0;
    }
    case kFull: {
      const int t = HighestFaceWithAtLeast(counts, 3);
      if (!t) return 0;
      // The pair must be another face than the triple: 6,6,6,2,2 gives 18 + 4 + 20 = 42.
      for (int p = 6; p >= 1; --p)
        if (p != t && counts[p] >= 2) return 3 * t + 2 * p + 20;
      return 0;
    }
    case kStraight: {
      const bool middle = counts[2] && counts[3] && counts[4] && counts[5];
      if (!middle || !(counts[1] || counts[6])) return 0;
      return counts[6] ? 50 : 45;
    }
    case kPoker: {
      const int k = HighestFaceWithAtLeast(counts, 4);
      return k ? 4 * k + 40 : 0;
    }
    case kDorv: {
      const int k = HighestFaceWithAtLeast(counts, 5);
      return k ? 5 * k + 50 : 0;
    }
    default:
      return 0;
  }
}

SheetSums ComputeSums(const ScoreSheet& sheet) {
  SheetSums out;
  int total = 0;
  for (int c = 0; c < kColumns; ++c) {
    auto value = [&](int row) { return int(sheet.FieldValues[FieldIndex(c, row)]); };
    auto written = [&](int row) { return sheet.FieldWritten[FieldIndex(c, row)]; };

    int sum1 = 0;
    for (int r = kOnes; r <= kSixes; ++r) sum1 += value(r);
    // The bonus comes only above 60: 61 becomes 91, while 60 stays 60.
    if (sum1 > 60) sum1 += 30;

    int sum2 = 0;
    // Needs Ones, Min and Max all written and a nonzero Min: Max 28, Min 8 and Ones 4 give 80,
    // plus 30 is 110.
    if (written(kOnes) && written(kMin) && written(kMax) && value(kMin) != 0) {
      sum2 = (value(kMax) - value(kMin)) * value(kOnes);
      if (sum2 > 60) sum2 += 30;
    }

    int sum3 = 0;
    for (int r = kTriple; r <= kDorv; ++r) sum3 += value(r);

    const int sum4 = sum1 + sum2 + sum3;
    out.Sums[c * 4 + 0] = static_cast<std::int16_t>(sum1);
    out.Sums[c * 4 + 1] = static_cast<std::int16_t>(sum2);
    out.Sums[c * 4 + 2] = static_cast<std::int16_t>(sum3);
    out.Sums[c * 4 + 3] = static_cast<std::int16_t>(sum4);
    total += sum4;
  }
  out.Total = static_cast<std::int16_t>(total);
  return out;
}

}  // namespace zokdorv
