// Whether a write received from another machine is one the game could have made there.
#pragma once

#include <array>

#include "engine/GameState.h"

namespace zokdorv {

// A write of `value` into `field` by `player` (1-based) with these dice: true when the value is
// exactly what EvaluateField gives that player's sheet for the dice, as the writer's own machine
// computed it. The field must be open on the sheet.
//
// The writer's announcement travels only in its rolls, and a player may announce after its first
// roll went out: `announcementKnown` says that a later roll of this turn carried it, so that
// `s.AnnouncedField` is the writer's. Otherwise an announce-column field takes the value of an
// announced field, or the 0 of a field written without one.
bool WriteValueFits(const GameState& s, int player, const std::array<int, kMaxDice>& dice, int field, int value,
                    bool announcementKnown);

}  // namespace zokdorv
