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

// SplitMix64: a small, fast generator of 64-bit numbers, and uniform numbers in [0, 1) from it.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  static std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint64_t Next() { return Mix(state_ += 0x9E3779B97F4A7C15ull); }
  double NextUniform() { return double(Next() >> 11) * 0x1.0p-53; }

 private:
  std::uint64_t state_;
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
  SplitMix64 random_;
  std::chrono::steady_clock::time_point throwStart_;
};

// Reproducible games: the count of numbers thrown away comes from the generator itself.
class SeededDiceSource : public DiceSource {
 public:
  explicit SeededDiceSource(std::uint64_t seed) : random_(seed) {}
  int ThrowDie() override;

 private:
  UniformGenerator random_;
};

// The simulator's reproducible runs, where speed counts: one number per die, from SplitMix64.
class RunDiceSource final : public DiceSource {
 public:
  explicit RunDiceSource(std::uint64_t seed) : seed_(seed) { SeedForGame(0); }
  // Start the dice of game number `game` of the run, so that a game's dice do not depend on which
  // thread plays it.
  void SeedForGame(std::uint64_t game) { random_ = SplitMix64(SplitMix64::Mix(SplitMix64::Mix(seed_) + game)); }
  int ThrowDie() override {
    for (;;) {
      // Six times the high half, as a 32.32 fixed-point number: its integer part is the face. The
      // four lowest fractions would favour four faces by one in 2^32, so they are drawn again.
      const std::uint64_t product = (random_.Next() >> 32) * 6;
      if (static_cast<std::uint32_t>(product) >= 4) return static_cast<int>(product >> 32) + 1;
    }
  }

 private:
  std::uint64_t seed_;
  SplitMix64 random_{0};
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
