// The pictures of the totals the main window offers: a test run's, and a variant's per player.
#pragma once

#include <QObject>
#include <QPointer>

#include "ui/ScorePictureWindow.h"
#include "ui/WindowParts.h"
#include "ui/WindowView.h"

namespace zokdorv::ui {

class WindowPictures : public QObject {
  Q_OBJECT
 public:
  // Adds the "Picture" buttons to the hot list and the statistics panel.
  WindowPictures(WindowParts& parts, WindowView& view, QWidget* owner);

  // The window of the last pictures shown; null before the first.
  ScorePictureWindow* Window() const { return window_; }
  // The last finished test run's bins in a picture.
  void ShowRun();
  // One picture per player of the statistics table on show with enough tries; a notice when
  // none has enough.
  void ShowStatistics();

 private:
  void Show(const std::vector<ScorePicture>& pictures);

  WindowParts& parts_;
  WindowView& view_;
  QWidget* owner_;
  QPointer<ScorePictureWindow> window_;
};

}  // namespace zokdorv::ui
