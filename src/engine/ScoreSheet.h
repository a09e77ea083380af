// One player's score sheet: values, written flags and the derived open flags.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/Fields.h"

namespace zokdorv {

struct ScoreSheet {
  std::array<std::int16_t, kFields> FieldValues{};
  std::array<bool, kFields> FieldWritten{};
  std::array<bool, kFields> FieldOpen{};

  // Bit f set for every field that is open and not written: the fields a write may go to now.
  std::uint64_t CandidateBits() const { return PackFlags(FieldOpen) & ~PackFlags(FieldWritten); }

  // Bit f of the result is flags[f].
  static std::uint64_t PackFlags(const std::array<bool, kFields>& flags) {
    static_assert(sizeof(bool) == 1 && kFields <= 64 && std::endian::native == std::endian::little);
    std::uint64_t bits = 0;
    int f = 0;
    for (; f + 8 <= kFields; f += 8) {
      std::uint64_t bytes;  // eight flags of 0 or 1; the multiplication gathers their low bits
      std::memcpy(&bytes, flags.data() + f, 8);
      bits |= ((bytes * 0x0102040810204080ull) >> 56) << f;
    }
    for (; f < kFields; ++f) bits |= std::uint64_t{flags[f]} << f;
    return bits;
  }

  void Clear() {
    FieldValues.fill(0);
    FieldWritten.fill(false);
    FieldOpen.fill(false);
  }
};

}  // namespace zokdorv
