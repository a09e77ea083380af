// The skinned modal message box (XPBox) and one-line input box (InputBoxXP) of the whole program.
#pragma once

#include <QColor>
#include <QPoint>
#include <QString>

#include <functional>

class QWidget;

namespace zokdorv {

enum class XPResult { None, Yes, No, Cancel };

// Button sets of XPBox.
inline constexpr int kButtonsOk = 0;           // "OK"
inline constexpr int kButtonsYesNo = 1;        // "Yes" "No" ("Da" "Ne" in Croatian)
inline constexpr int kButtonsYesNoCancel = 2;  // "Yes" "No" "Cancel", always in English

inline constexpr int kInputMaxLength = 12;
inline constexpr char kMessageTitle[] = "Zok Dorv";

// Shows a modal message box and returns the button pressed: OK and Yes give Yes. Closing it by
// other means (Esc, the title bar's close box) gives None, whatever the button set.
// An unknown button set is shown as the OK box.
XPResult XPBox(const QString& message, const QString& title, int buttonSet, const QColor& textColour,
               bool english, QWidget* parent = nullptr);

// Shows a modal input box with its top-left corner at topLeft (screen pixels; kept on the screen;
// a negative corner centres it over the parent). Returns the typed text (at most kInputMaxLength
// characters), or the empty text when cancelled, by the Cancel button or the Esc key.
QString InputBoxXP(const QString& message, const QString& title, const QPoint& topLeft,
                   const QColor& textColour, bool english, QWidget* parent = nullptr);

// The program's notice: the OK box with the title "Zok Dorv", black text.
void ShowMessageBox(const QString& text, bool english, QWidget* parent = nullptr);

// Tests of windows that ask questions answer them here instead of through a shown dialog.
// An empty function brings the dialogs back.
using XPBoxHook = std::function<XPResult(const QString& message, const QString& title, int buttonSet)>;
using InputBoxHook = std::function<QString(const QString& message, const QString& title)>;
void SetXPBoxHook(XPBoxHook hook);
void SetInputBoxHook(InputBoxHook hook);

}  // namespace zokdorv
