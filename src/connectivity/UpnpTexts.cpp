// UPnP texts: the SSDP search, the router's answers and the SOAP requests.
#include "connectivity/UpnpTexts.h"

namespace zokdorv::connectivity {

namespace {

constexpr char kCrLf[] = "\r\n";
// Longer paths and URLs are no router's; they would only bloat the requests we send back.
constexpr qsizetype kMaxUrlLength = 1024;

// Case-insensitive search of an ASCII needle.
qsizetype FindNoCase(const QByteArray& text, const QByteArray& needle, qsizetype from = 0) {
  // A needle of n bytes is compared at each start from `from` up to size minus n, so a needle
  // longer than the text finds nothing and an empty needle matches at `from`. For example, "200
  // OK" is found at 9 in "HTTP/1.1 200 ok".
  const qsizetype n = needle.size();
  for (qsizetype i = from; i + n <= text.size(); ++i)
    if (qstrnicmp(text.constData() + i, needle.constData(), n) == 0) return i;
  return -1;
}

// Router texts end up on our own request lines: nothing that could end a line or split one.
bool FitsRequestLine(const QByteArray& text) {
  // This rejects every byte up to the space (CR, LF, tab, space) and DEL. Bytes above 0x7f pass,
  // since they are compared as unsigned.
  if (text.isEmpty() || text.size() > kMaxUrlLength) return false;
  for (char c : text)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  return true;
}

std::optional<int> PortNumber(const QByteArray& text) {
  // At most five bytes, all digits, so toInt cannot overflow and signs are refused. "08080" gives
  // 8080, while "0" and "65536" give nullopt.
  if (text.isEmpty() || text.size() > 5) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  const int port = text.toInt();
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

// A value outside the four actions gives an empty name.
QByteArray ActionName(SoapAction action) {
  switch (action) {
    case SoapAction::GetExternalIPAddress: return "GetExternalIPAddress";
    case SoapAction::AddPortMapping: return "AddPortMapping";
    case SoapAction::GetGenericPortMappingEntry: return "GetGenericPortMappingEntry";
    case SoapAction::DeletePortMapping: return "DeletePortMapping";
  }
  return {};
}

QByteArray ActionElement(SoapAction action, const QByteArray& service, const QByteArray& value,
                         const QByteArray& internalClient) {
  // AddPortMapping puts the same value into both the external and the internal port. Its lease of
  // 0 asks the router for no expiry.
  const QByteArray ns = "xmlns:u=\"urn:schemas-upnp-org:service:" + service + "\"";
  switch (action) {
    case SoapAction::GetExternalIPAddress:
      return "<u:GetExternalIPAddress " + ns + " />";
    case SoapAction::AddPortMapping:
      return "  <u:AddPortMapping " + ns + ">" + "   <NewRemoteHost></NewRemoteHost>" + "   <NewExternalPort>" +
             value + "</NewExternalPort>" + "   <NewProtocol>" + kMappingProtocol + "</NewProtocol>" +
             "   <NewInternalPort>" + value + "</NewInternalPort>" + "   <NewInternalClient>" + internalClient +
             "</NewInternalClient>" + "   <NewEnabled>1</NewEnabled>" + "   <NewPortMappingDescription>" +
             kMappingDescription + "</NewPortMappingDescription>" + "   <NewLeaseDuration>0</NewLeaseDuration>" +
             "  </u:AddPortMapping>";
    case SoapAction::GetGenericPortMappingEntry:
      return "  <u:GetGenericPortMappingEntry " + ns + ">" + "   <NewPortMappingIndex>" + value +
             "</NewPortMappingIndex>" + "  </u:GetGenericPortMappingEntry>";
    case SoapAction::DeletePortMapping:
      return "  <u:DeletePortMapping " + ns + ">" + "   <NewRemoteHost></NewRemoteHost>" + "   <NewExternalPort>" +
             value + "</NewExternalPort>" + "   <NewProtocol>" + kMappingProtocol + "</NewProtocol>" +
             "  </u:DeletePortMapping>";
  }
  return {};
}

}  // namespace

QByteArray SearchText(int index) {
  // The index is reduced into 0..3 even when it is negative: -1 gives 3 ("upnp:rootdevice") and 5
  // gives 1. The headers end with the blank line plus one more CRLF.
  const int i = ((index % 4) + 4) % 4;
  return QByteArray("M-SEARCH * HTTP/1.1") + kCrLf + "HOST: 239.255.255.250:1900" + kCrLf + "ST:" +
         SearchTargets[static_cast<std::size_t>(i)] + kCrLf + "MAN:\"ssdp:discover\"" + kCrLf + "MX:3" + kCrLf +
         kCrLf + kCrLf;
}

bool ReplyOk(const QByteArray& text) {
  // Only the first line, up to the first LF, is checked, so a text without any LF is never OK. For
  // example, "HTTP/1.1 200 OK\r\n..." passes, while "200 OK" without "HTTP" does not.
  const qsizetype end = text.indexOf('\n');
  if (end < 0) return false;
  const QByteArray first = text.left(end);
  return FindNoCase(first, "HTTP") >= 0 && FindNoCase(first, "200 OK") >= 0;
}

// The name may match anywhere, tag or text. For "<NewExternalPort>8080</NewExternalPort>", the
// match is inside the opening tag, the next '>' follows it, and "8080" is returned. With no later
// '<', the value runs to the end of the text.
QByteArray XmlValue(const QByteArray& text, const QByteArray& name) {
  if (name.isEmpty()) return {};
  const qsizetype at = FindNoCase(text, name);
  if (at < 0) return {};
  const qsizetype open = text.indexOf('>', at + name.size());
  if (open < 0) return {};
  qsizetype close = text.indexOf('<', open + 1);
  if (close < 0) close = text.size();
  return text.mid(open + 1, close - open - 1).trimmed();
}

std::optional<GatewayLocation> ParseLocation(const QByteArray& answer) {
  static const QByteArray kHeader = "LOCATION:";
  const qsizetype at = FindNoCase(answer, kHeader);
  if (at < 0) return std::nullopt;
  const qsizetype start = at + kHeader.size();
  qsizetype end = answer.indexOf('\n', start);
  if (end < 0) end = answer.size();
  QByteArray url = answer.mid(start, end - start);
  // CRs are removed before trimming, so a CR inside the URL cannot reach a request line.
  url.replace('\r', QByteArray());
  url = url.trimmed();
  static const QByteArray kScheme = "http://";
  // The scheme is looked for anywhere in the value, not only at its start.
  const qsizetype scheme = FindNoCase(url, kScheme);
  if (scheme >= 0) url = url.mid(scheme + kScheme.size());

  GatewayLocation gateway;
  const qsizetype slash = url.indexOf('/');
  const QByteArray hostAndPort = slash < 0 ? url : url.left(slash);
  gateway.DescriptionPath = slash < 0 ? QByteArray("/") : url.mid(slash);
  const qsizetype colon = hostAndPort.indexOf(':');
  const QByteArray host = colon < 0 ? hostAndPort : hostAndPort.left(colon);
  if (colon >= 0) {
    const std::optional<int> port = PortNumber(hostAndPort.mid(colon + 1));
    // A colon with an empty or non-numeric port makes the whole answer unusable.
    if (!port) return std::nullopt;
    gateway.Port = *port;
  }
  // An empty host fails here.
  if (!FitsRequestLine(host) || !FitsRequestLine(gateway.DescriptionPath)) return std::nullopt;
  gateway.Host = QString::fromLatin1(host);
  return gateway;
}

QByteArray DescriptionRequest(const GatewayLocation& gateway) {
  return "GET " + gateway.DescriptionPath + " HTTP/1.0" + kCrLf +
         "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; .NET CLR 1.1.4322)" + kCrLf + "Host: " +
         gateway.Host.toLatin1() + ":" + QByteArray::number(gateway.Port) + kCrLf + "Connection: close" + kCrLf +
         kCrLf + kCrLf;
}

// Each control URL is the first "controlURL" after the first mention of its service type. Slot 0
// is WANPPPConnection and slot 1 is WANIPConnection, following ServiceTypes.
std::array<QByteArray, 2> ReadControlUrls(const QByteArray& description) {
  std::array<QByteArray, 2> urls;
  for (std::size_t i = 0; i < ServiceTypes.size(); ++i) {
    const qsizetype at = FindNoCase(description, ServiceTypes[i]);
    if (at < 0) continue;
    const QByteArray url = XmlValue(description.mid(at), "controlURL");
    if (FitsRequestLine(url)) urls[i] = url;
  }
  return urls;
}

QByteArray SoapBody(SoapAction action, const QByteArray& serviceType, const QByteArray& value,
                    const QByteArray& internalClient) {
  return QByteArray("<?xml version=\"1.0\"?>") + kCrLf + "<s:Envelope" + "   " +
         "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"" + "   " +
         "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"" + ">" + " <s:Body>" +
         ActionElement(action, serviceType, value, internalClient) + " </s:Body>" + "</s:Envelope>";
}

QByteArray SoapRequest(SoapAction action, const QByteArray& controlUrl, const GatewayLocation& gateway,
                       const QByteArray& serviceType, const QByteArray& value, const QByteArray& internalClient) {
  // Content-Length counts only the body, not the two CRLFs appended after it.
  const QByteArray body = SoapBody(action, serviceType, value, internalClient);
  return "POST " + controlUrl + " HTTP/1.0 " + kCrLf + "Host: " + gateway.Host.toLatin1() + ":" +
         QByteArray::number(gateway.Port) + kCrLf + "User-Agent: Mozilla/4.0 (compatible; UPnP/1.0; Windows 9x)" +
         kCrLf + "Content-Type: text/xml" + kCrLf + "Content-Length: " + QByteArray::number(body.size()) + kCrLf +
         "Connection: Close" + kCrLf + "SOAPaction: urn:schemas-upnp-org:" + "service:" + serviceType + "#" +
         ActionName(action) + kCrLf + "Cache-Control: no-cache" + kCrLf + "Pragma: no-cache" + kCrLf + kCrLf + body +
         kCrLf + kCrLf;
}

// A missing or invalid port reads as 0, which IsOwnMapping rejects.
MappingEntry ReadMappingEntry(const QByteArray& reply) {
  MappingEntry entry;
  entry.ExternalPort = PortNumber(XmlValue(reply, "NewExternalPort")).value_or(0);
  entry.Protocol = XmlValue(reply, "NewProtocol");
  entry.Description = XmlValue(reply, "NewPortMappingDescription");
  return entry;
}

// Protocol and description must match whole, in any case: "zokdorv" counts, but "ZokDorv server"
// does not.
bool IsOwnMapping(const MappingEntry& entry) {
  return entry.ExternalPort > 0 && entry.Protocol.compare(kMappingProtocol, Qt::CaseInsensitive) == 0 &&
         entry.Description.compare(kMappingDescription, Qt::CaseInsensitive) == 0;
}

// Only spaces are skipped before the digits. "  0080" is true, while "000", "", "-5" and "abc" are
// false.
bool BeginsWithNonZeroNumber(const QByteArray& text) {
  qsizetype i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool nonZero = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (text[i] != '0') nonZero = true;
  return nonZero;
}

}  // namespace zokdorv::connectivity
