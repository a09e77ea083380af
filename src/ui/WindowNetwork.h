// The main window's side of direct play: the network panel, the lobby, the chat column and the
// menu commands, wired to the direct session. Widgets never touch sockets; the session never
// touches widgets. The Game Server side is WindowGameServer's; this class routes the panel, host
// list, chat and commands the two kinds of play share to the one that is on.
// WindowNetwork.cpp wires and runs the commands, WindowNetworkPanel.cpp shows the panel and its
// host list, WindowNetworkCommandLine.cpp carries out the command line's plan.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include "connectivity/AddressDiscovery.h"
#include "connectivity/PortMapping.h"
#include "engine/Game.h"
#include "gameserver/Session.h"
#include "net/DirectSession.h"
#include "ui/CommandLinePlay.h"
#include "ui/GameTraceLog.h"
#include "ui/WindowGameServer.h"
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
  gameserver::Session& GameServer() { return gameServer_; }

  // Where the directory file of the Game Server is looked for: a stored setting with a default.
  static constexpr const auto& kGameServerKey = WindowGameServer::kGameServerKey;
  static QString StoredGameServerHost() { return WindowGameServer::StoredGameServerHost(); }
  void SetGameServerHost(const QString& hostAndPort) { gameServer_.SetDirectoryHost(hostAndPort); }
  // The "Game Server" submenu: 0..2 start a play, 4 "Disconnect".
  void GameServerCommand(int index) { gameServer_.Command(index); }
  // Command line: starts a play with the nickname and GameID answered beforehand.
  void StartGameServerPlay(int item, const QString& gameId, int startWhen);
  bool GameServerUsed() const { return gameServer_.GameServerUsed(); }

  // Menu and button commands.
  void NetworkPlayClick();
  void FindExternalIpCommand();
  // "Try UPnP port mapping" after the menu toggled its tick: with the router's mapping the port
  // is left to the system.
  void TryUpnpClick();
  void SendButtonClicked();
  void SendPrepared(const QString& caption) {
    if (gameServer_.On())
      gameServer_.SendChatLine(caption);
    else
      session_.SendChatLine(caption);
  }
  // Closing the window: quit messages to the others, then the router's mappings removed.
  void Quit();

  // Start-up plan of the command line.
  bool OpenTrace(const QString& path) { return trace_.Open(path); }
  void SetQuitAtGameOver(bool on) { commandLine_->SetQuitAtGameOver(on); }
  // The program's exit status once the window has closed.
  int ExitStatus() const { return commandLine_->ExitStatus(); }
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
    // What waited for a turn of the old game must not start the new one.
    session_.ForgetPlay();
    trailingRoll_ = {-1, 0};
    if (gameServer_.On())
      gameServer_.RestoreLayout();
    else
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
  void ConnectGameServer();
  QStringList ShownHostRows() const;
  void MaybeStart();
  void MaybeRoll();

  MainWindow& window_;
  WindowParts& parts_;
  WindowView& view_;
  Game& game_;
  net::DirectSession session_;
  connectivity::PortMapping mapping_;
  WindowGameServer gameServerWindow_;
  gameserver::Session& gameServer_;  // gameServerWindow_'s session
  // A play started from the command line tells its chat and status on standard output, so that
  // the GameID can be passed on, and ends the program with --quit-at-game-over when it ends.
  CommandLinePlay* commandLine_ = nullptr;
  connectivity::IPcheckControl addresses_;
  GameTraceLog trace_;
  bool computerSeat_ = false;
  bool rollScheduled_ = false;
  int startWhen_ = 0;
  // The automatic roll waits this long at most for the previous writer's last roll message.
  static constexpr int kTrailingRollWaitMs = 1000;
  std::pair<int, int> trailingRoll_{-1, 0};  // player and throw of the last mirrored write
  QElapsedTimer trailingClock_;
};

}  // namespace zokdorv::ui
