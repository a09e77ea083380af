/*
 * Maps a connection's peer to the client that is charged for it. unmapped turns IPv4-mapped IPv6
 * addresses into plain IPv4 so both spellings compare equal. client_address takes an
 * X-Forwarded-For entry only when the peer is in trusted_proxies, and address_key reduces the
 * result to the 16-byte key used for fair shares.
 */
#include "client_address.hpp"

#include <algorithm>

namespace relay {

namespace {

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
  AddressKey key{};
  Address a = unmapped(address);
  if (a.is_v4()) {
    auto bytes = a.to_v4().to_bytes();
    key[10] = key[11] = 0xff;
    std::copy(bytes.begin(), bytes.end(), key.begin() + 12);
  } else {
    auto bytes = a.to_v6().to_bytes();
    // Only the first eight bytes are kept and the rest stay zero, so every interface id in one /64
    // gets the same key.
    std::copy(bytes.begin(), bytes.begin() + 8, key.begin());  // the /64 network
  }
  return key;
}

bool last_forwarded_address(std::string_view forwarded_for, Address& out) {
  std::size_t comma = forwarded_for.rfind(',');
  std::string_view last = trim(comma == std::string_view::npos ? forwarded_for : forwarded_for.substr(comma + 1));
  // The brackets are removed only when something lies between them; "[]" stays as it is and then
  // fails to parse.
  if (last.size() > 2 && last.front() == '[' && last.back() == ']') last = last.substr(1, last.size() - 2);
  // Entries longer than 64 characters are refused before any copy or parse.
  if (last.empty() || last.size() > 64) return false;
  boost::system::error_code ec;
  Address a = boost::asio::ip::make_address(std::string(last), ec);
  if (ec) return false;
  out = unmapped(a);
  return true;
}

bool is_trusted_proxy(const Address& peer, const std::vector<Address>& trusted_proxies) {
  Address p = unmapped(peer);
  return std::any_of(trusted_proxies.begin(), trusted_proxies.end(),
                     [&](const Address& t) { return unmapped(t) == p; });
}

Address client_address(const Address& peer, std::string_view forwarded_for,
                       const std::vector<Address>& trusted_proxies) {
  Address forwarded;
  // The header is ignored when it is empty or the peer is not listed, and an unparsable last entry
  // also falls back to the peer.
  if (!forwarded_for.empty() && is_trusted_proxy(peer, trusted_proxies) &&
      last_forwarded_address(forwarded_for, forwarded))
    return forwarded;
  return unmapped(peer);
}

}  // namespace relay
