// The direct session's chat: the local player's lines and the Send button.
#include "net/DirectSession.h"

#include "net/DirectSessionPrivate.h"
#include "net/Messages.h"

namespace zokdorv::net {

using namespace session_private;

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
    game_.Refuse(RefusalReason::EmptyChatLine);
    return box;
  }
  const GameState& s = game_.State();
  if (!s.Network.NetworkPlay || ConnectedPlayers() <= 1) return typed;
  SendChatLine(Q(text));
  if (text.ends_with("quit")) {
    if (server_) {
      for (int j = 1; j <= 4; ++j) slots_[j]->CloseSck();
      PublishConnectedCount();
    }
    // Whoever quit is out of the game: this window does not go on with the others' seats.
    if (!panel_.Visible && !s.GameOver) {
      quitSent_ = true;
      leaveNetworkPlay();
    }
  }
  return QString();
}

}  // namespace zokdorv::net
