// The computer's two preference tables over the 52 fields (a lower rank is preferred).
#pragma once

#include <array>
#include <cstdint>

#include "engine/Fields.h"

namespace zokdorv {

// Rank of every field (by FieldIndex) as a target among fields of equal standing.
extern const std::array<int, kFields> TargetRank;
// Rank of every field as the one to give up when nothing fits at the last throw.
extern const std::array<int, kFields> DiscardRank;
// The 52 fields ordered by TargetRank, lowest rank first, and by DiscardRank.
extern const std::array<int, kFields> FieldsByTargetRank;
extern const std::array<int, kFields> FieldsByDiscardRank;

// A set of fields (bit f for field f) as bits numbered by rank - 1, so that its lowest bit is the
// field of the smallest rank.
std::uint64_t InTargetRankOrder(std::uint64_t fields);
std::uint64_t InDiscardRankOrder(std::uint64_t fields);

}  // namespace zokdorv
