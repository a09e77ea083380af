// Every decision of the computer player, pinned: traced games on a stored dice file must give the
// same trace, byte for byte, as the code gave when the digests below were taken. A change that
// alters a single announcement, write or value in any of these games fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "SimOptions.h"
#include "Simulator.h"

namespace zokdorv {
namespace {

// Pairs one simulator command line with the FNV-1a digest its trace must hash to. The test appends
// --trace and --dice with the stored file before parsing, so args holds only the game settings.
struct TracedRun {
  const char* args;    // the simulator's options; add --trace --dice trace-dice.txt to replay one
  std::uint64_t digest;  // FNV-1a of the whole trace
};

// 1 and 3 players, every variant, the full table and three shortened ones.
const TracedRun kRuns[] = {
    {"--variant 53 --games 100", 0x25b116d18205e230ull},
    {"--variant 54 --games 100", 0x2979099b4bbbeea8ull},
    {"--variant 62 --games 100", 0xb8590af599d81345ull},
    {"--variant 63 --games 100", 0xbafcf1de9b7baa85ull},
    {"--variant 53 --games 35 --players 3", 0x8bee09ad34e5a8a1ull},
    {"--variant 54 --games 35 --players 3", 0x591ebbfe06d129b5ull},
    {"--variant 62 --games 35 --players 3", 0xdaea966a96243199ull},
    {"--variant 63 --games 35 --players 3", 0xfb67f08a7ac52489ull},
    {"--variant 53 --games 100 --rows-off 3,8,12", 0x4cbc0fcbd1a43511ull},
    {"--variant 54 --games 100 --rows-off 0,6,10", 0x541ace265a9e9d8full},
    {"--variant 62 --games 100 --rows-off 1,7,9,11", 0x208b76f9c1a75ce1ull},
    {"--variant 63 --games 100 --rows-off 2,4,5", 0xacfa5b91a3db8623ull},
    {"--variant 53 --games 35 --players 3 --rows-off 0,6,10", 0x11a66ab6c05c2c64ull},
    {"--variant 54 --games 35 --players 3 --rows-off 3,8,12", 0xf77c307682ba8820ull},
    {"--variant 62 --games 35 --players 3 --rows-off 2,4,5", 0x696e8aef1ed7f601ull},
    {"--variant 63 --games 35 --players 3 --rows-off 1,7,9,11", 0xda47e0e5ac83a9edull},
    {"--variant 53 --games 100 --columns-off 0", 0xd7c4b22cf2661f31ull},
    {"--variant 54 --games 100 --columns-off 0,2", 0xdf4e3777593f9f4bull},
    {"--variant 62 --games 100 --columns-off 3", 0xc330bd2edfc22320ull},
    {"--variant 63 --games 100 --columns-off 1,3", 0xd26d4767712be78cull},
    {"--variant 53 --games 35 --players 3 --columns-off 0,2", 0x38768033b7ab4a4eull},
    {"--variant 54 --games 35 --players 3 --columns-off 0", 0x256f43da1b8e394dull},
    {"--variant 62 --games 35 --players 3 --columns-off 1,3", 0xa9ba60a0a951858ull},
    {"--variant 63 --games 35 --players 3 --columns-off 3", 0x14b5e3804dbc20e4ull},
    {"--variant 53 --games 100 --rows-off 1,11 --columns-off 1", 0xa8a6ecf22f357cb7ull},
    {"--variant 54 --games 100 --rows-off 5,12 --columns-off 2,3", 0x1242f73d84e1f432ull},
    {"--variant 62 --games 100 --rows-off 0,8 --columns-off 0,1", 0xa320aa4b8bae3b72ull},
    {"--variant 63 --games 100 --rows-off 6,7 --columns-off 0", 0x6cafc39c684c47b5ull},
    {"--variant 53 --games 35 --players 3 --rows-off 5,12 --columns-off 0", 0xb6b9092c7eef3c48ull},
    {"--variant 54 --games 35 --players 3 --rows-off 1,11 --columns-off 0,1", 0x9aa03a7adc0130d9ull},
    {"--variant 62 --games 35 --players 3 --rows-off 6,7 --columns-off 2,3", 0x93f35a61a1366996ull},
    {"--variant 63 --games 35 --players 3 --rows-off 0,8 --columns-off 1", 0x78bd9143a6c66f69ull},
};

// 64-bit FNV-1a: starts from the offset basis and, for each byte, XORs it in and then multiplies
// by the FNV prime, wrapping modulo 2^64. XOR before multiply is what makes it 1a; swapping the
// two steps or changing either constant changes every digest in kRuns. An empty string hashes to
// the offset basis itself.
std::uint64_t Fnv1a(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  // Iterating as unsigned char keeps bytes above 0x7f in 0..255, so they are XORed in without sign
  // extension.
  for (unsigned char byte : text) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// Splits on any whitespace and knows no quoting, so a table entry cannot hold an argument that
// contains a space. An empty string gives no words.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Captures everything RunSimulation writes into an in-memory POSIX stream and returns it as one
// string, and reports through ranOut whether the dice list was used up. If the stream cannot be
// opened it returns an empty string without running and leaves ranOut as the caller set it, so the
// digest comparison fails.
std::string Trace(const SimOptions& options, const std::vector<int>& dice, bool& ranOut) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&data, &size);
  if (!out) return {};
  ranOut = RunSimulation(options, dice, out).DiceRanOut;
  // The stream publishes data and size only on flush or close, so it must be closed before the
  // buffer is read.
  std::fclose(out);
  std::string text(data, size);
  // After fclose the buffer belongs to the caller, and it is released with free once it has been
  // copied into text.
  std::free(data);
  return text;
}

// Reads and parses the dice file once; every run replays the same face list from its start, so
// each digest depends only on the run's options and the file's contents.
TEST(TraceDigest, DecisionsOnStoredDiceAreUnchanged) {
  std::ifstream file(ZOKDORV_TRACE_DICE, std::ios::binary);
  ASSERT_TRUE(file) << ZOKDORV_TRACE_DICE;
  std::ostringstream text;
  text << file.rdbuf();
  const DiceScript dice = ParseDiceScript(text.str());
  ASSERT_TRUE(dice.Error.empty()) << dice.Error;

  for (const TracedRun& run : kRuns) {
    std::vector<std::string> args = Words(run.args);
    // The --dice path added here names the same file whose faces are handed straight to Trace, so
    // the parsed options describe what is actually replayed.
    for (const char* extra : {"--trace", "--dice", ZOKDORV_TRACE_DICE}) args.push_back(extra);
    const SimParse parsed = ParseSimOptions(args);
    ASSERT_TRUE(parsed.Options) << run.args << ": " << parsed.Error;
    bool ranOut = false;
    const std::string trace = Trace(*parsed.Options, dice.Faces, ranOut);
    // Checked apart from the digest, so a run that needs more faces than the file holds fails with
    // its own message.
    EXPECT_FALSE(ranOut) << run.args << ": the stored dice ran out";
    // On a mismatch the message shows the digest actually computed, in hex like the table entries.
    EXPECT_EQ(Fnv1a(trace), run.digest) << run.args << " (digest 0x" << std::hex << Fnv1a(trace) << ")";
  }
}

}  // namespace
}  // namespace zokdorv
