// The direct session's lobby: the host list and its commands (set as, disconnect), the seats and
// the server's approval that starts the game.
#include "net/DirectSession.h"

#include "net/DirectSessionPrivate.h"
#include "net/Messages.h"
#include "net/RollOffer.h"

namespace zokdorv::net {

using namespace session_private;

// Rows with equal text (ignoring case) go after the existing ones: with rows "a" and "c", a new
// "B" lands at index 1.
void DirectSession::InsertHostRow(const QString& text, qintptr handle) {
  // The list keeps its rows in text order as they are added; rewriting a row does not move it.
  int at = 0;
  while (at < hosts_.size() && QString::compare(hosts_[at].Text, text, Qt::CaseInsensitive) <= 0) ++at;
  hosts_.insert(at, HostRow{text, handle});
  emit hostListChanged();
}

void DirectSession::UpdateHostEntry(int connection, const std::string& entry) {
  // In Game Server play the entry goes to the Game Server's own list and no slot is touched.
  if (GameServerOn()) {
    gameServer->UpdateHostEntry(connection, entry);
    emit playersChanged();
    return;
  }
  if (connection < 0 || connection >= kSlots) return;
  // On the server, the first entry from a client slot marks it joined, and from then on
  // ConnectedPlayers counts it.
  const bool joins = server_ && connection >= 1 && connection <= 4 && !joinWatch_.HasJoined(connection);
  if (joins) joinWatch_.Joined(connection);
  const qintptr handle = slots_[connection]->SocketHandle();
  for (HostRow& row : hosts_) {
    if (row.Handle != handle) continue;
    // The entry is appended to the row whose socket handle matches; a second entry is appended
    // again and does not replace the first.
    row.Text += QLatin1Char(' ') + Q(entry);
    emit hostListChanged();
    emit playersChanged();
    break;
  }
  // The joiner now counts as a player.
  if (joins) PublishConnectedCount();
}

void DirectSession::DropPeer(int connection) {
  // Slot 0, the listening socket, is never dropped; the spare slot 5 is in range.
  if (connection < 1 || connection >= kSlots) return;
  // The seat is read before the slot is cleared, because the take-over at the end needs it.
  const int seat = seatOfSlot_[connection];
  const qintptr handle = slots_[connection]->SocketHandle();
  for (int i = 0; i < hosts_.size(); ++i) {
    // A socket without a handle (-1) removes no row.
    if (hosts_[i].Handle == handle && handle != -1) {
      hosts_.removeAt(i);
      emit hostListChanged();
      break;
    }
  }
  slots_[connection]->CloseSck();
  seatOfSlot_[connection] = -1;
  joinWatch_.Forget(connection);
  PublishConnectedCount();
  if (!server_) ShowConnectionTrouble(connection);
  // A player who leaves a game under way does not stop it: the computer plays his seat here.
  if (server_ && seat >= 0) TakeOverSeat(seat);
}

// Row order is seat order at approval, so swapping two rows swaps their seats.
void DirectSession::SetAs(int k, int selectedRow) {
  if (k < 0 || k >= hosts_.size() || selectedRow < 0 || selectedRow >= hosts_.size()) return;
  std::swap(hosts_[k], hosts_[selectedRow]);
  emit hostListChanged();
}

void DirectSession::DisconnectRows(const QList<int>& selectedRows) {
  for (int j = 1; j <= 4; ++j) {
    Socket* slot = slots_[j];
    if (slot->State() != Socket::kConnected) continue;
    QString rowText;
    bool selected = false;
    for (int row : selectedRows)
      if (row >= 0 && row < hosts_.size() && hosts_[row].Handle == slot->SocketHandle()) {
        selected = true;
        rowText = hosts_[row].Text;
      }
    if (!selected) continue;
    const bool english = NoticeEnglish();
    SendToPeer(j, name_ + Text(TextId::KickNotice, english));
    const QString notice = name_ + Text(TextId::PlayerDisconnectedStart, english) + rowText +
                           Text(TextId::PlayerDisconnectedEnd, english);
    PumpEvents();
    DropPeer(j);
    SendToAll(notice);
  }
}

// Only client slots 1..4 have a seat; -1 means the slot has none yet.
int DirectSession::SeatOfConnection(int connection) const {
  if (connection < 1 || connection > 4) return -1;
  return seatOfSlot_[connection];
}

std::string DirectSession::RemoteAddress(int connection) const {
  if (connection < 0 || connection >= kSlots) return {};
  return Std(slots_[connection]->RemoteHostIP());
}

// --- Lobby and approval ---------------------------------------------------------------------

void DirectSession::ShowLobby() {
  panel_.ProgressVisible = false;
  panel_.AddressFramesVisible = false;
  emit layoutWanted(true);
  if (server_) {
    panel_.LobbyVisible = true;
    panel_.Instructions = T(TextId::SetOptionsAndPlayers);
  } else {
    panel_.LobbyVisible = false;
    game_.State().Controls.RollButtonVisible = false;
    panel_.Instructions = T(TextId::WaitingForApproval);
  }
  Changed();
}

void DirectSession::Approve() {
  GameState& s = game_.State();
  // Nothing of an earlier game may start this one.
  ForgetPlay();
  const bool gameServerOn = GameServerOn();
  // Connections that never said who they are get no seat; the game turns callers away anyway.
  for (int c = 1; c <= 4 && !gameServerOn; ++c)
    if (slots_[c]->State() == Socket::kConnected && !joinWatch_.HasJoined(c)) DropPeer(c);
  // The Game Server keeps the number of players of the options.
  const int players = gameServerOn ? s.PlayerCount : kolikospojen();
  // The listening socket's handle marks the local machine's own row, the "server:" row made in
  // OnConnect.
  const qintptr listening = slots_[0]->SocketHandle();
  const int connected = ConnectedPlayers();
  seatOfSlot_.fill(-1);
  // The Game Server hands out seats itself; if it cannot, approval stops here, after the old play
  // was already forgotten.
  if (gameServerOn && !gameServer->AssignSeats()) return;
  // A row's index among the first five is its seat: with rows client, server, client2 the local
  // seat is 1. Each connected client gets one seat message per row j, every one carrying its own
  // seat i, the count and row j's text.
  for (int i = 0; i < 5 && i < hosts_.size() && !gameServerOn; ++i) {
    if (hosts_[i].Text.trimmed().isEmpty()) continue;
    if (hosts_[i].Handle == listening) {
      s.Network.LocalSeat = i;
      for (int j = 0; j < 5; ++j) s.Network.PlayerRows[j] = j < hosts_.size() ? Std(hosts_[j].Text) : std::string();
    }
    for (int c = 1; c <= 4; ++c) {
      if (slots_[c]->SocketHandle() != hosts_[i].Handle || slots_[c]->State() != Socket::kConnected) continue;
      seatOfSlot_[c] = i;
      for (int j = 0; j < 5; ++j)
        if (slots_[c]->State() == Socket::kConnected)
          SendToPeer(c, Q(ComposeSeat(i, j, connected, j < hosts_.size() ? Std(hosts_[j].Text) : std::string())));
    }
  }
  OptionsMessage options;
  options.FiveDice = s.DiceOption[0];
  options.ExtraThrow = s.ExtraThrowOption[0];
  for (int c = 0; c < kColumns; ++c) options.Columns[c] = s.ColumnDefined[c];
  // A row counts as switched off when its state is 1.
  for (int k = 0; k < kRows; ++k) options.RowOff[k] = s.RowState[k] == 1;

  game_.SelectPlayerCount(players);
  Interpreter::ApplyPlayerRows(s);
  if (!s.TestModeActive || s.GameOver) game_.UpdateHotList();
  if (gameServerOn)
    gameServer->QueueMessage(Q(ComposeOptions(options)));
  else
    for (int c = 1; c <= 4; ++c)
      if (slots_[c]->State() == Socket::kConnected) SendToPeer(c, Q(ComposeOptions(options)));

  ControlState& controls = s.Controls;
  s.TableEditable = false;
  controls.ReloadConfigEnabled = false;
  controls.BestResultsEnabled = false;
  controls.TestingMenuEnabled = false;
  controls.DorvTypeMenuEnabled = false;
  // With the current player at PlayerCount, the next turn is seat PlayerCount % PlayerCount = 0,
  // the seat the roll offer is decided for.
  s.CurrentPlayer = s.PlayerCount;
  controls.RollButtonVisible = !s.GameOver && RollOfferRule(s, 0);
  // A hidden panel is what marks direct play as past its approval.
  panel_.Visible = false;
  controls.HotListVisible = false;
  controls.PlayersFrameVisible = true;
  SyncNetworkState();
  Changed();
  game_.View().ControlsChanged();
  if (gameServerOn) gameServer->Approved();
}

// A client hides its panel once the server's seats or options have been applied.
void DirectSession::SeatsComplete() {
  panel_.Visible = false;
  if (GameServerOn()) gameServer->SeatsComplete();
  SyncNetworkState();
  Changed();
}

void DirectSession::OptionsApplied() {
  panel_.Visible = false;
  if (GameServerOn()) gameServer->OptionsApplied();
  SyncNetworkState();
  Changed();
}

}  // namespace zokdorv::net
