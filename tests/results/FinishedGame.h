// Game states of finished games for the result file tests.
#pragma once

#include <initializer_list>
#include <string>

#include "engine/GameState.h"
#include "engine/Scoring.h"

namespace zokdorv::testing {

struct Seat {
  std::string Name;
  char Type;
  int Total;
};

// A finished full-table game of variant "5 3" whose players reached the given totals; leaders
// are the seats with the top total. Each sheet's values add up to its total (0..1600).
inline GameState FinishedGame(std::initializer_list<Seat> seats) {
  GameState s;
  s.PlayerCount = s.PlayerCountChecked = static_cast<int>(seats.size());
  int top = -32768;
  for (const Seat& seat : seats) top = seat.Total > top ? seat.Total : top;
  int p = 0;
  for (const Seat& seat : seats) {
    s.Players[p].Name = seat.Name;
    s.Players[p].Type = seat.Type;
    s.PlayerTotal[p] = static_cast<std::int16_t>(seat.Total);
    s.IsLeader[p] = seat.Total == top ? 1 : 0;
    ScoreSheet& sheet = s.Sheets[p];
    sheet.FieldWritten.fill(true);
    // Rows Triple to Dorv add up without bonuses: 20 fields of at most 80 points.
    int left = seat.Total;
    for (int c = 0; c < kColumns; ++c)
      for (int r = kTriple; r <= kDorv; ++r) {
        const int value = left > 80 ? 80 : (left > 0 ? left : 0);
        sheet.FieldValues[FieldIndex(c, r)] = static_cast<std::int16_t>(value);
        left -= value;
      }
    ++p;
  }
  s.GameStarted = true;
  s.GameOver = true;
  s.TableEditable = false;
  s.FieldsWritten = kFields * s.PlayerCount;
  return s;
}

}  // namespace zokdorv::testing
