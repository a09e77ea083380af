/*
 * Turns raw request bytes into a routed, decoded request and builds the replies the game reads.
 * RequestReader feeds bytes to a Beast callback parser, which copies only the request line, the
 * X-Forwarded-For values and the body into an HttpRequest. route_request then maps the path to a
 * Route and, for the relay path, merges the query and form parameters. parse_put and parse_get
 * read the message queries from those parameters. sanitize_message cleans a player's text before
 * it is relayed, and frame_reply wraps lines in the game's DRVGS5P frame inside a plain HTTP reply
 * that closes the connection.
 */
#include "protocol.hpp"

#include <boost/beast/core/error.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/asio/buffer.hpp>

#include <algorithm>
#include <charconv>

namespace relay {

namespace http = boost::beast::http;
using boost::beast::error_code;
using boost::beast::string_view;

// Beast's parser with a callback per part: it keeps of a request only what the relay reads
// (request line, X-Forwarded-For, body) and counts the fields, where a parser that keeps every
// field would spend about 90 bytes on each of a thousand empty ones.
struct RequestReader::Impl final : http::basic_parser<true> {
  // Points at the owning reader's request_. It is set in the RequestReader constructor before any
  // bytes are parsed.
  HttpRequest* out = nullptr;
  // Counts every field, not only the kept ones, so a header of many tiny fields still hits
  // kMaxHeaderFields.
  std::size_t fields = 0;

  void on_request_impl(http::verb, string_view method, string_view target, int version, error_code&) override {
    out->method.assign(method.data(), method.size());
    out->target.assign(target.data(), target.size());
    out->version = unsigned(version);
  }
  void on_response_impl(int, string_view, int, error_code& ec) override { ec = http::error::bad_version; }
  void on_field_impl(http::field, string_view name, string_view value, error_code& ec) override {
    // The 33rd field sets header_limit, which feed reports as TooLarge.
    if (++fields > kMaxHeaderFields) {
      ec = http::error::header_limit;
      return;
    }
    // Repeated X-Forwarded-For lines are joined with a comma, so the last listed hop stays last:
    // lines "a" and then "b, c" give "a,b, c".
    if (!boost::beast::iequals(name, "X-Forwarded-For")) return;
    if (!out->forwarded_for.empty()) out->forwarded_for += ',';
    out->forwarded_for.append(value.data(), value.size());
  }
  void on_header_impl(error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}
  // Returning the whole size tells the parser that every body byte was taken. Chunked bodies also
  // arrive here, through on_chunk_body_impl.
  std::size_t on_body_impl(string_view body, error_code&) override {
    out->body.append(body.data(), body.size());
    return body.size();
  }
  void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, string_view body, error_code& ec) override {
    return on_body_impl(body, ec);
  }
  void on_finish_impl(error_code&) override {}
};

RequestReader::RequestReader() : impl_(new Impl) {
  impl_->out = &request_;
  // Beast reports these limits as header_limit and body_limit, which feed maps to TooLarge. With
  // eager set, one put() runs past the header into any body bytes already buffered.
  impl_->header_limit(kMaxHeaderBytes);
  impl_->body_limit(kMaxBodyBytes);
  impl_->eager(true);
}

RequestReader::~RequestReader() { delete impl_; }

// Once the status is Done, TooLarge or Bad, it is returned unchanged, so later bytes on the
// connection are ignored.
RequestReader::Status RequestReader::feed(std::string_view bytes) {
  if (status_ != Status::NeedMore) return status_;
  // Before the header is whole, the parser needs all of it in one piece; after, it takes the
  // body as it comes, so pending_ never holds more than the header.
  if (pending_.size() + bytes.size() > kMaxHeaderBytes + kMaxBodyBytes + 64) return status_ = Status::TooLarge;
  pending_.append(bytes);
  auto& parser = *impl_;
  while (!pending_.empty() && !parser.is_done()) {
    boost::beast::error_code ec;
    // put() returns how many bytes it used. Those bytes are dropped from pending_ and the rest is
    // offered again, so a complete header is consumed and the loop goes on into the body.
    std::size_t used = parser.put(boost::asio::buffer(pending_.data(), pending_.size()), ec);
    pending_.erase(0, used);
    // The header is not yet whole: keep the bytes and wait for the next feed.
    if (ec == http::error::need_more) break;
    if (ec == http::error::header_limit || ec == http::error::body_limit ||
        ec == http::error::buffer_overflow)
      return status_ = Status::TooLarge;
    if (ec) return status_ = Status::Bad;
    // Stops when there is no progress and no error, rather than looping forever.
    if (used == 0) break;
  }
  // A header taken whole leaves its room behind: give it back while the body trickles in.
  if (pending_.empty() && pending_.capacity() > 64) std::string().swap(pending_);
  if (!parser.is_done()) return status_;
  // Bytes left after the parser is done belong to no request. Only their count, capped at 8, is
  // kept.
  trailing_ = std::min<std::size_t>(pending_.size(), 8);
  std::string().swap(pending_);
  return status_ = Status::Done;
}

std::string_view target_path_and_query(std::string_view target) {
  auto starts_with_nocase = [&](std::string_view prefix) {
    if (target.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      char c = target[i];
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  std::size_t scheme = 0;
  if (starts_with_nocase("http://")) scheme = 7;
  else if (starts_with_nocase("https://")) scheme = 8;
  if (scheme == 0) return target;
  std::size_t slash = target.find_first_of("/?", scheme);
  if (slash == std::string_view::npos) return "/";
  // The query comes back without a slash ("?x"); route_request turns the empty path in front of
  // "?" into "/".
  if (target[slash] == '?') return target.substr(slash);  // "http://h?x": path "/" implied
  return target.substr(slash);
}

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Example: "a+b%41%zz" decodes to "a bA%zz". "+" becomes a space and %41 becomes one byte, while
// an escape without two hex digits, or one cut off at the end, is copied as written.
std::string url_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() &&
               hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(char(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Only the first 16 non-empty pairs are read, and emplace keeps the first value of a repeated key.
// A pair without "=" gets an empty value, and "=v" gets an empty key.
Params parse_form(std::string_view text) {
  Params params;
  std::size_t count = 0;
  while (!text.empty() && count < 16) {
    std::size_t amp = text.find('&');
    std::string_view pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
    // The game's POST body is followed by spare CR LF pairs; they belong to no value.
    while (!pair.empty() && (pair.back() == '\r' || pair.back() == '\n')) pair.remove_suffix(1);
    // Empty pairs, as in "a=1&&b=2", do not count toward the 16.
    if (pair.empty()) continue;
    ++count;
    std::size_t eq = pair.find('=');
    std::string key = url_decode(pair.substr(0, eq));
    std::string value = eq == std::string_view::npos ? std::string{} : url_decode(pair.substr(eq + 1));
    params.emplace(std::move(key), std::move(value));
  }
  return params;
}

// The path is recorded before the method is checked, so a BadMethod result still carries it.
Routed route_request(const HttpRequest& request, std::string_view relay_path) {
  Routed routed;
  std::string_view pq = target_path_and_query(request.target);
  std::size_t q = pq.find('?');
  std::string_view path = pq.substr(0, q);
  if (path.empty()) path = "/";
  routed.path = std::string(path);
  if (request.method != "GET" && request.method != "POST" && request.method != "HEAD") {
    routed.route = Route::BadMethod;
    return routed;
  }
  if (path == "/GS/DRV5_GameServer_57.txt") routed.route = Route::Directory;
  else if (path == relay_path) routed.route = Route::Relay;
  else if (path == "/health") routed.route = Route::Health;
  else if (path == "/metrics") routed.route = Route::Metrics;
  else routed.route = Route::NotFound;
  if (routed.route == Route::Relay) {
    if (q != std::string_view::npos) routed.params = parse_form(pq.substr(q + 1));
    // Parameters are read only for the relay path, and the body only for POST. Body values
    // overwrite query values with the same key, while duplicates within the body itself keep their
    // first value.
    if (request.method == "POST")
      for (auto& [k, v] : parse_form(request.body)) routed.params[k] = v;
  }
  return routed;
}

// Any failure returns 0. The shown callers pass a min of 1, so 0 never stands for a valid value.
int parse_int(std::string_view text, int min, int max) {
  // Nine digits cannot overflow int. Examples: "007" gives 7, "-3" with min 1 gives 0, and "12a"
  // gives 0.
  if (text.empty() || text.size() > 9) return 0;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || value < min || value > max) return 0;
  return value;
}

// Yields at most nine parts and drops anything after the ninth separator. For example, "1_2_3"
// gives three parts and "a__" gives "a", "", "".
static std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  while (true) {
    std::size_t at = text.find(sep);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text = text.substr(at + 1);
    if (parts.size() > 8) break;
  }
  return parts;
}

// The game_code value is split at its first underscore: "ABC_x_y" gives id "ABC" and code "x_y".
// The result is false when either side is empty or longer than 64 characters.
static bool split_game_code(const Params& params, std::string& id, std::string& code) {
  auto it = params.find("game_code");
  if (it == params.end()) return false;
  std::size_t us = it->second.find('_');
  if (us == std::string::npos) return false;
  id = it->second.substr(0, us);
  code = it->second.substr(us + 1);
  return !id.empty() && !code.empty() && id.size() <= 64 && code.size() <= 64;
}

// Returns nothing only when put_move is absent. A put_move that is present but malformed still
// yields a query, with zero fields marking it invalid. Example: "3_17" gives player 3 and seq 17,
// while "3_17_9" leaves both at 0 and "6_17" leaves player at 0.
std::optional<PutQuery> parse_put(const Params& params) {
  auto it = params.find("put_move");
  if (it == params.end()) return std::nullopt;
  PutQuery q;
  auto parts = split(it->second, '_');
  if (parts.size() == 2) {
    q.player = parse_int(parts[0], 1, 5);
    q.seq = parse_int(parts[1], 1, 32767);
  }
  split_game_code(params, q.game_id, q.game_code);
  if (auto c = params.find("comnd"); c != params.end()) q.message = c->second;
  return q;
}

// Uses the same scheme with three parts: get_move=2_4_100 gives from 2, me 4 and seq 100.
std::optional<GetQuery> parse_get(const Params& params) {
  auto it = params.find("get_move");
  if (it == params.end()) return std::nullopt;
  GetQuery q;
  auto parts = split(it->second, '_');
  if (parts.size() == 3) {
    q.from = parse_int(parts[0], 1, 5);
    q.me = parse_int(parts[1], 1, 5);
    q.seq = parse_int(parts[2], 1, 32767);
  }
  split_game_code(params, q.game_id, q.game_code);
  return q;
}

// Example: "hi|\r\n:SYS15por" first loses the "|", CR and LF. The key match ignores case, so the
// result is "hiSYS15por".
std::string sanitize_message(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  for (char c : message)
    if (c != '|' && (unsigned char)c >= 0x20) out.push_back(c);
  static const char* const keys[] = {":sys15Por", ":sys14Por", ":sysgameID", ":sysplayer_number",
                                     ":sysgamecode", ":sysregpon", ":sysmaxpon", ":sys78put",
                                     ":sys69get", ":sysNAR"};
  // Case-insensitive, repeated until none is left (removing a colon can join two halves).
  bool changed = true;
  // Example of the repeat: "::sys15Por" loses its second colon on the first pass, and the
  // ":sys15Por" left behind is caught on the next pass.
  while (changed) {
    changed = false;
    for (const char* key : keys) {
      std::string_view k(key);
      for (std::size_t i = 0; i + k.size() <= out.size(); ++i) {
        bool match = true;
        for (std::size_t j = 0; j < k.size() && match; ++j) {
          char a = out[i + j], b = k[j];
          if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
          if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
          match = a == b;
        }
        if (match) {
          // Only the colon goes, so the text stays readable. The scan moves on past the erase
          // point, which is why the outer loop repeats.
          out.erase(i, 1);
          changed = true;
        }
      }
    }
  }
  return out;
}

static std::string status_line(unsigned version, int status, std::string_view reason) {
  // Any version other than 11 is answered as HTTP/1.0.
  std::string s = version == 11 ? "HTTP/1.1 " : "HTTP/1.0 ";
  s += std::to_string(status);
  s += ' ';
  s += reason;
  s += "\r\n";
  return s;
}

std::string plain_reply(std::string_view content_type, std::string_view body, unsigned version,
                        int status, std::string_view reason) {
  std::string out = status_line(version, status, reason);
  out += "Content-Type: ";
  out += content_type;
  out += "\r\nContent-Length: ";
  out += std::to_string(body.size());
  // Every reply closes the connection, and Content-Length marks where its body ends.
  out += "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  out += body;
  return out;
}

std::string frame_reply(const std::vector<std::string>& lines, unsigned version, int status,
                        std::string_view reason) {
  // Example: lines {"a", "b"} give the body "DRVGS5Pa@\nb@\n|", and no lines give "DRVGS5P|".
  std::string body = "DRVGS5P";
  for (const auto& line : lines) {
    body += line;
    body += "@\n";
  }
  body += '|';
  return plain_reply("text/plain; charset=windows-1250", body, version, status, reason);
}

}  // namespace relay
