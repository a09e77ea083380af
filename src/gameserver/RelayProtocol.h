// The relay's wire format: request texts, URL encoding, the directory file and reply lines.
// Plain functions on 8-bit text (Windows-1250 bytes), so that they can be tested and fuzzed alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zokdorv::gameserver {

inline constexpr std::string_view kDirectoryPath = "/GS/DRV5_GameServer_57.txt";
inline constexpr std::string_view kReplyTag = "DRVGS5P";
inline constexpr std::string_view kUserAgent =
    "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; .NET CLR 1.1.4322)";
// Sequence numbers are positive and below this.
inline constexpr int kSequenceLimit = 32768;
// A posted message keeps at most this many characters.
inline constexpr std::size_t kMaxMessageCharacters = 150;
inline constexpr std::size_t kGameIdLength = 7;
inline constexpr std::size_t kGameCodeLength = 33;

struct RelayAddress {
  std::string Host;  // empty: the relay is unknown
  int Port = 80;
  std::string Path;
  std::string HttpVersion;
  char Method = 0;  // 'P' or 'p': POST; anything else: GET
  bool ResolveOnce = false;
};

bool UsesPost(char method);

// Letters and digits kept, a space as "+" or "%20", every other byte as "%" and two upper-case
// hexadecimal digits.
std::string UrlEncode(std::string_view bytes, bool spaceAsPlus);
// Cleans a typed answer: spaces trimmed; "|", LF and CR removed; bytes below `limit` removed;
// at limit 33 the result is URL-encoded.
std::string izb(std::string_view bytes, int limit);

std::string DirectoryRequest(std::string_view directoryHost);
// One GET or POST request for `query` (a text beginning with "?").
std::string RelayRequest(const RelayAddress& relay, std::string_view query);
std::string PostQuery(int myPlayer, int sequence, std::string_view gameId, std::string_view gameCode,
                      std::string_view encodedMessage);
std::string PollQuery(int player, int myPlayer, int sequence, std::string_view gameId, std::string_view gameCode);

enum class SessionItem { Automatic = 0, Create = 1, Join = 2 };
std::string SessionQuery(SessionItem item, int playerCount, std::string_view gameId);

// A message as it is posted: at most 150 characters without its final "|", URL-encoded.
std::string PrepareOutgoing(std::string_view message);

// --- The directory file ---------------------------------------------------------------------

enum class DirectoryLineKind { Closure, Expired, Relay, Other };
struct DirectoryLine {
  DirectoryLineKind Kind = DirectoryLineKind::Other;
  std::string Notice;  // Closure: the text after "#"
  RelayAddress Relay;  // Relay
};
DirectoryLine ReadDirectoryLine(std::string_view line, int currentYear);

// --- Replies --------------------------------------------------------------------------------

enum class ReplyState {
  Refused,     // an HTTP status line without "200 OK"
  Incomplete,  // the final "|" has not arrived yet
  Complete
};
ReplyState CheckReply(std::string_view received);

struct ReplySegment {
  bool Ok = false;      // carries "200 OK"
  bool Tagged = false;  // the tag found and exactly at its place
  std::vector<std::string> Lines;
};
// The segments of a complete reply, each ending at a "|"; empty segments are skipped. The lines
// of a tagged segment end at "@" LF; text after the last one counts as a line too.
std::vector<ReplySegment> SplitReply(std::string_view received);

// What one reply line says. Keys are looked for only before ":sysNAR": the delivered message
// that follows it is data, so a chat line cannot carry keys to its readers.
struct ReplyLine {
  std::optional<std::string> GameId;     // 7 URL-safe characters
  std::optional<int> PlayerNumber;       // 1..5
  std::optional<std::string> GameCode;   // 1..33 URL-safe characters
  std::optional<std::string> EndText;    // ":sys15Por": the relay ends the play
  std::optional<std::string> ChatText;   // ":sys14Por", not empty
  std::optional<int> Acknowledged;       // ":sys78put" 1..32767
  std::optional<int> MessageNumber;      // ":sys69get" 1..32767, with ":sysNAR"
  std::string Message;                   // the text after ":sysNAR", at most 150 characters
  std::optional<int> PollStep;           // ":sysregpon" 3..9
  std::optional<int> PollStepMax;        // ":sysmaxpon", magnitude 3..9
};
ReplyLine ReadReplyLine(std::string_view line);

}  // namespace zokdorv::gameserver
