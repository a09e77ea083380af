#include "engine/Evaluation.h"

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
  std::uint32_t packed = 0;
  for (int i = 0; i <= lastDieIndex; ++i) {
    const unsigned face = static_cast<unsigned>(dice[i]) - 1u;
    if (face < 6) packed += 1u << (3 * face);
  }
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

namespace {

// One field's rules, applied in order: a later assignment replaces an earlier one.
struct Rules {
  const FieldJudge& ctx;
  const DiceFacts& d;
  const std::array<std::uint8_t, 7>& fc;
  int c, r, t, T;
  bool none, computer, human;
  FieldJudgement out{0, false, 0};

  bool Written(int f) const { return ctx.Sheet.FieldWritten[f]; }
  bool Open(int f) const { return ctx.Sheet.FieldOpen[f]; }
  int Value(int f) const { return ctx.Sheet.FieldValues[f]; }
  bool DownActive() const { return ctx.State.ColumnActive[kDown]; }
  bool DownOrUp() const { return c == kDown || c == kUp; }
  int MinField() const { return FieldIndex(c, kMin); }
  int MaxField() const { return FieldIndex(c, kMax); }
  void Ready() { out.Go = true; }
  void NotReady() { out.Go = false; }
  void Code(int k) { out.Code = static_cast<std::int16_t>(k); }
  int Code() const { return out.Code; }
  void SetValue(int v) { out.Value = static_cast<std::int16_t>(v); }

  void Ones();
  void Upper();
  void MinRow();
  void MaxRow();
  void Triple();
  void Full();
  void Straight();
  void Poker();
  void Dorv();
};

void Rules::Ones() {
  const int n = fc[1];
  if (n >= 4 || (n == 3 && t == 1)) { Code(2); Ready(); }
  if ((n == 3 && t > 1) || (n == 2 && t < T && none)) Code(2);
  if (n == 3 && c == kFree && (Written(kDownSixes) || !DownActive())) { Code(1); Ready(); }
  if (c == kUp && n >= 2) { Code(1); Ready(); }
  if (c == kUp && n >= 3) { Code(2); Ready(); }
  if (c == kAnnounce && computer && t == 1 && n >= 2) {
    Ready();
    Code(0);
    if (n >= 3) Code(2);
  }
  if (c == kDown && computer && Code() == 0 && (n >= 2 || (n >= 1 && Written(kUpDorv)))) Code(1);
  if (c == kDown && computer && (n >= 3 || (n >= 2 && Written(kUpDorv)))) { Code(2); Ready(); }
  const bool minMaxWritten = Written(MinField()) && Written(MaxField());
  if (n == 3 && minMaxWritten) {
    const int spread = Value(MaxField()) - Value(MinField());
    if (spread < 16 || spread * 3 > 60) { Code(2); Ready(); }
  }
  SetValue(n);
  if (minMaxWritten && Value(MaxField()) < Value(MinField())) {
    Code(2);
    Ready();
    SetValue(0);
  }
  if (human && n >= 1) Ready();
}

void Rules::Upper() {
  const int k = r + 1, j = r, n = fc[k];
  int columnSum = 0;
  for (int row = kOnes; row <= kSixes; ++row) columnSum += Value(FieldIndex(c, row));
  const int projected = j * n + j + columnSum;
  const int dominant = c == kAnnounce ? d.DominantLow : d.DominantHigh;

  if (n >= 1 && k == dominant) Code(1);
  if (n >= 4 || (n >= 3 && k <= 3) || (n >= 3 && t == 1)) Code(2);
  if (n == 2 && none && t < T) Code(1);
  if (c != kDown && computer && n < 3 && k >= 4 && t == T) { Code(0); NotReady(); }
  if (c == kUp && computer) {
    Code(0);
    if (Written(kDownPoker)) Code(1);
    if (!Written(kDownSixes) && DownActive()) Code(255);
    NotReady();
  }
  if (c == kDown && (n >= 4 || (n >= 2 && Code() == 1))) Code(2);
  if (c == kDown && Code() == 0) Code(1);
  if (c == kFree && Code() == 0 && computer) { NotReady(); Code(255); }
  const bool q = (k <= 3 && n >= 2 && none) || (k >= 4 && n >= 3);
  if ((c != kAnnounce || Written(kUpDorv)) && t < T && q) Code(1);
  if (t == T && q) { Code(2); Ready(); }
  if (c == kAnnounce && (n >= 3 || (n >= 2 && Code() == 1))) Code(2);
  if (computer && c == kFree && n < 3 && k >= 3 && t == T) { Code(0); NotReady(); }
  if (computer && c == kDown && n < 3 && k >= 3 && t == T && !Written(kUpDorv) && Open(kUpDorv)) {
    Code(0);
    NotReady();
  }
  if (projected > 60) { Code(2); Ready(); }
  SetValue(n * k);
}

void Rules::MinRow() {
  const int a = ctx.Allowance;
  const int S = d.Sum;
  if (human) Ready();
  SetValue(S);
  if (DownOrUp()) Code(1);
  if (DownOrUp() && S < 18 + a) { Code(1); Ready(); }
  const bool freeOnesLow = Written(kFreeOnes) && Value(kFreeOnes) < 4;
  if ((c == kFree || c == kAnnounce) && S < 15 + a && (Written(kDownTriple) || freeOnesLow)) {
    Code(1);
    if (t == T && Written(kFreeOnes) && Value(kFreeOnes) == 4) Code(0);
    Ready();
  }
  if (S < 11 + a || Value(MaxField()) - S > 15) { Code(2); Ready(); }
}

void Rules::MaxRow() {
  const int a = ctx.Allowance;
  const int S = d.Sum;
  if (human) Ready();
  SetValue(S);
  if (DownOrUp()) Code(1);
  if (DownOrUp() && S > 18 + a) { Code(1); Ready(); }
  const bool freeOnesLow = Written(kFreeOnes) && Value(kFreeOnes) < 4;
  if ((c == kFree || c == kAnnounce) && S > 20 + a && (Written(kDownTriple) || freeOnesLow)) {
    Code(1);
    if (t == T && Written(kFreeOnes) && Value(kFreeOnes) == 4) Code(0);
    Ready();
  }
  const int minValue = Value(MinField());
  if (S > 25 + a || (minValue > 0 && S - minValue > 15)) { Code(2); Ready(); }
}

void Rules::Triple() {
  const int k = d.Highest3;
  if (k) {
    Ready();
    Code(c == kFree ? 1 : 2);
    SetValue(3 * k + 10);
    if (out.Value < 17) Code(Code() - 1);
    return;
  }
  if (DownOrUp() && t < T && d.ExactPairs > 0) {
    Code(1);
    if (computer) Ready();
  }
}

void Rules::Full() {
  if (d.FullValue) {
    Ready();
    Code(2);
    SetValue(d.FullValue);
    if (c == kFree && out.Value < 31) Code(1);
    return;
  }
  if (d.ExactPairs == 2 && none && t < T) Code(1);
  if (d.Highest3 && none && t < T) Code(1);
}

void Rules::Straight() {
  if (d.StraightMade) {
    Ready();
    Code(2);
    SetValue(fc[6] ? 50 : 45);
    return;
  }
  const int q = d.StraightQ;
  const bool end = d.EndShowing;
  if (q == 4 && !end && t == 1) Code(2);
  if ((q == 4 || (q == 3 && t == 1 && DownOrUp())) && none && t < T) {
    if (DownOrUp() && (q == 4 || (!Written(kDownThrees) && DownActive()))) Code(1);
    if (q == 4 && !Written(kUpDorv)) Code(1);
    if (q == 4 && !end) Code(2);
  }
  if (!end && q == 4 && c == kAnnounce && !Written(kFreePoker) && Open(kFreePoker)) Code(0);
}

void Rules::Poker() {
  if (d.Highest4) {
    Ready();
    Code(2);
    SetValue(4 * d.Highest4 + 40);
    return;
  }
  // Face by face from 6 down, a lower face's assignment replacing a higher one's: in the down and
  // up columns a pair counts at the first throw and a triple always; elsewhere only a triple.
  if (DownOrUp())
    Code(t == 1 ? d.PokerCodeFirstThrow : (d.ExactTriple ? 2 : 0));
  else if (c == kAnnounce)
    Code(d.ExactTriple && (Written(kDownTriple) || !DownActive()) ? 1 : 0);
  else
    Code(d.ExactTriple ? 2 : 0);
}

void Rules::Dorv() {
  if (d.Highest5) {
    Ready();
    Code(2);
    SetValue(5 * d.Highest5 + 50);
  }
  if (d.ExactFour && none && t < T) Code(1);
}

}  // namespace

FieldJudgement FieldJudge::Judge(int field, bool none) const {
  Rules rules{*this, Dice, Dice.Count, kColumnOfField[field], kRowOfField[field], Throw, Throws, none, Computer, Human};
  switch (rules.r) {
    case kOnes: rules.Ones(); break;
    case kMin: rules.MinRow(); break;
    case kMax: rules.MaxRow(); break;
    case kTriple: rules.Triple(); break;
    case kFull: rules.Full(); break;
    case kStraight: rules.Straight(); break;
    case kPoker: rules.Poker(); break;
    case kDorv: rules.Dorv(); break;
    default: rules.Upper(); break;
  }
  return rules.out;
}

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
