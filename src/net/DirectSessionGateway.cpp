// The direct session's wait for the home router to open the server's port.
#include "net/DirectSession.h"

#include <QElapsedTimer>
#include <QThread>

namespace zokdorv::net {

// An address that already starts with a digit and passes the window's external-address check is
// shown at once, and no router is asked.
void DirectSession::WaitForGatewayMapping(const QString& addressText) {
  GameState& s = game_.State();
  if (!addressText.isEmpty() && addressText.at(0).isDigit() && isValidExternal && isValidExternal(addressText)) {
    panel_.ExternalIp = addressText;
    Changed();
    return;
  }
  if (!gatewayMapper) return;
  // A confirmation left from an earlier mapping is cleared first, so the wait below ends only on a
  // fresh one.
  if (gatewayMapper->Confirmed()) {
    gatewayMapper->CleanUp();
    gatewayMapper->ClearConfirmed();
  }
  QElapsedTimer start;
  start.start();
  // The loop adds one before its first send, so the first attempt uses the stored index: stored 2
  // gives (2+3)%4 = 1, then 2, 3, 0, 1.
  int index = (gatewayMapper->StoredSearchIndex() + 3) % 4;
  panel_.Progress = T(TextId::Waiting);
  panel_.ProgressVisible = true;
  Changed();
  for (int attempt = 0; attempt <= 3; ++attempt) {
    index = (index + 1) % 4;
    gatewayMapper->SendDiscovery(index, panel_.InternalIp, panel_.Port.toInt());
    QElapsedTimer attemptStart;
    attemptStart.start();
    // A countdown from twelve seconds: 4.5 s into the wait shows 8.
    panel_.Progress = QString::number(12 - int(start.elapsed() / 1000)) + T(TextId::SecondsMax);
    Changed();
    // Only the first three attempts wait, each up to 4 s, so the whole wait stays near twelve
    // seconds; the fourth discovery is sent without a wait.
    while (attempt < 3 && !s.AbortWaitFlag && attemptStart.elapsed() < 4000) {
      for (int i = 0; i < 3; ++i) PumpEvents();
      if (gatewayMapper->Confirmed()) break;
      QThread::msleep(5);
    }
    if (gatewayMapper->Confirmed() || s.AbortWaitFlag) break;
  }
  panel_.Progress = T(TextId::Connecting);
  Changed();
}

void DirectSession::ShowExternalAddress(const QString& address) {
  panel_.ExternalIp = address;
  Changed();
}

}  // namespace zokdorv::net
