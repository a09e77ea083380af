// Each client address's fair share of the relay, so that one client cannot use up what the
// others need: its open connections, the live games it created (and with them their seats and
// memory), its live automatic seats, its request rate and its refused joins; counted per
// address and per network prefix (client_address.hpp). Also the games admitted, whose seats'
// requests go before strangers'. Shared by all event-loop threads.
#pragma once

#include "admission.hpp"
#include "backend.hpp"
#include "client_address.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace relay {

// 0 turns a limit off. Each is one address's share; its networks get a multiple (PrefixShare).
struct FairShareLimits {
  // A game of five whose machines all sit behind one router holds 25 connections (a post and
  // four polls each): a club's few dozen games fit.
  int connections = 1024;
  int games = 100;     // live private games created
  int matching = 200;  // live seats given by automatic matching
  // A game of three at computer speed sends about 10 requests a second; the bucket holds two
  // seconds' worth.
  int requests_per_second = 500;
  int join_refusals_per_minute = 30;  // the bucket holds one minute's worth
  int idle_expiry_seconds = 3600;     // a game nobody posted to or polled for this long is gone
  std::size_t max_addresses = 65536;  // addresses remembered; the idle ones go first
};

// The relay's answers at the limits, sent after ":sys15Por* ".
inline constexpr std::string_view kTooManyConnections = "Too many connections from your address.";
inline constexpr std::string_view kTooManyRequests = "Too many requests from your address. Try again in a moment.";
inline constexpr std::string_view kTooManyGames = "Too many games from your address. Try again later.";
inline constexpr std::string_view kTooManyMatching = "Too many automatic games from your address. Try again later.";
inline constexpr std::string_view kTooManyJoinAttempts = "Too many attempts to join a game. Try again in a minute.";
// Behind a trusted proxy whose X-Forwarded-For names no address.
inline constexpr std::string_view kUnreadableAddress = "The Game Server cannot tell your address.";
// Unknown, full and finished games are refused alike, so that a guesser learns nothing.
inline constexpr std::string_view kCannotJoin = "There is no game to join with this GameID.";

enum class SessionKind { Automatic, Create, Join, Other };
SessionKind session_kind(std::string_view action);

class FairShare {
 public:
  using Clock = std::chrono::steady_clock;
  explicit FairShare(const FairShareLimits& limits);
  // The games opened are also admitted there (their connections reserved); without, none are.
  void attach(Admission& admission) { admission_ = &admission; }

  // A new connection of key; false when the address holds its share of connections already.
  // A trusted proxy's connections are not capped: they are charged to their client once the
  // request names it (move_connection).
  bool open_connection(const AddressKey& key, bool capped = true);
  bool move_connection(const AddressKey& from, const AddressKey& to);
  // capped as it was opened (a proxy's uncapped connections count for its address alone).
  void close_connection(const AddressKey& key, bool capped = true);

  // One request of key; false when its bucket is empty.
  bool take_request(const AddressKey& key, Clock::time_point now = Clock::now());

  // Before a session request reaches the store: empty to go on, else the refusal text. A
  // session that may open a game of players (players > 0) reserves it in the admission; an
  // automatic one that does not fit goes on with reserved false, for a seat in an open game.
  std::string_view admit_session(const AddressKey& key, SessionKind kind, Clock::time_point now = Clock::now(),
                                 int players = 0, bool* reserved = nullptr);
  // After the store answered an admitted request: counts the seat or gives back what was
  // reserved; a refused join gets the one text for unknown, full and finished games.
  void settle_session(const AddressKey& key, SessionKind kind, SessionResult& result,
                      Clock::time_point now = Clock::now(), int players = 0);
  // A seat settled above that the store could not keep after all: it counts no more.
  void abandon_session(const AddressKey& key, SessionKind kind, const std::string& game_id);

  // A post or poll was answered in game_id: the game is still live.
  void game_active(const std::string& game_id, Clock::time_point now = Clock::now());
  // Whether player is a seat of a game admitted here.
  bool is_seat(const std::string& game_id, int player) const;
  // The store's games are these: the others went (their shares come back); those not known
  // here (read from the store at start-up) are admitted.
  // listed_at: when the list was taken.
  void hold_only(const std::vector<LiveGame>& live, Clock::time_point listed_at);
  // The store removed these games: those held here go, their shares come back.
  void forget_games(const std::vector<std::string>& game_ids);

  // Forgets games idle for the idle expiry (their seats stop counting) and addresses with
  // nothing left to remember.
  void sweep(Clock::time_point now = Clock::now());

  std::size_t addresses() const;  // addresses remembered, their networks not counted
  std::size_t games() const;
  // Prometheus lines of the refusals and sizes.
  std::string metrics_text() const;

  std::atomic<std::uint64_t> refused_connections{0}, refused_requests{0}, refused_games{0},
      refused_matching{0}, refused_joins{0}, throttled_joins{0};

 private:
  struct Bucket {
    double tokens = 0;
    Clock::time_point at{};
  };
  struct Entry {
    int connections = 0;
    int games = 0;     // live or reserved
    int matching = 0;  // live or reserved
    Bucket requests, joins;
    Clock::time_point last_seen{};
    int times = 1;  // the share of this address or network, as a multiple of one address's
  };
  struct KeyHash {
    std::uint64_t seed;
    std::size_t operator()(const AddressKey& k) const;
  };
  struct AddressShard {
    mutable std::mutex mutex;
    std::unordered_map<AddressKey, Entry, KeyHash> entries;
    explicit AddressShard(std::uint64_t seed) : entries(16, KeyHash{seed}) {}
  };
  struct Holder {
    AddressKey key;
    SessionKind kind;
  };
  struct TrackedGame {
    Clock::time_point last_active{};
    std::vector<Holder> holders;
    int players = 0;  // known once its first seat is given; then its connections are reserved
  };
  struct GameShard {
    mutable std::mutex mutex;
    std::unordered_map<std::string, TrackedGame> games;
  };
  static constexpr std::size_t kShards = 16;

  AddressShard& shard_of(const AddressKey& key);
  // The entry of key, created (full buckets) when new; call with the shard locked.
  Entry& entry(AddressShard& shard, const AddressKey& key, Clock::time_point now, int times = 1);
  bool idle(const Entry& e, Clock::time_point now) const;
  void forget_idle(AddressShard& shard, Clock::time_point now, bool oldest_too);
  void release(const Holder& holder);
  // A tracked game that goes: its holders' counts and its reservation come back.
  void drop(TrackedGame& game, std::vector<Holder>& gone);
  // Takes one of the count chosen by field at every level of key, or none when a level holds
  // its share (limit times the level's multiple); limit 0: no cap.
  bool take_count(const AddressKey& key, int Entry::*field, int limit, Clock::time_point now);
  void give_count(const AddressKey& key, int Entry::*field, std::size_t levels = kPrefixLevels);
  bool take_token(const AddressKey& key, Bucket Entry::*field, double per_second, double capacity, Clock::time_point now);
  bool take(Bucket& b, double per_second, double capacity, Clock::time_point now) const;
  double level(const Bucket& b, double per_second, double capacity, Clock::time_point now) const;

  FairShareLimits limits_;
  Admission* admission_ = nullptr;
  std::uint64_t seed_;
  std::vector<std::unique_ptr<AddressShard>> address_shards_;
  std::array<GameShard, kShards> game_shards_;
};

}  // namespace relay
