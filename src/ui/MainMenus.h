// The main window's menu bar: every menu and item in order, with captions from the texts table.
#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <array>

#include "engine/Fields.h"

namespace zokdorv::ui {

struct MainMenus {
  // Builds the whole bar with its initial check marks. The Game Server menu and "Try UPnP port
  // mapping" are present and disabled until their sessions exist.
  void Build(QMenuBar* bar);
  // Every caption but the prepared chat lines, which read the same in both languages.
  void ApplyLanguage(bool english);

  QMenu* game = nullptr;
  QAction* newGame = nullptr;
  QAction* networkPlay = nullptr;
  QMenu* gameServer = nullptr;
  std::array<QAction*, 4> gameServerItems{};  // automatic, create, join, disconnect
  QAction* gameServerAddress = nullptr;        // ours, below them: where the Game Server is
  QMenu* sendEnglish = nullptr;
  QMenu* sendCroatian = nullptr;
  std::array<QAction*, 12> smsEnglish{};  // prepared lines, captions fixed
  std::array<QAction*, 10> smsCroatian{};
  QAction* showSatellite = nullptr;
  QAction* bestPeople = nullptr;
  QAction* bestComputer = nullptr;
  QAction* findExternalIp = nullptr;
  QAction* homePage = nullptr;
  QMenu* testing = nullptr;
  std::array<QAction*, 10> testRounds{};
  QAction* reloadConfiguration = nullptr;
  QAction* saveConfiguration = nullptr;

  QMenu* view = nullptr;
  std::array<QAction*, kPlayerSlots> viewPlayers{};
  QAction* viewCurrent = nullptr;
  // Zoom 100 %, 125 %, 150 %, 200 % (one ticked), and the keys Ctrl+Plus and Ctrl+Minus. The
  // "View" menu is off in the definition phase; the window holds these actions too, so that their
  // keys work at any time.
  std::array<QAction*, 4> zoomSteps{};
  QAction* zoomIn = nullptr;
  QAction* zoomOut = nullptr;

  QMenu* options = nullptr;
  QMenu* playerCount = nullptr;
  std::array<QAction*, kPlayerSlots> playerCounts{};
  QMenu* dorvType = nullptr;
  std::array<QAction*, 4> variants{};
  QAction* autoThrow = nullptr;
  QAction* autoNext = nullptr;
  QMenu* language = nullptr;
  std::array<QAction*, 2> languages{};  // English, Hrvatski
  QMenu* skin = nullptr;
  std::array<QAction*, 2> skins{};
  QAction* boldFonts = nullptr;
  QAction* sound = nullptr;
  QAction* tryUpnp = nullptr;
  QAction* disableStatistics = nullptr;
  QAction* showIpInChat = nullptr;

  QMenu* statistics = nullptr;
  std::array<QAction*, 4> statisticsVariants{};

  QAction* help = nullptr;
};

// "View" item caption of a slot: " 1. Name   (C)".
QString ViewItemCaption(int slot, const QString& name, char type);

}  // namespace zokdorv::ui
