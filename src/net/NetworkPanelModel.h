// What the network panel of direct play shows: the session keeps it as a model, the window copies
// it onto its widgets.
#pragma once

#include <QString>
#include <QtGlobal>

namespace zokdorv::net {

// What the network panel shows; the window copies it onto its widgets on `panelChanged`.
struct NetworkPanelModel {
  bool Visible = false;            // the whole panel over the sheet
  bool SetupVisible = false;       // name, role, address and port, OK
  bool ExplanationVisible = false;
  bool ClientFrameVisible = false;
  bool ServerPortFrameVisible = false;
  bool ServerPortBoxVisible = false;  // "Port: " and its box, while "Automatically" is off
  bool InstructionsVisible = false;
  QString Instructions;
  bool ProgressVisible = false;
  QString Progress;
  bool AddressFramesVisible = false;
  QString ExternalIp = QStringLiteral("uknown");
  QString InternalIp = QStringLiteral("uknown");
  QString OtherIps = QStringLiteral("uknown");
  QString Port = QStringLiteral("uknown");
  bool LobbyVisible = false;
};

struct HostRow {
  QString Text;
  qintptr Handle = -1;  // the socket handle of the row's connection
};

// The computer's addresses as the address discovery found them.
struct AddressTexts {
  QString External, Internal, Other;
};

}  // namespace zokdorv::net
