// Filling the 25-point bins, and their text and JSON forms.
#include "ai/ScoreHistogram.h"

#include <algorithm>

#include "ai/TestRun.h"

namespace zokdorv {

// C++ division truncates toward zero, so for a negative total off a multiple of 25 the quotient is
// one too high and is lowered by one. For example, -1 gives q = 0 and remainder -1, so the bin
// starts at -25, while 30 gives 25 and -50 gives -50.
int ScoreHistogram::BinFrom(int total) {
  const int q = total / kBinWidth;
  return (total % kBinWidth < 0 ? q - 1 : q) * kBinWidth;
}

void ScoreHistogram::Add(int total) {
  const int from = BinFrom(total);
  // The first total creates a single bin. A lower bin inserts zero bins in front and a higher one
  // appends them, so the bins stay contiguous. For example, with first_ 900 and a total of 850,
  // two empty bins go in front and first_ becomes 850.
  if (counts_.empty()) {
    first_ = from;
    counts_.push_back(0);
  } else if (from < first_) {
    // Both edges are multiples of 25, so the division is exact and gives the number of missing
    // bins.
    counts_.insert(counts_.begin(), static_cast<std::size_t>((first_ - from) / kBinWidth), 0);
    first_ = from;
  } else if (from > To(Bins() - 1)) {
    counts_.resize(static_cast<std::size_t>((from - first_) / kBinWidth + 1), 0);
  }
  ++counts_[static_cast<std::size_t>((from - first_) / kBinWidth)];
  ++games_;
}

// An empty histogram gives 0 rather than dereferencing the end of an empty vector.
long long ScoreHistogram::LargestCount() const {
  return counts_.empty() ? 0 : *std::max_element(counts_.begin(), counts_.end());
}

// Only bins lying wholly inside the range count, so CountBetween(910, 999) leaves out bin 900-924
// and counts bins 925-949 through 975-999.
long long ScoreHistogram::CountBetween(int from, int to) const {
  long long n = 0;
  for (int b = 0; b < Bins(); ++b)
    if (From(b) >= from && To(b) <= to) n += Count(b);
  return n;
}

ScoreHistogram HistogramOf(const std::vector<int>& totals) {
  ScoreHistogram h;
  for (int total : totals) h.Add(total);
  return h;
}

std::string HistogramLines(const ScoreHistogram& h) {
  constexpr long long kBarWidth = 40;
  // Clamping to 1 keeps the division below defined when every bin is empty.
  const long long largest = std::max(1LL, h.LargestCount());
  std::string out;
  for (int b = 0; b < h.Bins(); ++b) {
    // Appended piece by piece: GCC 12 warns falsely on a chain of + that starts with a literal.
    out += "bin ";
    out += std::to_string(h.From(b));
    out += '-';
    out += std::to_string(h.To(b));
    out += ' ';
    out += std::to_string(h.Count(b));
    // This rounds count * 40 / largest up, so the largest bin gets 40 marks, any non-empty bin at
    // least one, and an empty bin none. For example, 37 of 74 gives (1480 + 73) / 74 = 20.
    const auto bar = static_cast<std::size_t>((h.Count(b) * kBarWidth + largest - 1) / largest);
    if (bar) out.append(1, ' ').append(bar, '#');
    out += '\n';
  }
  return out;
}

std::string HistogramJson(const ScoreHistogram& h) {
  // Bins with no games are kept, and no bins give "[]".
  std::string out = "[";
  for (int b = 0; b < h.Bins(); ++b) {
    if (b) out += ",";
    out += "{\"from\":" + std::to_string(h.From(b)) + ",\"to\":" + std::to_string(h.To(b)) +
           ",\"count\":" + std::to_string(h.Count(b)) + "}";
  }
  return out + "]";
}

std::vector<ScoreBar> BandBars(const std::array<long long, 4>& bandCounts, int worst, int best) {
  // Band 0 is the top band; the bars run from low to high.
  const int lower[4] = {1100, 975, 900, std::min(worst, 899)};
  const int upper[4] = {std::max(best, 1100), 1099, 974, 899};
  std::vector<ScoreBar> bars;
  // Walking from band 3 down to band 0 puts the lowest scores first, and bands with no games are
  // skipped.
  for (int band = TestFigures::kBands - 1; band >= 0; --band)
    if (bandCounts[static_cast<std::size_t>(band)] > 0) bars.push_back({lower[band], upper[band], bandCounts[static_cast<std::size_t>(band)]});
  return bars;
}

std::vector<ScoreBar> BinBars(const ScoreHistogram& h) {
  std::vector<ScoreBar> bars;
  // Empty bins between filled ones get bars too, so the picture has no gaps.
  for (int b = 0; b < h.Bins(); ++b) bars.push_back({h.From(b), h.To(b), h.Count(b)});
  return bars;
}

}  // namespace zokdorv
