// main() of zokdorv-sim, the headless simulator.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "SimOptions.h"
#include "Simulator.h"

using namespace zokdorv;

int main(int argc, char** argv) {
  // Skips argv[0], the program's own name.
  const std::vector<std::string> args(argv + 1, argv + argc);
  const SimParse parsed = ParseSimOptions(args);
  if (!parsed.Options) {
    std::fprintf(stderr, "zokdorv-sim: %s\nTry 'zokdorv-sim --help'.\n", parsed.Error.c_str());
    return 2;
  }
  const SimOptions& options = *parsed.Options;
  if (options.Help) {
    std::fputs(SimHelpText(), stdout);
    return 0;
  }
  // Switching every row off needs all thirteen indices 0..12, so shorter lists skip the check.
  // Duplicates can still make a list long enough, so the per-row flags decide rather than the size
  // alone.
  if (options.RowsOff.size() >= 13) {
    bool all[13] = {};
    for (int r : options.RowsOff) all[r] = true;
    bool every = true;
    for (bool b : all) every = every && b;
    if (every) {
      std::fprintf(stderr, "zokdorv-sim: every row is switched off; there is nothing to play\n");
      return 2;
    }
  }

  std::vector<int> script;
  if (!options.DiceFile.empty()) {
    std::ifstream file(options.DiceFile, std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "zokdorv-sim: cannot read dice file '%s'\n", options.DiceFile.c_str());
      return 2;
    }
    std::ostringstream text;
    text << file.rdbuf();
    DiceScript parsedScript = ParseDiceScript(text.str());
    if (!parsedScript.Error.empty()) {
      std::fprintf(stderr, "zokdorv-sim: %s\n", parsedScript.Error.c_str());
      return 2;
    }
    script = std::move(parsedScript.Faces);
  }

  std::atomic<long long> done{0};
  std::atomic<bool> running{true};
  std::thread progress;
  // The ticker runs only when stderr is a terminal and the run has at least 1000 games, so
  // redirected output gets no carriage-return lines.
  if (isatty(STDERR_FILENO) && options.Games >= 1000) {
    progress = std::thread([&] {
      while (running.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        std::fprintf(stderr, "\r%lld / %lld games", done.load(), options.Games);
      }
      // Forty spaces between two carriage returns blank out the last progress line.
      std::fprintf(stderr, "\r%*s\r", 40, "");
    });
  }
  const SimResult result = RunSimulation(options, script, stdout, &done);
  // Stopping and joining the ticker before printing keeps its lines out of the figures and the
  // end-of-dice message.
  running = false;
  if (progress.joinable()) progress.join();
  // Flushes the trace so it is complete on stdout before end-of-dice goes to stderr.
  std::fflush(stdout);
  if (result.DiceRanOut) {
    std::fputs("end-of-dice\n", stderr);
    return 3;
  }
  std::fputs(FormatFigures(options, result).c_str(), stdout);
  return 0;
}
