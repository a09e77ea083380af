/*
 * Keeps the admission counters. reserve_game and cancel_game change connection promises and
 * new-game tokens under one mutex. enter, move and leave keep atomic counts of open connections by
 * class, and metrics_text publishes them in the Prometheus text format. reserved_ is checked
 * against seat_capacity for games and also read by enter to size the room left for strangers.
 */
#include "admission.hpp"

#include <algorithm>

namespace relay {

bool Admission::reserve_game(int players, Clock::time_point now) {
  const int need = game_connections(players);
  {
    std::lock_guard lock(bucket_mutex_);
    if (limits_.new_games_per_minute > 0) {
      // Token bucket: tokens grow by new_games_per_minute for each elapsed minute, capped at the
      // burst. At 45 a minute, 4 seconds adds 3 tokens, and a clock that goes back adds nothing.
      double elapsed = std::max(0.0, std::chrono::duration<double>(now - refilled_).count());
      tokens_ = std::min(double(limits_.new_games_burst), tokens_ + elapsed * limits_.new_games_per_minute / 60);
      refilled_ = now;
      if (tokens_ < 1) {
        refused_games++;
        return false;
      }
    }
    // The compare-exchange loop keeps reserved_ exact even though adopt_game and release_game
    // change it without the mutex. A 4-player game needs 16 of the default 56000.
    int have = reserved_.load();
    do {
      if (have + need > seat_capacity()) {
        refused_games++;
        return false;
      }
    } while (!reserved_.compare_exchange_weak(have, have + need));
    // The token is taken only after the seats are reserved, so a refusal for seats costs no token.
    if (limits_.new_games_per_minute > 0) tokens_ -= 1;
  }
  return true;
}

void Admission::cancel_game(int players, bool token) {
  reserved_ -= game_connections(players);
  if (!token || limits_.new_games_per_minute <= 0) return;
  std::lock_guard lock(bucket_mutex_);
  tokens_ = std::min(double(limits_.new_games_burst), tokens_ + 1);
}

bool Admission::enter(bool within_share, Class& out) {
  // Strangers may use what is not promised to the games; the rest waits for seats.
  const int room = limits_.max_connections - std::max(reserved_.load(), 0);
  // Probation connections are not counted here: they have their own bound, so that those
  // refused do not crowd out the ones still within their share.
  if (within_share && strangers_.load() < room && strangers_.load() + seats_.load() < limits_.max_connections) {
    strangers_++;
    out = Class::Stranger;
    return true;
  }
  // Connections refused as strangers, including those beyond their address's share, fall back to
  // probation, which is bounded by answer_connections.
  if (probation_.load() >= limits_.answer_connections) {
    refused_connections++;
    return false;
  }
  probation_++;
  out = Class::Probation;
  return true;
}

void Admission::move(Class from, Class to) {
  if (from == to) return;
  counter(from)--;
  counter(to)++;
}

std::string Admission::metrics_text() const {
  std::string out;
  auto gauge = [&](const char* name, const char* help, long long value) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n" + name + " " +
           std::to_string(value) + "\n";
  };
  gauge("zokdorv_relay_connections_reserved", "Connections promised to the seats of admitted games.", reserved_.load());
  gauge("zokdorv_relay_connections_seats", "Open connections of admitted games' seats.", seats_.load());
  gauge("zokdorv_relay_connections_strangers", "Open connections not (yet) known as a seat.", strangers_.load());
  gauge("zokdorv_relay_connections_probation", "Open connections beyond a limit, read only to be answered.", probation_.load());
  out += "# HELP zokdorv_relay_admission_refused_total Sessions and connections refused at capacity.\n"
         "# TYPE zokdorv_relay_admission_refused_total counter\n"
         "zokdorv_relay_admission_refused_total{reason=\"games\"} " + std::to_string(refused_games.load()) + "\n"
         "zokdorv_relay_admission_refused_total{reason=\"connections\"} " + std::to_string(refused_connections.load()) + "\n";
  return out;
}

}  // namespace relay
