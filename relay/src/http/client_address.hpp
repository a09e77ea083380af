// Who a request comes from: the peer, or behind a trusted reverse proxy the address it names,
// reduced to the unit that gets a fair share (an IPv4 address, an IPv6 /64 network).
#pragma once

#include <boost/asio/ip/address.hpp>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace relay {

using Address = boost::asio::ip::address;

// An IPv4 address (IPv4-mapped IPv6 included) or the /64 network of an IPv6 address, as 16
// bytes: every host of one home network or one machine's temporary addresses share it.
using AddressKey = std::array<unsigned char, 16>;
AddressKey address_key(const Address& address);

// The groups an address key belongs to, each with its share as a multiple of one address's:
// itself (1), and for IPv6 its /56 (2) and /48 (4), for IPv4 its /24 (4). One who holds many
// addresses of one network gets a larger but bounded share.
struct PrefixShare {
  AddressKey key;
  int times = 1;
};
inline constexpr std::size_t kPrefixLevels = 3;
// Fills out with the levels of key (the key itself first); returns how many.
std::size_t prefix_shares(const AddressKey& key, std::array<PrefixShare, kPrefixLevels>& out);

// The last entry of an X-Forwarded-For value (the one the nearest proxy added), with or without
// its port ("203.0.113.7:5678", "[2001:db8::1]:443"); false when that entry is not an address.
bool last_forwarded_address(std::string_view forwarded_for, Address& out);

// The client of a request arriving from peer: the last X-Forwarded-For address when peer is one
// of the trusted proxies and the header is there, otherwise peer itself. False when a trusted
// proxy's header names no address ("unknown"): the request is refused rather than charged to
// the proxy, whose share would then be every client's behind it.
bool client_address(const Address& peer, std::string_view forwarded_for,
                    const std::vector<Address>& trusted_proxies, Address& out);
bool is_trusted_proxy(const Address& peer, const std::vector<Address>& trusted_proxies);

}  // namespace relay
