// PortMapping: opens the server's port on the home router by UPnP (SSDP search, device
// description, SOAP) over one socket, driven by the socket's events.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>

#include "config/StoredSettings.h"
#include "connectivity/UpnpTexts.h"
#include "net/GatewayMapper.h"
#include "net/Socket.h"

namespace zokdorv::connectivity {

class PortMapping : public QObject, public net::GatewayMapper {
  Q_OBJECT
 public:
  // The exchange phases.
  enum Phase {
    kCleanUpFinished = -5,
    kIdle = -1,
    kDiscovery = 0,
    kExternalAddress = 1,
    kAddMapping = 2,
    kListMappings = 3,
    kDeleteMappings = 4,
    kDescription = 5
  };
  enum Failure { kReplyGood = 0, kReplyNotOk = 1, kSocketError = 2 };

  // A reply this long is no router's answer: the exchange is cut off as failed.
  static constexpr qsizetype kMaxReplyBytes = 256 * 1024;
  // A router that keeps listing entries is not followed further than this.
  static constexpr int kMaxListedEntries = 1024;
  static constexpr int kCleanUpWaitMs = 7000;

  explicit PortMapping(QObject* parent = nullptr);
  // The stored search target that last found the gateway (read at start-up).
  void SetWen(int wen);

  // Set by the owner.
  std::function<bool()> abortWait = [] { return false; };  // nothing is sent on a connect meanwhile
  std::function<bool()> closing = [] { return false; };    // socket errors are then left alone
  std::function<void()> pumpEvents;                        // default: the application's event loop
  std::function<void(int wen)> storeWen;                   // default: the stored settings
  // Where the search goes: the multicast group and the broadcast address, since routers differ
  // in which one they answer. Tests point it at a gateway of their own.
  QList<QPair<QString, int>> searchDestinations = {{QStringLiteral("239.255.255.250"), 1900},
                                                   {QStringLiteral("255.255.255.255"), 1900}};
  // A connection whose reply has not ended after this long counts as a socket error.
  int exchangeTimeoutMs = 10000;

  // The system's NAT service does not exist here: nothing to remove, no address to report.
  QString AddMappingWithSystemService(const QString&, int) override { return {}; }
  void RemoveSystemServiceMappings() override {}
  // DiscoveryRequest with search target `index`; the internal address and port are those the
  // mapping will ask for.
  void SendDiscovery(int index, const QString& internalAddress, int port) override;
  void CloseSocket() override { socket_->CloseSck(); }
  bool Confirmed() const override { return confirmed_; }
  void ClearConfirmed() override { confirmed_ = false; }
  int StoredSearchIndex() const override { return wen_; }
  // Deletes every mapping of the router that carries this program's description; returns when
  // the router's list is done or after kCleanUpWaitMs.
  void CleanUp() override;

  // State, for the window and the tests.
  int SoapPhase() const { return phase_; }
  int ServiceIndex() const { return serviceIndex_; }
  bool GatewayKnown() const;
  const GatewayLocation& Gateway() const { return gateway_; }
  const std::array<QByteArray, 2>& ControlUrls() const { return controlUrls_; }
  const QString& GatewayExternalAddress() const { return externalAddress_; }
  net::Socket& WinsockSOAP() { return *socket_; }

 signals:
  // The router reported a valid external address (the panel's external address shows it).
  void externalAddressFound(const QString& address);
  // The router accepted the mapping.
  void mappingConfirmed();

 private:
  void DiscoveryRequest();
  void OnDataArrival();
  void OnConnect();
  void OnClose();
  void OnError();
  void OnExchangeTimeout();
  void TakeDatagram();
  void HandleReply();
  void HandleExternalAddress();
  void HandleListedEntry();
  void SendSoap(const QByteArray& value = QByteArray());
  void DeleteNextMapping();
  void Connect();
  void EndExchange();
  void Pump();

  net::Socket* socket_;
  QTimer exchangeTimer_;
  int wen_ = kDefaultWen;
  int searchTargetIndex_ = 0;
  QString internalAddress_;
  int port_ = 0;

  int phase_ = kIdle;
  int replyFailed_ = kReplyGood;
  GatewayLocation gateway_{QString(), 0, QByteArray()};
  std::array<QByteArray, 2> controlUrls_;
  int serviceIndex_ = 0;
  QList<int> mappedPorts_{0};
  int entryIndex_ = 0;
  bool confirmed_ = false;
  QString externalAddress_ = QStringLiteral("No IP");
  QByteArray prepared_;
  QByteArray reply_;
};

}  // namespace zokdorv::connectivity
