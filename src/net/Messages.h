// The game message codec: batch splitting, lenient field reading, and composing and parsing of every message kind.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zokdorv::net {

inline constexpr std::string_view kThrowTag = ":sys1KC4920";
inline constexpr std::string_view kSeatTag = ":sys16358";
inline constexpr std::string_view kOptionsTag = ":sys1SP70";
inline constexpr std::string_view kCountTag = ":sys14398";
inline constexpr std::string_view kJoinTag = ":sys13428";
inline constexpr std::string_view kNewGameTag = ":sys114120";

inline constexpr std::string_view kSystemPrefix = ":sys";
inline constexpr int kNoField = 255;  // a roll without an announcement

// Splitting of a batch exactly as the receiver does it: segments between "|", an empty segment
// skipped, text after the last "|" ignored.
std::vector<std::string> SplitBatch(std::string_view batch);
bool IsSystemMessage(std::string_view segment);  // first four characters are ":sys"
std::string TrimSpaces(std::string_view text);   // leading and trailing ' ' removed
// Lenient number: optional leading spaces, optional sign, leading decimal digits; no digits -> 0;
// saturates (no overflow) for huge digit runs.
int LenientNumber(std::string_view text);
// The text after the first occurrence of tag in segment, or nullopt when the tag is absent.
std::optional<std::string_view> AfterTag(std::string_view segment, std::string_view tag);
// Characters (code points) of UTF-8 text; the network texts have one byte per character on the
// wire, so this is the length the sender saw.
std::size_t CharacterCount(std::string_view text);
// At most `characters` characters of UTF-8 text, never half a character.
std::string ClampCharacters(std::string_view text, std::size_t characters);

struct ThrowMessage {
  int ThrowNumber = 0;       // 1..4
  bool Write = false;        // kind "1"
  int Player = 0;            // 0-based 0..4
  std::array<int, 6> Dice{};  // 1..6
  std::array<int, 6> Held{};  // 0 or 1
  int Field = kNoField;      // roll: announced field 0..51 or 255; write: written field 0..51
  int Value = 0;             // write: -999..999
  std::size_t Length = 0;    // characters of the segment (for the "longer than 25 characters" rule)
};
// Reads the fields at their fixed offsets after kThrowTag leniently and returns nullopt when any
// field is outside its range above (a field missing from a short text counts as 0 and therefore
// fails). A roll cut off before its announcement reads field 0; Length tells the caller so.
std::optional<ThrowMessage> ParseThrow(std::string_view segment);

struct SeatMessage {
  int Seat = 0;         // 0..4
  int Row = 0;          // 0..4; 5..9 name no host-list row
  int PlayerCount = 0;  // 1..5
  std::string RowText;
};
std::optional<SeatMessage> ParseSeat(std::string_view segment);

struct OptionsMessage {
  bool FiveDice = true;
  bool ExtraThrow = false;
  std::array<bool, 4> Columns{};
  std::array<bool, 13> RowOff{};
  bool SumLabel = false;
};
// Each flag: character == '1'; nullopt when shorter than 20 characters after the tag.
std::optional<OptionsMessage> ParseOptions(std::string_view segment);

struct JoinMessage {
  char Type = 'H';
  std::string Name;
  std::string Entry;  // all text after the tag
};
std::optional<JoinMessage> ParseJoin(std::string_view segment);        // nullopt when nothing follows the tag
std::optional<std::string> ParseCountText(std::string_view segment);  // the text after kCountTag

// Composition, byte for byte as the protocol gives them (each ends with "|").
std::string ComposeRoll(int throwNumber, int player0, const std::array<int, 6>& dice,
                        const std::array<int, 6>& held, int announcedField);
std::string ComposeWrite(int throwNumber, int player0, const std::array<int, 6>& dice,
                         const std::array<int, 6>& held, int field, int value);
std::string ComposeSeat(int seat, int row, int playerCount, std::string_view rowText);
std::string ComposeOptions(const OptionsMessage& options);  // SumLabel always written as "0"
std::string ComposeCount(int players);
std::string ComposeJoin(char type, std::string_view trimmedName);
std::string ComposeNewGame();
std::string ComposeChat(std::string_view name, std::string_view text);  // name + ":" + text + "|"
std::string ComposeQuit(std::string_view name);                         // name + ":quit|"
// Text from another machine or the relay made fit to show, store and pass on: every control
// character (C0, DEL, and C1, which bytes the code page lacks decode to) becomes "?", so none can
// break a line of the chat, a file or the window. UTF-8 in and out.
std::string ShowableText(std::string_view text);
// Chat text as the Send button cleans it: every "|" and every CR LF removed (also lone CR and
// LF), then trimmed of spaces.
std::string CleanChatText(std::string_view typed);

}  // namespace zokdorv::net
