// EvaluateField: the score of a field for the dice on the board and the computer's view of it.
#pragma once

#include "engine/GameState.h"

namespace zokdorv {

// Judges field f of the current player: sets EvalValue, EvalGo, EvalCode and FaceCount of s.
void EvaluateField(GameState& s, int field);

// What the row rules read of the dice, worked out once per throw rather than once per field.
struct DiceFacts {
  FaceCounts Count{};
  int Sum = 0;
  int Highest3 = 0, Highest4 = 0, Highest5 = 0;  // the highest face with at least 3, 4, 5 dice; 0: none
  int FullValue = 0;        // a triple and another pair: 3x + 2y + 20 for the highest such x, then y
  int ExactPairs = 0;       // faces showing exactly two dice
  bool ExactTriple = false; // some face shows exactly three dice
  bool ExactFour = false;   // some face shows exactly four dice
  // Among the faces 2..6, the one showing the most dice; ties go to the higher face, or the lower.
  int DominantHigh = 0, DominantLow = 0;
  bool StraightMade = false; // 2, 3, 4 and 5 showing, and 1 or 6
  bool EndShowing = false;   // 1 or 6 showing
  int StraightQ = 0;         // how many of 2, 3, 4, 5 show, plus 1 when 1 or 6 shows
  // Poker without four alike in the down and up columns, as the face-by-face rule leaves the
  // code: at the first throw and at a later one.
  int PokerCodeFirstThrow = 0, PokerCodeLater = 0;
};

DiceFacts FactsOf(const int* dice, int lastDieIndex);

struct FieldJudgement {
  std::int16_t Code = 255;
  bool Go = false;
  std::int16_t Value = 0;
};

// The current player's sheet and turn as the row rules read them; made once, used for every field
// judged with the same dice.
class FieldJudge {
 public:
  FieldJudge(const GameState& s, const DiceFacts& dice);
  // Field f is open, not written, and passes the announcement: `none` tells whether nothing is
  // announced. Applies the rules of f's row.
  FieldJudgement Judge(int field, bool none) const;

 private:
  struct Rules;
  const GameState& s_;
  const ScoreSheet& sheet_;
  const DiceFacts& dice_;
  int t_, T_, allowance_;
  bool computer_, human_;
};

}  // namespace zokdorv
