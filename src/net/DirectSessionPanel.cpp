// The direct session's set-up: the network panel's model from the tick of "Network play" to the
// server listening or the client connecting.
#include "net/DirectSession.h"

namespace zokdorv::net {

void DirectSession::SetNetworkPlay(bool on) {
  game_.State().Network.NetworkPlay = on;
  if (on) quitSent_ = false;
  SyncNetworkState();
}

// The role is stored and synced before CheckServerRole, so the frames and menus it sets follow the
// new role.
void DirectSession::SetServer(bool server) {
  server_ = server;
  SyncNetworkState();
  CheckServerRole();
}

void DirectSession::SetAutomaticPort(bool automatic) {
  automaticPort_ = automatic;
  // The port box shows only for a manual port; SetupOk likewise ignores the typed port while
  // automaticPort_ is set.
  panel_.ServerPortBoxVisible = !automatic;
  Changed();
}

void DirectSession::CheckServerRole() {
  GameState& s = game_.State();
  const bool gameServer = s.Network.NetworkMode == 2;
  // Nothing changes, and no change is signalled, unless network play is ticked or Game Server play
  // (NetworkMode 2) is on.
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
  // Changed covers the panel, and the view's ControlsChanged covers the menu and table flags set
  // above.
  game_.View().ControlsChanged();
}

void DirectSession::ShowNetworkPanel() {
  GameState& s = game_.State();
  // Game Server play leaves this panel untouched.
  if (s.Network.NetworkMode == 2) return;
  if (!s.Network.NetworkPlay) {
    emit layoutWanted(false);
    panel_.Visible = false;
    // Only the peer slots 1 to 4 are closed here; slot 0, which SetupOk makes listen on the
    // server, is left as it is.
    for (int j = 1; j <= 4; ++j) slots_[j]->CloseSck();
    // The status is reset to "?" only when some status text was already set.
    if (!status_.isEmpty()) SetStatus(QStringLiteral("?"));
    SyncNetworkState();
    Changed();
    return;
  }
  panel_.Visible = true;
  if (ConnectedSlotCount() == 0) {
    // With no peer connected the setup is shown again, and the layout request is true only while a
    // status text is set.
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
  // Runs last so that the role's frames and menus override what the branches above made visible.
  CheckServerRole();
}

bool DirectSession::SetupOk(const QString& address, const QString& port, const QString& serverPort) {
  const QString host = address.trimmed(), portText = port.trimmed();
  // Only a client needs an address and a port; a refusal leaves the panel unchanged and returns
  // false.
  if (!server_ && (host.isEmpty() || portText.isEmpty())) {
    game_.Refuse(RefusalReason::AddressAndPortMissing);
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
    // Local port 0 is set before connecting; a nonzero return from Connect marks the attempt
    // failed.
    client->SetLocalPort(0);
    failed = client->Connect(host, portText) != 0;
  } else {
    for (int j = 0; j <= 4; ++j) slots_[j]->CloseSck();
    bool ok = false;
    const int wanted = serverPort.trimmed().toInt(&ok);
    // For example, "8080" gives 8080, while "abc", "70000" or an automatic port give 0.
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
  // Without a discovery callback, the address fields keep their earlier texts.
  if (discoverAddresses) {
    const AddressTexts found = discoverAddresses(localAddress);
    panel_.ExternalIp = found.External;
    panel_.InternalIp = found.Internal;
    panel_.OtherIps = found.Other;
  }
  panel_.Port = QString::number(slots_[0]->LocalPort());
  Changed();

  // Mapping is tried only by a server that is listening, whose external address reads "No IP",
  // when mapping is wanted and a mapper exists.
  if (server_ && !failed && panel_.ExternalIp == QLatin1String("No IP") && tryGatewayMapping() && gatewayMapper) {
    gatewayMappingTried_ = true;
    const QString internal =
        !panel_.InternalIp.isEmpty() && panel_.InternalIp.at(0).isDigit() ? panel_.InternalIp : QStringLiteral("127.0.0.1");
    gatewayMapper->RemoveSystemServiceMappings();
    WaitForGatewayMapping(gatewayMapper->AddMappingWithSystemService(internal, panel_.Port.toInt()));
  }

  panel_.InstructionsVisible = true;
  // The progress and address frames appear only while no peer is connected yet.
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

}  // namespace zokdorv::net
