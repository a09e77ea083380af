// The game message codec: splitting batches, reading fields leniently, composing every message.
#include "net/Messages.h"

#include <climits>
#include <cstdlib>

namespace zokdorv::net {

namespace {

constexpr char kSeparator = '|';

// Throw message offsets after the tag.
constexpr std::size_t kThrowNumberAt = 0;
constexpr std::size_t kKindAt = 1;
constexpr std::size_t kPlayerAt = 2;
constexpr std::size_t kFirstDieAt = 3;
// Each one-digit value takes one character: throw number at 0, kind at 1, player at 2, then six
// die-and-held pairs at 3..14, so the field starts at 15. A roll gives the field three digits
// (15..17, e.g. "255" for no announcement). A write gives it two digits (15..16), then a sign and
// three digits at 17..20, so field 7 with value -12 reads "07-012".
constexpr std::size_t kFieldAt = 15;
constexpr std::size_t kRollFieldWidth = 3;
constexpr std::size_t kWriteFieldWidth = 2;
constexpr std::size_t kValueAt = 17;
constexpr std::size_t kValueWidth = 4;

// These are the ranges ParseThrow and ParseSeat check: fields 0..51, seats and players 0..4,
// player counts 1..5, throw numbers 1..4 and write values -999..999.
constexpr int kFieldCount = 52;
constexpr int kPlayerSlots = 5;
constexpr int kMaxThrows = 4;
constexpr int kMaxValue = 999;

// Options message offsets after the tag.
constexpr std::size_t kColumnsAt = 2;
// Options flag layout after the tag: five dice at 0, extra throw at 1, four columns at 2..5,
// thirteen row switches at 6..18 and the sum label at 19, which gives 20 characters in all.
constexpr std::size_t kRowsAt = 6;
constexpr std::size_t kSumLabelAt = 19;
constexpr std::size_t kOptionsLength = 20;

// A field read leniently: a text cut short gives what is there, nothing gives 0.
int NumberAt(std::string_view text, std::size_t offset, std::size_t width) {
  // An offset past the end, such as a text cut before the field, reads as 0. substr also shortens
  // a field that is cut partway through.
  if (offset >= text.size()) return 0;
  return LenientNumber(text.substr(offset, width));
}

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Digits of a non-negative value, zero-padded on the left to width (longer values keep all digits).
std::string Padded(long long value, std::size_t width) {
  // The sign is handled apart so the padding goes after the "-": Padded(-5, 3) gives "-005", and
  // Padded(1234, 3) gives "1234".
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return value < 0 ? "-" + digits : digits;
}

// Each value is appended with std::to_string. The fixed offsets ParseThrow reads match only while
// every value is a single digit, as the parse ranges require.
std::string ThrowHead(int throwNumber, char kind, int player0, const std::array<int, 6>& dice,
                      const std::array<int, 6>& held) {
  std::string text(kThrowTag);
  text += std::to_string(throwNumber);
  text += kind;
  text += std::to_string(player0);
  for (std::size_t d = 0; d < dice.size(); ++d) {
    text += std::to_string(dice[d]);
    text += std::to_string(held[d]);
  }
  return text;
}

char Flag(bool on) { return on ? '1' : '0'; }

}  // namespace

std::vector<std::string> SplitBatch(std::string_view batch) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  // For "a|b||c" the loop yields "a" and "b", skips the empty piece, and stops at "c" because it
  // has no closing separator.
  while (start < batch.size()) {
    const std::size_t pos = batch.find(kSeparator, start);
    if (pos == std::string_view::npos) break;  // an unterminated tail is not a message
    if (pos > start) segments.emplace_back(batch.substr(start, pos - start));
    start = pos + 1;
  }
  return segments;
}

// A segment shorter than the prefix compares its whole text against the prefix, so it is never a
// system message.
bool IsSystemMessage(std::string_view segment) { return segment.substr(0, kSystemPrefix.size()) == kSystemPrefix; }

std::string TrimSpaces(std::string_view text) {
  // Only the space character is trimmed. An empty or all-space text gives an empty string.
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

int LenientNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long long magnitude = 0;
  // Clamping at 2^31 rather than INT_MAX lets "-2147483648" come out exact, while "2147483648" and
  // longer digit runs saturate to INT_MAX. A sign without digits, or no digits at all, gives 0.
  constexpr long long kLimit = static_cast<long long>(INT_MAX) + 1;
  // Digits stop at the first non-digit, so "  -12x" reads -12.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > kLimit) magnitude = kLimit;  // keeps the product far below the long long limit
  }
  if (negative) return static_cast<int>(-magnitude);  // -2^31 fits exactly
  return magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
}

std::optional<std::string_view> AfterTag(std::string_view segment, std::string_view tag) {
  // The tag may stand anywhere in the segment. Text before its first occurrence is skipped, and a
  // later repeat of the tag stays inside the returned body.
  const std::size_t at = segment.find(tag);
  if (at == std::string_view::npos) return std::nullopt;
  return segment.substr(at + tag.size());
}

std::size_t CharacterCount(std::string_view text) {
  // Every byte that is not a continuation byte counts once: "é" is two bytes but one character.
  std::size_t count = 0;
  for (char c : text) {
    if (!IsContinuationByte(c)) ++count;
  }
  return count;
}

std::string ClampCharacters(std::string_view text, std::size_t characters) {
  std::size_t count = 0, i = 0;
  // The loop stops on the lead byte of the first character past the limit, so the continuation
  // bytes of the last kept character stay. Clamping "aéb" to 2 keeps "aé" (three bytes); a limit
  // of 0 keeps nothing.
  for (; i < text.size(); ++i) {
    if (IsContinuationByte(text[i])) continue;
    if (count == characters) break;
    ++count;
  }
  return std::string(text.substr(0, i));
}

std::optional<ThrowMessage> ParseThrow(std::string_view segment) {
  const std::optional<std::string_view> body = AfterTag(segment, kThrowTag);
  if (!body) return std::nullopt;
  const std::string_view text = *body;

  ThrowMessage message;
  // Length counts the whole segment in characters, including the tag and anything before it.
  message.Length = CharacterCount(segment);
  message.ThrowNumber = NumberAt(text, kThrowNumberAt, 1);
  if (!InRange(message.ThrowNumber, 1, kMaxThrows)) return std::nullopt;
  const int kind = NumberAt(text, kKindAt, 1);
  if (!InRange(kind, 0, 1)) return std::nullopt;
  message.Write = kind == 1;
  message.Player = NumberAt(text, kPlayerAt, 1);
  if (!InRange(message.Player, 0, kPlayerSlots - 1)) return std::nullopt;
  // A die that reads 0 fails the 1..6 check, so a text cut inside the dice is rejected. Kind,
  // player and held all accept 0, so they do not catch a cut on their own.
  for (std::size_t d = 0; d < message.Dice.size(); ++d) {
    message.Dice[d] = NumberAt(text, kFirstDieAt + 2 * d, 1);
    message.Held[d] = NumberAt(text, kFirstDieAt + 2 * d + 1, 1);
    if (!InRange(message.Dice[d], 1, 6) || !InRange(message.Held[d], 0, 1)) return std::nullopt;
  }
  if (message.Write) {
    message.Field = NumberAt(text, kFieldAt, kWriteFieldWidth);
    // The four-character value field includes its sign, which LenientNumber reads: "+045" gives 45
    // and "-012" gives -12.
    message.Value = NumberAt(text, kValueAt, kValueWidth);
    if (!InRange(message.Field, 0, kFieldCount - 1) || !InRange(message.Value, -kMaxValue, kMaxValue))
      return std::nullopt;
  } else {
    message.Field = NumberAt(text, kFieldAt, kRollFieldWidth);
    // Besides the real fields, only 255 (kNoField) is accepted; any other value, such as 100,
    // rejects the message.
    if (!InRange(message.Field, 0, kFieldCount - 1) && message.Field != kNoField) return std::nullopt;
  }
  return message;
}

std::optional<SeatMessage> ParseSeat(std::string_view segment) {
  const std::optional<std::string_view> body = AfterTag(segment, kSeatTag);
  if (!body) return std::nullopt;
  SeatMessage message;
  // Seat, row and player count are one digit each, at offsets 0, 1 and 2. Anything after them is
  // kept as the row text.
  message.Seat = NumberAt(*body, 0, 1);
  message.Row = NumberAt(*body, 1, 1);
  message.PlayerCount = NumberAt(*body, 2, 1);
  // The row digit may also be 9: the Game Server's mark for a row beyond the host list.
  if (!InRange(message.Seat, 0, kPlayerSlots - 1) || !InRange(message.Row, 0, 9) ||
      !InRange(message.PlayerCount, 1, kPlayerSlots))
    return std::nullopt;
  if (body->size() > 3) message.RowText = std::string(body->substr(3));
  return message;
}

std::optional<OptionsMessage> ParseOptions(std::string_view segment) {
  const std::optional<std::string_view> body = AfterTag(segment, kOptionsTag);
  // Characters past the first 20 are ignored, and any character other than '1' reads as off.
  if (!body || body->size() < kOptionsLength) return std::nullopt;
  const std::string_view text = *body;
  OptionsMessage message;
  message.FiveDice = text[0] == '1';
  message.ExtraThrow = text[1] == '1';
  for (std::size_t c = 0; c < message.Columns.size(); ++c) message.Columns[c] = text[kColumnsAt + c] == '1';
  for (std::size_t k = 0; k < message.RowOff.size(); ++k) message.RowOff[k] = text[kRowsAt + k] == '1';
  message.SumLabel = text[kSumLabelAt] == '1';
  return message;
}

std::optional<JoinMessage> ParseJoin(std::string_view segment) {
  const std::optional<std::string_view> body = AfterTag(segment, kJoinTag);
  if (!body || body->empty()) return std::nullopt;
  JoinMessage message;
  message.Entry = std::string(*body);
  // Type keeps only the first byte, which for a multi-byte first character is its lead byte. Entry
  // keeps the whole body.
  message.Type = body->front();
  // The name starts after the first character, which may be more than one byte.
  std::size_t nameAt = 1;
  while (nameAt < body->size() && IsContinuationByte((*body)[nameAt])) ++nameAt;
  // A body of "Hann" gives type 'H' and name "ann"; a body of a single character gives an empty
  // name.
  message.Name = std::string(body->substr(nameAt));
  return message;
}

std::optional<std::string> ParseCountText(std::string_view segment) {
  const std::optional<std::string_view> body = AfterTag(segment, kCountTag);
  if (!body) return std::nullopt;
  // The count text comes back unchecked and may be empty.
  return std::string(*body);
}

std::string ComposeRoll(int throwNumber, int player0, const std::array<int, 6>& dice,
                        const std::array<int, 6>& held, int announcedField) {
  // With announcement 7 the roll ends in "007|", and with kNoField it ends in "255|".
  return ThrowHead(throwNumber, '0', player0, dice, held) + Padded(announcedField, kRollFieldWidth) + kSeparator;
}

std::string ComposeWrite(int throwNumber, int player0, const std::array<int, 6>& dice,
                         const std::array<int, 6>& held, int field, int value) {
  // Sign and magnitude are written apart so the value always fills four characters: -12 becomes
  // "-012" and 5 becomes "+005". The magnitude is taken in long long before the sign is dropped.
  const long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
  return ThrowHead(throwNumber, '1', player0, dice, held) + Padded(field, kWriteFieldWidth) +
         (value < 0 ? '-' : '+') + Padded(magnitude, 3) + kSeparator;
}

std::string ComposeSeat(int seat, int row, int playerCount, std::string_view rowText) {
  std::string text(kSeatTag);
  text += std::to_string(seat);
  text += std::to_string(row);
  text += std::to_string(playerCount);
  // The row text follows the three digits unchanged; this is what ParseSeat returns as RowText.
  text += rowText;
  text += kSeparator;
  return text;
}

std::string ComposeOptions(const OptionsMessage& options) {
  std::string text(kOptionsTag);
  text += Flag(options.FiveDice);
  text += Flag(options.ExtraThrow);
  for (bool column : options.Columns) text += Flag(column);
  for (bool off : options.RowOff) text += Flag(off);
  text += '0';  // the "Sum 1" label has no switch of its own
  text += kSeparator;
  return text;
}

std::string ComposeCount(int players) { return std::string(kCountTag) + std::to_string(players) + kSeparator; }

std::string ComposeJoin(char type, std::string_view trimmedName) {
  std::string text(kJoinTag);
  text += type;
  text += trimmedName;
  text += kSeparator;
  return text;
}

std::string ComposeNewGame() { return std::string(kNewGameTag) + kSeparator; }

std::string ComposeChat(std::string_view name, std::string_view text) {
  std::string line(name);
  line += ':';
  line += text;
  line += kSeparator;
  return line;
}

std::string ComposeQuit(std::string_view name) { return std::string(name) + ":quit|"; }

std::string ShowableText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // U+0080..U+009F are 0xC2 0x80..0x9F in UTF-8.
    const bool c1 = byte == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
    // Each C0 byte and DEL becomes one '?', and a C1 pair becomes a single '?' for both of its
    // bytes, so "a\tb" shows as "a?b". Every other byte passes through unchanged, so valid UTF-8
    // stays valid.
    if (byte < 0x20 || byte == 0x7F || c1) {
      shown += '?';
      if (c1) ++i;
    } else {
      shown += text[i];
    }
  }
  return shown;
}

std::string CleanChatText(std::string_view typed) {
  std::string kept;
  kept.reserve(typed.size());
  for (char c : typed) {
    // A "|" or a line break would cut the line apart on the receiving side.
    if (c != kSeparator && c != '\r' && c != '\n') kept += c;
  }
  // Removal comes before trimming, so " hi|\r\n " becomes "hi". Text made only of separators, line
  // breaks and spaces gives an empty string.
  return TrimSpaces(kept);
}

}  // namespace zokdorv::net
