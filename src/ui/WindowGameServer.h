// The main window's side of Game Server play: the Game Server session, its submenu, the waiting
// picture, the network panel while the play is on, and the nickname and GameID questions. The
// direct-play side (WindowNetwork) owns this and routes the shared panel and host list.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "engine/Game.h"
#include "gameserver/GameServerAddress.h"
#include "gameserver/Session.h"
#include "net/DirectSession.h"
#include "ui/WindowParts.h"

namespace zokdorv::ui {

class MainWindow;
class WindowView;
class GameServerWaitPanel;

class WindowGameServer : public QObject {
  Q_OBJECT
 public:
  WindowGameServer(MainWindow& window, WindowParts& parts, WindowView& view, Game& game,
                   net::DirectSession& direct, QObject* parent);

  gameserver::Session& Session() { return session_; }
  const gameserver::Session& Session() const { return session_; }

  // Where the directory file of the Game Server is looked for: a stored setting, empty when none
  // is stored (the first Game Server command asks for it).
  static constexpr const auto& kGameServerKey = gameserver::kGameServerKey;
  static QString StoredGameServerHost();
  // The address dialog: stores the typed address and uses it from now on. False when cancelled.
  bool AskAddress();

  // Wires the session to the window's widgets and the submenu.
  void Connect();
  // The submenu's ticks and enabled items follow the session.
  void ApplyMenu();
  // The waiting picture, and the network panel while Game Server play is on.
  void ApplyPanel();
  // Command line: starts a play with the nickname and GameID answered beforehand.
  void StartPlay(int item, const QString& gameId);

 private:
  std::optional<QString> Ask(gameserver::Session::Question question);

  MainWindow& window_;
  WindowParts& parts_;
  WindowView& view_;
  Game& game_;
  net::DirectSession& direct_;
  gameserver::Session session_;
  GameServerWaitPanel* waitPanel_ = nullptr;
  // Answers the command line gives to the nickname and GameID boxes of its play, the first.
  std::optional<QString> nameAnswer_, gameIdAnswer_;
};

}  // namespace zokdorv::ui
