// The relay's wire format: request texts, URL encoding, the directory file and reply lines.
#include "gameserver/RelayProtocol.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace zokdorv::gameserver {
namespace {

// The line separator of HTTP request lines; DirectoryRequest and RelayRequest end each header line
// with it.
constexpr std::string_view kCrLf = "\r\n";
// ReadReplyLine looks for keys only in the part of a line before the first occurrence of this key,
// and treats everything after it as message text.
constexpr std::string_view kMessageKey = ":sysNAR";

bool IsAlphanumeric(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Naive search for the first offset of key, comparing ASCII letters without case; other bytes must
// match exactly. An empty key matches at 0, and a key longer than the text gives npos. For
// example, "http/1.0 200 ok" with "200 OK" gives 9.
std::size_t FindNoCase(std::string_view text, std::string_view key) {
  if (key.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = 0; i + key.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < key.size() && Lower(text[i + k]) == Lower(key[k])) ++k;
    if (k == key.size()) return i;
  }
  return std::string_view::npos;
}

// The text after the first occurrence of key, or nullopt.
std::optional<std::string_view> After(std::string_view text, std::string_view key) {
  // The search is case-sensitive and uses the first occurrence only. The returned value runs to
  // the end of text, so it may include any keys that follow.
  const std::size_t at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  return text.substr(at + key.size());
}

// A whole number of at most five digits right at the start; nullopt when there is none or it
// runs longer (no sequence number needs more).
std::optional<int> LeadingNumber(std::string_view text) {
  std::size_t digits = 0;
  while (digits < text.size() && IsDigit(text[digits])) ++digits;
  // Six or more digits are rejected outright rather than cut short: "123456" gives nullopt, not
  // 12345. The limit keeps the value at most 99999, so the int cannot overflow.
  if (digits == 0 || digits > 5) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < digits; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

std::optional<int> SequenceNumber(std::string_view text) {
  const std::optional<int> n = LeadingNumber(text);
  // The result must lie in 1..32767: "0" and "32768" both give nullopt.
  if (!n || *n < 1 || *n >= kSequenceLimit) return std::nullopt;
  return n;
}

// A decimal value as the tuning keys carry it: optional sign, digits, optional fraction.
std::optional<double> DecimalValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  double sign = 1;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) sign = text[i++] == '-' ? -1 : 1;
  double value = 0;
  bool any = false;
  while (i < text.size() && IsDigit(text[i])) {
    value = value * 10 + (text[i++] - '0');
    any = true;
  }
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    // Each fraction digit is weighted by a scale that shrinks tenfold. For "7.25": 7, then +0.2,
    // then +0.05, giving 7.25.
    for (++i; i < text.size() && IsDigit(text[i]); ++i, scale /= 10) {
      value += (text[i] - '0') * scale;
      any = true;
    }
  }
  if (!any) return std::nullopt;
  return sign * value;
}

// Identifiers from the relay travel back in every query: only URL-safe characters are taken.
bool UrlSafe(std::string_view text) {
  // An empty text passes all_of, so callers reject empty values separately.
  return std::all_of(text.begin(), text.end(), [](char c) {
    return IsAlphanumeric(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
  });
}

// Parts of the relay address go into our own request lines: no blanks or control characters.
bool Printable(std::string_view text) {
  // Rejects only bytes 0..32 (controls and space). Bytes from 0x7F upward pass because the
  // comparison is unsigned.
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > ' '; });
}

}  // namespace

bool UsesPost(char method) { return method == 'P' || method == 'p'; }

std::string UrlEncode(std::string_view bytes, bool spaceAsPlus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Reserves the worst case, where every byte becomes three characters.
  out.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsAlphanumeric(c)) {
      out += ch;
    } else if (c == ' ' && spaceAsPlus) {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Only spaces are trimmed, not tabs. At limit 32 control bytes are dropped but inner spaces stay;
// at 33 inner spaces go too. For example, izb("  ab c|", 33) trims to "ab c|", drops "|" and the
// space, and returns "abc". Bytes of 128 and above are always kept.
std::string izb(std::string_view bytes, int limit) {
  std::size_t first = 0, last = bytes.size();
  while (first < last && bytes[first] == ' ') ++first;
  while (last > first && bytes[last - 1] == ' ') --last;
  std::string out;
  for (char ch : bytes.substr(first, last - first)) {
    if (ch == '|' || ch == '\n' || ch == '\r') continue;
    if (static_cast<unsigned char>(ch) < limit) continue;
    out += ch;
  }
  // URL encoding happens only at limit 33; any other limit returns the filtered bytes as they are.
  return limit == 33 ? UrlEncode(out, false) : out;
}

// The request line carries the absolute URL, and no Host header is sent. The request ends with an
// extra CRLF after the blank line.
std::string DirectoryRequest(std::string_view directoryHost) {
  std::string request = "GET http://";
  request += directoryHost;
  request += kDirectoryPath;
  request += " HTTP/1.0";
  request += kCrLf;
  request += "User-Agent: ";
  request += kUserAgent;
  request += kCrLf;
  request += "Connection: close\r\n\r\n\r\n";
  return request;
}

std::string RelayRequest(const RelayAddress& relay, std::string_view query) {
  const bool post = UsesPost(relay.Method);
  std::string request = post ? "POST " : "GET ";
  // For GET the query follows the path directly, so the query must begin with "?" for the URL to
  // be well formed.
  request += relay.Path;
  if (!post) request += query;
  request += " HTTP/" + relay.HttpVersion + std::string(kCrLf);
  request += "User-Agent: " + std::string(kUserAgent) + std::string(kCrLf);
  request += "Host: " + relay.Host + std::string(kCrLf);
  if (!post) return request + "Connection: close\r\n\r\n\r\n";
  // For POST the leading "?" is dropped and the rest becomes the body. Query "?a=1" gives body
  // "a=1" and "Content-Length: 3"; the trailing CRLF pair is not counted.
  const std::string_view body = query.empty() || query.front() != '?' ? query : query.substr(1);
  request += "Content-Length: " + std::to_string(body.size()) + std::string(kCrLf);
  request += "Content-Type: application/x-www-form-urlencoded\r\n";
  request += "Connection: close\r\n\r\n";
  request += body;
  request += "\r\n\r\n";
  return request;
}

std::string PostQuery(int myPlayer, int sequence, std::string_view gameId, std::string_view gameCode,
                      std::string_view encodedMessage) {
  // PostQuery(2, 17, "AB12CD3", "xyz", "hi") gives
  // "?put_move=2_17&game_code=AB12CD3_xyz&comnd=hi". None of the parts is encoded here.
  return "?put_move=" + std::to_string(myPlayer) + "_" + std::to_string(sequence) + "&game_code=" +
         std::string(gameId) + "_" + std::string(gameCode) + "&comnd=" + std::string(encodedMessage);
}

std::string PollQuery(int player, int myPlayer, int sequence, std::string_view gameId, std::string_view gameCode) {
  // Same shape as PostQuery with three numbers joined by "_": player, myPlayer, sequence.
  return "?get_move=" + std::to_string(player) + "_" + std::to_string(myPlayer) + "_" + std::to_string(sequence) +
         "&game_code=" + std::string(gameId) + "_" + std::string(gameCode);
}

std::string SessionQuery(SessionItem item, int playerCount, std::string_view gameId) {
  switch (item) {
    case SessionItem::Automatic:
      // gameId is inserted unencoded. Create ignores gameId, Join ignores playerCount, and a value
      // outside the enum yields an empty query.
      return "?action=join_with_stranger&nump=" + std::to_string(playerCount) + "&game_id=" + std::string(gameId);
    case SessionItem::Create:
      return "?action=create_for_friend&nump=" + std::to_string(playerCount);
    case SessionItem::Join:
      return "?action=join_with_friend&game_id=" + std::string(gameId);
  }
  return {};
}

std::string PrepareOutgoing(std::string_view message) {
  // Keeps the first 151 bytes and then drops the last one, so the result is never longer than 150.
  // "hello|" becomes "hello", a 200-byte text keeps its first 150, and an empty text stays empty.
  std::string_view text = message.substr(0, std::min(message.size(), kMaxMessageCharacters + 1));
  if (!text.empty()) text.remove_suffix(1);
  return UrlEncode(text, false);
}

DirectoryLine ReadDirectoryLine(std::string_view line, int currentYear) {
  DirectoryLine result;
  // A "#" anywhere outranks everything else: the line is a closure, and the notice is the text
  // after the first "#".
  if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
    result.Kind = DirectoryLineKind::Closure;
    result.Notice = std::string(line.substr(hash + 1));
    return result;
  }
  if (const std::size_t open = line.find('{'); open != std::string_view::npos) {
    // A year that is not a number closes nothing.
    const std::optional<int> year = LeadingNumber(line.substr(open + 1));
    // The year is the number right after the first "{". The line is expired once currentYear
    // reaches it, equality included.
    if (year && currentYear >= *year) {
      result.Kind = DirectoryLineKind::Expired;
      return result;
    }
  }
  const std::size_t scheme = line.find("Shttp://");
  if (scheme == std::string_view::npos || line.find('$') == std::string_view::npos) return result;
  const std::string_view rest = line.substr(scheme + 8);
  const std::size_t dollar = rest.find('$');
  if (dollar == std::string_view::npos) return result;
  RelayAddress relay;
  std::string_view host = rest.substr(0, dollar);
  // "h:8080=" gives Port 8080 and ResolveOnce true. An unusable port keeps 80 without rejecting
  // the line.
  if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
    const std::string_view after = host.substr(colon + 1);
    const std::optional<int> port = LeadingNumber(after);
    if (port && *port >= 1 && *port <= 65535) relay.Port = *port;
    relay.ResolveOnce = after.find('=') != std::string_view::npos;
    host = host.substr(0, colon);
  }
  relay.Host = std::string(host);
  const std::string_view tail = rest.substr(dollar + 1);
  // The path runs up to "!" or the end. The byte after "!" is the method, and the rest up to "{"
  // is the version. For example, "/gs.php!P1.1{x" gives "/gs.php", 'P' and "1.1". A trailing "!"
  // leaves the method at 0, which means GET.
  const std::size_t bang = tail.find('!');
  relay.Path = std::string(tail.substr(0, bang));
  if (bang != std::string_view::npos && bang + 1 < tail.size()) {
    relay.Method = tail[bang + 1];
    std::string_view version = tail.substr(bang + 2);
    version = version.substr(0, version.find('{'));
    relay.HttpVersion = std::string(version);
  }
  // These go into our request lines; a line that would bend them is not a relay.
  if (relay.Host.empty() || !Printable(relay.Host) || !Printable(relay.Path) || !Printable(relay.HttpVersion))
    return result;
  result.Kind = DirectoryLineKind::Relay;
  result.Relay = std::move(relay);
  return result;
}

ReplyState CheckReply(std::string_view received) {
  // A status line without "200 OK" anywhere in the text is refused at once, before completeness is
  // checked, so a refusal need not wait for the final "|".
  if (FindNoCase(received, "HTTP/") != std::string_view::npos && FindNoCase(received, "200 OK") == std::string_view::npos)
    return ReplyState::Refused;
  // An empty text counts as Incomplete.
  if (received.empty() || received.back() != '|') return ReplyState::Incomplete;
  return ReplyState::Complete;
}

std::vector<ReplySegment> SplitReply(std::string_view received) {
  std::vector<ReplySegment> segments;
  std::size_t start = 0;
  while (start < received.size()) {
    std::size_t end = received.find('|', start);
    if (end == std::string_view::npos) end = received.size();
    const std::string_view text = received.substr(start, end - start);
    // The text after the last "|" also becomes a segment, even though it has no "|" after it.
    start = end + 1;
    if (text.empty()) continue;
    ReplySegment segment;
    segment.Ok = FindNoCase(text, "200 OK") != std::string_view::npos;
    const std::size_t tag = FindNoCase(text, kReplyTag);
    // The tag is found without case, but the exact-case comparison that follows accepts only the
    // tag as written.
    if (segment.Ok && tag != std::string_view::npos && text.substr(tag, kReplyTag.size()) == kReplyTag) {
      segment.Tagged = true;
      std::string_view body = text.substr(tag + kReplyTag.size());
      while (!body.empty()) {
        // Splitting "a@\nb@\n" gives "a" and "b", with no empty trailing line, because the loop
        // stops once the body is empty.
        const std::size_t stop = body.find("@\n");
        segment.Lines.emplace_back(body.substr(0, stop));
        if (stop == std::string_view::npos) break;
        body.remove_prefix(stop + 2);
      }
    }
    segments.push_back(std::move(segment));
  }
  return segments;
}

ReplyLine ReadReplyLine(std::string_view line) {
  ReplyLine r;
  std::string_view keys = line;
  const std::size_t nar = line.find(kMessageKey);
  if (nar != std::string_view::npos) keys = line.substr(0, nar);

  if (const auto v = After(keys, ":sysgameID")) {
    const std::string_view id = v->substr(0, kGameIdLength);
    // Takes up to 7 bytes after the key. If any of them is not URL-safe, for instance the ":" of a
    // following key, the whole value is rejected rather than shortened.
    if (!id.empty() && UrlSafe(id)) r.GameId = std::string(id);
  }
  if (const auto v = After(keys, ":sysplayer_number"); v && !v->empty() && (*v)[0] >= '1' && (*v)[0] <= '5')
    r.PlayerNumber = (*v)[0] - '0';
  if (const auto v = After(keys, ":sysgamecode")) {
    const std::string_view code = v->substr(0, kGameCodeLength);
    if (!code.empty() && UrlSafe(code)) r.GameCode = std::string(code);
  }
  // EndText is kept even when empty; ChatText, on the next line, requires at least one byte.
  if (const auto v = After(keys, ":sys15Por")) r.EndText = std::string(*v);
  if (const auto v = After(keys, ":sys14Por"); v && !v->empty()) r.ChatText = std::string(*v);
  if (const auto v = After(keys, ":sys78put")) r.Acknowledged = SequenceNumber(*v);
  if (nar != std::string_view::npos) {
    // The message is read only when ":sysNAR" is present and ":sys69get" carries a valid sequence
    // number.
    if (const auto v = After(keys, ":sys69get")) {
      r.MessageNumber = SequenceNumber(*v);
      if (r.MessageNumber) {
        const std::string_view message = line.substr(nar + kMessageKey.size());
        r.Message = std::string(message.substr(0, kMaxMessageCharacters));
      }
    }
  }
  if (const auto v = After(keys, ":sysregpon")) {
    const std::optional<double> value = DecimalValue(v->substr(0, 7));
    // At most 7 bytes are read, and the value is floored after the range check: "4.7" gives 4,
    // while "9.5" is rejected.
    if (value && *value >= 3 && *value <= 9) r.PollStep = static_cast<int>(std::floor(*value));
  }
  if (const auto v = After(keys, ":sysmaxpon")) {
    const std::optional<double> value = DecimalValue(v->substr(0, 7));
    // The check is on magnitude, so the sign survives: "-3" gives -3 and "7.9" gives 7.
    if (value && std::fabs(*value) >= 3 && std::fabs(*value) < 10) r.PollStepMax = static_cast<int>(std::floor(*value));
  }
  return r;
}

}  // namespace zokdorv::gameserver
