// A label that reports mouse presses: dice, column icons, type labels.
#pragma once

#include <QLabel>
#include <QMouseEvent>

namespace zokdorv::ui {

class ClickableLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

 signals:
  void clicked(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    emit clicked(event->button(), event->modifiers());
    event->accept();
  }
};

}  // namespace zokdorv::ui
