/*
 * Plays the requested games with computer players and collects every player's final total.
 * RunSimulation either runs one Worker over all games or splits the game range into contiguous
 * slices, one Worker per thread. All Workers write into one preallocated Totals vector at disjoint
 * indices. Each Worker owns a Game, its ComputerTurn and a dice source, and receives the game's
 * callbacks as GameView and TestRunObserver: these set game numbers, record totals, advance the
 * shared progress counter and build trace lines. FormatFigures then renders the collected figures
 * as plain lines or as one JSON object.
 */
#include "Simulator.h"

#include <chrono>
#include <exception>
#include <memory>
#include <thread>

#include "ai/ComputerTurn.h"
#include "ai/ScoreHistogram.h"
#include "engine/Game.h"

namespace zokdorv {

namespace {

// One thread's games: its own Game, computer player and dice.
class Worker : public GameView, public TestRunObserver {
 public:
  // Member order matters: computer_ is built before game_ and receives this as its view, and game_
  // gets this and &computer_. dice_ is declared before game_, so game_ is destroyed before the
  // source it was handed.
  Worker(const SimOptions& options, const std::vector<int>& script, std::FILE* trace,
         std::atomic<long long>* progress, std::vector<int>& totals)
      : options_(options), trace_(trace), progress_(progress), totals_(totals), computer_(this),
        game_(this, &computer_, nullptr) {
    // The source follows the options: a script when a dice file was given, a generator seeded from
    // --seed, otherwise the clock-based source.
    if (!options.DiceFile.empty())
      dice_ = std::make_unique<ScriptedDiceSource>(script);
    else if (options.Seed)
      dice_ = std::make_unique<RunDiceSource>(*options.Seed);
    else
      dice_ = std::make_unique<ClockDiceSource>();
    game_.SetDiceSource(dice_.get());
    game_.SelectGameVariant(options.Variant);
    GameState& s = game_.State();
    // Rows listed as off get state 1.
    for (int r : options.RowsOff) s.RowState[r] = 1;
    // A column is toggled only while it is defined, so a listed column that is already undefined
    // is left alone.
    for (int c : options.ColumnsOff)
      if (s.ColumnDefined[c]) game_.ToggleColumn(c);
    game_.RefreshTable();
  }

  // Flushing in the destructor writes the buffered trace even when a DiceExhausted exception
  // unwinds the worker, so the trace reaches the point where the dice ran out.
  ~Worker() override { Flush(); }

  // Plays games first .. first + count - 1 (0-based).
  void Play(long long first, long long count) {
    first_ = first;
    // With one player, the whole slice runs in the game's test-run mode, and each game is reported
    // through the TestRunObserver hooks. With more players, each game is an ordinary game in which
    // every slot is a computer and the next player follows automatically.
    if (options_.Players == 1)
      PlayTestRun(count);
    else
      for (long long g = first; g < first + count; ++g) PlayOrdinaryGame(g);
    Flush();
  }

 private:
  void PlayTestRun(long long count) {
    GameState& s = game_.State();
    // The slice length is narrowed to int; --games caps it at 100000000.
    s.RoundsToPlay = static_cast<int>(count);
    s.GameStarted = true;
    game_.CountActiveRows();
    computer_.RunTestMode(game_);
  }

  void PlayOrdinaryGame(long long g) {
    game_.NewGameReset();
    game_.SelectPlayerCount(options_.Players);
    GameState& s = game_.State();
    for (int p = 1; p <= options_.Players; ++p) s.Players[p - 1].Type = 'C';
    s.ComputerAutoNext = true;
    BeginGame(g);
    game_.RollDice();
    // Totals are recorded as they stand once RollDice returns.
    for (int p = 1; p <= options_.Players; ++p) Record(g, p, s.PlayerTotal[p - 1]);
    Finished();
  }

  void BeginGame(long long g) {
    gameNumber_ = g + 1;
    // The cast is sound because this condition is exactly the one under which the constructor made
    // a RunDiceSource. Reseeding by the 0-based global game index ties each game's dice to the
    // seed and that index, whichever thread or slice plays it.
    if (options_.Seed && options_.DiceFile.empty())
      static_cast<RunDiceSource*>(dice_.get())->SeedForGame(static_cast<std::uint64_t>(g));
  }

  void Record(long long g, int player, int total) {
    // Samples are stored game by game, with players in slot order: with 3 players, game index 2,
    // player 1 lands at 2*3+0 = 6. Workers own disjoint game ranges, so their writes never
    // overlap.
    totals_[static_cast<std::size_t>(g * options_.Players + player - 1)] = total;
    if (trace_) Line("total " + std::to_string(g + 1) + " " + std::to_string(player) + " " + std::to_string(total));
  }

  void Finished() {
    if (progress_) progress_->fetch_add(1, std::memory_order_relaxed);
  }

  // Test run hooks.
  void TestRoundStarted(int game, int /*rounds*/) override { BeginGame(first_ + game - 1); }
  void TestRoundFinished(int game, int total, const TestFigures&) override {
    Record(first_ + game - 1, 1, total);
    Finished();
  }

  // Trace hooks.
  void FieldAnnounced(int player, int field) override {
    if (trace_) Line("announce " + std::to_string(gameNumber_) + " " + std::to_string(player) + " " + std::to_string(field));
  }
  void FieldStored(int player, int throwNumber, int field, int value) override {
    if (trace_)
      Line("write " + std::to_string(gameNumber_) + " " + std::to_string(player) + " " + std::to_string(throwNumber) +
           " " + std::to_string(field) + " " + std::to_string(value));
  }

  void Line(const std::string& line) {
    buffer_ += line;
    buffer_ += '\n';
    // Trace lines are written in chunks of a little over 64 KiB rather than one at a time.
    if (buffer_.size() > (1u << 16)) Flush();
  }
  void Flush() {
    if (trace_ && !buffer_.empty()) {
      std::fwrite(buffer_.data(), 1, buffer_.size(), trace_);
      std::fflush(trace_);
    }
    buffer_.clear();
  }

  const SimOptions& options_;
  std::FILE* trace_;
  std::atomic<long long>* progress_;
  std::vector<int>& totals_;
  std::unique_ptr<DiceSource> dice_;
  ComputerTurn computer_;
  Game game_;
  long long first_ = 0;
  long long gameNumber_ = 0;
  std::string buffer_;
};

}  // namespace

SimResult RunSimulation(const SimOptions& options, const std::vector<int>& diceScript, std::FILE* trace,
                        std::atomic<long long>* progress) {
  SimResult result;
  result.Totals.assign(static_cast<std::size_t>(options.Games * options.Players), 0);
  const auto start = std::chrono::steady_clock::now();
  std::FILE* traceOut = options.Trace ? trace : nullptr;

  // The thread count is capped at the game count, so no thread is left without a game.
  const int threads = static_cast<int>(std::min<long long>(options.Threads, options.Games));
  if (threads <= 1) {
    try {
      Worker worker(options, diceScript, traceOut, progress, result.Totals);
      worker.Play(0, options.Games);
    } catch (const DiceExhausted&) {
      result.DiceRanOut = true;
      return result;
    }
  } else {
    std::vector<std::thread> pool;
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(threads));
    for (int k = 0; k < threads; ++k) {
      // Integer division splits the games into contiguous slices that differ in size by at most
      // one: 10 games on 3 threads give 0-3, 3-6 and 6-10. Games is at most 100000000 and k at
      // most 256, so the product fits.
      const long long first = options.Games * k / threads;
      const long long last = options.Games * (k + 1) / threads;
      pool.emplace_back([&, k, first, last] {
        try {
          // Worker threads never trace; --trace already forced one thread.
          Worker worker(options, diceScript, nullptr, progress, result.Totals);
          worker.Play(first, last - first);
        } catch (...) {
          errors[static_cast<std::size_t>(k)] = std::current_exception();
        }
      });
    }
    for (auto& thread : pool) thread.join();
    // All threads are joined first; then the first failure in thread order is rethrown to the
    // caller.
    for (auto& error : errors)
      if (error) std::rethrow_exception(error);
  }
  result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Figures are built only after every thread has finished, from the totals in sample order.
  for (int total : result.Totals) result.Figures.Add(total);
  return result;
}

std::string FormatFigures(const SimOptions& options, const SimResult& result) {
  const TestFigures& f = result.Figures;
  std::string out;
  if (!options.Json) {
    out = f.MinMaxAvgLine() + "\n";
    for (int b = 0; b < TestFigures::kBands; ++b)
      out += std::string("band ") + TestFigures::BandName(b) + " " + std::to_string(f.BandCount(b)) + " " +
             std::to_string(f.BandPercent(b)) + "%\n";
    if (options.Histogram) out += HistogramLines(HistogramOf(result.Totals));
    return out;
  }
  static const char* const kVariants[] = {"53", "54", "62", "63"};
  char number[64];
  auto real = [&](double v) {
    std::snprintf(number, sizeof number, "%.6f", v);
    return std::string(number);
  };
  out = "{\"variant\":" + std::string(kVariants[options.Variant]) + ",\"games\":" + std::to_string(options.Games) +
        ",\"players\":" + std::to_string(options.Players) + ",\"threads\":" + std::to_string(options.Threads) +
        ",\"samples\":" + std::to_string(f.Games()) + ",\"min\":" + std::to_string(f.Minimum()) +
        ",\"max\":" + std::to_string(f.Maximum()) + ",\"average\":" + real(f.Average()) + ",\"minMaxAvg\":\"" +
        f.MinMaxAvgLine() + "\",\"bands\":[";
  for (int b = 0; b < TestFigures::kBands; ++b) {
    if (b) out += ",";
    out += "{\"band\":\"" + std::string(TestFigures::BandName(b)) + "\",\"count\":" + std::to_string(f.BandCount(b)) +
           ",\"percent\":" + std::to_string(f.BandPercent(b)) + "}";
  }
  // The rate counts games, not player samples, and is 0 when no time was measured.
  const double perSecond = result.Seconds > 0 ? options.Games / result.Seconds : 0;
  out += "],\"histogram\":" + HistogramJson(HistogramOf(result.Totals));
  out += ",\"seconds\":" + real(result.Seconds) + ",\"gamesPerSecond\":" + real(perSecond) + "}\n";
  return out;
}

}  // namespace zokdorv
