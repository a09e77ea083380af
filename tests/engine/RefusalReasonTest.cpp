// Every refused click or roll beeps once and names its reason, and the refusal changes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/RecordingView.h"

namespace zokdorv {
namespace {

using testing::ScriptedGame;

struct Table {
  ScriptedGame g;
  Game& game = g.game();
  GameState& s = g.state();

  void Players(const std::string& types) { g.SetPlayers(types); }
  void Roll(const std::vector<int>& dice) { g.Roll(dice); }
  void Left(int column, int row) { game.FieldClick(FieldIndex(column, row), MouseButton::Left, false); }
  void CtrlLeft(int column, int row) { game.FieldClick(FieldIndex(column, row), MouseButton::Left, true); }
  void Right(int column, int row) { game.FieldClick(FieldIndex(column, row), MouseButton::Right, false); }
  // One field per player: the free column's Sixes.
  void OneFieldTable() {
    for (int r = kOnes; r < kRows; ++r)
      if (r != kSixes) game.RowLabelClick(r);
    for (int c : {kDown, kUp, kAnnounce}) game.ColumnHeaderClick(c);
  }
};

struct RefusalCase {
  const char* name;
  std::function<void(Table&)> arrange;  // accepted steps that set the scene
  std::function<void(Table&)> act;      // the refused step
  RefusalReason reason;
};

class RefusalReasonTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalReasonTest, BeepsOnceNamesTheReasonAndChangesNothing) {
  const RefusalCase& c = GetParam();
  Table t;
  t.Players("H");
  c.arrange(t);
  ASSERT_EQ(t.g.view().Beeps, 0) << "the scene itself was refused";
  ASSERT_TRUE(t.g.view().Refusals.empty());
  const auto writes = t.g.view().Writes.size();
  const auto held = t.s.Held;
  const auto announced = t.s.AnnouncedField;
  const auto throwNumber = t.s.ThrowNumber;
  const auto rows = t.s.RowState;
  const auto columns = t.s.ColumnDefined;

  c.act(t);

  EXPECT_EQ(t.g.view().Beeps, 1);
  ASSERT_EQ(t.g.view().Refusals.size(), 1u);
  EXPECT_EQ(t.g.view().Refusals[0], c.reason);
  EXPECT_EQ(t.g.view().Writes.size(), writes);
  EXPECT_EQ(t.s.Held, held);
  EXPECT_EQ(t.s.AnnouncedField, announced);
  EXPECT_EQ(t.s.ThrowNumber, throwNumber);
  EXPECT_EQ(t.s.RowState, rows);
  EXPECT_EQ(t.s.ColumnDefined, columns);
}

using R = RefusalReason;
void Nothing(Table&) {}

const RefusalCase kCases[] = {
    // Rolls.
    {"NoRowInPlay", [](Table& t) { for (int r = kOnes; r < kRows; ++r) t.game.RowLabelClick(r); },
     [](Table& t) { t.Roll({}); }, R::NoFieldInPlay},
    {"FourthThrow", [](Table& t) { t.Roll({1, 2, 3, 4, 6}); t.Roll({1, 2, 3, 4, 6}); t.Roll({1, 2, 3, 4, 6}); },
     [](Table& t) { t.Roll({}); }, R::WriteBeforeRolling},
    // Dice.
    {"DieBeforeTheFirstThrow", Nothing, [](Table& t) { t.game.DieClick(0); }, R::NotThrownYet},
    {"SixthDieOfFive", [](Table& t) { t.Roll({1, 2, 3, 4, 6}); }, [](Table& t) { t.game.DieClick(5); },
     R::NoSuchDie},
    {"DieOfAComputer", [](Table& t) { t.Players("CH"); t.Roll({1, 2, 3, 4, 6}); },
     [](Table& t) { t.game.DieClick(0); }, R::ComputerOnTurn},
    {"DieAfterTheWrite", [](Table& t) { t.Roll({6, 6, 6, 2, 3}); t.Left(kFree, kSixes); },
     [](Table& t) { t.game.DieClick(0); }, R::TurnAlreadyWritten},
    {"DieAfterTheGame", [](Table& t) { t.OneFieldTable(); t.Roll({6, 6, 6, 2, 3}); t.Left(kFree, kSixes); },
     [](Table& t) { t.game.DieClick(0); }, R::GameIsOver},
    {"DieOfAnotherMachinesSeat",
     [](Table& t) {
       t.Roll({6, 6, 6, 2, 3});
       t.s.Network.NetworkPlay = true;
       t.s.Controls.RollButtonVisible = false;
     },
     [](Table& t) { t.game.DieClick(0); }, R::NotYourTurn},
    // Fields: whose turn, and when.
    {"FieldBeforeTheFirstThrow", Nothing, [](Table& t) { t.Left(kFree, kSixes); }, R::NotThrownYet},
    {"FieldOfAComputer", [](Table& t) { t.Players("CH"); t.Roll({1, 2, 3, 4, 6}); },
     [](Table& t) { t.Left(kFree, kSixes); }, R::ComputerOnTurn},
    {"FieldOfAnotherMachinesSeat",
     [](Table& t) {
       t.Roll({6, 6, 6, 2, 3});
       t.s.Network.NetworkPlay = true;
       t.s.Controls.RollButtonVisible = false;
     },
     [](Table& t) { t.Left(kFree, kSixes); }, R::NotYourTurn},
    {"FieldAfterATestRun", [](Table& t) { t.Roll({6, 6, 6, 2, 3}); t.s.RoundsToPlay = 25; },
     [](Table& t) { t.Left(kFree, kSixes); }, R::TestRunPlays},
    {"SecondWriteOfATurn", [](Table& t) { t.Roll({6, 6, 6, 2, 3}); t.Left(kFree, kSixes); },
     [](Table& t) { t.CtrlLeft(kFree, kFives); }, R::TurnAlreadyWritten},
    // Fields: the column rules.
    {"WrittenField", [](Table& t) { t.Roll({6, 6, 6, 2, 3}); t.Left(kFree, kSixes); t.Roll({6, 6, 6, 2, 3}); },
     [](Table& t) { t.CtrlLeft(kFree, kSixes); }, R::FieldAlreadyWritten},
    {"SwitchedOffRow", [](Table& t) { t.game.RowLabelClick(kTwos); t.Roll({2, 2, 2, 2, 3}); },
     [](Table& t) { t.CtrlLeft(kFree, kTwos); }, R::FieldNotInPlay},
    {"SwitchedOffColumn", [](Table& t) { t.game.ColumnHeaderClick(kFree); t.Roll({2, 2, 2, 2, 3}); },
     [](Table& t) { t.CtrlLeft(kFree, kTwos); }, R::FieldNotInPlay},
    {"DownColumnBelowItsTop", [](Table& t) { t.Roll({2, 2, 2, 2, 3}); },
     [](Table& t) { t.CtrlLeft(kDown, kTwos); }, R::DownColumnOrder},
    {"UpColumnAboveItsBottom", [](Table& t) { t.Roll({1, 1, 1, 1, 3}); },
     [](Table& t) { t.CtrlLeft(kUp, kOnes); }, R::UpColumnOrder},
    // Announcements.
    {"AnnounceAtTheSecondThrow", [](Table& t) { t.Roll({5, 5, 5, 1, 2}); t.Roll({5, 5, 5, 1, 2}); },
     [](Table& t) { t.Right(kAnnounce, kFives); }, R::AnnounceAtFirstThrowOnly},
    {"AnnounceOutsideTheAnnounceColumn", [](Table& t) { t.Roll({5, 5, 5, 1, 2}); },
     [](Table& t) { t.Right(kFree, kFives); }, R::AnnounceInAnnounceColumnOnly},
    {"OtherFieldThanTheAnnounced", [](Table& t) { t.Roll({5, 5, 5, 1, 2}); t.Right(kAnnounce, kFives); },
     [](Table& t) { t.Left(kFree, kFives); }, R::AnnouncedFieldFirst},
    {"CtrlOnOtherFieldThanTheAnnounced", [](Table& t) { t.Roll({5, 5, 5, 1, 2}); t.Right(kAnnounce, kFives); },
     [](Table& t) { t.CtrlLeft(kAnnounce, kSixes); }, R::AnnouncedFieldFirst},
    {"UnannouncedAnnounceField", [](Table& t) { t.Roll({6, 6, 6, 6, 6}); },
     [](Table& t) { t.Left(kAnnounce, kSixes); }, R::AnnounceBeforeWriting},
    // What the dice give.
    {"TripleWithoutThree", [](Table& t) { t.Roll({1, 1, 3, 4, 4}); }, [](Table& t) { t.Left(kFree, kTriple); },
     R::DiceDoNotMakeField},
    {"MaxOfFifteen", [](Table& t) { t.Roll({3, 3, 3, 3, 3}); }, [](Table& t) { t.Left(kFree, kMax); },
     R::MaxNeedsSixteen},
    {"MinOfSixteen", [](Table& t) { t.Roll({3, 3, 3, 3, 4}); }, [](Table& t) { t.Left(kFree, kMin); },
     R::MinNeedsFifteenOrLess},
    {"ASingleOne", [](Table& t) { t.Roll({1, 3, 3, 4, 4}); }, [](Table& t) { t.Left(kFree, kOnes); },
     R::OnesNeedTwo},
    // The table definition.
    {"RowDuringAGame", [](Table& t) { t.Roll({1, 3, 3, 4, 4}); }, [](Table& t) { t.game.RowLabelClick(kTwos); },
     R::TableFixedDuringGame},
    {"ColumnDuringAGame", [](Table& t) { t.Roll({1, 3, 3, 4, 4}); },
     [](Table& t) { t.game.ColumnHeaderClick(kUp); }, R::TableFixedDuringGame},
    {"RowUnderABestResult", [](Table& t) { t.s.Sheet(1).FieldWritten[FieldIndex(kDown, kOnes)] = true; },
     [](Table& t) { t.game.RowLabelClick(kTwos); }, R::BestResultOnShow},
    {"ColumnInNetworkPlay", [](Table& t) { t.s.Network.NetworkMode = 2; },
     [](Table& t) { t.game.ColumnHeaderClick(kUp); }, R::TableFixedInNetworkPlay},
};

INSTANTIATE_TEST_SUITE_P(Refusals, RefusalReasonTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// The same clicks without the fault are taken: the reasons above come from the rule, not the scene.
TEST(RefusalReasonTest, TheSameClicksWithoutTheFaultAreTaken) {
  Table t;
  t.Players("H");
  t.Roll({5, 5, 5, 1, 2});
  t.Right(kAnnounce, kFives);
  t.Left(kAnnounce, kFives);
  t.Roll({3, 3, 3, 3, 4});
  t.Left(kFree, kMax);
  t.Roll({3, 3, 3, 3, 3});
  t.Left(kFree, kMin);
  t.Roll({1, 1, 3, 4, 4});
  t.Left(kFree, kOnes);
  t.Roll({1, 1, 1, 1, 1});
  t.CtrlLeft(kDown, kOnes);
  t.Roll({6, 6, 6, 6, 6});
  t.Left(kUp, kDorv);
  EXPECT_EQ(t.g.view().Beeps, 0);
  EXPECT_TRUE(t.g.view().Refusals.empty());
  EXPECT_EQ(t.g.view().Writes.size(), 6u);
}

}  // namespace
}  // namespace zokdorv
