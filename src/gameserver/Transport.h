// Transport: the relay sockets, their request timers and the watchdog, the outgoing ring with
// its sequence numbers and acknowledgements, the directory fetch and the reply handling.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <memory>
#include <string>

#include "gameserver/RelayProtocol.h"
#include "gameserver/RelayReachability.h"
#include "net/Socket.h"

namespace zokdorv::gameserver {

// What the transport asks of the session above it.
class TransportClient {
 public:
  virtual ~TransportClient() = default;
  virtual bool PlayOn() const = 0;  // NetworkMode is 2
  virtual int PlayerCount() const = 0;
  virtual bool ExitRequested() const = 0;
  virtual bool AbortWait() const = 0;
  // The relay is known and the session not yet requested.
  virtual void SendSessionRequest() = 0;
  // A reply line: the session keys, before the transport keys.
  virtual void SessionKeys(const ReplyLine& line) = 0;
  // After every reply line.
  virtual void CheckEstablished() = 0;
  // A message from player `player` (1..5), as the relay delivered it, with "|" appended; false
  // when it cannot be taken now (it is asked for again).
  virtual bool Deliver(int player, const std::string& message) = 0;
  // The directory ended the play: no quit message is posted; `message` goes to a message box.
  enum class DirectoryEnd { Closed, Expired, NotFound, Refused };
  virtual void DirectoryFailed(DirectoryEnd why, const QString& notice) = 0;
  virtual void PumpEvents() = 0;
};

class Transport : public QObject {
  Q_OBJECT
 public:
  static constexpr int kSockets = 6;
  static constexpr int kRequestDelayMs = 300;
  static constexpr int kRingSize = 100;
  static constexpr int kDirectoryAttempts = 10;
  // A reply longer than this is cut off: no relay reply comes near it.
  static constexpr qsizetype kMaxReplyBytes = 256 * 1024;
  static constexpr int kQuitGraceMs = 2000;
  // The quit post waits for its answer at most this long, so a dead relay cannot hold the exit.
  static constexpr int kQuitAnswerMs = 5000;
  // Every name lookup of a relay socket is cut off after this long: a resolver that does not
  // answer fails the attempt instead of holding it for its own time-out.
  static constexpr int kLookupLimitMs = 3000;

  explicit Transport(TransportClient& client, QObject* parent = nullptr);
  ~Transport() override;

  // "host" or "host:port" of the web host that serves the directory file.
  // A new directory host forgets the relay the old one named.
  void SetDirectoryHost(const QString& hostAndPort) {
    const QString host = hostAndPort.trimmed();
    if (host != directoryHost_) relay_ = RelayAddress{};
    directoryHost_ = host;
  }
  const QString& DirectoryHost() const { return directoryHost_; }

  // Session values, set by the session from relay replies.
  bool SessionRequested = false;
  bool SessionEstablished = false;
  std::string GameID;
  std::string GameCode;
  int MyPlayerNumber = 0;
  bool QuitPending = false;
  // The relay refused a post or said the play is over: nothing more is queued but the quit.
  bool Ending = false;

  const RelayAddress& Relay() const { return relay_; }
  int DirectoryAttempts() const { return directoryAttempts_; }
  int QueuedSeq() const { return queuedSeq_; }
  int PostedSeq() const { return postedSeq_; }
  int ReceivedSeq(int player) const { return player >= 1 && player <= 5 ? receivedSeq_[player] : 0; }
  int PollStep() const { return pollStep_; }
  int PollStepMax() const { return pollStepMax_; }
  int WatchdogInterval() const { return watchdog_.interval(); }
  bool SocketIdle(int i) const { return i >= 0 && i < kSockets && idle_[i]; }
  net::Socket* RelaySocket(int i) const { return sockets_[i]; }

  // Text of a GameMessage ending in "|"; ignored unless the session is established.
  void QueueMessage(const QString& text);
  void DriveSocketZero();
  void StartRequest(int i);
  void ArmSocket(int i);
  // Idle, and the next request from the event loop without the request delay: after a reply
  // that moved the sequence on.
  void RearmAtOnce(int i);
  // Builds and sends one request for `query` on socket i.
  void SendRelayRequest(const std::string& query, int i);
  // The session request: connects socket 0 (waiting, with events running, until it is connected
  // or the play ends) and sends `query`.
  void SendSessionQuery(const std::string& query);
  // Establishment: every socket armed at once, then the watchdog runs.
  void BeginPolling();
  // Posts `name` + ":quit|" (the caller has set QuitPending); when closing, a grace period first.
  // The wait ends once the quit is acknowledged, a post fails to connect, QuitPending is cleared
  // (the relay refused it) or kQuitAnswerMs have passed.
  void PostQuit(const QString& name, bool closing);
  // The relay refused a post: that message and every one after it are given up, and a quit still
  // waiting moves up to the number right after the refused one. False when there is no quit left
  // to post (none was queued, or the refused post was the quit itself).
  bool GiveUpRefusedPosts();
  // Whether the reply line the session is handling answers a post (socket 0), not a poll.
  bool LineAnswersPost() const { return lineSocket_ == 0; }
  // Start and end of every play; the relay address is kept.
  void Reset();
  // All relay sockets closed, timers stopped.
  void CloseAll();
  // For the tests and the benchmark: requests sent so far.
  int RequestsSent() const { return requestsSent_; }
  // For the tests: the delay socket i was last armed with (-1: never since the last reset).
  int ArmedDelay(int i) const { return i >= 0 && i < kSockets ? armedDelay_[i] : -1; }

  // The window's own event pump is not used while the timers tick; this is for tests.
  void WatchdogTick();
  void RequestTimerTick(int i);
  // For the tests: how the relay sockets look host names up.
  void SetNameLookup(const net::Socket::NameLookup& lookup);

 signals:
  // During an established play: requests have failed for a while with no answer (false), or the
  // relay answers again after that (true). Once each per outage.
  void relayReachable(bool reachable);

 private:
  void OnConnect(int i);
  void OnDataArrival(int i);
  void OnError(int i, int error);
  // A request of socket i failed: a socket error (its number), a refused or timed-out request
  // (0). False when the play ended because of it.
  bool RequestFailed(int i, int error);
  // A complete reply arrived on some socket.
  void RequestAnswered();
  void StartDirectoryFetch();
  // Handles the lines of one tagged segment; false when handling must stop.
  bool HandleLines(int i, const std::vector<std::string>& lines, quint64 play);
  // One directory line; false when the response is done with.
  bool HandleDirectoryLine(const std::string& line);
  void HandleTransportKeys(int i, const ReplyLine& line);
  void Pump() { client_.PumpEvents(); }

  TransportClient& client_;
  QString directoryHost_;
  std::array<net::Socket*, kSockets> sockets_{};
  std::array<QTimer*, kSockets> timers_{};
  QTimer watchdog_;
  RelayAddress relay_;
  int directoryAttempts_ = 0;
  std::array<std::string, kRingSize> ring_{};
  int queuedSeq_ = 0;
  int postedSeq_ = 0;
  int lineSocket_ = -1;  // the socket whose reply line the session is handling
  std::array<int, 6> receivedSeq_{};  // index 1..5
  std::array<bool, kSockets> idle_{};
  std::array<int, kSockets> ticksSinceConnect_{};
  int pollStep_ = 3;
  int pollStepMax_ = 3;
  int requestsSent_ = 0;
  std::array<int, kSockets> armedDelay_{-1, -1, -1, -1, -1, -1};
  // ZOKDORV_RELAY_TIMING=FOLDER: one line per queued, posted and delivered message and per request,
  // with the wall clock in microseconds, for the benchmark.
  void Timing(const char* what, int player, int sequence);
  std::unique_ptr<QFile> timing_;
  // The quit being posted (0: none) and whether a post failed to connect since it was queued.
  int quitSeq_ = 0;
  bool quitPostFailed_ = false;
  // Bumped by every Reset: a handler that ran the event loop can tell that the play it was
  // working for has ended.
  quint64 play_ = 0;
  RelayReachability reachability_;
  QElapsedTimer clock_;
};

}  // namespace zokdorv::gameserver
