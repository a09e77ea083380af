// The "Picture" buttons and what they open.
#include "ui/WindowPictures.h"

#include "ai/ScoreHistogram.h"
#include "config/Texts.h"
#include "ui/UiGeometry.h"

namespace zokdorv::ui {

WindowPictures::WindowPictures(WindowParts& parts, WindowView& view, QWidget* owner)
    : QObject(owner), parts_(parts), view_(view), owner_(owner) {
  // Below the test run's figures, at the right of the round caption.
  parts_.runPicture = new QPushButton(parts_.hotList);
  parts_.runPicture->setObjectName(QStringLiteral("runPicture"));
  parts_.runPicture->setGeometry(TwipRect(2280, 1740, 780, 300));
  parts_.runPicture->setFont(SheetFont(true));
  parts_.runPicture->setFocusPolicy(Qt::TabFocus);
  // Starts hidden; WindowView::TestRunFinished shows it, TestRunStarted hides it, and SyncControls
  // keeps it visible only while a finished run since New Game is on offer and no run is playing.
  parts_.runPicture->hide();
  connect(parts_.runPicture, &QPushButton::clicked, this, &WindowPictures::ShowRun);

  // Beside the statistics panel's "OK".
  parts_.statisticsPicture = new QPushButton(parts_.statistics);
  parts_.statisticsPicture->setObjectName(QStringLiteral("statisticsPicture"));
  const QRect ok = Geometry::kOkButton;
  // Same size and top as the OK button, moved left by its own width plus a Px(120) gap, so its
  // right edge sits that gap short of OK's left edge.
  parts_.statisticsPicture->setGeometry(ok.translated(-ok.width() - Px(120), 0));
  parts_.statisticsPicture->setFont(SheetFont(true));
  parts_.statisticsPicture->setFocusPolicy(Qt::TabFocus);
  connect(parts_.statisticsPicture, &QPushButton::clicked, this, &WindowPictures::ShowStatistics);
}

void WindowPictures::ShowRun() {
  const ScoreHistogram& bins = view_.RunHistogram();
  // RunHistogram is emptied at each TestRunStarted, so before any round has finished the button
  // opens nothing and shows no notice.
  if (bins.Games() == 0) return;
  const bool english = parts_.English();
  const QString title = Text(TextId::HistogramTitle, english).arg(bins.Games()) + QStringLiteral(", ") +
                        Text(VariantCaption(view_.RunVariant()), english);
  Show({PictureOfRun(title, bins, view_.RunAverage())});
}

void WindowPictures::ShowStatistics() {
  const bool english = parts_.English();
  std::vector<ScorePicture> pictures;
  for (const StatisticsRow& row : parts_.statistics->Data().Rows) {
    // Rows with fewer tries than kEnoughTries get no picture; if every row is skipped, the notice
    // below is shown instead of an empty window.
    if (row.Tries < ScorePictureWindow::kEnoughTries) continue;
    ScorePicture picture;
    picture.Title = QStringLiteral("%1 (%2), %3 %4").arg(row.Name, row.Type).arg(row.Tries).arg(
        Text(TextId::HistogramGames, english));
    // Only the first four bands of the row are taken into the picture.
    const std::array<long long, 4> bands{row.Bands[0], row.Bands[1], row.Bands[2], row.Bands[3]};
    picture.Bars = BandBars(bands, row.Min, row.Max);
    picture.Bands = bands;
    picture.Games = row.Tries;
    picture.Average = row.AverageValue();
    pictures.push_back(std::move(picture));
  }
  if (pictures.empty()) {
    view_.ShowMessage(Text(TextId::HistogramTooFew, english));
    return;
  }
  Show(pictures);
}

void WindowPictures::Show(const std::vector<ScorePicture>& pictures) {
  // window_ is a QPointer, so it reads null again if the window was destroyed; a new one is then
  // made under owner_. Otherwise the one window is reused and its pictures replaced.
  if (!window_) window_ = new ScorePictureWindow(owner_);
  window_->SetPictures(pictures, parts_.English());
  window_->show();
  // raise brings an already open window in front of the main window.
  window_->raise();
}

}  // namespace zokdorv::ui
