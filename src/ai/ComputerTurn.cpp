#include "ai/ComputerTurn.h"

#include "ai/RankTables.h"
#include "engine/Game.h"

namespace zokdorv {

namespace {

// The face with the greatest count; equal counts go to the higher face when preferHigh.
int MostFrequentFace(const FaceCounts& fc, bool preferHigh, int except = 0) {
  int face = 0, best = -1;
  for (int k = 1; k <= 6; ++k) {
    if (k == except) continue;
    if (fc[k] > best || (preferHigh && fc[k] == best)) {
      best = fc[k];
      face = k;
    }
  }
  return face;
}

// Holds the first `count` free dice showing `face`.
void HoldFirst(GameState& s, int face, int count) {
  for (int i = 0; i <= s.LastDieIndex && count > 0; ++i) {
    if (!s.Held[i] && s.Dice[i] == face) {
      s.Held[i] = 1;
      --count;
    }
  }
}

bool Candidate(const ScoreSheet& sheet, int f) { return !sheet.FieldWritten[f] && sheet.FieldOpen[f]; }

void NetworkStep(Game& game, int field) {
  GameState& s = game.State();
  if (s.Network.NetworkMode == 2 || (s.Network.NetworkPlay && s.Network.ConnectedCount > 1)) {
    game.View().SendWriteMessage(field);
    s.Controls.RollButtonVisible = false;
  }
}

}  // namespace

void HoldDiceFor(GameState& s, int field) {
  const ScoreSheet& sheet = s.Sheet(s.CurrentPlayer);
  const int c = ColumnOf(field), r = RowOf(field);
  const int a = 2 * s.LastDieIndex - 8;
  const int t = s.ThrowNumber, T = s.ThrowsPerTurn;
  for (int i = 0; i <= s.LastDieIndex; ++i) s.Held[i] = 0;
  s.FaceCount = CountFaces(s.Dice.data(), s.LastDieIndex);
  const FaceCounts& fc = s.FaceCount;
  int S = 0;
  for (int i = 0; i <= s.LastDieIndex; ++i) S += s.Dice[i];
  const int minValue = sheet.FieldValues[FieldIndex(c, kMin)];
  const int maxValue = sheet.FieldValues[FieldIndex(c, kMax)];

  switch (r) {
    case kMin:
      for (int i = 0; i <= s.LastDieIndex; ++i) {
        const int d = s.Dice[i];
        const bool worth = d <= 2 || (S < 12 + a && c != kFree) || S < 11 + a || maxValue - S > 15;
        const bool keep = ((d <= 3 || S < 11 + a) && d != 6) || t == T;
        if (worth && keep) s.Held[i] = 1;
      }
      break;
    case kMax:
      for (int i = 0; i <= s.LastDieIndex; ++i) {
        const int d = s.Dice[i];
        const bool worth =
            d >= 5 || (S > 22 + a && c != kFree) || S > 25 + a || (minValue > 0 && S - minValue > 15);
        const bool keep = ((d >= 4 || S > 25 + a) && d != 1) || t == T;
        if (worth && keep) s.Held[i] = 1;
      }
      break;
    case kTriple: {
      const int x = MostFrequentFace(fc, true);
      auto fullDone = [&](int f) { return sheet.FieldWritten[f] || !sheet.FieldOpen[f]; };
      const bool allOfThem = !s.TurnWritten && fullDone(kDownFull) && fullDone(kUpFull) && fullDone(kFreeFull);
      HoldFirst(s, x, allOfThem ? kMaxDice : 3);
      break;
    }
    case kFull: {
      const int x = MostFrequentFace(fc, true);
      const int y = MostFrequentFace(fc, false, x);
      if (y && fc[y] >= 2) HoldFirst(s, y, 2);
      HoldFirst(s, x, 3);
      break;
    }
    case kStraight: {
      int lo = 0, hi = 0;
      for (int k = 1; k <= 5; ++k) lo += fc[k] ? 1 : 0;
      for (int k = 2; k <= 6; ++k) hi += fc[k] ? 1 : 0;
      const int first = hi >= lo ? 2 : 1;
      for (int k = first; k <= first + 4; ++k)
        if (fc[k]) HoldFirst(s, k, 1);
      break;
    }
    case kPoker:
      HoldFirst(s, MostFrequentFace(fc, true), 4);
      break;
    case kDorv:
      HoldFirst(s, MostFrequentFace(fc, true), 5);
      break;
    default:  // Ones .. Sixes
      for (int i = 0; i <= s.LastDieIndex; ++i)
        if (s.Dice[i] == r + 1) s.Held[i] = 1;
      break;
  }
}

void ComputerTurn::Hold(Game& game, int field) {
  GameState& s = game.State();
  if (!IsField(field)) return;
  if (s.RoundsToPlay == 1) game.ShowSheet(s.CurrentPlayer);
  game.PaintField(field, kColourComputerTarget);
  HoldDiceFor(s, field);
  if (!s.TestModeActive || s.GameOver) game.ShowDice();
  bool allHeld = true;
  for (int i = 0; i <= s.LastDieIndex; ++i) allHeld = allHeld && s.Held[i];
  if (allHeld && !s.TurnWritten) {
    s.TurnWritten = true;
    game.WriteField(field, true);
    NetworkStep(game, field);
  }
}

void ComputerTurn::Decide(Game& game) {
  GameState& s = game.State();
  const ScoreSheet& sheet = s.Sheet(s.CurrentPlayer);
  const int t = s.ThrowNumber, T = s.ThrowsPerTurn;

  s.FieldEvalCode.fill(255);
  s.FieldEvalGo.fill(false);
  s.FieldEvalValue.fill(0);
  s.TurnWritten = false;
  auto judge = [&](int f) {
    game.EvaluateField(f);
    s.FieldEvalCode[f] = s.EvalCode;
    s.FieldEvalGo[f] = s.EvalGo;
    s.FieldEvalValue[f] = s.EvalValue;
  };
  // Fields that are written or not open keep the reset judgement, which is what evaluating them
  // would give; only candidates are evaluated.
  for (int f = 0; f < kFirstAnnounceField; ++f)
    if (Candidate(sheet, f)) judge(f);
  if (t == 1) {
    // Each announce field is judged as if it were announced.
    const int saved = s.AnnouncedField;
    for (int f = kFirstAnnounceField; f < kFields; ++f) {
      if (!Candidate(sheet, f)) continue;
      s.AnnouncedField = f;
      judge(f);
    }
    s.AnnouncedField = saved;
  }

  // The candidates in order of TargetRank, best first: every "smallest rank" pass takes the
  // first one that qualifies.
  std::array<int, kFields> ranked;
  int candidates = 0;
  for (int f : FieldsByTargetRank)
    if (Candidate(sheet, f)) ranked[candidates++] = f;
  auto smallestRank = [&](auto keep) {
    for (int i = 0; i < candidates; ++i)
      if (keep(ranked[i])) return ranked[i];
    return kNoField;
  };
  auto code = [&](int f) { return s.FieldEvalCode[f]; };
  auto go = [&](int f) { return s.FieldEvalGo[f]; };
  auto value = [&](int f) { return s.FieldEvalValue[f]; };

  int target = kNoField;
  if (s.AnnouncedField == kNoField) {
    auto pass = [&](auto choose) {
      if (target == kNoField) target = choose();
    };
    pass([&] { return smallestRank([&](int f) { return code(f) == 2 && go(f) && (value(f) > 0 || t < T); }); });
    pass([&] { return t == T && Candidate(sheet, kUpDorv) ? kUpDorv : kNoField; });
    pass([&] { return smallestRank([&](int f) { return code(f) == 1 && go(f) && (value(f) > 0 || t < T); }); });
    pass([&] { return t < T ? smallestRank([&](int f) { return code(f) == 2; }) : kNoField; });
    pass([&] { return t < T ? smallestRank([&](int f) { return code(f) == 1; }) : kNoField; });
    pass([&] {
      return sheet.FieldWritten[kDownSixes] && Candidate(sheet, kUpStraight) ? kUpStraight : kNoField;
    });
    pass([&] { return sheet.FieldWritten[kUpTwos] && Candidate(sheet, kDownStraight) ? kDownStraight : kNoField; });
    pass([&] {
      return smallestRank([&](int f) { return value(f) > 0 && go(f) && (RowOf(f) <= kSixes || t < T); });
    });
    pass([&] {
      return smallestRank([&](int f) {
        const int row = RowOf(f), column = ColumnOf(f);
        const bool upperRest = row >= kThrees && row <= kSixes;
        return value(f) >= 0 && code(f) != 255 &&
               (row == kTwos || (upperRest && column == kAnnounce && t == 1) ||
                (upperRest && (column == kDown || column == kUp) && t == T));
      });
    });
  }
  if (target == kNoField && t == 1 && candidates > 0) target = ranked[candidates - 1];
  bool found = target != kNoField;
  if (found) s.ComputerTarget = target;

  const bool none = s.AnnouncedField == kNoField;
  if (!found && none && t > 1 && t < T && s.ComputerTarget != kNoField) found = true;

  if (t == 1 && IsField(s.ComputerTarget) && ColumnOf(s.ComputerTarget) == kAnnounce) {
    s.AnnouncedField = s.ComputerTarget;
    game.View().FieldAnnounced(s.CurrentPlayer, s.AnnouncedField);
    game.AnnounceField(s.ComputerTarget);
  }

  const bool announced = s.AnnouncedField != kNoField;
  if (found || announced) {
    if (announced) s.ComputerTarget = s.AnnouncedField;
    if (t < T) {
      Hold(game, s.ComputerTarget);
      const int a = s.AnnouncedField;
      if (announced && !s.TurnWritten && a >= kAnnounceTriple && s.FieldEvalValue[a] > 0) {
        s.TurnWritten = true;
        game.WriteField(a, true);
        NetworkStep(game, a);
      }
    } else {
      s.TurnWritten = true;
      game.WriteField(s.ComputerTarget, true);
      NetworkStep(game, s.ComputerTarget);
    }
    return;
  }
  if (t == T && none) {
    int discard = kNoField;
    for (int f = 0; f < kFields; ++f)
      if (Candidate(sheet, f) && (discard == kNoField || DiscardRank[f] < DiscardRank[discard])) discard = f;
    if (discard == kNoField) return;
    s.ComputerTarget = discard;
    s.TurnWritten = true;
    game.WriteField(discard, true);
    NetworkStep(game, discard);
  }
}

void ComputerTurn::RunTestMode(Game& game) {
  TestRunObserver none;
  zokdorv::RunTestMode(game, observer_ ? *observer_ : none);
}

}  // namespace zokdorv
