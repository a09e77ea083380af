// Checks of option values against each other and against what the game can use, made once at
// start so that a relay that would misbehave does not start.
#pragma once

#include <string>
#include <string_view>

namespace relay {

// The game's request timer: a polling socket asks again this long after a reply.
inline constexpr int kGameRequestTimerMs = 300;
// Time left for connecting and the round trip of one poll on a slow link.
inline constexpr int kRoundTripAllowanceMs = 500;

// The closure notice (given in UTF-8) as the game shows it: Windows-1250. False with a
// message in error when it holds a character the code page lacks, or a "|", CR or LF, which
// would break the directory file.
bool closure_notice_for_game(std::string_view utf8, std::string& notice, std::string& error);

// A poll held hold_ms, the game's request timer and the round trip must fit in the game's
// watchdog period (poll_step half-seconds), or the watchdog restarts every idle poll. False
// with a message naming both options in error.
bool hold_fits_watchdog(int hold_ms, int poll_step, std::string& error);

// "host:port" or "[v6]:port" with a port 0..65535 and a numeric host; false otherwise.
bool split_host_port(std::string_view text, std::string& host, std::string& port);

}  // namespace relay
