// The game's requests on a connection: the session (a seat in a game), the post of a message
// and the poll for the next ones, which waits until one is stored or the hold time is over.
#include "connection.hpp"

#include "request_log.hpp"
#include "wait_registry.hpp"

#include <random>

namespace relay {

namespace asio = boost::asio;

namespace {

// To a player the relay gave up on (he stopped polling, or went past the message limit), or
// who posts after his quit: the others have his quit.
const char* const kLeftReply = ":sys15Por* The others were told that you left.";
// Session refusals while the store cannot take the request: the game shows them and does not
// repeat a session request, whatever the status, so they come with 200.
const char* const kBusy = "The Game Server is busy. Try again.";
const char* const kStoreUnavailable = "The Game Server's store is unavailable.";

}  // namespace

void Connection::session(const std::string& action) {
  int players = 0;
  if (auto it = params_.find("nump"); it != params_.end()) players = parse_int(it->second, 2, 5);
  std::string game_id = params_.count("game_id") ? params_["game_id"] : std::string{};
  const SessionKind kind = session_kind(action);
  // A session that may open a game reserves what its seats will hold, or is refused here.
  bool reserved = false;
  if (std::string_view refusal = shared_.fair.admit_session(
          fair_key_, kind, FairShare::Clock::now(),
          kind == SessionKind::Create || kind == SessionKind::Automatic ? players : 0, &reserved);
      !refusal.empty()) {
    shared_.metrics.session_refused++;
    reply(frame_reply({":sys15Por* " + std::string(refusal)}, version_), "refused: " + std::string(refusal));
    return;
  }
  reserved_players_ = reserved ? players : 0;
  // What admit_session reserved is settled right after the store answered, on whichever
  // thread called it, so that a connection closed meanwhile leaves nothing reserved.
  call<SessionResult>(
      [action, players, game_id, kind, reserved, key = fair_key_, &fair = shared_.fair](Backend& b) {
        SessionResult r;
        if (action == "join_with_stranger") {
          if (players == 0) r.reason = "The number of players must be 2 to 5.";
          else r = b.join_stranger(players, normalize_game_id(game_id), reserved);
        } else if (action == "create_for_friend") {
          if (players == 0) r.reason = "The number of players must be 2 to 5.";
          else r = b.create_for_friend(players);
        } else if (action == "join_with_friend") {
          r = b.join_with_friend(game_id);
        } else {
          r.reason = "Unknown action.";
        }
        fair.settle_session(key, kind, r, FairShare::Clock::now(), reserved ? players : 0);
        return r;
      },
      [action, kind](Connection& self, SessionResult r) { self.session_answered(action, kind, r); },
      [](Connection& self) {
        self.shared_.metrics.store_busy++;
        SessionResult r;
        r.reason = self.shared_.backend.healthy() ? kBusy : kStoreUnavailable;
        self.shared_.fair.settle_session(self.fair_key_, session_kind(self.params_["action"]), r,
                                         FairShare::Clock::now(), self.reserved_players_);
        self.session_answered("", SessionKind::Other, r);
      });
}

void Connection::session_answered(const std::string& action, SessionKind kind, const SessionResult& r) {
  auto& m = shared_.metrics;
  if (!r.ok) {
    m.session_refused++;
    reply(frame_reply({":sys15Por* " + r.reason}, version_), "refused: " + r.reason);
    return;
  }
  m.players_joined++;
  if (r.player == 1) m.games_created++;
  std::string step = std::to_string(shared_.config.poll_step);
  std::vector<std::string> lines = {
      ":sysregpon" + step,
      ":sysmaxpon" + step,
      ":sysgameID" + r.game_id,
      ":sysplayer_number" + std::to_string(r.player),
      ":sysgamecode" + r.code,
  };
  if (action == "create_for_friend")
    lines.push_back(":sys14Por* Give your friends the GameID " + r.game_id + ".");
  else
    lines.push_back(":sys14Por* Player " + std::to_string(r.player) + " of " + std::to_string(r.players) + ".");
  // A seat the store could not keep was taken back: the reservation goes with it.
  when_durable(r.ticket, [&fair = shared_.fair, key = fair_key_, kind, game = r.game_id](bool durable) {
    if (!durable) fair.abandon_session(key, kind, game);
  }, [response = frame_reply(lines, version_), outcome = "game " + game_tag(r.game_id) + " player " + std::to_string(r.player)](
      Connection& self, bool durable) mutable {
    if (durable) self.reply(std::move(response), outcome);
    else self.reply(frame_reply({std::string(":sys15Por* ") + kStoreUnavailable}, self.version_), "store failed");
  });
}

// Replies that acknowledge something leave once the store has it.
void Connection::reply_when_durable(Ticket ticket, std::string response, std::string outcome) {
  when_durable(ticket, [](bool) {}, [response = std::move(response), outcome = std::move(outcome)](
      Connection& self, bool durable) mutable {
    // The game posts again 300 ms after a status other than 200.
    if (!durable) self.reply(frame_reply({}, self.version_, 503, "Service Unavailable"), "store failed");
    else self.reply(std::move(response), outcome);
  });
}

void Connection::put(const PutQuery& q) {
  auto& m = shared_.metrics;
  if (q.player == 0 || q.seq == 0 || q.game_id.empty()) {
    m.bad_requests++;
    reply(frame_reply({":sys15Por* Bad message request."}, version_), "bad put");
    return;
  }
  if (q.message.size() > kMaxMessageBytes) {
    m.refused_limit++;
    reply(frame_reply({":sys15Por* Message too long."}, version_), "message too long");
    return;
  }
  call<PutResult>([q, message = sanitize_message(q.message), &fair = shared_.fair](Backend& b) {
    PutResult r = b.put(q.game_id, q.game_code, q.player, q.seq, message);
    // Only what was taken keeps the game alive: refusals do not.
    if (r.kind == PutResult::Stored || r.kind == PutResult::Repeated) fair.game_active(q.game_id);
    return r;
  }, [seq = q.seq](Connection& self, PutResult r) { self.put_answered(seq, r); });
}

void Connection::put_answered(int seq, PutResult r) {
  auto& m = shared_.metrics;
  std::string ack = ":sys78put" + std::to_string(seq);
  switch (r.kind) {
    case PutResult::Stored: m.messages_stored++; reply_when_durable(r.ticket, frame_reply({ack}, version_), "stored"); return;
    case PutResult::Repeated: m.messages_repeated++; reply_when_durable(r.ticket, frame_reply({ack}, version_), "repeated"); return;
    case PutResult::BadCode: m.refused_code++; reply(frame_reply({":sys15Por* Unknown game or wrong game code."}, version_), "bad code"); return;
    case PutResult::OutOfOrder: m.bad_requests++; reply(frame_reply({":sys15Por* Message out of order."}, version_), "out of order"); return;
    case PutResult::TooMany: m.refused_limit++; reply(frame_reply({":sys15Por* Too many messages in this game."}, version_), "too many messages"); return;
    case PutResult::TooLong: m.refused_limit++; reply(frame_reply({":sys15Por* Message too long."}, version_), "message too long"); return;
    case PutResult::Full: m.refused_limit++; reply(frame_reply({":sys15Por* The Game Server is full. Try again later."}, version_), "memory budget reached"); return;
    case PutResult::Left: m.refused_limit++; reply(frame_reply({kLeftReply}, version_), "player has left"); return;
    // His seat's share is full of messages the others have not read: he posts again 300 ms later.
    case PutResult::Wait: m.refused_limit++; reply(frame_reply({}, version_, 503, "Service Unavailable"), "seat share full"); return;
    case PutResult::Invalid: break;
  }
  // The store is away (Redis): the game posts again 300 ms after a status other than 200.
  reply(frame_reply({}, version_, 503, "Service Unavailable"), "store unavailable");
}

void Connection::start_poll() {
  auto& m = shared_.metrics;
  if (get_.from == 0 || get_.me == 0 || get_.seq == 0 || get_.game_id.empty()) {
    m.bad_requests++;
    reply(frame_reply({":sys15Por* Bad poll request."}, version_), "bad get");
    return;
  }
  // Registered before looking, so that a message stored in between is not missed.
  key_ = wait_key(get_.game_id, get_.from);
  shared_.waits.add(key_, shared_from_this());
  state_ = State::Waiting;
  m.polls_waiting++;
  // The hold ends somewhere in its last fifth, so that polls that started together (a
  // relay's restart, a burst of replies) do not all come back together.
  thread_local std::minstd_rand jitter{std::random_device{}()};
  int hold = shared_.config.hold_ms;
  hold -= hold > 5 ? int(jitter() % unsigned(hold / 5 + 1)) : 0;
  arm_timer(hold, [](Connection& self) {
    if (self.state_ != State::Waiting) return;
    self.shared_.metrics.polls_empty++;
    self.stop_waiting();
    self.reply(frame_reply({}, self.version_), "empty");
  });
  poll();
}

void Connection::stop_waiting() {
  shared_.waits.remove(key_, this);
  shared_.metrics.polls_waiting--;
}

// Looks for the polled messages; a wake while a look is under way makes it look once more.
void Connection::poll() {
  if (looking_) {
    look_again_ = true;
    return;
  }
  looking_ = true;
  auto self = shared_from_this();
  bool queued = shared_.calls.run<GetResult>(
      socket_.get_executor(),
      [self](Backend& b) {
        const GetQuery& q = self->get_;
        return b.get(q.game_id, q.game_code, q.me, q.from, q.seq);
      },
      [self](GetResult r) {
        self->looking_ = false;
        if (self->state_ != State::Waiting) return;
        self->polled(std::move(r));
      });
  if (!queued) {
    looking_ = false;
    stop_waiting();
    busy(*this);
  }
}

void Connection::polled(GetResult r) {
  auto& m = shared_.metrics;
  if (r.kind == GetResult::Invalid) {
    // The store is away (Redis): the game asks again 300 ms after a status other than 200.
    stop_waiting();
    reply(frame_reply({}, version_, 503, "Service Unavailable"), "store unavailable");
    return;
  }
  if (r.kind == GetResult::BadCode) {
    stop_waiting();
    m.refused_code++;
    reply(frame_reply({":sys15Por* Unknown game or wrong game code."}, version_), "bad code");
    return;
  }
  if (r.kind == GetResult::Left) {
    stop_waiting();
    reply(frame_reply({kLeftReply}, version_), "player has left");
    return;
  }
  shared_.fair.game_active(get_.game_id);
  if (r.kind == GetResult::Nothing) {  // wait on
    if (look_again_) {
      look_again_ = false;
      poll();
    }
    return;
  }
  stop_waiting();
  m.polls_answered++;
  m.messages_delivered += r.messages.size();
  std::vector<std::string> lines;
  lines.reserve(r.messages.size());
  int seq = get_.seq;
  for (auto& message : r.messages) lines.push_back(":sys69get" + std::to_string(seq++) + ":sysNAR" + message);
  reply(frame_reply(lines, version_), std::to_string(r.messages.size()) + " message(s)");
}

void Connection::wake() {
  asio::post(socket_.get_executor(), [self = shared_from_this()] {
    if (self->state_ != State::Waiting) return;
    self->shared_.metrics.polls_woken++;
    // Registered again before looking, as at the start.
    self->shared_.waits.add(self->key_, self);
    self->poll();
  });
}

}  // namespace relay
