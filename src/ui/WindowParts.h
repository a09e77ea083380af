// The widgets of the main window, gathered so that its cooperating classes can reach them.
#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/ChatArea.h"
#include "ui/DiceBoard.h"
#include "ui/HelpPanel.h"
#include "ui/HotListPanel.h"
#include "ui/MainMenus.h"
#include "ui/NetworkPanel.h"
#include "ui/NoticeLine.h"
#include "ui/PlayersFrame.h"
#include "ui/SatelliteWindow.h"
#include "ui/SheetWidget.h"
#include "ui/StatisticsPanel.h"

namespace zokdorv::ui {

struct WindowParts {
  QWidget* client = nullptr;
  SheetWidget* sheet = nullptr;
  DiceBoard* board = nullptr;
  HotListPanel* hotList = nullptr;
  PlayersFrame* players = nullptr;
  HelpPanel* help = nullptr;
  StatisticsPanel* statistics = nullptr;
  ChatArea* chat = nullptr;
  NetworkPanel* network = nullptr;
  NoticeLine* notice = nullptr;
  QPushButton* runPicture = nullptr;         // on the hot list after a test run
  QPushButton* statisticsPicture = nullptr;  // on the statistics panel
  MainMenus menus;
  QPointer<SatelliteWindow> satellite;

  bool English() const { return menus.languages[0]->isChecked(); }
  bool Bold() const { return menus.boldFonts->isChecked(); }
  int SkinIndex() const { return menus.skins[1]->isChecked() ? 1 : 0; }
  bool SatelliteVisible() const { return satellite && satellite->isVisible(); }
};

}  // namespace zokdorv::ui
