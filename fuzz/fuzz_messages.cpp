// Fuzz target: batch splitting and every message reader, and that accepted throws compose back to what was read.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/Messages.h"

using namespace zokdorv::net;

// The whole input is one received batch, and each segment goes through every reader; most readers
// only have to return without crashing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view batch(reinterpret_cast<const char*>(data), size);
  for (const std::string& segment : SplitBatch(batch)) {
    // A segment SplitBatch yields must be non-empty and hold no '|'; otherwise the split is
    // reported by aborting.
    if (segment.empty() || segment.find('|') != std::string::npos) std::abort();
    (void)IsSystemMessage(segment);
    (void)TrimSpaces(segment);
    (void)CleanChatText(segment);
    (void)LenientNumber(segment);
    // A throw with Write set is recomposed with ComposeWrite, which carries Value, and otherwise
    // with ComposeRoll, which has no Value; the reread must still match every field, Value
    // included.
    if (const std::optional<ThrowMessage> message = ParseThrow(segment)) {
      // Whatever passed the range checks must travel again as a message of the same meaning.
      const std::string again =
          message->Write ? ComposeWrite(message->ThrowNumber, message->Player, message->Dice, message->Held,
                                        message->Field, message->Value)
                         : ComposeRoll(message->ThrowNumber, message->Player, message->Dice, message->Held,
                                       message->Field);
      // The composed text is read the way a received batch is, through SplitBatch and its first
      // segment; at(0) throws std::out_of_range when the split yields no segment.
      const std::optional<ThrowMessage> reread = ParseThrow(SplitBatch(again).at(0));
      if (!reread || reread->ThrowNumber != message->ThrowNumber || reread->Write != message->Write ||
          reread->Player != message->Player || reread->Dice != message->Dice || reread->Held != message->Held ||
          reread->Field != message->Field || reread->Value != message->Value)
        std::abort();
    }
    // Seat and options messages only have to be accepted again after composing; they are not
    // compared field by field.
    if (const std::optional<SeatMessage> seat = ParseSeat(segment)) {
      if (!ParseSeat(ComposeSeat(seat->Seat, seat->Row, seat->PlayerCount, seat->RowText))) std::abort();
    }
    if (const std::optional<OptionsMessage> options = ParseOptions(segment)) {
      if (!ParseOptions(ComposeOptions(*options))) std::abort();
    }
    (void)ParseJoin(segment);
    (void)ParseCountText(segment);
  }
  return 0;
}
