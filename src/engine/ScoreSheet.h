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
  std::uint64_t CandidateBits() const {
    return Gather([this](int f, std::size_t n) { return Bytes(FieldOpen, f, n) & ~Bytes(FieldWritten, f, n); });
  }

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
    return Gather([&flags](int f, std::size_t n) { return Bytes(flags, f, n); });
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

 private:
  static_assert(sizeof(bool) == 1 && kFields <= 64 && kFields % 8 == 4);
  static_assert(std::endian::native == std::endian::little);

  // Flags f .. f + n - 1 as the bytes of a number, each 0 or 1.
  static std::uint64_t Bytes(const std::array<bool, kFields>& flags, int f, std::size_t n) {
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, flags.data() + f, n);
    return bytes;
  }
  // Gathers the low bit of every byte that chunk(f, n) gives for the flags f .. f + n - 1, eight
  // flags at a time, then the last four: the multiplication moves byte i's bit to bit 56 + i.
  template <typename Chunk>
  static std::uint64_t Gather(Chunk chunk) {
    std::uint64_t bits = 0;
    for (int f = 0; f + 8 <= kFields; f += 8) bits |= (chunk(f, 8) * 0x0102040810204080ull) >> 56 << f;
    return bits | (chunk(kFields - 4, 4) * 0x0102040810204080ull) >> 56 << (kFields - 4);
  }
};

}  // namespace zokdorv
