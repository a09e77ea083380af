/*
 * Shows modal message and input dialogs with a self-drawn title bar and close box. Sizes are
 * written as pixels or twips at 100 % and scaled by the windows' zoom. XPBox and InputBoxXP each
 * build an XPDialog, add a prompt and buttons, fix the dialog size from the measured prompt and
 * buttons, and then place the buttons. Each runs exec inside a net::EventNesting scope and turns
 * the button's code into its result. A hook set through SetXPBoxHook or SetInputBoxHook answers in
 * place of any dialog.
 */
#include "ui/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <utility>
#include <vector>

#include "net/Inbox.h"
#include "ui/FramingFreeInput.h"
#include "ui/Zoom.h"

namespace zokdorv {

namespace {

// The few words of the dialog itself, until they join the interface texts.
enum class Word { Ok, Cancel, Yes, No };
struct DialogWord {
  const char* english;
  const char* croatian;
};
// Text indexes this table by the integer value of Word, so its rows must stay in the enum's order.
constexpr DialogWord kWords[] = {
    {"OK", "OK"},
    {"Cancel", "Odustani"},
    {"Yes", "Da"},
    {"No", "Ne"},
};

QString Text(Word word, bool english) {
  const DialogWord& w = kWords[static_cast<int>(word)];
  return QString::fromUtf8(english ? w.english : w.croatian);
}

// Sizes are designed at 100 % and drawn at the windows' zoom.
int Z(int pixels) { return ui::Zoom::Scaled(pixels); }
// Converts twips to pixels at 15 per pixel, rounding to the nearest, and then zooms the result:
// Twips(300) is 307 / 15 = 20 px at 100 %, and Twips(2000) is 133 px.
int Twips(int twips) { return Z((twips + 7) / 15); }

const QColor kBackground(0xCE, 0xCE, 0xCE);
const QColor kFrame(0x3E, 0x4E, 0x6E);
const QColor kTitleTop(0xF4, 0xF7, 0xFC);
const QColor kTitleBottom(0xB4, 0xC4, 0xDC);
const QColor kTitleText(0x00, 0x00, 0x80);
const QColor kTitleShadow(0xFF, 0xFF, 0xFF);

constexpr int kTitleHeight = 22;
// The prompt starts 14 px below the title bar.
constexpr int kPromptTop = kTitleHeight + 14;
constexpr int kMaxPromptWidth = 460;
constexpr int kButtonHeight = 23;
constexpr int kButtonMinWidth = 75;
constexpr int kInputMinWidth = 240;

// Set on the whole dialog, so the sheet also styles the line edit that InputBoxXP adds.
const char kButtonStyle[] = R"(
QPushButton {
  color: #10203A;
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFFFFF, stop:0.5 #EEF0F4, stop:1 #CDD2DC);
  border: 1px solid #3C4A66;
  border-radius: 3px;
  padding: 0px 8px;
}
QPushButton:hover {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFFDF6, stop:0.5 #FDF0D2, stop:1 #F2D49A);
  border: 1px solid #C8841C;
}
QPushButton:focus { border: 1px solid #2458C8; }
QPushButton:pressed {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #C2C8D4, stop:1 #E8ECF2);
  border: 1px solid #2A3550;
}
QLineEdit {
  background: #FFFFFF;
  border: 1px solid #6A7A98;
  border-radius: 2px;
  padding: 1px 4px;
  font-weight: bold;
  selection-background-color: #2458C8;
}
)";

// A frameless modal dialog with its own title bar: the title drawn twice, white under dark blue.
class XPDialog : public QDialog {
 public:
  // Without the system frame, paintEvent draws the title bar, close box and outline, and the mouse
  // handlers give the dragging and closing.
  XPDialog(const QString& title, QWidget* parent)
      : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(title);
    setModal(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBackground);
    setPalette(palette);
    // Fills the background with the palette's Window colour set just above.
    setAutoFillBackground(true);
    setStyleSheet(QString::fromLatin1(kButtonStyle));
    ui::ZoomFont(this);
  }

  QLabel* AddPrompt(const QString& message, const QColor& colour) {
    auto* prompt = new QLabel(QStringLiteral("  ") + message, this);
    prompt->setObjectName(QStringLiteral("prompt"));
    // Under a style sheet the dialog's (zoomed) font does not pass on to its children by itself.
    prompt->setFont(font());
    prompt->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    prompt->setWordWrap(true);
    QPalette palette = prompt->palette();
    palette.setColor(QPalette::WindowText, colour);
    prompt->setPalette(palette);
    // Wraps the text at Z(460) with room for any height, so the label takes the height the
    // wrapping needs; the 2 extra pixels of width keep the measured text from wrapping once more.
    const QRect bounds = prompt->fontMetrics().boundingRect(
        QRect(0, 0, Z(kMaxPromptWidth), 10000), Qt::AlignHCenter | Qt::TextWordWrap, prompt->text());
    prompt->resize(bounds.width() + 2, bounds.height());
    return prompt;
  }

  QPushButton* AddButton(const QString& caption, int code) {
    auto* button = new QPushButton(caption, this);
    button->setFont(font());
    button->setCursor(Qt::PointingHandCursor);
    // A button is the larger of the minimum width and its caption plus 24 px: a 40 px caption at
    // 100 % gives max(75, 64) = 75.
    const int width = std::max(Z(kButtonMinWidth), button->fontMetrics().horizontalAdvance(caption) + Z(24));
    button->setFixedSize(width, Z(kButtonHeight));
    // The code ends exec and is what XPBox and InputBoxXP compare against Code.
    connect(button, &QPushButton::clicked, this, [this, code] { done(code); });
    buttons_.push_back(button);
    return button;
  }

  const std::vector<QPushButton*>& Buttons() const { return buttons_; }

  int ButtonsWidth() const {
    int total = 0;
    for (const QPushButton* b : buttons_) total += b->width();
    return total;
  }

  // Buttons evenly across the width: the gap is (width - their widths) / (n + 1).
  void PlaceButtons(int y) {
    // Reads width(), so it must run after setFixedSize. For example, 200 px with two 75 px buttons
    // gives a gap of 50 / 3 = 16, with buttons at x 16 and 107; the integer remainder falls to the
    // right.
    const int n = static_cast<int>(buttons_.size());
    const int gap = (width() - ButtonsWidth()) / (n + 1);
    int x = gap;
    for (QPushButton* b : buttons_) {
      b->move(x, y);
      x += b->width() + gap;
    }
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QDialog::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Painted after the base class, so the bar lies over the filled background. The half-pixel
    // offsets put the one-pixel lines on pixel centres under antialiasing.
    const int titleHeight = Z(kTitleHeight);
    const QRectF bar(0.5, 0.5, width() - 1, titleHeight);
    QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
    fill.setColorAt(0, kTitleTop);
    fill.setColorAt(1, kTitleBottom);
    p.fillRect(bar, fill);
    p.setPen(QColor(kTitleBottom.darker(125)));
    p.drawLine(QPointF(0, titleHeight + 0.5), QPointF(width(), titleHeight + 0.5));

    QFont font = p.font();
    font.setBold(true);
    p.setFont(font);
    // The title runs from 10 px in to 14 px short of the close box and is elided to fit there.
    const QRect text(Z(10), 0, CloseBox().left() - Z(14), titleHeight);
    const QString title = p.fontMetrics().elidedText(windowTitle(), Qt::ElideRight, text.width());
    p.setPen(kTitleShadow);
    // Drawn first one pixel down and right in the shadow colour, then in place in the text colour.
    p.drawText(text.translated(1, 1), Qt::AlignVCenter | Qt::AlignLeft, title);
    p.setPen(kTitleText);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, title);

    // The close box.
    const QRectF close = CloseBox();
    p.setPen(QPen(kFrame, 1));
    p.setBrush(closeHover_ ? QColor(0xE8, 0x60, 0x48) : QColor(0xFF, 0xFF, 0xFF, 120));
    p.drawRoundedRect(close, Z(3), Z(3));
    const qreal zoom = ui::Zoom::Factor();
    // Pen widths and insets are real numbers, so they are scaled by the zoom factor directly
    // instead of through Z.
    p.setPen(QPen(closeHover_ ? Qt::white : kTitleText, 1.6 * zoom, Qt::SolidLine, Qt::RoundCap));
    const QRectF cross = close.adjusted(4.5 * zoom, 4.5 * zoom, -4.5 * zoom, -4.5 * zoom);
    p.drawLine(cross.topLeft(), cross.bottomRight());
    p.drawLine(cross.topRight(), cross.bottomLeft());

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kFrame, 1));
    p.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
  }

  void mousePressEvent(QMouseEvent* event) override {
    const QPoint at = event->position().toPoint();
    // The close box rejects, so exec returns 0 and XPBox reports None. A press elsewhere on the
    // title bar keeps its offset from the frame corner so the dialog does not jump when dragged.
    if (event->button() == Qt::LeftButton && CloseBox().contains(at)) {
      reject();
    } else if (event->button() == Qt::LeftButton && at.y() < Z(kTitleHeight)) {
      dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
      dragging_ = true;
    }
    QDialog::mousePressEvent(event);
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    if (dragging_ && (event->buttons() & Qt::LeftButton))
      move(event->globalPosition().toPoint() - dragOffset_);
    const bool hover = CloseBox().contains(event->position().toPoint());
    // The close box is repainted only when its hover state changes.
    if (hover != closeHover_) {
      closeHover_ = hover;
      update(CloseBox());
    }
    QDialog::mouseMoveEvent(event);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    dragging_ = false;
    QDialog::mouseReleaseEvent(event);
  }

 private:
  QRect CloseBox() const { return QRect(width() - Z(22), Z(3), Z(17), Z(16)); }

  std::vector<QPushButton*> buttons_;
  QPoint dragOffset_;
  bool dragging_ = false;
  bool closeHover_ = false;
};

// Without a parent, the active window owns the dialog. If there is none, the dialog has no owner.
QWidget* OwnerOf(QWidget* parent) { return parent ? parent : QApplication::activeWindow(); }

// Keeps the whole dialog on the screen that holds its corner.
QPoint OnScreen(const QPoint& corner, const QSize& size) {
  // Uses the screen under the corner, then the primary screen. With no screen at all, the corner
  // is returned unchanged.
  QScreen* screen = QGuiApplication::screenAt(corner);
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return corner;
  const QRect area = screen->availableGeometry();
  // The max keeps the upper bound from falling below the lower one when the dialog is larger than
  // the screen; the dialog then starts at the screen's edge. For example, with x from 0 to 1919
  // and a width of 400, x 1800 becomes 1520.
  return {std::clamp(corner.x(), area.left(), std::max(area.left(), area.right() - size.width() + 1)),
          std::clamp(corner.y(), area.top(), std::max(area.top(), area.bottom() - size.height() + 1))};
}

// kClosed is 0, the code that reject() and the close box produce.
enum Code { kClosed = 0, kYes = 1, kNo = 2, kCancel = 3 };

// Built on first use. An empty function means no hook is set.
XPBoxHook& BoxHook() {
  static XPBoxHook hook;
  return hook;
}

InputBoxHook& InputHook() {
  static InputBoxHook hook;
  return hook;
}

}  // namespace

XPResult XPBox(const QString& message, const QString& title, int buttonSet, const QColor& textColour,
               bool english, QWidget* parent) {
  // The hook answers without a dialog, a beep or an event nesting scope.
  if (BoxHook()) return BoxHook()(message, title, buttonSet);
  XPDialog dialog(title, OwnerOf(parent));
  QLabel* prompt = dialog.AddPrompt(message, textColour);

  if (buttonSet == kButtonsYesNo) {
    dialog.AddButton(Text(Word::Yes, english), kYes);
    dialog.AddButton(Text(Word::No, english), kNo);
  } else if (buttonSet == kButtonsYesNoCancel) {
    dialog.AddButton(Text(Word::Yes, true), kYes);
    dialog.AddButton(Text(Word::No, true), kNo);
    dialog.AddButton(Text(Word::Cancel, true), kCancel);
  } else {
    dialog.AddButton(Text(Word::Ok, english), kYes);
  }
  // The first button is default and focused, so Return chooses Yes or OK.
  QPushButton* first = dialog.Buttons().front();
  first->setDefault(true);
  first->setFocus();

  // The width is the largest of the prompt plus 600 twips, 2000 twips, and the buttons plus a
  // margin of 400 twips for three buttons or 300 otherwise. A 200 px prompt at 100 % gives
  // max(240, 133, buttons).
  const int buttonRoom = dialog.ButtonsWidth() + (dialog.Buttons().size() == 3 ? Twips(400) : Twips(300));
  const int width = std::max({prompt->width() + Twips(600), Twips(2000), buttonRoom});
  const int promptTop = Z(kPromptTop);
  const int buttonsTop = promptTop + prompt->height() + Twips(250);
  // The buttons sit 250 twips (17 px) below the prompt, and the height adds 500 twips (33 px),
  // leaving 16 px under the buttons.
  dialog.setFixedSize(width, promptTop + prompt->height() + Twips(500) + Z(kButtonHeight));
  prompt->move((width - prompt->width()) / 2, promptTop);
  dialog.PlaceButtons(buttonsTop);

  QApplication::beep();
  int code = 0;
  {
    // A box waits for the user inside whatever showed it: received events wait their turn.
    const net::EventNesting::Scope nested;
    code = dialog.exec();
  }
  switch (code) {
    case kYes:
      return XPResult::Yes;
    case kNo:
      return XPResult::No;
    case kCancel:
      return XPResult::Cancel;
    default:
      // Code 0 from the close box or a rejected dialog, and any other code, gives None.
      return XPResult::None;
  }
}

QString InputBoxXP(const QString& message, const QString& title, const QPoint& topLeft,
                   const QColor& textColour, bool english, QWidget* parent) {
  // A hook's answer is cut to the same length that the line edit allows.
  if (InputHook()) return InputHook()(message, title).left(kInputMaxLength);
  XPDialog dialog(title, OwnerOf(parent));
  QLabel* prompt = dialog.AddPrompt(message, textColour);
  auto* input = new QLineEdit(&dialog);
  input->setObjectName(QStringLiteral("input"));
  input->setFont(dialog.font());
  input->setMaxLength(kInputMaxLength);
  ui::KeepFramingOut(input);  // its answers (names, GameIDs) go onto the wire
  QPushButton* ok = dialog.AddButton(Text(Word::Ok, english), kYes);
  dialog.AddButton(Text(Word::Cancel, english), kCancel);
  // Return in the line edit finishes through the returnPressed connection below instead of through
  // a default button.
  ok->setAutoDefault(false);
  // Capturing the dialog by reference holds because exec runs inside this function's scope.
  QObject::connect(input, &QLineEdit::returnPressed, &dialog, [&dialog] { dialog.done(kYes); });

  const int width = std::max({prompt->width() + Twips(600), Twips(2000), Z(kInputMinWidth),
                              dialog.ButtonsWidth() + Twips(300)});
  prompt->move((width - prompt->width()) / 2, Z(kPromptTop));
  const int inputTop = Z(kPromptTop) + prompt->height() + Z(10);
  input->setGeometry(Z(16), inputTop, width - Z(32), Z(24));
  const int buttonsTop = inputTop + input->height() + Z(14);
  dialog.setFixedSize(width, buttonsTop + Z(kButtonHeight) + Z(14));
  dialog.PlaceButtons(buttonsTop);
  // A negative coordinate leaves the dialog wherever Qt places it; otherwise it is kept wholly on
  // screen.
  if (topLeft.x() >= 0 && topLeft.y() >= 0) dialog.move(OnScreen(topLeft, dialog.size()));
  input->setFocus();

  // The scope lasts until the function returns.
  const net::EventNesting::Scope nested;
  // Cancel, the close box and rejection all give an empty string, the same as an empty answer.
  if (dialog.exec() != kYes) return {};
  return input->text();
}

// A single OK button with black text under the fixed message title.
void ShowMessageBox(const QString& text, bool english, QWidget* parent) {
  XPBox(text, QString::fromLatin1(kMessageTitle), kButtonsOk, Qt::black, english, parent);
}

// Setting an empty function removes the hook, so real dialogs show again.
void SetXPBoxHook(XPBoxHook hook) { BoxHook() = std::move(hook); }

void SetInputBoxHook(InputBoxHook hook) { InputHook() = std::move(hook); }

}  // namespace zokdorv
