// The whole state of one game: players, sheets, options, table definition, turn state and the
// enabled/visible state of the controls that the rules consult. The window mirrors it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/Fields.h"
#include "engine/Scoring.h"
#include "engine/ScoreSheet.h"

namespace zokdorv {

struct PlayerSlot {
  std::string Name;  // UTF-8, at most 12 characters
  char Type = 'H';   // 'H' human, 'C' computer
};

// The players as this machine defined them: names, types and the "Number of players" choice.
struct LocalPlayerSetup {
  std::array<PlayerSlot, kPlayerSlots> Players{};
  int PlayerCountChecked = 2;
};

// Controls whose state the rules read or set; the window shows them as they stand here.
struct ControlState {
  bool RollButtonVisible = true;
  bool RollButtonEnabled = true;
  bool SheetEnabled = true;
  bool DiceBoardEnabled = true;
  bool DiceVisible = false;
  bool PlayerCountMenuEnabled = true;  // "Number of players": enabled exactly in an offline definition phase
  bool PlayersFrameVisible = true;     // "Players names and types"
  bool HotListVisible = false;
  bool ViewMenusEnabled = false;
  bool StatisticsMenuEnabled = true;
  bool DorvTypeMenuEnabled = true;
  bool TestingMenuEnabled = true;
  bool LanguageMenuEnabled = true;
  bool ReloadConfigEnabled = true;
  bool BestResultsEnabled = true;
  bool UpnpMenuEnabled = true;
  bool SatelliteCommandEnabled = true;
  bool NameBoxesEnabled = true;
  bool StatisticsPanelVisible = false;
  bool HelpPanelVisible = false;
};

// Network facts that the rules consult; the network layers keep them current.
struct NetworkState {
  bool NetworkPlay = false;       // "Network play" ticked (direct TCP)
  bool IsServer = false;          // "This computer is the server" ticked
  int NetworkMode = 0;            // 2 while Game Server play is on
  int ConnectedCount = 1;         // players present (kolikospojen)
  bool LobbyShown = false;        // network lobby panel shown
  bool NetworkPanelShown = false; // network or Game Server waiting panel over the sheet: writes are ignored
  int LocalSeat = 0;              // this machine's 0-based seat in the game's player order
  std::array<std::string, 5> PlayerRows{};  // host-list rows by seat: address or number, " ", type, name
  int SeatMessageCount = 0;       // seat messages received since the last complete set of five
  bool OptionsAwaited = false;    // seated by the server, its options not yet applied
  // Seats whose machine left during the game: the computer finishes them (on the server, or on
  // a client that lost the server), and they enter no results on any machine that knows.
  std::array<bool, 5> SeatTakenOver{};
  std::array<bool, 5> SeatPlayedHere{};
  bool PlaysSeat(int seat) const { return seat >= 0 && seat < 5 && SeatPlayedHere[static_cast<std::size_t>(seat)]; }

  bool Networked() const { return NetworkPlay || NetworkMode == 2; }
};

struct GameState {
  // Players: five slots always exist; slot p (1..5) lives at index p - 1.
  std::array<PlayerSlot, kPlayerSlots> Players{};
  std::array<ScoreSheet, kPlayerSlots> Sheets{};
  std::array<std::int16_t, kPlayerSlots> PlayerTotal{};
  std::array<std::uint8_t, kPlayerSlots> IsLeader{};
  std::array<std::int16_t, kSums> ShownSums{};
  int PlayerCount = 2;
  int PlayerCountChecked = 2;  // the item of "Number of players" that carries the check mark
  // While a test run lends every seat to the computer: the types as the user defined them
  // (what "Save configuration" keeps); 0 otherwise.
  std::array<char, kPlayerSlots> TypesBeforeTestRun{};
  // While network play is on, the slots hold the players the host list seats there; the players
  // defined before it wait here (what "Save configuration" keeps) and come back when it ends.
  std::optional<LocalPlayerSetup> LocalPlayersKept;

  // Options.
  std::array<bool, 2> DiceOption{true, false};
  std::array<bool, 2> ExtraThrowOption{false, true};
  int LastDieIndex = 4;
  int ThrowsPerTurn = 3;
  bool ComputerAutoThrow = false;
  bool ComputerAutoNext = false;

  // Table definition.
  std::array<bool, kColumns> ColumnDefined{true, true, true, true};
  std::array<std::uint8_t, kRows> RowState{};
  std::array<bool, kColumns> ColumnActive{true, true, true, true};
  int ActiveRowCount = kRows;

  // Turn and game.
  int CurrentPlayer = 1;
  int ThrowNumber = 0;
  std::array<int, kMaxDice> Dice{1, 1, 1, 1, 1, 1};
  std::array<std::uint8_t, kMaxDice> Held{};
  int AnnouncedField = kNoField;
  int ComputerTarget = kNoField;
  bool TurnWritten = false;
  int FieldsWritten = 0;
  bool GameStarted = false;
  bool GameOver = false;
  bool TableEditable = true;
  bool AbortWaitFlag = false;
  bool NewGameRequested = false;
  bool ClosingFlag = false;
  int RoundsToPlay = 1;
  bool TestModeActive = false;
  bool TestRunSinceNewGame = false;
  bool TestDrawNow = false;
  bool RowLabelsWhite = false;
  int ShownPlayer = 1;

  // Results of the latest EvaluateField.
  FaceCounts FaceCount{};
  std::int16_t EvalValue = 0;
  bool EvalGo = false;
  std::int16_t EvalCode = 255;

  // Hot list rows, top to bottom, as player slots 1..5 (0 = row not shown).
  std::array<int, kPlayerSlots> HotList{};

  ControlState Controls;
  NetworkState Network;

  ScoreSheet& Sheet(int player) { return Sheets[player - 1]; }
  const ScoreSheet& Sheet(int player) const { return Sheets[player - 1]; }
  char Type(int player) const { return Players[player - 1].Type; }
  int ActiveColumnCount() const {
    int n = 0;
    for (bool on : ColumnActive) n += on ? 1 : 0;
    return n;
  }
  int ActiveFieldCount() const { return ActiveRowCount * ActiveColumnCount(); }
  bool FullTable() const { return ActiveFieldCount() == kFields; }
};

}  // namespace zokdorv
