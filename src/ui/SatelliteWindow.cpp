// The satellite window's sheet copy, its "View" menu and its drawing.
#include "ui/SatelliteWindow.h"

#include <QMoveEvent>
#include <QVBoxLayout>

#include "config/Texts.h"
#include "engine/Scoring.h"
#include "ui/MainMenus.h"
#include "ui/Pictures.h"
#include "ui/UiGeometry.h"
#include "ui/Zoom.h"

namespace zokdorv::ui {

// A tool window whose decorations are limited to a title and a close button.
SatelliteWindow::SatelliteWindow(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("satelliteWindow"));
  // Closing deletes the object, so a pointer to it must not be used after the window is closed.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(Text(TextId::SatelliteCaption, true));
  setWindowIcon(pictures::ProgramIcon());
  setCursor(pictures::Pointer());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  bar_ = new QMenuBar(this);
  view_ = bar_->addMenu(QString());
  view_->setObjectName(QStringLiteral("satelliteView"));
  // Runs to kPlayerSlots inclusive: one item per player, then "Previous player" at
  // kPreviousPlayerItem, with a separator before it.
  for (int i = 0; i <= kPlayerSlots; ++i) {
    if (i == kPreviousPlayerItem) view_->addSeparator();
    QAction* item = view_->addAction(QString());
    item->setCheckable(true);
    item->setObjectName(QStringLiteral("satelliteViewItem_%1").arg(i));
    connect(item, &QAction::triggered, this, [this, i] {
      // The trigger has already toggled the item's check. This restores the check of checked_, so
      // the check changes only if the receiver of viewItemChosen calls SetCheckedItem.
      SetCheckedItem(checked_);  // the window decides whether the choice stands
      emit viewItemChosen(i);
    });
    items_[i] = item;
  }
  // Matches the default of checked_.
  items_[kPreviousPlayerItem]->setChecked(true);
  // The menu stays disabled until SetViewMenuEnabled turns it on.
  view_->setEnabled(false);
  layout->setMenuBar(bar_);

  client_ = new QWidget(this);
  client_->setFixedSize(Geometry::kSatelliteClient);
  sheet_ = new SheetWidget(Geometry::kSatellitePanel.size(), Colours::kSatelliteGradient,
                           Colours::kSatelliteTotal, client_);
  sheet_->SetCaption(Text(TextId::SatelliteView, true));
  layout->addWidget(client_);
  // The window takes its layout's size and follows client_'s fixed size when ApplyZoom changes it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  ApplyZoom();
}

void SatelliteWindow::ApplyZoom() {
  ZoomFont(bar_);
  ZoomFont(view_);
  client_->setFixedSize(Zoom::Scaled(Geometry::kSatelliteClient));
  ZoomWidgets(client_);
  sheet_->ApplyZoom();
}

void SatelliteWindow::CheckDock() {
  // While lastPosition_ holds the -100000 marker left by ForgetPosition, nothing is reported.
  // Otherwise any difference between the outer top-left and the stored position emits leftDock.
  if (lastPosition_.x() != -100000 && frameGeometry().topLeft() != lastPosition_) emit leftDock();
}

bool SatelliteWindow::event(QEvent* event) {
  // A window manager may frame the window after it was placed, shifting it without a move
  // event: every showing, activation and repaint looks at the dock again.
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::WindowActivate:
    case QEvent::Paint:
    case QEvent::UpdateRequest:
      CheckDock();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void SatelliteWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  CheckDock();
}

void SatelliteWindow::SetCheckedItem(int item) {
  // Out-of-range items are ignored. Otherwise exactly one item ends up checked.
  if (item < 0 || item > kPlayerSlots) return;
  checked_ = item;
  for (int i = 0; i <= kPlayerSlots; ++i) items_[i]->setChecked(i == item);
}

// By default this is the previous player, wrapping round: p = 3 gives 2, and p = 1 gives
// PlayerCount. A checked player item overrides this when that player is in play: checked_ 2 gives
// player 3 if PlayerCount ≥ 3, and otherwise falls back to the previous player.
int SatelliteWindow::PlayerFor(const GameState& s, int p) const {
  int a = p == 1 ? s.PlayerCount : p - 1;
  if (checked_ < kPreviousPlayerItem && checked_ + 1 <= s.PlayerCount) a = checked_ + 1;
  return a;
}

void SatelliteWindow::ApplyLanguage(bool english) {
  // languageShown_ starts at -1, so the first call always applies the language.
  if (languageShown_ == int(english)) return;
  languageShown_ = int(english);
  sheet_->ApplyLanguage(english);
  view_->setTitle(Text(TextId::MenuView, english));
  items_[kPreviousPlayerItem]->setText(Text(TextId::PreviousPlayer, english));
  const QString idle[2] = {Text(TextId::SatelliteView, false), Text(TextId::SatelliteView, true)};
  // idle[!english] is the idle caption in the other language. Only that caption is translated; a
  // player's name in the caption stays.
  if (sheet_->Caption()->text() == idle[!english]) sheet_->SetCaption(idle[english]);
}

void SatelliteWindow::Redraw(const GameState& s, int p, bool english, bool bold) {
  ApplyLanguage(english);
  sheet_->ApplyBold(bold);
  // During a test run since the new game, only the language and bold are applied.
  if (s.TestRunSinceNewGame) return;
  // An invalid p leaves shown_ and the sheet unchanged.
  if (p < 1 || p > kPlayerSlots) return;
  const int a = PlayerFor(s, p);
  shown_ = a;
  // Before any field is written or any throw is made, the caption shows the idle text and the
  // total is hidden.
  const bool underWay = s.FieldsWritten > 0 || s.ThrowNumber > 0;
  if (!s.TestModeActive) {
    sheet_->SetCaption(underWay ? QString::fromStdString(s.Players[a - 1].Name) : Text(TextId::SatelliteView, english));
    sheet_->SetTotalVisible(underWay);
  }
  sheet_->DrawRowLabels(s, Colours::kRowOff);
  // In test mode the fields and sums are drawn only when TestDrawNow is set.
  if (!s.TestModeActive || s.TestDrawNow) {
    sheet_->DrawFields(s, a);
    const SheetSums sums = ComputeSums(s.Sheet(a));
    sheet_->DrawSums(sums.Sums, sums.Total);
  }
}

void SatelliteWindow::FillViewMenu(const GameState& s) {
  for (int i = 0; i < kPlayerSlots; ++i) {
    // Only the player items are refreshed, and those beyond PlayerCount are hidden. "Previous
    // player" keeps its text from ApplyLanguage.
    const QString caption = ViewItemCaption(i + 1, QString::fromStdString(s.Players[i].Name), s.Players[i].Type);
    if (items_[i]->text() != caption) items_[i]->setText(caption);
    items_[i]->setVisible(i < s.PlayerCount);
  }
}

}  // namespace zokdorv::ui
