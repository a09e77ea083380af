// Layout of the picture window: the pictures one under another, scrolled when many, and "OK".
#include "ui/ScorePictureWindow.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "config/Texts.h"
#include "ui/UiGeometry.h"

namespace zokdorv::ui {
namespace {
constexpr int kViewHeight = 230;  // the view's own height hint
}

// Builds the dialog: a scroll area holding list_, where SetPictures stacks the views, and the OK
// button under it.
ScorePictureWindow::ScorePictureWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("scorePictureWindow"));
  setWindowTitle(QStringLiteral("Zok Dorv"));
  auto* layout = new QVBoxLayout(this);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  // With horizontal scrolling off, the views fit the width and only vertical scrolling remains.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // list_ has no parent until setWidget gives it to the scroll area.
  list_ = new QWidget;
  list_->setLayout(new QVBoxLayout);
  scroll->setWidget(list_);
  layout->addWidget(scroll);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("pictureOk"));
  ok_->setFont(SheetFont(true));
  // Enter and Esc close the window, as they close the message boxes.
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok_, 0, Qt::AlignRight);
}

void ScorePictureWindow::SetPictures(const std::vector<ScorePicture>& pictures, bool english) {
  // Views lists only the direct ScoreHistogramView children of list_, so deleting them clears the
  // old pictures.
  for (ScoreHistogramView* view : Views()) delete view;
  // Pictures beyond kMostPictures are dropped.
  const int shown = std::min<int>(kMostPictures, static_cast<int>(pictures.size()));
  for (int i = 0; i < shown; ++i) {
    auto* view = new ScoreHistogramView(list_);
    view->SetPicture(pictures[static_cast<std::size_t>(i)], english);
    list_->layout()->addWidget(view);
  }
  ok_->setText(Text(TextId::Ok, english));
  const int rows = std::min(shown, 3);
  // The window is sized for up to three views of kViewHeight plus 8 each, plus 60. For example, 2
  // pictures give 60 + 2 × 238 = 536; with more than three, the list scrolls.
  resize(480, 60 + rows * (kViewHeight + 8));
}

std::vector<ScoreHistogramView*> ScorePictureWindow::Views() const {
  const auto found = list_->findChildren<ScoreHistogramView*>(Qt::FindDirectChildrenOnly);
  return {found.begin(), found.end()};
}

}  // namespace zokdorv::ui
