// Layout and filling of the hot list.
#include "ui/HotListPanel.h"

#include "ui/Gradient.h"
#include "ui/UiGeometry.h"

namespace zokdorv::ui {
namespace {

using G = Geometry;

// The label is written only when its text differs, so an unchanged row does not get a needless
// setText on every refresh.
void SetIfChanged(QLabel* label, const QString& text) {
  if (label->text() != text) label->setText(text);
}

}  // namespace

// All rows are created hidden; only SetRow with visible set to true shows them.
HotListPanel::HotListPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("hotListPanel"));
  setGeometry(G::kHotListPanel);
  SetGradientBackground(this, Colours::kHotListGradient);

  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("hotListTitle"));
  title_->move(G::kHotListTitle);
  title_->setFont(BoardFont());
  QPalette titlePalette = title_->palette();
  titlePalette.setColor(QPalette::WindowText, Colours::kHotListTitle);
  title_->setPalette(titlePalette);

  for (int i = 0; i < kPlayerSlots; ++i) {
    // Row tops are evenly spaced in twips. For example, row 2 starts two kHotListRowStep steps
    // below kHotListRowTop.
    const int top = G::kHotListRowTop + G::kHotListRowStep * i;
    auto* name = new QLabel(this);
    name->setObjectName(QStringLiteral("hotListName_%1").arg(i));
    name->setGeometry(TwipRect(G::kHotListNameLeft, top,
                               i == 0 ? G::kHotListFirstNameWidth : G::kHotListNameWidth,
                               G::kHotListRowHeight));
    name->setFont(SheetFont(true));
    auto* total = new QLabel(this);
    total->setObjectName(QStringLiteral("hotListPoints_%1").arg(i));
    total->setGeometry(TwipRect(G::kHotListTotalLeft, top, G::kHotListTotalWidth, G::kHotListRowHeight));
    total->setFont(SheetFont(true));
    name->hide();
    total->hide();
    names_[i] = name;
    totals_[i] = total;
  }
  // Names stay readable over the totals' column only where the first row is wider.
  totals_[0]->raise();

  // The round caption starts empty; SetRound fills it.
  round_ = new QLabel(this);
  round_->setObjectName(QStringLiteral("roundCaption"));
  round_->setGeometry(G::kRoundCaption);
  round_->setFont(SheetFont(true));
}

void HotListPanel::SetTitle(const QString& text) {
  if (title_->text() == text) return;
  title_->setText(text);
  // The title is placed with move() only, so its box is sized here to fit the new text.
  title_->adjustSize();
}

void HotListPanel::SetRow(int row, const QString& name, const QString& points, bool visible) {
  // Rows outside 0 to kPlayerSlots−1 are ignored without any effect.
  if (row < 0 || row >= kPlayerSlots) return;
  SetIfChanged(names_[row], name);
  SetIfChanged(totals_[row], points);
  names_[row]->setVisible(visible);
  totals_[row]->setVisible(visible);
}

void HotListPanel::SetRound(const QString& text) { SetIfChanged(round_, text); }

// Row i shows the player named by HotList[i], a 1-based slot. For example, HotList[0] = 3 puts
// Players[2]'s name and PlayerTotal[2] in the first row. A row at or past PlayerCount, or one
// holding a slot out of range, is hidden. It keeps its old text, so only its visibility changes.
void HotListPanel::ShowPlayers(const GameState& s) {
  for (int i = 0; i < kPlayerSlots; ++i) {
    const int slot = s.HotList[i];
    if (i < s.PlayerCount && slot >= 1 && slot <= kPlayerSlots)
      SetRow(i, QString::fromStdString(s.Players[slot - 1].Name), QString::number(s.PlayerTotal[slot - 1]), true);
    else
      SetRow(i, names_[i]->text(), totals_[i]->text(), false);
  }
}

}  // namespace zokdorv::ui
