#include "engine/Evaluation.h"

#include "engine/FieldRules.h"

namespace zokdorv {

namespace {

// C(n, k) for n <= 11, k <= 6.
constexpr std::array<std::array<int, 7>, 12> Binomials() {
  std::array<std::array<int, 7>, 12> c{};
  for (int n = 0; n < 12; ++n) {
    c[n][0] = 1;
    for (int k = 1; k <= 6 && k <= n; ++k) c[n][k] = c[n - 1][k - 1] + (k < n ? c[n - 1][k] : 0);
  }
  return c;
}
constexpr auto kBinomial = Binomials();
constexpr int kMultisets = kBinomial[11][6] + kBinomial[11][5];  // of 0..6 dice: C(12, 6) = 924

// The place of a multiset of dice in the table: the multisets of fewer dice first, then those of
// its own size in the order of the combinatorial number system, the counts being bars among stars:
// bar k stands at (dice showing 1..k) + k - 1 and adds C(that, k). The counts come packed three
// bits a face; one multiplication turns them into the prefix sums, and three tables of two
// prefix sums each add up the binomials (the sixth "bar" adds the multisets of fewer dice).
using PairTable = std::array<std::uint16_t, 64>;
constexpr PairTable PrefixPairs(int firstFace) {
  PairTable table{};
  for (int low = 0; low <= 6; ++low)
    for (int high = low; high <= 6; ++high) {
      const int k = firstFace;  // faces k and k + 1 hold the prefix sums `low` and `high`
      table[low + 8 * high] = static_cast<std::uint16_t>(kBinomial[low + k - 1][k] + kBinomial[high + k][k + 1]);
    }
  return table;
}
constexpr PairTable kPrefixes12 = PrefixPairs(1), kPrefixes34 = PrefixPairs(3), kPrefixes56 = PrefixPairs(5);

constexpr int PackedIndex(std::uint32_t packedCounts) {
  const std::uint32_t prefix = packedCounts * 01111111u;  // slot k: the dice showing 1..k
  return kPrefixes12[prefix & 63] + kPrefixes34[prefix >> 6 & 63] + kPrefixes56[prefix >> 12 & 63];
}

constexpr DiceFacts MakeFacts(const std::array<std::uint8_t, 7>& fc) {
  DiceFacts d;
  d.Count = fc;
  int bestHigh = -1, bestLow = -1, sum = 0, pairs = 0;
  for (int k = 6; k >= 1; --k) {
    const int n = fc[k];
    sum += k * n;
    if (n >= 3 && !d.Highest3) d.Highest3 = static_cast<std::uint8_t>(k);
    if (n >= 4 && !d.Highest4) d.Highest4 = static_cast<std::uint8_t>(k);
    if (n >= 5 && !d.Highest5) d.Highest5 = static_cast<std::uint8_t>(k);
    pairs += n == 2 ? 1 : 0;
    d.ExactTriple = d.ExactTriple || n == 3;
    d.ExactFour = d.ExactFour || n == 4;
    // Visited from 6 down: a greater count takes the higher face's place, an equal one the lower.
    if (k >= 2) {
      if (n > bestHigh) { bestHigh = n; d.DominantHigh = static_cast<std::uint8_t>(k); }
      if (n >= bestLow) { bestLow = n; d.DominantLow = static_cast<std::uint8_t>(k); }
    }
    if (n == 2 || n == 3) d.PokerCodeFirstThrow = n == 3 ? 2 : 1;
  }
  d.Sum = static_cast<std::uint8_t>(sum);
  d.ExactPairs = static_cast<std::uint8_t>(pairs);
  if (d.Highest3) {
    for (int y = 6; y >= 1; --y) {
      if (y != d.Highest3 && fc[y] >= 2) {
        d.FullValue = static_cast<std::uint8_t>(3 * d.Highest3 + 2 * y + 20);
        break;
      }
    }
  }
  d.EndShowing = fc[1] || fc[6];
  d.StraightMade = fc[2] && fc[3] && fc[4] && fc[5] && d.EndShowing;
  d.StraightQ = static_cast<std::uint8_t>((fc[2] ? 1 : 0) + (fc[3] ? 1 : 0) + (fc[4] ? 1 : 0) + (fc[5] ? 1 : 0) +
                                          (d.EndShowing ? 1 : 0));
  int best = -1;
  for (int k = 1; k <= 6; ++k)
    if (fc[k] >= best) { best = fc[k]; d.MostFrequent = static_cast<std::uint8_t>(k); }
  best = -1;
  for (int k = 1; k <= 6; ++k)
    if (k != d.MostFrequent && fc[k] > best) { best = fc[k]; d.SecondFace = static_cast<std::uint8_t>(k); }
  int lo = 0, hi = 0;
  for (int k = 1; k <= 5; ++k) lo += fc[k] ? 1 : 0;
  for (int k = 2; k <= 6; ++k) hi += fc[k] ? 1 : 0;
  d.StraightFromTwo = hi >= lo;
  return d;
}

constexpr std::uint32_t Packed(const std::array<std::uint8_t, 7>& fc) {
  std::uint32_t packed = 0;
  for (int k = 1; k <= 6; ++k) packed += static_cast<std::uint32_t>(fc[k]) << (3 * (k - 1));
  return packed;
}

constexpr std::array<DiceFacts, kMultisets> BuildFacts() {
  std::array<DiceFacts, kMultisets> table{};
  std::array<std::uint8_t, 7> fc{};
  for (fc[1] = 0; fc[1] <= 6; ++fc[1])
    for (fc[2] = 0; fc[1] + fc[2] <= 6; ++fc[2])
      for (fc[3] = 0; fc[1] + fc[2] + fc[3] <= 6; ++fc[3])
        for (fc[4] = 0; fc[1] + fc[2] + fc[3] + fc[4] <= 6; ++fc[4])
          for (fc[5] = 0; fc[1] + fc[2] + fc[3] + fc[4] + fc[5] <= 6; ++fc[5])
            for (fc[6] = 0; fc[1] + fc[2] + fc[3] + fc[4] + fc[5] + fc[6] <= 6; ++fc[6])
              table[PackedIndex(Packed(fc))] = MakeFacts(fc);
  return table;
}

constexpr std::array<DiceFacts, kMultisets> kFacts = BuildFacts();

// Every place holds the multiset that maps to it.
constexpr bool EveryPlaceFilled() {
  for (int i = 0; i < kMultisets; ++i)
    if (PackedIndex(Packed(kFacts[i].Count)) != i) return false;
  return true;
}
static_assert(EveryPlaceFilled());

}  // namespace

const DiceFacts& FactsOf(const int* dice, int lastDieIndex) {
  // Three bits a face; a face outside 1..6 adds nothing.
  static constexpr std::uint32_t kFaceBits[8] = {0, 1u, 1u << 3, 1u << 6, 1u << 9, 1u << 12, 1u << 15, 0};
  auto bits = [&](int i) {
    const unsigned face = static_cast<unsigned>(dice[i]);
    return face < 8 ? kFaceBits[face] : 0u;
  };
  std::uint32_t packed = 0;
  int i = 0;
  // The game throws five or six dice: the first five in one go.
  if (lastDieIndex >= 4) {
    packed = bits(0) + bits(1) + bits(2) + bits(3) + bits(4);
    i = 5;
  }
  for (; i <= lastDieIndex; ++i) packed += bits(i);
  return kFacts[PackedIndex(packed)];
}

FieldJudge::FieldJudge(const GameState& s, const DiceFacts& dice)
    : State(s),
      Sheet(s.Sheet(s.CurrentPlayer)),
      Dice(dice),
      Throw(s.ThrowNumber),
      Throws(s.ThrowsPerTurn),
      Allowance(2 * s.LastDieIndex - 8),
      Computer(s.Type(s.CurrentPlayer) == 'C'),
      Human(s.Type(s.CurrentPlayer) == 'H') {}

void EvaluateField(GameState& s, int field) {
  s.EvalGo = false;
  s.EvalCode = 255;
  s.EvalValue = 0;
  if (!IsField(field) || s.CurrentPlayer < 1 || s.CurrentPlayer > kPlayerSlots) return;
  const ScoreSheet& sheet = s.Sheet(s.CurrentPlayer);
  if (!sheet.FieldOpen[field] || sheet.FieldWritten[field]) return;
  const DiceFacts& dice = FactsOf(s.Dice.data(), s.LastDieIndex);
  s.FaceCount = dice.Counts();
  const bool none = s.AnnouncedField == kNoField;
  if (none && ColumnOf(field) == kAnnounce) return;
  if (!none && field != s.AnnouncedField) return;
  const FieldJudgement j = FieldJudge(s, dice).Judge(field, none);
  s.EvalCode = j.Code;
  s.EvalGo = j.Go;
  s.EvalValue = j.Value;
}

}  // namespace zokdorv
