// The main window's side of direct play: the network panel, the lobby, the chat column and the
// menu commands, wired to the direct session. Widgets never touch sockets; the session never
// touches widgets.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include "connectivity/AddressDiscovery.h"
#include "connectivity/PortMapping.h"
#include "engine/Game.h"
#include "net/DirectSession.h"
#include "ui/GameTraceLog.h"
#include "ui/WindowParts.h"

namespace zokdorv::ui {

class MainWindow;
class WindowView;

class WindowNetwork : public QObject {
  Q_OBJECT
 public:
  WindowNetwork(MainWindow& window, WindowParts& parts, WindowView& view, Game& game);

  net::DirectSession& Session() { return session_; }
  connectivity::PortMapping& Mapping() { return mapping_; }
  const connectivity::PortMapping& Mapping() const { return mapping_; }

  // Menu and button commands.
  void NetworkPlayClick();
  void FindExternalIpCommand();
  // "Try UPnP port mapping" after the menu toggled its tick: with the router's mapping the port
  // is left to the system.
  void TryUpnpClick();
  void SendButtonClicked();
  void SendPrepared(const QString& caption) { session_.SendChatLine(caption); }
  // Closing the window: quit messages to the others, then the router's mappings removed.
  void Quit();

  // Start-up plan of the command line.
  bool OpenTrace(const QString& path) { return trace_.Open(path); }
  void SetQuitAtGameOver(bool on) { quitAtGameOver_ = on; }
  // This machine's seat is played by the computer, rolling as soon as the roll is offered.
  void SetComputerSeat(bool on);
  void SetName(const QString& name);
  // Ticks or clears "Try UPnP port mapping" as its menu click would.
  void SetTryUpnp(bool on);
  void StartServer(int port, int startWhen);
  void StartClient(const QString& host, int port);

  // The core's network requests, through the window's view.
  void SendRollMessage() { session_.SendRollMessage(); }
  void SendWriteMessage(int field) { session_.SendWriteMessage(field); }
  void SendNewGameMessage();
  void OfferRollAfterWrite();
  // Every new-game reset passes here, networked or not.
  void ShowNetworkPanel() {
    trace_.NewGame();
    session_.ShowNetworkPanel();
  }
  void FieldStored(int player, int throwNumber, int field, int value) {
    trace_.Write(player, throwNumber, field, value);
  }
  // Offline the computer's announcement is traced when made; in a networked game every machine
  // traces it from the roll message instead, so that all traces agree.
  void FieldAnnounced(int player, int field) {
    if (!game_.State().Network.Networked()) trace_.Roll(game_.State().ThrowNumber, player, field);
  }
  void GameEnded();
  void ControlsChanged();

 private:
  void Connect();
  void ApplyPanel();
  void FillHostList();
  void HostListPressed(Qt::MouseButton button);
  void FlashAddress(QLabel* label);
  int SelectedRow() const;
  void EnsureNetworkPlay();
  void MaybeStart();
  void MaybeRoll();

  MainWindow& window_;
  WindowParts& parts_;
  WindowView& view_;
  Game& game_;
  net::DirectSession session_;
  connectivity::PortMapping mapping_;
  connectivity::IPcheckControl addresses_;
  GameTraceLog trace_;
  bool quitAtGameOver_ = false;
  bool computerSeat_ = false;
  bool rollScheduled_ = false;
  int startWhen_ = 0;
  // The automatic roll waits this long at most for the previous writer's last roll message.
  static constexpr int kTrailingRollWaitMs = 1000;
  std::pair<int, int> trailingRoll_{-1, 0};  // player and throw of the last mirrored write
  QElapsedTimer trailingClock_;
};

}  // namespace zokdorv::ui
