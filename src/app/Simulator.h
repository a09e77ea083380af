// The headless simulator: plays many computer games on one or more threads and reports the figures.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "SimOptions.h"
#include "ai/TestRun.h"

namespace zokdorv {

struct SimResult {
  std::vector<int> Totals;  // every sample: games in order, then players in slot order
  TestFigures Figures;
  double Seconds = 0;
  bool DiceRanOut = false;
};

// Plays the run. The trace (when asked for) goes to `trace` as it is made; `progress` counts
// finished games for a progress display on another thread.
SimResult RunSimulation(const SimOptions& options, const std::vector<int>& diceScript, std::FILE* trace,
                        std::atomic<long long>* progress = nullptr);

// The closing report: the minMaxAvg line and four band lines, or one JSON object.
std::string FormatFigures(const SimOptions& options, const SimResult& result);

}  // namespace zokdorv
