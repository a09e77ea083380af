// Layout and drawing of the dice board.
#include "ui/DiceBoard.h"

#include "ui/Pictures.h"
#include "ui/UiGeometry.h"
#include "ui/Zoom.h"

namespace zokdorv::ui {
namespace {

using G = Geometry;

// Leaves the palette alone when the label already has this text colour, so a caption refreshed
// with the same colour sets no new palette.
void SetTextColour(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  if (palette.color(QPalette::WindowText) == colour) return;
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

QLabel* MakeCaption(QWidget* parent, const char* name, const QRect& rect, Qt::Alignment align) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->setGeometry(rect);
  label->setFont(BoardFont());
  label->setAlignment(align);
  return label;
}

}  // namespace

DiceBoard::DiceBoard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("diceBoard"));
  setGeometry(G::kDiceBoard);
  setAutoFillBackground(true);

  // The player caption is white under both skins; only the type and throw captions change colour
  // in ApplySkin.
  player_ = MakeCaption(this, "playerCaption", G::kPlayerCaption, Qt::AlignLeft | Qt::AlignVCenter);
  SetTextColour(player_, Qt::white);
  type_ = MakeCaption(this, "typeCaption", G::kTypeCaption, Qt::AlignCenter);
  throw_ = MakeCaption(this, "throwCaption", G::kThrowCaption, Qt::AlignCenter);
  throw_->setWordWrap(true);

  // Each die starts hidden with `faceShown_` at 0, so ApplyZoom draws no face for it until ShowDie
  // has given it one.
  for (int i = 0; i < kMaxDice; ++i) {
    auto* die = new ClickableLabel(this);
    die->setObjectName(QStringLiteral("die_%1").arg(i));
    die->setGeometry(TwipRect(G::kDieLeft + G::kDieStep * i, G::kDieTop, G::kDieSize, G::kDieSize));
    die->setAlignment(Qt::AlignCenter);
    die->setCursor(Qt::PointingHandCursor);
    die->hide();
    // The index is captured per die; only a left press counts, and only while dice input is
    // enabled, so other buttons and disabled presses emit nothing.
    connect(die, &ClickableLabel::clicked, this, [this, i](Qt::MouseButton button, Qt::KeyboardModifiers) {
      if (button == Qt::LeftButton && diceInputEnabled_) emit dieClicked(i);
    });
    dice_[i] = die;
  }

  roll_ = new QToolButton(this);
  roll_->setObjectName(QStringLiteral("rollButton"));
  roll_->setGeometry(G::kRollButton);
  roll_->setCursor(Qt::PointingHandCursor);
  connect(roll_, &QToolButton::clicked, this, &DiceBoard::rollClicked);

  // `skin_` starts at -1, so ApplySkin(0) builds the palette; the roll icon is still null, so
  // ApplyZoom then makes it.
  ApplySkin(0);
  ApplyZoom();
}

void DiceBoard::ApplyZoom() {
  const int rollSize = Zoom::Scaled(pictures::kRollPictureSize);
  // The roll picture is made again only when the zoomed size differs from the icon's or no icon
  // exists yet.
  if (roll_->iconSize().width() != rollSize || roll_->icon().isNull()) {
    roll_->setIcon(QIcon(pictures::RollButtonPicture(0, rollSize)));
    roll_->setIconSize(QSize(rollSize, rollSize));
  }
  // Only dice that have shown a face (nonzero) get a new pixmap at the new size, with their held
  // state kept.
  for (int i = 0; i < kMaxDice; ++i)
    if (faceShown_[i] != 0) dice_[i]->setPixmap(pictures::DieFace(faceShown_[i], heldShown_[i], 0, Zoom::Scaled(pictures::kDieSize)));
  // A skin made for another zoom is rebuilt by clearing `skin_` so that ApplySkin passes its
  // change test: skin 1 made at 100 with the zoom now at 150 goes to -1 and is applied again as 1.
  if (skin_ >= 0 && skinZoom_ != Zoom::Percent()) {
    const int skin = skin_;
    skin_ = -1;
    ApplySkin(skin);
  }
}

void DiceBoard::ApplySkin(int skin) {
  // Any other value is ignored, which also keeps the `kSkinColours` index within 0 and 1.
  if (skin != 0 && skin != 1) return;
  if (skin_ != skin) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Colours::kBoardBackground);
    // The picture asked for is skin + 1, so skin 0 asks for picture 1 and skin 1 for picture 2.
    const QPixmap picture = pictures::Skin(skin + 1, 0, Zoom::Factor());
    skinZoom_ = Zoom::Percent();
    // Without a picture the board keeps the plain background colour set just above.
    if (!picture.isNull()) palette.setBrush(QPalette::Window, QBrush(picture));
    setPalette(palette);
  }
  skin_ = skin;
  // The caption colours are set on every call, even when the skin is unchanged.
  SetTextColour(type_, kSkinColours[skin].typeCaption);
  SetTextColour(throw_, kSkinColours[skin].throwCaption);
}

void DiceBoard::SetCaptions(const QString& player, const QString& type, const QString& throwText) {
  if (player_->text() != player) player_->setText(player);
  if (type_->text() != type) type_->setText(type);
  if (throw_->text() != throwText) throw_->setText(throwText);
}

void DiceBoard::ShowDie(int die, int face, bool held) {
  // An index outside 0..kMaxDice-1 is ignored; the pixmap is made again only when the face or the
  // held state differs from the one shown.
  if (die < 0 || die >= kMaxDice) return;
  if (faceShown_[die] != face || heldShown_[die] != held) {
    dice_[die]->setPixmap(pictures::DieFace(face, held, 0, Zoom::Scaled(pictures::kDieSize)));
    faceShown_[die] = face;
    heldShown_[die] = held;
  }
  dice_[die]->show();
}

void DiceBoard::ShowDice(const GameState& s, bool visible) {
  for (int i = 0; i < kMaxDice; ++i) {
    // LastDieIndex is inclusive: with 4, dice 0 to 4 show their faces and the rest are hidden.
    if (visible && i <= s.LastDieIndex)
      ShowDie(i, s.Dice[i], s.Held[i] != 0);
    else
      dice_[i]->hide();
  }
}

}  // namespace zokdorv::ui
