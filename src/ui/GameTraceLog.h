// The --trace file of the game window: one line per announcement, write and final total, in the
// simulator's grammar, for local and mirrored events alike.
#pragma once

#include <array>

#include <QFile>
#include <QString>

#include "engine/GameState.h"

namespace zokdorv::ui {

class GameTraceLog {
 public:
  bool Open(const QString& path);
  bool IsOpen() const { return file_.isOpen(); }

  // Every roll message, sent or received: its announcement is traced once per turn of its player.
  // Taking it from the message (not from the local decision) gives every machine the same lines;
  // over the Game Server a computer's last roll may come after the next player's first, so there
  // the announcements of different players may stand in another order.
  void Roll(int throwNumber, int player, int announcedField);
  void Write(int player, int throwNumber, int field, int value);
  void GameEnded(const GameState& s);
  // A new game starts a new game number once the last one traced anything.
  void NewGame();

 private:
  void Line(const QString& text);

  QFile file_;
  int gameNumber_ = 1;
  bool tracedInGame_ = false;
  static constexpr std::array<int, kPlayerSlots + 1> kNoneTraced{kNoField, kNoField, kNoField,
                                                                  kNoField, kNoField, kNoField};
  std::array<int, kPlayerSlots + 1> tracedAnnouncement_ = kNoneTraced;
};

}  // namespace zokdorv::ui
