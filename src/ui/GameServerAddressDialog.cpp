/*
 * Asks for the Game Server address, either through a test hook or a modal dialog, and gives back
 * only text that ParseGameServerAddress accepts once trimmed. The hook lives in a function-local
 * static set by SetGameServerAddressHook; while it is non-empty, the dialog is never built. In the
 * dialog, OK accepts only usable text and otherwise shows a red message. The modal loop runs
 * inside an EventNesting scope.
 */
#include "ui/GameServerAddressDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/Texts.h"
#include "gameserver/GameServerAddress.h"
#include "net/Inbox.h"
#include "ui/FramingFreeInput.h"

namespace zokdorv::ui {
namespace {

GameServerAddressHook& Hook() {
  static GameServerAddressHook hook;
  return hook;
}

// Trimming before parsing lets " host:port " count as usable; both paths also return the trimmed
// text.
bool Usable(const QString& text) { return gameserver::ParseGameServerAddress(text.trimmed()).has_value(); }

}  // namespace

std::optional<QString> AskGameServerAddress(const QString& current, bool english, QWidget* parent) {
  if (Hook()) {
    // At most a few answers: a hook that never gives an address cannot hold the test.
    for (int tries = 0; tries < 5; ++tries) {
      const std::optional<QString> answer = Hook()(current);
      // A nullopt from the hook cancels at once, without further tries.
      if (!answer) return std::nullopt;
      if (Usable(*answer)) return answer->trimmed();
    }
    return std::nullopt;
  }
  QDialog dialog(parent);
  dialog.setWindowTitle(Text(TextId::GsAddressTitle, english));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(Text(TextId::GsAddressPrompt, english), &dialog));
  auto* input = new QLineEdit(current, &dialog);
  input->setObjectName(QStringLiteral("address"));
  input->setMaxLength(gameserver::kGameServerAddressMaxLength);
  KeepFramingOut(input);  // the address goes onto the wire in every request
  input->setMinimumWidth(320);
  layout->addWidget(input);
  auto* invalid = new QLabel(Text(TextId::GsAddressInvalid, english), &dialog);
  invalid->setObjectName(QStringLiteral("invalid"));
  invalid->setWordWrap(true);
  invalid->setStyleSheet(QStringLiteral("color: #C00000"));
  invalid->hide();
  layout->addWidget(invalid);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(Text(TextId::Ok, english));
  buttons->button(QDialogButtonBox::Cancel)->setText(Text(TextId::GsAddressCancel, english));
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // OK does not close the dialog by itself: usable text accepts, anything else shows the message
  // and resizes the dialog to fit the wrapped text.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    if (Usable(input->text())) {
      dialog.accept();
      return;
    }
    invalid->show();
    dialog.adjustSize();
  });
  input->selectAll();
  input->setFocus();
  {
    // The dialog waits for the user inside whatever opened it: received events wait their turn.
    const net::EventNesting::Scope nested;
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  }
  // The dialog and its input box still live on the stack here, so the accepted text is read after
  // exec returns.
  return input->text().trimmed();
}

void SetGameServerAddressHook(GameServerAddressHook hook) { Hook() = std::move(hook); }

}  // namespace zokdorv::ui
