// Command line of the game window: the start-up plan it asks for, the help text and the version.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zokdorv::app {

struct GameStartPlan {
  enum class Role { None, Server, Client };
  Role role = Role::None;
  int serverPort = 0;                    // --server[=PORT]: 0 = the system chooses ("Automatically")
  QString host;                          // --connect HOST:PORT; an IPv6 host without its brackets
  int port = 0;
  std::optional<QString> name;           // --name NAME, trimmed, 1..12 characters
  std::optional<int> variantIndex;       // --variant 53|54|62|63 -> 0..3
  std::vector<int> rowsOff, columnsOff;  // --rows-off / --columns-off, as the simulator takes them
  bool computer = false;                 // --computer: this machine's seat is a computer player
  int startWhen = 0;                     // --start-when N (2..5): approve as soon as N players are present
  std::optional<bool> upnp;              // --upnp / --no-upnp: tick or clear "Try UPnP port mapping"
  bool quitAtGameOver = false;           // --quit-at-game-over
  QString traceFile;                     // --trace FILE
  int timeTestRunGames = 0;              // --time-test-run N
  enum class GameServerPlay { None, Automatic, Create, Join };
  GameServerPlay gameServerPlay = GameServerPlay::None;  // --game-server-play auto|create|join=GAMEID
  QString gameId;                        // join=GAMEID, as typed into the GameID box
  QString gameServerHost;                // --game-server HOST[:PORT]: where the directory file is
  int players = 0;                       // --players N (1..5): "Number of players"; 0 = as it stands
};

struct CommandLineResult {
  enum class Kind { Run, Help, Version, Error } kind = Kind::Run;
  GameStartPlan plan;
  QString text;  // help text, version line, or a one-line error message naming the option
};

// arguments[0] is the program. Both "--option value" and "--option=value" are taken; --server
// takes its port only in the "--server=PORT" form, because its value is optional.
CommandLineResult ParseGameCommandLine(const QStringList& arguments);

// "zokdorv 15.02": the version that the window title and the packages show.
QString GameVersionText();

}  // namespace zokdorv::app
