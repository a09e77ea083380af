// Which machine offers the roll command in a networked game.
#pragma once

#include "engine/GameState.h"

namespace zokdorv::net {

// True when this machine shows the roll command for the 0-based seat `nextSeat`: its own seat
// while the game runs, every seat offline, and every seat once nobody else is connected.
bool RollOfferRule(const GameState& s, int nextSeat);

}  // namespace zokdorv::net
