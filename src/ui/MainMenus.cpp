// Building the menu bar and switching its captions.
#include "ui/MainMenus.h"

#include "config/PreparedMessages.h"
#include "config/Texts.h"
#include "ui/Zoom.h"

namespace zokdorv::ui {
namespace {

// The item gets an empty caption, which ApplyLanguage fills in later. Several items share one
// object name, for example all ten "testRounds" items.
QAction* Item(QMenu* menu, const char* name, bool checkable = false, bool checked = false) {
  auto* action = menu->addAction(QString());
  action->setObjectName(QLatin1String(name));
  action->setCheckable(checkable);
  action->setChecked(checked);
  return action;
}

// The submenu's title is also left empty until ApplyLanguage sets it.
QMenu* Submenu(QMenu* parent, const char* name) {
  QMenu* menu = parent->addMenu(QString());
  menu->setObjectName(QLatin1String(name));
  return menu;
}

}  // namespace

// For example, slot 2, the name "%1 Bot" and type 'H' give " 2. %1 Bot   (H)". The "%1" stays
// literal because arg() is never called on the name.
QString ViewItemCaption(int slot, const QString& name, char type) {
  // Joined piece by piece: a name may hold "%1", which arg() would fill in.
  return QLatin1Char(' ') + QString::number(slot) + QStringLiteral(". ") + name + QStringLiteral("   (") +
         QChar::fromLatin1(type) + QLatin1Char(')');
}

// The add calls run in the bar's visible order. Build must run before ApplyLanguage, which calls
// setText directly through the zoom and variant pointers. Captions stay empty until then, except
// for the chat lines and the player counts set here.
void MainMenus::Build(QMenuBar* bar) {
  game = bar->addMenu(QString());
  game->setObjectName(QStringLiteral("menuGame"));
  newGame = Item(game, "newGame");
  game->addSeparator();
  networkPlay = Item(game, "networkPlay", true);
  gameServer = Submenu(game, "menuGameServer");
  gameServerItems[0] = Item(gameServer, "gsAutomatic");
  gameServerItems[1] = Item(gameServer, "gsCreate");
  gameServerItems[2] = Item(gameServer, "gsJoin");
  gameServer->addSeparator();
  gameServerItems[3] = Item(gameServer, "gsDisconnect");
  gameServer->addSeparator();
  gameServerAddress = Item(gameServer, "gsAddress");
  // The whole Game Server submenu starts disabled, so none of its five items can be chosen.
  gameServer->setEnabled(false);
  game->addSeparator();
  sendEnglish = Submenu(game, "menuSendEnglish");
  // The prepared lines get their captions once, here. QStringList::value returns an empty string
  // for an index past the list's end, so a short list leaves the later items blank instead of
  // failing.
  for (std::size_t k = 0; k < smsEnglish.size(); ++k) {
    smsEnglish[k] = Item(sendEnglish, "smsEnglish");
    smsEnglish[k]->setText(PreparedEnglish().value(static_cast<int>(k)));
  }
  sendCroatian = Submenu(game, "menuSendCroatian");
  for (std::size_t k = 0; k < smsCroatian.size(); ++k) {
    smsCroatian[k] = Item(sendCroatian, "smsCroatian");
    smsCroatian[k]->setText(PreparedCroatian().value(static_cast<int>(k)));
  }
  game->addSeparator();
  showSatellite = Item(game, "showSatellite");
  game->addSeparator();
  bestPeople = Item(game, "bestPeople");
  bestComputer = Item(game, "bestComputer");
  game->addSeparator();
  findExternalIp = Item(game, "findExternalIp");
  homePage = Item(game, "homePage");
  game->addSeparator();
  testing = Submenu(game, "menuTesting");
  // The ten test-round items are checkable and start unticked; ChooseTestRounds in the main window
  // keeps exactly one ticked after a choice.
  for (int k = 0; k < 10; ++k) testRounds[k] = Item(testing, "testRounds", true);
  game->addSeparator();
  reloadConfiguration = Item(game, "reloadConfiguration");
  saveConfiguration = Item(game, "saveConfiguration");

  view = bar->addMenu(QString());
  view->setObjectName(QStringLiteral("menuView"));
  // The per-player view items get no caption here or in ApplyLanguage.
  for (int i = 0; i < kPlayerSlots; ++i) viewPlayers[i] = Item(view, "viewPlayer");
  view->addSeparator();
  viewCurrent = Item(view, "viewCurrent");
  view->addSeparator();
  for (std::size_t k = 0; k < zoomSteps.size(); ++k)
    zoomSteps[k] = Item(view, "zoomStep", true, kZoomSteps[k] == 100);
  // Ctrl+0 is bound to the first step in kZoomSteps.
  zoomSteps[0]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  // zoomIn and zoomOut are parented to the View menu but never added to it, so they show no item;
  // their keys take effect only once a widget holds the actions.
  zoomIn = new QAction(view);
  zoomIn->setObjectName(QStringLiteral("zoomIn"));
  // Ctrl+= too: on many keyboards the plus needs Shift.
  zoomIn->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  zoomOut = new QAction(view);
  zoomOut->setObjectName(QStringLiteral("zoomOut"));
  zoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
  // The whole View menu starts disabled, zoom items included.
  view->setEnabled(false);

  options = bar->addMenu(QString());
  options->setObjectName(QStringLiteral("menuOptions"));
  playerCount = Submenu(options, "menuPlayerCount");
  for (int i = 0; i < kPlayerSlots; ++i) {
    // Captions run from 1 to kPlayerSlots; index 1 (two players) starts ticked.
    playerCounts[i] = Item(playerCount, "playerCount", true, i == 1);
    playerCounts[i]->setText(QString::number(i + 1));
  }
  dorvType = Submenu(options, "menuDorvType");
  // Only the first variant starts ticked; its caption is copied from the statistics menu in
  // ApplyLanguage.
  for (int v = 0; v < 4; ++v) variants[v] = Item(dorvType, "variant", true, v == 0);
  options->addSeparator();
  autoThrow = Item(options, "autoThrow", true);
  autoNext = Item(options, "autoNext", true);
  options->addSeparator();
  language = Submenu(options, "menuLanguage");
  // English starts ticked; the main window's start-up replaces both ticks from the locale.
  languages[0] = Item(language, "english", true, true);
  languages[1] = Item(language, "croatian", true);
  options->addSeparator();
  skin = Submenu(options, "menuSkin");
  skins[0] = Item(skin, "skin1", true, true);
  skins[1] = Item(skin, "skin2", true);
  boldFonts = Item(options, "boldFonts", true);
  sound = Item(options, "sound", true, true);
  options->addSeparator();
  tryUpnp = Item(options, "tryUpnp", true, true);
  options->addSeparator();
  disableStatistics = Item(options, "disableStatistics", true);
  showIpInChat = Item(options, "showIpInChat", true);

  statistics = bar->addMenu(QString());
  statistics->setObjectName(QStringLiteral("menuStatistics"));
  for (int v = 0; v < 4; ++v) {
    statisticsVariants[v] = Item(statistics, "statisticsVariant", true);
  }

  // Help is a plain action on the bar itself, not a menu, so clicking it triggers it directly.
  help = bar->addAction(QString());
  help->setObjectName(QStringLiteral("help"));
}

void MainMenus::ApplyLanguage(bool english) {
  // Menus take the text as their title and actions as their text; any other object, including a
  // null pointer (qobject_cast of null gives null), is skipped.
  auto set = [english](QObject* target, TextId id) {
    const QString text = Text(id, english);
    if (auto* menu = qobject_cast<QMenu*>(target))
      menu->setTitle(text);
    else if (auto* action = qobject_cast<QAction*>(target))
      action->setText(text);
  };
  using T = TextId;
  set(game, T::MenuGame);
  set(newGame, T::NewGame);
  set(networkPlay, T::NetworkPlay);
  set(gameServer, T::GameServer);
  set(gameServerItems[0], T::GsAutomatic);
  set(gameServerItems[1], T::GsCreate);
  set(gameServerItems[2], T::GsJoin);
  set(gameServerItems[3], T::GsDisconnect);
  set(gameServerAddress, T::GsAddressMenu);
  set(sendEnglish, T::SendInEnglish);
  set(sendCroatian, T::SendInCroatian);
  set(showSatellite, T::ShowSatellite);
  set(bestPeople, T::BestOfPeople);
  set(bestComputer, T::BestOfComputer);
  set(findExternalIp, T::FindExternalIp);
  set(homePage, T::HomePage);
  set(testing, T::DoTesting);
  // Each test-round caption comes from its own text id, chosen by TestRoundsCaption from the
  // item's index.
  for (int k = 0; k < 10; ++k) set(testRounds[k], TestRoundsCaption(k));
  set(reloadConfiguration, T::ReloadConfiguration);
  set(saveConfiguration, T::SaveConfiguration);
  set(view, T::MenuView);
  set(viewCurrent, T::CurrentPlayer);
  // Each zoom caption is the translated word followed by the percent. For example, step 125 reads
  // as that word followed by " 125 %".
  for (std::size_t k = 0; k < zoomSteps.size(); ++k)
    zoomSteps[k]->setText(Text(T::ZoomItem, english) + QStringLiteral(" %1 %").arg(kZoomSteps[k]));
  set(options, T::MenuOptions);
  set(playerCount, T::NumberOfPlayers);
  set(dorvType, T::DorvType);
  set(autoThrow, T::ComputerAutoThrow);
  set(autoNext, T::ComputerAutoNext);
  set(language, T::MenuLanguage);
  set(languages[0], T::LanguageEnglish);
  set(languages[1], T::LanguageCroatian);
  set(skin, T::MenuSkin);
  set(skins[0], T::Skin1);
  set(skins[1], T::Skin2);
  set(boldFonts, T::BoldFonts);
  set(sound, T::Sound);
  set(tryUpnp, T::TryUpnp);
  set(disableStatistics, T::DisableStatistics);
  set(showIpInChat, T::ShowIpInChat);
  set(statistics, T::MenuStatistics);
  // The statistics items take their captions from VariantCaption by index, from 0 to 3.
  for (int v = 0; v < 4; ++v) set(statisticsVariants[v], VariantCaption(v));
  set(help, T::MenuHelp);
  // The variant menu reads what the statistics menu reads.
  for (int v = 0; v < 4; ++v) variants[v]->setText(statisticsVariants[v]->text());
}

}  // namespace zokdorv::ui
