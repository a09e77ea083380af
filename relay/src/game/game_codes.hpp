// The game's identifiers and the messages the relay reads or writes on a player's behalf: GameIDs
// and codes, the quit and join messages.
#pragma once
#include <string>

namespace relay {

// Random identifiers from the kernel's cryptographic source (getrandom).
std::string random_game_id();    // 7 characters of A-Z and 2-9 without look-alikes
std::string random_game_code();  // 33 characters of A-Z, a-z, 0-9
// Constant-time comparison of two codes.
bool same_code(const std::string& a, const std::string& b);
// Upper-cases a typed GameID; anything but letters and digits makes it unknown.
std::string normalize_game_id(const std::string& typed);
// True when a message is a player's quit (chat name followed by ":quit").
bool is_quit_message(const std::string& message);
// The nickname in a player's join message (":sys13428", the player type, the name); "" if none.
std::string join_message_name(const std::string& message);
// The quit the relay posts for a player who left without his own: his nickname from his join
// message, or else the colour name the game gives his player number.
std::string quit_message_for(int player, const std::string& nickname);

}  // namespace relay
