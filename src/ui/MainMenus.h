// The main window's menu bar: every menu and item in order, with captions from the texts table.
#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <array>

#include "engine/Fields.h"

namespace zokdorv::ui {

struct MainMenus {
  // Builds the whole bar with its initial check marks. Items of features this window does not
  // carry yet (network, Game Server, chat lines, UPnP, external address) are present and disabled.
  void Build(QMenuBar* bar);
  void ApplyLanguage(bool english);

  QMenu* game = nullptr;
  QAction* newGame = nullptr;
  QAction* networkPlay = nullptr;
  QMenu* gameServer = nullptr;
  std::array<QAction*, 4> gameServerItems{};  // automatic, create, join, disconnect
  QMenu* sendEnglish = nullptr;
  QMenu* sendCroatian = nullptr;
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
