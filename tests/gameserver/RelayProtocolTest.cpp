// The relay's wire format: encoding, cleaning, request texts, the directory file and reply lines.
#include <gtest/gtest.h>

#include "gameserver/RelayProtocol.h"

namespace zokdorv::gameserver {
namespace {

// Only ASCII letters and digits pass; every other byte, including '-', '.' and space, becomes %
// and two uppercase hex digits.
TEST(UrlEncodeTest, KeepsLettersAndDigitsAndEscapesEveryOtherByte) {
  // 0xC8 is the capital C with caron in Windows-1250.
  EXPECT_EQ(UrlEncode("\xC8-. aZ09", false), "%C8%2D%2E%20aZ09");
  // The second argument turns a space into '+' instead of %20.
  EXPECT_EQ(UrlEncode("a b", true), "a+b");
  // The string is built with an explicit length of 3, so all three bytes are encoded.
  EXPECT_EQ(UrlEncode(std::string("\x01|\xFF", 3), false), "%01%7C%FF");
}

TEST(IzbTest, CleansTypedAnswers) {
  // Two spaces, Ana, a bar, a tab, Bo, two spaces.
  EXPECT_EQ(izb("  Ana|\tBo  ", 32), "AnaBo");
  // The GameID loses its spaces; a hyphen travels encoded.
  EXPECT_EQ(izb(" AB C-7 ", 33), "ABC%2D7");
  // Carriage return and line feed are dropped as well.
  EXPECT_EQ(izb("a\r\nb", 32), "ab");
  // An empty answer stays empty.
  EXPECT_EQ(izb("", 33), "");
}

TEST(PrepareOutgoingTest, CutsToOneHundredFiftyCharactersWithoutTheTerminator) {
  // 200 characters plus the '|' terminator: the bar is dropped before the cut to 150.
  const std::string longMessage = std::string(200, 'x') + "|";
  EXPECT_EQ(PrepareOutgoing(longMessage), std::string(150, 'x'));
  // The terminator goes, and ':' and the space are encoded.
  EXPECT_EQ(PrepareOutgoing("Ana:hi there|"), "Ana%3Ahi%20there");
  EXPECT_EQ(PrepareOutgoing(""), "");
}

// A relay fixture whose method letter varies; its other fields appear in the expected requests.
RelayAddress Relay(char method) {
  RelayAddress relay;
  relay.Host = "relay.test";
  relay.Port = 8080;
  relay.Path = "/gs/relay";
  relay.HttpVersion = "1.0";
  relay.Method = method;
  return relay;
}

TEST(RequestTest, GetCarriesTheQueryInTheRequestLine) {
  // A GET appends the query to the path in the request line; the request ends with the blank line
  // after the headers and one more CRLF.
  EXPECT_EQ(RelayRequest(Relay('G'), "?get_move=2_1_5&game_code=ABCDEFG_code"),
            "GET /gs/relay?get_move=2_1_5&game_code=ABCDEFG_code HTTP/1.0\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; .NET CLR 1.1.4322)\r\n"
            "Host: relay.test\r\n"
            "Connection: close\r\n\r\n\r\n");
}

TEST(RequestTest, PostCarriesTheQueryWithoutItsMarkAsTheBody) {
  for (char method : {'P', 'p'}) {
    // Lowercase 'p' posts too. The body is the query without '?', and Content-Length 38 counts
    // only the body (12+14+12 characters), not the CRLFCRLF that follows it.
    EXPECT_EQ(RelayRequest(Relay(method), "?put_move=1_1&game_code=G_C&comnd=a%20b"),
              "POST /gs/relay HTTP/1.0\r\n"
              "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; .NET CLR 1.1.4322)\r\n"
              "Host: relay.test\r\n"
              "Content-Length: 38\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\n"
              "Connection: close\r\n\r\n"
              "put_move=1_1&game_code=G_C&comnd=a%20b\r\n\r\n");
  }
}

TEST(RequestTest, DirectoryAndQueries) {
  // The directory request puts the full URL in its request line and sends no Host header.
  EXPECT_EQ(DirectoryRequest("host.test:8000"),
            "GET http://host.test:8000/GS/DRV5_GameServer_57.txt HTTP/1.0\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; .NET CLR 1.1.4322)\r\n"
            "Connection: close\r\n\r\n\r\n");
  // The game ID and the code travel joined by '_' in game_code.
  EXPECT_EQ(PostQuery(2, 7, "ABCDEFG", "xyz", "m"), "?put_move=2_7&game_code=ABCDEFG_xyz&comnd=m");
  EXPECT_EQ(PollQuery(3, 2, 1, "ABCDEFG", "xyz"), "?get_move=3_2_1&game_code=ABCDEFG_xyz");
  // Each session item sends its own keys: the automatic join sends nump and an empty game_id,
  // create only nump (the "x" is dropped), and join only game_id.
  EXPECT_EQ(SessionQuery(SessionItem::Automatic, 3, ""), "?action=join_with_stranger&nump=3&game_id=");
  EXPECT_EQ(SessionQuery(SessionItem::Create, 4, "x"), "?action=create_for_friend&nump=4");
  EXPECT_EQ(SessionQuery(SessionItem::Join, 2, "AB%2D1"), "?action=join_with_friend&game_id=AB%2D1");
}

TEST(DirectoryLineTest, RelayLineWithPortAndResolveMark) {
  // After 'S' comes the URL host, then ':' and the port. '=' sets ResolveOnce, '$' starts the
  // path, and '!' is followed by the method letter and the HTTP version.
  const DirectoryLine line = ReadDirectoryLine("Shttp://relay.test:8080=$/gs/relay!G1.0", 2026);
  ASSERT_EQ(line.Kind, DirectoryLineKind::Relay);
  EXPECT_EQ(line.Relay.Host, "relay.test");
  EXPECT_EQ(line.Relay.Port, 8080);
  EXPECT_TRUE(line.Relay.ResolveOnce);
  EXPECT_EQ(line.Relay.Path, "/gs/relay");
  EXPECT_EQ(line.Relay.Method, 'G');
  EXPECT_EQ(line.Relay.HttpVersion, "1.0");

  // Without a port 80 is used, and without '=' there is no resolve mark; an expiry year later than
  // the current one still gives a relay.
  const DirectoryLine plain = ReadDirectoryLine("Shttp://10.0.0.1$/r.php!P1.1{2099}", 2026);
  ASSERT_EQ(plain.Kind, DirectoryLineKind::Relay);
  EXPECT_EQ(plain.Relay.Port, 80);
  EXPECT_FALSE(plain.Relay.ResolveOnce);
  EXPECT_EQ(plain.Relay.HttpVersion, "1.1");
}

TEST(DirectoryLineTest, ClosureExpiryAndOtherLines) {
  // A '#' line is a closure, and its notice is the text after the mark.
  const DirectoryLine closed = ReadDirectoryLine("#Closed for repairs", 2026);
  EXPECT_EQ(closed.Kind, DirectoryLineKind::Closure);
  EXPECT_EQ(closed.Notice, "Closed for repairs");
  // The expiry year reached stops the play even though a relay is named.
  EXPECT_EQ(ReadDirectoryLine("Shttp://relay.test$/r!G1.0{2026}", 2026).Kind, DirectoryLineKind::Expired);
  EXPECT_EQ(ReadDirectoryLine("{2025}", 2026).Kind, DirectoryLineKind::Expired);
  // A year that is not a number closes nothing.
  EXPECT_EQ(ReadDirectoryLine("{soon}", 2026).Kind, DirectoryLineKind::Other);
  EXPECT_EQ(ReadDirectoryLine("hello", 2026).Kind, DirectoryLineKind::Other);
  // A relay address that would bend our request lines is not taken.
  EXPECT_EQ(ReadDirectoryLine("Shttp://evil\r\nX: y$/r!G1.0", 2026).Kind, DirectoryLineKind::Other);
  // An empty host is refused.
  EXPECT_EQ(ReadDirectoryLine("Shttp://$/r!G1.0", 2026).Kind, DirectoryLineKind::Other);
  // A port out of range keeps 80.
  EXPECT_EQ(ReadDirectoryLine("Shttp://h:99999$/r!G1.0", 2026).Relay.Port, 80);
}

TEST(ReplyTest, StateAndSegments) {
  // A status other than 200 is refused.
  EXPECT_EQ(CheckReply("HTTP/1.0 404 Not Found\r\n\r\n"), ReplyState::Refused);
  // The status line is read without regard to case, and the reply stays incomplete until its end
  // mark arrives.
  EXPECT_EQ(CheckReply("http/1.0 200 ok\r\n\r\nDRVGS5P"), ReplyState::Incomplete);
  EXPECT_EQ(CheckReply("HTTP/1.0 200 OK\r\n\r\nDRVGS5Pa@\n|"), ReplyState::Complete);

  // Headers are skipped; the tagged body splits into lines at "@\n", and the trailing '|' ends it.
  const auto segments = SplitReply("HTTP/1.0 200 OK\r\nX: y\r\n\r\nDRVGS5P:sys78put1@\nsecond@\n|");
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_TRUE(segments[0].Ok);
  EXPECT_TRUE(segments[0].Tagged);
  EXPECT_EQ(segments[0].Lines, (std::vector<std::string>{":sys78put1", "second"}));

  // The tag found in another case is not the tag.
  const auto wrongCase = SplitReply("HTTP/1.0 200 OK\r\n\r\ndrvgs5pline@\n|");
  ASSERT_EQ(wrongCase.size(), 1u);
  EXPECT_FALSE(wrongCase[0].Tagged);
}

TEST(ReplyLineTest, SessionKeys) {
  // Several keys may share one line; here each value stops where the next key begins.
  const ReplyLine line = ReadReplyLine(":sysgameIDABC1234:sysplayer_number3:sysgamecodeC0DE_x");
  EXPECT_EQ(line.GameId, "ABC1234");
  EXPECT_EQ(line.PlayerNumber, 3);
  EXPECT_EQ(line.GameCode, "C0DE_x");
  // Player number 0 is none; 6 and letters are outside the game.
  for (const char* number : {":sysplayer_number0", ":sysplayer_number6", ":sysplayer_numberA", ":sysplayer_number"})
    EXPECT_FALSE(ReadReplyLine(number).PlayerNumber.has_value()) << number;
  // Identifiers that would bend the queries are not taken.
  EXPECT_FALSE(ReadReplyLine(":sysgamecodeab&x=1").GameCode.has_value());
  // End and chat texts take the rest of the line, and an empty chat text counts as none.
  EXPECT_EQ(ReadReplyLine(":sys15Porquit now").EndText, "quit now");
  EXPECT_EQ(ReadReplyLine(":sys14PorHello").ChatText, "Hello");
  EXPECT_FALSE(ReadReplyLine(":sys14Por").ChatText.has_value());
}

TEST(ReplyLineTest, TransportKeys) {
  // The acknowledged number follows its key directly.
  EXPECT_EQ(ReadReplyLine(":sys78put12").Acknowledged, 12);
  const ReplyLine delivered = ReadReplyLine(":sys69get4:sysNARAna:hello");
  // A delivery needs both its number and the message mark; the message is everything after the
  // mark.
  EXPECT_EQ(delivered.MessageNumber, 4);
  EXPECT_EQ(delivered.Message, "Ana:hello");
  // Without the message mark nothing is delivered.
  EXPECT_FALSE(ReadReplyLine(":sys69get4").MessageNumber.has_value());
  // A poll step takes the leading number, so 5.7 gives 5. For maxpon a space before the number is
  // accepted. For regpon, 2 and 12 are refused, and for maxpon, 10.
  EXPECT_EQ(ReadReplyLine(":sysregpon5.7").PollStep, 5);
  EXPECT_EQ(ReadReplyLine(":sysmaxpon 8").PollStepMax, 8);
  EXPECT_FALSE(ReadReplyLine(":sysregpon2").PollStep.has_value());
  EXPECT_FALSE(ReadReplyLine(":sysregpon12").PollStep.has_value());
  EXPECT_FALSE(ReadReplyLine(":sysmaxpon10").PollStepMax.has_value());
}

TEST(ReplyLineTest, ValuesOutsideTheirRangeAreIgnored) {
  // 0, 32768, an overflowing value, nothing and a letter all leave the number unset.
  for (const char* text : {":sys78put0", ":sys78put32768", ":sys78put999999999999", ":sys78put", ":sys78putx"})
    EXPECT_FALSE(ReadReplyLine(text).Acknowledged.has_value()) << text;
  // Message number 0 is no delivery, even with the mark present.
  EXPECT_FALSE(ReadReplyLine(":sys69get0:sysNARx").MessageNumber.has_value());
  // A delivered message is cut as the sender cut it.
  EXPECT_EQ(ReadReplyLine(":sys69get1:sysNAR" + std::string(1000, 'm')).Message.size(), 150u);
}

TEST(ReplyLineTest, KeysInsideADeliveredMessageAreData) {
  // Once the message mark is reached, the rest of the line is message text, so the keys inside it
  // set nothing.
  const ReplyLine line = ReadReplyLine(":sys69get2:sysNAREve::sys15Porquit:sysgamecodeX:sys78put9");
  EXPECT_EQ(line.MessageNumber, 2);
  EXPECT_EQ(line.Message, "Eve::sys15Porquit:sysgamecodeX:sys78put9");
  EXPECT_FALSE(line.EndText.has_value());
  EXPECT_FALSE(line.GameCode.has_value());
  EXPECT_FALSE(line.Acknowledged.has_value());
}

}  // namespace
}  // namespace zokdorv::gameserver
