// Keyboard play: keys for everything the mouse does on the board, and for closing the panels.
#pragma once

#include <functional>

#include "engine/Game.h"
#include "ui/WindowParts.h"

class QKeyEvent;

namespace zokdorv::ui {

class KeyboardPlay {
 public:
  // `fieldClick` is the window's own path of a click on a field, so a key and a click are one move.
  using FieldClick = std::function<void(int field, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)>;
  KeyboardPlay(WindowParts& parts, Game& game, FieldClick fieldClick);

  // A key that reached the main window; true when it was taken. Keys typed into a text box are
  // never taken, but Esc there gives the focus back to the sheet.
  bool KeyPressed(QKeyEvent* event);

  // Enter writes while the player on turn here can still write this turn; otherwise it rolls.
  bool WriteIsPossible() const;

 private:
  void Roll();
  void Write(Qt::KeyboardModifiers modifiers);
  void Announce();
  void Hold(int die);
  bool ClosePanel();
  void FocusSheet();

  WindowParts& parts_;
  Game& game_;
  FieldClick fieldClick_;
};

// True for widgets that take typed text: keys there belong to the text.
bool TakesTypedText(const QWidget* widget);

}  // namespace zokdorv::ui
