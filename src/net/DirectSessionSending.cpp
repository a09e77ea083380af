// The direct session's sending: to one peer (waiting for the messages that must arrive), to all,
// relayed from one peer to the others, and the game's roll and write messages.
#include "net/DirectSession.h"

#include <QElapsedTimer>
#include <QThread>

#include "net/DirectSessionPrivate.h"
#include "net/Messages.h"

namespace zokdorv::net {

using namespace session_private;

void DirectSession::SendToPeer(int index, const QString& text) {
  if (GameServerOn()) {
    gameServer->QueueMessage(text);
    return;
  }
  if (index < 0 || index >= kSlots) return;
  const bool waited = text.startsWith(QLatin1String(":sys1")) || text.endsWith(QLatin1String("quit|"));
  if (waited) sendComplete_ = false;
  const BusyScope scope(busy_);
  PumpEvents();
  Socket* slot = slots_[index];
  const bool handedOver = slot->SendData(text) == 0;
  PumpEvents();
  // Nothing completes a send that failed or whose connection is gone.
  if (!waited || !handedOver) return;
  QElapsedTimer clock;
  clock.start();
  const GameState& s = game_.State();
  while (!sendComplete_ && !s.GameOver && !exitRequested_ && clock.elapsed() < kSendWaitMs &&
         slot->State() == Socket::kConnected) {
    PumpEvents();
    if (!sendComplete_) QThread::usleep(100);
  }
}

void DirectSession::SendToAll(const QString& text) {
  QString message = text;
  if (server_ && !text.startsWith(QLatin1String(":sys1"))) message += Text(TextId::ServerSuffix, NoticeEnglish());
  if (GameServerOn()) {
    gameServer->QueueMessage(message);
    return;
  }
  for (int j = 1; j <= 4; ++j) {
    PumpEvents();
    if (slots_[j]->State() == Socket::kConnected && game_.State().Network.NetworkMode != 2) SendToPeer(j, message);
  }
}

void DirectSession::Relay(int sender, const std::string& segment, bool quit) {
  for (int j = 1; j <= 4; ++j) {
    PumpEvents();
    if (j == sender || slots_[j]->State() != Socket::kConnected) continue;
    if (quit) PublishConnectedCount();
    SendToPeer(j, Q(segment) + QLatin1Char('|'));
  }
  // A write may have passed the turn to a seat this machine plays for a player who left.
  PlayTakenOverSeatsLater();
}

void DirectSession::AnnounceJoin(int connection, const std::string& name) {
  const bool english = NoticeEnglish();
  const QString who = Q(name);
  const QString prefix = showIpInChat() ? QLatin1Char('[') + Q(RemoteAddress(connection)) + QStringLiteral("] ") : QString();
  AppendChat(Std(prefix + who + Text(TextId::JoinedHere, english)));
  SendToAll(name_ + QStringLiteral(":*") + who + Text(TextId::JoinedNotice, english));
}

namespace {
// The throw state of the current player as a message carries it.
ThrowMessage CurrentThrow(const GameState& s) {
  ThrowMessage m;
  m.ThrowNumber = s.ThrowNumber;
  m.Player = s.CurrentPlayer - 1;
  for (int d = 0; d < kMaxDice; ++d) {
    m.Dice[d] = s.Dice[d];
    m.Held[d] = s.Held[d];
  }
  return m;
}
}  // namespace

void DirectSession::SendRollMessage() {
  ThrowMessage m = CurrentThrow(game_.State());
  m.Field = game_.State().AnnouncedField;
  interpreter_.RollSent(m.Player);
  emit throwMessage(m, true);
  SendToAll(Q(ComposeRoll(m.ThrowNumber, m.Player, m.Dice, m.Held, m.Field)));
}

void DirectSession::SendWriteMessage(int field) {
  const GameState& s = game_.State();
  if (!IsField(field)) return;
  ThrowMessage m = CurrentThrow(s);
  m.Write = true;
  m.Field = field;
  m.Value = s.Sheet(s.CurrentPlayer).FieldValues[field];
  emit throwMessage(m, true);
  SendToAll(Q(ComposeWrite(m.ThrowNumber, m.Player, m.Dice, m.Held, m.Field, m.Value)));
  PlayTakenOverSeatsLater();
}

}  // namespace zokdorv::net
