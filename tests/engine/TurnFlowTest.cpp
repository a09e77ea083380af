// A game driven by clicks: rolls, holds, announcements, writes, refusals, the end of a game.
#include <gtest/gtest.h>

#include <string>

#include "support/RecordingView.h"

namespace zokdorv {
namespace {

using testing::ScriptedGame;
using testing::Write;

constexpr int kFreeMax = FieldIndex(kFree, kMax);
constexpr int kFreeMin = FieldIndex(kFree, kMin);
constexpr int kFreeTriple = FieldIndex(kFree, kTriple);
constexpr int kFreeSixes = FieldIndex(kFree, kSixes);
constexpr int kAnnounceMax = FieldIndex(kAnnounce, kMax);
constexpr int kAnnounceFives = FieldIndex(kAnnounce, kFives);
constexpr int kAnnounceSixes = FieldIndex(kAnnounce, kSixes);

// Fixture shared by the turn tests; g is declared first so that the game and state references bind
// to an already built ScriptedGame.
class TurnFlowTest : public ::testing::Test {
 protected:
  ScriptedGame g;
  Game& game = g.game();
  GameState& s = g.state();

  void Players(const std::string& types) { g.SetPlayers(types); }
  void Roll(const std::vector<int>& dice) { g.Roll(dice); }
  // view() is reached through const_cast so that this const helper can read the beep count.
  int Beeps() const { return const_cast<ScriptedGame&>(g).view().Beeps; }
  const std::vector<Write>& Writes() { return g.view().Writes; }
  // The last FieldClick argument is the Ctrl key; Right announces, and Ctrl with Left writes
  // fields the guards would otherwise refuse.
  void Left(int field) { game.FieldClick(field, MouseButton::Left, false); }
  void CtrlLeft(int field) { game.FieldClick(field, MouseButton::Left, true); }
  void Right(int field) { game.FieldClick(field, MouseButton::Right, false); }
};

TEST_F(TurnFlowTest, HumanMustWriteAfterTheLastThrowThenTheTurnPasses) {
  Players("HH");
  // Each Roll counts one throw; player 1's turn starts and the players frame is hidden.
  Roll({1, 2, 3, 4, 6});
  EXPECT_EQ(s.CurrentPlayer, 1);
  EXPECT_EQ(s.ThrowNumber, 1);
  EXPECT_FALSE(s.Controls.PlayersFrameVisible);
  Roll({1, 2, 3, 4, 6});
  Roll({6, 6, 6, 2, 3});
  EXPECT_EQ(s.ThrowNumber, 3);
  Roll({});  // no die may be thrown: a fourth throw is refused
  EXPECT_EQ(Beeps(), 1);
  EXPECT_EQ(s.ThrowNumber, 3);
  // The button stays enabled after the refused fourth throw; the beep is the only effect.
  EXPECT_TRUE(s.Controls.RollButtonEnabled);

  Left(kFreeSixes);
  ASSERT_EQ(Writes().size(), 1u);
  // A Write holds player, throw number, field and value: player 1 wrote three sixes, 18, at throw
  // 3.
  EXPECT_EQ(Writes()[0], (Write{1, 3, kFreeSixes, 18}));
  EXPECT_EQ(s.PlayerTotal[0], 18);
  // After a write the next roll hands the turn to player 2 at throw 1.
  Roll({1, 1, 1, 1, 1});
  EXPECT_EQ(s.CurrentPlayer, 2);
  EXPECT_EQ(s.ThrowNumber, 1);
}

TEST_F(TurnFlowTest, OnePlayerStartsANewTurnAfterEveryWrite) {
  Players("H");
  Roll({6, 6, 6, 2, 3});
  Left(kFreeSixes);
  // With one player the roll after a write starts that player's next turn and clears TurnWritten.
  Roll({1, 2, 3, 4, 5});
  EXPECT_EQ(s.CurrentPlayer, 1);
  EXPECT_EQ(s.ThrowNumber, 1);
  EXPECT_FALSE(s.TurnWritten);
}

TEST_F(TurnFlowTest, HeldDiceKeepTheirFacesAndAreReleasedByTheNextTurn) {
  Players("HH");
  Roll({6, 5, 4, 3, 2});
  // DieClick toggles a hold: die 0 is held, and die 1 is held and then released.
  game.DieClick(0);
  game.DieClick(1);
  game.DieClick(1);  // released again
  EXPECT_EQ(s.Held[0], 1);
  EXPECT_EQ(s.Held[1], 0);
  // Roll supplies faces only for dice not held: four faces fill dice 1 to 4 while die 0 keeps its
  // 6.
  Roll({1, 1, 1, 1});
  EXPECT_EQ(s.Dice[0], 6);
  EXPECT_EQ(s.Dice[1], 1);
  EXPECT_EQ(g.view().Sounds.back(), kSoundDiceThrown);
  CtrlLeft(kFreeTriple);
  game.DieClick(2);  // after the write the dice are not the player's any more
  EXPECT_EQ(Beeps(), 1);
  // The next turn's roll releases every hold, so five faces are given and die 0 changes.
  Roll({2, 2, 2, 2, 2});
  EXPECT_EQ(s.Held[0], 0);
  EXPECT_EQ(s.Dice[0], 2);
}

TEST_F(TurnFlowTest, AnnouncingWithTheRightButton) {
  Players("H");
  Roll({5, 5, 5, 1, 2});
  // Announcing takes the right button on an Announce field at the first throw.
  Right(kAnnounceFives);
  EXPECT_EQ(s.AnnouncedField, kAnnounceFives);
  Right(kAnnounceSixes);  // another field while one is announced: only the sound
  EXPECT_EQ(s.AnnouncedField, kAnnounceFives);
  Right(kAnnounceFives);  // the same field again cancels
  EXPECT_EQ(s.AnnouncedField, kNoField);
  Right(kAnnounceFives);
  EXPECT_EQ(Beeps(), 0);
  // Each of the four right clicks plays the announce sound, including the one that changed
  // nothing.
  EXPECT_EQ(std::count(g.view().Sounds.begin(), g.view().Sounds.end(), kSoundAnnounce), 4);

  Right(kFreeSixes);  // right button outside the announce column
  EXPECT_EQ(Beeps(), 1);
  Left(kFreeSixes);  // another field than the announced one
  // Ctrl does not get round an announcement either: two beeps and no write.
  CtrlLeft(kFreeSixes);
  EXPECT_EQ(Beeps(), 3);
  EXPECT_TRUE(Writes().empty());

  // Holding the three fives and throwing two more fives gives five fives, written as 25 at throw 2
  // in the announced field.
  for (int die : {0, 1, 2}) game.DieClick(die);
  Roll({5, 5});
  Right(kAnnounceSixes);  // no announcing after the first throw
  EXPECT_EQ(Beeps(), 4);
  Left(kAnnounceFives);
  ASSERT_EQ(Writes().size(), 1u);
  EXPECT_EQ(Writes()[0], (Write{1, 2, kAnnounceFives, 25}));
}

TEST_F(TurnFlowTest, CtrlCrossesOutAnUnannouncedAnnounceField) {
  Players("H");
  Roll({6, 6, 6, 6, 6});
  Roll({6, 6, 6, 6, 6});
  Left(kAnnounceSixes);  // not announced: worth nothing, so a plain click beeps
  EXPECT_EQ(Beeps(), 1);
  // Ctrl writes the unannounced field as 0.
  CtrlLeft(kAnnounceSixes);
  ASSERT_EQ(Writes().size(), 1u);
  EXPECT_EQ(Writes()[0].Value, 0);
  EXPECT_TRUE(s.Sheet(1).FieldWritten[kAnnounceSixes]);
}

// One click after a single throw; announce right-clicks the field first, and ctrl sets the Ctrl
// flag of the left click.
struct GuardCase {
  const char* name;
  std::vector<int> dice;
  int field;
  bool announce;  // announce the field at the first throw
  bool ctrl;
  int written;    // -1: the click beeps
};

// Joins the fixture with value parameters, so each case gets a fresh game and view.
class PoorEntryTest : public TurnFlowTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(PoorEntryTest, GuardsOrWrites) {
  const GuardCase& c = GetParam();
  Players("H");
  Roll(c.dice);
  if (c.announce) Right(c.field);
  game.FieldClick(c.field, MouseButton::Left, c.ctrl);
  if (c.written < 0) {
    EXPECT_EQ(Beeps(), 1) << c.name;
    EXPECT_TRUE(Writes().empty()) << c.name;
  } else {
    ASSERT_EQ(Writes().size(), 1u) << c.name;
    EXPECT_EQ(Writes()[0].Value, c.written) << c.name;
  }
}

// The cases trace the guards. A Max of 15 and a Min of 16 beep unless the field is announced or
// Ctrl is held, while a Max of 16 and a Min of 15 are written. Ones needs at least two ones and
// Triple three equal dice, or else Ctrl writes 0. A Down field not yet open beeps even with Ctrl.
INSTANTIATE_TEST_SUITE_P(
    Clicks, PoorEntryTest,
    ::testing::Values(GuardCase{"Max of 15", {3, 3, 3, 3, 3}, kFreeMax, false, false, -1},
                      GuardCase{"Max of 15 announced", {3, 3, 3, 3, 3}, kAnnounceMax, true, false, 15},
                      GuardCase{"Max of 15 with Ctrl", {3, 3, 3, 3, 3}, kFreeMax, false, true, 15},
                      GuardCase{"Max of 14 with Ctrl", {2, 3, 3, 3, 3}, kFreeMax, false, true, 14},
                      GuardCase{"Max of 16", {3, 3, 3, 3, 4}, kFreeMax, false, false, 16},
                      GuardCase{"Min of 16", {3, 3, 3, 3, 4}, kFreeMin, false, false, -1},
                      GuardCase{"Min of 15", {3, 3, 3, 3, 3}, kFreeMin, false, false, 15},
                      GuardCase{"a single one", {1, 3, 3, 4, 4}, kFreeOnes, false, false, -1},
                      GuardCase{"no one at all", {2, 3, 3, 4, 4}, kFreeOnes, false, false, -1},
                      GuardCase{"no one with Ctrl", {2, 3, 3, 4, 4}, kFreeOnes, false, true, 0},
                      GuardCase{"two ones", {1, 1, 3, 4, 4}, kFreeOnes, false, false, 2},
                      GuardCase{"Triple without three", {1, 1, 3, 4, 4}, kFreeTriple, false, false, -1},
                      GuardCase{"Triple without three, Ctrl", {1, 1, 3, 4, 4}, kFreeTriple, false, true, 0},
                      GuardCase{"closed down field", {1, 1, 1, 1, 1}, FieldIndex(kDown, kTwos), false, true, -1}));

TEST_F(TurnFlowTest, ClicksOutOfTurnAreRefused) {
  Players("HH");
  Left(kFreeSixes);  // before the first roll
  EXPECT_EQ(Beeps(), 1);
  Roll({6, 6, 6, 2, 3});
  // With player 2's sheet shown while player 1 is on turn, a field click brings a notice instead
  // of a beep.
  game.ShowSheet(2);
  Left(kFreeSixes);
  ASSERT_EQ(g.view().Notices.size(), 1u);
  EXPECT_EQ(g.view().Notices[0], Notice::ViewCurrentPlayerFirst);
  EXPECT_EQ(Beeps(), 1);
  game.ShowSheet(1);
  Left(kFreeSixes);
  Left(kFreeMax);  // a second write in the same turn
  EXPECT_EQ(Beeps(), 2);
  EXPECT_EQ(Writes().size(), 1u);
}

TEST_F(TurnFlowTest, ComputerOnTurnRefusesClicksAndDice) {
  Players("CH");
  // Queue sets the faces the next throw uses.
  g.Queue({1, 2, 3, 4, 6});
  game.RollDice();  // without the auto options the computer throws once and waits
  EXPECT_EQ(s.CurrentPlayer, 1);
  // While the computer is on turn, a field click and a die click each beep.
  Left(kFreeSixes);
  game.DieClick(0);
  EXPECT_EQ(Beeps(), 2);
}

TEST_F(TurnFlowTest, AutoNextPlaysComputersUntilAHumanIsOnTurn) {
  // A seeded dice source makes the computers' throws repeatable; it is passed by pointer and lives
  // until the test ends.
  SeededDiceSource dice(7);
  game.SetDiceSource(&dice);
  Players("CCH");
  s.ComputerAutoNext = true;
  // With auto next, one roll plays each computer's turn in order, one write each, and stops at the
  // human's first throw.
  game.RollDice();
  EXPECT_EQ(s.CurrentPlayer, 3);
  EXPECT_EQ(s.ThrowNumber, 1);
  ASSERT_EQ(Writes().size(), 2u);
  EXPECT_EQ(Writes()[0].Player, 1);
  EXPECT_EQ(Writes()[1].Player, 2);
}

TEST_F(TurnFlowTest, AutoThrowPlaysOneComputerTurnOnly) {
  SeededDiceSource dice(3);
  game.SetDiceSource(&dice);
  Players("CC");
  s.ComputerAutoThrow = true;
  // Auto throw finishes only the turn just begun: one write, with player 1 still on turn and
  // TurnWritten set.
  game.RollDice();
  ASSERT_EQ(Writes().size(), 1u);
  EXPECT_EQ(s.CurrentPlayer, 1);
  EXPECT_TRUE(s.TurnWritten);
}

TEST_F(TurnFlowTest, ShortTableEndsAfterItsFieldsAndRecordsNothing) {
  SeededDiceSource dice(11);
  game.SetDiceSource(&dice);
  Players("CCC");
  // Five rows and two columns off leave 8 rows in Down and Announce: 16 fields per player, 48 for
  // three players.
  for (int r = kTwos; r <= kSixes; ++r) game.RowLabelClick(r);
  game.ColumnHeaderClick(kUp);
  game.ColumnHeaderClick(kFree);
  EXPECT_EQ(s.ActiveFieldCount(), 16);
  s.ComputerAutoNext = true;
  // One roll with auto next plays the whole game out.
  game.RollDice();
  EXPECT_TRUE(s.GameOver);
  EXPECT_EQ(s.FieldsWritten, 48);
  EXPECT_EQ(Writes().size(), 48u);
  EXPECT_EQ(g.view().GamesEnded, 1);
  // A game on a reduced table goes neither into the statistics nor into the best results.
  EXPECT_FALSE(g.view().LastRecordStatistics);
  EXPECT_FALSE(g.view().LastRecordBestResults);
  EXPECT_FALSE(s.Controls.RollButtonVisible);
  for (const Write& w : Writes()) {
    EXPECT_NE(ColumnOf(w.Field), kUp);
    EXPECT_FALSE(RowOf(w.Field) >= kTwos && RowOf(w.Field) <= kSixes);
  }
}

TEST_F(TurnFlowTest, FullTableGameEndsWithLeadersAndRecordsResults) {
  SeededDiceSource dice(5);
  game.SetDiceSource(&dice);
  Players("CC");
  s.ComputerAutoNext = true;
  game.RollDice();
  ASSERT_TRUE(s.GameOver);
  // A full table has 13 rows in 4 columns, 52 fields for each of the two players.
  EXPECT_EQ(s.FieldsWritten, 104);
  EXPECT_TRUE(g.view().LastRecordStatistics);
  EXPECT_TRUE(g.view().LastRecordBestResults);
  EXPECT_EQ(g.view().Sounds.back(), kSoundGameOver);
  const int top = std::max(s.PlayerTotal[0], s.PlayerTotal[1]);
  // HotList holds player numbers from 1, best first, while PlayerTotal is indexed from 0.
  EXPECT_EQ(s.PlayerTotal[s.HotList[0] - 1], top);
  for (int p = 1; p <= 2; ++p) EXPECT_EQ(s.IsLeader[p - 1], s.PlayerTotal[p - 1] == top ? 1 : 0);
  game.RollDice();  // nothing more to throw
  EXPECT_EQ(s.FieldsWritten, 104);
}

TEST_F(TurnFlowTest, HotListSortsByExchangeAndMarksEveryLeader) {
  Players("HHHH");
  // Totals are indexed by player minus one; the fifth slot stays unused with four players.
  s.PlayerTotal = {100, 200, 200, 300, 0};
  game.UpdateHotList();
  // Tied players 2 and 3 come out as 3 then 2, and the empty slot's HotList entry is 0.
  EXPECT_EQ((std::array<int, 5>{4, 3, 2, 1, 0}), s.HotList);
  EXPECT_EQ((std::array<std::uint8_t, 5>{0, 0, 0, 1, 0}), s.IsLeader);
  s.PlayerTotal = {300, 200, 300, 100, 0};
  game.UpdateHotList();
  // Every player with the top total is a leader, so a tie gives two.
  EXPECT_EQ((std::array<std::uint8_t, 5>{1, 0, 1, 0, 0}), s.IsLeader);
}

TEST_F(TurnFlowTest, NewGameOnAClientOfDirectPlayIsRefused) {
  Players("HH");
  Roll({1, 2, 3, 4, 5});
  // A client in direct play with two machines connected may not start a new game: a notice appears
  // and the game goes on.
  s.Network.NetworkPlay = true;
  s.Network.IsServer = false;
  s.Network.ConnectedCount = 2;
  game.NewGameCommand();
  ASSERT_EQ(g.view().Notices.size(), 1u);
  EXPECT_EQ(g.view().Notices[0], Notice::OnlyServerStartsNewGame);
  EXPECT_TRUE(s.GameStarted);
  // Once the network state is reset, the command starts over: the players frame is back and no
  // throw is counted.
  s.Network = NetworkState{};
  game.NewGameCommand();
  EXPECT_FALSE(s.GameStarted);
  EXPECT_TRUE(s.Controls.PlayersFrameVisible);
  EXPECT_EQ(s.ThrowNumber, 0);
}

TEST_F(TurnFlowTest, NewGameInGameServerPlayGoesByTheServerBox) {
  Players("HH");
  Roll({1, 2, 3, 4, 5});
  // Mode 2 is Game Server play; here IsServer decides who may restart.
  s.Network.NetworkMode = 2;
  s.Network.ConnectedCount = 5;
  s.Network.IsServer = false;
  game.NewGameCommand();
  ASSERT_EQ(g.view().Notices.size(), 1u);
  EXPECT_EQ(g.view().Notices[0], Notice::OnlyServerStartsNewGame);
  EXPECT_TRUE(s.GameStarted);
  // The Game Server's first player has the box ticked: the game restarts.
  s.Network.IsServer = true;
  game.NewGameCommand();
  EXPECT_FALSE(s.GameStarted);
  // The restart by the server adds no second notice.
  EXPECT_EQ(g.view().Notices.size(), 1u);
}

// Another machine's human seat is on turn: its sheet is shown here, but this machine neither
// writes nor holds for it; once this machine offers the roll it may.
TEST_F(TurnFlowTest, NetworkedMachineWritesOnlyWhileItOffersTheRoll) {
  Players("HH");
  Roll({6, 6, 6, 2, 3});
  s.Network.NetworkPlay = true;
  // A hidden roll button marks another machine's seat as on turn, so the field click and the die
  // click each beep.
  s.Controls.RollButtonVisible = false;
  const int beeps = Beeps();
  Left(kFreeSixes);
  game.DieClick(0);
  EXPECT_EQ(Beeps(), beeps + 2);
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(s.Held[0], 0);

  s.Controls.RollButtonVisible = true;
  Left(kFreeSixes);
  ASSERT_EQ(Writes().size(), 1u);
  // The throw number is 1, since this turn had one roll.
  EXPECT_EQ(Writes()[0], (Write{1, 1, kFreeSixes, 18}));
}

// A network game seats the host list's players in the slots; when network play ends, by the
// direct-play tick or by the Game Server, the players defined here come back with their number.
TEST_F(TurnFlowTest, NetworkPlayGivesBackThePlayersDefinedBeforeIt) {
  // Both ways of ending network play run on the same fixture, one after the other.
  const struct {
    const char* how;
    bool directPlay;
    int mode;
  } ways[] = {{"direct play", true, 0}, {"Game Server", false, 2}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    Players("CH");
    s.Players[0].Name = "Computer";
    s.Players[1].Name = "You";
    // A copy of every slot as defined locally, compared after network play ends.
    const auto before = s.Players;

    s.Network.NetworkPlay = way.directPlay;
    s.Network.NetworkMode = way.mode;
    game.NewGameReset();
    game.SelectPlayerCount(3);  // what an approval does
    s.Players[0] = {"Ana", 'H'};
    s.Players[1] = {"Bo", 'H'};
    s.Players[2] = {"Cid", 'C'};
    game.NewGameReset();  // a new game within network play keeps the seated players
    EXPECT_EQ(s.Players[0].Name, "Ana");
    EXPECT_EQ(s.PlayerCount, 3);
    ASSERT_TRUE(s.LocalPlayersKept);
    // While network play lasts, LocalPlayersKept holds the local definition with its checked count
    // of 2.
    EXPECT_EQ(s.LocalPlayersKept->PlayerCountChecked, 2);

    s.Network.NetworkPlay = false;
    s.Network.NetworkMode = 0;
    // With network play off, the reset brings back every slot and both counts and drops the kept
    // copy.
    game.NewGameReset();
    for (int i = 0; i < kPlayerSlots; ++i) {
      EXPECT_EQ(s.Players[i].Name, before[i].Name) << i;
      EXPECT_EQ(s.Players[i].Type, before[i].Type) << i;
    }
    EXPECT_EQ(s.PlayerCount, 2);
    EXPECT_EQ(s.PlayerCountChecked, 2);
    EXPECT_FALSE(s.LocalPlayersKept);
  }
}

}  // namespace
}  // namespace zokdorv
