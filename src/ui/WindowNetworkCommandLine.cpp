// The command line's plan for network play: the name, UPnP and the computer's seat set
// beforehand, a server, client or Game Server play started, the game approved once enough players
// are present (--start-when) and the computer's seat rolling by itself.
#include <QTimer>

#include "net/Inbox.h"
#include "ui/NetworkPanel.h"
#include "ui/WindowNetwork.h"
#include "ui/WindowView.h"

namespace zokdorv::ui {

void WindowNetwork::SetName(const QString& name) { parts_.network->NameEdit()->setText(name.left(kNameLength)); }

void WindowNetwork::SetTryUpnp(bool on) {
  parts_.menus.tryUpnp->setChecked(on);
  TryUpnpClick();
}

void WindowNetwork::SetComputerSeat(bool on) {
  computerSeat_ = on;
  gameServer_.computerSeat = on;
  if (on && session_.TypeLetter() != QLatin1Char('C')) {
    session_.SetTypeLetter(QLatin1Char('C'));
    parts_.network->TypeLabel()->setText(QStringLiteral("C"));
  }
  game_.State().ComputerAutoThrow = on || game_.State().ComputerAutoThrow;
  view_.SyncControls();
}

void WindowNetwork::EnsureNetworkPlay() {
  if (parts_.menus.networkPlay->isChecked()) return;
  parts_.menus.networkPlay->setChecked(true);
  NetworkPlayClick();
}

void WindowNetwork::StartServer(int port, int startWhen) {
  commandLine_->Begin();
  startWhen_ = startWhen;
  EnsureNetworkPlay();
  NetworkPanel* p = parts_.network;
  p->ServerCheck()->setChecked(true);
  session_.SetServer(true);
  p->AutomaticCheck()->setChecked(port == 0);
  session_.SetAutomaticPort(port == 0);
  p->ServerPortEdit()->setText(port > 0 ? QString::number(port) : QString());
  session_.SetupOk(QString(), QString(), p->ServerPortEdit()->text());
  // The port to give the others, also when the system chose it.
  if (session_.Slot(0)->State() == net::Socket::kListening)
    commandLine_->Note(QStringLiteral("listening on port %1").arg(session_.Slot(0)->LocalPort()));
}

void WindowNetwork::StartClient(const QString& host, int port) {
  commandLine_->Begin();
  EnsureNetworkPlay();
  NetworkPanel* p = parts_.network;
  p->ServerCheck()->setChecked(false);
  session_.SetServer(false);
  p->AddressEdit()->setText(host);
  p->PortEdit()->setText(QString::number(port));
  session_.SetupOk(host, QString::number(port), QString());
}

void WindowNetwork::StartGameServerPlay(int item, const QString& gameId, int startWhen) {
  commandLine_->Begin();
  startWhen_ = startWhen;
  gameServerWindow_.StartPlay(item, gameId);
}

void WindowNetwork::MaybeStart() {
  // --start-when: approve once that many players are present, each on its completed row,
  // and not inside a connection's handling, whose count messages must reach the joiner first.
  if (session_.Busy() || net::EventNesting::Busy()) {
    QTimer::singleShot(5, this, &WindowNetwork::MaybeStart);
    return;
  }
  if (gameServer_.On()) {
    if (startWhen_ < 2 || !session_.IsServer() || !gameServer_.Panel().LobbyVisible) return;
    if (gameServer_.HostRows().size() < startWhen_) return;
    startWhen_ = 0;
    session_.Approve();
    return;
  }
  if (startWhen_ < 2 || !session_.IsServer() || !session_.Panel().Visible || !session_.Panel().LobbyVisible) return;
  if (session_.ConnectedPlayers() < startWhen_) return;
  // Rows of connections that have not joined carry no player and take no seat.
  int players = 0;
  for (const net::HostRow& row : session_.HostList()) {
    const int space = row.Text.indexOf(QLatin1Char(' '));
    players += space >= 0 && space + 1 < row.Text.size() ? 1 : 0;
  }
  if (players < startWhen_) return;
  startWhen_ = 0;
  session_.Approve();
}

void WindowNetwork::ControlsChanged() {
  if (!computerSeat_ || rollScheduled_) return;
  rollScheduled_ = true;
  QTimer::singleShot(0, this, &WindowNetwork::MaybeRoll);
}

void WindowNetwork::MaybeRoll() {
  rollScheduled_ = false;
  const GameState& s = game_.State();
  const ControlState& c = s.Controls;
  if (!s.Network.Networked() || session_.PanelShowing() || s.GameOver || s.ClosingFlag) return;
  if (!c.RollButtonVisible || !c.RollButtonEnabled) return;
  const bool awaitingRoll =
      trailingRoll_.first >= 0 && trailingClock_.isValid() && trailingClock_.elapsed() < kTrailingRollWaitMs;
  // Not inside a handler or a wait either: the roll would run nested in it.
  if (awaitingRoll || session_.Busy() || net::EventNesting::Busy()) {
    rollScheduled_ = true;
    QTimer::singleShot(1, this, &WindowNetwork::MaybeRoll);
    return;
  }
  trailingRoll_ = {-1, 0};
  game_.RollDice();
}

}  // namespace zokdorv::ui
