// Small rules about chat texts shared by the chat input and the interpreter.
#pragma once

#include <string_view>

namespace zokdorv::net {

// A chat text that leaves the game: "quit" itself or anything ending in ":quit".
bool IsQuitText(std::string_view trimmedText);
// The placeholder of the input box in either language.
bool IsChatPlaceholder(std::string_view text);

}  // namespace zokdorv::net
