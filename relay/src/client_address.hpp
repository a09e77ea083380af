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

// The last address of an X-Forwarded-For value (the one the nearest proxy added); false when
// that entry is not an address.
bool last_forwarded_address(std::string_view forwarded_for, Address& out);

// The client of a request arriving from peer: the last X-Forwarded-For address when peer is one
// of the trusted proxies and the header names one, otherwise peer itself.
Address client_address(const Address& peer, std::string_view forwarded_for,
                       const std::vector<Address>& trusted_proxies);
bool is_trusted_proxy(const Address& peer, const std::vector<Address>& trusted_proxies);

}  // namespace relay
