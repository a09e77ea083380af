// InterpretMessages: applies received message batches to the game; asks its session for the rest.
#include "net/Interpreter.h"

#include "engine/Fields.h"
#include "engine/WriteCheck.h"
#include "net/RollOffer.h"

namespace zokdorv::net {
namespace {

bool Contains(std::string_view segment, std::string_view tag) { return segment.find(tag) != std::string_view::npos; }

// Seats and options come before a game's first throw; arriving later they would change the
// player count or the table under fields already written.
bool GameUnderWay(const GameState& s) { return s.ThrowNumber > 0 || s.FieldsWritten > 0; }

}  // namespace

void Interpreter::InterpretMessages(int sender, std::string_view batch) {
  for (const std::string& segment : SplitBatch(batch)) Receive(sender, ShowableText(segment));
}

Interpreter::HeldQueueType* Interpreter::HeldQueue(int sender, const std::string& segment) {
  if (game_.State().Network.NetworkMode == 2) {
    if (sender < 0 || sender >= kPlayerSlots) return nullptr;
    return &held_[static_cast<std::size_t>(sender)];
  }
  if (!Contains(segment, kThrowTag)) return nullptr;
  const auto m = ParseThrow(segment);
  if (!m || m->Player < 0 || m->Player >= kPlayerSlots) return nullptr;
  return &held_[static_cast<std::size_t>(m->Player)];
}

std::size_t Interpreter::HeldSegments() const {
  std::size_t n = 0;
  for (const auto& queue : held_) n += queue.size();
  return n;
}

void Interpreter::ForgetTurns() {
  ++forgotten_;
  for (auto& queue : held_) queue.clear();
  lastWrite_.fill({});
}

void Interpreter::ShowChatLine(int sender, const std::string& segment) {
  const std::string prefix =
      hooks_.ShowIpInChat() ? std::string("[") + hooks_.RemoteAddress(sender) + std::string("] ") : std::string();
  hooks_.AppendChat(prefix + segment);
}

void Interpreter::Receive(int sender, const std::string& segment) {
  HeldQueueType* queue = HeldQueue(sender, segment);
  if (queue && !queue->empty()) {
    // A player's segments keep their order behind a waiting one.
    if (queue->size() >= kMaxHeldPerPlayer && !releasing_) {
      const auto [from, oldest] = queue->front();
      queue->pop_front();
      HandleSegment(from, oldest, false);
    }
    queue->emplace_back(sender, segment);
    ReleaseHeld();
    return;
  }
  if (HandleSegment(sender, segment, queue != nullptr) == Outcome::Waits) {
    queue->emplace_back(sender, segment);
    return;
  }
  ReleaseHeld();
}

void Interpreter::ReleaseHeld() {
  if (releasing_ || HeldSegments() == 0) return;
  releasing_ = true;
  for (bool progress = true; progress;) {
    progress = false;
    for (auto& queue : held_) {
      while (!queue.empty()) {
        const auto [from, head] = queue.front();
        const std::uint64_t generation = forgotten_;
        const Outcome outcome = HandleSegment(from, head, true);
        // A new game inside it emptied every queue: there is no head to take off any more.
        if (forgotten_ != generation) {
          progress = true;
          break;
        }
        if (outcome == Outcome::Waits) break;
        queue.pop_front();
        progress = true;
      }
    }
  }
  releasing_ = false;
}

Interpreter::Outcome Interpreter::HandleSegment(int sender, const std::string& segment, bool mayWait) {
  GameState& s = game_.State();
  const std::string t = TrimSpaces(segment);
  const bool gameServer = s.Network.NetworkMode == 2;
  const bool fromClient = hooks_.IsServer() && !gameServer;

  // Player count, seats, options and new game are the server's alone, and a client joins once:
  // from a client such messages are neither applied nor passed on.
  if (fromClient && (Contains(segment, kNewGameTag) || Contains(segment, kSeatTag) ||
                     Contains(segment, kOptionsTag) || Contains(segment, kCountTag) ||
                     (Contains(segment, kJoinTag) && !hooks_.JoinAllowed(sender))))
    return Outcome::Done;

  const bool quit = t.ends_with(":quit");
  if (!IsSystemMessage(segment)) {
    ShowChatLine(sender, segment);
    if (!gameServer && hooks_.IsServer() && quit) hooks_.DropPeer(sender);
    if (gameServer && quit) hooks_.GameServerQuit();
  }

  if (Contains(segment, kNewGameTag)) {
    ForgetTurns();
    hooks_.NewGameReset();
  }

  if (Contains(segment, kThrowTag)) {
    // Before this machine's game has started, a throw waits for it on the Game Server; in
    // direct play the panel shows only between games, and a throw then is ignored.
    if (hooks_.PanelShowing()) {
      if (mayWait && gameServer && ParseThrow(segment)) return Outcome::Waits;
    } else {
      const auto m = ParseThrow(segment);
      const ThrowVerdict verdict = m ? ApplyThrow(sender, *m) : ThrowVerdict::Dropped;
      if (verdict == ThrowVerdict::Early && mayWait) return Outcome::Waits;
      if (verdict != ThrowVerdict::Applied) return Outcome::Done;  // a forged, broken or stale throw goes no further
    }
  }

  if (Contains(segment, kSeatTag))
    if (const auto m = ParseSeat(segment)) ApplySeat(*m);

  if (Contains(segment, kOptionsTag))
    if (const auto m = ParseOptions(segment)) ApplyOptions(*m);

  if (Contains(segment, kCountTag) && !gameServer)
    if (const auto text = ParseCountText(segment)) hooks_.ShowPlayerCount(*text);

  if (Contains(segment, kJoinTag)) {
    if (const auto m = ParseJoin(segment)) {
      hooks_.UpdateHostEntry(sender, m->Entry);
      if (hooks_.IsServer()) hooks_.AnnounceJoin(sender, m->Name);
    }
  }

  hooks_.PumpEvents();
  if (!gameServer) hooks_.Relay(sender, segment, quit);
  return Outcome::Done;
}

Interpreter::ThrowVerdict Interpreter::ApplyThrow(int sender, const ThrowMessage& m) {
  GameState& s = game_.State();
  const int player = m.Player + 1;
  if (player > s.PlayerCount || m.ThrowNumber > s.ThrowsPerTurn) return ThrowVerdict::Dropped;
  // Only the player on turn throws, or the next one once the turn is written (or before the
  // first throw): a roll that arrives late (relays interleave while sends wait) would otherwise
  // take the turn back. A turn has one write.
  const bool sameTurn = s.ThrowNumber > 0 && player == s.CurrentPlayer;
  const bool nextTurn = (s.TurnWritten || s.ThrowNumber == 0) && m.Player == s.CurrentPlayer % s.PlayerCount;
  // No throw of a game counts before its options: they may change the dice and the table.
  if (s.Network.OptionsAwaited) return ThrowVerdict::Early;
  LastWrite& last = lastWrite_[static_cast<std::size_t>(player)];
  if (!m.Write) {
    const bool trailing = last.Valid && last.ThrowNumber == m.ThrowNumber && last.Dice == m.Dice;
    last.Valid = false;
    if (trailing && !sameTurn) {
      hooks_.ThrowMirrored(m);  // its announcement was made all the same
      return ThrowVerdict::Dropped;
    }
  }
  if (!sameTurn && !nextTurn) return ThrowVerdict::Early;
  if (m.Write && sameTurn && s.TurnWritten) return ThrowVerdict::Dropped;
  // On the server a client speaks only for its own seat.
  if (hooks_.IsServer() && s.Network.NetworkMode != 2 && hooks_.SeatOfConnection(sender) != m.Player)
    return ThrowVerdict::Dropped;
  if (m.Write) {
    // Only a field the writer could have chosen: open on its sheet and not yet written.
    game_.ComputeOpenFields();
    const ScoreSheet& sheet = s.Sheet(player);
    if (sheet.FieldWritten[m.Field] || !sheet.FieldOpen[m.Field]) return ThrowVerdict::Dropped;
    // Only the value the dice give: this machine mirrored them. After a later roll of the same
    // turn the writer's announcement is known here too.
    const bool announcementKnown = sameTurn && s.ThrowNumber >= 2;
    if (!WriteValueFits(s, player, m.Dice, m.Field, m.Value, announcementKnown)) return ThrowVerdict::Dropped;
    // A person sends no roll after his write. On the Game Server every seat is joined as a
    // person, so there any writer may be a computer.
    if (s.Network.NetworkMode == 2 || s.Type(player) == 'C') last = {true, m.ThrowNumber, m.Dice};
  }

  if (!m.Write) ForgetTrailingRollsBefore(m.Player);
  ControlState& c = s.Controls;
  // The first roll of a turn starts it here as it did on the roller's machine; the roll that
  // follows an early write of the same turn leaves the write standing.
  if (!m.Write && nextTurn) s.TurnWritten = false;
  // The roller's announcement stands here too, so that a machine that takes the seat over
  // (everyone else gone) goes on with it, not with an old one of its own.
  if (!m.Write && m.Length > 25) s.AnnouncedField = m.Field;
  s.ThrowNumber = m.ThrowNumber;
  s.CurrentPlayer = player;
  c.ViewMenusEnabled = true;
  c.PlayersFrameVisible = false;
  c.HotListVisible = true;
  if (s.ThrowNumber == 1) {
    s.ComputerTarget = kNoField;
    game_.RefreshTable();
  }
  for (int d = 0; d < kMaxDice; ++d) {
    s.Dice[d] = m.Dice[d];
    s.Held[d] = static_cast<std::uint8_t>(m.Held[d]);
  }
  if (!s.TestModeActive || s.GameOver) game_.ShowDice();
  if (!m.Write && m.Length > 25 && s.ShownPlayer == s.CurrentPlayer && m.Field != kNoField)
    game_.PaintField(m.Field, s.Sheet(player).FieldWritten[m.Field] ? kColourJustWritten : kColourAnnounced);
  hooks_.ThrowMirrored(m);
  if (m.Write) {
    s.EvalValue = static_cast<std::int16_t>(m.Value);
    s.TurnWritten = true;
    game_.WriteField(m.Field, false);
    // A finished game offers no roll, whoever is left.
    c.RollButtonVisible = !s.GameOver && RollOfferRule(s, s.CurrentPlayer % s.PlayerCount);
  } else {
    game_.PlaySound(kSoundDiceThrown);
  }
  game_.View().ControlsChanged();
  return ThrowVerdict::Applied;
}

void Interpreter::ForgetTrailingRollsBefore(int seat) {
  // A writer's own roll follows his write before the turn after next: once a third player rolls,
  // a roll of the writer's with the same dice is a turn of his own. Not on the Game Server: each
  // player's messages come through a queue of their own, so a computer's last roll may arrive
  // after any number of the others' rolls; there only the writer's next throw ends the record.
  const int count = game_.State().PlayerCount;
  if (count < 1 || game_.State().Network.NetworkMode == 2) return;
  for (int writer = 0; writer < count && writer < kPlayerSlots; ++writer)
    if (writer != seat && (writer + 1) % count != seat) lastWrite_[static_cast<std::size_t>(writer + 1)].Valid = false;
}

void Interpreter::ApplySeat(const SeatMessage& m) {
  GameState& s = game_.State();
  NetworkState& n = s.Network;
  if (GameUnderWay(s)) return;
  // On the Game Server every player reads all five messages; each names the seat of one player
  // number, and only the message of our own number gives our seat.
  const bool ours = s.Network.NetworkMode != 2 || hooks_.GameServerPlayerNumber() == m.Row + 1;
  if (ours) {
    if (m.Seat >= m.PlayerCount) return;  // a seat outside the game it announces
    n.LocalSeat = m.Seat;
    s.Controls.RollButtonVisible = !s.GameOver && RollOfferRule(s, 0);
  } else {
    s.Controls.RollButtonVisible = false;
  }
  ++n.SeatMessageCount;
  // The options follow the fifth seat message; until they are applied nobody here throws.
  if (n.SeatMessageCount >= 5 && !hooks_.IsServer()) {
    n.OptionsAwaited = true;
    s.Controls.RollButtonVisible = false;
  }
  // Row 9 stands for a row beyond the host list: it counts and carries nothing.
  if (m.Row < kPlayerSlots) n.PlayerRows[m.Row] = m.RowText;
  if (n.SeatMessageCount >= 5) {
    n.SeatMessageCount = 0;
    game_.SelectPlayerCount(m.PlayerCount);
    s.CurrentPlayer = s.PlayerCount;
    ApplyPlayerRows(s);
    if (!s.TestModeActive || s.GameOver) game_.UpdateHotList();
    hooks_.SeatsComplete();
  }
  game_.View().ControlsChanged();
}

void Interpreter::ApplyPlayerRows(GameState& s) {
  for (int i = 0; i < s.PlayerCount && i < kPlayerSlots; ++i) {
    const std::string& row = s.Network.PlayerRows[i];
    const std::size_t space = row.find(' ');
    if (space == std::string::npos || space + 1 >= row.size()) continue;
    const char type = row[space + 1];
    if (type != 'H' && type != 'C') continue;
    s.Players[i].Type = type;
    s.Players[i].Name = ClampCharacters(std::string_view(row).substr(space + 2), kNameLength);
  }
}

void Interpreter::ApplyOptions(const OptionsMessage& m) {
  GameState& s = game_.State();
  if (GameUnderWay(s)) return;
  game_.SetDiceOption(m.FiveDice ? 0 : 1);
  game_.SetExtraThrowOption(m.ExtraThrow ? 0 : 1);
  for (int c = 0; c < kColumns; ++c) s.ColumnDefined[c] = m.Columns[c];
  for (int k = 0; k < kRows; ++k) s.RowState[k] = m.RowOff[k] ? 1 : 0;
  game_.RefreshTable();
  s.TableEditable = false;
  ControlState& c = s.Controls;
  if (s.Network.OptionsAwaited) {
    s.Network.OptionsAwaited = false;
    c.RollButtonVisible = !s.GameOver && RollOfferRule(s, 0);
  }
  c.ReloadConfigEnabled = false;
  c.BestResultsEnabled = false;
  c.TestingMenuEnabled = false;
  hooks_.OptionsApplied();
  game_.View().ControlsChanged();
}

}  // namespace zokdorv::net
