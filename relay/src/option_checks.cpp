/*
 * Checks two command-line values against what the game can take. closure_notice_for_game refuses
 * "|" and line breaks, then converts the text to Windows-1250 and names the byte or character that
 * failed. hold_fits_watchdog checks that the hold, the game's request timer and a round-trip
 * allowance together fit in the watchdog period.
 */
#include "option_checks.hpp"

#include "codepage.hpp"

namespace relay {

bool closure_notice_for_game(std::string_view utf8, std::string& notice, std::string& error) {
  // These characters are checked on the UTF-8 text before any conversion, so a notice holding them
  // is refused even when it would convert.
  if (utf8.find_first_of("|\r\n") != std::string_view::npos) {
    error = "--closure-notice must not hold \"|\" or a line break";
    return false;
  }
  std::string bad;
  switch (utf8_to_windows1250(utf8, notice, bad)) {
    case Converted::Ok: return true;
    case Converted::NotUtf8: error = "--closure-notice is not UTF-8 text (byte " + bad + ")"; return false;
    case Converted::Unrepresentable:
      error = "--closure-notice holds \"" + bad + "\", which the game cannot show: it reads Windows-1250";
      return false;
  }
  return false;
}

bool hold_fits_watchdog(int hold_ms, int poll_step, std::string& error) {
  // poll_step counts half-seconds, so --poll-step 9 gives a period of 4500 ms, and the largest
  // hold is 4500 minus both constants.
  const int period = poll_step * 500;
  const int largest = period - kGameRequestTimerMs - kRoundTripAllowanceMs;
  if (hold_ms <= largest) return true;
  error = "--hold-ms " + std::to_string(hold_ms) + " does not fit the game's watchdog period of " +
          std::to_string(period) + " ms set by --poll-step " + std::to_string(poll_step) +
          ": the hold, the game's " + std::to_string(kGameRequestTimerMs) + " ms request timer and " +
          std::to_string(kRoundTripAllowanceMs) + " ms for connecting and the round trip must fit in it" +
          (largest >= 0 ? " (largest --hold-ms for this --poll-step: " + std::to_string(largest) + ")"
                        : std::string{});
  return false;
}

}  // namespace relay
