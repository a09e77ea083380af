// The main window's side of network play: wiring the panel, the menus and the chat to the direct
// session and the Game Server side, and the commands they run.
#include "ui/WindowNetwork.h"

#include <QRandomGenerator>
#include <QUrl>

#include "config/Texts.h"
#include "net/RollOffer.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"
#include "ui/NetworkPanel.h"
#include "ui/WindowView.h"

namespace zokdorv::ui {

// Members are initialised in their declaration order: session_ before gameServerWindow_, which
// takes it by reference, then gameServer_, which aliases that window's session, then commandLine_,
// which needs both.
WindowNetwork::WindowNetwork(MainWindow& window, WindowParts& parts, WindowView& view, Game& game)
    : QObject(&window),
      window_(window),
      parts_(parts),
      view_(view),
      game_(game),
      session_(game, this),
      gameServerWindow_(window, parts, view, game, session_, this),
      gameServer_(gameServerWindow_.Session()),
      commandLine_(new CommandLinePlay(window, session_, gameServer_)) {
  session_.englishInterface = [this] { return parts_.English(); };
  session_.showIpInChat = [this] { return parts_.menus.showIpInChat->isChecked(); };
  session_.tryGatewayMapping = [this] { return parts_.menus.tryUpnp->isChecked(); };
  session_.isValidExternal = [](const QString& address) { return connectivity::is_valid_extIP(address); };
  // Runs the address check for the given local address, then reads the external, internal and
  // other addresses it found.
  session_.discoverAddresses = [this](const QString& localAddress) {
    addresses_.checkIPs(localAddress);
    return net::AddressTexts{addresses_.externalIP(), addresses_.InternalIP(), addresses_.OtherIPs()};
  };
  session_.pumpEvents = [this] { view_.PumpEvents(); };
  // Clears the tick and then takes the same path as a user's click, so the control flags and the
  // session stay consistent.
  session_.leaveNetworkPlay = [this] {
    parts_.menus.networkPlay->setChecked(false);
    NetworkPlayClick();
  };

  // The mapper reads these flags while it waits, so an abort or the window closing ends its wait.
  mapping_.abortWait = [this] { return game_.State().AbortWaitFlag; };
  mapping_.closing = [this] { return game_.State().ClosingFlag; };
  mapping_.pumpEvents = [this] { view_.PumpEvents(); };
  session_.gatewayMapper = &mapping_;
  // Whenever the mapper learns the external address, the direct session shows it.
  connect(&mapping_, &connectivity::PortMapping::externalAddressFound, &session_,
          &net::DirectSession::ShowExternalAddress);

  // The name box starts as "Player" and four random digits.
  const QString name =
      QStringLiteral("Player%1").arg(QRandomGenerator::global()->bounded(10000), 4, 10, QLatin1Char('0'));
  // The session is told the name directly because the textChanged wiring in Connect is not in
  // place yet.
  parts_.network->NameEdit()->setText(name);
  session_.SetName(name);
  parts_.network->TypeLabel()->setText(QStringLiteral("H"));
  // The order matters. ConnectGameServer creates the wait panel through WindowGameServer::Connect,
  // and ApplyPanel needs that panel.
  Connect();
  ConnectGameServer();
  ApplyPanel();
}

void WindowNetwork::Connect() {
  NetworkPanel* panel = parts_.network;
  connect(panel->NameEdit(), &QLineEdit::textChanged, this, [this](const QString& text) { session_.SetName(text); });
  connect(panel, &NetworkPanel::typeClicked, this, [this] {
    view_.PlaySound(5);
    // Toggles between H and C. Any other letter becomes H.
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
  // Each of the five "set as" items goes to whichever session is on, with the selected row, or -1
  // when none is selected.
  for (int k = 0; k < 5; ++k)
    connect(panel->SetAsItems()[k], &QAction::triggered, this, [this, k] {
      if (gameServer_.On())
        gameServer_.SetAs(k, SelectedRow());
      else
        session_.SetAs(k, SelectedRow());
      // All these items stay disabled until HostListPressed enables them again for a new
      // selection.
      for (QAction* item : parts_.network->SetAsItems()) item->setEnabled(false);
      parts_.network->DisconnectItem()->setEnabled(false);
    });
  connect(panel->DisconnectItem(), &QAction::triggered, this, [this] {
    const int row = SelectedRow();
    // With nothing selected, an empty list is passed.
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
  // Only roll messages are traced here, sent or received, with the player offset by one as the
  // trace and Type take it.
  connect(&session_, &net::DirectSession::throwMessage, this, [this](const net::ThrowMessage& m, bool sent) {
    if (!m.Write) trace_.Roll(m.ThrowNumber, m.Player + 1, m.Field);
    // Own messages end here. Only received messages set or clear the wait for a trailing roll.
    if (sent) return;
    // A computer writer sends the roll of its last throw after the write; the next turn waits
    // for it, or the two machines would throw at once. A person sends none.
    if (m.Write && game_.State().Type(m.Player + 1) == 'C') {
      // Records the writer and throw and starts the clock. MaybeRoll holds back while first is 0
      // or more and under kTrailingRollWaitMs has passed.
      trailingRoll_ = {m.Player, m.ThrowNumber};
      trailingClock_.start();
    } else if (trailingRoll_ == std::pair{m.Player, m.ThrowNumber}) {
      trailingRoll_ = {-1, 0};
    }
  });
  // Queued, so MaybeStart runs after the handler that changed the players has returned.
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
  // The language menu is disabled whether network play is being turned on or off.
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
  // Pushes the changed control flags to the widgets.
  view_.SyncControls();
}

void WindowNetwork::SendNewGameMessage() {
  session_.SendToAll(QString::fromStdString(net::ComposeNewGame()));
}

void WindowNetwork::OfferRollAfterWrite() {
  GameState& s = game_.State();
  // Whether the roll button shows after a write is decided by RollOfferRule for the current
  // player.
  s.Controls.RollButtonVisible = net::RollOfferRule(s, s.CurrentPlayer);
}

void WindowNetwork::GameEnded() {
  trace_.GameEnded(game_.State());
  // Tells the command-line plan the game has finished, which can end the program with its exit
  // status.
  commandLine_->GameFinished();
}

void WindowNetwork::Quit() {
  // A Game Server play leaves through its own session. Direct play quits only when network play is
  // on.
  if (gameServer_.On())
    gameServer_.LeaveAtExit();
  else if (game_.State().Network.NetworkPlay)
    session_.QuitNetwork();
  // Mappings are removed only if mapping was attempted. CleanUp also runs only when the mapping
  // was confirmed.
  if (session_.GatewayMappingTried()) {
    mapping_.RemoveSystemServiceMappings();
    if (mapping_.Confirmed()) mapping_.CleanUp();
  }
}

void WindowNetwork::TryUpnpClick() {
  const bool on = parts_.menus.tryUpnp->isChecked();
  // The automatic-port box follows the UPnP tick, and the session is told too, because setChecked
  // alone does not emit clicked.
  parts_.network->AutomaticCheck()->setChecked(on);
  session_.SetAutomaticPort(on);
}

void WindowNetwork::FindExternalIpCommand() {
  const bool english = parts_.English();
  QString question = Text(TextId::FindExternalIpQuestion, english);
  // The question's placeholder is filled with the service name before it is shown.
  question.replace(QStringLiteral("%SERVICE%"), connectivity::ExternalAddressServiceName());
  // The page is opened only on Yes.
  if (XPBox(question, QString::fromLatin1(kMessageTitle), kButtonsYesNo, Qt::black, english, &window_) ==
      XPResult::Yes)
    window_.OpenUrl(QUrl(connectivity::ExternalAddressPage()));
}

// --- Chat -----------------------------------------------------------------------------------

void WindowNetwork::SendButtonClicked() {
  QLineEdit* input = parts_.chat->Input();
  // Both sessions return the text the box should keep. It is set only when it differs, so an
  // unchanged box is left as it is.
  const QString after = gameServer_.On() ? gameServer_.SendButton(input->text()) : session_.SendButton(input->text());
  if (after != input->text()) input->setText(after);
}

// --- Game Server ----------------------------------------------------------------------------

void WindowNetwork::ConnectGameServer() {
  // Runs first: it creates the wait panel and wires the session's own callbacks before the shared
  // signals below can fire.
  gameServerWindow_.Connect();
  // Leaving direct play for a Game Server play clears the tick and takes the same path as a user's
  // click.
  gameServer_.leaveDirectPlay = [this] {
    parts_.menus.networkPlay->setChecked(false);
    NetworkPlayClick();
  };
  // The panel, its host list and starting automatically are shared with direct play.
  connect(&gameServer_, &gameserver::Session::panelChanged, this, &WindowNetwork::ApplyPanel);
  connect(&gameServer_, &gameserver::Session::hostListChanged, this, &WindowNetwork::FillHostList);
  // Queued for the same reason as direct play's playersChanged.
  connect(&gameServer_, &gameserver::Session::playersChanged, this, &WindowNetwork::MaybeStart, Qt::QueuedConnection);
}

}  // namespace zokdorv::ui
