/*
 * These tests push raw HTTP bytes into a RequestReader, whole or in pieces, then send its request
 * through route_request and the parse_put and parse_get helpers. They also check message
 * sanitizing, reply framing and URL decoding. A reader keeps its state across feed calls, so each
 * request gets a fresh RequestReader. Its request() is read only after feed has returned Done.
 */
#include "protocol.hpp"

#include <gtest/gtest.h>

using namespace relay;

// Feeds the bytes in pieces of chunk bytes, the last one possibly shorter, and returns the status
// of the last feed. For example, 10 bytes with chunk 3 are fed as 3, 3, 3 and 1. Empty input feeds
// nothing and returns NeedMore.
static RequestReader::Status feed_all(RequestReader& r, const std::string& bytes, std::size_t chunk) {
  RequestReader::Status s = RequestReader::Status::NeedMore;
  for (std::size_t i = 0; i < bytes.size(); i += chunk) s = r.feed(std::string_view(bytes).substr(i, chunk));
  return s;
}

TEST(RelayProtocol, ReadsTheGamesDirectoryRequestInAnyChunks) {
  std::string bytes =
      "GET http://example.org/GS/DRV5_GameServer_57.txt HTTP/1.0\r\n"
      "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; .NET CLR 1.1.4322)\r\n"
      "Connection: close\r\n\r\n\r\n";
  // A chunk of 1 splits the request at every byte, and 1000 delivers it in one feed. The extra
  // "\r\n" after the blank line must still end in Done.
  for (std::size_t chunk : {1u, 3u, 1000u}) {
    RequestReader r;
    ASSERT_EQ(feed_all(r, bytes, chunk), RequestReader::Status::Done);
    EXPECT_EQ(r.request().version, 10u);
    // A full URL naming the directory text file is routed to Directory even though it is not under
    // the "/relay" base path.
    Routed routed = route_request(r.request(), "/relay");
    EXPECT_EQ(routed.route, Route::Directory);
  }
}

TEST(RelayProtocol, PostBodyWithSpareLineEnds) {
  std::string body = "put_move=1_2&game_code=ABCDEFG_xyz&comnd=Ana%3Ahi%20there";
  // Line ends after the Content-Length body are surplus input, and the request is still Done.
  std::string bytes = "POST /relay HTTP/1.0\r\nHost: h\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\nContent-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n\r\n" + body + "\r\n\r\n";
  RequestReader r;
  ASSERT_EQ(r.feed(bytes), RequestReader::Status::Done);
  Routed routed = route_request(r.request(), "/relay");
  ASSERT_EQ(routed.route, Route::Relay);
  auto put = parse_put(routed.params);
  ASSERT_TRUE(put);
  EXPECT_EQ(put->player, 1);
  EXPECT_EQ(put->seq, 2);
  // The game_code value splits at its underscore into the game id and the seat code.
  EXPECT_EQ(put->game_id, "ABCDEFG");
  EXPECT_EQ(put->game_code, "xyz");
  EXPECT_EQ(put->message, "Ana:hi there");
}

TEST(RelayProtocol, OversizedRequestsAreRefused) {
  RequestReader r;
  // A 10000-byte request line goes past the header byte limit before any header ends.
  std::string bytes = "GET /relay?x=" + std::string(10000, 'a') + " HTTP/1.0\r\n\r\n";
  EXPECT_EQ(r.feed(bytes), RequestReader::Status::TooLarge);
  RequestReader body;
  EXPECT_EQ(body.feed("POST /relay HTTP/1.0\r\nContent-Length: 100000\r\n\r\n"), RequestReader::Status::TooLarge);
  RequestReader bad;
  EXPECT_EQ(bad.feed("\x01\x02 garbage\r\n\r\n"), RequestReader::Status::Bad);
}

// Fields cost nothing to keep but their count is bounded: a header of a thousand empty fields
// fits the header's bytes but is refused like any request beyond a limit.
TEST(RelayProtocol, HeaderFieldsAreLimitedInNumber) {
  auto fields = [](int n, const std::string& field) {
    std::string bytes = "POST /relay HTTP/1.0\r\nX-Forwarded-For: 192.0.2.1\r\nContent-Length: 3\r\n";
    // The loop starts at 2 because the two fixed fields count toward n, so n = 32 gives 32 fields
    // in all.
    for (int i = 2; i < n; ++i) bytes += field;
    return bytes + "\r\nabc";
  };
  struct Case { int fields; std::string field; RequestReader::Status status; };
  for (const Case& c : {Case{32, "X-Forwarded-For: 198.51.100.2\r\n", RequestReader::Status::Done},
                        Case{33, "X-Forwarded-For: 198.51.100.2\r\n", RequestReader::Status::TooLarge},
                        Case{32, "A:\r\n", RequestReader::Status::Done},
                        Case{1000, "A:\r\n", RequestReader::Status::TooLarge}}) {
    std::string bytes = fields(c.fields, c.field);
    // Every case stays within kMaxHeaderBytes, so any refusal comes from the field count and not
    // from the header's size.
    ASSERT_LE(bytes.size(), kMaxHeaderBytes) << c.fields;
    for (std::size_t chunk : {1u, 1000u}) {
      RequestReader r;
      EXPECT_EQ(feed_all(r, bytes, chunk), c.status) << c.fields << " fields " << c.field;
      if (c.status != RequestReader::Status::Done) continue;
      EXPECT_EQ(r.request().body, "abc");
      EXPECT_EQ(r.request().forwarded_for.substr(0, 9), "192.0.2.1");
      if (c.field[0] == 'X') {
        EXPECT_EQ(r.request().forwarded_for.size(), 9u + 30u * 13u);
      }
    }
  }
}

TEST(RelayProtocol, QueryNumbers) {
  Params p = parse_form("get_move=2_1_17&game_code=ABC_def");
  auto get = parse_get(p);
  ASSERT_TRUE(get);
  EXPECT_EQ(get->from, 2);
  EXPECT_EQ(get->me, 1);
  EXPECT_EQ(get->seq, 17);
  // Out-of-range, negative, overflowing or partly numeric values all come out as 0 instead of
  // failing the parse.
  EXPECT_EQ(parse_get(parse_form("get_move=9_1_1"))->from, 0);
  EXPECT_EQ(parse_get(parse_form("get_move=1_1_-1"))->seq, 0);
  EXPECT_EQ(parse_get(parse_form("get_move=1_1_99999999999"))->seq, 0);
  EXPECT_EQ(parse_int("12x", 0, 100), 0);
}

TEST(RelayProtocol, SanitizedMessagesCannotBreakTheFrame) {
  // '|', CR and LF are removed. A ':' before a sys15Por key is dropped in any letter case, even
  // when doubled, while other sys keys keep their colon.
  EXPECT_EQ(sanitize_message("a|b\r\nc"), "abc");
  EXPECT_EQ(sanitize_message("x:sys15Porquit"), "xsys15Porquit");
  EXPECT_EQ(sanitize_message(":SYS15POR"), "SYS15POR");
  EXPECT_EQ(sanitize_message("::sys15Porsys15Por"), "sys15Porsys15Por");
  EXPECT_EQ(sanitize_message(":sys13428HAna"), ":sys13428HAna");
  EXPECT_EQ(sanitize_message(":sys1KC4920"), ":sys1KC4920");
}

TEST(RelayProtocol, ControlBytesDoNotReachOtherPlayers) {
  struct Case { std::string in, out; };
  const std::vector<Case> cases = {
      {std::string("a\0b", 3), "ab"},
      {"a\x01\x02\x07\x08\tb", "ab"},
      {"a\x1b[31mred", "a[31mred"},  // a terminal escape
      {"a\x1f\x1e\x0b\x0c" "b", "ab"},
      {"a\r\nb|c", "abc"},
      {":sys\x01" "15Porquit", "sys15Porquit"},  // a key put together by the stripping stays disarmed
      {"\x7f\x80\xC8\xFF ok", "\x7f\x80\xC8\xFF ok"},  // the code page's own characters pass
      {"Ana: Dobar dan!", "Ana: Dobar dan!"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_message(c.in), c.out) << c.in;
}

TEST(RelayProtocol, ForwardedForLinesAreJoined) {
  RequestReader r;
  ASSERT_EQ(r.feed("GET /relay HTTP/1.0\r\nX-Forwarded-For: 10.0.0.1\r\nHost: h\r\n"
                   "x-forwarded-for: 198.51.100.7\r\n\r\n"),
            RequestReader::Status::Done);
  EXPECT_EQ(r.request().forwarded_for, "10.0.0.1,198.51.100.7");
  RequestReader none;
  ASSERT_EQ(none.feed("GET /relay HTTP/1.0\r\n\r\n"), RequestReader::Status::Done);
  EXPECT_EQ(none.request().forwarded_for, "");
}

TEST(RelayProtocol, ReplyFrame) {
  std::string r = frame_reply({"a", "b"});
  // After the blank line the body starts with "DRVGS5P", each line ends with "@\n", and a single
  // '|' closes the frame.
  EXPECT_EQ(r.substr(r.find("\r\n\r\n") + 4), "DRVGS5Pa@\nb@\n|");
  EXPECT_EQ(r.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
  EXPECT_EQ(r.find('|'), r.size() - 1);
}

TEST(RelayProtocol, UrlDecoding) {
  EXPECT_EQ(url_decode("%C8%2D%2E%20+x"), "\xC8-.  x");
  // Incomplete or non-hex escapes are kept as written, and '+' decodes to a space.
  EXPECT_EQ(url_decode("%"), "%");
  EXPECT_EQ(url_decode("%4"), "%4");
  EXPECT_EQ(url_decode("%zz"), "%zz");
}
