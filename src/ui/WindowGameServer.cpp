// The main window's side of Game Server play.
#include "ui/WindowGameServer.h"

#include "config/StoredSettings.h"
#include "config/Texts.h"
#include "ui/GameServerAddressDialog.h"
#include "ui/GameServerWaitPanel.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"
#include "ui/NetworkPanel.h"
#include "ui/WindowView.h"
#include "ui/Zoom.h"

namespace zokdorv::ui {

namespace {

// The submenu's items in their order.
constexpr int kCommands[4] = {gameserver::Session::kAutomatic, gameserver::Session::kCreate, gameserver::Session::kJoin,
                              gameserver::Session::kDisconnect};

}  // namespace

// Only stores the references and builds the session from the game and the direct session. The
// session's callbacks, the submenu and the wait panel are set up later by Connect, and ApplyPanel
// must not run before Connect, because waitPanel_ stays null until then.
WindowGameServer::WindowGameServer(MainWindow& window, WindowParts& parts, WindowView& view, Game& game,
                                   net::DirectSession& direct, QObject* parent)
    : QObject(parent),
      window_(window),
      parts_(parts),
      view_(view),
      game_(game),
      direct_(direct),
      session_(game, direct, this) {}

// Opens the stored settings afresh on each call, so it returns whatever AskAddress last wrote.
QString WindowGameServer::StoredGameServerHost() {
  return gameserver::ReadGameServerAddress(*OpenStoredSettings());
}

bool WindowGameServer::AskAddress() {
  // The dialog starts from the host the session uses now, in the interface's language.
  const std::optional<QString> address =
      AskGameServerAddress(session_.Relay().DirectoryHost(), parts_.English(), &window_);
  // A cancelled dialog leaves both the stored setting and the session's host as they were.
  if (!address) return false;
  // The address is stored before the session uses it, so the next start of the program finds it
  // through StoredGameServerHost.
  gameserver::WriteGameServerAddress(*OpenStoredSettings(), *address);
  session_.SetDirectoryHost(*address);
  return true;
}

void WindowGameServer::Connect() {
  // The wait panel is a child of the client widget and starts hidden. ApplyPanel shows it when the
  // session's model asks for it.
  waitPanel_ = new GameServerWaitPanel(parts_.client);
  waitPanel_->hide();
  ZoomWidgets(parts_.client);  // made after the window may have been zoomed
  // An empty stored host leaves the session without a directory host, so the first start command
  // opens the address dialog.
  session_.SetDirectoryHost(StoredGameServerHost());
  session_.englishInterface = [this] { return parts_.English(); };
  session_.nickname = [this] { return parts_.network->NameEdit()->text(); };
  // The session may hand over a longer name; only the first kNameLength characters reach the box.
  session_.setNickname = [this](const QString& name) { parts_.network->NameEdit()->setText(name.left(kNameLength)); };
  // Keeps the panel's checkbox and the direct session in step, as a click on the box would.
  session_.setServer = [this](bool on) {
    parts_.network->ServerCheck()->setChecked(on);
    direct_.SetServer(on);
  };
  // Goes through Ask, so the command line's answers are used before any dialog is shown.
  session_.ask = [this](gameserver::Session::Question question) { return Ask(question); };
  session_.showMessage = [this](const QString& text) { view_.ShowMessage(text); };
  session_.directPlayTicked = [this] { return parts_.menus.networkPlay->isChecked(); };
  session_.playSound = [this](int sound) { view_.PlaySound(sound); };
  // Reads the closing flag at each call, not once.
  session_.exitRequested = [this] { return game_.State().ClosingFlag; };

  MainMenus& m = parts_.menus;
  m.gameServer->setEnabled(true);
  // Item k runs command kCommands[k], so the submenu's order must match that table.
  for (int k = 0; k < 4; ++k) {
    m.gameServerItems[k]->setCheckable(true);
    connect(m.gameServerItems[k], &QAction::triggered, this, [this, k] {
      // A checkable QAction has already flipped its own tick when triggered. ApplyMenu puts the
      // ticks back to the session's CheckedItem, even if the address dialog below is then
      // cancelled.
      ApplyMenu();  // the tick is the session's to set
      // A play needs to know where the Game Server is: asked once, then stored.
      if (kCommands[k] != gameserver::Session::kDisconnect && session_.Relay().DirectoryHost().isEmpty() &&
          !AskAddress())
        return;
      // For example, Join with no host known opens the dialog, and a cancel returns before any
      // command. Disconnect never asks.
      session_.Command(kCommands[k]);
    });
  }
  // The result is dropped here, because AskAddress has already stored and applied any address that
  // was given.
  connect(m.gameServerAddress, &QAction::triggered, this, [this] { AskAddress(); });
  connect(&session_, &gameserver::Session::menuChanged, this, &WindowGameServer::ApplyMenu);
  connect(&session_, &gameserver::Session::statusChanged, this,
          [this](const QString& text) { parts_.chat->Status()->setText(text); });
  connect(&session_, &gameserver::Session::chatLine, this, [this](const QString& line) { parts_.chat->AppendLine(line); });
  // The command line's answers belong to its own play: later plays ask again.
  connect(&session_, &gameserver::Session::playEnded, this, [this] {
    nameAnswer_.reset();
    gameIdAnswer_.reset();
  });
  connect(&session_, &gameserver::Session::layoutWanted, this, [this](bool wide) { window_.SetLayout(wide); });
  // Sets the submenu's first state before any session signal arrives.
  ApplyMenu();
}

void WindowGameServer::ApplyMenu() {
  MainMenus& m = parts_.menus;
  // Ticks the item whose command equals CheckedItem. A value that matches no command leaves all
  // four items clear.
  const int checked = session_.CheckedItem();
  for (int k = 0; k < 4; ++k) m.gameServerItems[k]->setChecked(kCommands[k] == checked);
  // Items 0 to 2 are the start commands and share one enabled flag. Item 3 is Disconnect.
  for (int k = 0; k < 3; ++k) m.gameServerItems[k]->setEnabled(session_.StartItemsEnabled());
  m.gameServerItems[3]->setEnabled(session_.DisconnectEnabled());
  // A new address serves the next play, not the one on.
  m.gameServerAddress->setEnabled(session_.StartItemsEnabled());
  // Direct play cannot be switched while a Game Server play is on.
  m.networkPlay->setEnabled(!session_.On());
}

void WindowGameServer::ApplyPanel() {
  const gameserver::GameServerPanelModel& m = session_.Panel();
  // The language is applied on every update, so a language switch shows on the next call.
  waitPanel_->ApplyLanguage(parts_.English());
  // The panel is raised only when it goes from hidden to shown, so an already visible panel keeps
  // its stacking on repeated updates.
  if (m.WaitingVisible && !waitPanel_->isVisible()) waitPanel_->raise();
  waitPanel_->setVisible(m.WaitingVisible);
  // With no Game Server play on, the network panel is left to direct play's ApplyPanel in
  // WindowNetwork.
  if (!session_.On()) return;
  NetworkPanel* p = parts_.network;
  // These direct-play parts of the shared panel are hidden while a Game Server play uses it.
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

// A stored command-line answer is returned without a dialog. It stays in use until playEnded
// clears it. Otherwise the matching title and prompt are asked in an input box.
std::optional<QString> WindowGameServer::Ask(gameserver::Session::Question question) {
  const bool english = parts_.English();
  const bool name = question == gameserver::Session::Question::Nickname;
  if (name && nameAnswer_) return nameAnswer_;
  if (!name && gameIdAnswer_) return gameIdAnswer_;
  const QString title = Text(name ? TextId::GsNameTitle : TextId::GsGameIdTitle, english);
  const QString prompt = Text(name ? TextId::GsNamePrompt : TextId::GsGameIdPrompt, english);
  return InputBoxXP(prompt, title, window_.geometry().topLeft(), Qt::black, english, &window_);
}

void WindowGameServer::StartPlay(int item, const QString& gameId) {
  // The answers are set before the command, so the nickname and GameID questions the command
  // raises are answered from them. For example, with gameId "42", Ask(GameId) returns "42" without
  // a box.
  nameAnswer_ = parts_.network->NameEdit()->text();
  gameIdAnswer_ = gameId;
  // A cancelled address dialog starts nothing but keeps the answers set.
  if (session_.Relay().DirectoryHost().isEmpty() && !AskAddress()) return;
  session_.Command(item);
}

}  // namespace zokdorv::ui
