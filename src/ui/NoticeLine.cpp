// Look and timing of the notice line.
#include "ui/NoticeLine.h"

#include <QFontMetrics>

#include "ui/UiGeometry.h"

namespace zokdorv::ui {

NoticeLine::NoticeLine(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("noticeLine"));
  // Clicks go through to the sheet and the board below: the line only tells.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAlignment(Qt::AlignCenter);
  setAutoFillBackground(true);
  setFrameShape(QFrame::Box);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE0));
  palette.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
  setPalette(palette);
  const QSize client = Geometry::kCompactClient;
  const int height = QFontMetrics(SheetFont(true)).height() + 6;
  setGeometry(0, client.height() - height, client.width(), height);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &QWidget::hide);
  hide();
}

void NoticeLine::ShowNotice(const QString& text) {
  setText(text);
  const int room = width() - 8;
  for (double size = 8.25; size >= 6.0; size -= 0.25) {
    setFont(UiFont(size, true));
    if (QFontMetrics(font()).horizontalAdvance(text) <= room) break;
  }
  raise();
  show();
  timer_.start(kShownMs);
}

}  // namespace zokdorv::ui
