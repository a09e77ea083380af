// Fuzz target: the relay's reply framing, reply lines and directory lines; every value taken
// must lie in its range, and nothing a delivered message carries is read as a key.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gameserver/RelayProtocol.h"

using namespace zokdorv::gameserver;

namespace {

void CheckLine(const std::string& line) {
  const ReplyLine r = ReadReplyLine(line);
  if (r.PlayerNumber && (*r.PlayerNumber < 1 || *r.PlayerNumber > 5)) std::abort();
  if (r.Acknowledged && (*r.Acknowledged < 1 || *r.Acknowledged >= kSequenceLimit)) std::abort();
  if (r.MessageNumber && (*r.MessageNumber < 1 || *r.MessageNumber >= kSequenceLimit)) std::abort();
  if (r.Message.size() > kMaxMessageCharacters) std::abort();
  if (r.GameId && (r.GameId->empty() || r.GameId->size() > kGameIdLength)) std::abort();
  if (r.GameCode && (r.GameCode->empty() || r.GameCode->size() > kGameCodeLength)) std::abort();
  if (r.PollStep && (*r.PollStep < 3 || *r.PollStep > 9)) std::abort();
  if (r.PollStepMax && (*r.PollStepMax < -10 || *r.PollStepMax > 9)) std::abort();
  // Keys after the message mark are the message's text, never keys.
  const std::size_t mark = line.find(":sysNAR");
  if (mark != std::string::npos && ReadReplyLine(line.substr(0, mark)).EndText != r.EndText) std::abort();

  const DirectoryLine d = ReadDirectoryLine(line, 2026);
  if (d.Kind == DirectoryLineKind::Relay) {
    if (d.Relay.Host.empty() || d.Relay.Port < 1 || d.Relay.Port > 65535) std::abort();
    for (char c : d.Relay.Host + d.Relay.Path + d.Relay.HttpVersion)
      if (static_cast<unsigned char>(c) <= ' ') std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view received(reinterpret_cast<const char*>(data), size);
  (void)CheckReply(received);
  for (const ReplySegment& segment : SplitReply(received))
    for (const std::string& line : segment.Lines) {
      if (line.find("@\n") != std::string::npos) std::abort();
      CheckLine(line);
    }
  const std::string cleaned = izb(received, 33);
  for (char c : cleaned)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '%')) std::abort();
  return 0;
}
