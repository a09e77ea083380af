// The stored configuration "ZokDorv.cfg": its values, its check value, reading and writing.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>

#include "engine/GameState.h"

namespace zokdorv {

inline constexpr char kConfigurationFileName[] = "ZokDorv.cfg";
inline constexpr char kConfigurationTag[] = "cfg_version_N";
inline constexpr int kConfigurationLines = 34;
inline constexpr int kMaxNameLength = 12;

// Every choice the file keeps, as plain values. The window fills it from its menus and the
// game state before a save and applies it after a successful load.
struct Configuration {
  int Skin = 0;  // 0 "Skin 1", 1 "Skin 2"
  std::array<bool, kColumns> ColumnDefined{true, true, true, true};
  bool Sound = true;
  bool ComputerAutoThrow = false;
  bool ComputerAutoNext = false;
  bool TryUpnp = true;
  std::array<bool, 2> DiceOption{true, false};        // five dice, six dice
  std::array<bool, 2> ExtraThrowOption{false, true};  // one more throw, no extra throw
  std::array<int, kRows> RowState{};                  // 0 in play, 1 switched off
  int PlayerCount = 2;
  std::array<QString, kPlayerSlots> Names{QStringLiteral("Computer"), QStringLiteral("You"),
                                          QStringLiteral("Player 3"), QStringLiteral("Player 4"),
                                          QStringLiteral("Player 5")};
  std::array<QString, kPlayerSlots> Types{QStringLiteral("C"), QStringLiteral("H"), QStringLiteral("H"),
                                          QStringLiteral("H"), QStringLiteral("H")};
  bool DisableAllNewStatistics = false;
  bool English = true;
  bool Croatian = false;
  bool BoldFonts = false;
  bool ShowIpsInChat = false;

  bool operator==(const Configuration&) const = default;
};

// The sum that guards lines 2 to 33 against damage and hand edits. Its terms are fixed by the
// file format: files already written carry sums made with them. The UPnP flag has
// no weight on purpose.
qint64 ConfigCheckValue(const Configuration& c);

// The 34 lines of the file, ending with the check value.
QByteArray FormatConfiguration(const Configuration& c);

enum class ConfigurationStatus {
  Loaded,        // tag and check value passed; Values holds the file's choices
  Missing,       // no file
  Unreadable,    // the file exists but cannot be read (or is far too large)
  WrongTag,      // line 1 is not the version tag
  CheckFailed,   // the check value differs: damaged, truncated or edited by hand
};

struct ConfigurationLoad {
  ConfigurationStatus Status = ConfigurationStatus::Missing;
  Configuration Values;  // meaningful only when Status is Loaded
  // Items of a loaded file that were impossible (row state 2, six players ...): Values holds
  // the current value of each instead.
  int SkippedItems = 0;
};

// Reads and checks the bytes of a file; nothing is applied anywhere. An impossible item of a
// file that passes its checks takes its value from `current`.
ConfigurationLoad ParseConfiguration(const QByteArray& bytes, const Configuration& current = Configuration{});

// Writes the file from the given state. False when the folder cannot be written.
bool SaveConfiguration(const QString& dataFolder, const Configuration& current);

// Reads the file. A file that fails a check is replaced by `current`; a missing one is
// written from `current` only when createIfMissing is true. A file that passes its checks is
// never rewritten, even when some of its items are skipped.
ConfigurationLoad LoadConfiguration(const QString& dataFolder, const Configuration& current,
                                    bool createIfMissing);

// The game's share of the configuration, taken from and given back to the game state. After
// ApplyGameOptions the window runs RefreshTable and ApplyGameVariant on the game.
void TakeGameOptions(const GameState& state, Configuration& c);
void ApplyGameOptions(const Configuration& c, GameState& state);

}  // namespace zokdorv
