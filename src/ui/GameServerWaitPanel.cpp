// The Game Server waiting picture.
#include "ui/GameServerWaitPanel.h"

#include "config/Texts.h"
#include "ui/Gradient.h"
#include "ui/UiGeometry.h"

namespace zokdorv::ui {

// The constructor ends with ApplyLanguage(true), so the message is English until a caller asks for
// the other language.
GameServerWaitPanel::GameServerWaitPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Picture8"));
  setGeometry(Geometry::kOverlay);
  SetGradientBackground(this, Colours::kOverlayGradient);
  setFont(SheetFont());
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("Label3"));
  message_->setGeometry(TwipRect(250, 1500, 5400, 1200));
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  QFont font = message_->font();
  font.setBold(true);
  // Two points above the sheet font the panel set just before, and bold.
  font.setPointSize(font.pointSize() + 2);
  message_->setFont(font);
  ApplyLanguage(true);
}

void GameServerWaitPanel::ApplyLanguage(bool english) { message_->setText(Text(TextId::WaitOnGameServer, english)); }

}  // namespace zokdorv::ui
