// DirectSession: the server and client roles of direct play, the six connection slots, the host
// list, approval and leaving.
#include "net/DirectSession.h"

#include <QCoreApplication>
#include <QThread>

#include "net/Messages.h"
#include "net/RollOffer.h"

namespace zokdorv::net {
namespace {

std::string Std(const QString& text) { return text.toStdString(); }

// Marks the session busy while a connection or a batch is handled.
struct BusyScope {
  int& depth;
  explicit BusyScope(int& d) : depth(d) { ++depth; }
  ~BusyScope() { --depth; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};
QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

DirectSession::DirectSession(Game& game, QObject* parent)
    : QObject(parent), game_(game), interpreter_(game, *this) {
  seatOfSlot_.fill(-1);
  for (int k = 0; k < kSlots; ++k) {
    auto* socket = new Socket(this);
    slots_[k] = socket;
    connect(socket, &Socket::ConnectEvent, this, [this, k] { OnConnect(k); });
    connect(socket, &Socket::DataArrival, this, [this, k](int) { OnDataArrival(k); });
    connect(socket, &Socket::CloseSckEvent, this, [this, k] { OnClose(k); });
    connect(socket, &Socket::ErrorEvent, this, [this, k](int, const QString&, const QString&) { OnError(k); });
    connect(socket, &Socket::SendComplete, this, [this] { sendComplete_ = true; });
  }
  connect(slots_[0], &Socket::ConnectionRequest, this, &DirectSession::OnConnectionRequest);
  connect(&joinWatch_, &JoinWatch::silent, this, [this](int slot) {
    if (server_ && slots_[slot]->State() == Socket::kConnected) DropPeer(slot);
  });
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
  if (pumpEvents)
    pumpEvents();
  else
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

// --- Set-up ---------------------------------------------------------------------------------

void DirectSession::SetNetworkPlay(bool on) {
  game_.State().Network.NetworkPlay = on;
  SyncNetworkState();
}

void DirectSession::SetServer(bool server) {
  server_ = server;
  SyncNetworkState();
  CheckServerRole();
}

void DirectSession::SetAutomaticPort(bool automatic) {
  automaticPort_ = automatic;
  panel_.ServerPortBoxVisible = !automatic;
  Changed();
}

void DirectSession::CheckServerRole() {
  GameState& s = game_.State();
  const bool gameServer = s.Network.NetworkMode == 2;
  if (!s.Network.NetworkPlay && !gameServer) return;
  ControlState& c = s.Controls;
  if (server_) {
    panel_.ClientFrameVisible = false;
    panel_.ServerPortFrameVisible = true;
    c.DorvTypeMenuEnabled = true;
    c.TestingMenuEnabled = false;
    // "Network play" is enabled except in Game Server play; while it is ticked the server's
    // player sets the options but reloads nothing.
    s.TableEditable = !gameServer;
    c.ReloadConfigEnabled = !s.Network.NetworkPlay && !gameServer;
    c.BestResultsEnabled = c.ReloadConfigEnabled;
  } else {
    c.DorvTypeMenuEnabled = false;
    panel_.ClientFrameVisible = true;
    panel_.ServerPortFrameVisible = false;
    s.TableEditable = false;
    c.ReloadConfigEnabled = false;
    c.BestResultsEnabled = false;
    c.TestingMenuEnabled = false;
  }
  panel_.ServerPortBoxVisible = !automaticPort_;
  Changed();
  game_.View().ControlsChanged();
}

void DirectSession::ShowNetworkPanel() {
  GameState& s = game_.State();
  if (s.Network.NetworkMode == 2) return;
  if (!s.Network.NetworkPlay) {
    emit layoutWanted(false);
    panel_.Visible = false;
    for (int j = 1; j <= 4; ++j) slots_[j]->CloseSck();
    if (!status_.isEmpty()) SetStatus(QStringLiteral("?"));
    SyncNetworkState();
    Changed();
    return;
  }
  panel_.Visible = true;
  if (ConnectedSlotCount() == 0) {
    emit layoutWanted(!status_.isEmpty());
    panel_.ExplanationVisible = true;
    panel_.SetupVisible = true;
    panel_.InstructionsVisible = false;
    panel_.ProgressVisible = false;
    panel_.AddressFramesVisible = false;
    panel_.LobbyVisible = false;
    SyncNetworkState();
  } else {
    SyncNetworkState();
    PublishConnectedCount();
    ShowLobby();
  }
  Changed();
  CheckServerRole();
}

bool DirectSession::SetupOk(const QString& address, const QString& port, const QString& serverPort) {
  const QString host = address.trimmed(), portText = port.trimmed();
  if (!server_ && (host.isEmpty() || portText.isEmpty())) {
    game_.Beep();
    return false;
  }
  panel_.SetupVisible = false;
  panel_.ClientFrameVisible = false;
  panel_.ServerPortFrameVisible = false;
  panel_.ExplanationVisible = false;
  bool failed = false;
  if (!server_) {
    Socket* client = slots_[1];
    client->CloseSck();
    client->SetLocalPort(0);
    failed = client->Connect(host, portText) != 0;
  } else {
    for (int j = 0; j <= 4; ++j) slots_[j]->CloseSck();
    bool ok = false;
    const int wanted = serverPort.trimmed().toInt(&ok);
    slots_[0]->SetLocalPort(!automaticPort_ && ok && wanted > 0 && wanted < 65536 ? wanted : 0);
    failed = slots_[0]->Listen() != 0;
  }
  QString instructions = T(TextId::WaitUntilConnected) + T(server_ ? TextId::RoleServer : TextId::RoleClient) +
                         QStringLiteral(".\r\n");
  if (server_) instructions += T(TextId::ServerUsesAddresses) + QStringLiteral("\r\n");
  instructions += QStringLiteral("\r\n") + T(TextId::WaitingEllipsis);
  panel_.Instructions = instructions;
  panel_.Progress = T(TextId::Connecting);

  const QString localAddress = slots_[0]->LocalIP();
  if (discoverAddresses) {
    const AddressTexts found = discoverAddresses(localAddress);
    panel_.ExternalIp = found.External;
    panel_.InternalIp = found.Internal;
    panel_.OtherIps = found.Other;
  }
  panel_.Port = QString::number(slots_[0]->LocalPort());
  Changed();

  if (server_ && !failed && panel_.ExternalIp == QLatin1String("No IP") && tryGatewayMapping() && gatewayMapper) {
    gatewayMappingTried_ = true;
    const QString internal =
        !panel_.InternalIp.isEmpty() && panel_.InternalIp.at(0).isDigit() ? panel_.InternalIp : QStringLiteral("127.0.0.1");
    gatewayMapper->RemoveSystemServiceMappings();
    WaitForGatewayMapping(gatewayMapper->AddMappingWithSystemService(internal, panel_.Port.toInt()));
  }

  panel_.InstructionsVisible = true;
  if (ConnectedSlotCount() == 0) {
    panel_.ProgressVisible = true;
    panel_.AddressFramesVisible = true;
  }
  // A port that cannot be used or listened on shows as a failed connection, not as a wait.
  if (failed) {
    panel_.Progress = T(TextId::StatusError);
    SetStatus(T(TextId::StatusError));
  }
  Changed();
  return true;
}

void DirectSession::WaitForGatewayMapping(const QString& addressText) {
  GameState& s = game_.State();
  if (!addressText.isEmpty() && addressText.at(0).isDigit() && isValidExternal && isValidExternal(addressText)) {
    panel_.ExternalIp = addressText;
    Changed();
    return;
  }
  if (!gatewayMapper) return;
  if (gatewayMapper->Confirmed()) {
    gatewayMapper->CleanUp();
    gatewayMapper->ClearConfirmed();
  }
  QElapsedTimer start;
  start.start();
  int index = (gatewayMapper->StoredSearchIndex() + 3) % 4;
  panel_.Progress = T(TextId::Waiting);
  panel_.ProgressVisible = true;
  Changed();
  for (int attempt = 0; attempt <= 3; ++attempt) {
    index = (index + 1) % 4;
    gatewayMapper->SendDiscovery(index, panel_.InternalIp, panel_.Port.toInt());
    QElapsedTimer attemptStart;
    attemptStart.start();
    panel_.Progress = QString::number(12 - int(start.elapsed() / 1000)) + T(TextId::SecondsMax);
    Changed();
    while (attempt < 3 && !s.AbortWaitFlag && attemptStart.elapsed() < 4000) {
      for (int i = 0; i < 3; ++i) PumpEvents();
      if (gatewayMapper->Confirmed()) break;
      QThread::msleep(5);
    }
    if (gatewayMapper->Confirmed() || s.AbortWaitFlag) break;
  }
  panel_.Progress = T(TextId::Connecting);
  Changed();
}

void DirectSession::ShowExternalAddress(const QString& address) {
  panel_.ExternalIp = address;
  Changed();
}

// --- Socket events --------------------------------------------------------------------------

void DirectSession::OnConnectionRequest(qintptr requestId) {
  const BusyScope scope(busy_);
  PublishConnectedCount();
  int free = -1;
  for (int j = 1; j <= 4 && free < 0; ++j)
    if (slots_[j]->State() != Socket::kConnected) free = j;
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
    OnConnect(free);
    PublishConnectedCount();
  } else {
    // During a game, or before the server pressed OK, a caller is turned away.
    slot->Accept(requestId);
    slot->CloseSck();
  }
}

void DirectSession::OnConnect(int k) {
  if (game_.State().Network.NetworkMode == 2) return;
  game_.State().Controls.RollButtonVisible = false;
  if (ConnectedSlotCount() <= 1) {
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
  // Nobody sends this much without a message end: a broken or hostile peer.
  if (buffered.size() - end > kMaxUnframedBytes) {
    if (server_) {
      DropPeer(k);
    } else {
      socket->CloseSck();
      ShowConnectionTrouble(k);
    }
    return;
  }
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
}

void DirectSession::OnError(int k) {
  DropPeer(k);
  ShowConnectionTrouble(k);
  PublishConnectedCount();
  if (!server_) {
    panel_.Progress = T(TextId::StatusError);
    SetStatus(T(TextId::StatusError));
    Changed();
  }
}

// --- Host list ------------------------------------------------------------------------------

void DirectSession::InsertHostRow(const QString& text, qintptr handle) {
  // The list keeps its rows in text order as they are added; rewriting a row does not move it.
  int at = 0;
  while (at < hosts_.size() && QString::compare(hosts_[at].Text, text, Qt::CaseInsensitive) <= 0) ++at;
  hosts_.insert(at, HostRow{text, handle});
  emit hostListChanged();
}

void DirectSession::UpdateHostEntry(int connection, const std::string& entry) {
  if (GameServerOn()) {
    gameServer->UpdateHostEntry(connection, entry);
    emit playersChanged();
    return;
  }
  if (connection < 0 || connection >= kSlots) return;
  const bool joins = server_ && connection >= 1 && connection <= 4 && !joinWatch_.HasJoined(connection);
  if (joins) joinWatch_.Joined(connection);
  const qintptr handle = slots_[connection]->SocketHandle();
  for (HostRow& row : hosts_) {
    if (row.Handle != handle) continue;
    row.Text += QLatin1Char(' ') + Q(entry);
    emit hostListChanged();
    emit playersChanged();
    break;
  }
  // The joiner now counts as a player.
  if (joins) PublishConnectedCount();
}

void DirectSession::DropPeer(int connection) {
  if (connection < 1 || connection >= kSlots) return;
  const qintptr handle = slots_[connection]->SocketHandle();
  for (int i = 0; i < hosts_.size(); ++i) {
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
}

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
  const bool gameServerOn = GameServerOn();
  // Connections that never said who they are get no seat; the game turns callers away anyway.
  for (int c = 1; c <= 4 && !gameServerOn; ++c)
    if (slots_[c]->State() == Socket::kConnected && !joinWatch_.HasJoined(c)) DropPeer(c);
  // The Game Server keeps the number of players of the options.
  const int players = gameServerOn ? s.PlayerCount : kolikospojen();
  const qintptr listening = slots_[0]->SocketHandle();
  const int connected = ConnectedPlayers();
  seatOfSlot_.fill(-1);
  if (gameServerOn && !gameServer->AssignSeats()) return;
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
  s.CurrentPlayer = s.PlayerCount;
  controls.RollButtonVisible = !s.GameOver && RollOfferRule(s, 0);
  panel_.Visible = false;
  controls.HotListVisible = false;
  controls.PlayersFrameVisible = true;
  SyncNetworkState();
  Changed();
  game_.View().ControlsChanged();
  if (gameServerOn) gameServer->Approved();
}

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

// --- Sending --------------------------------------------------------------------------------

void DirectSession::SendToPeer(int index, const QString& text) {
  if (GameServerOn()) {
    gameServer->QueueMessage(text);
    return;
  }
  if (index < 0 || index >= kSlots) return;
  const bool waited = text.startsWith(QLatin1String(":sys1")) || text.endsWith(QLatin1String("quit|"));
  if (waited) sendComplete_ = false;
  const BusyScope scope(busy_);
  PumpEvents();
  Socket* slot = slots_[index];
  const bool handedOver = slot->SendData(text) == 0;
  PumpEvents();
  // Nothing completes a send that failed or whose connection is gone.
  if (!waited || !handedOver) return;
  QElapsedTimer clock;
  clock.start();
  const GameState& s = game_.State();
  while (!sendComplete_ && !s.GameOver && !exitRequested_ && clock.elapsed() < kSendWaitMs &&
         slot->State() == Socket::kConnected) {
    PumpEvents();
    if (!sendComplete_) QThread::usleep(100);
  }
}

void DirectSession::SendToAll(const QString& text) {
  QString message = text;
  if (server_ && !text.startsWith(QLatin1String(":sys1"))) message += Text(TextId::ServerSuffix, NoticeEnglish());
  if (GameServerOn()) {
    gameServer->QueueMessage(message);
    return;
  }
  for (int j = 1; j <= 4; ++j) {
    PumpEvents();
    if (slots_[j]->State() == Socket::kConnected && game_.State().Network.NetworkMode != 2) SendToPeer(j, message);
  }
}

void DirectSession::Relay(int sender, const std::string& segment, bool quit) {
  for (int j = 1; j <= 4; ++j) {
    PumpEvents();
    if (j == sender || slots_[j]->State() != Socket::kConnected) continue;
    if (quit) PublishConnectedCount();
    SendToPeer(j, Q(segment) + QLatin1Char('|'));
  }
}

void DirectSession::AnnounceJoin(int connection, const std::string& name) {
  const bool english = NoticeEnglish();
  const QString who = Q(name);
  const QString prefix = showIpInChat() ? QLatin1Char('[') + Q(RemoteAddress(connection)) + QStringLiteral("] ") : QString();
  AppendChat(Std(prefix + who + Text(TextId::JoinedHere, english)));
  SendToAll(name_ + QStringLiteral(":*") + who + Text(TextId::JoinedNotice, english));
}

namespace {
// The throw state of the current player as a message carries it.
ThrowMessage CurrentThrow(const GameState& s) {
  ThrowMessage m;
  m.ThrowNumber = s.ThrowNumber;
  m.Player = s.CurrentPlayer - 1;
  for (int d = 0; d < kMaxDice; ++d) {
    m.Dice[d] = s.Dice[d];
    m.Held[d] = s.Held[d];
  }
  return m;
}
}  // namespace

void DirectSession::SendRollMessage() {
  ThrowMessage m = CurrentThrow(game_.State());
  m.Field = game_.State().AnnouncedField;
  emit throwMessage(m, true);
  SendToAll(Q(ComposeRoll(m.ThrowNumber, m.Player, m.Dice, m.Held, m.Field)));
}

void DirectSession::SendWriteMessage(int field) {
  const GameState& s = game_.State();
  if (!IsField(field)) return;
  ThrowMessage m = CurrentThrow(s);
  m.Write = true;
  m.Field = field;
  m.Value = s.Sheet(s.CurrentPlayer).FieldValues[field];
  emit throwMessage(m, true);
  SendToAll(Q(ComposeWrite(m.ThrowNumber, m.Player, m.Dice, m.Held, m.Field, m.Value)));
}

// --- Chat and leaving -----------------------------------------------------------------------

void DirectSession::SendChatLine(const QString& text) {
  const GameState& s = game_.State();
  if (!s.Network.NetworkPlay || s.Network.NetworkMode == 2 || ConnectedPlayers() <= 1) return;
  AppendChat(Std(QStringLiteral("[] ") + name_ + QLatin1Char(':') + text));
  for (int j = 1; j <= 4; ++j) {
    PumpEvents();
    if (slots_[j]->State() == Socket::kConnected) SendToPeer(j, Q(ComposeChat(Std(name_), Std(text))));
  }
}

QString DirectSession::SendButton(const QString& typed) {
  const std::string text = CleanChatText(Std(typed));
  QString box = typed;
  const QString cleaned = Q(text);
  if (cleaned == Text(TextId::ChatPlaceholder, true) || cleaned == Text(TextId::ChatPlaceholder, false)) box.clear();
  if (text.empty() || box.isEmpty()) {
    game_.Beep();
    return box;
  }
  const GameState& s = game_.State();
  if (!s.Network.NetworkPlay || ConnectedPlayers() <= 1) return typed;
  SendChatLine(Q(text));
  if (server_ && text.ends_with("quit")) {
    for (int j = 1; j <= 4; ++j) slots_[j]->CloseSck();
    PublishConnectedCount();
  }
  return QString();
}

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
