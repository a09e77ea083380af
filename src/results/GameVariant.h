// The game variant of a game state, as the result files number it.
#pragma once

#include "engine/GameState.h"

namespace zokdorv {

// 0 "5 3", 1 "5 4", 2 "6 2", 3 "6 3".
inline int VariantOf(const GameState& state) {
  return (state.DiceOption[0] ? 0 : 2) + (state.ExtraThrowOption[0] ? 1 : 0);
}

inline bool IsVariant(int v) { return v >= 0 && v < 4; }

}  // namespace zokdorv
