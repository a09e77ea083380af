// Small rules about chat texts shared by the chat input and the interpreter.
#include "net/ChatText.h"

namespace zokdorv::net {

bool IsQuitText(std::string_view text) { return text == "quit" || text.ends_with(":quit"); }

bool IsChatPlaceholder(std::string_view text) {
  return text == "Text here to send." || text == "Ovdje tekst za slati.";
}

}  // namespace zokdorv::net
