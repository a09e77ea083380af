// The row rules of the field judgement, inline: the computer judges many fields at each throw,
// and the constants of a throw stay in registers across them.
#pragma once

#include "engine/Evaluation.h"

namespace zokdorv {

// One field's rules, applied in order: a later assignment replaces an earlier one.
struct FieldRules {
  // The judge whose state, sheet and turn the rules read; Judge builds one FieldRules per field
  // from it.
  const FieldJudge& ctx;
  const DiceFacts& d;
  // The same counts as d.Count, indexed by face 1..6; index 0 is never read here.
  const std::array<std::uint8_t, 7>& fc;
  // Judge fills these from the field's column and row tables and from the judge's Throw and
  // Throws, so t == T is the last throw of the turn.
  int c, r, t, T;
  bool none, computer, human;
  // Starts at code 0, not the 255 of FieldJudgement's default, so a row whose rules set nothing
  // reports code 0, not ready, value 0.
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

// The value is the number of ones showing; the code and readiness come from the sequence of rules
// below.
inline void FieldRules::Ones() {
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
  // Example: Max 28 and Min 10 give a spread of 18; that is at least 16 and 54 is not above 60, so
  // this rule leaves the code as it was.
  if (n == 3 && minMaxWritten) {
    const int spread = Value(MaxField()) - Value(MinField());
    if (spread < 16 || spread * 3 > 60) { Code(2); Ready(); }
  }
  SetValue(n);
  // When Max is written below Min, the field scores 0 whatever the dice show.
  if (minMaxWritten && Value(MaxField()) < Value(MinField())) {
    Code(2);
    Ready();
    SetValue(0);
  }
  // This comes last, so a human may always write here once a one shows.
  if (human && n >= 1) Ready();
}

// k is the face of the row, Twos..Sixes giving 2..6; projected is (k-1)(n+1) plus the values
// already stored in the column's six upper fields.
inline void FieldRules::Upper() {
  const int k = r + 1, j = r, n = fc[k];
  int columnSum = 0;
  for (int row = kOnes; row <= kSixes; ++row) columnSum += Value(FieldIndex(c, row));
  const int projected = j * n + j + columnSum;
  // The announce column breaks ties in the most-shown face toward the lower face; the other
  // columns break them toward the higher face.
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
  // Example: Fours with n = 3 and a column sum of 50 gives 3*3 + 3 + 50 = 62, which is above 60,
  // so the code is 2 and the field is ready, whatever came before.
  if (projected > 60) { Code(2); Ready(); }
  // The value is always set last, from the dice alone: n dice of face k score n*k.
  SetValue(n * k);
}

// The limits move with ctx.Allowance. Example with allowance 0 and a sum of 12 in the down column:
// 12 is below 18, so code 1 and ready. A stored Max of 28 then gives 28 - 12 = 16, which is above
// 15, so code 2.
inline void FieldRules::MinRow() {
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

inline void FieldRules::MaxRow() {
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
  // A Min value of 0 turns off the gap test, so only a sum above 25 + allowance forces code 2.
  if (S > 25 + a || (minValue > 0 && S - minValue > 15)) { Code(2); Ready(); }
}

inline void FieldRules::Triple() {
  const int k = d.Highest3;
  if (k) {
    Ready();
    Code(c == kFree ? 1 : 2);
    SetValue(3 * k + 10);
    // Example: a triple of twos scores 16, lowering the code by one (free column 1 to 0, others 2
    // to 1); threes score 19 and keep it.
    if (out.Value < 17) Code(Code() - 1);
    return;
  }
  if (DownOrUp() && t < T && d.ExactPairs > 0) {
    Code(1);
    if (computer) Ready();
  }
}

inline void FieldRules::Full() {
  if (d.FullValue) {
    Ready();
    Code(2);
    SetValue(d.FullValue);
    // Example: three twos and two ones give 3*2 + 2*1 + 20 = 28, below 31, so the free column gets
    // code 1.
    if (c == kFree && out.Value < 31) Code(1);
    return;
  }
  if (d.ExactPairs == 2 && none && t < T) Code(1);
  if (d.Highest3 && none && t < T) Code(1);
}

inline void FieldRules::Straight() {
  if (d.StraightMade) {
    Ready();
    Code(2);
    // A straight with a six showing scores 50; one with a one showing and no six scores 45.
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

inline void FieldRules::Poker() {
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

// Five alike score 5k + 50. Unlike the other made rows there is no return, so the four-alike rule
// below still runs.
inline void FieldRules::Dorv() {
  if (d.Highest5) {
    Ready();
    Code(2);
    SetValue(5 * d.Highest5 + 50);
  }
  if (d.ExactFour && none && t < T) Code(1);
}

inline FieldJudgement FieldJudge::Judge(int field, bool none) const {
  FieldRules rules{*this, Dice, Dice.Count, kColumnOfField[field], kRowOfField[field],
                   Throw, Throws, none, Computer, Human};
  // Rows Twos through Sixes fall to the default and share Upper.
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

}  // namespace zokdorv
