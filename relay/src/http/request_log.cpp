/*
 * Turns requests into short log lines that carry neither game codes nor game IDs. A game ID is
 * logged as a tag made with HMAC-SHA256 under a key drawn at random once per process. One game
 * keeps its tag through a run, but the tag changes after a restart and does not give back the ID.
 * Text from the client is cut to a length and has its control bytes blanked.
 */
#include "request_log.hpp"

#include "backend.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace relay {

namespace {

const std::array<unsigned char, 32>& tag_key() {
  // Drawn on first use; a static local is initialised only once, even with several threads. When
  // OpenSSL gives no random bytes, that first game_tag call throws.
  static const std::array<unsigned char, 32> key = [] {
    std::array<unsigned char, 32> k{};
    if (RAND_bytes(k.data(), int(k.size())) != 1) throw std::runtime_error("no random bytes for the log key");
    return k;
  }();
  return key;
}

// A value from a stranger, made fit for one log line.
std::string printable(std::string_view text, std::size_t limit) {
  std::string out(text.substr(0, limit));
  // Control bytes and DEL become spaces, so a value cannot break its log line; bytes from 128 up
  // are kept.
  for (char& c : out)
    if ((unsigned char)c < 32 || c == 127) c = ' ';
  return out;
}

std::string param(const Params& params, const char* key) {
  auto it = params.find(key);
  return it == params.end() ? std::string{} : it->second;
}

std::string tag_of(const std::string& typed) {
  // The typed text is tagged as it is when normalizing leaves nothing.
  if (typed.empty()) return "-";
  std::string id = normalize_game_id(typed);
  return game_tag(id.empty() ? typed : id);
}

std::string game_of_code(const std::string& game_code) {
  // The part before the first underscore; a code without one is taken whole.
  return game_code.substr(0, game_code.find('_'));
}

// The target with the code part of game_code=ID_CODE replaced.
std::string hide_codes(const std::string& target) {
  // The target is cut to 200 first, so a code past that point never shows. For example
  // ?game_code=AB_1234&x=1 becomes ?game_code=AB_***&x=1. Only the first game_code is looked at,
  // and one with no underscore before its next & stays unchanged.
  std::string out = target.substr(0, 200);
  std::size_t at = out.find("game_code=");
  if (at != std::string::npos) {
    at += 10;
    std::size_t us = out.find('_', at);
    std::size_t end = out.find('&', at);
    if (us != std::string::npos && (end == std::string::npos || us < end))
      out.replace(us + 1, (end == std::string::npos ? out.size() : end) - us - 1, "***");
  }
  return out;
}

}  // namespace

std::string game_tag(std::string_view game_id) {
  const auto& key = tag_key();
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(game_id.data()),
       game_id.size(), mac, &length);
  static const char* hex = "0123456789abcdef";
  std::string out;
  // The first four bytes of the MAC, as eight hex digits.
  for (int i = 0; i < 4; ++i) {
    out.push_back(hex[mac[i] >> 4]);
    out.push_back(hex[mac[i] & 15]);
  }
  return out;
}

std::string request_summary(const HttpRequest& request, const Params& params, bool detailed) {
  std::string method = printable(request.method, 16) + " ";
  if (detailed) return method + printable(hide_codes(request.target), 200);
  if (params.count("action"))
    return method + "action=" + printable(param(params, "action"), 32) +
           (params.count("nump") ? " nump=" + printable(param(params, "nump"), 8) : std::string{}) +
           " game=" + tag_of(param(params, "game_id"));
  for (const char* kind : {"put_move", "get_move"})
    if (params.count(kind))
      return method + kind + "=" + printable(param(params, kind), 24) +
             " game=" + tag_of(game_of_code(param(params, "game_code")));
  std::string_view path = target_path_and_query(request.target);
  return method + printable(path.substr(0, path.find('?')), 100);
}

}  // namespace relay
