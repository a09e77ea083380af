// Fuzz target: the readers of the best-values file and of a best-sheet file.
#include <cstdint>
#include <cstdlib>

#include "engine/Scoring.h"
#include "results/BestResults.h"

// Reads the same fuzz bytes as a best-values table and as a best sheet; std::abort marks any input
// where formatting what was parsed and parsing it again does not give the same values.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const zokdorv::BestResultTable best = zokdorv::ParseBestValues(bytes);
  if (zokdorv::ParseBestValues(zokdorv::FormatBestValues(best)) != best) std::abort();

  const zokdorv::BestSheet sheet = zokdorv::ParseBestSheet(bytes);
  // Every field is marked written and the sums are computed, so FormatBestSheet gets a complete
  // sheet built only from the parsed field values.
  zokdorv::ScoreSheet scores;
  scores.FieldValues = sheet.FieldValues;
  scores.FieldWritten.fill(true);
  zokdorv::ComputeSums(scores);
  if (zokdorv::ParseBestSheet(zokdorv::FormatBestSheet(sheet.Name, scores)).FieldValues != sheet.FieldValues)
    std::abort();
  return 0;
}
