/*
 * Bounds what each client address, and each network around it, may hold or do at once, and
 * remembers which admitted games hold which of those shares. Address entries live in shards picked
 * by a seeded hash, each behind its own mutex; every check walks the key's prefix levels from
 * prefix_shares, locking one shard at a time, and gives back the narrower levels when a wider one
 * is full. Games live in separate shards keyed by game ID, gaining holders in settle_session and
 * giving their counts and admission reservations back when abandoned, unlisted by hold_only,
 * forgotten or expired by sweep. A session is admitted with admit_session before the store is
 * asked and settled with settle_session after, with the same key, kind and players.
 */
#include "fair_share.hpp"

#include <algorithm>
#include <cstring>
#include <random>

namespace relay {

namespace {

// Alternates xor-shifts and odd multiplications so that every input bit affects every output bit;
// the hash below relies on this to mix its seed in.
std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// The store's refusals of a join that tell a guesser something: they all get kCannotJoin.
bool is_refused_join(const std::string& reason) {
  // These three reasons are all rewritten to kCannotJoin in settle_session, so a guessed GameID
  // cannot tell unknown from full or finished.
  return reason == "Unknown GameID." || reason == "This game is full." || reason == "This game is finished.";
}

}  // namespace

// Any other action is Other: admit_session lets it through and settle_session and abandon_session
// ignore it.
SessionKind session_kind(std::string_view action) {
  if (action == "join_with_stranger") return SessionKind::Automatic;
  if (action == "create_for_friend") return SessionKind::Create;
  if (action == "join_with_friend") return SessionKind::Join;
  return SessionKind::Other;
}

std::size_t FairShare::KeyHash::operator()(const AddressKey& k) const {
  // Seeded per process: the addresses are chosen by strangers.
  std::uint64_t a, b;
  std::memcpy(&a, k.data(), 8);
  std::memcpy(&b, k.data() + 8, 8);
  // The seed is folded into the first half before the first mix, so without the seed a chosen set
  // of keys cannot be steered onto one bucket or shard.
  return std::size_t(mix(mix(a ^ seed) ^ b));
}

FairShare::FairShare(const FairShareLimits& limits) : limits_(limits) {
  std::random_device device;
  // Two draws of the device make up the 64-bit seed that every address shard's map and shard_of
  // share.
  seed_ = (std::uint64_t(device()) << 32) ^ device();
  for (std::size_t i = 0; i < kShards; ++i) address_shards_.push_back(std::make_unique<AddressShard>(seed_));
}

FairShare::AddressShard& FairShare::shard_of(const AddressKey& key) {
  // Shifting the 64-bit hash right by 60 leaves its top four bits (0 to 15), so address_shards_
  // needs at least 16 shards for this index.
  return *address_shards_[KeyHash{seed_}(key) >> 60];
}

// Refills lazily from the last update: tokens plus elapsed seconds times the rate, never above
// capacity; with 3 tokens, 2 per second and 1.5 s elapsed that is 6 (capacity permitting). A now
// earlier than b.at adds nothing.
double FairShare::level(const Bucket& b, double per_second, double capacity, Clock::time_point now) const {
  double elapsed = std::chrono::duration<double>(now - b.at).count();
  return std::min(capacity, b.tokens + std::max(0.0, elapsed) * per_second);
}

// The refilled level and now are stored even on a refusal, so the next call refills from here and
// not from the older time.
bool FairShare::take(Bucket& b, double per_second, double capacity, Clock::time_point now) const {
  double tokens = level(b, per_second, capacity, now);
  bool ok = tokens >= 1;
  b = {ok ? tokens - 1 : tokens, now};
  return ok;
}

// Idle means the entry holds nothing and both buckets have refilled to the capacity a fresh entry
// starts with, so forgetting it and recreating it later changes no decision.
bool FairShare::idle(const Entry& e, Clock::time_point now) const {
  if (e.connections > 0 || e.games > 0 || e.matching > 0) return false;
  double rate = limits_.requests_per_second * e.times;
  if (rate > 0 && level(e.requests, rate, 2 * rate, now) < 2 * rate) return false;
  double joins = limits_.join_refusals_per_minute * e.times;
  if (joins > 0 && level(e.joins, joins / 60, joins, now) < joins) return false;
  return true;
}

void FairShare::forget_idle(AddressShard& shard, Clock::time_point now, bool oldest_too) {
  auto& entries = shard.entries;
  for (auto it = entries.begin(); it != entries.end();)
    it = idle(it->second, now) ? entries.erase(it) : std::next(it);
  // Each shard's limit is its part of max_addresses, at least one entry.
  const std::size_t cap = std::max<std::size_t>(1, limits_.max_addresses / kShards);
  // Without oldest_too (the periodic sweep) only truly idle entries go.
  if (!oldest_too || entries.size() < cap) return;
  // Still full of addresses whose buckets are not full yet: forget the longest unseen of those
  // that hold nothing, a quarter of the shard at once so that this stays rare.
  std::vector<std::pair<Clock::time_point, AddressKey>> candidates;
  for (auto& [key, e] : entries)
    if (e.connections == 0 && e.games == 0 && e.matching == 0) candidates.emplace_back(e.last_seen, key);
  // entries.size() is at least cap here, so the subtraction cannot wrap; with cap 1000, 1000
  // entries and 600 candidates, min(600, 1000 - 750) = 250 are dropped.
  std::size_t drop = std::min(candidates.size(), entries.size() - cap * 3 / 4);
  // Partitions only, so the drop least recently seen come first without a full sort.
  std::nth_element(candidates.begin(), candidates.begin() + std::ptrdiff_t(drop), candidates.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  for (std::size_t i = 0; i < drop; ++i) entries.erase(candidates[i].second);
}

// The caller holds shard.mutex; the reference stays valid while it does, because eviction happens
// before the insert and never after a lookup succeeds.
FairShare::Entry& FairShare::entry(AddressShard& shard, const AddressKey& key, Clock::time_point now, int times) {
  auto it = shard.entries.find(key);
  if (it != shard.entries.end()) return it->second;
  if (shard.entries.size() >= std::max<std::size_t>(1, limits_.max_addresses / kShards)) forget_idle(shard, now, true);
  Entry e;
  e.times = times;
  // A new entry starts with full buckets, the same levels idle() requires before forgetting one,
  // both scaled by times.
  e.requests = {2.0 * limits_.requests_per_second * times, now};
  e.joins = {double(limits_.join_refusals_per_minute) * times, now};
  e.last_seen = now;
  return shard.entries.emplace(key, e).first->second;
}

// The limit scales per level: with limit 4 an IPv6 key may hold 4 at its /64, 8 at its /56 and 16
// at its /48. A limit of zero or less counts without refusing.
bool FairShare::take_count(const AddressKey& key, int Entry::*field, int limit, Clock::time_point now) {
  std::array<PrefixShare, kPrefixLevels> levels;
  const std::size_t n = prefix_shares(key, levels);
  for (std::size_t i = 0; i < n; ++i) {
    bool full = false;
    {
      auto& shard = shard_of(levels[i].key);
      std::lock_guard lock(shard.mutex);
      Entry& e = entry(shard, levels[i].key, now, levels[i].times);
      full = limit > 0 && e.*field >= limit * levels[i].times;
      if (!full) {
        e.*field += 1;
        e.last_seen = now;
      }
    }
    // Checked after the lock is gone: give_count locks the same shards again, and a std::mutex is
    // not reentrant.
    if (full) {
      give_count(key, field, i);  // the narrower levels taken already
      return false;
    }
  }
  return true;
}

void FairShare::give_count(const AddressKey& key, int Entry::*field, std::size_t count) {
  std::array<PrefixShare, kPrefixLevels> levels;
  // Only the first count levels, so a refusal at level i gives back exactly the i taken before it.
  const std::size_t n = std::min(count, prefix_shares(key, levels));
  for (std::size_t i = 0; i < n; ++i) {
    auto& shard = shard_of(levels[i].key);
    std::lock_guard lock(shard.mutex);
    auto it = shard.entries.find(levels[i].key);
    // An entry already forgotten, or one at zero, is skipped rather than recreated or made
    // negative.
    if (it != shard.entries.end() && it->second.*field > 0) it->second.*field -= 1;
  }
}

bool FairShare::take_token(const AddressKey& key, Bucket Entry::*field, double per_second, double capacity,
                           Clock::time_point now) {
  std::array<PrefixShare, kPrefixLevels> levels;
  const std::size_t n = prefix_shares(key, levels);
  for (std::size_t i = 0; i < n; ++i) {
    auto& shard = shard_of(levels[i].key);
    std::lock_guard lock(shard.mutex);
    Entry& e = entry(shard, levels[i].key, now, levels[i].times);
    e.last_seen = now;
    // Rate and capacity scale by times like the counts, so the /48 of an IPv6 key refills four
    // times as fast as the address itself.
    if (!take(e.*field, per_second * levels[i].times, capacity * levels[i].times, now)) return false;
  }
  return true;
}

bool FairShare::open_connection(const AddressKey& key, bool capped) {
  // Uncapped touches the key's own entry only and never refuses; close_connection with capped
  // false gives back that same single level.
  if (!capped) {
    // A proxy's own address: counted, so that its entry is kept, but no network shares it.
    auto& shard = shard_of(key);
    std::lock_guard lock(shard.mutex);
    auto now = Clock::now();
    Entry& e = entry(shard, key, now);
    e.connections++;
    e.last_seen = now;
    return true;
  }
  if (take_count(key, &Entry::connections, limits_.connections, Clock::now())) return true;
  refused_connections++;
  return false;
}

bool FairShare::move_connection(const AddressKey& from, const AddressKey& to) {
  // The new key is taken before the old is given back, so a refusal leaves the connection counted
  // where it was.
  if (from == to) return true;
  if (!open_connection(to)) return false;
  // The old side is given back as uncapped, its own level only.
  close_connection(from, false);
  return true;
}

void FairShare::close_connection(const AddressKey& key, bool capped) {
  // A capped connection was taken at every prefix level, so every level is given back; min with
  // the level count in give_count covers an IPv4 key's shorter list.
  give_count(key, &Entry::connections, capped ? kPrefixLevels : 1);
}

bool FairShare::take_request(const AddressKey& key, Clock::time_point now) {
  // A rate of zero or less turns request limiting off.
  if (limits_.requests_per_second <= 0) return true;
  double rate = limits_.requests_per_second;
  // The bucket holds two seconds of tokens: at 5 per second a client may burst 10 requests and
  // then keep 5 per second.
  if (take_token(key, &Entry::requests, rate, 2 * rate, now)) return true;
  refused_requests++;
  return false;
}

std::string_view FairShare::admit_session(const AddressKey& key, SessionKind kind, Clock::time_point now, int players,
                                          bool* reserved) {
  if (reserved) *reserved = false;
  switch (kind) {
    case SessionKind::Create:
    case SessionKind::Automatic: {
      const bool create = kind == SessionKind::Create;
      int Entry::*field = create ? &Entry::games : &Entry::matching;
      if (!take_count(key, field, create ? limits_.games : limits_.matching, now)) {
        (create ? refused_games : refused_matching)++;
        return create ? kTooManyGames : kTooManyMatching;
      }
      // Seats for the game's players are reserved at the door; the reservation follows the game or
      // is cancelled in settle_session.
      if (admission_ && players > 0) {
        if (admission_->reserve_game(players, now)) {
          if (reserved) *reserved = true;
        } else if (create || !reserved) {
          give_count(key, field);
          return kServerFull;
        }
      }
      break;
    }
    case SessionKind::Join: {
      // Taken before the store is asked and given back on success, so that a burst of guesses
      // in flight at once cannot pass together.
      double joins = limits_.join_refusals_per_minute;
      // Capacity is one minute's worth: 6 per minute refills one token every 10 s.
      if (joins > 0 && !take_token(key, &Entry::joins, joins / 60, joins, now)) {
        throttled_joins++;
        return kTooManyJoinAttempts;
      }
      break;
    }
    case SessionKind::Other: break;
  }
  // An empty view means admitted; anything else is the refusal text shown to the game.
  return {};
}

void FairShare::settle_session(const AddressKey& key, SessionKind kind, SessionResult& result, Clock::time_point now,
                               int players) {
  if (kind == SessionKind::Create || kind == SessionKind::Automatic) {
    if (result.ok) {
      auto& shard = game_shards_[std::hash<std::string>{}(result.game_id) % kShards];
      std::lock_guard lock(shard.mutex);
      // operator[] creates the game on its first holder; a game may gain several holders, one per
      // session settled into it.
      TrackedGame& game = shard.games[result.game_id];
      game.last_active = now;
      game.holders.push_back({key, kind});
      // The reservation made at the door goes with the game it opened; a seat in a game that
      // was already open needed none.
      if (admission_ && players > 0) {
        // Only player 1 of a game not yet sized carries the reservation over; any other seat
        // cancels the one it made at the door.
        if (result.player == 1 && game.players == 0) game.players = players;
        else admission_->cancel_game(players, true);
      }
      return;
    }
    // A failed create or match gives its count back at once, since no game will hold it.
    release({key, kind});
    if (admission_ && players > 0) admission_->cancel_game(players, true);
    return;
  }
  if (kind != SessionKind::Join) return;
  bool refused = !result.ok && is_refused_join(result.reason);
  // A refused join keeps its token spent, so repeated guesses run dry; any other outcome of a join
  // gives the token back below.
  if (refused) {
    refused_joins++;
    result.reason = std::string(kCannotJoin);
    return;
  }
  double joins = limits_.join_refusals_per_minute;
  if (joins <= 0) return;
  std::array<PrefixShare, kPrefixLevels> levels;
  const std::size_t n = prefix_shares(key, levels);
  for (std::size_t i = 0; i < n; ++i) {
    auto& shard = shard_of(levels[i].key);
    std::lock_guard lock(shard.mutex);
    Entry& e = entry(shard, levels[i].key, now, levels[i].times);
    const double cap = joins * levels[i].times;
    // One token is returned per level, never above that level's capacity: with 6 per minute, the
    // /48 of an IPv6 key gets 24.
    e.joins = {std::min(cap, level(e.joins, cap / 60, cap, now) + 1), now};
  }
}

// Removes one holder matching key and kind; when the last holder leaves, the game and its
// reservation go too. The count is given back after the game shard's lock is released.
void FairShare::abandon_session(const AddressKey& key, SessionKind kind, const std::string& game_id) {
  if (kind != SessionKind::Create && kind != SessionKind::Automatic) return;
  int players = 0;
  {
    auto& shard = game_shards_[std::hash<std::string>{}(game_id) % kShards];
    std::lock_guard lock(shard.mutex);
    auto it = shard.games.find(game_id);
    if (it == shard.games.end()) return;
    auto& holders = it->second.holders;
    auto h = std::find_if(holders.begin(), holders.end(),
                          [&](const Holder& x) { return x.key == key && x.kind == kind; });
    if (h == holders.end()) return;
    holders.erase(h);
    if (holders.empty()) {
      players = it->second.players;
      shard.games.erase(it);
    }
  }
  release({key, kind});
  if (admission_ && players > 0) admission_->release_game(players);
}

void FairShare::release(const Holder& holder) {
  // Create holders hold a games count, Automatic holders a matching count, as admit_session took
  // them.
  give_count(holder.key, holder.kind == SessionKind::Create ? &Entry::games : &Entry::matching);
}

void FairShare::drop(TrackedGame& game, std::vector<Holder>& gone) {
  // Holders are only collected here: the caller releases them after unlocking the game shard,
  // because release takes address-shard locks.
  gone.insert(gone.end(), game.holders.begin(), game.holders.end());
  if (admission_ && game.players > 0) admission_->release_game(game.players);
}

bool FairShare::is_seat(const std::string& game_id, int player) const {
  auto& shard = game_shards_[std::hash<std::string>{}(game_id) % kShards];
  std::lock_guard lock(shard.mutex);
  auto it = shard.games.find(game_id);
  // Seat numbers run from 1 to the game's players; a game with players 0 has no seats.
  return it != shard.games.end() && player >= 1 && player <= it->second.players;
}

// Reconciles with the store's list of live games: a tracked game missing from the list and idle
// since listed_at is dropped with its holders; a listed game not tracked is adopted with its
// player count, without holders, and its seats are counted in the admission.
void FairShare::hold_only(const std::vector<LiveGame>& live, Clock::time_point listed_at) {
  std::unordered_map<std::string, int> listed;
  listed.reserve(live.size());
  for (auto& g : live) listed.emplace(g.id, g.players);
  for (auto& shard : game_shards_) {
    std::vector<Holder> gone;
    {
      std::lock_guard lock(shard.mutex);
      for (auto it = shard.games.begin(); it != shard.games.end();) {
        // A game settled after the list was taken may be missing from it: it stays.
        if (!listed.count(it->first) && it->second.last_active < listed_at) {
          drop(it->second, gone);
          it = shard.games.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (const Holder& h : gone) release(h);
  }
  for (auto& [id, players] : listed) {
    auto& shard = game_shards_[std::hash<std::string>{}(id) % kShards];
    std::lock_guard lock(shard.mutex);
    if (shard.games.count(id)) continue;
    TrackedGame& game = shard.games[id];
    game.last_active = listed_at;
    game.players = players;
    if (admission_) admission_->adopt_game(players);
  }
}

// Drops the named games and gives back every holder's count after all game shards are unlocked;
// unknown IDs are skipped.
void FairShare::forget_games(const std::vector<std::string>& game_ids) {
  std::vector<Holder> gone;
  for (const std::string& id : game_ids) {
    auto& shard = game_shards_[std::hash<std::string>{}(id) % kShards];
    std::lock_guard lock(shard.mutex);
    auto it = shard.games.find(id);
    if (it == shard.games.end()) continue;
    drop(it->second, gone);
    shard.games.erase(it);
  }
  for (const Holder& h : gone) release(h);
}

// Keeps a game from expiring in sweep and from being dropped by hold_only when the list predates
// this time.
void FairShare::game_active(const std::string& game_id, Clock::time_point now) {
  auto& shard = game_shards_[std::hash<std::string>{}(game_id) % kShards];
  std::lock_guard lock(shard.mutex);
  auto it = shard.games.find(game_id);
  if (it != shard.games.end()) it->second.last_active = now;
}

void FairShare::sweep(Clock::time_point now) {
  // Games with no activity for longer than idle_expiry_seconds are dropped; then each address
  // shard forgets its idle entries but evicts none that still fill a bucket.
  const auto expiry = std::chrono::seconds(limits_.idle_expiry_seconds);
  for (auto& shard : game_shards_) {
    std::vector<Holder> gone;
    {
      std::lock_guard lock(shard.mutex);
      for (auto it = shard.games.begin(); it != shard.games.end();) {
        if (now - it->second.last_active > expiry) {
          drop(it->second, gone);
          it = shard.games.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (const Holder& h : gone) release(h);
  }
  for (auto& shard : address_shards_) {
    std::lock_guard lock(shard->mutex);
    forget_idle(*shard, now, false);
  }
}

std::size_t FairShare::addresses() const {
  std::size_t n = 0;
  for (auto& shard : address_shards_) {
    std::lock_guard lock(shard->mutex);
    // Counts entries with times 1, the level prefix_shares gives the key itself, so the /56, /48
    // and /24 groups are left out.
    for (auto& [key, e] : shard->entries) n += e.times == 1;
  }
  return n;
}

std::size_t FairShare::games() const {
  std::size_t n = 0;
  for (auto& shard : game_shards_) {
    std::lock_guard lock(shard.mutex);
    n += shard.games.size();
  }
  return n;
}

// Prometheus text exposition: a HELP and TYPE line for each metric, then one sample per refusal
// reason.
std::string FairShare::metrics_text() const {
  std::string out =
      "# HELP zokdorv_relay_fair_share_refused_total Requests refused because their address used its share.\n"
      "# TYPE zokdorv_relay_fair_share_refused_total counter\n";
  auto line = [&](const char* reason, std::uint64_t value) {
    out += "zokdorv_relay_fair_share_refused_total{reason=\"";
    out += reason;
    out += "\"} " + std::to_string(value) + "\n";
  };
  line("connections", refused_connections.load());
  line("requests", refused_requests.load());
  line("games", refused_games.load());
  line("matching", refused_matching.load());
  line("join_throttled", throttled_joins.load());
  out += "# HELP zokdorv_relay_joins_refused_total Joins refused for an unknown, full or finished GameID.\n"
         "# TYPE zokdorv_relay_joins_refused_total counter\n"
         "zokdorv_relay_joins_refused_total " + std::to_string(refused_joins.load()) + "\n";
  out += "# HELP zokdorv_relay_addresses Client addresses remembered.\n# TYPE zokdorv_relay_addresses gauge\n"
         "zokdorv_relay_addresses " + std::to_string(addresses()) + "\n";
  return out;
}

}  // namespace relay
