// Fuzz target: the relay's request parser (relay/src/game/protocol.cpp). Any bytes, fed in chunks
// of a size the input chooses, must give a clear status; a parsed request is routed and its
// queries read; a message made safe holds no "|", control byte or reply key, and a framed reply
// built from it keeps "|" as its only and last "|". An X-Forwarded-For value names an address
// or is refused, and a trusted proxy's request is never charged to the proxy.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "client_address.hpp"
#include "protocol.hpp"

using namespace relay;

static bool has_key(const std::string& text) {
  static const char* const keys[] = {":sys15por", ":sys14por", ":sysgameid", ":sysplayer_number", ":sysgamecode",
                                     ":sysregpon", ":sysmaxpon", ":sys78put", ":sys69get", ":sysnar"};
  std::string lower = text;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  for (const char* key : keys)
    if (lower.find(key) != std::string::npos) return true;
  return false;
}

static void check_forwarded(std::string_view value) {
  const Address proxy = boost::asio::ip::make_address("127.0.0.2");
  Address client;
  const bool ok = client_address(proxy, value, {proxy}, client);
  if (value.empty() && (!ok || client != proxy)) std::abort();
  if (!value.empty() && ok && client == proxy && value.find("127.0.0.2") == std::string_view::npos) std::abort();
  if (ok) {
    std::array<PrefixShare, kPrefixLevels> levels;
    if (prefix_shares(address_key(client), levels) < 2) std::abort();
  }
}

static void check_message(std::string_view raw) {
  std::string safe = sanitize_message(raw);
  if (safe.find('|') != std::string::npos || has_key(safe)) std::abort();
  for (char c : safe)
    if ((unsigned char)c < 0x20) std::abort();
  std::string reply = frame_reply({":sys69get1:sysNAR" + safe});
  if (reply.find('|') != reply.size() - 1) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0] % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  RequestReader reader;
  RequestReader::Status status = RequestReader::Status::NeedMore;
  for (std::size_t at = 0; at < bytes.size() && status == RequestReader::Status::NeedMore; at += chunk)
    status = reader.feed(bytes.substr(at, chunk));
  if (status == RequestReader::Status::Done) {
    const HttpRequest& request = reader.request();
    if (request.body.size() > kMaxBodyBytes) std::abort();
    Routed routed = route_request(request, "/relay");
    if (routed.params.size() > 16) std::abort();
    if (auto put = parse_put(routed.params)) {
      if (put->player < 0 || put->player > 5 || put->seq < 0 || put->seq > 32767) std::abort();
      check_message(put->message);
    }
    if (auto get = parse_get(routed.params)) {
      if (get->from < 0 || get->from > 5 || get->me < 0 || get->me > 5 || get->seq < 0 || get->seq > 32767) std::abort();
    }
    check_forwarded(request.forwarded_for);
  }
  // The form and message readers on the raw bytes as well.
  Params params = parse_form(bytes);
  (void)url_decode(bytes);
  (void)target_path_and_query(bytes);
  check_message(bytes);
  if (bytes.size() <= 200) check_forwarded(bytes);
  return 0;
}
