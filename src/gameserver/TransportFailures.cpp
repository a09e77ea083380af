// Transport: what a failed or answered relay request means beyond its retry: a directory host
// whose name does not resolve, and the chat's word on a relay that stays away.
#include "gameserver/Transport.h"

namespace zokdorv::gameserver {

bool Transport::RequestFailed(int i, int error) {
  if (!client_.PlayOn()) return true;
  // A directory host whose name does not resolve (or whose lookup ran out of time) cannot be
  // found by trying again: the search ends at once instead of after ten slow lookups.
  if (i == 0 && relay_.Host.empty() && error == net::Socket::kHostNotFound) {
    client_.DirectoryFailed(TransportClient::DirectoryEnd::NotFound, QString());
    return false;
  }
  if (SessionEstablished && !client_.ExitRequested() && reachability_.Failed(clock_.elapsed()))
    emit relayReachable(false);
  return true;
}

void Transport::RequestAnswered() {
  if (reachability_.Answered(clock_.elapsed()) && SessionEstablished && client_.PlayOn()) emit relayReachable(true);
}

void Transport::SetNameLookup(const net::Socket::NameLookup& lookup) {
  for (net::Socket* socket : sockets_) socket->SetNameLookup(lookup);
}

}  // namespace zokdorv::gameserver
