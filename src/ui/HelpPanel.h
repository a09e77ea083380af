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

 private:
  QLabel* text_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace zokdorv::ui
