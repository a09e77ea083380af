// The relay's request parser and reply frame: the part of the relay that reads bytes from the
// network. Kept free of sockets so that the libFuzzer target (fuzz/fuzz_relay_request.cpp) and
// the unit tests drive it directly.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace relay {

// Limits of one request. A request beyond any of these is refused with 413 and closed.
inline constexpr std::size_t kMaxHeaderBytes = 4096;
inline constexpr std::size_t kMaxBodyBytes = 2048;
inline constexpr std::size_t kMaxHeaderFields = 32;  // the game sends five; proxies add a few
inline constexpr std::size_t kMaxMessageBytes = 150;  // the game sends at most 150 characters

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // as written in the request line (origin or absolute form)
  unsigned version = 10;  // 10 = HTTP/1.0, 11 = HTTP/1.1
  std::string body;
  std::string forwarded_for;  // every X-Forwarded-For line, joined with ","
};

// Incremental reader of one HTTP request (Boost.Beast's parser underneath). Bytes are fed as
// they arrive; it holds the header until it is whole, then only what the relay reads of it and
// the body. After Done, whatever follows the request (the game's spare CR LF) is ignored.
class RequestReader {
 public:
  enum class Status { NeedMore, Done, TooLarge, Bad };
  RequestReader();
  ~RequestReader();
  RequestReader(const RequestReader&) = delete;
  RequestReader& operator=(const RequestReader&) = delete;

  Status feed(std::string_view bytes);
  const HttpRequest& request() const { return request_; }
  // Bytes that arrived after the request (the game's spare CR LF pairs), up to 8.
  std::size_t trailing() const { return trailing_; }

 private:
  struct Impl;
  Impl* impl_;
  std::string pending_;
  HttpRequest request_;
  Status status_ = Status::NeedMore;
  std::size_t trailing_ = 0;
};

// What a request asks for.
enum class Route { Directory, Relay, Health, Metrics, NotFound, BadMethod };

using Params = std::map<std::string, std::string>;

struct Routed {
  Route route = Route::NotFound;
  std::string path;
  Params params;  // decoded query of the target, then the form body (body wins)
};

// The path part of a target in origin form ("/x?y") or absolute form ("http://host/x?y").
std::string_view target_path_and_query(std::string_view target);
// Splits "a=1&b=2" into decoded pairs; at most 16 pairs, later duplicates ignored.
Params parse_form(std::string_view text);
// Percent and "+" decoding of form data; invalid escapes are kept as written.
std::string url_decode(std::string_view text);
// Routes a parsed request: relay_path is the path the directory file names.
Routed route_request(const HttpRequest& request, std::string_view relay_path);

// The decoded numbers of the message queries. Fields hold 0 when absent or not a number in
// range; the relay treats 0 as invalid.
struct PutQuery {
  int player = 0;   // put_move=player_n
  int seq = 0;
  std::string game_id, game_code;  // game_code=GameID_GameCode
  std::string message;  // comnd, decoded
};
struct GetQuery {
  int from = 0;   // get_move=from_me_n
  int me = 0;
  int seq = 0;
  std::string game_id, game_code;
};
std::optional<PutQuery> parse_put(const Params& params);
std::optional<GetQuery> parse_get(const Params& params);
// A decimal number in [min, max] with nothing else, or 0.
int parse_int(std::string_view text, int min, int max);

// Makes a message safe to hand to other players: removes "|", CR and LF (they would break
// the reply frame) and the other control bytes below 0x20, which no player types,
// and disarms the reply keys that the game looks for anywhere in a line (":sys15Por" would end
// the receiver's play), by dropping their colon.
std::string sanitize_message(std::string_view message);

// One reply in the game's frame: status line and headers, "DRVGS5P", each line followed
// by "@" LF, "|" as the very last character. Lines must hold no "|" and no LF.
std::string frame_reply(const std::vector<std::string>& lines, unsigned version = 10,
                        int status = 200, std::string_view reason = "OK");
std::string plain_reply(std::string_view content_type, std::string_view body, unsigned version = 10,
                        int status = 200, std::string_view reason = "OK");

}  // namespace relay
