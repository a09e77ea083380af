// InterpretMessages: applies received message batches to the game; asks its session for the rest.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "engine/Game.h"
#include "net/Messages.h"

namespace zokdorv::net {

// What the interpreter needs that is not game state: the session's connections, host list,
// status and chat, and the window's panels. Every default does nothing.
class SessionHooks {
 public:
  virtual ~SessionHooks() = default;

  virtual bool IsServer() const { return false; }
  // The network panel or the Game Server waiting panel covers the sheet.
  virtual bool PanelShowing() const { return false; }
  virtual bool ShowIpInChat() const { return false; }
  virtual std::string RemoteAddress(int /*connection*/) const { return {}; }
  // The seat a connection plays on the server, -1 when it has none (before approval).
  virtual int SeatOfConnection(int /*connection*/) const { return -1; }
  // The server takes one join from each connection.
  virtual bool JoinAllowed(int /*connection*/) const { return true; }

  virtual void AppendChat(const std::string& /*line*/) {}
  virtual void DropPeer(int /*connection*/) {}
  virtual void UpdateHostEntry(int /*connection*/, const std::string& /*entry*/) {}
  // The player count published by the server, as its text.
  virtual void ShowPlayerCount(const std::string& /*countText*/) {}
  // A join on the server: the local chat line and the notice to everyone.
  virtual void AnnounceJoin(int /*connection*/, const std::string& /*name*/) {}
  // Sends the segment on to every other connection (the server's relay); `quit` publishes the
  // new player count first.
  virtual void Relay(int /*sender*/, const std::string& /*segment*/, bool /*quit*/) {}
  virtual void NewGameReset() {}
  // The fifth seat message set up the players; the options message locked the table. Both hide
  // the network panel.
  virtual void SeatsComplete() {}
  virtual void OptionsApplied() {}
  // Game Server play: a received quit ends it without posting our own quit.
  virtual void GameServerQuit() {}
  // Game Server play: this machine's player number on the relay (1..5), 0 otherwise.
  virtual int GameServerPlayerNumber() const { return 0; }
  // A throw message was applied, or a computer's roll that followed its write arrived after the
  // next turn began (for the trace).
  virtual void ThrowMirrored(const ThrowMessage& /*message*/) {}
  virtual void PumpEvents() {}
};

class Interpreter {
 public:
  Interpreter(Game& game, SessionHooks& hooks) : game_(game), hooks_(hooks) {}

  // `sender`: the connection that delivered the batch (1..4 on the server, 1 on a client), or
  // the sending Game Server player's number minus 1.
  void InterpretMessages(int sender, std::string_view batch);

  // Names and types of the seats from the received host-list rows.
  static void ApplyPlayerRows(GameState& s);

  // A chat line as a received one shows: with the sender's address when the chat shows them.
  void ShowChatLine(int sender, const std::string& segment);

  // Segments of one player wait at most this many behind a throw that came before its turn;
  // past it the oldest is handled as it stands (and dropped if still early).
  static constexpr std::size_t kMaxHeldPerPlayer = 64;
  // For the tests: segments waiting for their turn.
  std::size_t HeldSegments() const;
  // A new game or a new play: what waited for a turn of the old one, and its last writes, go.
  void ForgetTurns();
  // This machine sent a roll of `seat` (0-based): it counts for the trailing rolls as a received one.
  void RollSent(int seat) { ForgetTrailingRollsBefore(seat); }

 private:
  enum class Outcome { Done, Waits };
  // Early: a throw of a player whose turn has not come here yet.
  enum class ThrowVerdict { Applied, Dropped, Early };

  // A throw can arrive before the messages it answered: on the Game Server every player's
  // messages come through a queue of their own (the previous writer's write, the server's
  // start), and in direct play the server's own roll can overtake a write it still relays. Such
  // a throw, and what its player sent after it, waits in held_ until the game reaches its turn.
  void Receive(int sender, const std::string& segment);
  void ReleaseHeld();
  // The queue a segment waits in when it must: the sending player's on the Game Server, the
  // throwing player's in direct play (one connection carries everybody's messages there).
  using HeldQueueType = std::deque<std::pair<int, std::string>>;  // sender, segment
  HeldQueueType* HeldQueue(int sender, const std::string& segment);
  Outcome HandleSegment(int sender, const std::string& segment, bool mayWait);
  ThrowVerdict ApplyThrow(int sender, const ThrowMessage& m);
  void ForgetTrailingRollsBefore(int seat);
  void ApplySeat(const SeatMessage& m);
  void ApplyOptions(const OptionsMessage& m);

  // A computer sends the roll of its last throw after its write; that roll may arrive once the
  // next turn is under way, and must not start a turn of its own then. Only a computer's write
  // is kept: a person sends no such roll, and his next roll is a turn of its own.
  struct LastWrite {
    bool Valid = false;
    int ThrowNumber = 0;
    std::array<int, kMaxDice> Dice{};
  };

  Game& game_;
  SessionHooks& hooks_;
  std::array<HeldQueueType, kPlayerSlots> held_;
  bool releasing_ = false;
  std::uint64_t forgotten_ = 0;  // how often ForgetTurns emptied the queues
  std::array<LastWrite, kPlayerSlots + 1> lastWrite_{};
};

}  // namespace zokdorv::net
