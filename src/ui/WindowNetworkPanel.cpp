// The network panel and its host list as the window shows them, from the model of whichever
// session is on.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QThread>

#include "ui/NetworkPanel.h"
#include "ui/WindowNetwork.h"
#include "ui/WindowView.h"

namespace zokdorv::ui {

void WindowNetwork::ApplyPanel() {
  // The Game Server side updates its wait panel while its play is on, or whenever the direct panel
  // is hidden. Its network-panel part returns early unless its play is on.
  if (gameServer_.On() || !session_.Panel().Visible) gameServerWindow_.ApplyPanel();
  // While a Game Server play is on, that side alone sets the shared panel's widgets.
  if (gameServer_.On()) return;
  const net::NetworkPanelModel& m = session_.Panel();
  NetworkPanel* p = parts_.network;
  p->SetupDialog()->setVisible(m.SetupVisible);
  p->Explanation()->setVisible(m.ExplanationVisible);
  p->ClientFrame()->setVisible(m.ClientFrameVisible);
  p->ServerPortFrame()->setVisible(m.ServerPortFrameVisible);
  p->PortLabel()->setVisible(m.ServerPortBoxVisible);
  p->ServerPortEdit()->setVisible(m.ServerPortBoxVisible);
  p->Instructions()->setText(m.Instructions);
  p->Instructions()->setVisible(m.InstructionsVisible);
  p->Progress()->setText(m.Progress);
  p->Progress()->setVisible(m.ProgressVisible);
  p->AddressFrame()->setVisible(m.AddressFramesVisible);
  p->PortFrame()->setVisible(m.AddressFramesVisible);
  p->OtherFrame()->setVisible(m.AddressFramesVisible);
  p->ExternalIp()->setText(m.ExternalIp);
  p->InternalIp()->setText(m.InternalIp);
  p->OtherIps()->setText(m.OtherIps);
  p->PortShown()->setText(m.Port);
  p->LobbyFrame()->setVisible(m.LobbyVisible);
  // Raised only when it goes from hidden to shown, as on the Game Server side.
  if (m.Visible && !p->isVisible()) p->raise();
  p->setVisible(m.Visible);
  parts_.chat->SendButton()->update();
}

void WindowNetwork::FillHostList() {
  QListWidget* list = parts_.network->HostList();
  // The selection is kept by index, not by text. If row 4 was selected and the list refills with 3
  // rows, nothing is selected.
  const int selected = SelectedRow();
  list->clear();
  for (const QString& row : ShownHostRows()) list->addItem(row);
  if (selected >= 0 && selected < list->count()) list->setCurrentRow(selected);
}

int WindowNetwork::SelectedRow() const {
  const QListWidget* list = parts_.network->HostList();
  const QList<QListWidgetItem*> items = list->selectedItems();
  return items.isEmpty() ? -1 : list->row(items.first());
}

void WindowNetwork::HostListPressed(Qt::MouseButton) {
  NetworkPanel* p = parts_.network;
  const bool gameServer = gameServer_.On();
  // In Game Server play this is the number of rows minus one; otherwise it is the session's count
  // of connected slots.
  const int connected = gameServer ? int(gameServer_.HostRows().size()) - 1 : session_.ConnectedSlotCount();
  for (QAction* item : p->SetAsItems()) item->setEnabled(false);
  p->DisconnectItem()->setEnabled(false);
  const int row = SelectedRow();
  // Every item stays disabled when no row, or a row outside the shown list, is selected.
  if (row < 0 || row >= ShownHostRows().size()) return;
  // In Game Server play every row counts as own, so Disconnect is never enabled there. In direct
  // play, own is the row whose handle is slot 0's socket.
  const bool ownRow = gameServer || session_.HostList()[row].Handle == session_.Slot(0)->SocketHandle();
  // Disconnect is also kept disabled while NetworkMode is 2.
  p->DisconnectItem()->setEnabled(game_.State().Network.NetworkMode != 2 && !ownRow);
  // Enables items 0 to connected, at most five. With two connected, items 0, 1 and 2 are enabled.
  for (int k = 0; k <= connected && k < 5; ++k) p->SetAsItems()[k]->setEnabled(true);
}

void WindowNetwork::FlashAddress(QLabel* label) {
  GameState& s = game_.State();
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(0x00, 0xC0, 0x00));
  label->setPalette(palette);
  QElapsedTimer clock;
  clock.start();
  // Keeps the label green for up to one second while events are pumped. The abort flag cuts the
  // wait short.
  while (clock.elapsed() < 1000 && !s.AbortWaitFlag) {
    view_.PumpEvents();
    QThread::msleep(10);
  }
  palette.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(palette);
  // The label's text is copied to the clipboard after the flash.
  QApplication::clipboard()->clear();
  QApplication::clipboard()->setText(label->text());
}

QStringList WindowNetwork::ShownHostRows() const {
  if (gameServer_.On()) return gameServer_.HostRows();
  QStringList rows;
  for (const net::HostRow& row : session_.HostList()) rows << row.Text;
  return rows;
}

}  // namespace zokdorv::ui
