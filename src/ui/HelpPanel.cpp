// Layout of the help panel.
#include "ui/HelpPanel.h"

#include "ui/Gradient.h"
#include "ui/UiGeometry.h"
#include "ui/Zoom.h"

namespace zokdorv::ui {
namespace {
using G = Geometry;
}

HelpPanel::HelpPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("helpPanel"));
  setGeometry(G::kOverlay);
  SetGradientBackground(this, Colours::kOverlayGradient);

  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("helpText"));
  text_->setGeometry(G::kHelpText);
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QPalette palette = text_->palette();
  palette.setColor(QPalette::WindowText, Colours::kHelpText);
  text_->setPalette(palette);

  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("helpOk"));
  ok_->setGeometry(G::kOkButton);
  ok_->setFont(SheetFont(true));
  connect(ok_, &QPushButton::clicked, this, &QWidget::hide);
  hide();
}

void HelpPanel::SetText(const QString& text) {
  QString shown = text;
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  if (text_->text() == shown) return;
  text_->setText(shown);
  FitText();
}

void HelpPanel::FitText() {
  // The text must clear the OK button, which sits inside the text's box.
  const int room = ok_->y() - text_->y() - Zoom::Scaled(2);
  for (double size = 8.25; size >= 5.0; size -= 0.25) {
    const QFont font = UiFont(Zoom::ScaledPoints(size), false);
    text_->setFont(font);
    if (text_->heightForWidth(text_->width()) <= room) break;
  }
}

}  // namespace zokdorv::ui
