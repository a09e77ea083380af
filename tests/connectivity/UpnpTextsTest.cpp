// UPnP texts: the search and the requests byte for byte, and the readers of router replies.
#include <gtest/gtest.h>

#include "connectivity/UpnpTexts.h"

namespace zokdorv::connectivity {
namespace {

// SearchText's argument picks the search target: 2 is the WANPPPConnection service, 3 is
// rootdevice and 4 is InternetGatewayDevice. The datagram is checked byte for byte, including MX:3
// and the extra CRLF after the blank line that ends the headers.
TEST(UpnpTexts, SearchTextIsTheDatagramRoutersExpect) {
  EXPECT_EQ(SearchText(2),
            "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nST:urn:schemas-upnp-org:service:WANPPPConnection:1\r\n"
            "MAN:\"ssdp:discover\"\r\nMX:3\r\n\r\n\r\n");
  EXPECT_TRUE(SearchText(3).contains("\r\nST:upnp:rootdevice\r\n"));
  EXPECT_TRUE(SearchText(4).contains("\r\nST:urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n"));
}

// ReplyOk needs a finished first line, ended by LF with or without CR, that is an HTTP status line
// with code 200, with case ignored. A 200 further down does not count, and neither does a NOTIFY
// line.
TEST(UpnpTexts, ReplyOkLooksAtTheFirstLineOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"HTTP/1.1 200 OK\r\nST: x\r\n", true},
      {"http/1.0 200 ok\n", true},
      {"HTTP/1.1 500 Internal Server Error\r\n\r\n200 OK", false},
      {"NOTIFY * HTTP/1.1\r\n", false},
      {"HTTP/1.1 200 OK", false},  // no line end: an unfinished reply
      {"", false},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(ReplyOk(text), ok) << text;
}

// XmlValue finds the element name with case ignored, then takes the text after the next '>' up to
// the next '<' or the end of the reply, and trims it. If the name is missing, or no '>' follows
// it, the result is empty.
TEST(UpnpTexts, XmlValueTakesTheTrimmedTextAfterTheName) {
  const QByteArray reply = "<s:Body><u:R><NewExternalIPAddress> 11.22.33.44 </NewExternalIPAddress></u:R>";
  EXPECT_EQ(XmlValue(reply, "newexternalipaddress"), "11.22.33.44");
  EXPECT_EQ(XmlValue(reply, "NewPortMappingDescription"), "");
  EXPECT_EQ(XmlValue("<controlURL>/ctl/IPConn", "controlURL"), "/ctl/IPConn");  // cut-off reply
  EXPECT_EQ(XmlValue("<controlURL", "controlURL"), "");
}

// The LOCATION header and the scheme match with case ignored, and the space after the colon is
// optional. The port defaults to 80 and the path to "/". A port of 0, a port above 65535, a port
// with trailing non-digits, a space in the path, an empty host, or no LOCATION header at all gives
// nullopt.
TEST(UpnpTexts, LocationGivesHostPortAndPath) {
  struct Case {
    const char* answer;
    const char* host;  // nullptr: the answer is refused
    int port;
    const char* path;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nLOCATION: http://10.77.0.1:5000/rootDesc.xml\r\nST: x\r\n", "10.77.0.1", 5000, "/rootDesc.xml"},
      {"HTTP/1.1 200 OK\r\nlocation:HTTP://192.168.1.1/igd.xml\r\n", "192.168.1.1", 80, "/igd.xml"},
      {"HTTP/1.1 200 OK\r\nLocation: http://192.168.1.1:49152\r\n", "192.168.1.1", 49152, "/"},
      {"HTTP/1.1 200 OK\r\nLOCATION: http://192.168.1.1:0/d.xml\r\n", nullptr, 0, nullptr},
      {"HTTP/1.1 200 OK\r\nLOCATION: http://192.168.1.1:65536/d.xml\r\n", nullptr, 0, nullptr},
      {"HTTP/1.1 200 OK\r\nLOCATION: http://192.168.1.1:80x/d.xml\r\n", nullptr, 0, nullptr},
      {"HTTP/1.1 200 OK\r\nLOCATION: http://192.168.1.1/a b\r\n", nullptr, 0, nullptr},
      {"HTTP/1.1 200 OK\r\nLOCATION: http://:5000/d.xml\r\n", nullptr, 0, nullptr},
      {"HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\n", nullptr, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const std::optional<GatewayLocation> location = ParseLocation(c.answer);
    // ASSERT ends the whole test here, so the dereferences below never run on an unexpected
    // nullopt.
    ASSERT_EQ(location.has_value(), c.host != nullptr);
    if (!location) continue;
    EXPECT_EQ(location->Host, QLatin1String(c.host));
    EXPECT_EQ(location->Port, c.port);
    EXPECT_EQ(location->DescriptionPath, c.path);
  }
}

// The request is an HTTP/1.0 GET for the description path. Host carries host:port, and the text
// ends with an extra CRLF after the blank line.
TEST(UpnpTexts, DescriptionRequestNamesPathAndHost) {
  EXPECT_EQ(DescriptionRequest({QStringLiteral("10.77.0.1"), 5000, "/rootDesc.xml"}),
            "GET /rootDesc.xml HTTP/1.0\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; .NET CLR 1.1.4322)\r\n"
            "Host: 10.77.0.1:5000\r\nConnection: close\r\n\r\n\r\n");
}

// The result always holds the WANPPPConnection URL first and the WANIPConnection URL second,
// whatever their order in the description. Each controlURL belongs to the serviceType before it,
// and a service that is not present leaves its slot empty.
TEST(UpnpTexts, ControlUrlsComeFromTheServiceTheyFollow) {
  const QByteArray both =
      "<service><serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
      "<controlURL>/ctl/IP</controlURL></service>"
      "<service><serviceType>urn:schemas-upnp-org:service:WANPPPConnection:1</serviceType>"
      "<controlURL>/ctl/PPP</controlURL></service>";
  EXPECT_EQ(ReadControlUrls(both), (std::array<QByteArray, 2>{"/ctl/PPP", "/ctl/IP"}));
  const QByteArray ipOnly =
      "<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType><controlURL>/ctl/IPConn</controlURL>";
  EXPECT_EQ(ReadControlUrls(ipOnly), (std::array<QByteArray, 2>{"", "/ctl/IPConn"}));
  // A URL that would split our request line is not taken.
  const QByteArray injected =
      "<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType><controlURL>/x HTTP/1.0\r\nX: y"
      "</controlURL>";
  // A control URL containing a space and a line end leaves its slot empty instead of being copied
  // into the POST line.
  EXPECT_EQ(ReadControlUrls(injected), (std::array<QByteArray, 2>{"", ""}));
}

// An action with no arguments becomes a self-closing element in the service's namespace. The POST
// line has a space before its CRLF, and Content-Length is the body's size. The CRLF pair added
// after the body is not counted in that length. SOAPaction is the service URN, then '#', then the
// action name.
TEST(UpnpTexts, SoapRequestIsByteForByte) {
  const QByteArray body = SoapBody(SoapAction::GetExternalIPAddress, "WANIPConnection:1", {}, {});
  EXPECT_EQ(body,
            "<?xml version=\"1.0\"?>\r\n<s:Envelope   xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"   "
            "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"> <s:Body><u:GetExternalIPAddress "
            "xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\" /> </s:Body></s:Envelope>");
  const QByteArray request = SoapRequest(SoapAction::GetExternalIPAddress, "/ctl/IPConn",
                                         {QStringLiteral("10.77.0.1"), 5000, "/d.xml"}, "WANIPConnection:1", {}, {});
  EXPECT_EQ(request, "POST /ctl/IPConn HTTP/1.0 \r\nHost: 10.77.0.1:5000\r\n"
                     "User-Agent: Mozilla/4.0 (compatible; UPnP/1.0; Windows 9x)\r\nContent-Type: text/xml\r\n"
                     "Content-Length: " + QByteArray::number(body.size()) +
                         "\r\nConnection: Close\r\n"
                         "SOAPaction: urn:schemas-upnp-org:service:WANIPConnection:1#GetExternalIPAddress\r\n"
                         "Cache-Control: no-cache\r\nPragma: no-cache\r\n\r\n" + body + "\r\n\r\n");
}

// The meaning of the two argument slots depends on the action. AddPortMapping uses the first as
// both the external and the internal port and the second as the internal client.
// GetGenericPortMappingEntry uses the first as the index, and DeletePortMapping uses it as the
// external port. Each mapping here is TCP with lease 0.
TEST(UpnpTexts, SoapActionsCarryTheirArguments) {
  const QByteArray head = "<?xml version=\"1.0\"?>\r\n<s:Envelope   xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"   "
                          "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"> <s:Body>";
  const QByteArray tail = " </s:Body></s:Envelope>";
  EXPECT_EQ(SoapBody(SoapAction::AddPortMapping, "WANPPPConnection:1", "4455", "192.168.1.10"),
            head +
                "  <u:AddPortMapping xmlns:u=\"urn:schemas-upnp-org:service:WANPPPConnection:1\">   "
                "<NewRemoteHost></NewRemoteHost>   <NewExternalPort>4455</NewExternalPort>   <NewProtocol>TCP"
                "</NewProtocol>   <NewInternalPort>4455</NewInternalPort>   <NewInternalClient>192.168.1.10"
                "</NewInternalClient>   <NewEnabled>1</NewEnabled>   <NewPortMappingDescription>ZokDorv"
                "</NewPortMappingDescription>   <NewLeaseDuration>0</NewLeaseDuration>  </u:AddPortMapping>" +
                tail);
  EXPECT_EQ(SoapBody(SoapAction::GetGenericPortMappingEntry, "WANIPConnection:1", "3", {}),
            head +
                "  <u:GetGenericPortMappingEntry xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">   "
                "<NewPortMappingIndex>3</NewPortMappingIndex>  </u:GetGenericPortMappingEntry>" + tail);
  EXPECT_EQ(SoapBody(SoapAction::DeletePortMapping, "WANIPConnection:1", "4455", {}),
            head +
                "  <u:DeletePortMapping xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">   "
                "<NewRemoteHost></NewRemoteHost>   <NewExternalPort>4455</NewExternalPort>   <NewProtocol>TCP"
                "</NewProtocol>  </u:DeletePortMapping>" + tail);
}

TEST(UpnpTexts, OnlyTheProgramsOwnTcpMappingsAreOwn) {
  // Wraps the three values in a minimal OK reply whose internal client name contains the program's
  // name. This checks that only the description decides ownership.
  auto entry = [](const char* port, const char* protocol, const char* description) {
    return ReadMappingEntry(QByteArray("HTTP/1.1 200 OK\r\n\r\n<NewExternalPort>") + port + "</NewExternalPort><NewProtocol>" +
                            protocol + "</NewProtocol><NewInternalClient>ZokDorv-pc</NewInternalClient>"
                                       "<NewPortMappingDescription>" + description + "</NewPortMappingDescription>");
  };
  // A mapping counts as the program's own only when its protocol is TCP, its description is
  // exactly the program's name, and its external port lies from 1 to 65535. The string 70000
  // parses but falls outside that range.
  EXPECT_TRUE(IsOwnMapping(entry("4455", "TCP", "ZokDorv")));
  EXPECT_EQ(entry("4455", "TCP", "ZokDorv").ExternalPort, 4455);
  EXPECT_FALSE(IsOwnMapping(entry("4455", "UDP", "ZokDorv")));
  EXPECT_FALSE(IsOwnMapping(entry("4455", "TCP", "Not ZokDorv")));
  EXPECT_FALSE(IsOwnMapping(entry("4455", "TCP", "Other")));  // the client's name mentions it
  EXPECT_FALSE(IsOwnMapping(entry("0", "TCP", "ZokDorv")));
  EXPECT_FALSE(IsOwnMapping(entry("70000", "TCP", "ZokDorv")));
}

}  // namespace
}  // namespace zokdorv::connectivity
