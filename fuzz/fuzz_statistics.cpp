// Fuzz target: the reader of a statistics file, and that the rows it keeps survive a save,
// a merge and a summary.
#include <cstdint>
#include <cstdlib>

#include "results/Statistics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int variant = data[0] % 4;
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  zokdorv::StatisticsTable table;
  table.Variant = variant;
  table.Rows = zokdorv::ParseStatistics(bytes, variant);
  const QList<zokdorv::StatisticsRow> again =
      zokdorv::ParseStatistics(zokdorv::FormatStatistics(table.Rows, variant), variant);
  if (again.size() != table.Rows.size()) std::abort();
  zokdorv::MergeEqualRows(table.Rows);
  zokdorv::SummarizeStatistics(table);
  if (zokdorv::ParseStatistics(zokdorv::FormatStatistics(table.Rows, variant), variant).size() != table.Rows.size())
    std::abort();
  return 0;
}
