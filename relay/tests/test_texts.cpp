// What the relay tells people: the closure notice in the game's code page, the start-up check
// of the hold time, and the log's view of a request.
#include "option_checks.hpp"
#include "request_log.hpp"

#include <gtest/gtest.h>

using namespace relay;

TEST(RelayTexts, TheClosureNoticeIsConvertedToWindows1250) {
  // Each case gives the UTF-8 input and whether conversion succeeds. On success it holds the exact
  // converted text; on failure, a fragment the error message must contain.
  struct Case { std::string utf8; bool ok; std::string out_or_message; };
  const std::vector<Case> cases = {
      {"Closed for repairs", true, "Closed for repairs"},
      {"Zatvoreno: \xC4\x8D\xC4\x87\xC5\xBE\xC5\xA1\xC4\x91 \xC4\x8C\xC4\x86\xC5\xBD\xC5\xA0\xC4\x90", true,
       "Zatvoreno: \xE8\xE6\x9E\x9A\xF0 \xC8\xC6\x8E\x8A\xD0"},  // čćžšđ ČĆŽŠĐ
      {"\xE2\x82\xAC 5", true, "\x80 5"},                           // the euro sign
      {"", true, ""},
      {"Se\xC3\xB1or", false, "\"\xC3\xB1\""},                      // ñ: not in the code page
      {"Closed \xE2\x98\x85", false, "\"\xE2\x98\x85\""},           // a star
      {"Closed \xC8 today", false, "not UTF-8 text (byte 8)"},      // already Windows-1250
      {"a|b", false, "\"|\""},
      {"a\nb", false, "line break"},
  };
  for (const Case& c : cases) {
    std::string notice, error;
    EXPECT_EQ(closure_notice_for_game(c.utf8, notice, error), c.ok) << c.utf8;
    if (c.ok) {
      EXPECT_EQ(notice, c.out_or_message);
    } else {
      // A failure only has to mention the offending character or problem somewhere in the message,
      // not match it whole.
      EXPECT_NE(error.find(c.out_or_message), std::string::npos) << error;
      // rfind from position 0 matches only at the start, so every error must begin with the option
      // name.
      EXPECT_EQ(error.rfind("--closure-notice", 0), 0u) << error;
    }
  }
}

TEST(RelayTexts, TheHoldMustFitTheWatchdogPeriod) {
  struct Case { int hold, step; bool ok; };
  // The pairs bracket each limit. At poll step 9 a hold of 3700 passes and 3701 fails, and at step
  // 3 the edge lies between 700 and 701. At step 6 it lies somewhere from 2200 up to 2499.
  for (const Case& c : {Case{2500, 9, true}, Case{3700, 9, true}, Case{3701, 9, false}, Case{4500, 9, false},
                        Case{700, 3, true}, Case{701, 3, false}, Case{0, 3, true}, Case{2500, 6, false},
                        Case{2200, 6, true}}) {
    std::string error;
    EXPECT_EQ(hold_fits_watchdog(c.hold, c.step, error), c.ok) << c.hold << " " << c.step;
    if (!c.ok) {
      // A rejection must quote both options with the values given, so the user can see which pair
      // conflicts.
      EXPECT_NE(error.find("--hold-ms " + std::to_string(c.hold)), std::string::npos) << error;
      EXPECT_NE(error.find("--poll-step " + std::to_string(c.step)), std::string::npos) << error;
    }
  }
}

TEST(RelayTexts, TheInfoLogShowsAGameTagInsteadOfTheGameIdAndNoMessage) {
  // Builds a GET request for the target, routes it under the /relay prefix and summarises it with
  // the parameters the router extracted.
  auto summary = [](const std::string& target, bool detailed) {
    HttpRequest request;
    request.method = "GET";
    request.target = target;
    return request_summary(request, route_request(request, "/relay").params, detailed);
  };
  // The tag comes only from the part of game_code before the underscore, so neither the secret
  // part nor the comnd text reaches the summary.
  const std::string put = summary("/relay?put_move=1_7&game_code=ABCDEFG_SecretCode&comnd=Ana%3ASecret%20line", false);
  const std::string get = summary("/relay?get_move=1_2_7&game_code=ABCDEFG_SecretCode", false);
  const std::string join = summary("/relay?action=join_with_friend&game_id=abcdefg", false);
  const std::string tag = game_tag("ABCDEFG");
  EXPECT_EQ(put, "GET put_move=1_7 game=" + tag);
  EXPECT_EQ(get, "GET get_move=1_2_7 game=" + tag);
  // The lowercase game_id yields the same tag as the uppercase game_code.
  EXPECT_EQ(join, "GET action=join_with_friend game=" + tag);  // as typed, the same game
  EXPECT_EQ(summary("/relay?action=create_for_friend&nump=3", false), "GET action=create_for_friend nump=3 game=-");
  EXPECT_EQ(summary("/GS/DRV5_GameServer_57.txt", false), "GET /GS/DRV5_GameServer_57.txt");
  // With no recognised action parameter only the path is shown, so a lone comnd text is dropped.
  EXPECT_EQ(summary("/relay?comnd=Secret", false), "GET /relay");
  // The tag is eight characters long, and changing one letter of the id changes it.
  EXPECT_EQ(tag.size(), 8u);
  EXPECT_NE(game_tag("ABCDEFH"), tag);
  // Debug shows the request, game codes hidden.
  const std::string detailed = summary("/relay?put_move=1_7&game_code=ABCDEFG_SecretCode&comnd=x%0Ay", true);
  // The detailed form keeps the raw target, including the still percent-encoded message, and masks
  // only what follows the underscore in game_code.
  EXPECT_EQ(detailed, "GET /relay?put_move=1_7&game_code=ABCDEFG_***&comnd=x%0Ay");
}
