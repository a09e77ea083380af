/*
 * Reduces peer addresses to fixed 16-byte keys and finds the client behind a trusted proxy.
 * address_key folds IPv4 and IPv4-mapped IPv6 into one form and cuts IPv6 down to its /64.
 * prefix_shares derives wider network keys from a key. client_address uses the peer address,
 * unless the peer is a listed proxy that sent X-Forwarded-For, in which case it uses the last
 * listed hop.
 */
#include "client_address.hpp"

#include <algorithm>

namespace relay {

namespace {

// ::ffff:a.b.c.d becomes a.b.c.d, so the same client gets one key and compares equal over either
// socket family.
Address unmapped(const Address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped())
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, a.to_v6());
  return a;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

AddressKey address_key(const Address& address) {
  // An IPv4 key uses the mapped layout: bytes 10 and 11 are 0xff and the address fills bytes 12 to
  // 15. An IPv6 key keeps bytes 0 to 7 and leaves 8 to 15 zero, so every address in one /64 shares
  // a key.
  AddressKey key{};
  Address a = unmapped(address);
  if (a.is_v4()) {
    auto bytes = a.to_v4().to_bytes();
    key[10] = key[11] = 0xff;
    std::copy(bytes.begin(), bytes.end(), key.begin() + 12);
  } else {
    auto bytes = a.to_v6().to_bytes();
    std::copy(bytes.begin(), bytes.begin() + 8, key.begin());  // the /64 network
  }
  return key;
}

std::size_t prefix_shares(const AddressKey& key, std::array<PrefixShare, kPrefixLevels>& out) {
  out[0] = {key, 1};
  // Byte 8 (IPv6) or byte 9 (IPv4) is zero in every address key: a prefix key marks its length
  // there, so that it never equals an address's.
  const bool v4 = key[10] == 0xff && key[11] == 0xff && key[8] == 0 && key[9] == 0 &&
                  std::all_of(key.begin(), key.begin() + 8, [](unsigned char b) { return b == 0; });
  if (v4) {
    AddressKey net = key;
    net[15] = 0;
    net[9] = 24;
    out[1] = {net, 4};
    return 2;
  }
  // IPv6 adds the /56 paired with 2 and the /48 paired with 4. The return value counts the entries
  // of out that were filled.
  AddressKey net56 = key, net48 = key;
  net56[7] = 0;
  net56[8] = 56;
  net48[6] = net48[7] = 0;
  net48[8] = 48;
  out[1] = {net56, 2};
  out[2] = {net48, 4};
  return 3;
}

bool last_forwarded_address(std::string_view forwarded_for, Address& out) {
  std::size_t comma = forwarded_for.rfind(',');
  std::string_view last = trim(comma == std::string_view::npos ? forwarded_for : forwarded_for.substr(comma + 1));
  if (!last.empty() && last.front() == '[') {
    // "[v6]" or "[v6]:port"
    std::size_t close = last.find(']');
    if (close == std::string_view::npos) return false;
    std::string_view port = last.substr(close + 1);
    if (!port.empty() && (port.front() != ':' || port.size() < 2 ||
                          port.substr(1).find_first_not_of("0123456789") != std::string_view::npos))
      return false;
    last = last.substr(1, close - 1);
  } else if (std::size_t colon = last.find(':'); colon != std::string_view::npos && last.rfind(':') == colon) {
    // One colon: an IPv4 address with its port (an IPv6 address has at least two).
    std::string_view port = last.substr(colon + 1);
    if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos) return false;
    last = last.substr(0, colon);
  }
  if (last.empty() || last.size() > 64) return false;
  boost::system::error_code ec;
  Address a = boost::asio::ip::make_address(std::string(last), ec);
  if (ec) return false;
  // A mapped result is unmapped the same way as the peer, so both give the same key.
  out = unmapped(a);
  return true;
}

bool is_trusted_proxy(const Address& peer, const std::vector<Address>& trusted_proxies) {
  Address p = unmapped(peer);
  return std::any_of(trusted_proxies.begin(), trusted_proxies.end(),
                     [&](const Address& t) { return unmapped(t) == p; });
}

bool client_address(const Address& peer, std::string_view forwarded_for,
                    const std::vector<Address>& trusted_proxies, Address& out) {
  out = unmapped(peer);
  // A header from an untrusted peer is ignored and the call still returns true. From a trusted
  // peer, an unreadable last entry makes the call return false, with out still holding the peer.
  if (forwarded_for.empty() || !is_trusted_proxy(peer, trusted_proxies)) return true;
  return last_forwarded_address(forwarded_for, out);
}

}  // namespace relay
