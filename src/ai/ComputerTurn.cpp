#include "ai/ComputerTurn.h"

#include <algorithm>
#include <bit>

#include "ai/RankTables.h"
#include "engine/Evaluation.h"
#include "engine/FieldRules.h"
#include "engine/Game.h"

namespace zokdorv {

namespace {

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

// Sets of fields (bit f for field f) that the passes name by row and column.
constexpr std::uint64_t RowsOf(int column, int first, int last) {
  std::uint64_t fields = 0;
  for (int r = first; r <= last; ++r) fields |= std::uint64_t{1} << FieldIndex(column, r);
  return fields;
}
constexpr std::uint64_t kUpperRows =
    RowsOf(kDown, kOnes, kSixes) | RowsOf(kUp, kOnes, kSixes) | RowsOf(kFree, kOnes, kSixes) | RowsOf(kAnnounce, kOnes, kSixes);
constexpr std::uint64_t kTwosRow =
    RowsOf(kDown, kTwos, kTwos) | RowsOf(kUp, kTwos, kTwos) | RowsOf(kFree, kTwos, kTwos) | RowsOf(kAnnounce, kTwos, kTwos);
constexpr std::uint64_t kUpperRestOf[kColumns] = {RowsOf(kDown, kThrees, kSixes), RowsOf(kUp, kThrees, kSixes),
                                                  RowsOf(kFree, kThrees, kSixes), RowsOf(kAnnounce, kThrees, kSixes)};
constexpr std::uint64_t kAnnounceColumn = RowsOf(kAnnounce, kOnes, kDorv);
// The same sets with bit rank - 1 for each field, as the passes read them.
const std::uint64_t kUpperRowsByRank = InTargetRankOrder(kUpperRows);
const std::uint64_t kTwosRowByRank = InTargetRankOrder(kTwosRow);
const std::uint64_t kUpperRestByRank[kColumns] = {
    InTargetRankOrder(kUpperRestOf[kDown]), InTargetRankOrder(kUpperRestOf[kUp]),
    InTargetRankOrder(kUpperRestOf[kFree]), InTargetRankOrder(kUpperRestOf[kAnnounce])};

bool SharesTheTable(const GameState& s) {
  return s.Network.NetworkMode == 2 || (s.Network.NetworkPlay && s.Network.ConnectedCount > 1);
}

void NetworkStep(Game& game, int field) {
  GameState& s = game.State();
  if (!SharesTheTable(s)) return;
  game.View().SendWriteMessage(field);
  // The send lets events run: if the last other player left meanwhile, this machine has been
  // offered every seat already, and hiding the roll now would leave the game waiting for nobody.
  if (SharesTheTable(s)) s.Controls.RollButtonVisible = false;
}

}  // namespace

void HoldDiceFor(GameState& s, int field) { HoldDiceFor(s, field, FactsOf(s.Dice.data(), s.LastDieIndex)); }

void HoldDiceFor(GameState& s, int field, const DiceFacts& dice) {
  const ScoreSheet& sheet = s.Sheet(s.CurrentPlayer);
  const int c = ColumnOf(field), r = RowOf(field);
  const int a = 2 * s.LastDieIndex - 8;
  const int t = s.ThrowNumber, T = s.ThrowsPerTurn;
  for (int i = 0; i <= s.LastDieIndex; ++i) s.Held[i] = 0;
  s.FaceCount = dice.Counts();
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
      const int x = dice.MostFrequent;
      auto fullDone = [&](int f) { return sheet.FieldWritten[f] || !sheet.FieldOpen[f]; };
      const bool allOfThem = !s.TurnWritten && fullDone(kDownFull) && fullDone(kUpFull) && fullDone(kFreeFull);
      HoldFirst(s, x, allOfThem ? kMaxDice : 3);
      break;
    }
    case kFull: {
      const int x = dice.MostFrequent, y = dice.SecondFace;
      if (y && dice.Count[y] >= 2) HoldFirst(s, y, 2);
      HoldFirst(s, x, 3);
      break;
    }
    case kStraight: {
      const int first = dice.StraightFromTwo ? 2 : 1;
      for (int k = first; k <= first + 4; ++k)
        if (dice.Count[k]) HoldFirst(s, k, 1);
      break;
    }
    case kPoker:
      HoldFirst(s, dice.MostFrequent, 4);
      break;
    case kDorv:
      HoldFirst(s, dice.MostFrequent, 5);
      break;
    default:  // Ones .. Sixes
      for (int i = 0; i <= s.LastDieIndex; ++i)
        if (s.Dice[i] == r + 1) s.Held[i] = 1;
      break;
  }
}

void ComputerTurn::Hold(Game& game, int field) {
  const GameState& s = game.State();
  HoldWith(game, field, FactsOf(s.Dice.data(), s.LastDieIndex));
}

void ComputerTurn::HoldWith(Game& game, int field, const DiceFacts& dice) {
  GameState& s = game.State();
  if (!IsField(field)) return;
  if (s.RoundsToPlay == 1) game.ShowSheet(s.CurrentPlayer);
  game.PaintField(field, kColourComputerTarget);
  HoldDiceFor(s, field, dice);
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
  s.TurnWritten = false;

  // Only candidates are judged, the announce fields at the first throw only and each as if it
  // were announced; a field that is written or not open judges as code 255, not ready, value 0.
  // While an announcement stands every other field is excluded. The dice are read once for all.
  const std::uint64_t candidates = sheet.CandidateBits();
  const std::uint64_t evaluated = t == 1 ? candidates : candidates & ~kAnnounceColumn;
  const bool none = s.AnnouncedField == kNoField;
  std::uint64_t judged = evaluated;
  if (!none) judged &= kAnnounceColumn | (IsField(s.AnnouncedField) ? std::uint64_t{1} << s.AnnouncedField : 0);

  const DiceFacts& dice = FactsOf(s.Dice.data(), s.LastDieIndex);
  const FieldJudge judge(s, dice);
  auto judgeField = [&](int f) { return judge.Judge(f, kColumnOfField[f] != kAnnounce && none); };

  // The fields are judged in the order of their target rank, and the judgements gathered as sets
  // with bit rank - 1 for each field, from which each pass takes its lowest bit. The first pass
  // takes the first field that is strong, ready and worth writing: once one is met, the fields
  // of higher rank cannot change the choice and are left unjudged.
  const std::uint64_t judgedByRank = InTargetRankOrder(judged);
  int target = kNoField;
  std::uint64_t strong = 0, candidate = 0, ready = 0, scoring = 0, judgedNot255 = 0;
  for (std::uint64_t bits = judgedByRank; bits; bits &= bits - 1) {
    const int rank = std::countr_zero(bits);
    const int f = FieldsByTargetRank[rank];
    const FieldJudgement j = judgeField(f);
    if (none && j.Code == 2 && j.Go && (t < T || j.Value > 0)) {
      target = f;
      break;
    }
    const std::uint64_t field = std::uint64_t{1} << rank;
    strong |= j.Code == 2 ? field : 0;
    candidate |= j.Code == 1 ? field : 0;
    ready |= j.Go ? field : 0;
    scoring |= j.Value > 0 ? field : 0;
    judgedNot255 |= j.Code != 255 && j.Value >= 0 ? field : 0;
  }
  if (evaluated) {
    // The evaluation leaves the state as the last field evaluated left it. Judging that field
    // once more costs less than keeping its judgement aside in the loop.
    const int last = 63 - std::countl_zero(evaluated);
    const FieldJudgement lastJudgement = judged >> last & 1 ? judgeField(last) : FieldJudgement{};
    s.FaceCount = dice.Counts();
    s.EvalCode = lastJudgement.Code;
    s.EvalGo = lastJudgement.Go;
    s.EvalValue = lastJudgement.Value;
  }

  if (none && target == kNoField) {
    auto pass = [&](std::uint64_t byRank) {
      if (target == kNoField && byRank) target = FieldsByTargetRank[std::countr_zero(byRank)];
    };
    auto only = [&](int field, bool when) {
      return when && Candidate(sheet, field) ? std::uint64_t{1} << (TargetRank[field] - 1) : 0;
    };
    const std::uint64_t worth = t < T ? ~std::uint64_t{0} : scoring;  // a value above 0, or throws left
    pass(only(kUpDorv, t == T));
    pass(candidate & ready & worth);
    pass(t < T ? strong : 0);
    pass(t < T ? candidate : 0);
    pass(only(kUpStraight, sheet.FieldWritten[kDownSixes]));
    pass(only(kDownStraight, sheet.FieldWritten[kUpTwos]));
    pass(scoring & ready & (t < T ? ~std::uint64_t{0} : kUpperRowsByRank));
    pass(judgedNot255 & (kTwosRowByRank | (t == 1 ? kUpperRestByRank[kAnnounce] : 0) |
                         (t == T ? kUpperRestByRank[kDown] | kUpperRestByRank[kUp] : 0)));
  }
  if (target == kNoField && t == 1 && candidates) {
    const std::uint64_t byRank = judged == candidates ? judgedByRank : InTargetRankOrder(candidates);
    target = FieldsByTargetRank[63 - std::countl_zero(byRank)];
  }
  bool found = target != kNoField;
  if (found) s.ComputerTarget = target;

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
      // The announced field's value as judged with the dice before the hold; 0 when not judged.
      const int a = s.AnnouncedField;
      const bool writeNow =
          announced && IsField(a) && a >= kAnnounceTriple && (judged >> a & 1) && judgeField(a).Value > 0;
      HoldWith(game, s.ComputerTarget, dice);
      if (writeNow && !s.TurnWritten) {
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
    if (!candidates) return;
    const int discard = FieldsByDiscardRank[std::countr_zero(InDiscardRankOrder(candidates))];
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
