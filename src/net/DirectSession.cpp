// DirectSession: the server and client roles of direct play and their six connection slots: the
// connections' events, the count of players, the status and leaving. The set-up panel, the lobby,
// sending, the chat and the router wait have files of their own.
#include "net/DirectSession.h"

#include <QCoreApplication>
#include <QThread>

#include "net/DirectSessionPrivate.h"
#include "net/Messages.h"
#include "net/RollOffer.h"

namespace zokdorv::net {

using namespace session_private;

DirectSession::DirectSession(Game& game, QObject* parent)
    : QObject(parent), game_(game), interpreter_(game, *this) {
  seatOfSlot_.fill(-1);
  readQueued_.fill(kNoRead);
  for (int k = 0; k < kSlots; ++k) {
    auto* socket = new Socket(this);
    slots_[k] = socket;
    // Every event of a connection waits its turn in the inbox; only the completion of a send,
    // which ends a wait and changes no game state, counts at once.
    connect(socket, &Socket::ConnectEvent, this, [this, k] { PostSlotEvent(k, [this, k] { OnConnect(k); }); });
    connect(socket, &Socket::DataArrival, this, [this, k](int) { DataArrived(k); });
    connect(socket, &Socket::CloseSckEvent, this, [this, k] { PostSlotEvent(k, [this, k] { OnClose(k); }); });
    connect(socket, &Socket::ErrorEvent, this, [this, k](int, const QString&, const QString&) {
      PostSlotEvent(k, [this, k] { OnError(k); });
    });
    connect(socket, &Socket::SendComplete, this, [this] { sendComplete_ = true; });
  }
  connect(slots_[0], &Socket::ConnectionRequest, this, &DirectSession::OnConnectionRequest);
  connect(&joinWatch_, &JoinWatch::silent, this, [this](int slot) {
    PostSlotEvent(slot, [this, slot] {
      if (server_ && slots_[slot]->State() == Socket::kConnected) DropPeer(slot);
    });
  });
}

void DirectSession::PostSlotEvent(int k, std::function<void()> handler) {
  const quint64 generation = slots_[k]->Generation();
  inbox_.Post(0, [this, k, generation, run = std::move(handler)] {
    // The connection was closed since (its slot may hold another one now): its events are gone
    // with it.
    if (slots_[k]->Generation() == generation) run();
  });
}

void DirectSession::DataArrived(int k) {
  Socket* socket = slots_[k];
  // Nobody sends this much without a message end: a broken or hostile peer, dropped in its
  // turn (the socket reads no further meanwhile).
  QByteArray peeked;
  if (socket->PeekData(peeked) != 0) return;
  if (peeked.size() - (peeked.lastIndexOf('|') + 1) > kMaxUnframedBytes) {
    PostSlotEvent(k, [this, k] {
      if (server_) {
        DropPeer(k);
      } else {
        slots_[k]->CloseSck();
        ShowConnectionTrouble(k);
      }
    });
    return;
  }
  // One waiting read per connection: it takes everything complete that arrived until its turn.
  const quint64 generation = socket->Generation();
  if (readQueued_[k] == generation) return;
  readQueued_[k] = generation;
  inbox_.Post(0, [this, k, generation] {
    if (readQueued_[k] == generation) readQueued_[k] = kNoRead;
    if (slots_[k]->Generation() == generation) OnDataArrival(k);
  });
}

void DirectSession::ForgetPlay() { interpreter_.ForgetTurns(); }

void DirectSession::CloseDirectSockets() {
  for (int k = 0; k < kSlots; ++k) {
    slots_[k]->CloseSck();
    seatOfSlot_[k] = -1;
  }
  for (int j = 1; j <= 4; ++j) joinWatch_.Forget(j);
  if (gatewayMapper) gatewayMapper->CloseSocket();
}

DirectSession::~DirectSession() {
  for (Socket* socket : slots_) {
    socket->blockSignals(true);
    socket->CloseSck();
  }
}

QString DirectSession::T(TextId id) const { return Text(id, englishInterface()); }

bool DirectSession::NoticeEnglish() const {
  // Strangers matched by the Game Server get English notices whatever our interface shows.
  return englishInterface() || (gameServer && gameServer->AutomaticChosen());
}

void DirectSession::PumpEvents() {
  if (pumpEvents) {
    pumpEvents();
    return;
  }
  const EventNesting::Scope nested;
  QCoreApplication::processEvents();
}

void DirectSession::SyncNetworkState() {
  NetworkState& n = game_.State().Network;
  n.IsServer = server_;
  n.ConnectedCount = kolikospojen();
  n.NetworkPanelShown = PanelShowing();
  n.LobbyShown = GameServerOn() ? gameServer->LobbyShowing() : panel_.Visible;
}

// --- Counting -------------------------------------------------------------------------------

int DirectSession::ConnectedSlotCount() const {
  int n = 0;
  for (int j = 1; j <= 4; ++j) n += slots_[j]->State() == Socket::kConnected ? 1 : 0;
  return n;
}

int DirectSession::ConnectedPlayers() const {
  if (GameServerOn()) return gameServer->OthersPresent() ? 5 : 1;
  if (!server_) return 1 + ConnectedSlotCount();
  // On the server a connection is a player once it has said who it is.
  int joined = 0;
  for (int j = 1; j <= 4; ++j) joined += slots_[j]->State() == Socket::kConnected && joinWatch_.HasJoined(j) ? 1 : 0;
  return 1 + joined;
}

bool DirectSession::JoinAllowed(int connection) const {
  return !server_ || GameServerOn() || !joinWatch_.HasJoined(connection);
}

void DirectSession::SetName(const QString& name) {
  QString kept = name;
  kept.remove(QLatin1Char('|')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
  name_ = kept.left(kNameLength);
}

int DirectSession::kolikospojen() const {
  if (GameServerOn()) return gameServer->OthersPresent() ? 5 : 1;
  for (int n = 2; n <= 5; ++n)
    if (status_ == QString::number(n) + Text(TextId::StatusConnected, true) ||
        status_ == QString::number(n) + Text(TextId::StatusConnected, false))
      return n;
  return 1;
}

void DirectSession::SetStatus(const QString& text) {
  status_ = text;
  SyncNetworkState();
  emit statusChanged(text);
  OfferRollWhenAlone();
  emit playersChanged();
}

void DirectSession::OfferRollWhenAlone() {
  // The roll offer is otherwise decided only at writes, seats and approval: a machine left alone
  // during a game would wait for nobody. It now plays every seat.
  GameState& s = game_.State();
  // With the panel hidden, direct play is past its approval.
  if (!s.Network.NetworkPlay || s.GameOver || panel_.Visible || s.Controls.RollButtonVisible || kolikospojen() != 1)
    return;
  const bool nextTurn = s.TurnWritten || s.ThrowNumber == 0;
  const int seatOnTurn = nextTurn ? s.CurrentPlayer % s.PlayerCount : s.CurrentPlayer - 1;
  if (!RollOfferRule(s, seatOnTurn)) return;
  s.Controls.RollButtonVisible = true;
  game_.View().ControlsChanged();
}

void DirectSession::PublishConnectedCount() {
  if (!server_ || game_.State().Network.NetworkMode == 2) return;
  const BusyScope scope(busy_);
  // A connection accepted or dropped while the count goes out (sends let events run) would be
  // left with a stale count; publish again until the count stands.
  for (int round = 0; round < kSlots; ++round) {
    const int n = ConnectedPlayers();
    SetStatus(QString::number(n) + T(TextId::StatusConnected));
    SendToAll(Q(ComposeCount(n)));
    if (ConnectedPlayers() == n) return;
  }
}

void DirectSession::ShowPlayerCount(const std::string& countText) {
  SetStatus(Q(countText) + T(TextId::StatusConnected));
}

void DirectSession::ShowConnectionTrouble(int slot) {
  if (!server_ && slots_[slot]->State() == Socket::kClosed)
    SetStatus(T(TextId::StatusDisconnected));
  else
    SetStatus(T(TextId::StatusError));
}

// --- Socket events --------------------------------------------------------------------------

void DirectSession::OnConnectionRequest(qintptr requestId) {
  // The socket takes a request only while its event runs: the caller is accepted or turned away
  // now, and what that changes in the lobby waits its turn with the other events. A slot whose
  // close or error still waits there is not free yet.
  int free = -1;
  for (int j = 1; j <= 4 && free < 0; ++j)
    if (slots_[j]->State() == Socket::kClosed) free = j;
  if (free < 0) {
    Socket* spare = slots_[kSpareSlot];
    spare->CloseSck();
    spare->Accept(requestId);
    spare->CloseSck();
    return;
  }
  Socket* slot = slots_[free];
  slot->CloseSck();
  if (panel_.Visible && !panel_.SetupVisible) {
    slot->SetLocalPort(0);
    slot->Accept(requestId);
    seatOfSlot_[free] = -1;
    joinWatch_.Accepted(free);
    PostSlotEvent(free, [this, free] {
      const BusyScope scope(busy_);
      OnConnect(free);
      PublishConnectedCount();
    });
  } else {
    // During a game, or before the server pressed OK, a caller is turned away.
    slot->Accept(requestId);
    slot->CloseSck();
  }
}

void DirectSession::OnConnect(int k) {
  if (game_.State().Network.NetworkMode == 2) return;
  game_.State().Controls.RollButtonVisible = false;
  // The first connection starts the list afresh. Other callers may have been accepted already
  // (their own connects wait their turn), so "first" means no other connection is listed yet.
  int listed = 0;
  for (int j = 1; j <= 4; ++j)
    if (j != k && slots_[j]->State() == Socket::kConnected)
      for (const HostRow& row : hosts_) listed += row.Handle == slots_[j]->SocketHandle() ? 1 : 0;
  if (listed == 0) {
    hosts_.clear();
    InsertHostRow(QStringLiteral("server:") + QString::number(slots_[0]->LocalPort()), slots_[0]->SocketHandle());
    UpdateHostEntry(0, Std(QString(type_) + name_));
  }
  if (!server_ && slots_[k]->State() == Socket::kConnected)
    SendToPeer(k, Q(ComposeJoin(type_.toLatin1(), Std(name_.trimmed()))));
  InsertHostRow(slots_[k]->RemoteHostIP(), slots_[k]->SocketHandle());
  PublishConnectedCount();
  ShowLobby();
  game_.View().ControlsChanged();
}

void DirectSession::OnDataArrival(int k) {
  Socket* socket = slots_[k];
  QByteArray buffered;
  if (socket->PeekData(buffered) != 0) return;
  const qsizetype end = buffered.lastIndexOf('|') + 1;
  // The finished messages go now, the unfinished one waits for its end: a busy peer's stream
  // seldom pauses exactly at a message end.
  if (end == 0) return;
  QString batch;
  if (socket->GetData(batch, static_cast<int>(end)) != 0) return;
  const BusyScope scope(busy_);
  interpreter_.InterpretMessages(k, Std(batch));
}

void DirectSession::OnClose(int k) {
  if (server_) {
    DropPeer(k);
    PublishConnectedCount();
    return;
  }
  slots_[1]->CloseSck();
  ShowConnectionTrouble(k);
  panel_.Progress = T(TextId::StatusDisconnected);
  SetStatus(T(TextId::StatusDisconnected));
  Changed();
  // The server is gone, and everybody with it: this machine finishes the game alone.
  TakeOverOthers();
}

void DirectSession::OnError(int k) {
  DropPeer(k);
  ShowConnectionTrouble(k);
  PublishConnectedCount();
  if (!server_) {
    panel_.Progress = T(TextId::StatusError);
    SetStatus(T(TextId::StatusError));
    Changed();
    TakeOverOthers();
  }
}

// --- Leaving --------------------------------------------------------------------------------

void DirectSession::QuitNetwork() {
  GameState& s = game_.State();
  bool sent = false;
  for (int j = 1; j <= 4; ++j) {
    PumpEvents();
    Socket* slot = slots_[j];
    if (slot->State() != Socket::kConnected) continue;
    SendToPeer(j, Q(ComposeQuit(Std(name_))));
    sent = true;
    // The window is closing, which ends the usual wait at once; the quit still deserves a
    // moment to leave before the program ends.
    QElapsedTimer clock;
    clock.start();
    while (!sendComplete_ && slot->State() == Socket::kConnected && clock.elapsed() < kQuitWaitMs) {
      PumpEvents();
      QThread::usleep(200);
    }
  }
  if (sent) {
    PumpEvents();
    for (int j = 1; j <= 4; ++j) DropPeer(j);
    return;
  }
  s.GameOver = true;
  sendComplete_ = true;
}

}  // namespace zokdorv::net
