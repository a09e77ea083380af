// The help panel laid over the sheet area: the help text and an "OK" button that hides it.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace zokdorv::ui {

class HelpPanel : public QWidget {
  Q_OBJECT
 public:
  explicit HelpPanel(QWidget* parent = nullptr);

  QLabel* TextLabel() const { return text_; }
  QPushButton* OkButton() const { return ok_; }
  // The help text (lines separated by CR LF); the font shrinks until the text fits its box.
  void SetText(const QString& text);
  // The largest font, up to the sheet's, at which the text clears the OK button at the zoom in force.
  void FitText();

 private:
  QLabel* text_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace zokdorv::ui
