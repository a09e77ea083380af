// Layout of the players frame and its edits.
#include "ui/PlayersFrame.h"

#include "ui/UiGeometry.h"

namespace zokdorv::ui {
namespace {
using G = Geometry;
}

// Builds kPlayerSlots rows, each a name box and a type label moved down by kNameBoxStep per slot.
// The pointers are kept in names_ and types_ so that NameBox, TypeLabel, Show and SetName can
// reach a row by its 1-based slot.
PlayersFrame::PlayersFrame(QWidget* parent) : QGroupBox(parent) {
  setObjectName(QStringLiteral("playersFrame"));
  setGeometry(G::kPlayersFrame);
  setFont(SheetFont(true));
  setStyleSheet(QStringLiteral(
      "QGroupBox#playersFrame { border: 1px solid #808080; border-radius: 3px; margin-top: 6px; }"
      "QGroupBox#playersFrame::title { subcontrol-origin: margin; left: 8px; padding: 0 2px; }"));

  for (int i = 0; i < kPlayerSlots; ++i) {
    auto* name = new QLineEdit(this);
    // Object names and signals use 1-based slots while the arrays are 0-based: i = 0 gives
    // "nameBox_1" and nameEdited(1, …).
    name->setObjectName(QStringLiteral("nameBox_%1").arg(i + 1));
    name->setGeometry(TwipRect(G::kNameBoxLeft, G::kNameBoxTop + G::kNameBoxStep * i, G::kNameBoxWidth,
                               G::kNameBoxHeight));
    name->setMaxLength(kNameLength);
    name->setFont(SheetFont(true));
    // textEdited fires only on the user's typing, not on setText, so names written by Show or
    // SetName are not reported back as edits.
    connect(name, &QLineEdit::textEdited, this, [this, i](const QString& text) { emit nameEdited(i + 1, text); });

    auto* type = new ClickableLabel(this);
    type->setObjectName(QStringLiteral("typeLabel_%1").arg(i + 1));
    type->setGeometry(TwipRect(G::kTypeLabelLeft, G::kTypeLabelTop + G::kNameBoxStep * i, G::kTypeLabelSize,
                               G::kTypeLabelSize));
    type->setAlignment(Qt::AlignCenter);
    type->setFont(SheetFont(true));
    type->setFrameShape(QFrame::Box);
    // Without auto-fill the Window colour set below would not be painted behind the letter.
    type->setAutoFillBackground(true);
    QPalette palette = type->palette();
    palette.setColor(QPalette::Window, Colours::kTypeLabel);
    palette.setColor(QPalette::WindowText, Qt::black);
    type->setPalette(palette);
    type->setCursor(Qt::PointingHandCursor);
    connect(type, &ClickableLabel::clicked, this, [this, i](Qt::MouseButton button, Qt::KeyboardModifiers) {
      // Only the left button counts; other buttons and all modifiers are dropped.
      if (button == Qt::LeftButton) emit typeClicked(i + 1);
    });
    names_[i] = name;
    types_[i] = type;
  }
}

void PlayersFrame::Show(const GameState& s) {
  for (int i = 0; i < kPlayerSlots; ++i) {
    // Slots beyond PlayerCount are hidden but still get their text and enabled state, so they are
    // current when shown again. With PlayerCount 3, slots 1 to 3 show and 4 and 5 hide.
    const bool inPlay = i < s.PlayerCount;
    names_[i]->setVisible(inPlay);
    types_[i]->setVisible(inPlay);
    // The type is one Latin-1 character. The text is set only when it differs, which avoids
    // needless repaints.
    const QString type(QChar::fromLatin1(s.Players[i].Type));
    if (types_[i]->text() != type) types_[i]->setText(type);
    // A network game seats other players here, and the frame shows them by name.
    SetName(i + 1, QString::fromStdString(s.Players[i].Name));
    names_[i]->setEnabled(s.Controls.NameBoxesEnabled);
    types_[i]->setEnabled(s.Controls.NameBoxesEnabled);
  }
}

// Slots outside 1..kPlayerSlots are ignored. The name is cut to kNameLength, like the box's own
// limit, and the box is written only when its text differs from the cut name, so an unchanged name
// leaves the box alone.
void PlayersFrame::SetName(int slot, const QString& name) {
  if (slot < 1 || slot > kPlayerSlots) return;
  QLineEdit* box = names_[slot - 1];
  if (box->text() != name.left(kNameLength)) box->setText(name.left(kNameLength));
}

}  // namespace zokdorv::ui
