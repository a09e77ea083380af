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
  auto b = make_memory_backend(limits, "");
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
  auto b = make_memory_backend(limits, "");
  auto g = b->create_for_friend(2);
  EXPECT_EQ(b->expire(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(b->expire(), 1);
  EXPECT_FALSE(b->join_with_friend(g.game_id).ok);
  EXPECT_EQ(b->counts().games, 0);
}
