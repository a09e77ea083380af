// UPnP texts: the SSDP search, the router's answers and the SOAP requests, as plain functions.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace zokdorv::connectivity {

// Every mapping this program makes carries this description; the clean-up deletes only these.
inline constexpr char kMappingDescription[] = "ZokDorv";
inline constexpr char kMappingProtocol[] = "TCP";

inline constexpr std::array<const char*, 4> SearchTargets = {
    "urn:schemas-upnp-org:device:InternetGatewayDevice:1",
    "urn:schemas-upnp-org:service:WANIPConnection:1",
    "urn:schemas-upnp-org:service:WANPPPConnection:1",
    "upnp:rootdevice",
};
inline constexpr std::array<const char*, 2> ServiceTypes = {"WANPPPConnection:1", "WANIPConnection:1"};

// The SOAP actions by the exchange phase that sends them.
enum class SoapAction { GetExternalIPAddress = 1, AddPortMapping = 2, GetGenericPortMappingEntry = 3, DeletePortMapping = 4 };

// The M-SEARCH datagram for SearchTargets[index] (index taken mod 4).
QByteArray SearchText(int index);

// The first line (up to the first LF) holds "HTTP" and "200 OK", any case.
bool ReplyOk(const QByteArray& text);

// The trimmed text between the ">" after the first occurrence of name (any case) and the next "<";
// empty when name does not occur.
QByteArray XmlValue(const QByteArray& text, const QByteArray& name);

// The router's address and the description's path from an SSDP answer's LOCATION header.
struct GatewayLocation {
  QString Host;
  int Port = 80;
  QByteArray DescriptionPath;
};
// nullopt when the answer has no LOCATION, or names no host, or a port outside 1..65535.
std::optional<GatewayLocation> ParseLocation(const QByteArray& answer);

// The device description request.
QByteArray DescriptionRequest(const GatewayLocation& gateway);

// The control URL of each entry of ServiceTypes found in a device description; empty where a
// service is missing or its URL is not one we would put on a request line.
std::array<QByteArray, 2> ReadControlUrls(const QByteArray& description);

// The SOAP body of an action. value is the port (add, delete) or the entry index (list); the
// internal client only matters for AddPortMapping.
QByteArray SoapBody(SoapAction action, const QByteArray& serviceType, const QByteArray& value,
                    const QByteArray& internalClient);
// The whole HTTP request of an action, headers and body.
QByteArray SoapRequest(SoapAction action, const QByteArray& controlUrl, const GatewayLocation& gateway,
                       const QByteArray& serviceType, const QByteArray& value, const QByteArray& internalClient);

// One entry of the router's mapping list, from a GetGenericPortMappingEntry reply.
struct MappingEntry {
  int ExternalPort = 0;
  QByteArray Protocol;
  QByteArray Description;
};
MappingEntry ReadMappingEntry(const QByteArray& reply);
// True when the entry is one of this program's: its description is ours and it maps TCP on a
// usable port. A mere mention of the name elsewhere in the entry does not count.
bool IsOwnMapping(const MappingEntry& entry);

// Text that begins with a decimal number other than 0.
bool BeginsWithNonZeroNumber(const QByteArray& text);

}  // namespace zokdorv::connectivity
