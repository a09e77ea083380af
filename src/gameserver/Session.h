// Session: what the user sees of the Game Server: the three ways in and "Disconnect", the
// nickname and GameID questions, the session keys, the establishment, the Play signal, the
// server player's lobby and every way a play ends. The bytes travel by the Transport.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "config/Texts.h"
#include "engine/Game.h"
#include "gameserver/Transport.h"
#include "net/DirectSession.h"

namespace zokdorv::gameserver {

// What the Game Server shows over the sheet; the window copies it onto its widgets.
struct GameServerPanelModel {
  bool WaitingVisible = false;  // the waiting picture
  bool PanelVisible = false;    // the network panel, as the lobby
  bool LobbyVisible = false;    // its host list and OK button (the server player)
  QString Instructions;
};

class Session : public QObject, public TransportClient, public net::GameServerSide {
  Q_OBJECT
 public:
  // The menu items; 3 is the separator.
  static constexpr int kAutomatic = 0, kCreate = 1, kJoin = 2, kDisconnect = 4;
  enum class Question { Nickname, GameId };

  Session(Game& game, net::DirectSession& direct, QObject* parent = nullptr);

  // Set by the window.
  std::function<bool()> englishInterface = [] { return true; };
  // The name box: read, and written with a cleaned answer or a colour name.
  std::function<QString()> nickname = [] { return QString(); };
  std::function<void(const QString&)> setNickname = [](const QString&) {};
  // "This computer is the server": ticked or cleared, with its click handling.
  std::function<void(bool)> setServer = [](bool) {};
  // The input boxes; nullopt when cancelled.
  std::function<std::optional<QString>(Question)> ask = [](Question) { return std::optional<QString>(); };
  std::function<void(const QString&)> showMessage = [](const QString&) {};
  // Direct play: ticked, and turned off (its menu command).
  std::function<bool()> directPlayTicked = [] { return false; };
  std::function<void()> leaveDirectPlay = [] {};
  std::function<void(int)> playSound = [](int) {};
  std::function<bool()> exitRequested = [] { return false; };
  // The computer plays this machine's seat, whatever the seat rows say.
  bool computerSeat = false;

  Transport& Relay() { return transport_; }
  void SetDirectoryHost(const QString& hostAndPort) { transport_.SetDirectoryHost(hostAndPort); }

  // Menu command cgs2(index): 0..2 start a play, 4 "Disconnect".
  void Command(int index);
  void EndGameServerPlay() { Command(kDisconnect); }
  // The window is closing.
  void LeaveAtExit();
  // A new-game reset during the play puts back the picture or the lobby.
  void RestoreLayout();
  void SetAs(int k, int selectedRow);
  // The Send button: returns what the input box holds afterwards.
  QString SendButton(const QString& typed);
  void SendChatLine(const QString& text);

  // State.
  bool On() const { return game_.State().Network.NetworkMode == 2; }
  int CheckedItem() const { return checked_; }
  bool StartItemsEnabled() const { return startEnabled_; }
  bool DisconnectEnabled() const { return !startEnabled_; }
  bool GameServerUsed() const { return used_; }
  int PlaySignals() const { return playSignals_; }
  bool QuitSuppressed() const { return quitSuppressed_; }
  const QString& StatusText() const { return status_; }
  const QStringList& HostRows() const { return rows_; }
  const GameServerPanelModel& Panel() const { return panel_; }
  std::string GameId() const { return transport_.GameID; }

  // GameServerSide
  void QueueMessage(const QString& text) override { transport_.QueueMessage(text); }
  bool OthersPresent() const override { return othersPresent_; }
  bool AutomaticChosen() const override { return checked_ == kAutomatic; }
  bool PanelShowing() const override { return panel_.WaitingVisible || panel_.PanelVisible; }
  bool LobbyShowing() const override { return panel_.PanelVisible; }
  int PlayerNumber() const override { return transport_.MyPlayerNumber; }
  void UpdateHostEntry(int sender, const std::string& entry) override;
  void OtherPlayerQuit() override;
  void SeatsComplete() override;
  void OptionsApplied() override;
  bool AssignSeats() override;
  void Approved() override;

  // TransportClient
  bool PlayOn() const override { return On(); }
  int PlayerCount() const override { return game_.State().PlayerCount; }
  bool ExitRequested() const override { return exitRequested(); }
  bool AbortWait() const override { return game_.State().AbortWaitFlag; }
  void SendSessionRequest() override;
  void SessionKeys(const ReplyLine& line) override;
  void CheckEstablished() override;
  bool Deliver(int player, const std::string& message) override;
  void DirectoryFailed(DirectoryEnd why, const QString& notice) override;
  void PumpEvents() override;

 signals:
  void panelChanged();
  void hostListChanged();
  void menuChanged();
  void statusChanged(const QString& text);
  void chatLine(const QString& line);
  void layoutWanted(bool wide);
  // The server player's lobby gained a row (for starting automatically).
  void playersChanged();
  // A play that was on has ended, by any way.
  void playEnded();

 private:
  QString T(TextId id) const { return Text(id, englishInterface()); }
  void Chat(const QString& line) { emit chatLine(line); }
  void SetStatus(const QString& text);
  void ResetPlay();
  // The leave steps of a play: the quit posted (when asked and not suppressed), the play off,
  // every relay socket closed, the play's state reset.
  void EndPlay(bool postQuit);
  void StartPlay(int index);
  void PlaySignal();
  void RelayEnds(const QString& text);
  void ShowServerLobby();
  void Sync();
  void ComputerTakesOwnSeat();
  void GameStartsHere();

  Game& game_;
  net::DirectSession& direct_;
  Transport transport_;
  GameServerPanelModel panel_;
  QStringList rows_;
  QString status_;
  int checked_ = -1;
  bool startEnabled_ = true;
  bool used_ = false;
  bool quitSuppressed_ = false;
  bool othersPresent_ = false;
  int playSignals_ = 0;
  bool startAnnounced_ = false;  // the local "* Play." of this play was shown
  bool leaving_ = false;         // the leave steps are running, or the window is closing
  // Bumped when a play starts or ends: what the relay delivered for an earlier play is dropped.
  quint64 play_ = 0;
  // Runs `handler` in its turn among the play's events, unless the play ended meanwhile.
  bool PostForThisPlay(std::size_t bytes, std::function<void()> handler);
};

}  // namespace zokdorv::gameserver
