// The direct-play panel over the sheet area: set-up dialog, progress, addresses and the lobby.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include <array>

namespace zokdorv::ui {

class ClickableLabel;

// Pure widgets: the session decides what is shown and reacts to the controls and signals.
class NetworkPanel : public QWidget {
  Q_OBJECT
 public:
  explicit NetworkPanel(QWidget* parent);

  // Every caption, hint and tooltip of the panel and of the host menu. The instruction and
  // progress texts and the addresses are the session's and stay as they are.
  void ApplyLanguage(bool english);

  // Label10: the explanation; Label7: the instruction text; Label8: the one-line progress text.
  QLabel* Explanation() const { return explanation_; }
  QLabel* Instructions() const { return instructions_; }
  QLabel* Progress() const { return progress_; }

  // Frame3, the set-up dialog, and its controls.
  QWidget* SetupDialog() const { return setup_; }
  QLineEdit* NameEdit() const { return name_; }          // `Chater`, at most 12 characters
  QLabel* TypeLabel() const;                             // `TPL`: "H" or "C"; a click emits typeClicked()
  QCheckBox* ServerCheck() const { return server_; }     // `Check1`
  QWidget* ClientFrame() const { return clientFrame_; }  // `Frame4`
  QLineEdit* AddressEdit() const { return address_; }    // `txtIP`
  QLineEdit* PortEdit() const { return port_; }          // `txtPort`
  QWidget* ServerPortFrame() const { return serverPortFrame_; }  // `Frame11`
  QCheckBox* AutomaticCheck() const { return automatic_; }       // `Check2`, ticked at first
  QLabel* PortLabel() const { return portCaption_; }             // `Label16`
  QLineEdit* ServerPortEdit() const { return serverPort_; }      // `txtport2`
  QPushButton* OkButton() const { return setupOk_; }             // `Command5`

  // Frames 7, 8 and 9 with the address texts, "uknown" at first. A double click on the external
  // or internal address or on the port emits addressDoubleClicked().
  QWidget* AddressFrame() const { return addressFrame_; }
  QWidget* PortFrame() const { return portFrame_; }
  QWidget* OtherFrame() const { return otherFrame_; }
  QLabel* ExternalIp() const { return externalIp_; }  // `IPext`
  QLabel* InternalIp() const { return internalIp_; }  // `IPint`
  QLabel* PortShown() const { return portShown_; }    // `portek`
  QLabel* OtherIps() const { return otherIps_; }      // `IPot`

  // Frame10, the lobby.
  QWidget* LobbyFrame() const { return lobby_; }
  // `listHosts`: rows stay in the order the session puts them; one row selected at a time.
  QListWidget* HostList() const { return hosts_; }
  QLabel* LobbyHint() const { return lobbyHint_; }              // `Label12`
  QPushButton* ApproveButton() const { return approve_; }       // `cmdServerApproves`

  // `menumain`: "Set as first" .. "Set as fifth", a separator, "Disconnect".
  QMenu* HostMenu() const { return hostMenu_; }
  const std::array<QAction*, 5>& SetAsItems() const { return setAs_; }
  QAction* DisconnectItem() const { return disconnect_; }

 signals:
  void typeClicked();
  void addressDoubleClicked(QLabel* label);
  // Every mouse press on the host list, after the selection has followed it.
  void hostListPressed(Qt::MouseButton button);
  // A right press on the host list, after hostListPressed; it leaves the selection as it was.
  void hostListMenuRequested(const QPoint& globalPos);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildTexts();
  void BuildSetupDialog();
  void BuildAddressFrames();
  void BuildLobby();
  void HostListPress(QMouseEvent* event);

  QLabel* explanation_ = nullptr;
  QLabel* instructions_ = nullptr;
  QLabel* progress_ = nullptr;

  QGroupBox* setup_ = nullptr;
  QLabel* nameCaption_ = nullptr;
  QLineEdit* name_ = nullptr;
  ClickableLabel* type_ = nullptr;
  QCheckBox* server_ = nullptr;
  QGroupBox* clientFrame_ = nullptr;
  QLabel* addressCaption_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLineEdit* port_ = nullptr;
  QGroupBox* serverPortFrame_ = nullptr;
  QCheckBox* automatic_ = nullptr;
  QLabel* portCaption_ = nullptr;
  QLineEdit* serverPort_ = nullptr;
  QPushButton* setupOk_ = nullptr;

  QWidget* addressFrame_ = nullptr;
  QWidget* portFrame_ = nullptr;
  QWidget* otherFrame_ = nullptr;
  QLabel* externalCaption_ = nullptr;
  QLabel* internalCaption_ = nullptr;
  QLabel* portFrameCaption_ = nullptr;
  QLabel* otherCaption_ = nullptr;
  QLabel* externalIp_ = nullptr;
  QLabel* internalIp_ = nullptr;
  QLabel* portShown_ = nullptr;
  QLabel* otherIps_ = nullptr;

  QGroupBox* lobby_ = nullptr;
  QListWidget* hosts_ = nullptr;
  QLabel* lobbyHint_ = nullptr;
  QPushButton* approve_ = nullptr;

  QMenu* hostMenu_ = nullptr;
  std::array<QAction*, 5> setAs_{};
  QAction* disconnect_ = nullptr;
};

}  // namespace zokdorv::ui
