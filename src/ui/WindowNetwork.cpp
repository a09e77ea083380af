// The main window's side of direct play.
#include "ui/WindowNetwork.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "config/StoredSettings.h"
#include "config/Texts.h"
#include "net/RollOffer.h"
#include "ui/GameServerWaitPanel.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"
#include "ui/NetworkPanel.h"
#include "ui/WindowView.h"

namespace zokdorv::ui {

WindowNetwork::WindowNetwork(MainWindow& window, WindowParts& parts, WindowView& view, Game& game)
    : QObject(&window),
      window_(window),
      parts_(parts),
      view_(view),
      game_(game),
      session_(game, this),
      gameServer_(game, session_, this) {
  session_.englishInterface = [this] { return parts_.English(); };
  session_.showIpInChat = [this] { return parts_.menus.showIpInChat->isChecked(); };
  session_.tryGatewayMapping = [this] { return parts_.menus.tryUpnp->isChecked(); };
  session_.isValidExternal = [](const QString& address) { return connectivity::is_valid_extIP(address); };
  session_.discoverAddresses = [this](const QString& localAddress) {
    addresses_.checkIPs(localAddress);
    return net::AddressTexts{addresses_.externalIP(), addresses_.InternalIP(), addresses_.OtherIPs()};
  };
  session_.pumpEvents = [this] { view_.PumpEvents(); };

  mapping_.abortWait = [this] { return game_.State().AbortWaitFlag; };
  mapping_.closing = [this] { return game_.State().ClosingFlag; };
  mapping_.pumpEvents = [this] { view_.PumpEvents(); };
  session_.gatewayMapper = &mapping_;
  connect(&mapping_, &connectivity::PortMapping::externalAddressFound, &session_,
          &net::DirectSession::ShowExternalAddress);

  // The name box starts as "Player" and four random digits.
  const QString name =
      QStringLiteral("Player%1").arg(QRandomGenerator::global()->bounded(10000), 4, 10, QLatin1Char('0'));
  parts_.network->NameEdit()->setText(name);
  session_.SetName(name);
  parts_.network->TypeLabel()->setText(QStringLiteral("H"));
  Connect();
  ConnectGameServer();
  ApplyPanel();
}

void WindowNetwork::Connect() {
  NetworkPanel* panel = parts_.network;
  connect(panel->NameEdit(), &QLineEdit::textChanged, this, [this](const QString& text) { session_.SetName(text); });
  connect(panel, &NetworkPanel::typeClicked, this, [this] {
    view_.PlaySound(5);
    const QChar type = session_.TypeLetter() == QLatin1Char('H') ? QLatin1Char('C') : QLatin1Char('H');
    session_.SetTypeLetter(type);
    parts_.network->TypeLabel()->setText(QString(type));
  });
  connect(panel->ServerCheck(), &QCheckBox::clicked, this, [this](bool on) { session_.SetServer(on); });
  connect(panel->AutomaticCheck(), &QCheckBox::clicked, this, [this](bool on) { session_.SetAutomaticPort(on); });
  connect(panel->OkButton(), &QPushButton::clicked, this, [this] {
    NetworkPanel* p = parts_.network;
    session_.SetupOk(p->AddressEdit()->text(), p->PortEdit()->text(), p->ServerPortEdit()->text());
  });
  connect(panel, &NetworkPanel::addressDoubleClicked, this, &WindowNetwork::FlashAddress);
  connect(panel, &NetworkPanel::hostListPressed, this, &WindowNetwork::HostListPressed);
  connect(panel, &NetworkPanel::hostListMenuRequested, this, [this](const QPoint& at) {
    parts_.network->HostMenu()->popup(at);
  });
  for (int k = 0; k < 5; ++k)
    connect(panel->SetAsItems()[k], &QAction::triggered, this, [this, k] {
      if (gameServer_.On())
        gameServer_.SetAs(k, SelectedRow());
      else
        session_.SetAs(k, SelectedRow());
      for (QAction* item : parts_.network->SetAsItems()) item->setEnabled(false);
      parts_.network->DisconnectItem()->setEnabled(false);
    });
  connect(panel->DisconnectItem(), &QAction::triggered, this, [this] {
    const int row = SelectedRow();
    session_.DisconnectRows(row >= 0 ? QList<int>{row} : QList<int>{});
    parts_.network->DisconnectItem()->setEnabled(false);
  });
  connect(panel->ApproveButton(), &QPushButton::clicked, this, [this] { session_.Approve(); });

  connect(&session_, &net::DirectSession::panelChanged, this, &WindowNetwork::ApplyPanel);
  connect(&session_, &net::DirectSession::hostListChanged, this, &WindowNetwork::FillHostList);
  connect(&session_, &net::DirectSession::statusChanged, this, [this](const QString& text) {
    parts_.chat->Status()->setText(text);
  });
  connect(&session_, &net::DirectSession::chatLine, this, [this](const QString& line) { parts_.chat->AppendLine(line); });
  connect(&session_, &net::DirectSession::layoutWanted, this, [this](bool wide) { window_.SetLayout(wide); });
  connect(&session_, &net::DirectSession::throwMessage, this, [this](const net::ThrowMessage& m, bool sent) {
    if (!m.Write) trace_.Roll(m.ThrowNumber, m.Player + 1, m.Field);
    if (sent) return;
    // A computer writer sends the roll of its last throw after the write; the next turn waits
    // for it, or the two machines would throw at once.
    if (m.Write) {
      trailingRoll_ = {m.Player, m.ThrowNumber};
      trailingClock_.start();
    } else if (trailingRoll_ == std::pair{m.Player, m.ThrowNumber}) {
      trailingRoll_ = {-1, 0};
    }
  });
  connect(&session_, &net::DirectSession::playersChanged, this, &WindowNetwork::MaybeStart, Qt::QueuedConnection);

  MainMenus& m = parts_.menus;
  connect(m.networkPlay, &QAction::triggered, this, [this] { NetworkPlayClick(); });
  connect(m.findExternalIp, &QAction::triggered, this, [this] { FindExternalIpCommand(); });
  connect(m.tryUpnp, &QAction::triggered, this, [this] { TryUpnpClick(); });
  for (std::size_t k = 0; k < m.smsEnglish.size(); ++k)
    connect(m.smsEnglish[k], &QAction::triggered, this, [this, k] { SendPrepared(parts_.menus.smsEnglish[k]->text()); });
  for (std::size_t k = 0; k < m.smsCroatian.size(); ++k)
    connect(m.smsCroatian[k], &QAction::triggered, this,
            [this, k] { SendPrepared(parts_.menus.smsCroatian[k]->text()); });
  connect(parts_.chat->SendButton(), &QPushButton::clicked, this, &WindowNetwork::SendButtonClicked);
}

void WindowNetwork::NetworkPlayClick() {
  GameState& s = game_.State();
  MainMenus& m = parts_.menus;
  ControlState& c = s.Controls;
  c.LanguageMenuEnabled = false;
  // The menu has toggled the tick already when the user clicked it.
  const bool on = m.networkPlay->isChecked();
  session_.SetNetworkPlay(on);
  c.PlayerCountMenuEnabled = !on;
  c.UpnpMenuEnabled = !on;
  c.ReloadConfigEnabled = !on;
  c.BestResultsEnabled = !on;
  c.NameBoxesEnabled = !on;
  game_.NewGameReset();
  c.TestingMenuEnabled = !on;
  view_.SyncControls();
}

void WindowNetwork::SendNewGameMessage() {
  session_.SendToAll(QString::fromStdString(net::ComposeNewGame()));
}

void WindowNetwork::OfferRollAfterWrite() {
  GameState& s = game_.State();
  s.Controls.RollButtonVisible = net::RollOfferRule(s, s.CurrentPlayer);
}

void WindowNetwork::GameEnded() {
  trace_.GameEnded(game_.State());
  if (quitAtGameOver_)
    // A moment for the last write to be relayed before the quit messages follow it.
    QTimer::singleShot(500, &window_, [this] { window_.close(); });
}

void WindowNetwork::Quit() {
  if (gameServer_.On())
    gameServer_.LeaveAtExit();
  else if (game_.State().Network.NetworkPlay)
    session_.QuitNetwork();
  if (session_.GatewayMappingTried()) {
    mapping_.RemoveSystemServiceMappings();
    if (mapping_.Confirmed()) mapping_.CleanUp();
  }
}

void WindowNetwork::TryUpnpClick() {
  const bool on = parts_.menus.tryUpnp->isChecked();
  parts_.network->AutomaticCheck()->setChecked(on);
  session_.SetAutomaticPort(on);
}

// --- The panel ------------------------------------------------------------------------------

void WindowNetwork::ApplyPanel() {
  if (gameServer_.On() || !session_.Panel().Visible) ApplyGameServerPanel();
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
  if (m.Visible && !p->isVisible()) p->raise();
  p->setVisible(m.Visible);
  parts_.chat->SendButton()->update();
}

void WindowNetwork::FillHostList() {
  QListWidget* list = parts_.network->HostList();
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
  const int connected = gameServer ? int(gameServer_.HostRows().size()) - 1 : session_.ConnectedSlotCount();
  for (QAction* item : p->SetAsItems()) item->setEnabled(false);
  p->DisconnectItem()->setEnabled(false);
  const int row = SelectedRow();
  if (row < 0 || row >= ShownHostRows().size()) return;
  const bool ownRow = gameServer || session_.HostList()[row].Handle == session_.Slot(0)->SocketHandle();
  p->DisconnectItem()->setEnabled(game_.State().Network.NetworkMode != 2 && !ownRow);
  for (int k = 0; k <= connected && k < 5; ++k) p->SetAsItems()[k]->setEnabled(true);
}

void WindowNetwork::FlashAddress(QLabel* label) {
  GameState& s = game_.State();
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(0x00, 0xC0, 0x00));
  label->setPalette(palette);
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 1000 && !s.AbortWaitFlag) {
    view_.PumpEvents();
    QThread::msleep(10);
  }
  palette.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(palette);
  QApplication::clipboard()->clear();
  QApplication::clipboard()->setText(label->text());
}

// --- Chat -----------------------------------------------------------------------------------

void WindowNetwork::SendButtonClicked() {
  QLineEdit* input = parts_.chat->Input();
  const QString after = gameServer_.On() ? gameServer_.SendButton(input->text()) : session_.SendButton(input->text());
  if (after != input->text()) input->setText(after);
}

void WindowNetwork::FindExternalIpCommand() {
  const bool english = parts_.English();
  QString question = Text(TextId::FindExternalIpQuestion, english);
  question.replace(QStringLiteral("%SERVICE%"), connectivity::ExternalAddressServiceName());
  if (XPBox(question, QString::fromLatin1(kMessageTitle), kButtonsYesNo, Qt::black, english, &window_) ==
      XPResult::Yes)
    window_.OpenUrl(QUrl(connectivity::ExternalAddressPage()));
}

// --- Command line ---------------------------------------------------------------------------

void WindowNetwork::SetName(const QString& name) { parts_.network->NameEdit()->setText(name.left(kNameLength)); }

void WindowNetwork::SetTryUpnp(bool on) {
  parts_.menus.tryUpnp->setChecked(on);
  TryUpnpClick();
}

void WindowNetwork::SetComputerSeat(bool on) {
  computerSeat_ = on;
  gameServer_.computerSeat = on;
  if (on && session_.TypeLetter() != QLatin1Char('C')) {
    session_.SetTypeLetter(QLatin1Char('C'));
    parts_.network->TypeLabel()->setText(QStringLiteral("C"));
  }
  game_.State().ComputerAutoThrow = on || game_.State().ComputerAutoThrow;
  view_.SyncControls();
}

void WindowNetwork::EnsureNetworkPlay() {
  if (parts_.menus.networkPlay->isChecked()) return;
  parts_.menus.networkPlay->setChecked(true);
  NetworkPlayClick();
}

void WindowNetwork::StartServer(int port, int startWhen) {
  startWhen_ = startWhen;
  EnsureNetworkPlay();
  NetworkPanel* p = parts_.network;
  p->ServerCheck()->setChecked(true);
  session_.SetServer(true);
  p->AutomaticCheck()->setChecked(port == 0);
  session_.SetAutomaticPort(port == 0);
  p->ServerPortEdit()->setText(port > 0 ? QString::number(port) : QString());
  session_.SetupOk(QString(), QString(), p->ServerPortEdit()->text());
}

void WindowNetwork::StartClient(const QString& host, int port) {
  EnsureNetworkPlay();
  NetworkPanel* p = parts_.network;
  p->ServerCheck()->setChecked(false);
  session_.SetServer(false);
  p->AddressEdit()->setText(host);
  p->PortEdit()->setText(QString::number(port));
  session_.SetupOk(host, QString::number(port), QString());
}

void WindowNetwork::MaybeStart() {
  // --start-when: approve once that many players are present and every row carries its player,
  // and not inside a connection's handling, whose count messages must reach the joiner first.
  if (session_.Busy()) {
    QTimer::singleShot(5, this, &WindowNetwork::MaybeStart);
    return;
  }
  if (gameServer_.On()) {
    if (startWhen_ < 2 || !session_.IsServer() || !gameServer_.Panel().LobbyVisible) return;
    if (gameServer_.HostRows().size() < startWhen_) return;
    startWhen_ = 0;
    session_.Approve();
    return;
  }
  if (startWhen_ < 2 || !session_.IsServer() || !session_.Panel().Visible || !session_.Panel().LobbyVisible) return;
  if (session_.ConnectedPlayers() < startWhen_ || session_.HostList().size() < startWhen_) return;
  for (const net::HostRow& row : session_.HostList()) {
    const int space = row.Text.indexOf(QLatin1Char(' '));
    if (space < 0 || space + 1 >= row.Text.size()) return;
  }
  startWhen_ = 0;
  session_.Approve();
}

void WindowNetwork::ControlsChanged() {
  if (!computerSeat_ || rollScheduled_) return;
  rollScheduled_ = true;
  QTimer::singleShot(0, this, &WindowNetwork::MaybeRoll);
}

void WindowNetwork::MaybeRoll() {
  rollScheduled_ = false;
  const GameState& s = game_.State();
  const ControlState& c = s.Controls;
  if (!s.Network.Networked() || session_.PanelShowing() || s.GameOver || s.ClosingFlag) return;
  if (!c.RollButtonVisible || !c.RollButtonEnabled) return;
  const bool awaitingRoll =
      trailingRoll_.first >= 0 && trailingClock_.isValid() && trailingClock_.elapsed() < kTrailingRollWaitMs;
  if (awaitingRoll || session_.Busy()) {
    rollScheduled_ = true;
    QTimer::singleShot(1, this, &WindowNetwork::MaybeRoll);
    return;
  }
  trailingRoll_ = {-1, 0};
  game_.RollDice();
}

}  // namespace zokdorv::ui

namespace zokdorv::ui {

// --- Game Server ----------------------------------------------------------------------------

QString WindowNetwork::StoredGameServerHost() {
  const auto store = OpenStoredSettings();
  const QString host = store->value(QLatin1String(kGameServerKey)).toString().trimmed();
  return host.isEmpty() ? QLatin1String(kDefaultGameServer) : host;
}

void WindowNetwork::ConnectGameServer() {
  waitPanel_ = new GameServerWaitPanel(parts_.client);
  waitPanel_->hide();
  gameServer_.SetDirectoryHost(StoredGameServerHost());
  gameServer_.englishInterface = [this] { return parts_.English(); };
  gameServer_.nickname = [this] { return parts_.network->NameEdit()->text(); };
  gameServer_.setNickname = [this](const QString& name) { parts_.network->NameEdit()->setText(name.left(kNameLength)); };
  gameServer_.setServer = [this](bool on) {
    parts_.network->ServerCheck()->setChecked(on);
    session_.SetServer(on);
  };
  gameServer_.ask = [this](gameserver::Session::Question question) { return AskGameServer(question); };
  gameServer_.showMessage = [this](const QString& text) { view_.ShowMessage(text); };
  gameServer_.directPlayTicked = [this] { return parts_.menus.networkPlay->isChecked(); };
  gameServer_.leaveDirectPlay = [this] {
    parts_.menus.networkPlay->setChecked(false);
    NetworkPlayClick();
  };
  gameServer_.playSound = [this](int sound) { view_.PlaySound(sound); };
  gameServer_.exitRequested = [this] { return game_.State().ClosingFlag; };

  MainMenus& m = parts_.menus;
  m.gameServer->setEnabled(true);
  const int commands[4] = {gameserver::Session::kAutomatic, gameserver::Session::kCreate, gameserver::Session::kJoin,
                           gameserver::Session::kDisconnect};
  for (int k = 0; k < 4; ++k) {
    m.gameServerItems[k]->setCheckable(true);
    connect(m.gameServerItems[k], &QAction::triggered, this, [this, k, commands] {
      ApplyGameServerMenu();  // the tick is the session's to set
      GameServerCommand(commands[k]);
    });
  }
  connect(&gameServer_, &gameserver::Session::menuChanged, this, &WindowNetwork::ApplyGameServerMenu);
  connect(&gameServer_, &gameserver::Session::panelChanged, this, &WindowNetwork::ApplyPanel);
  connect(&gameServer_, &gameserver::Session::hostListChanged, this, &WindowNetwork::FillHostList);
  connect(&gameServer_, &gameserver::Session::statusChanged, this, [this](const QString& text) {
    parts_.chat->Status()->setText(text);
    Echo(QStringLiteral("status: ") + text);
  });
  connect(&gameServer_, &gameserver::Session::chatLine, this, [this](const QString& line) {
    parts_.chat->AppendLine(line);
    Echo(line);
  });
  connect(&session_, &net::DirectSession::chatLine, this, [this](const QString& line) {
    if (gameServer_.On()) Echo(line);
  });
  connect(&gameServer_, &gameserver::Session::playEnded, this, [this] {
    Echo(QStringLiteral("Game Server play ended"));
    if (commandLinePlay_ && quitAtGameOver_) QTimer::singleShot(500, &window_, [this] { window_.close(); });
  });
  connect(&gameServer_, &gameserver::Session::layoutWanted, this, [this](bool wide) { window_.SetLayout(wide); });
  connect(&gameServer_, &gameserver::Session::playersChanged, this, &WindowNetwork::MaybeStart, Qt::QueuedConnection);
  ApplyGameServerMenu();
}

void WindowNetwork::ApplyGameServerMenu() {
  MainMenus& m = parts_.menus;
  const int checked = gameServer_.CheckedItem();
  const int commands[4] = {gameserver::Session::kAutomatic, gameserver::Session::kCreate, gameserver::Session::kJoin,
                           gameserver::Session::kDisconnect};
  for (int k = 0; k < 4; ++k) m.gameServerItems[k]->setChecked(commands[k] == checked);
  for (int k = 0; k < 3; ++k) m.gameServerItems[k]->setEnabled(gameServer_.StartItemsEnabled());
  m.gameServerItems[3]->setEnabled(gameServer_.DisconnectEnabled());
  m.networkPlay->setEnabled(!gameServer_.On());
}

void WindowNetwork::ApplyGameServerPanel() {
  const gameserver::GameServerPanelModel& m = gameServer_.Panel();
  waitPanel_->ApplyLanguage(parts_.English());
  if (m.WaitingVisible && !waitPanel_->isVisible()) waitPanel_->raise();
  waitPanel_->setVisible(m.WaitingVisible);
  if (!gameServer_.On()) return;
  NetworkPanel* p = parts_.network;
  p->SetupDialog()->setVisible(false);
  p->Explanation()->setVisible(false);
  p->Progress()->setVisible(false);
  p->AddressFrame()->setVisible(false);
  p->PortFrame()->setVisible(false);
  p->OtherFrame()->setVisible(false);
  p->Instructions()->setText(m.Instructions);
  p->Instructions()->setVisible(m.PanelVisible);
  p->LobbyFrame()->setVisible(m.LobbyVisible);
  if (m.PanelVisible && !p->isVisible()) p->raise();
  p->setVisible(m.PanelVisible);
  parts_.chat->SendButton()->update();
}

QStringList WindowNetwork::ShownHostRows() const {
  if (gameServer_.On()) return gameServer_.HostRows();
  QStringList rows;
  for (const net::HostRow& row : session_.HostList()) rows << row.Text;
  return rows;
}

std::optional<QString> WindowNetwork::AskGameServer(gameserver::Session::Question question) {
  const bool english = parts_.English();
  const bool name = question == gameserver::Session::Question::Nickname;
  if (name && nameAnswer_) return nameAnswer_;
  if (!name && gameIdAnswer_) return gameIdAnswer_;
  const QString title = Text(name ? TextId::GsNameTitle : TextId::GsGameIdTitle, english);
  const QString prompt = Text(name ? TextId::GsNamePrompt : TextId::GsGameIdPrompt, english);
  return InputBoxXP(prompt, title, window_.geometry().topLeft(), Qt::black, english, &window_);
}

void WindowNetwork::Echo(const QString& line) {
  if (!commandLinePlay_) return;
  std::printf("%s\n", line.toLocal8Bit().constData());
  std::fflush(stdout);
}

void WindowNetwork::StartGameServerPlay(int item, const QString& gameId, int startWhen) {
  commandLinePlay_ = true;
  nameAnswer_ = parts_.network->NameEdit()->text();
  gameIdAnswer_ = gameId;
  startWhen_ = startWhen;
  GameServerCommand(item);
}

}  // namespace zokdorv::ui
