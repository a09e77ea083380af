// Sheet geometry: columns, rows, field indices and the fixed fields the rules name.
#pragma once

#include <array>
#include <cstdint>

namespace zokdorv {

inline constexpr int kColumns = 4;
inline constexpr int kRows = 13;
inline constexpr int kFields = kColumns * kRows;
inline constexpr int kSums = kColumns * 4;
inline constexpr int kPlayerSlots = 5;
inline constexpr int kNameLength = 12;  // characters of a player's name
inline constexpr int kMaxDice = 6;
inline constexpr int kNoField = 255;

enum Column : int { kDown = 0, kUp = 1, kFree = 2, kAnnounce = 3 };

enum Row : int {
  kOnes = 0, kTwos, kThrees, kFours, kFives, kSixes,
  kMin, kMax, kTriple, kFull, kStraight, kPoker, kDorv
};

constexpr int FieldIndex(int column, int row) { return column * kRows + row; }
constexpr int ColumnOf(int field) { return field / kRows; }
constexpr int RowOf(int field) { return field % kRows; }
constexpr bool IsField(int field) { return field >= 0 && field < kFields; }

// The column and row of every field as tables, for the loops that judge every field at each throw.
inline constexpr auto kColumnOfField = [] {
  std::array<std::uint8_t, kFields> columns{};
  for (int f = 0; f < kFields; ++f) columns[f] = static_cast<std::uint8_t>(ColumnOf(f));
  return columns;
}();
inline constexpr auto kRowOfField = [] {
  std::array<std::uint8_t, kFields> rows{};
  for (int f = 0; f < kFields; ++f) rows[f] = static_cast<std::uint8_t>(RowOf(f));
  return rows;
}();

// Fields that the computer player's rules refer to by name.
inline constexpr int kDownThrees = FieldIndex(kDown, kThrees);
inline constexpr int kDownSixes = FieldIndex(kDown, kSixes);
inline constexpr int kDownTriple = FieldIndex(kDown, kTriple);
inline constexpr int kDownFull = FieldIndex(kDown, kFull);
inline constexpr int kDownStraight = FieldIndex(kDown, kStraight);
inline constexpr int kDownPoker = FieldIndex(kDown, kPoker);
inline constexpr int kUpTwos = FieldIndex(kUp, kTwos);
inline constexpr int kUpFull = FieldIndex(kUp, kFull);
inline constexpr int kUpStraight = FieldIndex(kUp, kStraight);
inline constexpr int kUpDorv = FieldIndex(kUp, kDorv);
inline constexpr int kFreeOnes = FieldIndex(kFree, kOnes);
inline constexpr int kFreeFull = FieldIndex(kFree, kFull);
inline constexpr int kFreePoker = FieldIndex(kFree, kPoker);
inline constexpr int kFirstAnnounceField = FieldIndex(kAnnounce, kOnes);
inline constexpr int kAnnounceTriple = FieldIndex(kAnnounce, kTriple);

// Background colours the turn flow paints on the main sheet (RGB).
inline constexpr std::uint32_t kColourAnnounced = 0xFF80FF;
inline constexpr std::uint32_t kColourJustWritten = 0x80FF80;
inline constexpr std::uint32_t kColourOpen = 0xFFFF80;
inline constexpr std::uint32_t kColourComputerTarget = 0x80FFFF;

// Sound numbers.
inline constexpr int kSoundWritten = 1;
inline constexpr int kSoundGameOver = 2;
inline constexpr int kSoundDiceThrown = 3;
inline constexpr int kSoundAnnounce = 4;
inline constexpr int kSoundDieHeld = 5;

}  // namespace zokdorv
