// The message codec: batch splitting, lenient numbers, the exact wire texts, round trips and hostile input.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "net/Messages.h"

namespace zokdorv::net {
namespace {

// Checks the net message codec against exact wire texts, with kDice and kHeld as the shared throw
// used by every throw test. SplitBatch cuts a received batch into bar-terminated segments. The
// Compose functions write each message kind, and the Parse functions find a tag in a segment and
// decode the fixed-position fields that follow it. The round-trip tests pass composed text through
// SplitBatch and then the matching parser. The hostile tests patch single characters of a known
// throw with Patched, cut real batches at every position and feed seeded random text, expecting
// range checks to reject bad fields and no parser to crash.
constexpr std::array<int, 6> kDice{3, 5, 1, 6, 2, 4};
constexpr std::array<int, 6> kHeld{1, 0, 0, 1, 0, 0};
// Throw 2 of the second player, the dice and holds above.
const std::string kRoll = ":sys1KC4920201315010612040255|";
// The same throw as a write: kind 1, then a two-digit field (07) and a signed three-digit value
// (-005), which makes it three characters longer than the roll.
const std::string kWrite = ":sys1KC4920211315010612040" "07-005|";

// Drops the trailing bar so the text matches what SplitBatch returns; the message must not be
// empty.
std::string WithoutBar(const std::string& message) { return message.substr(0, message.size() - 1); }

// The segment with text written over the characters that start at offset after the throw tag.
std::string Patched(const std::string& message, std::size_t offset, const std::string& text) {
  std::string segment = WithoutBar(message);
  // Offsets count from the end of kThrowTag, so 0 is the throw number, 3 the first die, 4 its held
  // flag and 15 the field; replacing text.size() characters keeps the segment length unchanged.
  segment.replace(kThrowTag.size() + offset, text.size(), text);
  return segment;
}

// --- Framing -------------------------------------------------------------------------------

struct SplitCase {
  const char* batch;
  std::vector<std::string> segments;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << '"' << c.batch << '"'; }

class SplitBatchTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitBatchTest, YieldsTheTerminatedNonEmptySegmentsInOrder) {
  EXPECT_EQ(SplitBatch(GetParam().batch), GetParam().segments);
}

// Empty segments from doubled or leading bars are dropped and text after the last bar is
// discarded, so a batch with no bar at all yields nothing.
INSTANTIATE_TEST_SUITE_P(
    Batches, SplitBatchTest,
    ::testing::Values(SplitCase{"a|b|", {"a", "b"}}, SplitCase{"a|b", {"a"}},  // an unterminated tail is ignored
                      SplitCase{"||", {}}, SplitCase{"|", {}}, SplitCase{"", {}}, SplitCase{"abc", {}},
                      SplitCase{"a|b||", {"a", "b"}},  // one extra "|" at the very end
                      SplitCase{"a||b|", {"a", "b"}}, SplitCase{"|a|", {"a"}},
                      SplitCase{"Ana:hi there|:sys14398 3|", {"Ana:hi there", ":sys14398 3"}}));

// Only an exact, case-sensitive ":sys" at position zero counts; a leading space or a sender name
// in front makes the text chat.
TEST(MessageTextTest, RecognisesSystemMessagesByTheirFirstFourCharacters) {
  EXPECT_TRUE(IsSystemMessage(":sys"));
  EXPECT_TRUE(IsSystemMessage(WithoutBar(kRoll)));
  EXPECT_FALSE(IsSystemMessage(":sy"));
  EXPECT_FALSE(IsSystemMessage(" :sys1KC4920"));
  EXPECT_FALSE(IsSystemMessage(":SYS1"));
  EXPECT_FALSE(IsSystemMessage("Ana::sys14398"));
}

// Tabs survive, so only the space character is stripped from either end.
TEST(MessageTextTest, TrimsOnlySpaces) {
  EXPECT_EQ(TrimSpaces("  Ana:quit  "), "Ana:quit");
  EXPECT_EQ(TrimSpaces("    "), "");
  EXPECT_EQ(TrimSpaces("\tx\t"), "\tx\t");
}

// The tag is searched anywhere in the text; a tag that ends the text gives an empty string, and a
// missing tag gives no value.
TEST(MessageTextTest, FindsTheTextAfterTheFirstOccurrenceOfATag) {
  EXPECT_EQ(AfterTag("Ana::sys14398 2 and :sys14398 9", kCountTag), " 2 and :sys14398 9");
  EXPECT_EQ(AfterTag(":sys14398", kCountTag), "");
  EXPECT_FALSE(AfterTag(":sys1439", kCountTag).has_value());
}

struct NumberCase {
  const char* text;
  int value;
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class LenientNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(LenientNumberTest, ReadsTheLeadingSignedDigits) {
  EXPECT_EQ(LenientNumber(GetParam().text), GetParam().value);
}

// Leading spaces are skipped but a tab is not; one sign may precede the digits, reading stops at
// the first non-digit, and values beyond the int range saturate to INT_MAX or INT_MIN rather than
// wrapping.
INSTANTIATE_TEST_SUITE_P(
    Texts, LenientNumberTest,
    ::testing::Values(NumberCase{"", 0}, NumberCase{"abc", 0}, NumberCase{"-", 0}, NumberCase{"- 5", 0},
                      NumberCase{"12", 12}, NumberCase{"-005", -5}, NumberCase{"+012", 12},
                      NumberCase{"  7x9", 7}, NumberCase{"\t7", 0}, NumberCase{"255|", 255},
                      NumberCase{"2147483647", INT_MAX}, NumberCase{"2147483648", INT_MAX},
                      NumberCase{"-2147483648", INT_MIN},
                      NumberCase{"99999999999999999999999999999999999999", INT_MAX},
                      NumberCase{"-99999999999999999999999999999999999999", INT_MIN}));

struct CleanCase {
  const char* typed;
  const char* sent;
};

void PrintTo(const CleanCase& c, std::ostream* out) { *out << '"' << c.typed << '"'; }

class CleanChatTextTest : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanChatTextTest, DropsBarsAndLineBreaksThenTrims) {
  EXPECT_EQ(CleanChatText(GetParam().typed), GetParam().sent);
}

// Bars, carriage returns and line feeds are removed anywhere before the trim, so inner spaces stay
// and a line holding only those characters becomes empty; multi-byte letters pass through.
INSTANTIATE_TEST_SUITE_P(Typed, CleanChatTextTest,
                         ::testing::Values(CleanCase{"a|b", "ab"}, CleanCase{"  hello \r\n", "hello"},
                                           CleanCase{"one\rtwo\nthree\r\n", "onetwothree"},
                                           CleanCase{"| |\r\n", ""}, CleanCase{" a  b ", "a  b"},
                                           CleanCase{"Čestitam|", "Čestitam"}));

struct ShownCase {
  const char* name;
  std::string received;  // UTF-8, as the socket decoded the peer's bytes
  std::string shown;
};

void PrintTo(const ShownCase& c, std::ostream* out) { *out << c.name; }

class ShowableTextTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShowableTextTest, TurnsEveryControlCharacterIntoAQuestionMark) {
  EXPECT_EQ(ShowableText(GetParam().received), GetParam().shown);
}

// Each control code point becomes one '?', so CRLF gives two; a lead byte cut off at the end is
// left as it is.
INSTANTIATE_TEST_SUITE_P(
    Received, ShowableTextTest,
    ::testing::Values(ShownCase{"Nul", std::string("Ana:a\0b", 7), "Ana:a?b"},
                      ShownCase{"LineBreaks", "Ana:one\r\ntwo\rthree\n", "Ana:one??two?three?"},
                      ShownCase{"TabBellEscapeDel", "\t\a\x1b[2J\x7f", "???[2J?"},
                      // Bytes Windows-1250 lacks (0x81, 0x90) decode to C1 controls U+0081, U+0090.
                      ShownCase{"C1FromMissingBytes", "x\xC2\x81y\xC2\x90", "x?y?"},
                      ShownCase{"LettersAndSignsStay", "Čćđšž § ° € … Ž", "Čćđšž § ° € … Ž"},
                      ShownCase{"CutAfterTheLeadByte", "end\xC2", "end\xC2"},
                      ShownCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Exact wire texts ----------------------------------------------------------------------

TEST(ComposeTest, WritesEveryMessageByteForByte) {
  // With kNoField, 255 is written in the announced slot.
  EXPECT_EQ(ComposeRoll(2, 1, kDice, kHeld, kNoField), kRoll);
  EXPECT_EQ(ComposeRoll(1, 0, kDice, kHeld, 3), ":sys1KC4920100315010612040003|");
  // The field is padded to two digits and the value always carries a sign and three digits, so -5
  // is -005 and 12 is +012.
  EXPECT_EQ(ComposeWrite(2, 1, kDice, kHeld, 7, -5), kWrite);
  EXPECT_EQ(ComposeWrite(2, 1, kDice, kHeld, 7, 12), ":sys1KC4920211315010612040" "07+012|");
  EXPECT_EQ(ComposeWrite(4, 4, kDice, kHeld, 51, 0), ":sys1KC4920414315010612040" "51+000|");
  // Seat, row and player count travel as single digits, followed by the row text verbatim, which
  // may be empty.
  EXPECT_EQ(ComposeSeat(2, 0, 3, "192.168.1.10 HAna"), ":sys16358203192.168.1.10 HAna|");
  EXPECT_EQ(ComposeSeat(1, 4, 3, ""), ":sys16358143|");
  EXPECT_EQ(ComposeCount(3), ":sys143983|");
  EXPECT_EQ(ComposeJoin('C', "Robo"), ":sys13428CRobo|");
  EXPECT_EQ(ComposeNewGame(), ":sys114120|");
  EXPECT_EQ(ComposeChat("Ana", "hi: there"), "Ana:hi: there|");
  EXPECT_EQ(ComposeQuit("Ana"), "Ana:quit|");

  // Options travel as digits: FiveDice and ExtraThrow, four column flags, then thirteen row-off
  // flags (here positions 6 and 12), then a final 0; SumLabel is not written.
  OptionsMessage options;
  options.FiveDice = false;
  options.ExtraThrow = true;
  options.Columns = {true, false, true, true};
  options.RowOff[6] = true;
  options.RowOff[12] = true;
  options.SumLabel = true;  // never travels
  EXPECT_EQ(ComposeOptions(options), ":sys1SP70" "01" "1011" "0000001000001" "0|");
}

TEST(ComposeTest, ThrowAndOptionsMessagesHaveTheirFixedLengths) {
  // The +1 is the terminating bar; the roll keeps 29 characters with no announced field, and the
  // write keeps 32 even at value -999.
  EXPECT_EQ(ComposeRoll(1, 0, kDice, kHeld, kNoField).size(), 29u + 1);
  EXPECT_EQ(ComposeWrite(1, 0, kDice, kHeld, 0, -999).size(), 32u + 1);
  EXPECT_EQ(ComposeOptions(OptionsMessage{}).size(), 29u + 1);
}

// --- Round trips ---------------------------------------------------------------------------

TEST(RoundTripTest, RollsAndWritesReadBackAsSent) {
  struct Case {
    int throwNumber, player, field, value;
    bool write;
  };
  // Covers the edges of each range: throws 1 and 4, players 0 and 4, fields 0 and 51, values -999
  // to 999, plus a roll with no announced field.
  const Case cases[] = {{1, 0, kNoField, 0, false}, {4, 4, 0, 0, false}, {2, 1, 51, 0, false},
                        {2, 1, 7, -5, true},        {1, 0, 0, -999, true}, {4, 4, 51, 999, true}};
  for (const Case& c : cases) {
    const std::string sent = c.write ? ComposeWrite(c.throwNumber, c.player, kDice, kHeld, c.field, c.value)
                                     : ComposeRoll(c.throwNumber, c.player, kDice, kHeld, c.field);
    const std::vector<std::string> segments = SplitBatch(sent);
    ASSERT_EQ(segments.size(), 1u) << sent;
    const std::optional<ThrowMessage> got = ParseThrow(segments[0]);
    ASSERT_TRUE(got.has_value()) << sent;
    EXPECT_EQ(got->ThrowNumber, c.throwNumber);
    EXPECT_EQ(got->Write, c.write);
    EXPECT_EQ(got->Player, c.player);
    EXPECT_EQ(got->Dice, kDice);
    EXPECT_EQ(got->Held, kHeld);
    EXPECT_EQ(got->Field, c.field);
    // A roll carries no value, so the expected value is 0.
    EXPECT_EQ(got->Value, c.write ? c.value : 0);
    // Length covers the whole segment including the tag, which is the composed text minus its bar.
    EXPECT_EQ(got->Length, sent.size() - 1);
  }
}

TEST(RoundTripTest, SeatsReadBackWithTheirRowText) {
  // Two messages in one batch must split into two segments; the second checks that an empty row
  // text survives alongside the largest seat, row and count.
  const std::vector<std::string> segments =
      SplitBatch(ComposeSeat(0, 0, 2, "127.0.0.1 HŽarko") + ComposeSeat(4, 4, 5, ""));
  ASSERT_EQ(segments.size(), 2u);

  const std::optional<SeatMessage> first = ParseSeat(segments[0]);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->Seat, 0);
  EXPECT_EQ(first->Row, 0);
  EXPECT_EQ(first->PlayerCount, 2);
  EXPECT_EQ(first->RowText, "127.0.0.1 HŽarko");

  const std::optional<SeatMessage> empty = ParseSeat(segments[1]);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->Seat, 4);
  EXPECT_EQ(empty->Row, 4);
  EXPECT_EQ(empty->PlayerCount, 5);
  EXPECT_EQ(empty->RowText, "");
}

TEST(RoundTripTest, OptionsReadBackFlagByFlag) {
  OptionsMessage sent;
  sent.FiveDice = false;
  sent.ExtraThrow = true;
  sent.Columns = {true, false, false, true};
  // Setting every third row flag makes neighbouring flags differ, so a shifted position would be
  // caught.
  for (std::size_t k = 0; k < sent.RowOff.size(); k += 3) sent.RowOff[k] = true;
  const std::optional<OptionsMessage> got = ParseOptions(SplitBatch(ComposeOptions(sent)).at(0));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->FiveDice, sent.FiveDice);
  EXPECT_EQ(got->ExtraThrow, sent.ExtraThrow);
  EXPECT_EQ(got->Columns, sent.Columns);
  EXPECT_EQ(got->RowOff, sent.RowOff);
  // SumLabel reads back false because it is not on the wire.
  EXPECT_FALSE(got->SumLabel);

  // A default OptionsMessage reads back with FiveDice true.
  EXPECT_TRUE(ParseOptions(SplitBatch(ComposeOptions(OptionsMessage{})).at(0))->FiveDice);
}

TEST(RoundTripTest, JoinsCountsAndNewGameReadBack) {
  const std::optional<JoinMessage> join = ParseJoin(SplitBatch(ComposeJoin('H', "Šime")).at(0));
  ASSERT_TRUE(join.has_value());
  EXPECT_EQ(join->Type, 'H');
  EXPECT_EQ(join->Name, "Šime");
  // Entry is the type letter followed by the name.
  EXPECT_EQ(join->Entry, "HŠime");

  EXPECT_EQ(ParseCountText(SplitBatch(ComposeCount(5)).at(0)), "5");
  // A count tag with nothing after it gives an empty string, not an absent value.
  EXPECT_EQ(ParseCountText(":sys14398"), "");
  EXPECT_FALSE(ParseCountText("Ana:5").has_value());

  EXPECT_TRUE(AfterTag(SplitBatch(ComposeNewGame()).at(0), kNewGameTag).has_value());
  // CleanChatText removes the bar so the chat text cannot end its segment early; the quit arrives
  // as its own segment.
  const std::vector<std::string> chat = SplitBatch(ComposeChat("Ana", CleanChatText("a|b")) + ComposeQuit("Ana"));
  EXPECT_EQ(chat, (std::vector<std::string>{"Ana:ab", "Ana:quit"}));
}

// --- Hostile and damaged input -------------------------------------------------------------

struct ThrowCase {
  const char* why;
  std::string segment;
  bool accepted;
};

void PrintTo(const ThrowCase& c, std::ostream* out) { *out << c.why; }

class HostileThrowTest : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(HostileThrowTest, RejectsEveryFieldOutsideItsRange) {
  EXPECT_EQ(ParseThrow(GetParam().segment).has_value(), GetParam().accepted) << GetParam().why;
}

// Each case changes one character or a short run of a valid message; the accepted cases mark
// edges: 051 is the largest announced field, and a tag preceded by chat text is still found.
INSTANTIATE_TEST_SUITE_P(
    Segments, HostileThrowTest,
    ::testing::Values(
        ThrowCase{"throw 0", Patched(kRoll, 0, "0"), false}, ThrowCase{"throw 5", Patched(kRoll, 0, "5"), false},
        ThrowCase{"kind 2", Patched(kRoll, 1, "2"), false}, ThrowCase{"player 5", Patched(kRoll, 2, "5"), false},
        ThrowCase{"first die 0", Patched(kRoll, 3, "0"), false},
        ThrowCase{"last die 7", Patched(kRoll, 13, "7"), false},
        ThrowCase{"held 2", Patched(kRoll, 4, "2"), false}, ThrowCase{"die x", Patched(kRoll, 5, "x"), false},
        ThrowCase{"announced 300", Patched(kRoll, 15, "300"), false},
        ThrowCase{"announced 052", Patched(kRoll, 15, "052"), false},
        ThrowCase{"announced 051", Patched(kRoll, 15, "051"), true},
        ThrowCase{"written field 52", Patched(kWrite, 15, "52"), false},
        ThrowCase{"written field 99", Patched(kWrite, 15, "99"), false},
        ThrowCase{"written field xx", Patched(kWrite, 15, "xx"), true},  // no digits read as field 0
        ThrowCase{"value without sign", Patched(kWrite, 17, "9999"), false},
        ThrowCase{"tag alone", std::string(kThrowTag), false},
        ThrowCase{"cut inside the dice", WithoutBar(kRoll).substr(0, 20), false},
        ThrowCase{"no tag", "Ana:1KC4920201315010612040255", false},
        ThrowCase{"tag after chat text", "Ana says " + WithoutBar(kRoll), true}));

TEST(HostileInputTest, ReadsATagAtItsFirstOccurrence) {
  // The fields follow the first tag; the second, well-formed message is never looked at.
  EXPECT_FALSE(ParseThrow(std::string(kThrowTag) + "9" + WithoutBar(kRoll)).has_value());
  // The first tag belongs to the write, so its fields are decoded and the roll after it is
  // ignored.
  const std::optional<ThrowMessage> inner = ParseThrow(std::string("x") + WithoutBar(kWrite) + WithoutBar(kRoll));
  ASSERT_TRUE(inner.has_value());
  EXPECT_TRUE(inner->Write);
  EXPECT_EQ(inner->Field, 7);
  EXPECT_EQ(inner->Value, -5);
}

TEST(HostileInputTest, ShortRollsKeepTheirDiceAndReportTheirLength) {
  // A roll cut before its announcement still carries the dice; only Length tells it apart.
  const std::optional<ThrowMessage> cut = ParseThrow(WithoutBar(kRoll).substr(0, 26));
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->Dice, kDice);
  EXPECT_EQ(cut->Length, 26u);
  // Length counts characters, so a name in front with letters beyond ASCII counts each once.
  EXPECT_EQ(ParseThrow("Žž" + WithoutBar(kRoll))->Length, 2u + 29u);
}

TEST(HostileInputTest, RejectsSeatsOutsideTheirRanges) {
  // Rejected in turn: player count 0, player count 6, seat 5, a non-digit count, a missing count,
  // the tag alone, and the fields without the tag. Count 5 is accepted.
  const char* const rejected[] = {":sys16358000", ":sys16358006", ":sys16358503",
                                  ":sys1635801x", ":sys1635801",  ":sys16358",    "Ana:16358013"};
  for (const char* segment : rejected) EXPECT_FALSE(ParseSeat(segment).has_value()) << segment;
  EXPECT_TRUE(ParseSeat(":sys16358015").has_value());
  // Row 9: a seat the Game Server's server player has no host-list row for.
  EXPECT_EQ(ParseSeat(":sys16358393")->Row, 9);
}

TEST(HostileInputTest, RejectsShortOptionsAndJoinsWithoutAnEntry) {
  // The full default options segment parses, but one character less is rejected.
  const std::string full = WithoutBar(ComposeOptions(OptionsMessage{}));
  EXPECT_TRUE(ParseOptions(full).has_value());
  EXPECT_FALSE(ParseOptions(full.substr(0, full.size() - 1)).has_value());
  // Accepted despite characters other than 0 and 1: the '2' in the FiveDice slot reads false and
  // the '1' in the second column slot reads true.
  const std::optional<OptionsMessage> garbage = ParseOptions(std::string(kOptionsTag) + "2x 1??????????????? 1");
  ASSERT_TRUE(garbage.has_value());
  EXPECT_FALSE(garbage->FiveDice);
  EXPECT_TRUE(garbage->Columns[1]);
  EXPECT_FALSE(garbage->SumLabel);

  // A join needs at least the type letter after its tag.
  EXPECT_FALSE(ParseJoin(":sys13428").has_value());
  EXPECT_EQ(ParseJoin(":sys13428H")->Name, "");
  EXPECT_EQ(ParseJoin(":sys13428ŽAna")->Name, "Ana");  // a first letter of two bytes leaves no broken byte
}

TEST(HostileInputTest, RandomBatchesAndEveryCutOfARealBatchNeverCrash) {
  const std::string real = ComposeRoll(1, 0, kDice, kHeld, kNoField) + ComposeWrite(1, 0, kDice, kHeld, 3, 12) +
                           ComposeSeat(0, 0, 2, "127.0.0.4 HAna") + ComposeOptions(OptionsMessage{}) +
                           ComposeJoin('H', "Ana") + ComposeCount(2) + ComposeNewGame() + ComposeChat("Ana", "hi");
  std::vector<std::string> batches;
  // Every prefix and every suffix of the real batch, so each message is cut at every position and
  // later messages lose their start.
  for (std::size_t cut = 0; cut <= real.size(); ++cut) {
    batches.push_back(real.substr(0, cut));
    batches.push_back(real.substr(cut));
  }
  // The fixed seed gives the same random batches on every run.
  std::mt19937 random(7);
  // Built from tag characters, digits, signs, spaces, the bar and two bytes beyond ASCII, so
  // random picks can form tags, bars and split multi-byte sequences.
  const std::string alphabet = ":sys1KC4920635813428SP70143981|+- 0123456789\xC5\xBD";
  for (int i = 0; i < 2000; ++i) {
    std::string batch;
    // Lengths run from 0 to 59 characters.
    const int length = static_cast<int>(random() % 60);
    for (int j = 0; j < length; ++j) batch += alphabet[random() % alphabet.size()];
    batches.push_back(batch);
  }
  std::size_t parsed = 0;
  for (const std::string& batch : batches) {
    for (const std::string& segment : SplitBatch(batch)) {
      parsed += ParseThrow(segment).has_value() + ParseSeat(segment).has_value() +
                ParseOptions(segment).has_value() + ParseJoin(segment).has_value() +
                ParseCountText(segment).has_value();
    }
  }
  // The suffix at cut 0 is the whole real batch, so some parses must succeed, showing the parsers
  // accept real messages in this data and do not simply reject everything.
  EXPECT_GT(parsed, 0u);
}

}  // namespace
}  // namespace zokdorv::net
