// The satellite window: a second sheet docked at the main window's left edge, with its own "View" menu.
#pragma once

#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <array>

#include "engine/GameState.h"
#include "ui/SheetWidget.h"

namespace zokdorv::ui {

class SatelliteWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPreviousPlayerItem = kPlayerSlots;  // items 0..4 players, 5 "Previous player"

  explicit SatelliteWindow(QWidget* mainWindow);

  SheetWidget* Sheet() const { return sheet_; }
  QMenu* ViewMenu() const { return view_; }
  QAction* ViewItem(int item) const { return items_[item]; }
  int CheckedItem() const { return checked_; }
  void SetCheckedItem(int item);
  // The player the satellite shows when the main window shows p.
  int PlayerFor(const GameState& s, int p) const;
  int ShownPlayer() const { return shown_; }

  // RedrawSatellite(p): language, bold fonts, then the chosen player's sheet.
  void Redraw(const GameState& s, int p, bool english, bool bold);
  void FillViewMenu(const GameState& s);
  void SetViewMenuEnabled(bool enabled) { view_->setEnabled(enabled); }
  // The sheet, its fonts and pictures and the menu at the zoom in force.
  void ApplyZoom();

  // The docking place of LastSatellitePosition; an impossible left edge forces the next move.
  void ForgetPosition() { lastPosition_ = QPoint(-100000, 0); }
  const QPoint& LastPosition() const { return lastPosition_; }
  void SetLastPosition(const QPoint& p) { lastPosition_ = p; }

 signals:
  void viewItemChosen(int item);
  // The window was moved away from its dock (the user cannot place it elsewhere).
  void leftDock();

 protected:
  bool event(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void ApplyLanguage(bool english);
  // Asks to be docked again when the window stands elsewhere than its dock.
  void CheckDock();

  QMenuBar* bar_ = nullptr;
  QMenu* view_ = nullptr;
  std::array<QAction*, kPlayerSlots + 1> items_{};
  QWidget* client_ = nullptr;
  SheetWidget* sheet_ = nullptr;
  int checked_ = kPreviousPlayerItem;
  int shown_ = 0;
  int languageShown_ = -1;
  QPoint lastPosition_{-100000, 0};
};

}  // namespace zokdorv::ui
