// Session: the Game Server menu commands, the session keys, establishment, Play and leaving.
#include "gameserver/Session.h"

#include <QScopedValueRollback>

#include "config/TextFile.h"
#include "net/Messages.h"
#include "net/RollOffer.h"

namespace zokdorv::gameserver {
namespace {

constexpr int kSoundGameBegins = 6;
constexpr const char* kColourNames[] = {"Server", "Blue", "Green", "Grey", "Pink"};

QString FromBytes(const std::string& bytes) { return DecodeText(QByteArray::fromStdString(bytes)); }
std::string ToBytes(const QString& text) { return EncodeText(text).toStdString(); }
// A text of the relay's own, made fit for the chat.
QString Shown(const std::string& bytes) {
  return QString::fromStdString(net::ShowableText(FromBytes(bytes).toStdString()));
}

}  // namespace

Session::Session(Game& game, net::DirectSession& direct, QObject* parent)
    : QObject(parent), game_(game), direct_(direct), transport_(*this, this) {
  direct_.gameServer = this;
  transport_.SessionRequested = true;  // as after every reset: no request due
  connect(&transport_, &Transport::relayReachable, this, [this](bool reachable) {
    Chat(T(reachable ? TextId::GsRelayAnswersAgain : TextId::GsRelayUnreachable));
  });
}

// The window's pump is set once, on the direct session both plays share.
void Session::PumpEvents() { direct_.PumpEvents(); }

void Session::Sync() {
  direct_.SyncNetworkState();
  emit panelChanged();
}

void Session::SetStatus(const QString& text) {
  status_ = text;
  emit statusChanged(text);
}

// --- Menu commands --------------------------------------------------------------------------

void Session::Command(int index) {
  GameState& s = game_.State();
  const bool start = index >= kAutomatic && index <= kJoin;
  if (!start && index != kDisconnect) return;
  // The leave steps run once, however many ends (a refused quit, another player's quit, the
  // user) arrive while they run.
  if (leaving_) return;
  if (start) {
    bool anyColumn = false;
    for (bool on : s.ColumnDefined) anyColumn = anyColumn || on;
    if (s.RoundsToPlay > 1 || !anyColumn || !startEnabled_) {
      game_.Beep();
      return;
    }
    if (s.PlayerCount == 1) {
      showMessage(T(TextId::GsMorePlayersNeeded));
      return;
    }
  }
  rows_.clear();
  emit hostListChanged();
  checked_ = index;
  emit menuChanged();
  if (start) {
    // Direct play is left before a Game Server play starts, so its sockets are closed already.
    EndPlay(false);
    StartPlay(index);
    return;
  }
  const QScopedValueRollback<bool> leaving(leaving_, true);
  const bool wasOn = On() || transport_.SessionRequested == false;
  EndPlay(true);
  if (directPlayTicked())
    leaveDirectPlay();
  else
    game_.NewGameReset();
  ResetPlay();
  if (wasOn) emit playEnded();
}

void Session::EndPlay(bool postQuit) {
  GameState& s = game_.State();
  ++play_;
  direct_.ForgetPlay();
  if (postQuit && On() && !quitSuppressed_) {
    transport_.QuitPending = true;
    transport_.PostQuit(nickname(), false);
  }
  s.Network.NetworkMode = 0;
  transport_.CloseAll();
  // Every socket closes with the play, the direct ones and the router's too.
  direct_.CloseDirectSockets();
  s.GameOver = true;
  s.AbortWaitFlag = true;
  ResetPlay();
}

void Session::ResetPlay() {
  transport_.Reset();
  transport_.SessionRequested = true;
  transport_.QuitPending = false;
  quitSuppressed_ = false;
  othersPresent_ = false;
  playSignals_ = 0;
  startAnnounced_ = false;
  startEnabled_ = true;
  emit menuChanged();
  SetStatus(T(TextId::StatusDisconnected));
  ControlState& c = game_.State().Controls;
  c.NameBoxesEnabled = true;
  panel_ = GameServerPanelModel{};
  rows_.clear();
  emit hostListChanged();
  Sync();
  game_.View().ControlsChanged();
}

void Session::StartPlay(int index) {
  GameState& s = game_.State();
  // One kind of network play at a time.
  if (directPlayTicked()) leaveDirectPlay();
  s.Network.NetworkMode = 2;
  Sync();
  game_.NewGameReset();
  // Throws of an earlier play that still waited for their turn must not enter this one.
  ++play_;
  direct_.ForgetPlay();
  panel_.PanelVisible = false;
  panel_.WaitingVisible = !othersPresent_;
  emit layoutWanted(true);
  setServer(s.Network.IsServer);
  startEnabled_ = false;
  emit menuChanged();
  transport_.SessionRequested = false;
  s.AbortWaitFlag = false;
  SetStatus(T(TextId::GsConnecting));
  Sync();
  (void)index;
  transport_.DriveSocketZero();
}

void Session::DirectoryFailed(DirectoryEnd why, const QString& notice) {
  // NetworkMode 0 first: no quit message is posted.
  game_.State().Network.NetworkMode = 0;
  EndGameServerPlay();
  switch (why) {
    case DirectoryEnd::Closed:
      showMessage(notice);
      break;
    case DirectoryEnd::Expired:
      showMessage(Text(TextId::GsClosed, true));
      break;
    case DirectoryEnd::NotFound:
      showMessage(T(TextId::GsNotFound));
      break;
    case DirectoryEnd::Refused:
      showMessage(T(TextId::GsDirectoryUnknown));
      break;
  }
}

// --- Session request and keys ---------------------------------------------------------------

void Session::SendSessionRequest() {
  transport_.SessionRequested = true;
  if (checked_ == kCreate || checked_ == kJoin) {
    if (const std::optional<QString> answer = ask(Question::Nickname)) {
      // A cancelled or emptied answer keeps the name the box holds.
      const QString name = FromBytes(izb(ToBytes(answer->left(kNameLength)), 32));
      if (!name.isEmpty()) setNickname(name);
    }
  }
  if (checked_ == kJoin) {
    const std::optional<QString> answer = ask(Question::GameId);
    transport_.GameID = izb(ToBytes(answer.value_or(QString())), 33);
  }
  if (!On()) return;
  const SessionItem item = checked_ == kCreate ? SessionItem::Create
                           : checked_ == kJoin ? SessionItem::Join
                                               : SessionItem::Automatic;
  transport_.SendSessionQuery(SessionQuery(item, game_.State().PlayerCount, transport_.GameID));
}

void Session::SessionKeys(const ReplyLine& line) {
  if (line.GameId) transport_.GameID = *line.GameId;
  if (line.PlayerNumber) transport_.MyPlayerNumber = *line.PlayerNumber;
  if (line.GameCode) transport_.GameCode = *line.GameCode;
  if (line.EndText) {
    RelayEnds(Shown(*line.EndText));
    if (!On()) return;
  }
  if (line.ChatText) Chat(Shown(*line.ChatText));
}

void Session::RelayEnds(const QString& text) {
  used_ = true;
  const bool otherLeft = text.startsWith(QLatin1String("quit"));
  if (leaving_) {
    // Only a post's reply can refuse our quit: a poll's end (the relay gave up on this player the
    // moment it refused a message of his) must not end the quit's wait before it is even posted.
    if (otherLeft || !transport_.LineAnswersPost()) return;
    // The refusal answers our quit or a message before it: the quit goes out once more only when
    // it has not been refused itself, and otherwise its wait ends now.
    if (!transport_.GiveUpRefusedPosts()) transport_.QuitPending = false;
    return;
  }
  if (!On()) {
    if (otherLeft) {
      Chat(T(TextId::GsOtherPlayerOffline));
      return;
    }
    Chat(text);
    transport_.GiveUpRefusedPosts();
    EndGameServerPlay();
    return;
  }
  // Nothing more goes out but the quit, which follows the refused message; the end itself
  // waits for the messages that were delivered before it.
  transport_.Ending = true;
  if (!otherLeft) transport_.GiveUpRefusedPosts();
  PostForThisPlay(0, [this, text, otherLeft] {
    if (otherLeft) {
      Chat(T(TextId::GsOtherPlayerOffline));
      othersPresent_ = false;
      quitSuppressed_ = true;
    } else {
      Chat(text);
    }
    EndGameServerPlay();
  });
}

void Session::CheckEstablished() {
  Transport& t = transport_;
  if (t.SessionEstablished || t.MyPlayerNumber == 0 || !t.SessionRequested || t.GameCode.empty()) return;
  GameState& s = game_.State();
  s.GameOver = false;
  t.SessionEstablished = true;
  const QString gameId = FromBytes(t.GameID);
  Chat(T(checked_ == kAutomatic ? TextId::GsPublicGame : TextId::GsPrivateGame) + QStringLiteral("\r\n* GameID:") +
       gameId);
  if (checked_ == kAutomatic) {
    const QString colour = QString::fromLatin1(kColourNames[t.MyPlayerNumber - 1]);
    setNickname(colour);
    Chat(T(TextId::GsYourNickname) + colour + QLatin1Char('.'));
  }
  if (t.MyPlayerNumber == 1) {
    setServer(true);
    Chat(T(TextId::GsYouAreServer));
    Chat(T(TextId::GsWaitForPlay));
  } else {
    setServer(false);
    Chat(T(TextId::GsYouAreClient));
  }
  SetStatus(T(TextId::GsStatus));
  used_ = true;
  emit layoutWanted(true);
  Sync();
  t.QueueMessage(QString::fromStdString(net::ComposeJoin('H', nickname().trimmed().toStdString())));
  t.QueueMessage(QStringLiteral("* Play.|"));
  t.BeginPolling();
}

bool Session::PostForThisPlay(std::size_t bytes, std::function<void()> handler) {
  return direct_.Events().Post(bytes, [this, play = play_, run = std::move(handler)] {
    if (play == play_ && On()) run();
  });
}

bool Session::Deliver(int player, const std::string& message) {
  return PostForThisPlay(message.size(), [this, player, message] {
    if (message.starts_with("* Play")) {
      PlaySignal();
      return;
    }
    direct_.MessageInterpreter().InterpretMessages(player - 1, FromBytes(message).toStdString());
  });
}

void Session::PlaySignal() {
  ++playSignals_;
  othersPresent_ = true;
  Sync();
  if (direct_.IsServer() && playSignals_ == 1) {
    ShowServerLobby();
    setServer(true);
  }
  PumpEvents();
}

void Session::ShowServerLobby() {
  panel_.WaitingVisible = false;
  panel_.PanelVisible = true;
  panel_.LobbyVisible = true;
  panel_.Instructions = T(TextId::GsPlayersDefinedStart) + QString::number(game_.State().PlayerCount) +
                        T(TextId::GsPlayersDefinedEnd);
  emit layoutWanted(true);
  Sync();
  emit playersChanged();
}

void Session::RestoreLayout() {
  if (!On()) return;
  emit layoutWanted(true);
  if (!othersPresent_) {
    panel_ = GameServerPanelModel{};
    panel_.WaitingVisible = true;
  } else if (direct_.IsServer()) {
    ShowServerLobby();
    return;
  } else {
    panel_.WaitingVisible = false;
    panel_.PanelVisible = true;
    panel_.LobbyVisible = false;
    panel_.Instructions = T(TextId::WaitingForApproval);
  }
  Sync();
}

// --- The lobby ------------------------------------------------------------------------------

void Session::UpdateHostEntry(int sender, const std::string& entry) {
  if (sender < 0 || sender > 4) return;
  if (rows_.isEmpty()) rows_.append(QStringLiteral("1 H") + nickname());
  rows_.append(QString::number(sender + 1) + QLatin1Char(' ') + QString::fromStdString(entry));
  emit hostListChanged();
  emit playersChanged();
}

void Session::SetAs(int k, int selectedRow) {
  if (k < 0 || k >= rows_.size() || selectedRow < 0 || selectedRow >= rows_.size()) return;
  rows_.swapItemsAt(k, selectedRow);
  emit hostListChanged();
}

bool Session::AssignSeats() {
  GameState& s = game_.State();
  if (rows_.size() != s.PlayerCount) {
    showMessage(T(TextId::GsWaitForAllPlayers));
    return false;
  }
  auto playerOfRow = [this](int row) {
    if (row >= rows_.size() || rows_[row].isEmpty() || !rows_[row].at(0).isDigit()) return 9;
    return rows_[row].at(0).digitValue() - 1;
  };
  auto rowText = [this](int row) { return row >= 0 && row < rows_.size() ? rows_[row].toStdString() : std::string(); };
  for (int i = 0; i < 5; ++i) {
    if (playerOfRow(i) != 0) continue;
    s.Network.LocalSeat = i;
    for (int j = 0; j < 5; ++j) s.Network.PlayerRows[j] = rowText(j);
  }
  for (int j = 0; j < 5; ++j) {
    const int c = playerOfRow(j);
    transport_.QueueMessage(QString::fromStdString(net::ComposeSeat(j, c, s.PlayerCount, rowText(c))));
  }
  return true;
}

void Session::Approved() {
  panel_.PanelVisible = false;
  panel_.WaitingVisible = false;
  ComputerTakesOwnSeat();
  Sync();
  GameStartsHere();
}

void Session::SeatsComplete() {
  ComputerTakesOwnSeat();
  if (direct_.IsServer()) return;
  GameStartsHere();
  panel_.WaitingVisible = false;
  panel_.PanelVisible = false;
  setServer(false);
  Sync();
}

void Session::OptionsApplied() {
  panel_.PanelVisible = false;
  Sync();
}

void Session::GameStartsHere() {
  if (startAnnounced_) return;
  startAnnounced_ = true;
  playSound(kSoundGameBegins);
  // Shown here at once, as a line from player 2 would show, not behind what player 2 sent.
  direct_.MessageInterpreter().ShowChatLine(1, "* Play.");
}

void Session::ComputerTakesOwnSeat() {
  if (!computerSeat) return;
  GameState& s = game_.State();
  const int seat = s.Network.LocalSeat;
  if (seat >= 0 && seat < kPlayerSlots) s.Players[seat].Type = 'C';
  s.ComputerAutoThrow = true;
  game_.View().ControlsChanged();
}

// --- Chat and leaving -----------------------------------------------------------------------

void Session::OtherPlayerQuit() {
  othersPresent_ = false;
  quitSuppressed_ = true;
  EndGameServerPlay();
}

void Session::SendChatLine(const QString& text) {
  if (!On() || !transport_.SessionEstablished || !othersPresent_) return;
  const QString name = nickname();
  transport_.QueueMessage(QString::fromStdString(net::ComposeChat(name.toStdString(), text.toStdString())));
  Chat(QStringLiteral("[] ") + name + QLatin1Char(':') + text);
}

QString Session::SendButton(const QString& typed) {
  const std::string cleaned = net::CleanChatText(typed.toStdString());
  const QString text = QString::fromStdString(cleaned);
  QString box = typed;
  if (text == Text(TextId::ChatPlaceholder, true) || text == Text(TextId::ChatPlaceholder, false)) box.clear();
  if (text.isEmpty() || box.isEmpty()) {
    game_.Refuse(RefusalReason::EmptyChatLine);
    return box;
  }
  if (text.endsWith(QLatin1String(":quit")) || text == QLatin1String("quit")) {
    Chat(QStringLiteral("[] ") + nickname() + QLatin1Char(':') + text);
    othersPresent_ = false;
    EndGameServerPlay();
    return QString();
  }
  if (!transport_.SessionEstablished || !othersPresent_) return typed;
  SendChatLine(text);
  return QString();
}

void Session::LeaveAtExit() {
  if (!On() || leaving_) return;
  leaving_ = true;  // for good: the window is closing
  game_.State().GameOver = true;
  transport_.QuitPending = true;
  transport_.PostQuit(nickname(), true);
  // Ends every wait of the play, the session request's connection too.
  game_.State().Network.NetworkMode = 0;
  transport_.CloseAll();
}

}  // namespace zokdorv::gameserver
