// GameServerSide: what Game Server play changes in the paths it shares with direct play.
#pragma once

#include <QString>
#include <string>

namespace zokdorv::net {

// What Game Server play changes in the paths it shares with direct play (sending, the host list,
// the panels, the seats); the Game Server session implements it.
class GameServerSide {
 public:
  virtual ~GameServerSide() = default;
  virtual void QueueMessage(const QString& text) = 0;
  virtual bool OthersPresent() const = 0;
  virtual bool AutomaticChosen() const = 0;  // notices then go out in English
  virtual bool PanelShowing() const = 0;     // the waiting picture or the lobby
  virtual bool LobbyShowing() const = 0;
  virtual int PlayerNumber() const = 0;
  virtual void UpdateHostEntry(int sender, const std::string& entry) = 0;
  virtual void OtherPlayerQuit() = 0;
  virtual void SeatsComplete() = 0;
  virtual void OptionsApplied() = 0;
  // Approval on the server player: the seats from the host list; false when not all are in.
  virtual bool AssignSeats() = 0;
  virtual void Approved() = 0;
};

}  // namespace zokdorv::net
