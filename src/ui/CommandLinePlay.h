// CommandLinePlay: what a network play started from the command line tells on standard output,
// and how it ends the program with --quit-at-game-over.
#pragma once

#include <QObject>
#include <QString>

#include "gameserver/Session.h"
#include "net/DirectSession.h"

class QWidget;

namespace zokdorv::ui {

class CommandLinePlay : public QObject {
  Q_OBJECT
 public:
  // Exit status of a play that failed or lost its connection before GAME OVER.
  static constexpr int kLostStatus = 1;

  CommandLinePlay(QWidget& window, net::DirectSession& direct, gameserver::Session& gameServer);

  // A play was started from the command line: from now on its lines are printed.
  void Begin() { on_ = true; }
  // A line of the play's own, such as the port a server listens on.
  void Note(const QString& line) { Print(line); }
  void SetQuitAtGameOver(bool on) { quitAtGameOver_ = on; }
  // The game reached GAME OVER: a connection lost afterwards is no failure. With
  // --quit-at-game-over the window closes.
  void GameFinished();
  // What the program returns once its window has closed.
  int ExitStatus() const { return exitStatus_; }

 private:
  void Print(const QString& line);
  // The status label's text: printed when it changes; the "Disconnected" of a play that has not
  // yet connected says nothing.
  void Status(const QString& text);
  // Direct play: a client whose connection failed or closed, or a server that cannot listen.
  void CheckDirectConnection(const QString& status);
  // Closes the window shortly, printing `farewell` first.
  void CloseSoon(const QString& farewell = QString());

  QWidget& window_;
  net::DirectSession& direct_;
  bool on_ = false;
  bool quitAtGameOver_ = false;
  bool finished_ = false;
  bool closing_ = false;
  int exitStatus_ = 0;
  QString lastStatus_;
};

}  // namespace zokdorv::ui
