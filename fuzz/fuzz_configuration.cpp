// Fuzz target: the reader of the configuration file, and that what it accepts writes back alike.
#include <cstdint>
#include <cstdlib>

#include "config/Configuration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const zokdorv::ConfigurationLoad load = zokdorv::ParseConfiguration(bytes);
  if (load.Status == zokdorv::ConfigurationStatus::Loaded) {
    const zokdorv::ConfigurationLoad again = zokdorv::ParseConfiguration(zokdorv::FormatConfiguration(load.Values));
    if (again.Status != zokdorv::ConfigurationStatus::Loaded || !(again.Values == load.Values)) std::abort();
  }
  return 0;
}
