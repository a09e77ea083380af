// One connection of the relay's HTTP side, one request on it as the game sends them: read
// within the request timeout, routed, answered, then closed once the game has sent all it
// will. The HTTP layer (reading, routing, the operator's pages, writing the reply) is in
// connection.cpp; the game's requests (session, post, poll) are in game_requests.cpp.
#pragma once

#include "backend.hpp"
#include "client_address.hpp"
#include "fair_share.hpp"
#include "protocol.hpp"
#include "server_state.hpp"

#include <utility>  // Boost 1.74 asio uses std::exchange without it under C++20
#include <boost/asio.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace relay {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // How the server let the connection in.
  struct Entry {
    AddressKey key;               // the peer's
    Admission::Class cls;         // counted in the admission as this
    bool counted;                 // counted in the fair share of key
    bool capped;                  // as open_connection was told
    std::string_view refusal;     // for a Probation connection that is no seat
    bool metrics_port;            // accepted on the --metrics-listen listener
  };
  Connection(boost::asio::ip::tcp::socket socket, ServerState& shared, const Address& peer, const Entry& entry);
  ~Connection();

  void start();
  // A message of the polled player was stored: look again (on this connection's own thread).
  void wake();

 private:
  enum class State { Reading, Calling, Storing, Waiting, Writing, Draining, Closed };

  template <class F>
  void arm_timer(int ms, F f) {
    ++timer_generation_;
    timer_.expires_after(std::chrono::milliseconds(ms));
    timer_.async_wait([self = shared_from_this(), gen = timer_generation_, f](boost::system::error_code ec) {
      if (ec || gen != self->timer_generation_) return;
      f(*self);
    });
  }

  // The HTTP layer (connection.cpp).
  void read();
  void handle();
  bool is_seat_request(Route route) const;
  bool admit_client(bool seat);
  // A refusal the game shows: a session request gets it with 200 (the game never repeats one),
  // anything else with status (the game repeats it 300 ms later).
  void refuse(std::string_view text, std::string_view outcome, int status = 503,
              std::string_view reason = "Service Unavailable");
  bool metrics_allowed(Route route) const;
  std::vector<std::string> directory_lines() const;
  void health();
  void metrics();
  std::string metrics_page(const Counts& counts) const;
  void reply(std::string response, std::string_view outcome);
  void drain();
  void drain_read();
  void log(std::string_view what, std::string_view detail);
  void close();
  static void busy(Connection& self);

  // Calls the backend (on the backend's threads when it may block) and goes on with then(result)
  // on this connection's thread, unless the connection was closed meanwhile. When the call is
  // refused (the store is away or its queue full), refused runs instead: by default a 503,
  // which the game repeats 300 ms later.
  template <class R, class Work, class Then>
  void call(Work work, Then then, void (*refused)(Connection&) = &Connection::busy) {
    state_ = State::Calling;
    if (!shared_.calls.in_place()) arm_timer(10000, [](Connection& self) { self.close(); });
    bool queued = shared_.calls.run<R>(socket_.get_executor(), std::move(work),
                                       [self = shared_from_this(), then = std::move(then)](R r) mutable {
                                         if (self->state_ != State::Calling) return;
                                         then(*self, std::move(r));
                                       });
    if (!queued) refused(*this);
  }

  // settled(durable) runs as soon as the store has decided (on its thread, even when this
  // connection is gone); then(self, durable) afterwards on this connection's thread, while the
  // connection still waits.
  template <class Settled, class Then>
  void when_durable(Ticket ticket, Settled settled, Then then) {
    state_ = State::Storing;
    arm_timer(10000, [](Connection& self) { self.close(); });
    shared_.backend.after_durable(ticket, [self = shared_from_this(), settled = std::move(settled),
                                           then = std::move(then)](bool durable) mutable {
      settled(durable);
      boost::asio::post(self->socket_.get_executor(), [self, then = std::move(then), durable]() mutable {
        if (self->state_ != State::Storing) return;
        then(*self, durable);
      });
    });
  }

  // The game's requests (game_requests.cpp).
  void session(const std::string& action);
  void session_answered(const std::string& action, SessionKind kind, const SessionResult& r);
  void reply_when_durable(Ticket ticket, std::string response, std::string outcome);
  void put(const PutQuery& q);
  void put_answered(int seq, PutResult r);
  void start_poll();
  void stop_waiting();
  void poll();
  void polled(GetResult r);

  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer timer_;
  ServerState& shared_;
  Address client_;  // the peer, then the client a trusted proxy names
  AddressKey fair_key_;  // whose fair share this connection counts in
  Entry entry_;
  State state_ = State::Reading;
  std::uint64_t timer_generation_ = 0;
  std::array<char, 1024> buffer_{};  // a game's request fits; every open connection has one
  RequestReader reader_;
  unsigned version_ = 10;
  Params params_;
  GetQuery get_;
  bool looking_ = false, look_again_ = false;
  int reserved_players_ = 0;  // the game a session reserved at the door, if any
  std::string key_;
  std::string response_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace relay
