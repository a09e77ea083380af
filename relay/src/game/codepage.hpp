// Text for the game, which reads Windows-1250 (one byte per character).
#pragma once

#include <string>
#include <string_view>

namespace relay {

enum class Converted { Ok, NotUtf8, Unrepresentable };

// Converts UTF-8 to Windows-1250. When the text is not UTF-8, bad tells the byte position
// (from 1); when it holds a character the code page lacks, bad is that character (UTF-8).
Converted utf8_to_windows1250(std::string_view utf8, std::string& out, std::string& bad);

}  // namespace relay
