// A picture of the totals: bars over the four score bands, with the average marked.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <vector>

#include "ai/ScoreHistogram.h"

namespace zokdorv::ui {

struct ScorePicture {
  QString Title;
  std::vector<ScoreBar> Bars;        // low to high; bars of unequal width are drawn as densities
  std::array<long long, 4> Bands{};  // "1100-", "975-1099", "900-974", "-899"
  long long Games = 0;
  double Average = 0;
};

// The picture of a test run's 25-point bins.
ScorePicture PictureOfRun(const QString& title, const ScoreHistogram& histogram, double average);

class ScoreHistogramView : public QWidget {
  Q_OBJECT
 public:
  explicit ScoreHistogramView(QWidget* parent = nullptr);

  void SetPicture(ScorePicture picture, bool english);
  const ScorePicture& Picture() const { return picture_; }
  QSize sizeHint() const override { return {440, 230}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ScorePicture picture_;
  bool english_ = true;
};

}  // namespace zokdorv::ui
