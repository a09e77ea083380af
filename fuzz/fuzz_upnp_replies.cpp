// The readers of what a router sends: SSDP answers, the device description and SOAP replies.
#include <cstddef>
#include <cstdint>

#include "connectivity/UpnpTexts.h"

using namespace zokdorv::connectivity;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  if (ReplyOk(text)) {
    if (const std::optional<GatewayLocation> location = ParseLocation(text)) {
      // Whatever the answer held must make a request of a single line per header.
      const QByteArray request = DescriptionRequest(*location);
      if (request.count('\n') != 6 || location->Port < 1 || location->Port > 65535) __builtin_trap();
    }
  }
  for (const QByteArray& url : ReadControlUrls(text))
    if (url.contains('\n') || url.contains(' ')) __builtin_trap();
  const MappingEntry entry = ReadMappingEntry(text);
  if (IsOwnMapping(entry) && (entry.ExternalPort < 1 || entry.ExternalPort > 65535)) __builtin_trap();
  XmlValue(text, "NewExternalIPAddress");
  BeginsWithNonZeroNumber(text);
  return 0;
}
