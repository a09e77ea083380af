// The computer's holds, its choice of target, announcements and writes.
#include <gtest/gtest.h>

#include "support/RecordingView.h"

namespace zokdorv {
namespace {

using testing::ScriptedGame;
using testing::Write;

// Each case builds a started one-player game that a single ComputerTurn acts on. game and s are
// references bound from g, so g must stay declared before them.
class ComputerTurnTest : public ::testing::Test {
 protected:
  ScriptedGame g;
  Game& game = g.game();
  GameState& s = g.state();
  ComputerTurn computer;

  // Players counts from 0 while CurrentPlayer and Sheet count from 1, so Players[0] is the player
  // whose sheet is Sheet(1). Only the first dice.size() dice are set; any further die keeps the
  // value the state already holds.
  void Setup(int variant, int throwNumber, std::vector<int> dice) {
    game.SelectGameVariant(variant);
    s.Players[0].Type = 'C';
    s.CurrentPlayer = 1;
    s.PlayerCount = 1;
    s.GameStarted = true;
    s.ThrowNumber = throwNumber;
    for (std::size_t i = 0; i < dice.size(); ++i) s.Dice[i] = dice[i];
  }
  // ComputeOpenFields must run after the flags are set, or the computer still sees the old set of
  // open fields.
  void Written(std::initializer_list<int> fields) {
    for (int f : fields) s.Sheet(1).FieldWritten[f] = true;
    game.ComputeOpenFields();
  }
  // Reads dice 0 through LastDieIndex inclusive, so the result has one entry per die in play: five
  // in variant 0, six in variant 3.
  std::vector<int> HeldDice() const {
    std::vector<int> held;
    for (int i = 0; i <= s.LastDieIndex; ++i) held.push_back(s.Held[i]);
    return held;
  }
};

// One hold case: the dice thrown, the target field, the fields already written, and the expected
// held flag for each die.
struct HoldCase {
  const char* name;
  std::vector<int> dice;
  int field;
  std::vector<int> written;
  std::vector<int> held;
};

class HoldTest : public ComputerTurnTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(HoldTest, HoldsTheDiceThatServeTheTarget) {
  const HoldCase& c = GetParam();
  // Six dice select variant 3 and five dice variant 0, so the die count of a case picks its game.
  Setup(c.dice.size() == 6 ? 3 : 0, 1, c.dice);
  for (int f : c.written) s.Sheet(1).FieldWritten[f] = true;
  game.ComputeOpenFields();
  // Only the held flags are set here. Nothing is written, and ThrowNumber stays at 1.
  HoldDiceFor(s, c.field);
  EXPECT_EQ(HeldDice(), c.held) << c.name;
}

// The expected flags follow the dice order. For example, Full on {2, 4, 4, 2, 4} holds all five
// (the pair of twos and the three fours), while Triple on {4, 4, 4, 4, 2} holds the fourth four
// only once every Full field is written.
INSTANTIATE_TEST_SUITE_P(
    Targets, HoldTest,
    ::testing::Values(
        HoldCase{"Fours keep every four", {4, 1, 4, 6, 4}, FieldIndex(kFree, kFours), {}, {1, 0, 1, 0, 1}},
        HoldCase{"Triple keeps three while a Full is open", {4, 4, 4, 4, 2}, FieldIndex(kFree, kTriple), {},
                 {1, 1, 1, 0, 0}},
        HoldCase{"Triple keeps all four when no Full is left", {4, 4, 4, 4, 2}, FieldIndex(kFree, kTriple),
                 {kDownFull, kUpFull, kFreeFull}, {1, 1, 1, 1, 0}},
        HoldCase{"Full keeps the pair and the three", {2, 4, 4, 2, 4}, FieldIndex(kFree, kFull), {}, {1, 1, 1, 1, 1}},
        HoldCase{"Full without a pair keeps the three", {4, 4, 4, 4, 4}, FieldIndex(kFree, kFull), {},
                 {1, 1, 1, 0, 0}},
        HoldCase{"Straight keeps the high run", {1, 2, 3, 4, 6}, FieldIndex(kFree, kStraight), {}, {0, 1, 1, 1, 1}},
        HoldCase{"Straight keeps the low run", {1, 2, 3, 5, 5}, FieldIndex(kFree, kStraight), {}, {1, 1, 1, 1, 0}},
        HoldCase{"Poker keeps four of the most frequent", {5, 5, 5, 5, 5, 1}, FieldIndex(kFree, kPoker), {},
                 {1, 1, 1, 1, 0, 0}},
        HoldCase{"Dorv takes the higher of equal counts", {2, 2, 6, 6, 1}, FieldIndex(kFree, kDorv), {},
                 {0, 0, 1, 1, 0}},
        HoldCase{"Min keeps the small dice", {1, 2, 3, 5, 6}, FieldIndex(kDown, kMin), {}, {1, 1, 0, 0, 0}},
        HoldCase{"Max keeps the big dice", {1, 4, 5, 6, 6}, FieldIndex(kDown, kMax), {}, {0, 0, 1, 1, 1}}));

// When the hold covers every die, Hold writes at once. Free Full on {4, 4, 4, 2, 2} at throw 1 is
// recorded as player 1, throw 1, the field, and 36.
TEST_F(ComputerTurnTest, HoldingEveryDieWritesTheTarget) {
  Setup(0, 1, {4, 4, 4, 2, 2});
  computer.Hold(game, kFreeFull);
  EXPECT_TRUE(s.TurnWritten);
  EXPECT_TRUE(s.Sheet(1).FieldWritten[kFreeFull]);
  EXPECT_EQ(s.Sheet(1).FieldValues[kFreeFull], 36);
  EXPECT_EQ(g.view().Writes, (std::vector<Write>{{1, 1, kFreeFull, 36}}));
}

// At throw 3, with no field worth taking, the computer writes 0 into up Dorv.
TEST_F(ComputerTurnTest, LastThrowWithNothingGoodFillsUpDorv) {
  Setup(0, 3, {1, 2, 3, 4, 6});
  computer.Decide(game);
  EXPECT_EQ(g.view().Writes, (std::vector<Write>{{1, 3, kUpDorv, 0}}));
}

TEST_F(ComputerTurnTest, LastThrowWithNothingOpenButPoorFieldsDiscardsByRank) {
  Setup(0, 3, {1, 2, 3, 4, 6});
  // Only the free column is left, with Twos and Max.
  std::vector<int> written;
  // Every field except free Twos and free Max is marked written, so only those two remain open.
  for (int f = 0; f < kFields; ++f)
    if (f != FieldIndex(kFree, kTwos) && f != FieldIndex(kFree, kMax)) s.Sheet(1).FieldWritten[f] = true;
  game.ComputeOpenFields();
  computer.Decide(game);
  ASSERT_EQ(g.view().Writes.size(), 1u);
  // Twos scores 2 and is a pass-9 candidate at any throw.
  EXPECT_EQ(g.view().Writes[0].Field, FieldIndex(kFree, kTwos));
}

// In variant 3 with up Dorv already written, five sixes and a one lead the computer to announce
// Dorv and write 80 in the same first throw. The one is left unheld.
TEST_F(ComputerTurnTest, AnnouncesAndWritesAnAnnouncedDorvAtOnce) {
  Setup(3, 1, {6, 6, 6, 6, 6, 1});
  Written({kUpDorv});
  computer.Decide(game);
  EXPECT_EQ(g.view().Announced, (std::vector<int>{FieldIndex(kAnnounce, kDorv)}));
  EXPECT_EQ(g.view().Writes, (std::vector<Write>{{1, 1, FieldIndex(kAnnounce, kDorv), 80}}));
  EXPECT_EQ(s.Held[5], 0);
}

// Two Decide calls in one turn. At throw 2 the announced Fives stays the target, the two fives are
// held and nothing is written. At throw 3 three fives are written as 15.
TEST_F(ComputerTurnTest, KeepsTheAnnouncedFieldAsTarget) {
  Setup(0, 2, {5, 5, 1, 2, 3});
  s.AnnouncedField = FieldIndex(kAnnounce, kFives);
  computer.Decide(game);
  EXPECT_EQ(s.ComputerTarget, FieldIndex(kAnnounce, kFives));
  EXPECT_EQ(HeldDice(), (std::vector<int>{1, 1, 0, 0, 0}));
  EXPECT_TRUE(g.view().Writes.empty());
  s.ThrowNumber = 3;
  // The whole dice array is replaced. Its sixth entry lies beyond the last die of variant 0.
  s.Dice = {5, 5, 5, 2, 3, 1};
  computer.Decide(game);
  EXPECT_EQ(g.view().Writes, (std::vector<Write>{{1, 3, FieldIndex(kAnnounce, kFives), 15}}));
}

// A networked computer hides its roll once its write has gone out, since the next seat rolls on
// its own machine; not when the last other player left while the write was going out.
TEST_F(ComputerTurnTest, ANetworkedWriteHidesTheRollOnlyWhileOthersAreThere) {
  // connectedAfterSend is the count the callback sets while the write is being sent, before Hold
  // decides whether the roll button stays offered.
  struct Case {
    const char* name;
    int connectedAfterSend;
    bool rollOffered;
  };
  // "others stay" keeps two connected, so the roll button is hidden. Dropping to one during the
  // send leaves the button shown.
  for (const Case c : {Case{"others stay", 2, false}, Case{"the last one leaves during the send", 1, true}}) {
    ScriptedGame fresh;
    GameState& st = fresh.state();
    fresh.game().SelectGameVariant(0);
    st.Players[0].Type = 'C';
    st.CurrentPlayer = 1;
    st.PlayerCount = 1;
    st.GameStarted = true;
    st.ThrowNumber = 1;
    st.Dice = {4, 4, 4, 2, 2, 1};
    st.Network.NetworkPlay = true;
    st.Network.ConnectedCount = 2;
    st.Controls.RollButtonVisible = true;
    int sent = 0;
    // Runs once per write that goes out, so sent checks that Hold sends exactly one write, and
    // lets the connected count change in the middle of that send.
    fresh.view().WhileSendingWrite = [&](int) {
      ++sent;
      st.Network.ConnectedCount = c.connectedAfterSend;
    };
    computer.Hold(fresh.game(), kFreeFull);
    EXPECT_EQ(sent, 1) << c.name;
    EXPECT_EQ(st.Controls.RollButtonVisible, c.rollOffered) << c.name;
  }
}

// Player 2 is a computer with ComputerAutoNext, so the single RollDice call plays the whole
// two-player game with no further input.
TEST_F(ComputerTurnTest, EveryTurnEndsWithExactlyOneWrite) {
  // Whole games on every variant: the computer writes once a turn, at the latest at the last throw.
  for (int variant = 0; variant < 4; ++variant) {
    ScriptedGame fresh;
    // Seeds 40 to 43 give each variant its own fixed dice.
    SeededDiceSource dice(static_cast<std::uint64_t>(variant) + 40);
    fresh.game().SetDiceSource(&dice);
    fresh.game().SelectGameVariant(variant);
    fresh.game().SelectPlayerCount(2);
    fresh.state().Players[1].Type = 'C';
    fresh.state().ComputerAutoNext = true;
    fresh.game().RollDice();
    const auto& writes = fresh.view().Writes;
    // 104 writes are 52 fields for each of the two players. Writes alternate between player 1 and
    // player 2, and none comes after the last throw of a turn.
    ASSERT_EQ(writes.size(), 104u) << variant;
    for (std::size_t i = 0; i < writes.size(); ++i) {
      EXPECT_EQ(writes[i].Player, int(i % 2) + 1);
      EXPECT_LE(writes[i].Throw, fresh.state().ThrowsPerTurn);
    }
  }
}

}  // namespace
}  // namespace zokdorv
