// The chat column and the bottom bar of the wide layout: chat text, input box, "Send", status.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

namespace zokdorv::ui {

class ChatArea : public QObject {
  Q_OBJECT
 public:
  // Builds the column and the bar as children of `client`.
  explicit ChatArea(QWidget* client);

  // The chat box keeps the newest lines up to this many characters (about 256 KiB of text), so
  // that a long evening or a flooding peer cannot make it grow without end.
  static constexpr int kHistoryCharacters = 128 * 1024;

  QPlainTextEdit* ChatText() const { return chat_; }
  QLineEdit* Input() const { return input_; }
  QPushButton* SendButton() const { return send_; }
  QLabel* Status() const { return status_; }
  QWidget* BottomBar() const { return bar_; }

  // The placeholder follows the language only while the box still holds the other one.
  void ApplyLanguage(bool english);
  void AppendLine(const QString& line);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void DropOldestBeyondHistory();

  QPlainTextEdit* chat_ = nullptr;
  QWidget* bar_ = nullptr;
  QLineEdit* input_ = nullptr;
  QPushButton* send_ = nullptr;
  QLabel* status_ = nullptr;
  bool inputFocusedOnce_ = false;
};

}  // namespace zokdorv::ui
