// Command line of the headless simulator: parsing and the help text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zokdorv {

struct SimOptions {
  int Variant = 0;  // GameVariantIndex 0..3
  long long Games = 0;
  int Players = 1;
  std::optional<std::uint64_t> Seed;
  std::string DiceFile;
  std::vector<int> RowsOff;
  std::vector<int> ColumnsOff;
  bool Trace = false;
  int Threads = 1;
  bool Json = false;
  bool Histogram = false;
  bool Help = false;
};

struct SimParse {
  std::optional<SimOptions> Options;
  std::string Error;  // set when Options is empty
};

SimParse ParseSimOptions(const std::vector<std::string>& args);

// The readers of the options the game's command line shares: each returns the empty text and
// sets its output, or returns the message for a bad value.
std::string ReadVariantOption(const std::string& value, int& variant);  // "53".."63" to 0..3
std::string ReadRowsOffOption(const std::string& value, std::vector<int>& rows);
std::string ReadColumnsOffOption(const std::string& value, std::vector<int>& columns);
const char* SimHelpText();

// Reads a dice script: integers 1..6 separated by any white space. Empty Error on success.
struct DiceScript {
  std::vector<int> Faces;
  std::string Error;
};
DiceScript ParseDiceScript(const std::string& text);

}  // namespace zokdorv
