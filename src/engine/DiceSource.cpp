#include "engine/DiceSource.h"

namespace zokdorv {

namespace {

// The time of day, stirred with the source's own address so that sources made in the same
// instant (one per simulator thread) do not share a sequence.
std::uint64_t ClockSeed(const void* source) {
  const auto now = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  return now ^ (reinterpret_cast<std::uintptr_t>(source) * 0x9E3779B97F4A7C15ull);
}

int Face(UniformGenerator& random) { return static_cast<int>(6 * random.Next()) + 1; }

}  // namespace

ClockDiceSource::ClockDiceSource() : random_(ClockSeed(this)), throwStart_(std::chrono::steady_clock::now()) {}

void ClockDiceSource::BeginThrow() { throwStart_ = std::chrono::steady_clock::now(); }

int ClockDiceSource::ThrowDie() {
  const auto elapsed = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - throwStart_);
  const auto micros = static_cast<std::int64_t>(elapsed.count() + 0.5);
  int discard = static_cast<int>(micros & 3) + static_cast<int>(2 * random_.NextUniform());
  while (discard-- > 0) random_.Next();
  return static_cast<int>(6 * random_.NextUniform()) + 1;
}

int SeededDiceSource::ThrowDie() {
  int discard = static_cast<int>(4 * random_.Next()) + static_cast<int>(2 * random_.Next());
  while (discard-- > 0) random_.Next();
  return Face(random_);
}

int ScriptedDiceSource::ThrowDie() {
  if (next_ >= faces_.size()) throw DiceExhausted();
  return faces_[next_++];
}

}  // namespace zokdorv
