// The computer's two preference tables over the 52 fields (a lower rank is preferred).
#pragma once

#include <array>

#include "engine/Fields.h"

namespace zokdorv {

// Rank of every field (by FieldIndex) as a target among fields of equal standing.
extern const std::array<int, kFields> TargetRank;
// Rank of every field as the one to give up when nothing fits at the last throw.
extern const std::array<int, kFields> DiscardRank;
// The 52 fields ordered by TargetRank, lowest rank first, and by DiscardRank.
extern const std::array<int, kFields> FieldsByTargetRank;
extern const std::array<int, kFields> FieldsByDiscardRank;

}  // namespace zokdorv
