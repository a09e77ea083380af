// PortMapping: the exchange with the home router, one step per socket event.
#include "connectivity/PortMapping.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "config/StoredSettings.h"
#include "connectivity/AddressDiscovery.h"
#include "net/Inbox.h"

namespace zokdorv::connectivity {

using net::Socket;

// The socket is a child of this object, and all four of its events lead into the exchange handlers
// below, so one socket carries the UDP discovery and then every TCP request in turn.
PortMapping::PortMapping(QObject* parent) : QObject(parent), socket_(new Socket(this)) {
  // By default the search target that found an address is written to the stored settings; callers
  // may replace or clear this hook.
  storeWen = [](int value) { WriteWen(*OpenStoredSettings(), value); };
  // A single-shot timer bounds each TCP exchange, and on timeout the socket is closed and handled
  // as an error.
  exchangeTimer_.setSingleShot(true);
  connect(&exchangeTimer_, &QTimer::timeout, this, &PortMapping::OnExchangeTimeout);
  connect(socket_, &Socket::DataArrival, this, &PortMapping::OnDataArrival);
  connect(socket_, &Socket::ConnectEvent, this, &PortMapping::OnConnect);
  connect(socket_, &Socket::CloseSckEvent, this, &PortMapping::OnClose);
  connect(socket_, &Socket::ErrorEvent, this, &PortMapping::OnError);
}

void PortMapping::SetWen(int wen) {
  // Values outside 0..kWenCount-1 are ignored and the previous wen_ is kept.
  if (wen >= 0 && wen < kWenCount) wen_ = wen;
}

bool PortMapping::GatewayKnown() const {
  return BeginsWithNonZeroNumber(gateway_.Host.toLatin1()) && gateway_.Port != 0;
}

void PortMapping::Pump() {
  // When the pumpEvents hook is set, it replaces the application event loop entirely.
  if (pumpEvents) {
    pumpEvents();
    return;
  }
  const net::EventNesting::Scope nested;
  QCoreApplication::processEvents();
}

void PortMapping::SendDiscovery(int index, const QString& internalAddress, int port) {
  // Folds any index into 0..3, negatives included: for -1, (-1 % 4 + 4) % 4 = 3, and for 6 it
  // gives 2.
  searchTargetIndex_ = ((index % 4) + 4) % 4;
  internalAddress_ = internalAddress;
  port_ = port;
  DiscoveryRequest();
}

void PortMapping::DiscoveryRequest() {
  // A router found earlier in this run is asked directly; one whose description gave no control
  // URL is searched for again, since there is nothing to send it.
  if (GatewayKnown() && !controlUrls_[static_cast<std::size_t>(serviceIndex_)].isEmpty()) {
    phase_ = kExternalAddress;
    SendSoap();
    return;
  }
  // Without a usable router, discovery starts over on a fresh UDP socket bound to any port; if the
  // bind fails, the phase stays idle.
  phase_ = kIdle;
  exchangeTimer_.stop();
  socket_->CloseSck();
  socket_->SetProtocol(Socket::kUdp);
  socket_->SetLocalPort(0);
  if (socket_->Bind(0) != 0) return;
  const QByteArray text = SearchText(searchTargetIndex_);
  phase_ = kDiscovery;
  for (int i = 0; i < 3; ++i) Pump();
  for (const auto& [host, port] : searchDestinations) {
    // Each send re-checks the phase and protocol, because an answer handled between sends moves
    // the phase to kDescription and turns the socket into TCP.
    if (phase_ != kDiscovery || socket_->Protocol() != Socket::kUdp) break;
    socket_->SetRemoteHost(host);
    socket_->SetRemotePort(port);
    socket_->SendData(text);
  }
}

void PortMapping::OnDataArrival() {
  // UDP data is a discovery answer; TCP data accumulates in reply_ until the connection closes.
  if (socket_->Protocol() == Socket::kUdp) {
    TakeDatagram();
    return;
  }
  QByteArray data;
  if (socket_->GetData(data) != 0) return;
  reply_ += data;
  // An oversized reply is cut to kMaxReplyBytes and ends as a socket error, so it is handled with
  // replyFailed_ set to kSocketError.
  if (reply_.size() > kMaxReplyBytes) {
    reply_.truncate(kMaxReplyBytes);
    socket_->CloseSck();
    OnError();
  }
}

void PortMapping::TakeDatagram() {
  QByteArray answer;
  if (socket_->GetData(answer) != 0) return;
  // The first acceptable answer wins, since taking it moves the phase out of kDiscovery and later
  // datagrams are dropped.
  if (phase_ != kDiscovery || !ReplyOk(answer)) return;
  const std::optional<GatewayLocation> location = ParseLocation(answer);
  // A description elsewhere than at the host that answered is nobody's router we can trust.
  if (!location || location->Host != socket_->RemoteHostIP()) return;
  gateway_ = *location;
  socket_->CloseSck();
  socket_->SetProtocol(Socket::kTcp);
  socket_->SetLocalPort(0);
  phase_ = kDescription;
  Connect();
}

void PortMapping::Connect() {
  reply_.clear();
  // Reply buffer and status are reset per request, because every SOAP step opens a new connection.
  replyFailed_ = kReplyGood;
  exchangeTimer_.start(exchangeTimeoutMs);
  if (socket_->Connect(gateway_.Host, gateway_.Port) != 0) OnError();
}

void PortMapping::OnConnect() {
  if (abortWait()) return;
  if (phase_ == kDescription) {
    socket_->SendData(DescriptionRequest(gateway_));
  } else if (phase_ >= kExternalAddress && phase_ <= kDeleteMappings && !prepared_.isEmpty()) {
    socket_->SendData(prepared_);
  }
}

void PortMapping::OnClose() {
  exchangeTimer_.stop();
  // The close of the connection marks the end of a reply, so only then is it parsed.
  HandleReply();
}

void PortMapping::OnError() {
  // UDP errors are ignored: discovery simply gets no answer.
  if (socket_->Protocol() == Socket::kUdp) return;
  exchangeTimer_.stop();
  replyFailed_ = kSocketError;
  if (!closing()) HandleReply();
}

void PortMapping::OnExchangeTimeout() {
  if (socket_->Protocol() == Socket::kUdp) return;
  socket_->CloseSck();
  OnError();
}

void PortMapping::EndExchange() {
  exchangeTimer_.stop();
  socket_->CloseSck();
  // A clean-up that cannot go on is over; anything else falls idle.
  phase_ = phase_ == kListMappings || phase_ == kDeleteMappings ? kCleanUpFinished : kIdle;
}

void PortMapping::HandleReply() {
  // An exchange that received nothing is not advanced here, whatever its phase.
  if (reply_.isEmpty() || phase_ == kIdle) return;
  switch (phase_) {
    case kDescription: {
      const std::array<QByteArray, 2> found = ReadControlUrls(reply_);
      for (std::size_t i = 0; i < found.size(); ++i)
        if (!found[i].isEmpty()) controlUrls_[i] = found[i];
      // Control URLs found in the description replace earlier ones, and service 0 is preferred
      // whenever the description names it.
      serviceIndex_ = found[0].isEmpty() ? 1 : 0;
      phase_ = kExternalAddress;
      SendSoap();
      break;
    }
    case kExternalAddress:
      HandleExternalAddress();
      break;
    case kAddMapping:
      if (ReplyOk(reply_)) {
        confirmed_ = true;
        emit mappingConfirmed();
      }
      phase_ = kIdle;
      socket_->CloseSck();
      break;
    case kListMappings:
      HandleListedEntry();
      break;
    case kDeleteMappings:
      DeleteNextMapping();
      break;
    default:
      break;
  }
}

void PortMapping::HandleExternalAddress() {
  // A socket error already recorded is kept; otherwise the reply's own status decides.
  if (replyFailed_ == kReplyGood) replyFailed_ = ReplyOk(reply_) ? kReplyGood : kReplyNotOk;
  const QByteArray address = replyFailed_ == kReplyGood ? XmlValue(reply_, "NewExternalIPAddress") : QByteArray();
  const QString text = QString::fromLatin1(address);
  if (replyFailed_ == kReplyGood && BeginsWithNonZeroNumber(address) && is_valid_extIP(text)) {
    externalAddress_ = text;
    emit externalAddressFound(text);
    // The search target whose router gave a valid external address becomes wen_, so it is
    // remembered for later runs.
    wen_ = searchTargetIndex_;
    if (storeWen) storeWen(wen_);
    if (GatewayKnown()) {
      phase_ = kAddMapping;
      SendSoap(QByteArray::number(port_));
    }
    return;
  }
  externalAddress_ = QStringLiteral("No IP");
  // After service 0 fails, the request is repeated once on service 1; a failure there ends the
  // exchange idle.
  if (serviceIndex_ == 1) {
    phase_ = kIdle;
    socket_->CloseSck();
    return;
  }
  socket_->CloseSck();
  replyFailed_ = kReplyGood;
  serviceIndex_ = 1;
  phase_ = kExternalAddress;
  SendSoap();
}

void PortMapping::HandleListedEntry() {
  if (replyFailed_ == kReplyGood) replyFailed_ = ReplyOk(reply_) ? kReplyGood : kReplyNotOk;
  // The listing asks for entries by index until the router answers with an error, which marks the
  // end of its list, or the index limit is reached.
  if (replyFailed_ == kReplyGood && entryIndex_ + 1 < kMaxListedEntries) {
    const MappingEntry entry = ReadMappingEntry(reply_);
    if (IsOwnMapping(entry) && !mappedPorts_.contains(entry.ExternalPort))
      mappedPorts_.insert(mappedPorts_.size() - 1, entry.ExternalPort);
    ++entryIndex_;
    SendSoap(QByteArray::number(entryIndex_));
    return;
  }
  // The router has no such entry: the end of its list.
  replyFailed_ = kReplyGood;
  phase_ = kDeleteMappings;
  DeleteNextMapping();
}

void PortMapping::DeleteNextMapping() {
  reply_.clear();
  exchangeTimer_.stop();
  socket_->CloseSck();
  // Each port is zeroed before its delete request is sent, so the call after its reply takes the
  // next one; when none are left, the clean-up is finished.
  for (int& port : mappedPorts_) {
    if (port == 0) continue;
    const int next = port;
    port = 0;
    SendSoap(QByteArray::number(next));
    return;
  }
  phase_ = kCleanUpFinished;
}

void PortMapping::SendSoap(const QByteArray& value) {
  const QByteArray& controlUrl = controlUrls_[static_cast<std::size_t>(serviceIndex_)];
  if (controlUrl.isEmpty() || phase_ < kExternalAddress || phase_ > kDeleteMappings) {
    EndExchange();
    return;
  }
  const QByteArray service = ServiceTypes[static_cast<std::size_t>(serviceIndex_)];
  // The phase is passed as the SOAP action, so the phase values must match SoapAction's.
  prepared_ = SoapRequest(static_cast<SoapAction>(phase_), controlUrl, gateway_, service, value,
                          internalAddress_.toLatin1());
  socket_->CloseSck();
  socket_->SetLocalPort(0);
  socket_->SetProtocol(Socket::kTcp);
  Connect();
}

void PortMapping::CleanUp() {
  if (!GatewayKnown()) return;
  phase_ = kListMappings;
  entryIndex_ = 0;
  mappedPorts_ = {0};
  SendSoap("0");
  QElapsedTimer clock;
  clock.start();
  // CleanUp blocks its caller, pumping events with 2 ms pauses until the clean-up finishes or
  // kCleanUpWaitMs has passed.
  while (phase_ != kCleanUpFinished && clock.elapsed() < kCleanUpWaitMs) {
    Pump();
    if (phase_ != kCleanUpFinished) QThread::msleep(2);
  }
}

}  // namespace zokdorv::connectivity
