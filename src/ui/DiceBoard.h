// The dice board: skin, player and type captions, six dice, throw caption and roll button.
#pragma once

#include <QLabel>
#include <QToolButton>
#include <QWidget>
#include <array>

#include "engine/GameState.h"
#include "ui/ClickableLabel.h"

namespace zokdorv::ui {

class DiceBoard : public QWidget {
  Q_OBJECT
 public:
  explicit DiceBoard(QWidget* parent = nullptr);

  QLabel* PlayerCaption() const { return player_; }
  QLabel* TypeCaption() const { return type_; }
  QLabel* ThrowCaption() const { return throw_; }
  ClickableLabel* Die(int i) const { return dice_[i]; }
  QToolButton* RollButton() const { return roll_; }
  int Skin() const { return skin_; }

  // skin 0 or 1: the board picture and the two caption colours.
  void ApplySkin(int skin);
  // The skin, the dice and the roll button's picture drawn again at the zoom in force.
  void ApplyZoom();
  void SetCaptions(const QString& player, const QString& type, const QString& throwText);
  // Faces and colours of dice 0..lastDie, the others hidden; all hidden when !visible.
  void ShowDice(const GameState& s, bool visible);
  void ShowDie(int die, int face, bool held);
  bool DieHeldShown(int die) const { return heldShown_[die]; }
  // Clicks on the dice are ignored while off; the dice keep their yellow and blue pictures.
  void SetDiceInputEnabled(bool enabled) { diceInputEnabled_ = enabled; }
  bool DiceInputEnabled() const { return diceInputEnabled_; }

 signals:
  void dieClicked(int die);
  void rollClicked();

 private:
  QLabel* player_ = nullptr;
  QLabel* type_ = nullptr;
  QLabel* throw_ = nullptr;
  std::array<ClickableLabel*, kMaxDice> dice_{};
  std::array<int, kMaxDice> faceShown_{};
  std::array<bool, kMaxDice> heldShown_{};
  QToolButton* roll_ = nullptr;
  int skin_ = -1;
  int skinZoom_ = 0;  // the zoom the skin picture was made for
  bool diceInputEnabled_ = true;
};

}  // namespace zokdorv::ui
