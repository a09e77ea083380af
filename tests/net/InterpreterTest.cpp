// The message interpreter on a real game: mirrored throws, seats, options, chat, relays, hostile input, roll offer.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Game.h"
#include "net/Interpreter.h"
#include "net/Messages.h"
#include "net/RollOffer.h"
#include "support/RecordingView.h"

namespace zokdorv::net {
namespace {

constexpr std::array<int, 6> kDice{3, 5, 1, 6, 2, 4};
constexpr std::array<int, 6> kHeld{1, 0, 0, 1, 0, 1};  // the sixth pair travels in five-dice games too

// Five dice, three throws, every column and row on; then the "Sum 1" flag.
constexpr std::string_view kAllOn = "10" "1111" "0000000000000" "0";
// Only the Free column, only Ones and Twos: two fields per player, so a game ends quickly.
constexpr std::string_view kTwoFields = "10" "0010" "0011111111111" "0";
constexpr std::string_view kSixDiceThreeThrows = "01" "1111" "0000000000000" "0";

const std::array<std::string, kPlayerSlots> kHostRows{"127.0.0.1 HAna", "127.0.0.2 HBob", "127.0.0.3 HCyd",
                                                      "127.0.0.4 HDan", "127.0.0.5 HEve"};

constexpr int kFreeTwos = FieldIndex(kFree, kTwos);
constexpr int kAnnounced = kFirstAnnounceField + 1;

std::string SeatSet(int seat, int players) {
  std::string batch;
  for (int row = 0; row < kPlayerSlots; ++row)
    batch += ComposeSeat(seat, row, players, row < players ? kHostRows[row] : "");
  return batch;
}

std::string Options(std::string_view flags) { return std::string(kOptionsTag) + std::string(flags) + "|"; }
std::string Roll(int throwNumber, int player0, int field = kNoField) {
  return ComposeRoll(throwNumber, player0, kDice, kHeld, field);
}
std::string Write(int throwNumber, int player0, int field, int value) {
  return ComposeWrite(throwNumber, player0, kDice, kHeld, field, value);
}
// A throw message from its body after the tag, for texts the composer would never produce.
std::string Throw(std::string_view body) { return std::string(kThrowTag) + std::string(body) + "|"; }

struct Relayed {
  int Sender;
  std::string Segment;
  bool Quit;
  bool operator==(const Relayed&) const = default;
};
void PrintTo(const Relayed& r, std::ostream* out) {
  *out << '{' << r.Sender << ", \"" << r.Segment << "\", " << r.Quit << '}';
}

// Everything the interpreter asked of its session, in order per kind.
struct Calls {
  std::vector<std::string> Chat;
  std::vector<int> Dropped;
  std::vector<std::pair<int, std::string>> HostEntries;
  std::vector<std::string> Counts;
  std::vector<std::pair<int, std::string>> Joins;
  std::vector<Relayed> Relays;
  int NewGames = 0, SeatSets = 0, OptionSets = 0, GameServerQuits = 0, Mirrored = 0;
  bool operator==(const Calls&) const = default;
};

void PrintTo(const Calls& c, std::ostream* out) {
  *out << c.Chat.size() << " chat, " << c.Dropped.size() << " dropped, " << c.HostEntries.size() << " entries, "
       << c.Counts.size() << " counts, " << c.Joins.size() << " joins, " << c.Relays.size() << " relays, " << c.NewGames
       << " new games, " << c.SeatSets << " seat sets, " << c.OptionSets << " option sets, " << c.GameServerQuits
       << " Game Server quits, " << c.Mirrored << " throws mirrored";
}

class RecordingHooks : public SessionHooks {
 public:
  bool Server = false;
  bool Panel = false;
  bool IpInChat = false;
  int PlayerNumber = 0;       // on the Game Server
  std::map<int, int> SeatOf;  // connection -> seat; absent: none
  Calls Got;

  bool IsServer() const override { return Server; }
  bool PanelShowing() const override { return Panel; }
  bool ShowIpInChat() const override { return IpInChat; }
  std::string RemoteAddress(int connection) const override { return "127.0.0." + std::to_string(connection); }
  int SeatOfConnection(int connection) const override {
    const auto it = SeatOf.find(connection);
    return it == SeatOf.end() ? -1 : it->second;
  }
  void AppendChat(const std::string& line) override { Got.Chat.push_back(line); }
  void DropPeer(int connection) override { Got.Dropped.push_back(connection); }
  void UpdateHostEntry(int connection, const std::string& entry) override {
    Got.HostEntries.emplace_back(connection, entry);
  }
  void ShowPlayerCount(const std::string& text) override { Got.Counts.push_back(text); }
  void AnnounceJoin(int connection, const std::string& name) override { Got.Joins.emplace_back(connection, name); }
  void Relay(int sender, const std::string& segment, bool quit) override {
    Got.Relays.push_back({sender, segment, quit});
  }
  void NewGameReset() override { ++Got.NewGames; }
  void SeatsComplete() override { ++Got.SeatSets; }
  void OptionsApplied() override { ++Got.OptionSets; }
  void GameServerQuit() override { ++Got.GameServerQuits; }
  int GameServerPlayerNumber() const override { return PlayerNumber; }
  void ThrowMirrored(const ThrowMessage&) override { ++Got.Mirrored; }
};

class PaintingView : public testing::RecordingView {
 public:
  std::vector<std::pair<int, std::uint32_t>> Painted;
  // Runs once in the middle of the next write, where the window runs events.
  std::function<void()> DuringWrite;
  void FieldPainted(int field, std::uint32_t rgb) override { Painted.emplace_back(field, rgb); }
  void FieldStored(int player, int throwNumber, int field, int value) override {
    RecordingView::FieldStored(player, throwNumber, field, value);
    if (auto during = std::exchange(DuringWrite, nullptr)) during();
  }
  void Forget() {
    Painted.clear();
    Sounds.clear();
    Writes.clear();
    GamesEnded = 0;
  }
};

// A client of direct play with two others connected; no computer player (the interpreter never rolls).
class InterpreterTest : public ::testing::Test {
 protected:
  InterpreterTest() {
    s.Network.NetworkPlay = true;
    s.Network.ConnectedCount = 3;
  }

  void Feed(std::string_view batch, int sender = 1) { interpreter.InterpretMessages(sender, batch); }

  // What the server sends a client at approval, then a clean record.
  void JoinGame(int players, int seat, std::string_view options = kAllOn) {
    Feed(SeatSet(seat, players) + Options(options));
    ASSERT_EQ(s.PlayerCount, players);
    hooks.Got = {};
    view.Forget();
  }

  PaintingView view;
  Game game{&view, nullptr, nullptr};
  GameState& s = game.State();
  RecordingHooks hooks;
  Interpreter interpreter{game, hooks};
};

// --- Mirrored throws --------------------------------------------------------------------------

TEST_F(InterpreterTest, RollMirrorsDiceHoldsAndTurnWithTheDiceSound) {
  JoinGame(3, 1);
  Feed(Roll(1, 0));

  EXPECT_EQ(s.Dice, kDice);
  EXPECT_EQ(s.Held, (std::array<std::uint8_t, kMaxDice>{1, 0, 0, 1, 0, 1}));
  EXPECT_EQ(s.CurrentPlayer, 1);
  EXPECT_EQ(s.ThrowNumber, 1);
  EXPECT_TRUE(s.Controls.DiceVisible);
  EXPECT_TRUE(s.Controls.HotListVisible);
  EXPECT_FALSE(s.Controls.PlayersFrameVisible);
  EXPECT_EQ(view.Sounds, std::vector<int>{kSoundDiceThrown});
  EXPECT_TRUE(view.Painted.empty()) << "255 announces nothing";
  EXPECT_TRUE(view.Writes.empty());
  EXPECT_EQ(hooks.Got.Mirrored, 1);
  EXPECT_EQ(hooks.Got.Relays, (std::vector<Relayed>{{1, SplitBatch(Roll(1, 0))[0], false}}));
}

struct PaintCase {
  const char* name;
  std::string segment;  // the second throw of the first player
  int shownPlayer;
  bool fieldWritten;  // the announced field is already written on the current player's sheet
  std::vector<std::pair<int, std::uint32_t>> painted;
};

void PrintTo(const PaintCase& c, std::ostream* out) { *out << c.name; }

class AnnouncedFieldTest : public InterpreterTest, public ::testing::WithParamInterface<PaintCase> {};

TEST_P(AnnouncedFieldTest, IsPaintedOnlyOnTheShownCurrentSheetOfALongEnoughRoll) {
  const PaintCase& c = GetParam();
  JoinGame(2, 1);
  Feed(Roll(1, 0));
  s.ShownPlayer = c.shownPlayer;
  s.Sheet(1).FieldWritten[kAnnounced] = c.fieldWritten;
  view.Forget();

  Feed(c.segment);

  EXPECT_EQ(s.ThrowNumber, 2) << "the roll itself is mirrored in every case";
  EXPECT_EQ(view.Painted, c.painted);
}

INSTANTIATE_TEST_SUITE_P(
    Rolls, AnnouncedFieldTest,
    ::testing::Values(PaintCase{"Unwritten", Roll(2, 0, kAnnounced), 1, false, {{kAnnounced, kColourAnnounced}}},
                      PaintCase{"Written", Roll(2, 0, kAnnounced), 1, true, {{kAnnounced, kColourJustWritten}}},
                      PaintCase{"OtherSheetShown", Roll(2, 0, kAnnounced), 2, false, {}},
                      PaintCase{"NoAnnouncement", Roll(2, 0, kNoField), 1, false, {}},
                      // Cut before the last held flag and the field: 25 characters, the field reads 0.
                      PaintCase{"TwentyFiveCharacters", Throw("200" "31501061204"), 1, false, {}},
                      PaintCase{"TwentySixCharacters", Throw("200" "315010612040"), 1, false, {{0, kColourAnnounced}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterpreterTest, WriteStoresTheReceivedValue) {
  JoinGame(2, 1);
  // The Down column fills from the top: Max (field 7) is open once Ones..Min are written.
  ScoreSheet& sheet = s.Sheet(1);
  for (int field = 0; field < kMax; ++field) {
    sheet.FieldWritten[field] = true;
    sheet.FieldValues[field] = 1;
  }
  s.FieldsWritten = kMax;

  Feed(
      ":sys1KC4920" "210" "315010612040" "07+017|");  // the sum of 3 5 1 6 2

  EXPECT_EQ(sheet.FieldValues[7], 17);
  EXPECT_TRUE(sheet.FieldWritten[7]);
  EXPECT_TRUE(s.TurnWritten);
  EXPECT_EQ(s.FieldsWritten, kMax + 1);
  EXPECT_EQ(s.CurrentPlayer, 1);
  EXPECT_EQ(s.ThrowNumber, 2);
  EXPECT_EQ(view.Writes, (std::vector<testing::Write>{{1, 2, 7, 17}}));
  ASSERT_FALSE(view.Painted.empty());
  EXPECT_EQ(view.Painted.back(), (std::pair<int, std::uint32_t>{7, kColourJustWritten}));
  EXPECT_EQ(view.Sounds, std::vector<int>{kSoundWritten}) << "no dice sound for a write";
  EXPECT_EQ(hooks.Got.Relays.size(), 1u);
}

// The roll offer after each mirrored write, for the local seat of a three-player game.
struct OfferCase {
  int localSeat;
  std::vector<bool> offeredAfter;  // after the writes of seats 0, 1, 2, 0, 1
};

void PrintTo(const OfferCase& c, std::ostream* out) { *out << "local seat " << c.localSeat; }

class WriteOfferTest : public InterpreterTest, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(WriteOfferTest, NextSeatIsOfferedTheRollAndTheLastMirroredFieldEndsTheGame) {
  JoinGame(3, GetParam().localSeat, kTwoFields);
  const int writers[] = {0, 1, 2, 0, 1, 2};
  for (int i = 0; i < 5; ++i) {
    const int field = i < 3 ? kFreeOnes : kFreeTwos;
    Feed(Write(1, writers[i], field, i < 3 ? 1 : 2));  // what 3 5 1 6 2 give
    ASSERT_TRUE(s.Sheet(writers[i] + 1).FieldWritten[field]) << "write " << i;
    EXPECT_EQ(s.Controls.RollButtonVisible, GetParam().offeredAfter[i]) << "write " << i;
    EXPECT_FALSE(s.GameOver) << "write " << i;
  }
  EXPECT_EQ(view.GamesEnded, 0);

  // Everyone else left: the rule alone would offer the roll, but the game is over.
  s.Network.ConnectedCount = 1;
  Feed(Write(1, 2, kFreeTwos, 2));
  EXPECT_TRUE(s.GameOver);
  EXPECT_EQ(view.GamesEnded, 1);
  EXPECT_EQ(s.FieldsWritten, 6);
  ASSERT_FALSE(view.Sounds.empty());
  EXPECT_EQ(view.Sounds.back(), kSoundGameOver);
  EXPECT_TRUE(RollOfferRule(s, s.CurrentPlayer % s.PlayerCount));
  EXPECT_FALSE(s.Controls.RollButtonVisible);
}

INSTANTIATE_TEST_SUITE_P(Seats, WriteOfferTest,
                         ::testing::Values(OfferCase{0, {false, false, true, false, false}},
                                           OfferCase{1, {true, false, false, true, false}},
                                           OfferCase{2, {false, true, false, false, true}}));

TEST_F(InterpreterTest, ServerAcceptsAndRelaysAThrowForTheSeatTheConnectionPlays) {
  JoinGame(3, 0);
  Feed(Write(1, 0, kFreeOnes, 1));
  hooks.Server = true;
  hooks.SeatOf = {{1, 1}, {2, 2}};
  hooks.Got = {};

  Feed(Roll(1, 1), 1);

  EXPECT_EQ(s.CurrentPlayer, 2);
  EXPECT_EQ(hooks.Got.Mirrored, 1);
  EXPECT_EQ(hooks.Got.Relays, (std::vector<Relayed>{{1, SplitBatch(Roll(1, 1))[0], false}}));
}

TEST_F(InterpreterTest, ThrowsWhileThePanelShowsAreIgnoredButRelayed) {
  JoinGame(2, 1);
  hooks.Panel = true;
  Feed(Roll(1, 0) + "Ana:hi|");

  EXPECT_EQ(s.ThrowNumber, 0);
  EXPECT_EQ(s.CurrentPlayer, 2);
  EXPECT_EQ(hooks.Got.Mirrored, 0);
  EXPECT_EQ(hooks.Got.Chat, std::vector<std::string>{"Ana:hi"});
  EXPECT_EQ(hooks.Got.Relays.size(), 2u);
}

// --- Hostile throws and server-only messages ------------------------------------------------

// What a dropped message must leave alone.
struct Snapshot {
  std::array<std::array<std::int16_t, kFields>, kPlayerSlots> Values;
  std::array<std::array<bool, kFields>, kPlayerSlots> Written;
  int CurrentPlayer, ThrowNumber, FieldsWritten, PlayerCount, ThrowsPerTurn, SeatMessageCount, LocalSeat;
  bool TurnWritten, GameOver, TableEditable;
  std::array<int, kMaxDice> Dice;
  std::array<std::uint8_t, kMaxDice> Held;
  std::array<std::string, kPlayerSlots> PlayerRows;
  std::array<bool, kColumns> ColumnDefined;
  std::array<std::uint8_t, kRows> RowState;
  bool operator==(const Snapshot&) const = default;

  explicit Snapshot(const GameState& s)
      : CurrentPlayer(s.CurrentPlayer),
        ThrowNumber(s.ThrowNumber),
        FieldsWritten(s.FieldsWritten),
        PlayerCount(s.PlayerCount),
        ThrowsPerTurn(s.ThrowsPerTurn),
        SeatMessageCount(s.Network.SeatMessageCount),
        LocalSeat(s.Network.LocalSeat),
        TurnWritten(s.TurnWritten),
        GameOver(s.GameOver),
        TableEditable(s.TableEditable),
        Dice(s.Dice),
        Held(s.Held),
        PlayerRows(s.Network.PlayerRows),
        ColumnDefined(s.ColumnDefined),
        RowState(s.RowState) {
    for (int i = 0; i < kPlayerSlots; ++i) {
      Values[i] = s.Sheets[i].FieldValues;
      Written[i] = s.Sheets[i].FieldWritten;
    }
  }
};

void PrintTo(const Snapshot& s, std::ostream* out) {
  *out << "player " << s.CurrentPlayer << " throw " << s.ThrowNumber << (s.TurnWritten ? " written" : "") << ", fields "
       << s.FieldsWritten << ", players " << s.PlayerCount << ", throws " << s.ThrowsPerTurn << ", seat messages "
       << s.SeatMessageCount << ", dice " << s.Dice[0] << s.Dice[1] << s.Dice[2] << s.Dice[3] << s.Dice[4] << s.Dice[5];
}

struct HostileCase {
  const char* name;
  std::string batch;
  bool server = false;  // received on the server from connection 1, which plays seat 2
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class HostileMessageTest : public InterpreterTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileMessageTest, IsDroppedWithoutChangeOrRelay) {
  // Three players, five dice and three throws; each wrote Free Ones (a computer's write comes
  // before the roll of its throw), and the first is on throw 2.
  JoinGame(3, 1);
  Feed(Write(1, 0, kFreeOnes, 1) + Roll(1, 0) + Write(1, 1, kFreeOnes, 1) + Roll(1, 1) + Write(1, 2, kFreeOnes, 1) +
       Roll(1, 2) + Roll(1, 0) + Roll(2, 0));
  ASSERT_EQ(s.CurrentPlayer, 1);
  ASSERT_EQ(s.ThrowNumber, 2);
  ASSERT_EQ(s.FieldsWritten, 3);
  hooks.Server = GetParam().server;
  hooks.SeatOf = {{1, 2}};
  hooks.Got = {};
  view.Forget();
  const Snapshot before(s);

  Feed(GetParam().batch, 1);

  EXPECT_EQ(Snapshot(s), before);
  EXPECT_EQ(hooks.Got, Calls{}) << "neither shown, applied nor relayed";
  EXPECT_TRUE(view.Writes.empty());
}

// Sent for the first player, who is on turn, unless the name says otherwise.
INSTANTIATE_TEST_SUITE_P(
    Hostile, HostileMessageTest,
    ::testing::Values(HostileCase{"DieSeven", Throw("300" "716161616161" "255")},
                      HostileCase{"DieZero", Throw("300" "016161616161" "255")},
                      HostileCase{"HeldTwo", Throw("300" "626161616161" "255")},
                      HostileCase{"ThrowZero", Throw("000" "616161616161" "255")},
                      HostileCase{"ThrowFive", Throw("500" "616161616161" "255")},
                      HostileCase{"KindTwo", Throw("320" "616161616161" "255")},
                      HostileCase{"PlayerSlotSix", Throw("305" "616161616161" "255")},
                      HostileCase{"AnnouncedField52", Throw("300" "616161616161" "052")},
                      HostileCase{"WrittenField52", Throw("310" "616161616161" "52+010")},
                      HostileCase{"Value1000", Throw("310" "616161616161" "27" "1000")},
                      HostileCase{"TruncatedDice", Throw("300" "6161")},
                      HostileCase{"PlayerBeyondCount", Throw("303" "616161616161" "255")},
                      HostileCase{"WriterBeyondCount", Throw("314" "616161616161" "27+010")},
                      HostileCase{"ThrowBeyondThrowsPerTurn", Throw("400" "616161616161" "255")},
                      HostileCase{"FieldAlreadyWritten", Write(2, 0, kFreeOnes, 1)},
                      HostileCase{"FieldNotOpen", Write(2, 0, kDownSixes, 6)},  // Down fills from Ones
                      HostileCase{"PlayerNotOnTurn", Roll(1, 2)},
                      HostileCase{"NextPlayerRollsBeforeTheWrite", Roll(1, 1)},
                      HostileCase{"NextPlayerWritesBeforeTheWrite", Write(1, 1, kFreeTwos, 2)},
                      HostileCase{"OtherSeatOnServer", Roll(3, 0) + Write(2, 0, kFreeTwos, 2), true},
                      HostileCase{"CountFromClient", ComposeCount(4), true},
                      HostileCase{"SeatsFromClient", SeatSet(0, 5), true},
                      HostileCase{"OptionsFromClient", Options("00" "1000" "1111111111110" "0"), true},
                      HostileCase{"NewGameFromClient", ComposeNewGame(), true},
                      HostileCase{"SeatTagInsideChatFromClient", "Eve:see :sys16358004x HEve|", true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The value of a received write -----------------------------------------------------------

// 4 4 4 2 5: Triple 22, Min and Max 19, Ones 0. The sixth die is not in a five-dice game.
constexpr std::array<int, 6> kTripleDice{4, 4, 4, 2, 5, 6};
constexpr std::array<int, 6> kNoneHeld{};
constexpr int kFreeTriple = FieldIndex(kFree, kTriple);
constexpr int kFreeMin = FieldIndex(kFree, kMin);
constexpr int kFreeMax = FieldIndex(kFree, kMax);
constexpr int kAnnounceTripleField = FieldIndex(kAnnounce, kTriple);

struct ValueCase {
  const char* name;
  std::vector<std::pair<int, int>> rolls;  // the writer's rolls before its write: throw, announced field
  int field;
  int value;
  bool applied;
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.name; }

class WriteValueTest : public InterpreterTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(WriteValueTest, IsAppliedOnlyWhenTheDiceGiveIt) {
  const ValueCase& c = GetParam();
  JoinGame(2, 1);
  int throwNumber = 1;
  for (const auto& [t, announced] : c.rolls) {
    Feed(ComposeRoll(t, 0, kTripleDice, kNoneHeld, announced));
    throwNumber = t;
  }
  hooks.Got = {};
  view.Forget();
  const Snapshot before(s);

  Feed(ComposeWrite(throwNumber, 0, kTripleDice, kNoneHeld, c.field, c.value));

  if (c.applied) {
    EXPECT_TRUE(s.Sheet(1).FieldWritten[c.field]);
    EXPECT_EQ(s.Sheet(1).FieldValues[c.field], c.value);
    EXPECT_EQ(s.FieldsWritten, 1);
    EXPECT_EQ(hooks.Got.Relays.size(), 1u);
  } else {
    EXPECT_EQ(Snapshot(s), before);
    EXPECT_EQ(hooks.Got, Calls{}) << "neither applied nor relayed";
    EXPECT_TRUE(view.Writes.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, WriteValueTest,
    ::testing::Values(
        ValueCase{"RightValue", {{1, kNoField}}, kFreeTriple, 22, true},
        ValueCase{"OnePointTooMany", {{1, kNoField}}, kFreeTriple, 23, false},
        ValueCase{"ZeroWhereTheDiceScore", {{1, kNoField}}, kFreeTriple, 0, false},
        ValueCase{"Ones999", {{1, kNoField}}, kFreeOnes, 999, false},
        ValueCase{"MinMinus999", {{1, kNoField}}, kFreeMin, -999, false},
        ValueCase{"MaxNegated", {{1, kNoField}}, kFreeMax, -19, false},
        ValueCase{"MaxRight", {{1, kNoField}}, kFreeMax, 19, true},
        // The announcement may follow the first roll unseen: the announced value or a crossed-out 0.
        ValueCase{"AnnouncedAfterTheFirstRoll", {{1, kNoField}}, kAnnounceTripleField, 22, true},
        ValueCase{"CrossedOutAfterTheFirstRoll", {{1, kNoField}}, kAnnounceTripleField, 0, true},
        ValueCase{"AnnouncedTooHigh", {{1, kNoField}}, kAnnounceTripleField, 23, false},
        // A computer writes before the roll that carries its announcement goes out.
        ValueCase{"WriteBeforeAnyRoll", {}, kAnnounceTripleField, 22, true},
        // The second roll tells the turn's announcement.
        ValueCase{"AnnouncedAndRolledAgain", {{1, kNoField}, {2, kAnnounceTripleField}}, kAnnounceTripleField, 22,
                  true},
        ValueCase{"AnnouncedButZeroWritten", {{1, kNoField}, {2, kAnnounceTripleField}}, kAnnounceTripleField, 0,
                  false},
        ValueCase{"AnotherFieldThanTheAnnounced", {{1, kNoField}, {2, kAnnounceTripleField}}, kFreeTriple, 22, false},
        ValueCase{"NothingAnnouncedByTheSecondRoll", {{1, kNoField}, {2, kNoField}}, kAnnounceTripleField, 22, false},
        ValueCase{"CrossedOutAtTheSecondThrow", {{1, kNoField}, {2, kNoField}}, kAnnounceTripleField, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Seats and options ----------------------------------------------------------------------

TEST_F(InterpreterTest, FiveSeatMessagesSetUpThePlayers) {
  const std::array<PlayerSlot, kPlayerSlots> before = s.Players;
  const std::string rows[] = {"127.0.0.1 HAna", "127.0.0.2 CRobo", "127.0.0.3 XZed", "", "127.0.0.5 HEve"};
  std::string batch;
  for (int row = 0; row < kPlayerSlots; ++row) batch += ComposeSeat(2, row, 4, rows[row]);
  const std::vector<std::string> segments = SplitBatch(batch);

  for (int i = 0; i < 4; ++i) Feed(segments[i] + "|");
  EXPECT_EQ(s.PlayerCount, 2);
  EXPECT_EQ(s.Players[0].Name, before[0].Name);
  EXPECT_EQ(s.Network.SeatMessageCount, 4);
  EXPECT_EQ(hooks.Got.SeatSets, 0);

  Feed(segments[4] + "|");
  EXPECT_EQ(hooks.Got.SeatSets, 1);
  EXPECT_EQ(s.Network.SeatMessageCount, 0);
  EXPECT_EQ(s.PlayerCount, 4);
  EXPECT_EQ(s.CurrentPlayer, 4) << "the first roll moves to player 1";
  EXPECT_EQ(s.Network.LocalSeat, 2);
  EXPECT_EQ(s.Network.PlayerRows[1], "127.0.0.2 CRobo");
  EXPECT_EQ(s.Players[0].Name, "Ana");
  EXPECT_EQ(s.Players[0].Type, 'H');
  EXPECT_EQ(s.Players[1].Name, "Robo");
  EXPECT_EQ(s.Players[1].Type, 'C');
  for (int i : {2, 3, 4}) {  // no type letter, an empty row, a row beyond the player count
    EXPECT_EQ(s.Players[i].Name, before[i].Name) << "player " << i + 1;
    EXPECT_EQ(s.Players[i].Type, before[i].Type) << "player " << i + 1;
  }
  EXPECT_FALSE(s.Controls.RollButtonVisible) << "seat 2 does not roll first";

  Feed(SeatSet(0, 4));
  EXPECT_EQ(s.Network.LocalSeat, 0);
  EXPECT_FALSE(s.Controls.RollButtonVisible) << "not before the options";
  Feed(Options(kAllOn));
  EXPECT_TRUE(s.Controls.RollButtonVisible) << "seat 0 rolls first";

  s.GameOver = true;
  s.Network.ConnectedCount = 1;
  Feed(SeatSet(0, 4));
  EXPECT_FALSE(s.Controls.RollButtonVisible) << "never after the end of the game";
}

TEST_F(InterpreterTest, ASeatOutsideItsGameDoesNotCount) {
  Feed(ComposeSeat(3, 0, 3, kHostRows[0]));  // seat 3 of a three-player game
  EXPECT_EQ(s.Network.SeatMessageCount, 0);
  EXPECT_EQ(s.Network.LocalSeat, 0);
  EXPECT_TRUE(s.Network.PlayerRows[0].empty());

  Feed(SeatSet(1, 3));
  EXPECT_EQ(hooks.Got.SeatSets, 1);
  EXPECT_EQ(s.Network.SeatMessageCount, 0);
  EXPECT_EQ(s.PlayerCount, 3);
  EXPECT_EQ(s.Network.LocalSeat, 1);
}

struct RowCase {
  const char* row;
  const char* name;  // nullptr: the player stays as it was
  char type;
};

void PrintTo(const RowCase& c, std::ostream* out) { *out << '"' << c.row << '"'; }

class PlayerRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(PlayerRowTest, SetsNameAndTypeOnlyFromAFullRow) {
  GameState s;
  s.PlayerCount = 1;
  s.Players[0] = {"Old", 'C'};
  s.Network.PlayerRows[0] = GetParam().row;
  Interpreter::ApplyPlayerRows(s);
  if (GetParam().name) {
    EXPECT_EQ(s.Players[0].Name, GetParam().name);
    EXPECT_EQ(s.Players[0].Type, GetParam().type);
  } else {
    EXPECT_EQ(s.Players[0].Name, "Old");
    EXPECT_EQ(s.Players[0].Type, 'C');
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PlayerRowTest,
    ::testing::Values(RowCase{"127.0.0.1 HAna", "Ana", 'H'}, RowCase{"3 CRobo", "Robo", 'C'},
                      RowCase{"127.0.0.1 H", "", 'H'}, RowCase{"127.0.0.1 H two words", " two words", 'H'},
                      RowCase{"127.0.0.1 hAna", nullptr, 0}, RowCase{"127.0.0.1 XAna", nullptr, 0},
                      RowCase{"127.0.0.1", nullptr, 0}, RowCase{"127.0.0.1 ", nullptr, 0}, RowCase{"", nullptr, 0},
                      RowCase{"1 HAnnemarieLouisa", "AnnemarieLou", 'H'},
                      // The twelfth character takes two bytes: it is kept whole, the thirteenth goes.
                      RowCase{"1 HAbcdefghijkćx", "Abcdefghijkć", 'H'},
                      RowCase{"1 HĐurđicaŠćepanović", "ĐurđicaŠćepa", 'H'}));

struct OptionsCase {
  const char* flags;
  int lastDieIndex, throwsPerTurn;
  std::array<bool, kColumns> columns;
  int activeRows;
};

void PrintTo(const OptionsCase& c, std::ostream* out) { *out << '"' << c.flags << '"'; }

class OptionsTest : public InterpreterTest, public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(OptionsTest, SetTheVariantAndLockTheTable) {
  const OptionsCase& c = GetParam();
  game.SelectGameVariant(3);  // something every case overwrites
  s.RowState.fill(1);
  s.ColumnDefined = {false, true, false, false};

  Feed(Options(c.flags));

  EXPECT_EQ(s.LastDieIndex, c.lastDieIndex);
  EXPECT_EQ(s.ThrowsPerTurn, c.throwsPerTurn);
  EXPECT_EQ(s.ColumnDefined, c.columns);
  EXPECT_EQ(s.ColumnActive, c.columns);
  EXPECT_EQ(s.ActiveRowCount, c.activeRows);
  for (int k = 0; k < kRows; ++k) EXPECT_EQ(s.RowState[k], c.flags[6 + k] == '1' ? 1 : 0) << "row " << k;
  EXPECT_FALSE(s.TableEditable);
  EXPECT_FALSE(s.Controls.ReloadConfigEnabled);
  EXPECT_FALSE(s.Controls.BestResultsEnabled);
  EXPECT_FALSE(s.Controls.TestingMenuEnabled);
  EXPECT_EQ(hooks.Got.OptionSets, 1);
}

INSTANTIATE_TEST_SUITE_P(Flags, OptionsTest,
                         ::testing::Values(OptionsCase{"10" "1111" "0000000000000" "0",
                                                       4,
                                                       3,
                                                       {true, true, true, true},
                                                       13},
                                           OptionsCase{"11" "1111" "0000000000000" "0",
                                                       4,
                                                       4,
                                                       {true, true, true, true},
                                                       13},
                                           OptionsCase{"00" "1111" "0000000000000" "0",
                                                       5,
                                                       2,
                                                       {true, true, true, true},
                                                       13},
                                           OptionsCase{"01" "1111" "0000000000000" "0",
                                                       5,
                                                       3,
                                                       {true, true, true, true},
                                                       13},
                                           OptionsCase{"x2" "1010" "1000000000001" "1",
                                                       5,
                                                       2,
                                                       {true, false, true, false},
                                                       11},
                                           OptionsCase{"10" "0001" "0011111111111" "0",
                                                       4,
                                                       3,
                                                       {false, false, false, true},
                                                       2},
                                           // A table without a column cannot be played: every column comes back on.
                                           OptionsCase{"10" "0000" "0000000000000" "0",
                                                       4,
                                                       3,
                                                       {true, true, true, true},
                                                       13}));

TEST_F(InterpreterTest, ShortOptionsAreIgnored) {
  Feed(
      Options("00" "0001" "0000000000000"));  // the last flag missing
  EXPECT_EQ(s.ThrowsPerTurn, 3);
  EXPECT_TRUE(s.TableEditable);
  EXPECT_EQ(hooks.Got.OptionSets, 0);
}

// --- Chat, quit, count, join, framing -------------------------------------------------------

TEST_F(InterpreterTest, ChatLinesCarryTheSenderAddressOnlyWhenAsked) {
  Feed("Ana:hi|", 2);
  hooks.IpInChat = true;
  Feed("Ana:again|", 2);
  EXPECT_EQ(hooks.Got.Chat, (std::vector<std::string>{"Ana:hi", "[127.0.0.2] Ana:again"}));
}

TEST_F(InterpreterTest, ControlCharactersArriveAsQuestionMarksWhereverTheyAreShownOrKept) {
  // On the server: a join and a chat line, shown, kept in the host list and relayed.
  hooks.Server = true;
  Feed(std::string(":sys13428HEv\0il\r\n|Eve:bell\a and\0nul\x7f|", 37));
  EXPECT_EQ(hooks.Got.HostEntries, (std::vector<std::pair<int, std::string>>{{1, "HEv?il??"}}));
  EXPECT_EQ(hooks.Got.Joins, (std::vector<std::pair<int, std::string>>{{1, "Ev?il??"}}));
  EXPECT_EQ(hooks.Got.Chat, std::vector<std::string>{"Eve:bell? and?nul?"});
  EXPECT_EQ(hooks.Got.Relays,
            (std::vector<Relayed>{{1, ":sys13428HEv?il??", false}, {1, "Eve:bell? and?nul?", false}}));

  // On a client: a name in the seat rows becomes a player's name, which files keep.
  hooks.Server = false;
  std::string seats;
  for (int row = 0; row < kPlayerSlots; ++row)
    seats += ComposeSeat(1, row, 2, row == 0 ? std::string("127.0.0.1 HNo\r\nLine") : std::string(kHostRows[row]));
  Feed(seats);
  EXPECT_EQ(s.Players[0].Name, "No??Line");
  EXPECT_EQ(s.Network.PlayerRows[0], "127.0.0.1 HNo??Line");
}

TEST_F(InterpreterTest, BatchesSplitIntoSegmentsInOrderAndSkipWhatIsNoMessage) {
  hooks.Server = true;
  Feed("a|b|", 2);
  Feed("||", 2);
  Feed("c|" + Throw("900") + "|d|tail", 2);  // a broken throw does not stop the batch; no "|", no message
  Feed(":sys1XYZ unknown|", 2);

  EXPECT_EQ(hooks.Got.Chat, (std::vector<std::string>{"a", "b", "c", "d"}));
  std::vector<std::string> relayed;
  for (const Relayed& r : hooks.Got.Relays) relayed.push_back(r.Segment);
  EXPECT_EQ(relayed, (std::vector<std::string>{"a", "b", "c", "d", ":sys1XYZ unknown"}))
      << "an unknown system message is not shown but still relayed";
}

struct QuitCase {
  const char* name;
  bool server;
  int mode;
  const char* segment;
  std::vector<int> dropped;
  int gameServerQuits;
  std::vector<Relayed> relays;
};

void PrintTo(const QuitCase& c, std::ostream* out) { *out << c.name; }

class QuitTest : public InterpreterTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitTest, DropsTheSenderOnTheServerAndRelaysAsQuit) {
  const QuitCase& c = GetParam();
  hooks.Server = c.server;
  s.Network.NetworkMode = c.mode;
  Feed(std::string(c.segment) + "|", 3);
  EXPECT_EQ(hooks.Got.Chat, std::vector<std::string>{c.segment});
  EXPECT_EQ(hooks.Got.Dropped, c.dropped);
  EXPECT_EQ(hooks.Got.GameServerQuits, c.gameServerQuits);
  EXPECT_EQ(hooks.Got.Relays, c.relays);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, QuitTest,
    ::testing::Values(QuitCase{"Server", true, 0, "Bob:quit", {3}, 0, {{3, "Bob:quit", true}}},
                      QuitCase{"ServerPadded", true, 0, "  Bob:quit  ", {3}, 0, {{3, "  Bob:quit  ", true}}},
                      QuitCase{"ServerNotQuit", true, 0, "Bob:quitting", {}, 0, {{3, "Bob:quitting", false}}},
                      QuitCase{"Client", false, 0, "Bob:quit", {}, 0, {{3, "Bob:quit", true}}},
                      QuitCase{"GameServer", true, 2, "Bob:quit", {}, 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterpreterTest, CountJoinAndNewGameReachTheSession) {
  Feed(ComposeCount(3) + ComposeJoin('H', "Bob") + ComposeNewGame(), 1);
  EXPECT_EQ(hooks.Got.Counts, std::vector<std::string>{"3"});
  EXPECT_EQ(hooks.Got.HostEntries, (std::vector<std::pair<int, std::string>>{{1, "HBob"}}));
  EXPECT_TRUE(hooks.Got.Joins.empty()) << "only the server announces a join";
  EXPECT_EQ(hooks.Got.NewGames, 1);

  hooks.Got = {};
  hooks.Server = true;
  Feed(ComposeJoin('C', "Robo") + std::string(kJoinTag) + "|", 2);  // the second carries nothing
  EXPECT_EQ(hooks.Got.HostEntries, (std::vector<std::pair<int, std::string>>{{2, "CRobo"}}));
  EXPECT_EQ(hooks.Got.Joins, (std::vector<std::pair<int, std::string>>{{2, "Robo"}}));
  EXPECT_EQ(hooks.Got.Relays.size(), 2u);

  hooks.Got = {};
  hooks.Server = false;
  s.Network.NetworkMode = 2;
  Feed(ComposeCount(4), 1);
  EXPECT_TRUE(hooks.Got.Counts.empty()) << "Game Server play keeps its own count";
  EXPECT_TRUE(hooks.Got.Relays.empty()) << "the web relay passes messages on, not this machine";
}

// --- The roll offer rule --------------------------------------------------------------------

struct OfferRuleCase {
  int localSeat, nextSeat;
  bool gameOver, networkPlay;
  int mode, connected;
  bool offered;
};

void PrintTo(const OfferRuleCase& c, std::ostream* out) {
  *out << "local " << c.localSeat << " next " << c.nextSeat << (c.gameOver ? " over" : "")
       << (c.networkPlay ? " direct" : "") << " mode " << c.mode << " connected " << c.connected;
}

class RollOfferRuleTest : public ::testing::TestWithParam<OfferRuleCase> {};

TEST_P(RollOfferRuleTest, OffersTheRollToTheRightMachine) {
  const OfferRuleCase& c = GetParam();
  GameState s;
  s.Network.LocalSeat = c.localSeat;
  s.GameOver = c.gameOver;
  s.Network.NetworkPlay = c.networkPlay;
  s.Network.NetworkMode = c.mode;
  s.Network.ConnectedCount = c.connected;
  EXPECT_EQ(RollOfferRule(s, c.nextSeat), c.offered);
}

INSTANTIATE_TEST_SUITE_P(
    States, RollOfferRuleTest,
    ::testing::Values(
        // Direct play with others connected: only the next seat's own machine.
        OfferRuleCase{2, 2, false, true, 0, 3, true}, OfferRuleCase{2, 1, false, true, 0, 3, false},
        OfferRuleCase{2, 1, false, true, 0, 2, false}, OfferRuleCase{0, 0, true, true, 0, 3, false},
        // Direct play alone: every seat, also after the end.
        OfferRuleCase{2, 1, false, true, 0, 1, true}, OfferRuleCase{2, 1, true, true, 0, 1, true},
        // Offline: always.
        OfferRuleCase{0, 3, false, false, 0, 1, true}, OfferRuleCase{0, 3, true, false, 0, 4, true},
        // Game Server play: only the own seat, never because nobody else is there.
        OfferRuleCase{1, 1, false, false, 2, 3, true}, OfferRuleCase{1, 0, false, false, 2, 1, false},
        OfferRuleCase{1, 0, false, true, 2, 1, false}, OfferRuleCase{1, 1, true, false, 2, 3, false}));

// The Game Server's server player sends every player the same five seat messages: seat j is the
// player whose number is r + 1; a row beyond its host list comes as row 9.
TEST_F(InterpreterTest, GameServerSeatsGiveEachPlayerTheSeatOfItsOwnNumber) {
  s.Network.NetworkPlay = false;
  s.Network.NetworkMode = 2;
  hooks.PlayerNumber = 3;
  // Host list in seat order: player 2, player 1, player 3; two rows unused. Each message
  // carries the host-list row whose index is its r.
  Feed(ComposeSeat(0, 1, 3, "1 HAna") + ComposeSeat(1, 0, 3, "2 HBo") + ComposeSeat(2, 2, 3, "3 HCy") +
       ComposeSeat(3, 9, 3, "") + ComposeSeat(4, 9, 3, ""));
  EXPECT_EQ(hooks.Got.SeatSets, 1);
  EXPECT_EQ(s.PlayerCount, 3);
  EXPECT_EQ(s.Network.LocalSeat, 2);
  // Each row text lands at its row: the names follow the host list's seat order.
  EXPECT_EQ(s.Players[0].Name, "Bo");
  EXPECT_EQ(s.Players[1].Name, "Ana");
  EXPECT_EQ(s.Players[2].Name, "Cy");
}

// --- Order of arrival ------------------------------------------------------------------------

// Player 3 of three on the Game Server, where every player's messages come in a queue of its own:
// sender k is the player numbered k + 1, who plays seat k here.
class ArrivalOrderTest : public InterpreterTest {
 protected:
  void SetUp() override {
    s.Network.NetworkPlay = false;
    s.Network.NetworkMode = 2;
    hooks.PlayerNumber = 3;
    JoinGame(3, 2, kTwoFields);
  }
};

TEST_F(ArrivalOrderTest, AThrowThatOvertookTheWriteItAnswersWaitsForItWithWhatItsPlayerSentAfter) {
  Feed(Roll(1, 0), 0);
  // Bo saw Ana's write and rolled; his queue was read before hers.
  Feed(Roll(1, 1), 1);
  Feed(Roll(2, 1) + "Bo:hi|", 1);
  EXPECT_EQ(s.CurrentPlayer, 1);
  EXPECT_EQ(interpreter.HeldSegments(), 3u);
  EXPECT_TRUE(hooks.Got.Chat.empty()) << "his chat keeps its place behind his throws";

  Feed(Write(1, 0, kFreeOnes, 1), 0);

  EXPECT_TRUE(s.Sheet(1).FieldWritten[kFreeOnes]);
  EXPECT_EQ(s.CurrentPlayer, 2);
  EXPECT_EQ(s.ThrowNumber, 2);
  EXPECT_FALSE(s.TurnWritten);
  EXPECT_EQ(hooks.Got.Chat, std::vector<std::string>{"Bo:hi"});
  EXPECT_EQ(interpreter.HeldSegments(), 0u);

  // And his write then lands on his turn.
  Feed(Write(2, 1, kFreeOnes, 1), 1);
  EXPECT_TRUE(s.Sheet(2).FieldWritten[kFreeOnes]);
}

TEST_F(ArrivalOrderTest, ThrowsBeforeTheGameStartedHereWaitForIt) {
  hooks.Panel = true;
  Feed(Roll(1, 0), 0);
  EXPECT_EQ(s.ThrowNumber, 0);
  EXPECT_EQ(interpreter.HeldSegments(), 1u);

  hooks.Panel = false;
  Feed("Ana:* Play.|", 0);
  EXPECT_EQ(s.CurrentPlayer, 1);
  EXPECT_EQ(s.ThrowNumber, 1);
  EXPECT_EQ(interpreter.HeldSegments(), 0u);
}

TEST_F(ArrivalOrderTest, APlayerSendingThrowsOutOfTurnHoldsBackOnlyABoundedQueueOfHisOwn) {
  for (std::size_t i = 0; i < 3 * Interpreter::kMaxHeldPerPlayer; ++i) Feed(Roll(1, 1), 1);
  EXPECT_EQ(interpreter.HeldSegments(), Interpreter::kMaxHeldPerPlayer);
  EXPECT_EQ(s.ThrowNumber, 0);

  // Ana's play goes on meanwhile.
  Feed(Roll(1, 0) + Write(1, 0, kFreeOnes, 1), 0);
  EXPECT_TRUE(s.Sheet(1).FieldWritten[kFreeOnes]);
  EXPECT_EQ(s.CurrentPlayer, 2) << "his oldest waiting roll is his turn now";
}

TEST_F(ArrivalOrderTest, ANewGameOrPlayClearsWhatWaited) {
  Feed(Roll(1, 1), 1);
  ASSERT_EQ(interpreter.HeldSegments(), 1u);
  Feed(std::string(kNewGameTag) + "|", 0);
  EXPECT_EQ(interpreter.HeldSegments(), 0u);

  // A new game that waited behind Bo's throw empties the queues as it is released.
  Feed(Roll(1, 1), 1);
  Feed(std::string(kNewGameTag) + "|", 1);
  Feed(Roll(1, 0) + Write(1, 0, kFreeOnes, 1), 0);
  EXPECT_EQ(interpreter.HeldSegments(), 0u);

  // A play that ended with Bo's throw waiting: in the next one his first message is his own.
  Feed(Roll(1, 1), 1);
  interpreter.ForgetTurns();
  Feed("Bo:hi|", 1);
  EXPECT_EQ(hooks.Got.Chat, std::vector<std::string>{"Bo:hi"});
}

// A computer sends the roll of its last throw after its write. Arriving once the next player
// has thrown (or even written), it must not take the turn back.
struct LateRollCase {
  const char* name;
  int networkMode;
  bool nextPlayerWrote;
};

void PrintTo(const LateRollCase& c, std::ostream* out) { *out << c.name; }

class LateRollTest : public InterpreterTest, public ::testing::WithParamInterface<LateRollCase> {};

TEST_P(LateRollTest, AComputersRollAfterItsWriteStartsNoTurnOnceTheNextTurnBegan) {
  const LateRollCase& c = GetParam();
  s.Network.NetworkMode = c.networkMode;
  if (c.networkMode == 2) {
    s.Network.NetworkPlay = false;
    hooks.PlayerNumber = 2;
  }
  JoinGame(2, 1, kTwoFields);
  s.Players[0].Type = 'C';
  Feed(Write(1, 0, kFreeOnes, 1), 0);
  // Our own turn: thrown, and perhaps written, before Ana's last roll came.
  s.CurrentPlayer = 2;
  s.ThrowNumber = 1;
  s.TurnWritten = c.nextPlayerWrote;
  hooks.Got = {};

  Feed(Roll(1, 0), 0);

  EXPECT_EQ(s.CurrentPlayer, 2);
  EXPECT_EQ(s.TurnWritten, c.nextPlayerWrote);
  EXPECT_EQ(hooks.Got.Mirrored, 1) << "its announcement stands all the same";
  EXPECT_EQ(interpreter.HeldSegments(), 0u);

  if (!c.nextPlayerWrote) return;
  // Her next turn's first roll is hers again, even with the same dice.
  Feed(Roll(1, 0), 0);
  EXPECT_EQ(s.CurrentPlayer, 1);
  EXPECT_FALSE(s.TurnWritten);
}

INSTANTIATE_TEST_SUITE_P(Modes, LateRollTest,
                         ::testing::Values(LateRollCase{"DirectNextThrew", 1, false},
                                           LateRollCase{"DirectNextWrote", 1, true},
                                           LateRollCase{"GameServerNextThrew", 2, false},
                                           LateRollCase{"GameServerNextWrote", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A person sends no roll after his write: his next turn's first roll, even with the dice of that
// write, is his. In direct play the record ends once a third player rolls (here or on this
// machine); a computer's last roll has come by then.
struct PersonRollCase {
  const char* name;
  int networkMode;
  int players;
};

void PrintTo(const PersonRollCase& c, std::ostream* out) { *out << c.name; }

class PersonRollTest : public InterpreterTest, public ::testing::WithParamInterface<PersonRollCase> {};

TEST_P(PersonRollTest, HisRollWithTheDiceOfHisLastWriteStartsHisTurn) {
  const PersonRollCase& c = GetParam();
  s.Network.NetworkMode = c.networkMode;
  if (c.networkMode == 2) {
    s.Network.NetworkPlay = false;
    hooks.PlayerNumber = c.players;
  }
  JoinGame(c.players, c.players - 1, kTwoFields);
  Feed(Roll(1, 0) + Write(1, 0, kFreeOnes, 1), 0);
  for (int seat = 1; seat + 1 < c.players; ++seat) Feed(Roll(1, seat) + Write(1, seat, kFreeOnes, 1), seat);
  // The last seat is ours: its roll goes out from here, and it writes.
  s.CurrentPlayer = c.players;
  s.ThrowNumber = 1;
  interpreter.RollSent(c.players - 1);
  s.TurnWritten = true;

  Feed(Roll(1, 0), 0);

  EXPECT_EQ(s.CurrentPlayer, 1);
  EXPECT_EQ(s.ThrowNumber, 1);
  EXPECT_FALSE(s.TurnWritten);
  EXPECT_EQ(interpreter.HeldSegments(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, PersonRollTest,
                         ::testing::Values(PersonRollCase{"DirectTwoPlayers", 0, 2},
                                           PersonRollCase{"DirectThreePlayers", 0, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// On the Game Server each player's messages come through a queue of their own: a computer's last
// roll may come after two later players have thrown. It is still its last roll, not an early
// throw of its next turn that would wait and then replace that turn's dice.
TEST_F(InterpreterTest, OnTheGameServerALastRollIsKnownAfterTheOthersThrew) {
  s.Network.NetworkMode = 2;
  s.Network.NetworkPlay = false;
  hooks.PlayerNumber = 4;
  JoinGame(4, 3, kTwoFields);
  Feed(Roll(1, 0) + Write(1, 0, kFreeOnes, 1), 0);
  Feed(Roll(1, 1) + Write(1, 1, kFreeOnes, 1), 1);
  Feed(Roll(1, 2), 2);

  Feed(Roll(1, 0), 0);

  EXPECT_EQ(s.CurrentPlayer, 3);
  EXPECT_EQ(s.ThrowNumber, 1);
  EXPECT_EQ(interpreter.HeldSegments(), 0u);
}

// In direct play the server's own roll can overtake a write it still relays: it waits for it.
TEST_F(InterpreterTest, ADirectThrowBeforeTheWriteItAnswersWaitsForIt) {
  JoinGame(3, 2, kTwoFields);
  Feed(Roll(1, 0));
  Feed(Roll(1, 1) + "Bob:hi|");
  EXPECT_EQ(s.CurrentPlayer, 1);
  EXPECT_EQ(interpreter.HeldSegments(), 1u);
  EXPECT_EQ(hooks.Got.Chat, std::vector<std::string>{"Bob:hi"}) << "only throws wait";

  Feed(Write(1, 0, kFreeOnes, 1));

  EXPECT_TRUE(s.Sheet(1).FieldWritten[kFreeOnes]);
  EXPECT_EQ(s.CurrentPlayer, 2);
  EXPECT_EQ(s.ThrowNumber, 1);
  EXPECT_EQ(interpreter.HeldSegments(), 0u);
}

// The options follow the seats; until they are here no throw counts and nobody is offered one,
// so that a first seat's quick roll cannot make the options arrive too late.
struct OptionsOrderCase {
  const char* name;
  int networkMode;
};

void PrintTo(const OptionsOrderCase& c, std::ostream* out) { *out << c.name; }

class OptionsOrderTest : public InterpreterTest, public ::testing::WithParamInterface<OptionsOrderCase> {};

TEST_P(OptionsOrderTest, NoThrowCountsBeforeTheOptions) {
  const bool gameServer = GetParam().networkMode == 2;
  s.Network.NetworkMode = GetParam().networkMode;
  if (gameServer) {
    s.Network.NetworkPlay = false;
    hooks.PlayerNumber = 2;
  }
  // Seat 1 is ours; the first seat's roll comes before the options (on the Game Server its
  // queue was read first).
  Feed(SeatSet(1, 2));
  Feed(Roll(1, 0), gameServer ? 0 : 1);
  EXPECT_EQ(s.ThrowNumber, 0);

  Feed(Options(kSixDiceThreeThrows));

  EXPECT_EQ(s.ThrowsPerTurn, 3);
  EXPECT_EQ(s.LastDieIndex, 5);
  EXPECT_FALSE(s.TableEditable);
  EXPECT_EQ(s.ThrowNumber, 1) << "the waiting roll follows its options";
  EXPECT_EQ(s.CurrentPlayer, 1);
}

TEST_F(InterpreterTest, TheFirstSeatIsOfferedItsRollOnlyWithTheOptions) {
  Feed(SeatSet(0, 2));
  EXPECT_FALSE(s.Controls.RollButtonVisible);
  Feed(Options(kSixDiceThreeThrows));
  EXPECT_TRUE(s.Controls.RollButtonVisible);
  EXPECT_EQ(s.ThrowsPerTurn, 3);
}

INSTANTIATE_TEST_SUITE_P(Modes, OptionsOrderTest,
                         ::testing::Values(OptionsOrderCase{"Direct", 0}, OptionsOrderCase{"GameServer", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zokdorv::net
