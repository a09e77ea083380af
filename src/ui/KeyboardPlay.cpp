// Turning keys into the moves of the roll button, the dice and the sheet.
#include "ui/KeyboardPlay.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>

namespace zokdorv::ui {

// A null widget returns false. Combo boxes count only when editable, and text edits count only
// when writable, so arrow keys on a read-only one still play.
bool TakesTypedText(const QWidget* widget) {
  if (!widget) return false;
  if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)) return true;
  if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
  if (const auto* rich = qobject_cast<const QTextEdit*>(widget)) return !rich->isReadOnly();
  return false;
}

KeyboardPlay::KeyboardPlay(WindowParts& parts, Game& game, FieldClick fieldClick)
    : parts_(parts), game_(game), fieldClick_(std::move(fieldClick)) {}

// All seven conditions must hold. The game must be started, at least one throw made this turn, the
// game not over and nothing yet written this turn. RoundsToPlay must be below 2, the current
// player's type must not be 'C', and the roll button must be visible.
bool KeyboardPlay::WriteIsPossible() const {
  const GameState& s = game_.State();
  return s.GameStarted && s.ThrowNumber > 0 && !s.GameOver && !s.TurnWritten && s.RoundsToPlay < 2 &&
         s.Type(s.CurrentPlayer) != 'C' && s.Controls.RollButtonVisible;
}

bool KeyboardPlay::KeyPressed(QKeyEvent* event) {
  const int key = event->key();
  // The keypad flag is removed so that keypad Enter and keypad digits match the NoModifier cases
  // below like the main keys do.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  QWidget* focus = QApplication::focusWidget();
  // When the application reports no focus widget, the main window's own focus widget is used
  // instead.
  if (!focus && parts_.client) focus = parts_.client->window()->focusWidget();
  if (TakesTypedText(focus)) {
    // Every key except Esc belongs to the text box. Esc belongs to it too when the box lies
    // outside the client area. Esc in a client-area box moves the focus back to the sheet, and the
    // key is taken.
    if (key != Qt::Key_Escape || !parts_.client->isAncestorOf(focus)) return false;
    FocusSheet();
    return true;
  }
  // Alt belongs to the menus.
  if (mods & (Qt::AltModifier | Qt::MetaModifier)) return false;
  // Enter or Esc with no modifier first closes an open help or statistics panel, so these keys do
  // not also roll or write while a panel is up.
  if ((enter || key == Qt::Key_Escape) && mods == Qt::NoModifier && ClosePanel()) return true;

  const ControlState& c = game_.State().Controls;
  // Only the four scrolling keys are taken here; any other key falls through to the board's keys
  // below.
  if (c.HelpPanelVisible && parts_.help) {
    // The help text may be longer than its box: the keys that read a page scroll it.
    QScrollBar* bar = parts_.help->ScrollBar();
    switch (key) {
      case Qt::Key_Up: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); return true;
      case Qt::Key_Down: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); return true;
      case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); return true;
      case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); return true;
      default: break;
    }
  }
  // The overlays that hold controls of their own keep the board's keys away from what they hide.
  if (c.StatisticsPanelVisible || (parts_.network && parts_.network->isVisible())) return false;

  // Only unmodified keys play, so combinations such as Shift+Space or Ctrl+Left are left to Qt.
  if (mods == Qt::NoModifier) {
    switch (key) {
      case Qt::Key_Space: Roll(); return true;
      case Qt::Key_Left: parts_.sheet->MoveCursor(-1, 0); FocusSheet(); return true;
      case Qt::Key_Right: parts_.sheet->MoveCursor(1, 0); FocusSheet(); return true;
      case Qt::Key_Up: parts_.sheet->MoveCursor(0, -1); FocusSheet(); return true;
      case Qt::Key_Down: parts_.sheet->MoveCursor(0, 1); FocusSheet(); return true;
      case Qt::Key_A:
      case Qt::Key_Menu: Announce(); return true;
      default: break;
    }
    // Qt::Key_1 to Qt::Key_6 are consecutive, so pressing "3" holds die index 2.
    if (key >= Qt::Key_1 && key <= Qt::Key_6) {
      Hold(key - Qt::Key_1);
      return true;
    }
    // Enter chooses between writing and rolling through WriteIsPossible, so one key carries the
    // whole turn.
    if (enter) {
      if (WriteIsPossible())
        Write(mods);
      else
        Roll();
      return true;
    }
  }
  // Ctrl+Enter always tries to write, and it passes Ctrl on so the click path sees a Ctrl-only
  // click.
  if (enter && mods == Qt::ControlModifier) {
    Write(mods);
    return true;
  }
  return false;
}

void KeyboardPlay::Roll() {
  const GameState& s = game_.State();
  const ControlState& c = s.Controls;
  // A hidden button gives a refusal only when the game is over or the game is networked; in any
  // other case the key does nothing.
  if (!c.RollButtonVisible) {
    // The mouse finds no button to click; the key says why.
    if (s.GameOver)
      game_.Refuse(RefusalReason::GameIsOver);
    else if (s.Network.Networked())
      game_.Refuse(RefusalReason::NotYourTurn);
    return;
  }
  // The roll loop keeps the button off while it plays, as it does for the mouse.
  if (c.RollButtonEnabled && parts_.board->RollButton()->isEnabled()) game_.RollDice();
}

void KeyboardPlay::Write(Qt::KeyboardModifiers modifiers) {
  // While the sheet takes no input, the key only reports a finished game; otherwise it is dropped
  // silently. Announce and Hold follow the same rule.
  if (!parts_.sheet->InputEnabled()) {
    if (game_.State().GameOver) game_.Refuse(RefusalReason::GameIsOver);
    return;
  }
  // Writing is a left click on the cursor's field with the key's modifiers; Announce below is a
  // right click with none.
  fieldClick_(parts_.sheet->CursorField(), Qt::LeftButton, modifiers);
}

void KeyboardPlay::Announce() {
  if (!parts_.sheet->InputEnabled()) {
    if (game_.State().GameOver) game_.Refuse(RefusalReason::GameIsOver);
    return;
  }
  fieldClick_(parts_.sheet->CursorField(), Qt::RightButton, Qt::NoModifier);
}

// The die index is zero-based, as KeyPressed computes it from the digit key.
void KeyboardPlay::Hold(int die) {
  if (!parts_.board->DiceInputEnabled()) {
    if (game_.State().GameOver) game_.Refuse(RefusalReason::GameIsOver);
    return;
  }
  game_.DieClick(die);
}

// The help panel is checked before the statistics panel. Clicking OK runs every handler connected
// to that button, so the panel's flags and visibility change exactly as they do for a mouse click.
bool KeyboardPlay::ClosePanel() {
  ControlState& c = game_.State().Controls;
  if (c.HelpPanelVisible && parts_.help) {
    parts_.help->OkButton()->click();
    FocusSheet();
    return true;
  }
  if (c.StatisticsPanelVisible && parts_.statistics) {
    parts_.statistics->OkButton()->click();
    FocusSheet();
    return true;
  }
  return false;
}

// The focus goes to the sheet first; the cursor field is then set again to its current value.
void KeyboardPlay::FocusSheet() {
  parts_.sheet->setFocus(Qt::OtherFocusReason);
  parts_.sheet->SetCursorField(parts_.sheet->CursorField());
}

}  // namespace zokdorv::ui
