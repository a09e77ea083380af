/*
 * Turns the simulator's argument list into a SimOptions record or a single error message, and
 * turns dice-file text into a list of faces. ParseSimOptions walks the arguments once and stops at
 * the first bad item. Each value goes to a range-checked number reader or to the shared variant,
 * row and column readers. Checks that need the whole command line come after the loop: the
 * required options, seed versus dice file, and the forced single thread. Every number goes through
 * ParseNumber, so a value is accepted only when it is the whole item.
 */
#include "SimOptions.h"

#include <charconv>
#include <sstream>

namespace zokdorv {

namespace {

// Accepts text only when from_chars reads all of it without error. The empty check rejects empty
// items such as the gap in "1,,2", and out-of-range values fail through from_chars' own error.
template <typename T>
bool ParseNumber(const std::string& text, T& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && !text.empty();
}

// Parses a comma list into out, with every item within lowest..highest. getline drops a trailing
// empty item, so "3," would read as {3}; the final back() check rejects it. An empty text yields
// no items and fails before back() is reached.
bool ParseList(const std::string& text, int lowest, int highest, std::vector<int>& out) {
  std::stringstream items(text);
  std::string item;
  out.clear();
  while (std::getline(items, item, ',')) {
    int value = 0;
    if (!ParseNumber(item, value) || value < lowest || value > highest) return false;
    out.push_back(value);
  }
  return !out.empty() && text.back() != ',';
}

}  // namespace

// The position of the matching text is the variant: "53" gives 0 and "63" gives 3. variant is left
// unchanged on failure.
std::string ReadVariantOption(const std::string& value, int& variant) {
  static const char* const kVariants[] = {"53", "54", "62", "63"};
  for (int k = 0; k < 4; ++k)
    if (value == kVariants[k]) {
      variant = k;
      return {};
    }
  return "--variant must be 53, 54, 62 or 63, not '" + value + "'";
}

std::string ReadRowsOffOption(const std::string& value, std::vector<int>& rows) {
  return ParseList(value, 0, 12, rows) ? std::string() : "--rows-off needs comma-separated row indices 0..12";
}

std::string ReadColumnsOffOption(const std::string& value, std::vector<int>& columns) {
  return ParseList(value, 0, 3, columns) ? std::string() : "--columns-off needs comma-separated column indices 0..3";
}

const char* SimHelpText() {
  return "Usage: zokdorv-sim --variant {53|54|62|63} --games N [--players P] [--seed S | --dice FILE]\n"
         "                   [--rows-off LIST] [--columns-off LIST] [--trace] [--threads K] [--json]\n"
         "                   [--histogram]\n"
         "\n"
         "Lets the computer player play N games as fast as the machine allows and prints\n"
         "the minimum, maximum and average total and the four score bands.\n"
         "\n"
         "  --variant V       53 five dice, 3 throws; 54 five dice, 4 throws;\n"
         "                    62 six dice, 2 throws; 63 six dice, 3 throws\n"
         "  --games N         number of games to play (at least 1)\n"
         "  --players P       computer players per game, 1..5 (default 1). With 1 every game is a\n"
         "                    test-mode game; with more, ordinary games with \"Computer auto next\"\n"
         "  --seed S          reproducible run: dice from a generator seeded with S\n"
         "  --dice FILE       dice from FILE: integers 1..6 separated by white space, one per die\n"
         "                    thrown; when they run out the program prints end-of-dice on standard\n"
         "                    error and exits with status 3\n"
         "  --rows-off LIST   comma-separated row indices 0..12 switched off\n"
         "  --columns-off L   comma-separated column indices 0..3 switched off (all four off = all on)\n"
         "  --trace           one line per event: announce G P F, write G P T F V, total G P S\n"
         "  --threads K       play on K threads (same figures as one thread for the same --seed);\n"
         "                    --trace and --dice imply one thread\n"
         "  --json            print the figures as one JSON object, with the games per second\n"
         "                    and the histogram's bins\n"
         "  --histogram       also print the totals in bins of 25 points, one line per bin:\n"
         "                    bin FROM-TO COUNT, then a bar scaled to the largest bin\n"
         "  --help            this text\n"
         "\n"
         "Exit status: 0 done, 2 bad option or dice file, 3 dice script ran out.\n";
}

SimParse ParseSimOptions(const std::vector<std::string>& args) {
  SimOptions o;
  bool haveVariant = false, haveGames = false;
  // Every error ends parsing at once and returns no options, only the message.
  auto fail = [](std::string message) { return SimParse{std::nullopt, std::move(message)}; };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as this option's value and moves i past it; it fails when the option
    // is the last argument.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      o.Help = true;
    } else if (a == "--trace") {
      o.Trace = true;
    } else if (a == "--json") {
      o.Json = true;
    } else if (a == "--histogram") {
      o.Histogram = true;
    } else if (a == "--variant") {
      if (!value(v)) return fail("--variant needs a value");
      if (std::string error = ReadVariantOption(v, o.Variant); !error.empty()) return fail(error);
      haveVariant = true;
    } else if (a == "--games") {
      if (!value(v) || !ParseNumber(v, o.Games) || o.Games < 1 || o.Games > 100000000)
        return fail("--games needs a whole number from 1 to 100000000");
      haveGames = true;
    } else if (a == "--players") {
      if (!value(v) || !ParseNumber(v, o.Players) || o.Players < 1 || o.Players > 5)
        return fail("--players needs a number from 1 to 5");
    } else if (a == "--seed") {
      std::uint64_t seed = 0;
      // Parsing into an unsigned type makes from_chars reject a leading minus, so a negative seed
      // fails here.
      if (!value(v) || !ParseNumber(v, seed)) return fail("--seed needs a non-negative whole number");
      o.Seed = seed;
    } else if (a == "--dice") {
      if (!value(o.DiceFile) || o.DiceFile.empty()) return fail("--dice needs a file name");
    } else if (a == "--rows-off") {
      // With no value left, the reader is called on empty text only to produce its usual message;
      // this also clears o.RowsOff.
      if (!value(v)) return fail(ReadRowsOffOption({}, o.RowsOff));
      if (std::string error = ReadRowsOffOption(v, o.RowsOff); !error.empty()) return fail(error);
    } else if (a == "--columns-off") {
      if (!value(v)) return fail(ReadColumnsOffOption({}, o.ColumnsOff));
      if (std::string error = ReadColumnsOffOption(v, o.ColumnsOff); !error.empty()) return fail(error);
    } else if (a == "--threads") {
      if (!value(v) || !ParseNumber(v, o.Threads) || o.Threads < 1 || o.Threads > 256)
        return fail("--threads needs a number from 1 to 256");
    } else {
      return fail("unknown option '" + a + "'");
    }
  }
  // --help wins over everything else, so "--help" alone succeeds without the required options.
  if (o.Help) return SimParse{o, {}};
  if (!haveVariant) return fail("--variant is required");
  if (!haveGames) return fail("--games is required");
  // Seed is an optional, so even --seed 0 counts as given here.
  if (o.Seed && !o.DiceFile.empty()) return fail("--seed and --dice cannot be used together");
  // Tracing and scripted dice both force one thread, whatever --threads said.
  if (o.Trace || !o.DiceFile.empty()) o.Threads = 1;
  return SimParse{o, {}};
}

// Scans by hand for the six ASCII white-space characters, so faces may be separated by spaces,
// tabs or line breaks in any mix.
DiceScript ParseDiceScript(const std::string& text) {
  DiceScript script;
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto space = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; };
  while (i < n) {
    while (i < n && space(text[i])) ++i;
    if (i >= n) break;
    std::size_t start = i;
    while (i < n && !space(text[i])) ++i;
    const std::string word = text.substr(start, i - start);
    int face = 0;
    // The first bad word discards the whole script. Faces is emptied, and Error names the word,
    // cut to 40 characters, and its 1-based position; for example, "7" after four good faces is
    // item 5.
    if (!ParseNumber(word, face) || face < 1 || face > 6) {
      script.Error = "dice file: '" + word.substr(0, 40) + "' is not a number from 1 to 6 (item " +
                     std::to_string(script.Faces.size() + 1) + ")";
      script.Faces.clear();
      return script;
    }
    script.Faces.push_back(face);
  }
  return script;
}

}  // namespace zokdorv
