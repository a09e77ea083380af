/*
 * Validates option values once at start. The closure notice is converted to the game's
 * Windows-1250 text, the hold time is checked against the watchdog period that the poll step sets,
 * and a listen address is split into a numeric host and port. Each check stands alone and reports
 * through its bool result and a message written into error.
 */
#include "option_checks.hpp"

#include "codepage.hpp"

#include <boost/asio/ip/address.hpp>

#include <string>

namespace relay {

bool closure_notice_for_game(std::string_view utf8, std::string& notice, std::string& error) {
  // Rejected before conversion, so error names these characters rather than a conversion result.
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
  // Example: poll step 4 gives a 2000 ms period and a largest hold of 2000 - 300 - 500 = 1200 ms.
  // Poll step 1 gives -300, so every hold fails and the message leaves out the hint.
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

bool split_host_port(std::string_view text, std::string& host, std::string& port) {
  // The last colon is taken as the port separator, so an unbracketed IPv6 host keeps its own
  // colons. A colon past position 64 means a host longer than any numeric address.
  std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon + 1 >= text.size() || colon > 64) return false;
  std::string_view h = text.substr(0, colon), p = text.substr(colon + 1);
  if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  // At most five digits keeps stoi from overflowing; 65536 to 99999 are then refused by value.
  if (p.size() > 5 || p.find_first_not_of("0123456789") != std::string_view::npos || std::stoi(std::string(p)) > 65535)
    return false;
  boost::system::error_code ec;
  boost::asio::ip::make_address(std::string(h), ec);
  if (ec) return false;
  host = std::string(h);
  port = std::string(p);
  return true;
}

}  // namespace relay
