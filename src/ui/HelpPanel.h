// The help panel laid over the sheet area: the help text and an "OK" button that hides it.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

namespace zokdorv::ui {

class HelpPanel : public QWidget {
  Q_OBJECT
 public:
  // The smallest font the text shrinks to; a longer text scrolls instead.
  static constexpr double kSmallestFontPoints = 7.0;

  explicit HelpPanel(QWidget* parent = nullptr);

  QLabel* TextLabel() const { return text_; }
  QPushButton* OkButton() const { return ok_; }
  QScrollBar* ScrollBar() const { return scroll_->verticalScrollBar(); }
  // The help text (lines separated by CR LF); the font shrinks until the text fits its box, down
  // to kSmallestFontPoints.
  void SetText(const QString& text);
  // The largest font, up to the sheet's, at which the text clears the OK button at the zoom in force.
  void FitText();

 private:
  QScrollArea* scroll_ = nullptr;
  QLabel* text_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace zokdorv::ui
