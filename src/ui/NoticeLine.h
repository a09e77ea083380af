// The notice line: a one-line reason shown for a few seconds at the foot of the board.
#pragma once

#include <QLabel>
#include <QTimer>

namespace zokdorv::ui {

class NoticeLine : public QLabel {
  Q_OBJECT
 public:
  // How long a reason stays; a new one replaces it and starts the time again.
  static constexpr int kShownMs = 4000;

  explicit NoticeLine(QWidget* parent = nullptr);

  // Shows `text` over whatever lies below it; the font shrinks until the line fits.
  void ShowNotice(const QString& text);
  // The time left before the line hides, in milliseconds; 0 while hidden.
  int RemainingMs() const { return isVisible() ? timer_.remainingTime() : 0; }

 private:
  QTimer timer_;
};

}  // namespace zokdorv::ui
