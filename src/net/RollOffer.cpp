// Which machine offers the roll command in a networked game.
#include "net/RollOffer.h"

namespace zokdorv::net {

bool RollOfferRule(const GameState& s, int nextSeat) {
  const NetworkState& n = s.Network;
  const bool gameServer = n.NetworkMode == 2;
  if (nextSeat == n.LocalSeat && !s.GameOver && (n.NetworkPlay || gameServer)) return true;
  if (!n.NetworkPlay && !gameServer) return true;
  return n.NetworkPlay && !gameServer && n.ConnectedCount == 1;
}

}  // namespace zokdorv::net
