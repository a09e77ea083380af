// The "Players names and types" frame: five name boxes and five type labels.
#pragma once

#include <QGroupBox>
#include <QLineEdit>
#include <array>

#include "engine/GameState.h"
#include "ui/ClickableLabel.h"

namespace zokdorv::ui {


class PlayersFrame : public QGroupBox {
  Q_OBJECT
 public:
  explicit PlayersFrame(QWidget* parent = nullptr);

  QLineEdit* NameBox(int slot) const { return names_[slot - 1]; }
  ClickableLabel* TypeLabel(int slot) const { return types_[slot - 1]; }

  // Slots up to PlayerCount shown, the others hidden; names, types and enabled state from the state.
  void Show(const GameState& s);
  void SetName(int slot, const QString& name);

 signals:
  void nameEdited(int slot, const QString& name);
  void typeClicked(int slot);

 private:
  std::array<QLineEdit*, kPlayerSlots> names_{};
  std::array<ClickableLabel*, kPlayerSlots> types_{};
};

}  // namespace zokdorv::ui
