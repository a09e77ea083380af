// zokdorv-sim: its command line, dice scripts, and whole runs of the real program.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "SimOptions.h"

namespace zokdorv {
namespace {

// Every option appears once. The test expects --variant 62 to give Variant 2, the lists to come
// out in order, and --json to need no value.
TEST(SimOptions, AcceptsEveryOption) {
  const auto parsed = ParseSimOptions({"--variant", "62", "--games", "10", "--players", "3", "--seed", "42",
                                       "--rows-off", "0,12", "--columns-off", "3", "--threads", "2", "--json"});
  ASSERT_TRUE(parsed.Options) << parsed.Error;
  const SimOptions& o = *parsed.Options;
  EXPECT_EQ(o.Variant, 2);
  EXPECT_EQ(o.Games, 10);
  EXPECT_EQ(o.Players, 3);
  EXPECT_EQ(o.Seed.value(), 42u);
  EXPECT_EQ(o.RowsOff, (std::vector<int>{0, 12}));
  EXPECT_EQ(o.ColumnsOff, (std::vector<int>{3}));
  EXPECT_EQ(o.Threads, 2);
  EXPECT_TRUE(o.Json);
}

// --trace and --dice each force one thread, whatever --threads asks for.
TEST(SimOptions, TraceAndDiceImplyOneThread) {
  EXPECT_EQ(ParseSimOptions({"--variant", "53", "--games", "5", "--threads", "2", "--trace"}).Options->Threads, 1);
  EXPECT_EQ(ParseSimOptions({"--variant", "53", "--games", "5", "--threads", "2", "--dice", "f"}).Options->Threads,
            1);
}

// The bad lists include a missing variant or game count, counts out of range or not numbers, empty
// list items, a trailing comma, --seed together with --dice, an unknown option, and an option
// lacking its value. Each one must give no options and a non-empty error.
TEST(SimOptions, RefusesBadOptions) {
  const std::vector<std::vector<std::string>> bad = {
      {"--games", "5"},
      {"--variant", "53"},
      {"--variant", "55", "--games", "5"},
      {"--variant", "53", "--games", "0"},
      {"--variant", "53", "--games", "-3"},
      {"--variant", "53", "--games", "ten"},
      {"--variant", "53", "--games", "5", "--players", "6"},
      {"--variant", "53", "--games", "5", "--players", "0"},
      {"--variant", "53", "--games", "5", "--rows-off", "13"},
      {"--variant", "53", "--games", "5", "--rows-off", "1,,2"},
      {"--variant", "53", "--games", "5", "--rows-off", "1,"},
      {"--variant", "53", "--games", "5", "--columns-off", "4"},
      {"--variant", "53", "--games", "5", "--threads", "0"},
      {"--variant", "53", "--games", "5", "--seed", "-1"},
      {"--variant", "53", "--games", "5", "--seed", "1", "--dice", "f"},
      {"--variant", "53", "--games", "5", "--colour"},
      {"--variant", "53", "--games"},
  };
  for (const auto& args : bad) {
    const auto parsed = ParseSimOptions(args);
    EXPECT_FALSE(parsed.Options) << args.back();
    EXPECT_FALSE(parsed.Error.empty());
  }
}

// Any mix of spaces, tabs and line ends separates faces. A single bad token leaves Faces empty
// rather than partly filled, and empty text gives no faces.
TEST(DiceScript, ReadsFacesSeparatedByAnyWhiteSpace) {
  EXPECT_EQ(ParseDiceScript(" 1 2\t3\r\n4\n\n5 6 ").Faces, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(ParseDiceScript("").Faces.empty());
  for (const char* bad : {"1 7", "1 0", "1 2x", "one", "1,2", "1 -1", "3.0"}) {
    const DiceScript script = ParseDiceScript(bad);
    EXPECT_FALSE(script.Error.empty()) << bad;
    EXPECT_TRUE(script.Faces.empty()) << bad;
  }
}

// The child's exit code and the text it wrote to stdout and to stderr.
struct SimRun {
  int exit;
  std::string out, err;
};

// Runs the built simulator through the shell, with stdout read from the pipe and stderr sent to a
// file read back afterwards. ZOKDORV_SIM_PATH must be defined by the build.
SimRun Simulate(const std::string& args) {
  // ctest runs the cases of this file in parallel processes: one file per process and call.
  static int calls = 0;
  const std::string errFile =
      ::testing::TempDir() + "sim_stderr_" + std::to_string(getpid()) + "_" + std::to_string(++calls) + ".txt";
  const std::string command = std::string(ZOKDORV_SIM_PATH) + " " + args + " 2>" + errFile;
  SimRun run{};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {-1, "", "popen failed"};
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int status = pclose(pipe);
  // A child ended by a signal reports -1, which no expected exit code matches.
  run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(errFile);
  std::stringstream text;
  text << err.rdbuf();
  run.err = text.str();
  std::remove(errFile.c_str());
  return run;
}

std::string WriteFile(const std::string& name, const std::string& text) {
  // The process id prefix keeps parallel test processes from overwriting each other's dice files.
  // The path is returned so it can be passed to --dice.
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
  std::ofstream(path) << text;
  return path;
}

TEST(SimulatorRun, SeededTraceIsTheSameTwice) {
  // Runs the same seed twice, for one player and for three. The traces must match byte for byte
  // and contain both the totals and the closing figures.
  for (const char* args : {"--variant 53 --games 3 --seed 7 --trace", "--variant 63 --games 2 --players 3 --seed 7 --trace"}) {
    const SimRun first = Simulate(args), second = Simulate(args);
    ASSERT_EQ(first.exit, 0) << first.err;
    EXPECT_EQ(first.out, second.out);
    EXPECT_NE(first.out.find("total 1 1 "), std::string::npos);
    EXPECT_NE(first.out.find("\nminMaxAvg "), std::string::npos);
  }
}

// The thread count must not change the output, either for one player with 300 games or for two
// players with 40 games.
TEST(SimulatorRun, ThreadsGiveTheSameFigures) {
  const SimRun one = Simulate("--variant 54 --games 300 --seed 3");
  const SimRun two = Simulate("--variant 54 --games 300 --seed 3 --threads 2");
  ASSERT_EQ(one.exit, 0);
  EXPECT_EQ(one.out, two.out);
  const SimRun players = Simulate("--variant 62 --games 40 --players 2 --seed 3");
  EXPECT_EQ(players.out, Simulate("--variant 62 --games 40 --players 2 --seed 3 --threads 3").out);
}

// The text output is exactly one minMaxAvg line followed by four band lines, best band first, and
// nothing after them.
TEST(SimulatorRun, FiguresHaveTheirFormat) {
  const SimRun run = Simulate("--variant 53 --games 20 --seed 1");
  ASSERT_EQ(run.exit, 0);
  std::istringstream lines(run.out);
  std::string line;
  std::getline(lines, line);
  int minimum = 0, maximum = 0, average = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "minMaxAvg %d/%d/%d", &minimum, &maximum, &average), 3) << line;
  EXPECT_LE(minimum, average);
  EXPECT_LE(average, maximum);
  int counted = 0;
  for (const char* band : {"1100-", "975-1099", "900-974", "-899"}) {
    std::getline(lines, line);
    const std::string prefix = std::string("band ") + band + " ";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    int count = 0, percent = 0;
    ASSERT_EQ(std::sscanf(line.c_str() + prefix.size(), "%d %d%%", &count, &percent), 2) << line;
    // The percentage is truncated by integer division. With 20 games, 3 in a band give 15%.
    EXPECT_EQ(percent, 100 * count / 20);
    counted += count;
  }
  EXPECT_EQ(counted, 20);
  EXPECT_FALSE(std::getline(lines, line));
}

TEST(SimulatorRun, JsonCarriesTheFiguresAndTheSpeed) {
  const SimRun run = Simulate("--variant 63 --games 10 --seed 1 --json");
  ASSERT_EQ(run.exit, 0);
  EXPECT_EQ(run.out.front(), '{');
  for (const char* key : {"\"minMaxAvg\":\"minMaxAvg ", "\"bands\":[", "\"gamesPerSecond\":", "\"games\":10"})
    EXPECT_NE(run.out.find(key), std::string::npos) << key;
}

struct Bin {
  int from, to;
  long long count;
  bool operator==(const Bin&) const = default;
};

// The histogram of a seeded run agrees with the run's own figures, and the JSON carries the bins
// that the text shows.
TEST(SimulatorRun, HistogramBinsAgreeWithTheFigures) {
  // --histogram adds a line for each bin after the band lines. %n marks where the bar begins on
  // each bin line.
  const SimRun run = Simulate("--variant 53 --games 400 --seed 5 --threads 2 --histogram");
  ASSERT_EQ(run.exit, 0) << run.err;
  std::istringstream lines(run.out);
  std::string line;
  std::getline(lines, line);
  int minimum = 0, maximum = 0, average = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "minMaxAvg %d/%d/%d", &minimum, &maximum, &average), 3) << line;
  long long bands[4] = {};
  for (long long& band : bands) {
    std::getline(lines, line);
    char name[16];
    ASSERT_EQ(std::sscanf(line.c_str(), "band %15s %lld", name, &band), 2) << line;
  }
  std::vector<Bin> bins;
  while (std::getline(lines, line)) {
    Bin b{};
    int used = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "bin %d-%d %lld%n", &b.from, &b.to, &b.count, &used), 3) << line;
    const std::string bar = line.substr(static_cast<std::size_t>(used));
    // A bin has a bar exactly when its count is not zero.
    EXPECT_EQ(bar.empty(), b.count == 0) << line;
    bins.push_back(b);
  }
  ASSERT_FALSE(bins.empty());
  // The first bin must contain the minimum and the last bin the maximum, so no bin lies outside
  // the range of totals.
  EXPECT_LE(bins.front().from, minimum);
  EXPECT_GT(bins.front().from + 25, minimum);
  EXPECT_GE(bins.back().to, maximum);
  EXPECT_LT(bins.back().to - 25, maximum);
  long long games = 0, inBand[4] = {};
  long double sum = 0;
  for (std::size_t i = 0; i < bins.size(); ++i) {
    const Bin& b = bins[i];
    EXPECT_EQ(b.from % 25, 0);
    EXPECT_EQ(b.to, b.from + 24);
    if (i) {
      EXPECT_EQ(b.from, bins[i - 1].to + 1);
    }
    games += b.count;
    sum += static_cast<long double>(b.count) * b.from;
    // The band edges 900, 975 and 1100 are bin edges: every bin lies in one band.
    inBand[b.from >= 1100 ? 0 : b.from >= 975 ? 1 : b.from >= 900 ? 2 : 3] += b.count;
  }
  EXPECT_EQ(games, 400);
  for (int band = 0; band < 4; ++band) EXPECT_EQ(inBand[band], bands[band]) << band;
  // The average lies within the bins' lower edges and their upper edges.
  EXPECT_LE(sum / games, average + 1);
  EXPECT_GE(sum / games + 24, average);

  // Run without --threads, so this also relies on threads not changing the results. The JSON bins
  // must equal the bins parsed from the text.
  const SimRun json = Simulate("--variant 53 --games 400 --seed 5 --json");
  ASSERT_EQ(json.exit, 0);
  const std::size_t at = json.out.find("\"histogram\":[");
  ASSERT_NE(at, std::string::npos);
  std::vector<Bin> carried;
  const char* p = json.out.c_str() + at + std::strlen("\"histogram\":[");
  Bin b{};
  int used = 0;
  // Reads one bin object per pass and steps over the comma. The loop stops at the first character
  // that does not start another object, which must be the closing bracket.
  while (std::sscanf(p, "{\"from\":%d,\"to\":%d,\"count\":%lld}%n", &b.from, &b.to, &b.count, &used) == 3) {
    carried.push_back(b);
    p += used;
    if (*p == ',') ++p;
  }
  EXPECT_EQ(*p, ']');
  EXPECT_EQ(carried, bins);
}

TEST(SimulatorRun, DiceScriptPinsWholeTurnsAndStopsWhenItRunsOut) {
  // Turn 1: five sixes, up Dorv at once. Turn 2: a low straight, announced and written.
  // Turn 3: a Full of twos and threes, announced. Turn 4: two fives announced, then three more.
  const std::string dice = WriteFile("turns.txt", "6 6 6 6 6\n1 2 3 4 5\n2 2 2 3 3\n5 5 1 2 3  5 5 5\n");
  // After the faces of four turns the script is used up, so the simulator stops with exit 3 and
  // "end-of-dice" on stderr. The writes made before that still appear in the trace.
  const SimRun run = Simulate("--variant 53 --games 1 --trace --dice " + dice);
  EXPECT_EQ(run.exit, 3);
  EXPECT_EQ(run.err, "end-of-dice\n");
  EXPECT_EQ(run.out,
            "write 1 1 1 25 80\n"
            "announce 1 1 49\n"
            "write 1 1 1 49 45\n"
            "announce 1 1 48\n"
            "write 1 1 1 48 32\n"
            "announce 1 1 43\n"
            "write 1 1 2 43 25\n");
}

TEST(SimulatorRun, RowsAndColumnsOffShortenEveryGame) {
  // With 13 rows and 4 columns in all, turning 5 rows and 2 columns off leaves 8 × 2 = 16 fields,
  // so two one-player games write 32 times.
  const SimRun run = Simulate("--variant 53 --games 2 --seed 4 --trace --rows-off 1,2,3,4,5 --columns-off 1,2");
  ASSERT_EQ(run.exit, 0) << run.err;
  std::istringstream lines(run.out);
  std::string word, line;
  int writes = 0;
  while (std::getline(lines, line))
    if (line.rfind("write ", 0) == 0) ++writes;
  EXPECT_EQ(writes, 2 * 16);
  // Every column off switches all four on again.
  EXPECT_EQ(Simulate("--variant 53 --games 1 --seed 4 --trace --columns-off 0,1,2,3").out,
            Simulate("--variant 53 --games 1 --seed 4 --trace").out);
}

// Each bad input must exit with 2, print nothing on stdout and give a message on stderr. The bad
// inputs include a dice file with a word, a face of 7, a missing file, all 13 rows off, and an
// unknown option; --help alone exits 0.
TEST(SimulatorRun, BadInputIsAClearError) {
  for (const std::string& args :
       {std::string("--variant 53 --games 1 --dice ") + WriteFile("words.txt", "1 2 three"),
        std::string("--variant 53 --games 1 --dice ") + WriteFile("seven.txt", "1 2 7"),
        std::string("--variant 53 --games 1 --dice /nonexistent/dice.txt"),
        std::string("--variant 53 --games 1 --rows-off 0,1,2,3,4,5,6,7,8,9,10,11,12"), std::string("--bogus")}) {
    const SimRun run = Simulate(args);
    EXPECT_EQ(run.exit, 2) << args;
    EXPECT_TRUE(run.out.empty()) << args;
    EXPECT_FALSE(run.err.empty()) << args;
  }
  EXPECT_EQ(Simulate("--help").exit, 0);
}

}  // namespace
}  // namespace zokdorv
