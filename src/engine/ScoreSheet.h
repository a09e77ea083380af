// One player's score sheet: values, written flags and the derived open flags.
#pragma once

#include <array>
#include <cstdint>

#include "engine/Fields.h"

namespace zokdorv {

struct ScoreSheet {
  std::array<std::int16_t, kFields> FieldValues{};
  std::array<bool, kFields> FieldWritten{};
  std::array<bool, kFields> FieldOpen{};

  void Clear() {
    FieldValues.fill(0);
    FieldWritten.fill(false);
    FieldOpen.fill(false);
  }
};

}  // namespace zokdorv
