// The Game Server waiting picture: shown over the sheet until the other players are there.
#pragma once

#include <QLabel>
#include <QWidget>

namespace zokdorv::ui {

class GameServerWaitPanel : public QWidget {
  Q_OBJECT
 public:
  explicit GameServerWaitPanel(QWidget* parent);
  void ApplyLanguage(bool english);
  QLabel* Message() const { return message_; }

 private:
  QLabel* message_ = nullptr;
};

}  // namespace zokdorv::ui
