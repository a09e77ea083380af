// The relay's games: matching, private games, per-player codes and the message queues. The
// Backend interface is what the HTTP server calls; SqliteBackend keeps the games in memory,
// written through to an SQLite file, RedisBackend keeps them in a shared Redis.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game_codes.hpp"

namespace relay {

struct Limits {
  int max_games = 10000;            // games held at once by this instance (or the Redis)
  int max_messages = 5000;          // messages one player may post in one game
  int idle_expiry_seconds = 3600;   // a game nobody posted to or polled for this long is removed
  // A game that holds nothing in flight (or is finished) goes sooner once nobody polls it.
  int quiet_expiry_seconds = 300;
  int abandon_seconds = 30;         // a waiting public game whose players stopped polling is not matched
  std::size_t max_batch = 16;       // messages handed out by one poll reply
  int player_timeout_seconds = 60;  // a player who has not polled for this long has left the game
  // Bytes the games held in memory may take (messages not yet received by every other
  // player, seats, games); what would go beyond is refused.
  std::size_t max_memory = std::size_t(512) << 20;
};

inline constexpr int kExpiryBatch = 500;

// Identifies the state a session or post was answered from, for after_durable.
using Ticket = std::uint64_t;

struct SessionResult {
  bool ok = false;
  std::string reason;  // for ":sys15Por" when !ok
  std::string game_id;
  int player = 0;
  int players = 0;  // the game's number of players
  std::string code;
  Ticket ticket = 0;
};

struct PutResult {
  // Left: the player has left this game (his quit is stored) and may post nothing more.
  // Wait: his seat's share of memory is taken by messages the others have not read yet.
  enum Kind { Stored, Repeated, BadCode, OutOfOrder, TooMany, TooLong, Full, Left, Wait, Invalid } kind = Invalid;
  Ticket ticket = 0;
};

struct GetResult {
  // Left: the relay gave up on this player and told the others that he quit.
  enum Kind { Messages, Nothing, BadCode, Left, Invalid } kind = Invalid;
  std::vector<std::string> messages;  // messages seq, seq+1, ... of the polled player
};

struct Counts {
  std::int64_t games = 0;        // games held now
  std::int64_t waiting_public = 0;
  std::int64_t messages_held = 0;  // not yet received by every other player
  std::int64_t memory_bytes = 0;   // what the games take of Limits::max_memory
  std::int64_t memory_reserved = 0;  // what they may take: their seats' shares
};

// A game the store holds, for the HTTP side's bookkeeping after a restart.
struct LiveGame {
  std::string id;
  int players = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // may_open false: only a seat in a game already open (the relay's capacity is promised).
  virtual SessionResult join_stranger(int players, const std::string& previous_game_id, bool may_open = true) = 0;
  virtual SessionResult create_for_friend(int players) = 0;
  virtual SessionResult join_with_friend(const std::string& game_id) = 0;
  // message has been sanitized and checked for length by the caller.
  virtual PutResult put(const std::string& game_id, const std::string& code, int player, int seq,
                        const std::string& message) = 0;
  virtual GetResult get(const std::string& game_id, const std::string& code, int me, int from,
                        int seq) = 0;
  // Removes idle games, at most kExpiryBatch a call (so that a mass expiry holds nothing up for
  // long); returns how many. A full batch means: call again soon.
  virtual int expire() = 0;
  // Posts, for every player of a game under way who has not polled for player_timeout_seconds,
  // his quit message (which ends the play of the others), and finishes the game; returns how
  // many players were given up.
  virtual int drop_vanished() { return 0; }
  virtual Counts counts() = 0;
  // Every game held now; nothing when the backend cannot list them cheaply (Redis).
  virtual std::optional<std::vector<LiveGame>> live_games() { return std::nullopt; }
  virtual bool healthy() { return true; }
  // Calls done (on any thread) once the session or post answered with ticket, and everything
  // accepted before it, is as durable as the store makes it; durable is false when the store
  // failed, and then that answer changed nothing. Replies that acknowledge something wait for it.
  virtual void after_durable(Ticket, std::function<void(bool durable)> done) { done(true); }
  // Starts delivering on_message for messages stored by other instances (set on_message first).
  virtual void start_notifications() {}
  // Called (from any thread) after a message of (game, player) was stored.
  std::function<void(const std::string& game_id, int player)> on_message;
  // Called (from any thread) with the games expiry removed, by this instance or another, in a
  // store that cannot list its games (live_games): what the relay holds for them comes back.
  std::function<void(const std::vector<std::string>& game_ids)> on_removed;
};

// An empty store_path keeps the games in memory alone, with no file.
std::unique_ptr<Backend> make_sqlite_backend(const Limits& limits, const std::string& store_path);
std::unique_ptr<Backend> make_redis_backend(const Limits& limits, const std::string& url,
                                            std::string& error);

}  // namespace relay
