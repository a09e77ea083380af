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

  // A written field is never open.
  void CloseWrittenFields() {
    for (int f = 0; f < kFields; f += 4) {
      std::uint32_t open, written;  // four flags of 0 or 1 at a time
      std::memcpy(&open, FieldOpen.data() + f, 4);
      std::memcpy(&written, FieldWritten.data() + f, 4);
      open &= ~written;
      std::memcpy(FieldOpen.data() + f, &open, 4);
    }
  }

  // Bit f of the result is flags[f].
  static std::uint64_t PackFlags(const std::array<bool, kFields>& flags) {
    static_assert(sizeof(bool) == 1 && kFields % 4 == 0 && kFields <= 64);
    static_assert(std::endian::native == std::endian::little);
    std::uint64_t bits = 0;
    for (int f = 0; f < kFields; f += 4) {
      std::uint32_t bytes;  // four flags of 0 or 1; the multiplication gathers their low bits
      std::memcpy(&bytes, flags.data() + f, 4);
      bits |= std::uint64_t{(bytes * 0x01020408u) >> 24 & 15} << f;
    }
    return bits;
  }

  // flags[f] := bit f of `bits`.
  static void UnpackFlags(std::uint64_t bits, std::array<bool, kFields>& flags) {
    for (int f = 0; f < kFields; f += 4) {
      // Four bits spread to the low bits of four bytes: the copies of the nibble lie seven bits apart.
      const std::uint32_t bytes = static_cast<std::uint32_t>((bits >> f & 15) * 0x00204081u) & 0x01010101u;
      std::memcpy(flags.data() + f, &bytes, 4);
    }
  }

  void Clear() {
    FieldValues.fill(0);
    FieldWritten.fill(false);
    FieldOpen.fill(false);
  }
};

}  // namespace zokdorv
