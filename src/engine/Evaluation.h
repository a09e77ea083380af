// EvaluateField: the score of a field for the dice on the board and the computer's view of it.
#pragma once

#include "engine/GameState.h"

namespace zokdorv {

// Judges field f of the current player: sets EvalValue, EvalGo, EvalCode and FaceCount of s.
void EvaluateField(GameState& s, int field);

// What the rules read of the dice: everything that depends on the faces alone, looked up once per
// throw in a table of every multiset of up to six dice.
struct DiceFacts {
  std::array<std::uint8_t, 7> Count{};  // [1..6]
  std::uint8_t Sum = 0;
  std::uint8_t Highest3 = 0, Highest4 = 0, Highest5 = 0;  // the highest face with at least 3, 4, 5 dice; 0: none
  std::uint8_t FullValue = 0;    // a triple and another pair: 3x + 2y + 20 for the highest such x, then y
  std::uint8_t ExactPairs = 0;   // faces showing exactly two dice
  bool ExactTriple = false;      // some face shows exactly three dice
  bool ExactFour = false;        // some face shows exactly four dice
  // Among the faces 2..6, the one showing the most dice; ties go to the higher face, or the lower.
  std::uint8_t DominantHigh = 0, DominantLow = 0;
  bool StraightMade = false;     // 2, 3, 4 and 5 showing, and 1 or 6
  bool EndShowing = false;       // 1 or 6 showing
  std::uint8_t StraightQ = 0;    // how many of 2, 3, 4, 5 show, plus 1 when 1 or 6 shows
  // Poker without four alike in the down and up columns at the first throw: the face-by-face rule
  // leaves the code of the lowest face with two or three dice.
  std::uint8_t PokerCodeFirstThrow = 0;
  // What the holds aim at: the face with the most dice (ties: the higher), the face other than
  // that one with the most dice (ties: the lower), and whether a straight is sought from 2 up.
  std::uint8_t MostFrequent = 0, SecondFace = 0;
  bool StraightFromTwo = false;

  FaceCounts Counts() const {
    FaceCounts counts{};
    for (int k = 1; k <= 6; ++k) counts[k] = Count[k];
    return counts;
  }
};

// The facts of the dice 0..lastDieIndex; faces outside 1..6 are not counted.
const DiceFacts& FactsOf(const int* dice, int lastDieIndex);

struct FieldJudgement {
  std::int16_t Code = 255;
  bool Go = false;
  std::int16_t Value = 0;
};

// The current player's sheet and turn as the row rules read them; made once, used for every field
// judged with the same dice.
struct FieldJudge {
  FieldJudge(const GameState& s, const DiceFacts& dice);
  // Field f is open, not written, and passes the announcement: `none` tells whether nothing is
  // announced. Applies the rules of f's row; defined inline in engine/FieldRules.h.
  FieldJudgement Judge(int field, bool none) const;

  const GameState& State;
  const ScoreSheet& Sheet;
  const DiceFacts& Dice;
  const int Throw, Throws, Allowance;
  const bool Computer, Human;
};

}  // namespace zokdorv
