// Layout of the chat column and bottom bar, and the placeholder rules of the input box.
#include "ui/ChatArea.h"

#include <QEvent>
#include <QFrame>
#include <QTextBlock>
#include <QTextDocument>

#include "config/Texts.h"
#include "ui/UiGeometry.h"

namespace zokdorv::ui {
namespace {
using G = Geometry;

void Fill(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  palette.setColor(QPalette::Base, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}
}  // namespace

ChatArea::ChatArea(QWidget* client) : QObject(client) {
  chat_ = new QPlainTextEdit(client);
  chat_->setObjectName(QStringLiteral("chatText"));
  chat_->setGeometry(G::kChatColumn);
  chat_->setReadOnly(true);
  // A long evening of chat, or a flooding peer, keeps only the newest lines.
  chat_->setMaximumBlockCount(5000);
  chat_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  chat_->setFont(SheetFont());
  Fill(chat_, Colours::kChatColumn);

  bar_ = new QWidget(client);
  bar_->setObjectName(QStringLiteral("bottomBar"));
  bar_->setGeometry(G::kBottomBar);
  Fill(bar_, Colours::kBottomBar);

  auto* inputFrame = new QFrame(bar_);
  inputFrame->setFrameShape(QFrame::Panel);
  inputFrame->setFrameShadow(QFrame::Sunken);
  inputFrame->setGeometry(G::kChatInput);
  input_ = new QLineEdit(inputFrame);
  input_->setObjectName(QStringLiteral("chatInput"));
  input_->setGeometry(inputFrame->rect().adjusted(2, 2, -2, -2));
  input_->setText(Text(TextId::ChatPlaceholder, true));
  input_->installEventFilter(this);

  send_ = new QPushButton(bar_);
  send_->setObjectName(QStringLiteral("sendButton"));
  send_->setGeometry(G::kSendButton);
  send_->setFont(SheetFont(true));
  // Enter in the box sends the line, as the button does.
  connect(input_, &QLineEdit::returnPressed, send_, &QPushButton::click);

  status_ = new QLabel(bar_);
  status_->setObjectName(QStringLiteral("statusLabel"));
  status_->setGeometry(G::kStatusLabel);
  status_->setAlignment(Qt::AlignCenter);
  QPalette palette = status_->palette();
  palette.setColor(QPalette::WindowText, Colours::kStatusText);
  status_->setPalette(palette);
}

void ChatArea::ApplyLanguage(bool english) {
  const QString wanted = Text(TextId::ChatPlaceholder, english);
  const QString other = Text(TextId::ChatPlaceholder, !english);
  if (input_->text() == other) input_->setText(wanted);
  send_->setText(Text(TextId::Send, english));
}

void ChatArea::AppendLine(const QString& line) {
  // Every line is followed by an empty one, and the newest stays in view.
  // A line alone never outgrows the history: its text and two line ends fit.
  chat_->appendPlainText(line.left(kHistoryCharacters - 2) + QLatin1Char('\n'));
  DropOldestBeyondHistory();
  chat_->moveCursor(QTextCursor::End);
}

void ChatArea::DropOldestBeyondHistory() {
  QTextDocument* document = chat_->document();
  const int excess = document->characterCount() - kHistoryCharacters;
  if (excess <= 0) return;
  // Whole lines from the top, in one edit, until the rest fits.
  int removed = 0;
  QTextBlock block = document->firstBlock();
  while (block.isValid() && removed < excess && block.next().isValid()) {
    removed += block.length();
    block = block.next();
  }
  QTextCursor cursor(document);
  cursor.setPosition(0);
  cursor.setPosition(block.position(), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

bool ChatArea::eventFilter(QObject* watched, QEvent* event) {
  // The first focus empties the box while it still holds the placeholder; later focus keeps it.
  if (watched == input_ && event->type() == QEvent::FocusIn && !inputFocusedOnce_) {
    inputFocusedOnce_ = true;
    if (input_->text() == Text(TextId::ChatPlaceholder, true) ||
        input_->text() == Text(TextId::ChatPlaceholder, false))
      input_->clear();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace zokdorv::ui
