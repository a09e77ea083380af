// The admission of games and connections, in-process with a clock of the test's own.
#include "admission.hpp"

#include <gtest/gtest.h>

using namespace relay;
using namespace std::chrono_literals;

TEST(RelayAdmission, AGameIsAdmittedOnlyWhileItsSeatsFitAndTheRateAllows) {
  AdmissionLimits limits;
  limits.max_connections = 100;
  limits.newcomer_connections = 10;  // 90 for the games' seats
  limits.new_games_per_minute = 60;  // one a second
  limits.new_games_burst = 5;
  Admission admission(limits);
  const auto t = Admission::Clock::now();
  EXPECT_EQ(Admission::game_connections(3), 9);
  EXPECT_EQ(Admission::game_connections(5), 25);
  struct Step { int players; std::chrono::milliseconds at; bool admitted; int reserved; };
  const std::vector<Step> steps = {
      {3, 0ms, true, 9},     {3, 0ms, true, 18},   {3, 0ms, true, 27},   {3, 0ms, true, 36},
      {3, 0ms, true, 45},
      {3, 0ms, false, 45},     // the burst is used up
      {3, 500ms, false, 45},   // half a token
      {3, 1000ms, true, 54},   // a token a second
      {5, 2000ms, true, 79},
      {3, 3000ms, true, 88},
      {2, 4000ms, false, 88},  // a token, but its 4 connections do not fit
      {2, 60s, false, 88},     // nor later: the seats are promised
  };
  for (const Step& s : steps) {
    EXPECT_EQ(admission.reserve_game(s.players, t + s.at), s.admitted) << s.players << " at " << s.at.count();
    EXPECT_EQ(admission.reserved(), s.reserved) << s.players << " at " << s.at.count();
  }
  // A game that goes gives its seats back; so does a session that opened none after all.
  admission.release_game(5);
  EXPECT_TRUE(admission.reserve_game(2, t + 61s));
  admission.cancel_game(2, true);
  EXPECT_EQ(admission.reserved(), 63);
  // Games read from the store at start-up count even beyond the capacity.
  admission.adopt_game(5);
  admission.adopt_game(5);
  EXPECT_EQ(admission.reserved(), 113);
  EXPECT_FALSE(admission.reserve_game(2, t + 120s));
  EXPECT_EQ(admission.refused_games.load(), 5u);
}

TEST(RelayAdmission, StrangersGetWhatIsNotPromisedAndTheRestIsReadOnlyToBeAnswered) {
  AdmissionLimits limits;
  limits.max_connections = 20;
  limits.newcomer_connections = 4;
  limits.answer_connections = 3;
  limits.new_games_per_minute = 0;
  Admission admission(limits);
  ASSERT_TRUE(admission.reserve_game(3, Admission::Clock::now()));  // 9 promised: 11 for strangers
  Admission::Class c;
  for (int i = 0; i < 11; ++i) {
    ASSERT_TRUE(admission.enter(true, c));
    EXPECT_EQ(c, Admission::Class::Stranger) << i;
  }
  // Beyond: read briefly, to serve a seat or to refuse with a line; beyond that, nothing.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(admission.enter(true, c));
    EXPECT_EQ(c, Admission::Class::Probation);
  }
  EXPECT_FALSE(admission.enter(true, c));
  EXPECT_EQ(admission.refused_connections.load(), 1u);
  // The seats of the admitted game use their reservation even now.
  admission.move(Admission::Class::Probation, Admission::Class::Seat);
  EXPECT_EQ(admission.seats(), 1);
  ASSERT_TRUE(admission.enter(true, c));
  EXPECT_EQ(c, Admission::Class::Probation);
  // An address beyond its share is on probation even when there is room.
  for (int i = 0; i < 11; ++i) admission.leave(Admission::Class::Stranger);
  admission.leave(Admission::Class::Probation);
  ASSERT_TRUE(admission.enter(false, c));
  EXPECT_EQ(c, Admission::Class::Probation);
  ASSERT_TRUE(admission.enter(true, c));
  EXPECT_EQ(c, Admission::Class::Stranger);
  EXPECT_TRUE(admission.may_accept());
}
