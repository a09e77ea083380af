// EvaluateField: the score of a field for the dice on the board and the computer's view of it.
#pragma once

#include "engine/GameState.h"

namespace zokdorv {

// Judges field f of the current player: sets EvalValue, EvalGo, EvalCode and FaceCount of s.
void EvaluateField(GameState& s, int field);

}  // namespace zokdorv
