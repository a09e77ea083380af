// What the relay has promised the games it admitted: the connections their seats will hold, a
// room of connections kept for newcomers' requests, and the rate at which new games may open.
// A session that does not fit is refused at the door, so that admitted games keep their pace.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace relay {

// The defaults fit the packaged unit's LimitNOFILE of 65536 with room for the store and logs.
struct AdmissionLimits {
  int max_connections = 60000;      // requests held at once, games' and newcomers' together
  int newcomer_connections = 4000;  // of those, never promised to games: strangers' requests
  int answer_connections = 512;     // beyond max_connections, only to read a request and refuse it
  // New games a minute, in bursts of new_games_burst: filling 6,000 games takes over two hours.
  double new_games_per_minute = 45;
  int new_games_burst = 120;
};

// The relay's answer when a session does not fit, sent after ":sys15Por* ".
inline constexpr std::string_view kServerFull = "The Game Server is full. Try again later.";

class Admission {
 public:
  using Clock = std::chrono::steady_clock;
  explicit Admission(const AdmissionLimits& limits) : limits_(limits), tokens_(limits.new_games_burst) {}

  // What a game's seats hold at most: a poll for every other player and a post each.
  static int game_connections(int players) { return players * players; }
  // The connections games may be promised: all but the newcomers' room.
  int seat_capacity() const { return limits_.max_connections - limits_.newcomer_connections; }

  // Before a session that may open a game: reserves its connections and a new-game token;
  // false, and nothing reserved, when either is used up.
  bool reserve_game(int players, Clock::time_point now = Clock::now());
  // Gives back what reserve_game took (the session did not open a game after all).
  void cancel_game(int players, bool token);
  // A game already held (read from the store at start-up): counted even beyond the capacity.
  void adopt_game(int players) { reserved_ += game_connections(players); }
  // A game that went: its seats hold nothing any more.
  void release_game(int players) { reserved_ -= game_connections(players); }
  int reserved() const { return reserved_.load(); }

  // The classes of open connections. Every connection is a Stranger (or on Probation) until its
  // request shows it is a seat of an admitted game.
  enum class Class { Stranger, Seat, Probation };
  // Whether to take the next connection at all: beyond max + answer the kernel's backlog holds it.
  bool may_accept() const { return total() < limits_.max_connections + limits_.answer_connections; }
  // The class of a new connection; within_share is false when its address holds its share.
  // Probation: read briefly, then served only if it is a seat. Nothing: refuse at once.
  bool enter(bool within_share, Class& out);
  void move(Class from, Class to);
  void leave(Class c) { counter(c)--; }

  int total() const { return strangers_.load() + seats_.load() + probation_.load(); }
  int strangers() const { return strangers_.load(); }
  int seats() const { return seats_.load(); }
  std::atomic<std::uint64_t> refused_games{0}, refused_connections{0};
  std::string metrics_text() const;

 private:
  std::atomic<int>& counter(Class c) { return c == Class::Seat ? seats_ : c == Class::Probation ? probation_ : strangers_; }

  AdmissionLimits limits_;
  std::atomic<int> reserved_{0}, strangers_{0}, seats_{0}, probation_{0};
  std::mutex bucket_mutex_;
  double tokens_;
  Clock::time_point refilled_{Clock::now()};
};

}  // namespace relay
