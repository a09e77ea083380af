// Layout of the help panel.
#include "ui/HelpPanel.h"

#include "ui/Gradient.h"
#include "ui/UiGeometry.h"
#include "ui/Zoom.h"

namespace zokdorv::ui {
namespace {
using G = Geometry;
}

// The panel starts hidden by the hide() at the end of the constructor. The OK button is created
// before the scroll area because the scroll area's height is measured from the button's y.
// Clicking OK hides the panel directly through the connection to QWidget::hide.
HelpPanel::HelpPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("helpPanel"));
  setGeometry(G::kOverlay);
  SetGradientBackground(this, Colours::kOverlayGradient);

  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("helpOk"));
  ok_->setGeometry(G::kOkButton);
  ok_->setFont(SheetFont(true));
  connect(ok_, &QPushButton::clicked, this, &QWidget::hide);

  // The text's box ends above the OK button; the gradient shows through the scroll area.
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("helpScroll"));
  // The height runs from the text box's top to two pixels above the OK button and ignores
  // kHelpText's own height. For example, a text top at y 40 and a button at y 300 give a height of
  // 258.
  scroll_->setGeometry(QRect(G::kHelpText.topLeft(), QSize(G::kHelpText.width(), ok_->y() - G::kHelpText.y() - 2)));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setWidgetResizable(true);
  // With no fill on the viewport or on the label, the panel's gradient stays visible behind the
  // text.
  scroll_->viewport()->setAutoFillBackground(false);

  // The label is created without a parent; setWidget below hands it to the scroll area, which
  // resizes it to the viewport's width because widgetResizable is on.
  text_ = new QLabel;
  text_->setObjectName(QStringLiteral("helpText"));
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text_->setAutoFillBackground(false);
  QPalette palette = text_->palette();
  palette.setColor(QPalette::WindowText, Colours::kHelpText);
  text_->setPalette(palette);
  scroll_->setWidget(text_);
  hide();
}

void HelpPanel::SetText(const QString& text) {
  QString shown = text;
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  // The comparison is made after CR LF becomes LF, so the same text sent again skips both the
  // setText and the font search.
  if (text_->text() == shown) return;
  text_->setText(shown);
  FitText();
}

void HelpPanel::FitText() {
  // The text's box ends above the OK button; what the smallest font cannot fit there scrolls.
  const int room = scroll_->height();
  // The scroll bar's width is reserved even while the bar is hidden, so the wrap width stays the
  // same whether or not the bar appears.
  const int width = scroll_->width() - scroll_->verticalScrollBar()->sizeHint().width();
  // The sizes tried are 8.25, 8.0, 7.75, 7.5, 7.25 and 7.0, each scaled by the zoom. When none of
  // them fits, the last font set (7.0) stays and the rest of the text scrolls.
  for (double size = 8.25; size >= kSmallestFontPoints; size -= 0.25) {
    const QFont font = UiFont(Zoom::ScaledPoints(size), false);
    text_->setFont(font);
    if (text_->heightForWidth(width) <= room) break;
  }
}

}  // namespace zokdorv::ui
