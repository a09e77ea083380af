// Options, open fields and the table definition before a game.
#include <gtest/gtest.h>

#include <set>

#include "support/RecordingView.h"

namespace zokdorv {
namespace {

using testing::ScriptedGame;

// Collects the open fields of one player's sheet, numbered from 1, as ComputeOpenFields last left
// them in FieldOpen.
std::set<int> OpenFields(const GameState& s, int player = 1) {
  std::set<int> open;
  for (int f = 0; f < kFields; ++f)
    if (s.Sheet(player).FieldOpen[f]) open.insert(f);
  return open;
}

TEST(GameOptions, DorvTypeSetsDiceAndThrows) {
  ScriptedGame g;
  // Per variant index: the last die index (4 for five dice, 5 for six), the throws per turn and
  // the index read back.
  const int expected[4][3] = {{4, 3, 0}, {4, 4, 1}, {5, 2, 2}, {5, 3, 3}};
  // Visiting the variants out of order shows that each selection overwrites dice and throws rather
  // than building on the one before.
  for (int index : {3, 0, 2, 1}) {
    g.game().SelectGameVariant(index);
    EXPECT_EQ(g.state().LastDieIndex, expected[index][0]);
    EXPECT_EQ(g.state().ThrowsPerTurn, expected[index][1]);
    EXPECT_EQ(g.game().GameVariantIndex(), expected[index][2]);
  }
}

TEST(GameOptions, ResetKeepsHiddenSlotsAndTakesTheCheckedCount) {
  ScriptedGame g;
  // Slot 4 is the fifth player, outside the three the count leaves in play; ResetGame must keep
  // its name and type.
  g.state().Players[4] = {"Ana", 'C'};
  g.game().SelectPlayerCount(3);
  g.game().ResetGame();
  EXPECT_EQ(g.state().PlayerCount, 3);
  EXPECT_EQ(g.state().Players[4].Name, "Ana");
  EXPECT_EQ(g.state().Players[4].Type, 'C');
  g.game().SelectPlayerCount(9);  // no such item
  EXPECT_EQ(g.state().PlayerCount, 3);
}

TEST(OpenFields, FreshFullTable) {
  ScriptedGame g;
  // On a fresh table Down opens only at its top row and Up only at Dorv, while Free and Announce
  // have every row open.
  std::set<int> expected = {FieldIndex(kDown, kOnes), FieldIndex(kUp, kDorv)};
  for (int r = 0; r < kRows; ++r) {
    expected.insert(FieldIndex(kFree, r));
    expected.insert(FieldIndex(kAnnounce, r));
  }
  // Every player slot starts alike, not only those in play.
  for (int p = 1; p <= kPlayerSlots; ++p) EXPECT_EQ(OpenFields(g.state(), p), expected);
}

TEST(OpenFields, DownAndUpSkipRowsThatAreOff) {
  ScriptedGame g;
  // Switching Ones and Twos off moves Down's first open field to Threes and removes both rows from
  // every column.
  g.game().RowLabelClick(kOnes);
  g.game().RowLabelClick(kTwos);
  auto open = OpenFields(g.state());
  EXPECT_TRUE(open.count(FieldIndex(kDown, kThrees)));
  EXPECT_TRUE(open.count(FieldIndex(kUp, kDorv)));
  EXPECT_FALSE(open.count(FieldIndex(kFree, kOnes)));
  EXPECT_FALSE(open.count(FieldIndex(kAnnounce, kTwos)));
  g.game().RowLabelClick(kDorv);
  open = OpenFields(g.state());
  EXPECT_TRUE(open.count(FieldIndex(kUp, kPoker)));
  // Three rows off leave 10 of 13, and four columns give 40 fields.
  EXPECT_EQ(g.state().ActiveRowCount, 10);
  EXPECT_EQ(g.state().ActiveFieldCount(), 40);
}

TEST(OpenFields, WrittenFieldsMoveDownAndUpOn) {
  ScriptedGame g;
  GameState& s = g.state();
  s.Sheet(2).FieldWritten[FieldIndex(kDown, kOnes)] = true;
  s.Sheet(2).FieldWritten[FieldIndex(kUp, kDorv)] = true;
  s.Sheet(2).FieldWritten[FieldIndex(kFree, kMax)] = true;
  // Marks written straight onto the sheet take effect only after ComputeOpenFields runs.
  g.game().ComputeOpenFields();
  const auto open = OpenFields(s, 2);
  // A written Down field opens the row below it, and a written Up field opens the row above.
  EXPECT_TRUE(open.count(FieldIndex(kDown, kTwos)));
  EXPECT_TRUE(open.count(FieldIndex(kUp, kPoker)));
  EXPECT_FALSE(open.count(FieldIndex(kFree, kMax)));
  EXPECT_TRUE(OpenFields(s, 1).count(FieldIndex(kDown, kOnes)));  // the other sheets are their own
}

TEST(TableDefinition, ColumnsOffAndTheLastColumnSwitchesAllOn) {
  ScriptedGame g;
  GameState& s = g.state();
  // Switching two of the four columns off leaves two, and Down's fields stop being open.
  g.game().ColumnHeaderClick(kDown);
  g.game().ColumnHeaderClick(kFree);
  EXPECT_EQ(s.ActiveColumnCount(), 2);
  EXPECT_FALSE(OpenFields(s).count(FieldIndex(kDown, kOnes)));
  g.game().ColumnHeaderClick(kUp);
  // Switching off the last two would leave none, so all four come back on, without a beep.
  g.game().ColumnHeaderClick(kAnnounce);
  EXPECT_EQ(s.ActiveColumnCount(), 4);
  for (bool on : s.ColumnDefined) EXPECT_TRUE(on);
  EXPECT_EQ(g.view().Beeps, 0);
}

TEST(TableDefinition, RowsOffLeaveSum2AtZero) {
  ScriptedGame g;
  // With Ones, Min and Max off no column can write them, so sum2, which needs all three, stays 0.
  for (int r : {kOnes, kMin, kMax}) g.game().RowLabelClick(r);
  const auto open = OpenFields(g.state());
  for (int c = 0; c < kColumns; ++c)
    for (int r : {kOnes, kMin, kMax}) EXPECT_FALSE(open.count(FieldIndex(c, r)));
}

TEST(TableDefinition, SwitchesAreLockedOutsideTheDefinitionPhase) {
  ScriptedGame g;
  Game& game = g.game();
  GameState& s = g.state();

  // In network play the column switch is locked and only beeps.
  s.Network.NetworkPlay = true;
  game.ColumnHeaderClick(kUp);
  EXPECT_EQ(g.view().Beeps, 1);
  s.Network.NetworkPlay = false;

  game.RowLabelClick(13);  // a sum label
  EXPECT_EQ(g.view().Beeps, 2);

  // A stored best result on show occupies player 1's sheet.
  s.Sheet(1).FieldWritten[FieldIndex(kDown, kOnes)] = true;
  game.RowLabelClick(kTwos);
  EXPECT_EQ(g.view().Beeps, 3);
  s.Sheet(1).FieldWritten[FieldIndex(kDown, kOnes)] = false;

  // After the first roll the game is under way, so both the row click and the column click beep
  // and change nothing.
  g.Queue({1, 2, 3, 4, 5});
  game.RollDice();
  game.RowLabelClick(kTwos);
  game.ColumnHeaderClick(kUp);
  EXPECT_EQ(g.view().Beeps, 5);
  EXPECT_EQ(s.RowState[kTwos], 0);
  EXPECT_TRUE(s.ColumnDefined[kUp]);

  game.NewGameReset();  // the definition survives a new game and may be changed again
  game.RowLabelClick(kTwos);
  // RowState 1 marks the row as switched off, so this click was taken.
  EXPECT_EQ(s.RowState[kTwos], 1);
}

TEST(TableDefinition, AllRowsOffCannotBePlayed) {
  ScriptedGame g;
  // With every row off there is nothing to write, so the roll is refused and no throw is counted.
  for (int r = 0; r < kRows; ++r) g.game().RowLabelClick(r);
  g.game().RollDice();
  EXPECT_EQ(g.view().Beeps, 1);
  EXPECT_EQ(g.state().ThrowNumber, 0);
}

}  // namespace
}  // namespace zokdorv
