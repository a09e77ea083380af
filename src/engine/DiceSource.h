// Where the dice come from: the clock-seeded generator of play, a seeded one, or a script.
#pragma once

#include <chrono>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

namespace zokdorv {

class DiceSource {
 public:
  virtual ~DiceSource() = default;
  // Called once per throw before the first die is thrown (the roll starts its timer here).
  virtual void BeginThrow() {}
  // The face 1..6 of the next die thrown.
  virtual int ThrowDie() = 0;
};

// Uniform numbers in [0, 1) from a 64-bit Mersenne twister.
class UniformGenerator {
 public:
  explicit UniformGenerator(std::uint64_t seed) : engine_(seed) {}
  void Seed(std::uint64_t seed) { engine_.seed(seed); }
  double Next() { return double(engine_() >> 11) * 0x1.0p-53; }

 private:
  std::mt19937_64 engine_;
};

// Play: before each die a few numbers are thrown away, as many as the two lowest bits of the
// microseconds since the throw began plus one more coin toss, so that the time a player takes
// stirs the sequence.
class ClockDiceSource : public DiceSource {
 public:
  ClockDiceSource();
  void BeginThrow() override;
  int ThrowDie() override;

 private:
  UniformGenerator random_;
  std::chrono::steady_clock::time_point throwStart_;
};

// Reproducible runs: the count of numbers thrown away comes from the generator itself.
class SeededDiceSource : public DiceSource {
 public:
  explicit SeededDiceSource(std::uint64_t seed) : random_(seed) {}
  // Restart the sequence for game number `game` of a run seeded with `seed`, so that a game's
  // dice do not depend on which thread plays it.
  void SeedForGame(std::uint64_t seed, std::uint64_t game);
  int ThrowDie() override;

 private:
  UniformGenerator random_;
};

struct DiceExhausted : std::runtime_error {
  DiceExhausted() : std::runtime_error("end-of-dice") {}
};

// Tests and scripted runs: every die takes the next number; DiceExhausted when none is left.
class ScriptedDiceSource : public DiceSource {
 public:
  explicit ScriptedDiceSource(std::vector<int> faces) : faces_(std::move(faces)) {}
  int ThrowDie() override;
  void Append(const std::vector<int>& faces) { faces_.insert(faces_.end(), faces.begin(), faces.end()); }
  std::size_t Remaining() const { return faces_.size() - next_; }

 private:
  std::vector<int> faces_;
  std::size_t next_ = 0;
};

}  // namespace zokdorv
