// The main window: builds the areas and menus, routes clicks and commands to the game, docks the satellite.
#pragma once

#include <QMainWindow>
#include <QUrl>
#include <functional>
#include <memory>

#include "ai/ComputerTurn.h"
#include "engine/DiceSource.h"
#include "config/Configuration.h"
#include "config/StoredSettings.h"
#include "engine/Game.h"
#include "ui/KeyboardPlay.h"
#include "ui/SoundPlayer.h"
#include "ui/WindowParts.h"
#include "ui/WindowPictures.h"
#include "ui/WindowResults.h"
#include "ui/WindowView.h"
#include "ui/WindowNetwork.h"

namespace zokdorv::ui {

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // A stored address for the home-page command; without one it opens the program's own manual.
  static constexpr char kHomePageKey[] = "Settings/HomePage";

  // `localeLanguageName`: the English name of the user's language; empty takes the system's.
  explicit MainWindow(const QString& localeLanguageName = QString(), QWidget* parent = nullptr);
  ~MainWindow() override;

  Game& GameCore() { return game_; }
  WindowParts& Parts() { return parts_; }
  WindowView& View() { return view_; }
  SoundPlayer& Sound() { return sound_; }
  WindowResults& Results() { return results_; }
  WindowNetwork& Network() { return *network_; }
  // The stored SSDP search target of the gateway discovery, read once at start-up.
  int Wen() const;
  SatelliteWindow* Satellite() const { return parts_.satellite; }
  WindowPictures& Pictures() { return *pictures_; }

  // SetLayout(wide): the compact or wide client size; true when the size changed.
  bool SetLayout(bool wide);
  // ChooseLayout after a resize.
  void ChooseLayout();
  // MoveSatellite: docks the satellite beside the main window, on screen (SatelliteDockPosition).
  void MoveSatellite();
  // The zoom command: applies a step and remembers it for the user (Settings/Zoom).
  void ChooseZoom(int percent);
  // Applies a step without remembering it (a picture, a test); other numbers change nothing.
  void SetZoom(int percent);
  // What the home-page command opens: the stored address, or else the manual of the language.
  static QUrl HomePageUrl(bool english);
  // Where the pages the window opens go (the home page, the external-address page); the default
  // asks the desktop to open them.
  void SetUrlOpener(std::function<void(const QUrl&)> opener) { urlOpener_ = std::move(opener); }
  void OpenUrl(const QUrl& url);

  // Menu commands, also reachable from tests.
  void ShowSatelliteCommand();
  void ChooseLanguage(int index);
  void ChooseSkin(int index);
  void ChooseTestRounds(int item);
  void ViewPlayer(int item);  // 1..5, 0 "Current player"
  void SatelliteViewChosen(int item);
  void SaveConfigurationCommand();
  void ReloadConfigurationCommand();

  // The configuration as the menus, name boxes and game state stand, and its application.
  Configuration CurrentConfiguration() const;
  void ApplyConfiguration(const Configuration& c);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildAreas();
  void ConnectCommands();
  void ChooseStartLanguage(const QString& localeLanguageName);
  void ApplyTableFonts();
  // The last step of start-up: a missing or failed file is written from the current state.
  void LoadConfigurationAtStart();
  // The stored zoom, or at first start the largest step that fits the screen.
  int StartZoom() const;
  // Every part of the window, its menus and the satellite at the zoom in force.
  void ApplyZoom();
  // The client size of a layout at the zoom in force, grown for an open statistics panel as far
  // as the screen allows.
  QSize ClientSize(bool wide) const;
  // The statistics panel covers the overlay area, or more when its tables need it.
  void FitStatisticsPanel();
  void KeepOnScreen();
  void FieldClicked(int field, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

  WindowParts parts_;
  SoundPlayer sound_;
  WindowView view_;
  WindowResults results_;
  ComputerTurn computer_;
  ClockDiceSource dice_;
  Game game_;
  WindowNetwork* network_ = nullptr;
  KeyboardPlay keyboard_;
  WindowPictures* pictures_ = nullptr;
  bool wide_ = false;
  std::function<void(const QUrl&)> urlOpener_;
};

}  // namespace zokdorv::ui
