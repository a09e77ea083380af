// Whether a write received from another machine is one the game could have made there.
#include "engine/WriteCheck.h"

#include "engine/Evaluation.h"

namespace zokdorv {

bool WriteValueFits(const GameState& s, int player, const std::array<int, kMaxDice>& dice, int field, int value,
                    bool announcementKnown) {
  if (!IsField(field) || player < 1 || player > kPlayerSlots) return false;
  // EvaluateField leaves its results in the state it judges: judge a copy.
  GameState probe = s;
  probe.CurrentPlayer = player;
  probe.Dice = dice;
  auto valueWith = [&](int announced) {
    probe.AnnouncedField = announced;
    EvaluateField(probe, field);
    return static_cast<int>(probe.EvalValue);
  };
  if (announcementKnown) {
    // A turn with an announcement writes the announced field and no other.
    if (s.AnnouncedField != kNoField && s.AnnouncedField != field) return false;
    return value == valueWith(s.AnnouncedField);
  }
  if (ColumnOf(field) != kAnnounce) return value == valueWith(kNoField);
  return value == valueWith(field) || value == 0;
}

}  // namespace zokdorv
