// EvaluateField: the computer's code and go flags and the field values they come with.
#include <gtest/gtest.h>

#include "engine/Evaluation.h"
#include "support/RecordingView.h"

namespace zokdorv {
namespace {

// The three results EvaluateField leaves in the state. The defaulted == lets one EXPECT_EQ compare
// all three at once.
struct Judgement {
  int code;
  bool go;
  int value;
  bool operator==(const Judgement&) const = default;
};

// Lets gtest print a failing Judgement as readable fields instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Judgement& j) {
  return out << "{code " << j.code << ", go " << j.go << ", value " << j.value << "}";
}

// A sheet of player 1 in the middle of a turn, set up field by field.
class Board {
 public:
  // Sets the variant, the type of player 1, and throw 1. The dice and the sheet are left to the
  // chained setters.
  explicit Board(char type = 'C', int variant = 0) {
    game_.SelectGameVariant(variant);
    s().Players[0].Type = type;
    s().CurrentPlayer = 1;
    s().ThrowNumber = 1;
  }
  GameState& s() { return g_.state(); }
  // Dice, Throw, Written and Announce all return *this, so one case can chain them, as in Judges.
  Board& Dice(std::vector<int> dice) {
    for (std::size_t i = 0; i < dice.size(); ++i) s().Dice[i] = dice[i];
    return *this;
  }
  Board& Throw(int t) {
    s().ThrowNumber = t;
    return *this;
  }
  // Each write recomputes the open fields at once, so a later write or Judge sees the sheet as it
  // stands. The value is stored as int16.
  Board& Written(int field, int value) {
    s().Sheet(1).FieldWritten[field] = true;
    s().Sheet(1).FieldValues[field] = static_cast<std::int16_t>(value);
    game_.ComputeOpenFields();
    return *this;
  }
  Board& Announce(int field) {
    s().AnnouncedField = field;
    return *this;
  }
  // Each call overwrites EvalCode, EvalGo and EvalValue, so only the field just judged is read
  // back.
  Judgement Judge(int field) {
    EvaluateField(s(), field);
    return {s().EvalCode, s().EvalGo, s().EvalValue};
  }

 private:
  // g_ must stay declared before game_, because game_ is bound from it.
  testing::ScriptedGame g_;
  Game& game_ = g_.game();
};

// The judgement every excluded field is expected to get: code 255, no go, value 0.
constexpr Judgement kExcluded{255, false, 0};

TEST(EvaluateField, ClosedWrittenAndUnannouncedFieldsAreExcluded) {
  Board b;
  b.Dice({6, 6, 6, 6, 6});
  EXPECT_EQ(b.Judge(FieldIndex(kDown, kDorv)), kExcluded);  // not open
  EXPECT_EQ(b.Judge(FieldIndex(kAnnounce, kDorv)), kExcluded);  // nothing announced
  b.Written(FieldIndex(kFree, kDorv), 80);
  EXPECT_EQ(b.Judge(FieldIndex(kFree, kDorv)), kExcluded);
  b.Announce(FieldIndex(kAnnounce, kDorv));
  // With Dorv announced, any field other than the announced one is excluded. The announced field
  // itself is judged normally, giving code 2, go, and 80 for five sixes.
  EXPECT_EQ(b.Judge(FieldIndex(kUp, kDorv)), kExcluded);  // every other field while one is announced
  EXPECT_EQ(b.Judge(FieldIndex(kAnnounce, kDorv)), (Judgement{2, true, 80}));
}

struct Example {
  const char* name;
  int variant;
  char type;
  int throwNumber;
  std::vector<int> dice;
  std::vector<std::pair<int, int>> written;
  int field;
  Judgement expected;
};

class EvaluateExample : public ::testing::TestWithParam<Example> {};

// The written pairs are applied in order, and each one recomputes the open fields before the next.
TEST_P(EvaluateExample, Judges) {
  const Example& e = GetParam();
  Board b(e.type, e.variant);
  b.Dice(e.dice).Throw(e.throwNumber);
  for (auto [field, value] : e.written) b.Written(field, value);
  EXPECT_EQ(b.Judge(e.field), e.expected) << e.name;
}

// A short name for FieldIndex, so the cases below fit on a line.
constexpr int F(int column, int row) { return FieldIndex(column, row); }

// Worked pairs. Three ones with Max 30 over Min 10 (a gap of 20) gets no go, while Max 16 (a gap
// of 6) does. Three twos add 4 to the other upper fields: 5+9+16+15+12 = 57 gives 61, above 60,
// with code 2 and go, while 56 gives 60, with code 1 and no go. One case expects code 255 yet
// value 2, so an exclusion does not always zero the value.
INSTANTIATE_TEST_SUITE_P(
    Rules, EvaluateExample,
    ::testing::Values(
        Example{"Ones under Max below Min scores 0",
                0, 'C', 2, {1, 1, 1, 1, 1}, {{F(kFree, kMin), 20}, {F(kFree, kMax), 14}}, F(kFree, kOnes),
                {2, true, 0}},
        Example{"three ones, Max - Min = 20: no step 8",
                0, 'C', 2, {1, 1, 1, 4, 5}, {{F(kFree, kMin), 10}, {F(kFree, kMax), 30}}, F(kFree, kOnes),
                {2, false, 3}},
        Example{"three ones, Max - Min = 6: worth taking",
                0, 'C', 2, {1, 1, 1, 4, 5}, {{F(kFree, kMin), 10}, {F(kFree, kMax), 16}}, F(kFree, kOnes),
                {2, true, 3}},
        Example{"a human's single one is ready", 0, 'H', 1, {1, 2, 3, 4, 6}, {}, F(kFree, kOnes), {0, true, 1}},
        Example{"six dice Full takes the higher triple", 3, 'C', 1, {6, 6, 6, 5, 5, 5}, {}, F(kFree, kFull),
                {2, true, 48}},
        Example{"six dice Triple of sixes in the free column", 3, 'C', 1, {6, 6, 6, 5, 5, 5}, {}, F(kFree, kTriple),
                {1, true, 28}},
        Example{"six dice all fours: Dorv", 3, 'C', 1, {4, 4, 4, 4, 4, 4}, {}, F(kFree, kDorv), {2, true, 70}},
        Example{"six dice straight", 3, 'C', 1, {1, 2, 3, 4, 5, 6}, {}, F(kFree, kStraight), {2, true, 50}},
        Example{"triple of twos in the free column", 0, 'C', 1, {2, 2, 2, 5, 6}, {}, F(kFree, kTriple),
                {0, true, 16}},
        Example{"triple of twos in the down column",
                0, 'C', 1, {2, 2, 2, 5, 6},
                {{F(kDown, 0), 1}, {F(kDown, 1), 2}, {F(kDown, 2), 3}, {F(kDown, 3), 4}, {F(kDown, 4), 5},
                 {F(kDown, 5), 6}, {F(kDown, kMin), 9}, {F(kDown, kMax), 25}},
                F(kDown, kTriple), {1, true, 16}},
        Example{"three twos project 4 onto 57: above 60",
                0, 'C', 1, {2, 2, 2, 5, 6},
                {{F(kFree, kOnes), 5}, {F(kFree, kThrees), 9}, {F(kFree, kFours), 16}, {F(kFree, kFives), 15},
                 {F(kFree, kSixes), 12}},
                F(kFree, kTwos), {2, true, 6}},
        Example{"three twos project 4 onto 56: not above 60",
                0, 'C', 1, {2, 2, 2, 5, 6},
                {{F(kFree, kOnes), 4}, {F(kFree, kThrees), 9}, {F(kFree, kFours), 16}, {F(kFree, kFives), 15},
                 {F(kFree, kSixes), 12}},
                F(kFree, kTwos), {1, false, 6}},
        Example{"a single six at the last throw is not worth the free column", 0, 'C', 3, {1, 2, 3, 4, 6}, {},
                F(kFree, kSixes), {0, false, 6}},
        Example{"a single two is excluded from up Twos while down Sixes is open", 0, 'C', 1, {2, 3, 4, 5, 6},
                {{F(kUp, kDorv), 0}, {F(kUp, kPoker), 0}, {F(kUp, kStraight), 0}, {F(kUp, kFull), 0},
                 {F(kUp, kTriple), 0}, {F(kUp, kMax), 0}, {F(kUp, kMin), 0}, {F(kUp, kSixes), 0},
                 {F(kUp, kFives), 0}, {F(kUp, kFours), 0}, {F(kUp, kThrees), 0}},
                F(kUp, kTwos), {255, false, 2}},
        Example{"open-ended four to a straight at the first throw", 0, 'C', 1, {2, 3, 4, 5, 5}, {},
                F(kFree, kStraight), {2, false, 0}},
        Example{"Min of 10 for the computer", 0, 'C', 2, {1, 1, 2, 3, 3}, {}, F(kFree, kMin), {2, true, 10}},
        Example{"Max of 27 for the computer", 0, 'C', 2, {6, 6, 6, 5, 4}, {}, F(kFree, kMax), {2, true, 27}},
        Example{"Max of 20 is nothing special", 0, 'C', 2, {6, 6, 2, 3, 3}, {}, F(kFree, kMax), {0, false, 20}},
        Example{"three of a kind aims at Poker", 0, 'C', 2, {3, 3, 3, 1, 6}, {}, F(kFree, kPoker), {2, false, 0}},
        Example{"four of a kind aims at Dorv", 0, 'C', 2, {3, 3, 3, 3, 6}, {}, F(kFree, kDorv), {1, false, 0}},
        Example{"two pairs aim at Full", 0, 'C', 2, {3, 3, 5, 5, 6}, {}, F(kFree, kFull), {1, false, 0}},
        Example{"a cheap Full in the free column", 0, 'C', 2, {1, 1, 1, 2, 2}, {}, F(kFree, kFull),
                {1, true, 27}}));

}  // namespace
}  // namespace zokdorv
