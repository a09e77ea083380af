// The hot-list panel: title, five name and total rows, and the test-round caption.
#pragma once

#include <QLabel>
#include <QWidget>
#include <array>

#include "engine/GameState.h"

namespace zokdorv::ui {

class HotListPanel : public QWidget {
  Q_OBJECT
 public:
  explicit HotListPanel(QWidget* parent = nullptr);

  QLabel* Title() const { return title_; }
  QLabel* Name(int row) const { return names_[row]; }
  QLabel* Points(int row) const { return totals_[row]; }
  QLabel* Round() const { return round_; }

  void SetTitle(const QString& text);
  // The title's box follows its zoomed font.
  void ApplyZoom() { title_->adjustSize(); }
  void SetRow(int row, const QString& name, const QString& points, bool visible);
  void SetRound(const QString& text);
  // Rows from the state's order: name and total of each player in play.
  void ShowPlayers(const GameState& s);

 private:
  QLabel* title_ = nullptr;
  std::array<QLabel*, kPlayerSlots> names_{};
  std::array<QLabel*, kPlayerSlots> totals_{};
  QLabel* round_ = nullptr;
};

}  // namespace zokdorv::ui
