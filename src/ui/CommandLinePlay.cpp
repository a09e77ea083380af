// What a network play started from the command line prints, and when it ends the program.
#include "ui/CommandLinePlay.h"

#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "config/Texts.h"
#include "net/Socket.h"

namespace zokdorv::ui {
namespace {

bool IsText(const QString& text, TextId id) { return text == Text(id, true) || text == Text(id, false); }

}  // namespace

CommandLinePlay::CommandLinePlay(QWidget& window, net::DirectSession& direct, gameserver::Session& gameServer)
    : QObject(&window), window_(window), direct_(direct) {
  connect(&direct_, &net::DirectSession::statusChanged, this, [this](const QString& text) {
    Status(text);
    CheckDirectConnection(text);
  });
  connect(&direct_, &net::DirectSession::chatLine, this, &CommandLinePlay::Print);
  connect(&gameServer, &gameserver::Session::statusChanged, this, &CommandLinePlay::Status);
  connect(&gameServer, &gameserver::Session::chatLine, this, &CommandLinePlay::Print);
  connect(&gameServer, &gameserver::Session::playEnded, this, [this] {
    Print(QStringLiteral("Game Server play ended"));
    if (on_ && quitAtGameOver_) CloseSoon();
  });
}

void CommandLinePlay::Print(const QString& line) {
  if (!on_) return;
  std::printf("%s\n", line.toLocal8Bit().constData());
  std::fflush(stdout);
}

void CommandLinePlay::Status(const QString& text) {
  if (!on_ || text == lastStatus_) return;
  if (lastStatus_.isEmpty() && IsText(text, TextId::StatusDisconnected)) return;
  lastStatus_ = text;
  Print(QStringLiteral("status: ") + text);
}

void CommandLinePlay::GameFinished() {
  finished_ = true;
  if (quitAtGameOver_) CloseSoon();
}

void CommandLinePlay::CheckDirectConnection(const QString& status) {
  if (!on_ || !quitAtGameOver_ || finished_ || closing_ || direct_.GameServerOn()) return;
  if (!IsText(status, TextId::StatusError) && !IsText(status, TextId::StatusDisconnected)) return;
  // A server plays on alone when a client drops; it has failed only when it cannot listen.
  if (direct_.IsServer() && direct_.Slot(0)->State() == net::Socket::kListening) return;
  exitStatus_ = kLostStatus;
  CloseSoon(QStringLiteral("Network play ended before GAME OVER"));
}

void CommandLinePlay::CloseSoon(const QString& farewell) {
  if (closing_) return;
  closing_ = true;
  // A moment for the last write to be relayed (and the last status to show) before the quit
  // messages follow.
  QTimer::singleShot(500, &window_, [this, farewell] {
    if (!farewell.isEmpty()) Print(farewell);
    window_.close();
  });
}

}  // namespace zokdorv::ui
