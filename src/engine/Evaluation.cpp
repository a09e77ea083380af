#include "engine/Evaluation.h"

namespace zokdorv {

namespace {

// One evaluation: the inputs the row rules read, gathered once.
struct Judge {
  GameState& s;
  const ScoreSheet& sheet;
  int field, c, r, t, T;
  bool none;  // no announcement
  bool computer, human;
  const FaceCounts& fc;

  bool Written(int f) const { return sheet.FieldWritten[f]; }
  bool Open(int f) const { return sheet.FieldOpen[f]; }
  int Value(int f) const { return sheet.FieldValues[f]; }
  bool DownOrUp() const { return c == kDown || c == kUp; }
  int MinField() const { return FieldIndex(c, kMin); }
  int MaxField() const { return FieldIndex(c, kMax); }
  int DiceSum() const {
    int sum = 0;
    for (int k = 1; k <= 6; ++k) sum += k * fc[k];
    return sum;
  }
  void Ready() { s.EvalGo = true; }
  void NotReady() { s.EvalGo = false; }
  void Code(int k) { s.EvalCode = static_cast<std::int16_t>(k); }
  int Code() const { return s.EvalCode; }
  void SetValue(int v) { s.EvalValue = static_cast<std::int16_t>(v); }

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

void Judge::Ones() {
  const int n = fc[1];
  if (n >= 4 || (n == 3 && t == 1)) { Code(2); Ready(); }
  if ((n == 3 && t > 1) || (n == 2 && t < T && none)) Code(2);
  if (n == 3 && c == kFree && (Written(kDownSixes) || !s.ColumnActive[kDown])) { Code(1); Ready(); }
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
    const int d = Value(MaxField()) - Value(MinField());
    if (d < 16 || d * 3 > 60) { Code(2); Ready(); }
  }
  SetValue(n);
  if (minMaxWritten && Value(MaxField()) < Value(MinField())) {
    Code(2);
    Ready();
    SetValue(0);
  }
  if (human && n >= 1) Ready();
}

void Judge::Upper() {
  const int k = r + 1, j = r, n = fc[k];
  int columnSum = 0;
  for (int row = kOnes; row <= kSixes; ++row) columnSum += Value(FieldIndex(c, row));
  const int projected = j * n + j + columnSum;

  int dominant = 0, best = -1;
  for (int face = 2; face <= 6; ++face) {
    const bool takes = c == kAnnounce ? fc[face] > best : fc[face] >= best;
    if (takes) { best = fc[face]; dominant = face; }
  }

  if (n >= 1 && k == dominant) Code(1);
  if (n >= 4 || (n >= 3 && k <= 3) || (n >= 3 && t == 1)) Code(2);
  if (n == 2 && none && t < T) Code(1);
  if (c != kDown && computer && n < 3 && k >= 4 && t == T) { Code(0); NotReady(); }
  if (c == kUp && computer) {
    Code(0);
    if (Written(kDownPoker)) Code(1);
    if (!Written(kDownSixes) && s.ColumnActive[kDown]) Code(255);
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

void Judge::MinRow() {
  const int a = 2 * s.LastDieIndex - 8;
  const int S = DiceSum();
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

void Judge::MaxRow() {
  const int a = 2 * s.LastDieIndex - 8;
  const int S = DiceSum();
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

void Judge::Triple() {
  const int k = HighestFaceWithAtLeast(fc, 3);
  if (k) {
    Ready();
    Code(c == kFree ? 1 : 2);
    SetValue(3 * k + 10);
    if (s.EvalValue < 17) Code(Code() - 1);
    return;
  }
  bool pair = false;
  for (int face = 1; face <= 6; ++face) pair = pair || fc[face] == 2;
  if (DownOrUp() && t < T && pair) {
    Code(1);
    if (computer) Ready();
  }
}

void Judge::Full() {
  const int x = HighestFaceWithAtLeast(fc, 3);
  if (x) {
    SetValue(3 * x);
    for (int y = 6; y >= 1; --y) {
      if (y != x && fc[y] >= 2) {
        Ready();
        Code(2);
        SetValue(3 * x + 2 * y + 20);
        break;
      }
    }
  }
  if (!s.EvalGo) SetValue(0);
  if (s.EvalGo && c == kFree && s.EvalValue < 31) Code(1);
  if (!s.EvalGo) {
    Code(0);
    int pairs = 0;
    for (int face = 1; face <= 6; ++face) pairs += fc[face] == 2 ? 1 : 0;
    if (pairs == 2 && none && t < T) Code(1);
    if (x && none && t < T) Code(1);
  }
}

void Judge::Straight() {
  Ready();
  Code(2);
  const bool middle = fc[2] && fc[3] && fc[4] && fc[5];
  const bool end = fc[1] || fc[6];
  if (!middle || !end) NotReady();
  if (s.EvalGo) {
    SetValue(fc[6] ? 50 : 45);
    return;
  }
  Code(0);
  int q = 0;
  for (int face = 2; face <= 5; ++face) q += fc[face] ? 1 : 0;
  q += end ? 1 : 0;
  if (q == 4 && !end && t == 1) Code(2);
  if ((q == 4 || (q == 3 && t == 1 && DownOrUp())) && none && t < T) {
    if (DownOrUp() && (q == 4 || (!Written(kDownThrees) && s.ColumnActive[kDown]))) Code(1);
    if (q == 4 && !Written(kUpDorv)) Code(1);
    if (q == 4 && !end) Code(2);
  }
  if (!end && q == 4 && c == kAnnounce && !Written(kFreePoker) && Open(kFreePoker)) Code(0);
}

void Judge::Poker() {
  const int k = HighestFaceWithAtLeast(fc, 4);
  if (k) {
    Ready();
    Code(2);
    SetValue(4 * k + 40);
    return;
  }
  for (int face = 6; face >= 1; --face) {
    if (!DownOrUp() && fc[face] != 3) continue;
    if (DownOrUp() && fc[face] >= 2 && t == 1) Code(1);
    if (fc[face] == 3 && c == kAnnounce && (Written(kDownTriple) || !s.ColumnActive[kDown])) Code(1);
    if (fc[face] == 3 && c != kAnnounce) Code(2);
  }
}

void Judge::Dorv() {
  const int k = HighestFaceWithAtLeast(fc, 5);
  if (k) {
    Ready();
    Code(2);
    SetValue(5 * k + 50);
  }
  for (int face = 6; face >= 1; --face)
    if (fc[face] == 4 && none && t < T) Code(1);
}

}  // namespace

void EvaluateField(GameState& s, int field) {
  s.EvalGo = false;
  s.EvalCode = 255;
  s.EvalValue = 0;
  if (!IsField(field) || s.CurrentPlayer < 1 || s.CurrentPlayer > kPlayerSlots) return;
  const ScoreSheet& sheet = s.Sheet(s.CurrentPlayer);
  if (!sheet.FieldOpen[field] || sheet.FieldWritten[field]) return;
  s.FaceCount = CountFaces(s.Dice.data(), s.LastDieIndex);
  const bool none = s.AnnouncedField == kNoField;
  const int c = ColumnOf(field);
  if (none && c == kAnnounce) return;
  if (!none && field != s.AnnouncedField) return;
  s.EvalCode = 0;

  const char type = s.Type(s.CurrentPlayer);
  Judge judge{s, sheet, field, c, RowOf(field), s.ThrowNumber, s.ThrowsPerTurn, none,
              type == 'C', type == 'H', s.FaceCount};
  switch (judge.r) {
    case kOnes: judge.Ones(); break;
    case kMin: judge.MinRow(); break;
    case kMax: judge.MaxRow(); break;
    case kTriple: judge.Triple(); break;
    case kFull: judge.Full(); break;
    case kStraight: judge.Straight(); break;
    case kPoker: judge.Poker(); break;
    case kDorv: judge.Dorv(); break;
    default: judge.Upper(); break;
  }
}

}  // namespace zokdorv
