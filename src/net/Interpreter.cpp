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
  // The segments are copied out first: a nested batch may run while this one waits on a send.
  for (const std::string& segment : SplitBatch(batch)) HandleSegment(sender, ShowableText(segment));
}

void Interpreter::HandleSegment(int sender, const std::string& segment) {
  GameState& s = game_.State();
  const std::string t = TrimSpaces(segment);
  const bool gameServer = s.Network.NetworkMode == 2;
  const bool fromClient = hooks_.IsServer() && !gameServer;

  // Player count, seats, options and new game are the server's alone, and a client joins once:
  // from a client such messages are neither applied nor passed on.
  if (fromClient && (Contains(segment, kNewGameTag) || Contains(segment, kSeatTag) ||
                     Contains(segment, kOptionsTag) || Contains(segment, kCountTag) ||
                     (Contains(segment, kJoinTag) && !hooks_.JoinAllowed(sender))))
    return;

  const bool quit = t.ends_with(":quit");
  if (!IsSystemMessage(segment)) {
    const std::string prefix =
        hooks_.ShowIpInChat() ? std::string("[") + hooks_.RemoteAddress(sender) + std::string("] ") : std::string();
    hooks_.AppendChat(prefix + segment);
    if (!gameServer && hooks_.IsServer() && quit) hooks_.DropPeer(sender);
    if (gameServer && quit) hooks_.GameServerQuit();
  }

  if (Contains(segment, kNewGameTag)) hooks_.NewGameReset();

  if (Contains(segment, kThrowTag) && !hooks_.PanelShowing()) {
    const auto m = ParseThrow(segment);
    if (!m || !ApplyThrow(sender, *m)) return;  // a forged, broken or stale throw goes no further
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
}

bool Interpreter::ApplyThrow(int sender, const ThrowMessage& m) {
  GameState& s = game_.State();
  const int player = m.Player + 1;
  if (player > s.PlayerCount || m.ThrowNumber > s.ThrowsPerTurn) return false;
  // Only the player on turn throws, or the next one once the turn is written (or before the
  // first throw): a roll that arrives late (relays interleave while sends wait) would otherwise
  // take the turn back. A turn has one write.
  const bool sameTurn = s.ThrowNumber > 0 && player == s.CurrentPlayer;
  const bool nextTurn = (s.TurnWritten || s.ThrowNumber == 0) && m.Player == s.CurrentPlayer % s.PlayerCount;
  if (!sameTurn && !nextTurn) return false;
  if (m.Write && sameTurn && s.TurnWritten) return false;
  // On the server a client speaks only for its own seat.
  if (hooks_.IsServer() && s.Network.NetworkMode != 2 && hooks_.SeatOfConnection(sender) != m.Player) return false;
  if (m.Write) {
    // Only a field the writer could have chosen: open on its sheet and not yet written.
    game_.ComputeOpenFields();
    const ScoreSheet& sheet = s.Sheet(player);
    if (sheet.FieldWritten[m.Field] || !sheet.FieldOpen[m.Field]) return false;
    // Only the value the dice give: this machine mirrored them. After a later roll of the same
    // turn the writer's announcement is known here too.
    const bool announcementKnown = sameTurn && s.ThrowNumber >= 2;
    if (!WriteValueFits(s, player, m.Dice, m.Field, m.Value, announcementKnown)) return false;
  }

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
  return true;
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
  c.ReloadConfigEnabled = false;
  c.BestResultsEnabled = false;
  c.TestingMenuEnabled = false;
  hooks_.OptionsApplied();
  game_.View().ControlsChanged();
}

}  // namespace zokdorv::net
