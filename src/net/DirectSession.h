// DirectSession: the server and client roles of direct play, the six connection slots, the host
// list, approval and leaving. It keeps the network panel as a model; the window only shows it.
// Its implementation is split by job: DirectSession.cpp (connections, count, status, leaving),
// DirectSessionPanel.cpp (set-up), DirectSessionLobby.cpp (host list, seats, approval),
// DirectSessionSending.cpp, DirectSessionChat.cpp and DirectSessionGateway.cpp (the router wait).
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

#include "config/Texts.h"
#include "engine/Game.h"
#include "net/GameServerSide.h"
#include "net/GatewayMapper.h"
#include "net/Inbox.h"
#include "net/Interpreter.h"
#include "net/JoinWatch.h"
#include "net/NetworkPanelModel.h"
#include "net/Socket.h"

namespace zokdorv::net {

class DirectSession : public QObject, public SessionHooks {
  Q_OBJECT
 public:
  static constexpr int kSlots = 6;
  static constexpr int kSpareSlot = 5;
  // A peer that sends this much without a message end is dropped.
  static constexpr qsizetype kMaxUnframedBytes = 64 * 1024;
  // A waited send gives up after this long: a slow Internet peer answers well within it, and a
  // dead one no longer holds the game.
  static constexpr int kSendWaitMs = 20000;
  static constexpr int kQuitWaitMs = 1000;

  explicit DirectSession(Game& game, QObject* parent = nullptr);
  ~DirectSession() override;

  // Set by the window.
  std::function<bool()> englishInterface = [] { return true; };
  // Leaves network play as its menu command does (a machine that quit is out of the game).
  std::function<void()> leaveNetworkPlay = [] {};
  std::function<bool()> showIpInChat = [] { return false; };
  std::function<bool()> tryGatewayMapping = [] { return false; };
  std::function<AddressTexts(const QString& localAddress)> discoverAddresses;
  std::function<bool(const QString& address)> isValidExternal;
  std::function<void()> pumpEvents;
  GatewayMapper* gatewayMapper = nullptr;
  GameServerSide* gameServer = nullptr;
  // Game Server play is on.
  bool GameServerOn() const { return gameServer && game_.State().Network.NetworkMode == 2; }

  // The set-up inputs.
  void SetName(const QString& name);  // without "|" and line breaks, which would break the messages
  const QString& Name() const { return name_; }
  void SetTypeLetter(QChar type) { type_ = type; }
  QChar TypeLetter() const { return type_; }
  void SetServer(bool server);  // "This computer is the server"
  bool IsServer() const override { return server_; }
  void SetAutomaticPort(bool automatic);
  bool AutomaticPort() const { return automaticPort_; }

  // Commands.
  void SetNetworkPlay(bool on);  // the tick of "Network play" (the window runs the rest of the click)
  void ShowNetworkPanel();
  // OK of the set-up dialog; false (and a beep) when a client has no address or port.
  bool SetupOk(const QString& address, const QString& port, const QString& serverPort);
  void SetAs(int k, int selectedRow);
  void DisconnectRows(const QList<int>& selectedRows);
  void Approve();
  void QuitNetwork();
  // Sends a chat line of the local player (the chat input and the prepared messages).
  void SendChatLine(const QString& text);
  // The Send button with the input box's text; returns what the box holds afterwards (emptied
  // when sent or when it held the placeholder; empty text beeps).
  QString SendButton(const QString& typed);
  void SetExitRequested() { exitRequested_ = true; }

  // Messages from the game.
  void SendToAll(const QString& text);
  void SendToPeer(int index, const QString& text);
  void SendRollMessage();
  void SendWriteMessage(int field);
  void WaitForGatewayMapping(const QString& addressText);
  // The router reported the external address (it may come after the wait is over).
  void ShowExternalAddress(const QString& address);

  // State.
  const NetworkPanelModel& Panel() const { return panel_; }
  const QList<HostRow>& HostList() const { return hosts_; }
  const QString& StatusText() const { return status_; }
  int ConnectedPlayers() const;
  int kolikospojen() const;
  int ConnectedSlotCount() const;  // client slots 1..4 connected, joined or not
  JoinWatch& Joins() { return joinWatch_; }
  Socket* Slot(int index) const { return slots_[index]; }
  Interpreter& MessageInterpreter() { return interpreter_; }
  // Every event of the play waits here for its turn; the Game Server's deliveries too.
  Inbox& Events() { return inbox_; }
  // A new game, a new approval or the end of a play: what belongs to the old one goes.
  void ForgetPlay();
  // Starting a Game Server play: the direct connections, the listening socket and the router's
  // socket close.
  void CloseDirectSockets();
  bool GatewayMappingTried() const { return gatewayMappingTried_; }
  // Inside a received batch or a send: a new turn started now would run nested inside them.
  bool Busy() const { return busy_ > 0; }

  // SessionHooks
  bool PanelShowing() const override { return GameServerOn() ? gameServer->PanelShowing() : panel_.Visible; }
  bool ShowIpInChat() const override { return showIpInChat(); }
  bool JoinAllowed(int connection) const override;
  std::string RemoteAddress(int connection) const override;
  int SeatOfConnection(int connection) const override;
  void AppendChat(const std::string& line) override;
  void DropPeer(int connection) override;
  void UpdateHostEntry(int connection, const std::string& entry) override;
  void ShowPlayerCount(const std::string& countText) override;
  void AnnounceJoin(int connection, const std::string& name) override;
  void Relay(int sender, const std::string& segment, bool quit) override;
  void NewGameReset() override { game_.NewGameReset(); }
  void SeatsComplete() override;
  void OptionsApplied() override;
  void ThrowMirrored(const ThrowMessage& m) override { emit throwMessage(m, false); }
  void PumpEvents() override;
  void GameServerQuit() override {
    if (GameServerOn()) gameServer->OtherPlayerQuit();
  }
  int GameServerPlayerNumber() const override { return GameServerOn() ? gameServer->PlayerNumber() : 0; }
  // Copies the session's facts into the game state the rules read.
  void SyncNetworkState();

 signals:
  void panelChanged();
  void hostListChanged();
  void statusChanged(const QString& text);
  void chatLine(const QString& line);
  // The window takes the wide layout (chat column) or the compact one.
  void layoutWanted(bool wide);
  // A roll or write message composed here (sent) or applied here (mirrored).
  void throwMessage(const zokdorv::net::ThrowMessage& message, bool sent);
  // The players present changed (for starting automatically).
  void playersChanged();

 private:
  // Queues a socket's event; it runs only while the connection it came from is still the one
  // in its slot.
  void PostSlotEvent(int k, std::function<void()> handler);
  void DataArrived(int k);
  // A seat whose machine left during the game: the computer plays it here from now on (the
  // server for a client; a client that lost the server for everybody else).
  void TakeOverSeat(int seat);
  void TakeOverOthers();
  void PlayTakenOverSeatsLater();
  void PlayTakenOverSeatOnTurn();
  void OnConnectionRequest(qintptr requestId);
  void OnConnect(int k);
  void OnDataArrival(int k);
  void OnClose(int k);
  void OnError(int k);
  void CheckServerRole();
  void PublishConnectedCount();
  void ShowConnectionTrouble(int slot);
  void ShowLobby();
  void SetStatus(const QString& text);
  void OfferRollWhenAlone();
  void InsertHostRow(const QString& text, qintptr handle);
  bool NoticeEnglish() const;
  QString T(TextId id) const;
  void Changed() { emit panelChanged(); }

  Game& game_;
  Interpreter interpreter_;
  Inbox inbox_;
  // The connection (by its socket's generation) whose read waits in the inbox, per slot.
  static constexpr quint64 kNoRead = ~quint64{0};
  std::array<quint64, kSlots> readQueued_{};
  JoinWatch joinWatch_;
  std::array<Socket*, kSlots> slots_{};
  std::array<int, kSlots> seatOfSlot_{};
  NetworkPanelModel panel_;
  QList<HostRow> hosts_;
  QString status_;
  QString name_;
  QChar type_ = QLatin1Char('H');
  bool server_ = false;
  bool automaticPort_ = true;
  bool sendComplete_ = false;
  bool exitRequested_ = false;
  bool gatewayMappingTried_ = false;
  bool quitSent_ = false;  // this machine's player said "quit": it is out of the game
  int busy_ = 0;
};

}  // namespace zokdorv::net
