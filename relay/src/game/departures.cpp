// The quit message the relay posts on behalf of a player who left without one.
#include "game_codes.hpp"

namespace relay {

std::string join_message_name(const std::string& message) {
  static const std::string tag = ":sys13428";
  if (message.compare(0, tag.size(), tag) != 0 || message.size() <= tag.size() + 1) return {};
  std::string name = message.substr(tag.size() + 1);
  std::size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

std::string quit_message_for(int player, const std::string& nickname) {
  static const char* const colours[] = {"Server", "Blue", "Green", "Grey", "Pink"};
  std::string name = nickname;
  if (name.empty()) name = player >= 1 && player <= 5 ? colours[player - 1] : "Player";
  return name + ":quit";
}

}  // namespace relay
