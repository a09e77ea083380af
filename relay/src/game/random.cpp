/*
 * Generates GameIDs and codes from getrandom and checks the text forms players send back. Codes
 * are compared byte-wise with no exit at the first difference, a typed GameID is normalized, and a
 * chat line is tested for the quit suffix.
 */
#include "game_codes.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace relay {

static void fill_random(unsigned char* out, std::size_t n) {
  while (n > 0) {
    // Loops because getrandom may return fewer bytes than asked for, or be interrupted by a
    // signal. Any other failure throws.
    ssize_t got = getrandom(out, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("getrandom failed");
    }
    out += got;
    n -= std::size_t(got);
  }
}

// Uniform choice from an alphabet by rejection of the bytes above the last whole multiple.
static std::string random_text(std::string_view alphabet, std::size_t length) {
  // The 32-character GameID alphabet divides 256 evenly, so limit is 256 and no byte is rejected.
  // The 62-character code alphabet gives 256 - 8 = 248, so bytes 248 to 255 are discarded and each
  // character stays equally likely.
  const unsigned limit = 256 - 256 % unsigned(alphabet.size());
  std::string out;
  unsigned char buffer[64];
  while (out.size() < length) {
    fill_random(buffer, sizeof buffer);
    for (unsigned char b : buffer) {
      if (b >= limit) continue;
      out.push_back(alphabet[b % alphabet.size()]);
      if (out.size() == length) break;
    }
  }
  return out;
}

std::string random_game_id() { return random_text("ABCDEFGHJKLMNPQRSTUVWXYZ23456789", 7); }

std::string random_game_code() {
  return random_text("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 33);
}

bool same_code(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // OR-ing every XOR makes the running time depend only on the length, not on where the strings
  // differ.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= (unsigned char)(a[i] ^ b[i]);
  return diff == 0;
}

std::string normalize_game_id(const std::string& typed) {
  std::string out;
  for (char c : typed) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return {};
    out.push_back(c);
  }
  // Example: "abc 123" is refused for its space, "abc1234" becomes "ABC1234", and any length other
  // than 7 gives "".
  return out.size() == 7 ? out : std::string{};
}

bool is_quit_message(const std::string& message) {
  static const std::string tail = ":quit";
  return message.size() >= tail.size() &&
         message.compare(message.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace relay
