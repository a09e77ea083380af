/*
 * Writes the /metrics page in Prometheus text format from the relay's counters and the backend's
 * Counts. Each metric name is opened with counter, which writes its HELP and TYPE lines and its
 * first sample. more then appends that name's other labelled samples, so the header comes once per
 * name. The atomics are loaded one at a time, so the page is not one consistent snapshot of all
 * counters.
 */
#include "metrics.hpp"

#include "log.hpp"

namespace relay {

std::string metrics_text(const Metrics& m, const Counts& counts) {
  std::string out;
  // One sample line: the name, the labels as given (braces included, or empty), a space and the
  // value. For example more("a_total", 3, "{kind=\"x\"}") appends a_total{kind="x"} 3 and a
  // newline.
  auto more = [&](const char* name, auto value, const char* labels) {
    out += name; out += labels; out += ' '; out += std::to_string(value); out += '\n';
  };
  // type is written as given, counter or gauge. Each name goes through here once. Its other label
  // values must follow at once with more, since the text format keeps a metric's samples together
  // under its one header.
  auto counter = [&](const char* name, const char* help, const char* type, auto value, const char* labels = "") {
    out += "# HELP "; out += name; out += ' '; out += help; out += '\n';
    out += "# TYPE "; out += name; out += ' '; out += type; out += '\n';
    more(name, value, labels);
  };
  // The first kind carries the header; the six other kinds follow as bare samples of the same
  // name.
  counter("zokdorv_relay_requests_total", "Requests by kind.", "counter", m.requests_directory.load(), "{kind=\"directory\"}");
  more("zokdorv_relay_requests_total", m.requests_session.load(), "{kind=\"session\"}");
  more("zokdorv_relay_requests_total", m.requests_put.load(), "{kind=\"put_move\"}");
  more("zokdorv_relay_requests_total", m.requests_get.load(), "{kind=\"get_move\"}");
  more("zokdorv_relay_requests_total", m.requests_health.load(), "{kind=\"health\"}");
  more("zokdorv_relay_requests_total", m.requests_metrics.load(), "{kind=\"metrics\"}");
  more("zokdorv_relay_requests_total", m.requests_other.load(), "{kind=\"other\"}");
  counter("zokdorv_relay_games_created_total", "Games created.", "counter", m.games_created.load());
  counter("zokdorv_relay_players_joined_total", "Players given a seat.", "counter", m.players_joined.load());
  counter("zokdorv_relay_sessions_refused_total", "Session requests answered with :sys15Por.", "counter", m.session_refused.load());
  counter("zokdorv_relay_messages_stored_total", "Messages stored.", "counter", m.messages_stored.load());
  counter("zokdorv_relay_messages_repeated_total", "Posts of a message already stored.", "counter", m.messages_repeated.load());
  counter("zokdorv_relay_messages_delivered_total", "Messages handed out by polls.", "counter", m.messages_delivered.load());
  counter("zokdorv_relay_polls_answered_total", "Polls answered with messages.", "counter", m.polls_answered.load());
  counter("zokdorv_relay_polls_empty_total", "Polls answered empty after the hold time.", "counter", m.polls_empty.load());
  // Refusals by reason: one name with six reason labels, the first of them written with the
  // header.
  counter("zokdorv_relay_refused_total", "Requests refused.", "counter", m.refused_code.load(), "{reason=\"game_code\"}");
  more("zokdorv_relay_refused_total", m.refused_limit.load(), "{reason=\"limit\"}");
  more("zokdorv_relay_refused_total", m.bad_requests.load(), "{reason=\"bad_request\"}");
  more("zokdorv_relay_refused_total", m.too_large.load(), "{reason=\"too_large\"}");
  more("zokdorv_relay_refused_total", m.request_timeouts.load(), "{reason=\"timeout\"}");
  more("zokdorv_relay_refused_total", m.connections_refused.load(), "{reason=\"connections\"}");
  counter("zokdorv_relay_games_expired_total", "Idle games removed.", "counter", m.games_expired.load());
  counter("zokdorv_relay_players_dropped_total", "Players who stopped polling, announced to the others as quit.", "counter", m.players_dropped.load());
  counter("zokdorv_relay_store_busy_total", "Requests answered 503 at once: the store was away or its queue full.", "counter", m.store_busy.load());
  // This count is kept by the logger, not in Metrics.
  counter("zokdorv_relay_log_lines_dropped_total", "Log lines dropped: standard error did not take them in time.", "counter", log_lines_dropped());
  // Gauges from here on are values now and can fall. connections_open and polls_waiting are signed
  // atomics that the connections raise and lower.
  counter("zokdorv_relay_games", "Games held now.", "gauge", counts.games);
  counter("zokdorv_relay_public_games_waiting", "Public games waiting for players.", "gauge", counts.waiting_public);
  counter("zokdorv_relay_messages_held", "Messages not yet received by every other player.", "gauge", counts.messages_held);
  counter("zokdorv_relay_memory_bytes", "Memory the games take of --max-memory.", "gauge", counts.memory_bytes);
  counter("zokdorv_relay_memory_reserved_bytes", "Memory promised to the games held (their seats' shares).", "gauge", counts.memory_reserved);
  counter("zokdorv_relay_connections_open", "Open connections.", "gauge", m.connections_open.load());
  counter("zokdorv_relay_polls_waiting", "Polls held open.", "gauge", m.polls_waiting.load());
  return out;
}

}  // namespace relay
