// GameServerAddress: where the Game Server's directory file is (host name, IPv4 address or
// bracketed IPv6 address, optionally a port), as typed, given on the command line or stored.
#pragma once

#include <QSettings>
#include <QString>

#include <optional>

namespace zokdorv::gameserver {

inline constexpr char kGameServerKey[] = "Settings/GameServer";
// Longer than any host name (253) with a port; a longer text is no address.
inline constexpr int kGameServerAddressMaxLength = 300;

struct GameServerAddress {
  QString host;  // without the brackets of an IPv6 address
  int port = 80;
};

// "host", "host:port", "1.2.3.4:port", "[::1]:port": host names of letters, digits and
// hyphens in dot-separated labels; ports 1..65535. Nothing else: no blanks, control characters,
// "|", "/" or a bare IPv6 address. Surrounding blanks are not trimmed here.
std::optional<GameServerAddress> ParseGameServerAddress(const QString& text);

// The stored address, trimmed; empty when none is stored or the stored text is no address.
QString ReadGameServerAddress(QSettings& store);
// Stores a valid address (trimmed); anything else is not stored. False when not stored.
bool WriteGameServerAddress(QSettings& store, const QString& address);

}  // namespace zokdorv::gameserver
