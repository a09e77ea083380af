// Games per second of the computer player for each variant, and the scaling with two threads.
#include <benchmark/benchmark.h>

#include "Simulator.h"

using namespace zokdorv;

namespace {

void PlayGames(benchmark::State& state) {
  SimOptions options;
  options.Variant = static_cast<int>(state.range(0));
  options.Games = 2000;
  options.Threads = static_cast<int>(state.range(1));
  options.Seed = 1;
  long long games = 0;
  for (auto _ : state) {
    SimResult result = RunSimulation(options, {}, nullptr);
    benchmark::DoNotOptimize(result.Figures.Average());
    games += options.Games;
  }
  state.counters["games_per_s"] = benchmark::Counter(double(games), benchmark::Counter::kIsRate);
}

}  // namespace

// Variants 0..3 (53, 54, 62, 63), one and two threads. Real time, since threads share the work.
BENCHMARK(PlayGames)
    ->ArgNames({"variant", "threads"})
    ->ArgsProduct({{0, 1, 2, 3}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
