/*
 * Checks LogLimiter, which lets at most one line per kind through each second and holds back the
 * lines in between. The next line of that kind that passes carries the count of lines held back,
 * and flush hands out the lines still held for a kind. A scripted list of times, kinds and texts
 * is fed to admit, and each step states whether a line comes out and what it says.
 */
#include "log_limit.hpp"

#include <gtest/gtest.h>

using namespace relay;
using namespace std::chrono_literals;

TEST(RelayLogLimiter, OneLineASecondPerKindWithTheCountHeldBack) {
  LogLimiter limiter;
  // A value-initialised time point; only the offsets added to it in each step matter.
  LogLimiter::Clock::time_point t0{};
  struct Step {
    std::chrono::milliseconds at;
    const char* kind;
    const char* text;
    const char* written;  // nullptr: held back
  };
  // The 1000 ms line counts the three lines held since 0 ms (10 ms, 20 ms and 999 ms), even though
  // one of them had another text. The 5000 ms line counts only the one held at 1500 ms, and it
  // carries its own text, "refused".
  const Step steps[] = {
      {0ms, "redis", "timeout", "timeout"},
      {10ms, "redis", "timeout", nullptr},
      {20ms, "redis", "refused", nullptr},
      {30ms, "store", "disk full", "disk full"},  // another kind has its own second
      {999ms, "redis", "timeout", nullptr},
      {1000ms, "redis", "timeout", "timeout (3 more of this kind not shown)"},
      {1500ms, "redis", "timeout", nullptr},
      {5000ms, "redis", "refused", "refused (1 more of this kind not shown)"},
      {5001ms, "store", "disk full", "disk full"},
  };
  for (const Step& s : steps) {
    auto line = limiter.admit(s.kind, s.text, t0 + s.at);
    if (s.written) {
      ASSERT_TRUE(line) << "at " << s.at.count() << " ms";
      EXPECT_EQ(*line, s.written);
    } else {
      // The streamed message dereferences line, but gtest only builds it when the expectation
      // fails, and that happens only when line holds a value.
      EXPECT_FALSE(line) << "at " << s.at.count() << " ms: " << *line;
    }
  }
  // What is held back at the end of an outage is written when asked for.
  for (int k = 0; k < 40; ++k) EXPECT_FALSE(limiter.admit("redis", "timeout", t0 + 5100ms + k * 1ms));
  auto rest = limiter.flush("redis");
  ASSERT_TRUE(rest);
  // The flushed line carries the text of the last call held, and its count of 39 is the other 39
  // lines of those forty.
  EXPECT_EQ(*rest, "timeout (39 more of this kind not shown)");
  // A flush clears what was held, so a second flush has nothing to give. A kind that was never
  // admitted has nothing either.
  EXPECT_FALSE(limiter.flush("redis"));
  EXPECT_FALSE(limiter.flush("never seen"));
}
