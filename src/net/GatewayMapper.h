// GatewayMapper: what the session asks of the home router while the server's port is opened.
#pragma once

#include <QString>

namespace zokdorv::net {

// Opens the server's port on the home router; the UPnP layer implements it.
class GatewayMapper {
 public:
  virtual ~GatewayMapper() = default;
  // Asks the system's port-mapping service; returns an address text (empty when it has none).
  virtual QString AddMappingWithSystemService(const QString& internalAddress, int port) = 0;
  virtual void RemoveSystemServiceMappings() = 0;
  // Sends one discovery request with search target `index` (0..3).
  virtual void SendDiscovery(int index, const QString& internalAddress, int port) = 0;
  virtual bool Confirmed() const = 0;
  virtual void ClearConfirmed() = 0;
  virtual int StoredSearchIndex() const = 0;
  // Removes the mappings this run made.
  virtual void CleanUp() = 0;
  // Closes the socket it talks to the router on (a Game Server play needs none).
  virtual void CloseSocket() {}
};

}  // namespace zokdorv::net
