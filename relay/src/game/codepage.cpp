#include "codepage.hpp"

#include <iconv.h>

#include <vector>

namespace relay {

namespace {

// Runs iconv from UTF-8 over the whole input. Returns the offset of the first byte it could
// not convert, std::string::npos when all went through.
std::size_t convert(const char* to, std::string_view in, std::string& out) {
  iconv_t cd = iconv_open(to, "UTF-8");
  if (cd == iconv_t(-1)) return 0;
  std::vector<char> buffer(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char* dst = buffer.data();
  std::size_t dst_left = buffer.size();
  bool whole = iconv(cd, &src, &src_left, &dst, &dst_left) != std::size_t(-1) && src_left == 0;
  iconv_close(cd);
  out.assign(buffer.data(), buffer.size() - dst_left);
  return whole ? std::string::npos : std::size_t(src - in.data());
}

std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  return 4;
}

}  // namespace

Converted utf8_to_windows1250(std::string_view utf8, std::string& out, std::string& bad) {
  std::string scratch;
  // First as UTF-8 at all, so that a character the code page lacks is told from broken input.
  std::size_t at = convert("UTF-32LE", utf8, scratch);
  if (at != std::string::npos) {
    bad = std::to_string(at + 1);
    return Converted::NotUtf8;
  }
  at = convert("WINDOWS-1250", utf8, out);
  if (at == std::string::npos) return Converted::Ok;
  bad = std::string(utf8.substr(at, sequence_length((unsigned char)utf8[at])));
  return Converted::Unrepresentable;
}

}  // namespace relay
