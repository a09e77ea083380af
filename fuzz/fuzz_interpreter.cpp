// Fuzz target: message batches interpreted by a networked game, its sheets and turn checked after each batch.
#include <cstdint>
#include <string>
#include <string_view>

#include "ai/ComputerTurn.h"
#include "engine/Game.h"
#include "net/Interpreter.h"

using namespace zokdorv;
using namespace zokdorv::net;

namespace {

// A session that answers like a server whose connections 1..3 play seats 0..2 and whose
// connection 4 has no seat yet; it only counts what it is asked to do.
class CountingHooks : public SessionHooks {
 public:
  CountingHooks(bool server, bool panel) : server_(server), panel_(panel) {}

  bool IsServer() const override { return server_; }
  bool PanelShowing() const override { return panel_; }
  int SeatOfConnection(int connection) const override {
    return connection >= 1 && connection <= 3 ? connection - 1 : -1;
  }
  void AppendChat(const std::string&) override { ++calls; }
  void DropPeer(int) override { ++calls; }
  void UpdateHostEntry(int, const std::string&) override { ++calls; }
  void ShowPlayerCount(const std::string&) override { ++calls; }
  void AnnounceJoin(int, const std::string&) override { ++calls; }
  void Relay(int, const std::string&, bool) override { ++calls; }
  void NewGameReset() override { ++calls; }
  void SeatsComplete() override { ++calls; }
  void OptionsApplied() override { ++calls; }
  void GameServerQuit() override { ++calls; }
  void ThrowMirrored(const ThrowMessage&) override { ++calls; }
  void PumpEvents() override { ++calls; }

  long calls = 0;

 private:
  bool server_, panel_;
};

bool InvariantsHold(const GameState& s) {
  if (s.CurrentPlayer < 1 || s.CurrentPlayer > kPlayerSlots) return false;
  if (s.ThrowNumber < 0 || s.ThrowNumber > 4) return false;
  for (int face : s.Dice)
    if (face < 1 || face > 6) return false;
  int written = 0;
  for (int p = 0; p < kPlayerSlots; ++p) {
    const ScoreSheet& sheet = s.Sheets[p];
    for (int f = 0; f < kFields; ++f) {
      if (sheet.FieldValues[f] != 0 && !sheet.FieldWritten[f]) return false;
      if (p < s.PlayerCount && sheet.FieldWritten[f]) ++written;
    }
  }
  return written == s.FieldsWritten;
}

}  // namespace

// Input: one role byte (bit 0 server, bit 1 Game Server play, bit 2 network panel showing), then
// batches separated by '\n', each from the next connection 1..4 in turn.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t role = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  ComputerTurn computer;
  Game game(nullptr, &computer, nullptr);
  GameState& s = game.State();
  NetworkState& n = s.Network;
  n.NetworkPlay = (role & 2) == 0;
  n.NetworkMode = (role & 2) ? 2 : 0;
  n.IsServer = (role & 1) != 0;
  n.ConnectedCount = 4;
  // As after an approval: four players, the second a computer, waiting for the first roll.
  game.SelectPlayerCount(4);
  s.Players[1].Type = 'C';
  s.CurrentPlayer = s.PlayerCount;
  n.LocalSeat = n.IsServer ? 3 : 1;

  CountingHooks hooks(n.IsServer, (role & 4) != 0);
  Interpreter interpreter(game, hooks);
  if (!InvariantsHold(s)) __builtin_trap();

  std::size_t start = 0;
  for (int batch = 0; start <= input.size(); ++batch) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    interpreter.InterpretMessages(batch % 4 + 1, input.substr(start, end - start));
    if (!InvariantsHold(s)) __builtin_trap();
    start = end + 1;
  }
  return 0;
}
