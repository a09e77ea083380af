// Which machine offers the roll command in a networked game.
#include "net/RollOffer.h"

namespace zokdorv::net {

bool RollOfferRule(const GameState& s, int nextSeat) {
  const NetworkState& n = s.Network;
  const bool gameServer = n.NetworkMode == 2;
  const bool alone = n.NetworkPlay && !gameServer && n.ConnectedCount == 1;
  // Seated but without the game's options, nobody here throws: they may change dice and table.
  // A machine left alone plays its own table.
  if (n.OptionsAwaited && !alone) return false;
  if (nextSeat == n.LocalSeat && !s.GameOver && (n.NetworkPlay || gameServer)) return true;
  // A seat whose machine left is played here by the computer.
  if (n.PlaysSeat(nextSeat) && !s.GameOver && n.NetworkPlay && !gameServer) return true;
  if (!n.NetworkPlay && !gameServer) return true;
  return n.NetworkPlay && !gameServer && n.ConnectedCount == 1;
}

}  // namespace zokdorv::net
