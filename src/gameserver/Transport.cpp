// Transport: relay sockets, request timers, watchdog, outgoing ring and reply handling.
#include "gameserver/Transport.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QThread>

#include <chrono>

#include "config/TextFile.h"
#include "gameserver/GameServerAddress.h"

namespace zokdorv::gameserver {
namespace {

std::string Bytes(const QString& text) { return EncodeText(text).toStdString(); }

}  // namespace

Transport::Transport(TransportClient& client, QObject* parent) : QObject(parent), client_(client) {
  for (int i = 0; i < kSockets; ++i) {
    auto* socket = new net::Socket(this);
    sockets_[i] = socket;
    connect(socket, &net::Socket::ConnectEvent, this, [this, i] { OnConnect(i); });
    connect(socket, &net::Socket::DataArrival, this, [this, i](int) { OnDataArrival(i); });
    connect(socket, &net::Socket::ErrorEvent, this,
            [this, i](int error, const QString&, const QString&) { OnError(i, error); });
    socket->SetLookupLimit(kLookupLimitMs);
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(kRequestDelayMs);
    timers_[i] = timer;
    connect(timer, &QTimer::timeout, this, [this, i] { RequestTimerTick(i); });
  }
  watchdog_.setInterval(pollStep_ * 500);
  connect(&watchdog_, &QTimer::timeout, this, &Transport::WatchdogTick);
  idle_.fill(true);
  clock_.start();
  const QString timingFolder = qEnvironmentVariable("ZOKDORV_RELAY_TIMING");
  if (!timingFolder.isEmpty()) {
    timing_ = std::make_unique<QFile>(timingFolder + QStringLiteral("/timing-%1.log").arg(QCoreApplication::applicationPid()));
    if (!timing_->open(QIODevice::WriteOnly | QIODevice::Truncate)) timing_.reset();
  }
}

void Transport::Timing(const char* what, int player, int sequence) {
  if (!timing_) return;
  timing_->write(QStringLiteral("%1 %2 %3 %4\n")
                     .arg(QLatin1String(what))
                     .arg(player)
                     .arg(sequence)
                     .arg(static_cast<qint64>(std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count()))
                     .toLatin1());
  timing_->flush();
}

Transport::~Transport() {
  for (net::Socket* socket : sockets_) {
    socket->blockSignals(true);
    socket->CloseSck();
  }
}

// --- Sending --------------------------------------------------------------------------------

void Transport::QueueMessage(const QString& text) {
  if (!SessionEstablished || !client_.PlayOn() || (Ending && !QuitPending)) return;
  // Neither limit is reached in real play; a message beyond them is dropped rather than
  // overwriting one that still waits for its acknowledgement.
  if (queuedSeq_ + 1 >= kSequenceLimit || queuedSeq_ - postedSeq_ >= kRingSize) return;
  ++queuedSeq_;
  ring_[queuedSeq_ % kRingSize] = PrepareOutgoing(Bytes(text));
  Timing("queued", MyPlayerNumber, queuedSeq_);
  // An idle socket 0 whose timer has run out posts at once (from the event loop, since this may
  // be called while a reply is being handled); one still spaced after a failure waits its timer.
  if (QuitPending)
    RequestTimerTick(0);
  else if (!timers_[0]->isActive())
    timers_[0]->start(idle_[0] ? 0 : kRequestDelayMs);
}

void Transport::RequestTimerTick(int i) {
  timers_[i]->stop();
  if (!client_.PlayOn()) return;
  if (i > 0) {
    Pump();
    if (idle_[i]) StartRequest(i);
    return;
  }
  if (!client_.ExitRequested() || QuitPending) DriveSocketZero();
}

void Transport::DriveSocketZero() {
  for (int k = 0; k < 3; ++k) Pump();
  if (!client_.PlayOn()) return;
  if (relay_.Host.empty() && directoryAttempts_ < kDirectoryAttempts) {
    StartDirectoryFetch();
    return;
  }
  if (relay_.Host.empty()) return;
  if (!SessionRequested) {
    idle_.fill(true);
    client_.SendSessionRequest();
    return;
  }
  const int next = postedSeq_ + 1;
  if (queuedSeq_ > postedSeq_ && idle_[0] && !ring_[next % kRingSize].empty()) StartRequest(0);
}

void Transport::StartDirectoryFetch() {
  net::Socket* socket = sockets_[0];
  // A directory request still under way is left to finish.
  const int state = socket->State();
  if (state >= net::Socket::kResolving && state <= net::Socket::kConnected) return;
  socket->CloseSck();
  socket->SetLocalPort(0);
  const std::optional<GameServerAddress> address = ParseGameServerAddress(directoryHost_);
  if (!address) {
    client_.DirectoryFailed(TransportClient::DirectoryEnd::NotFound, QString());
    return;
  }
  if (socket->Connect(address->host, address->port) != 0) ArmSocket(0);
}

void Transport::StartRequest(int i) {
  if (!client_.PlayOn() || !SessionEstablished) return;
  idle_[i] = false;
  if (i >= 1 && (i == MyPlayerNumber || i > client_.PlayerCount())) return;
  net::Socket* socket = sockets_[i];
  socket->CloseSck();
  socket->SetLocalPort(0);
  if (socket->Connect(QString::fromStdString(relay_.Host), relay_.Port) != 0) ArmSocket(i);
}

void Transport::ArmSocket(int i) {
  idle_[i] = true;
  armedDelay_[i] = kRequestDelayMs;
  timers_[i]->start(kRequestDelayMs);
}

void Transport::RearmAtOnce(int i) {
  idle_[i] = true;
  armedDelay_[i] = 0;
  timers_[i]->start(0);
}

void Transport::SendRelayRequest(const std::string& query, int i) {
  if (!client_.PlayOn() || relay_.Host.empty()) return;
  ++requestsSent_;
  Timing("request", i, 0);
  sockets_[i]->SendData(QByteArray::fromStdString(RelayRequest(relay_, query)));
}

void Transport::SendSessionQuery(const std::string& query) {
  const quint64 play = play_;
  net::Socket* socket = sockets_[0];
  QElapsedTimer sinceTry;
  auto connectNow = [&] {
    socket->CloseSck();
    socket->SetLocalPort(0);
    socket->Connect(QString::fromStdString(relay_.Host), relay_.Port);
    sinceTry.start();
  };
  connectNow();
  while (client_.PlayOn() && play == play_ && socket->State() != net::Socket::kConnected) {
    Pump();
    // A refused or failed connection is tried again, as every other request is.
    if (socket->State() == net::Socket::kClosed && sinceTry.elapsed() >= kRequestDelayMs) connectNow();
    QThread::msleep(1);
  }
  if (!client_.PlayOn() || play != play_) return;
  if (relay_.ResolveOnce && !socket->RemoteHostIP().isEmpty()) {
    relay_.Host = socket->RemoteHostIP().toStdString();
    relay_.ResolveOnce = false;
  }
  SendRelayRequest(query, 0);
}

void Transport::BeginPolling() {
  ticksSinceConnect_.fill(255);
  WatchdogTick();
  watchdog_.start();
}

void Transport::PostQuit(const QString& name, bool closing) {
  idle_[0] = true;
  quitPostFailed_ = false;
  quitSeq_ = queuedSeq_ + 1;
  QueueMessage(name + QStringLiteral(":quit|"));
  // Not established: nothing was queued, so there is nothing to wait for.
  if (queuedSeq_ < quitSeq_) {
    quitSeq_ = 0;
    return;
  }
  QElapsedTimer clock;
  clock.start();
  if (closing) {
    while (clock.elapsed() < kQuitGraceMs && QuitPending && !client_.AbortWait()) {
      Pump();
      QThread::msleep(2);
    }
  }
  // The answer's limit counts from the post, which went out as the grace began: closing during
  // an outage takes the grace plus at most what is left of one request's time.
  // Messages still waiting go first: the wait lasts until the quit itself is acknowledged, unless
  // the relay cannot be reached or refuses it.
  while (postedSeq_ < quitSeq_ && !quitPostFailed_ && QuitPending && SessionEstablished &&
         clock.elapsed() < kQuitAnswerMs) {
    Pump();
    QThread::msleep(1);
  }
}

bool Transport::GiveUpRefusedPosts() {
  const int refused = postedSeq_ + 1;
  const bool quitWaiting = quitSeq_ > postedSeq_;
  if (quitWaiting && quitSeq_ == refused) return false;
  const std::string quit = quitWaiting ? ring_[quitSeq_ % kRingSize] : std::string();
  for (std::string& slot : ring_) slot.clear();
  if (queuedSeq_ > postedSeq_) postedSeq_ = refused;
  queuedSeq_ = postedSeq_;
  if (!quitWaiting) return false;
  quitSeq_ = ++queuedSeq_;
  ring_[quitSeq_ % kRingSize] = quit;
  // A post still under way ends in its own time and arms the socket; an idle one is armed here.
  if (idle_[0]) ArmSocket(0);
  return true;
}

// --- Socket events --------------------------------------------------------------------------

void Transport::OnConnect(int i) {
  ticksSinceConnect_[i] = 0;
  if (i == 0) quitPostFailed_ = false;
  if (!client_.PlayOn()) return;
  if (relay_.Host.empty() && directoryAttempts_ < kDirectoryAttempts) {
    ++requestsSent_;
    sockets_[0]->SendData(QByteArray::fromStdString(DirectoryRequest(Bytes(directoryHost_))));
    return;
  }
  if (!SessionEstablished) return;
  if (i >= 1) {
    SendRelayRequest(PollQuery(i, MyPlayerNumber, receivedSeq_[i] + 1, GameID, GameCode), i);
    return;
  }
  const int next = postedSeq_ + 1;
  if (queuedSeq_ <= postedSeq_ || ring_[next % kRingSize].empty()) {
    sockets_[0]->CloseSck();
    idle_[0] = true;
    return;
  }
  Timing("posted", MyPlayerNumber, next);
  SendRelayRequest(PostQuery(MyPlayerNumber, next, GameID, GameCode, ring_[next % kRingSize]), 0);
}

void Transport::OnError(int i, int error) {
  sockets_[i]->CloseSck();
  // A refused or failed connection is a failed post: the relay cannot take the quit now.
  if (i == 0 && quitSeq_ > 0) quitPostFailed_ = true;
  if (!RequestFailed(i, error)) return;
  if (!client_.ExitRequested()) ArmSocket(i);
}

void Transport::OnDataArrival(int i) {
  if (!client_.PlayOn()) return;
  net::Socket* socket = sockets_[i];
  QByteArray peeked;
  if (socket->PeekData(peeked) != 0) return;
  const std::string received = peeked.toStdString();
  const ReplyState state = CheckReply(received);
  if (state == ReplyState::Refused) {
    socket->CloseSck();
    RequestFailed(i, 0);
    if (i == 0 && relay_.Host.empty() && client_.PlayOn()) {
      ++directoryAttempts_;
      if (directoryAttempts_ >= kDirectoryAttempts) {
        client_.DirectoryFailed(TransportClient::DirectoryEnd::Refused, QString());
        return;
      }
    }
    ArmSocket(i);
    return;
  }
  if (state == ReplyState::Incomplete) {
    if (peeked.size() > kMaxReplyBytes) {
      socket->CloseSck();
      ArmSocket(i);
    }
    return;
  }
  RequestAnswered();
  QByteArray taken;
  socket->GetData(taken);
  const quint64 play = play_;
  const int postedBefore = postedSeq_;
  const int receivedBefore = i >= 1 ? receivedSeq_[i] : 0;
  const bool establishedBefore = SessionEstablished;
  for (const ReplySegment& segment : SplitReply(taken.toStdString())) {
    if (!segment.Ok || !segment.Tagged) {
      socket->CloseSck();
      ArmSocket(i);
      return;
    }
    if (!HandleLines(i, segment.Lines, play)) return;
  }
  if (play != play_ || !client_.PlayOn()) return;
  // A reply that moved its sequence on is followed at once by the next request: the next post
  // (or, with nothing waiting, socket 0 ready to post the next message the moment it is queued),
  // the next poll after a delivered message. Every other reply (an empty poll, an acknowledgement
  // for another number) is spaced by the timer, so a relay that answers at once, a failing relay
  // or a quiet game costs no more requests than before.
  const bool moved = i == 0 ? postedSeq_ > postedBefore || (!establishedBefore && SessionEstablished)
                            : receivedSeq_[i] > receivedBefore;
  if (moved && SessionEstablished)
    RearmAtOnce(i);
  else
    ArmSocket(i);
}

bool Transport::HandleLines(int i, const std::vector<std::string>& lines, quint64 play) {
  for (const std::string& line : lines) {
    Pump();
    if (play != play_ || !client_.PlayOn()) return false;
    if (relay_.Host.empty()) {
      if (!HandleDirectoryLine(line)) return false;
      continue;
    }
    const ReplyLine keys = ReadReplyLine(line);
    lineSocket_ = i;
    client_.SessionKeys(keys);
    lineSocket_ = -1;
    if (play != play_ || !client_.PlayOn()) return false;
    HandleTransportKeys(i, keys);
    if (play != play_ || !client_.PlayOn()) return false;
    client_.CheckEstablished();
    Pump();
  }
  return play == play_;
}

bool Transport::HandleDirectoryLine(const std::string& line) {
  ++directoryAttempts_;
  const DirectoryLine read = ReadDirectoryLine(line, QDate::currentDate().year());
  switch (read.Kind) {
    case DirectoryLineKind::Closure:
      client_.DirectoryFailed(TransportClient::DirectoryEnd::Closed, DecodeText(QByteArray::fromStdString(read.Notice)));
      return false;
    case DirectoryLineKind::Expired:
      client_.DirectoryFailed(TransportClient::DirectoryEnd::Expired, QString());
      return false;
    case DirectoryLineKind::Relay:
      relay_ = read.Relay;
      sockets_[0]->CloseSck();
      DriveSocketZero();
      return false;
    case DirectoryLineKind::Other:
      if (directoryAttempts_ >= kDirectoryAttempts) {
        client_.DirectoryFailed(TransportClient::DirectoryEnd::NotFound, QString());
        return false;
      }
      return true;
  }
  return true;
}

void Transport::HandleTransportKeys(int i, const ReplyLine& keys) {
  if (keys.Acknowledged && *keys.Acknowledged == postedSeq_ + 1) {
    ring_[*keys.Acknowledged % kRingSize].clear();
    postedSeq_ = *keys.Acknowledged;
  }
  if (keys.MessageNumber && i >= 1 && *keys.MessageNumber == receivedSeq_[i] + 1 &&
      client_.Deliver(i, keys.Message + "|")) {
    receivedSeq_[i] = *keys.MessageNumber;
    Timing("delivered", i, *keys.MessageNumber);
  }
  if (keys.PollStep) {
    pollStep_ = *keys.PollStep;
    watchdog_.setInterval(pollStep_ * 500);
  }
  if (keys.PollStepMax) pollStepMax_ = *keys.PollStepMax;
}

void Transport::WatchdogTick() {
  if (!client_.PlayOn() || !SessionEstablished) return;
  for (int i = 0; i <= client_.PlayerCount() && i < kSockets; ++i) {
    if (i >= 1 && i == MyPlayerNumber) continue;
    ticksSinceConnect_[i] += 1;
    if (ticksSinceConnect_[i] < 2) continue;
    if (i >= 1 && ticksSinceConnect_[i] < 100 && pollStep_ < pollStepMax_ && pollStep_ <= 8) {
      ++pollStep_;
      watchdog_.setInterval(pollStep_ * 500);
    }
    ticksSinceConnect_[i] = 0;
    // A request still under way after two periods has timed out.
    if (!idle_[i]) RequestFailed(i, 0);
    ArmSocket(i);
  }
}

// --- Reset ----------------------------------------------------------------------------------

void Transport::CloseAll() {
  for (int i = 0; i < kSockets; ++i) {
    timers_[i]->stop();
    sockets_[i]->CloseSck();
  }
  watchdog_.stop();
}

void Transport::Reset() {
  ++play_;
  directoryAttempts_ = 0;
  queuedSeq_ = 0;
  postedSeq_ = 0;
  receivedSeq_.fill(0);
  MyPlayerNumber = 0;
  GameCode.clear();
  for (std::string& slot : ring_) slot.clear();
  pollStep_ = 3;
  pollStepMax_ = 3;
  quitSeq_ = 0;
  quitPostFailed_ = false;
  armedDelay_.fill(-1);
  reachability_.Reset();
  CloseAll();
  SessionEstablished = false;
  Ending = false;
}

}  // namespace zokdorv::gameserver
