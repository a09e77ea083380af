// A seat's share of the memory for its messages not yet read by every other player, the same
// in every store, so that the game gets the same answers whichever store the relay uses.
#pragma once

#include <cstddef>
#include <string>

namespace relay {

// What a held message counts for beyond its text: the object around it, the allocator's
// overhead and the slack of growing containers, rounded up.
inline constexpr std::size_t kMessageOverheadBytes = 128;
inline std::size_t message_bytes(const std::string& m) { return kMessageOverheadBytes + m.size(); }
// About sixty of the longest messages, where a game in play holds a handful; a post beyond
// it waits (503) until the others have read what its seat posted.
inline constexpr std::size_t kSeatMessageBytes = std::size_t(16) << 10;

}  // namespace relay
