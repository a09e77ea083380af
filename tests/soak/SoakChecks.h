// What every soak game must end with, checked over the machines' traces and game states. Each
// check returns the empty text when it holds, else what broke.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

#include "engine/GameState.h"

namespace zokdorv::soak {

struct MachineEnd {
  QString name;
  QStringList trace;       // the whole trace file
  const GameState* state;  // null once the window is gone
};

// The lines of the last game a trace holds, without their game number.
QStringList LastGame(const QStringList& trace);
// The writes and totals of that game, in order (announcements set aside: they ride on rolls,
// whose order across players is not fixed over the Game Server).
QStringList WritesAndTotals(const QStringList& lines);

// Every machine holds the same writes in the same order, and the same totals.
QString SameWritesInSameOrder(const std::vector<MachineEnd>& machines);
// Every field of every player written exactly once, and one total per player.
QString EachWriteOnce(const MachineEnd& machine, int playerCount, int fieldsPerPlayer);
// The game state agrees with the trace and with the other machines: GAME OVER, sheets, totals.
QString SheetsAgree(const std::vector<MachineEnd>& machines);
// In a game given up by a new game: no field written twice, and a field written on two machines
// holds the same value on both.
QString AbandonedGameConsistent(const std::vector<MachineEnd>& machines);

}  // namespace zokdorv::soak
