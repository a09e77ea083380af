// The totals of many games in bins of 25 points: what the simulator prints and the window draws.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace zokdorv {

class ScoreHistogram {
 public:
  static constexpr int kBinWidth = 25;

  // The lower edge of the bin that holds `total`: a multiple of 25, also below zero.
  static int BinFrom(int total);

  void Add(int total);
  long long Games() const { return games_; }
  // Bins run without a gap from the lowest total's bin to the highest's; none before the first Add.
  int Bins() const { return static_cast<int>(counts_.size()); }
  int From(int bin) const { return first_ + bin * kBinWidth; }
  int To(int bin) const { return From(bin) + kBinWidth - 1; }
  long long Count(int bin) const { return counts_[static_cast<std::size_t>(bin)]; }
  long long LargestCount() const;
  // Games with totals from `from` to `to`, both included.
  long long CountBetween(int from, int to) const;

 private:
  int first_ = 0;
  std::vector<long long> counts_;
  long long games_ = 0;
};

ScoreHistogram HistogramOf(const std::vector<int>& totals);

// One line per bin, "bin 900-924 37 ####", the bar scaled to the largest bin.
std::string HistogramLines(const ScoreHistogram& histogram);
// The bins as a JSON array: [{"from":900,"to":924,"count":37},...]
std::string HistogramJson(const ScoreHistogram& histogram);

// The four score bands as bars for a picture: band b of TestFigures from its lower edge to its
// upper one, the open ends closed by the worst and the best total. Bands that the worst and
// best totals leave out are empty and have no bar.
struct ScoreBar {
  int From = 0;
  int To = 0;  // included
  long long Count = 0;
};
std::vector<ScoreBar> BandBars(const std::array<long long, 4>& bandCounts, int worst, int best);
// The bins of a histogram as bars.
std::vector<ScoreBar> BinBars(const ScoreHistogram& histogram);

}  // namespace zokdorv
