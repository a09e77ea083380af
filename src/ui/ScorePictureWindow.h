// The window that shows pictures of the totals: a test run's, or one per player of a variant.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <vector>

#include "ui/ScoreHistogramView.h"

namespace zokdorv::ui {

class ScorePictureWindow : public QDialog {
  Q_OBJECT
 public:
  // Players of a variant get a picture from this many tries on.
  static constexpr long long kEnoughTries = 10;
  // At most this many pictures, so a table of many players keeps the window small.
  static constexpr int kMostPictures = 12;

  explicit ScorePictureWindow(QWidget* parent = nullptr);

  // Replaces the pictures; the first kMostPictures are shown.
  void SetPictures(const std::vector<ScorePicture>& pictures, bool english);
  std::vector<ScoreHistogramView*> Views() const;
  QPushButton* OkButton() const { return ok_; }

 private:
  QWidget* list_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace zokdorv::ui
