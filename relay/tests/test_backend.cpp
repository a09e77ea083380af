#include "backend.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace relay;

TEST(RelayBackend, IdentifiersAndCodes) {
  std::set<std::string> ids;
  for (int i = 0; i < 200; ++i) {
    std::string id = random_game_id();
    EXPECT_EQ(id.size(), 7u);
    EXPECT_EQ(normalize_game_id(id), id);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 200u);
  EXPECT_EQ(random_game_code().size(), 33u);
  EXPECT_EQ(normalize_game_id("abcdefg"), "ABCDEFG");
  EXPECT_EQ(normalize_game_id("abc-efg"), "");
  EXPECT_EQ(normalize_game_id("abcdefgh"), "");
  EXPECT_TRUE(same_code("abc", "abc"));
  EXPECT_FALSE(same_code("abc", "abd"));
  EXPECT_FALSE(same_code("abc", "ab"));
}

TEST(RelayBackend, GamesPerInstanceAndMessagesPerPlayerAreLimited) {
  Limits limits;
  limits.max_games = 2;
  limits.max_messages = 3;
  auto b = make_sqlite_backend(limits, "");
  auto g1 = b->create_for_friend(2);
  ASSERT_TRUE(g1.ok);
  ASSERT_TRUE(b->create_for_friend(2).ok);
  auto g3 = b->create_for_friend(2);
  EXPECT_FALSE(g3.ok);
  EXPECT_FALSE(g3.reason.empty());
  EXPECT_FALSE(b->join_stranger(2, "").ok);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(b->put(g1.game_id, g1.code, 1, n, "m").kind, PutResult::Stored);
  EXPECT_EQ(b->put(g1.game_id, g1.code, 1, 4, "m").kind, PutResult::TooMany);
}

TEST(RelayBackend, IdleGamesExpire) {
  Limits limits;
  limits.idle_expiry_seconds = 1;
  auto b = make_sqlite_backend(limits, "");
  auto g = b->create_for_friend(2);
  EXPECT_EQ(b->expire(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(b->expire(), 1);
  EXPECT_FALSE(b->join_with_friend(g.game_id).ok);
  EXPECT_EQ(b->counts().games, 0);
}

TEST(RelayBackend, AMessageLeavesMemoryOnceEveryOtherPlayerHasPolledPastIt) {
  auto b = make_sqlite_backend(Limits{}, "");
  auto p1 = b->create_for_friend(3);
  auto p2 = b->join_with_friend(p1.game_id);
  const std::string id = p1.game_id;
  for (std::string n : {"1", "2", "3"}) ASSERT_EQ(b->put(id, p1.code, 1, std::stoi(n), "m" + n).kind, PutResult::Stored);
  // Player 2 has all three, but the third seat is still free: its player will need them.
  EXPECT_EQ(b->get(id, p2.code, 2, 1, 4).kind, GetResult::Nothing);
  EXPECT_EQ(b->counts().messages_held, 3);
  auto p3 = b->join_with_friend(id);
  EXPECT_EQ(b->get(id, p3.code, 3, 1, 1).messages, (std::vector<std::string>{"m1", "m2", "m3"}));
  // Asking for 3 says 1 and 2 arrived: everybody has them now.
  EXPECT_EQ(b->get(id, p3.code, 3, 1, 3).messages, std::vector<std::string>{"m3"});
  EXPECT_EQ(b->counts().messages_held, 1);
  // A late copy of an old poll gets nothing rather than messages under the wrong numbers.
  EXPECT_EQ(b->get(id, p3.code, 3, 1, 1).kind, GetResult::Nothing);
  // The numbering goes on, and a repeat of a number that is gone is still acknowledged.
  EXPECT_EQ(b->put(id, p1.code, 1, 2, "m2").kind, PutResult::Repeated);
  EXPECT_EQ(b->put(id, p1.code, 1, 4, "m4").kind, PutResult::Stored);
  // Claiming numbers that do not exist yet, or polling oneself, frees nothing another needs.
  EXPECT_EQ(b->get(id, p2.code, 2, 1, 100).kind, GetResult::Nothing);
  EXPECT_EQ(b->get(id, p1.code, 1, 1, 5).kind, GetResult::Nothing);
  EXPECT_EQ(b->counts().messages_held, 2);
  EXPECT_EQ(b->get(id, p3.code, 3, 1, 3).messages, (std::vector<std::string>{"m3", "m4"}));
  EXPECT_EQ(b->get(id, p3.code, 3, 1, 5).kind, GetResult::Nothing);
  EXPECT_EQ(b->counts().messages_held, 0);
  EXPECT_EQ(b->put(id, p1.code, 1, 5, "m5").kind, PutResult::Stored);
  EXPECT_EQ(b->get(id, p2.code, 2, 1, 5).messages, std::vector<std::string>{"m5"});
}

TEST(RelayBackend, TheMemoryBudgetIsReservedPerGameSoThatARunningGameNeverRunsOut) {
  Limits limits;
  limits.max_memory = 100 * 1024;  // two games of three, with their seats' shares
  limits.max_messages = 32767;
  auto b = make_sqlite_backend(limits, "");
  auto hog = b->create_for_friend(3);
  auto hog2 = b->join_with_friend(hog.game_id);
  auto hog3 = b->join_with_friend(hog.game_id);
  auto fair = b->create_for_friend(3);
  ASSERT_TRUE(hog.ok && hog2.ok && hog3.ok && fair.ok);
  // No third game: the two hold the budget, though they hold no message yet.
  for (auto refused : {b->create_for_friend(2), b->join_stranger(2, "")}) {
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.reason, "The Game Server is full. Try again later.");
  }
  // A seat of an admitted game still gets in.
  auto fair2 = b->join_with_friend(fair.game_id);
  ASSERT_TRUE(fair2.ok);
  // One player posts what nobody reads: beyond his seat's share he waits (503, posted again
  // later), he does not end his game, and nobody else is refused anything.
  const std::string message(150, 'm');
  int n = 0;
  PutResult::Kind last = PutResult::Stored;
  while (n < 10000 && (last = b->put(hog.game_id, hog.code, 1, n + 1, message).kind) == PutResult::Stored) ++n;
  EXPECT_EQ(last, PutResult::Wait);
  EXPECT_GT(n, 40);
  EXPECT_LE(b->counts().memory_bytes, b->counts().memory_reserved);
  EXPECT_LE(b->counts().memory_reserved, 100 * 1024);
  for (int k = 1; k <= 16; ++k) {
    ASSERT_EQ(b->put(fair.game_id, fair.code, 1, k, "Ana:" + message).kind, PutResult::Stored) << k;
    ASSERT_EQ(b->get(fair.game_id, fair2.code, 2, 1, k).kind, GetResult::Messages) << k;
  }
  auto fair3 = b->join_with_friend(fair.game_id);
  EXPECT_TRUE(fair3.ok);
  // His quit still goes through, so that the others learn he left.
  EXPECT_EQ(b->put(hog.game_id, hog.code, 1, n + 1, "Ana:quit").kind, PutResult::Stored);
  // Once the others have them, the messages give their room back.
  const std::int64_t held = b->counts().messages_held;
  EXPECT_EQ(b->get(hog.game_id, hog2.code, 2, 1, n + 2).kind, GetResult::Nothing);
  EXPECT_EQ(b->get(hog.game_id, hog3.code, 3, 1, n + 2).kind, GetResult::Nothing);
  EXPECT_EQ(b->counts().messages_held, held - n - 1);
}
