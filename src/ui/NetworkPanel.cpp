// Layout and texts of the direct-play panel.
#include "ui/NetworkPanel.h"

#include <QMouseEvent>

#include <functional>

#include "config/Texts.h"
#include "engine/Fields.h"
#include "ui/ClickableLabel.h"
#include "ui/FramingFreeInput.h"
#include "ui/Gradient.h"
#include "ui/UiGeometry.h"

namespace zokdorv::ui {
namespace {

using G = Geometry;

// Reports each mouse press once the list has moved its selection. Only the left button selects:
// the host menu of a right press acts on the row chosen before, wherever the mouse points.
class HostListWidget : public QListWidget {
 public:
  using QListWidget::QListWidget;
  // Set by the panel to forward presses. While it is empty, presses only move the selection.
  std::function<void(QMouseEvent*)> pressed;

 protected:
  // A right press skips the base handler, so neither the selection nor the current row changes.
  // Any other button goes through it first, so the selection already follows the click when
  // pressed runs. The callback then runs for every button.
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::RightButton) QListWidget::mousePressEvent(event);
    if (pressed) pressed(event);
  }
};

// Changes only the WindowText role on a copy of the palette; all other roles are kept.
void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

// Like Edit, Check and MakeOkButton, this creates a child owned by parent, names it from a Latin-1
// string, places it at box and gives it the sheet font.
QLabel* Label(QWidget* parent, const char* name, const QRect& box, bool bold = false) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->setGeometry(box);
  label->setFont(SheetFont(bold));
  return label;
}

QLineEdit* Edit(QWidget* parent, const char* name, const QRect& box) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setGeometry(box);
  edit->setFont(SheetFont());
  return edit;
}

QCheckBox* Check(QWidget* parent, const char* name, const QRect& box) {
  auto* check = new QCheckBox(parent);
  check->setObjectName(QLatin1String(name));
  check->setGeometry(box);
  check->setFont(SheetFont());
  return check;
}

// The caption is always the English OK text. ApplyLanguage does not touch these buttons, so they
// read the same in both languages.
QPushButton* MakeOkButton(QWidget* parent, const char* name, const QRect& box) {
  auto* button = new QPushButton(Text(TextId::Ok, true), parent);
  button->setObjectName(QLatin1String(name));
  button->setGeometry(box);
  button->setFont(SheetFont(true));
  return button;
}

// Builds one rule, for example "QFrame#Frame7 { border: ... }". Selecting by object name keeps the
// border off the child labels: QLabel derives from QFrame, so a bare QFrame selector would frame
// every label too.
QString Border(const QString& selector) {
  return selector + QStringLiteral(" { border: 1px solid %1; border-radius: 3px; background: transparent; }")
                        .arg(Colours::kFrameBorder.name());
}

// A frame with a bold caption in its top border; its contents keep their own fonts.
QGroupBox* TitledFrame(QWidget* parent, const char* name, const QRect& box) {
  auto* frame = new QGroupBox(parent);
  frame->setObjectName(QLatin1String(name));
  frame->setGeometry(box);
  frame->setFont(SheetFont(true));
  // The id selector also keeps the border and title rules off group boxes nested inside, such as
  // the port frames inside the set-up dialog.
  const QString id = QStringLiteral("QGroupBox#") + QLatin1String(name);
  // margin-top leaves room above the border for the caption, which is placed 8 pixels in from the
  // left within that margin.
  frame->setStyleSheet(
      id + QStringLiteral(" { border: 1px solid %1; border-radius: 3px; margin-top: 6px; }").arg(Colours::kFrameBorder.name()) +
      id + QStringLiteral("::title { subcontrol-origin: margin; left: 8px; padding: 0 2px; }"));
  return frame;
}

// A plain bordered box holding address captions and texts.
QFrame* Box(QWidget* parent, const char* name, const QRect& box) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QLatin1String(name));
  frame->setGeometry(box);
  frame->setStyleSheet(Border(QStringLiteral("QFrame#") + QLatin1String(name)));
  return frame;
}

QLabel* AddressText(QWidget* parent, const char* name, const QRect& box) {
  // Address texts are bold and start as the unknown-address text. No text interaction means a
  // double click selects nothing, so it only leads to addressDoubleClicked.
  QLabel* label = Label(parent, name, box, true);
  label->setText(Text(TextId::UnknownAddress, true));
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  return label;
}

}  // namespace

// ApplyLanguage dereferences every widget and menu action, so it must run after all the Build
// steps and the menu. The panel starts in English and hidden.
NetworkPanel::NetworkPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Picture5"));
  setGeometry(G::kOverlay);
  SetGradientBackground(this, Colours::kOverlayGradient);
  setFont(SheetFont());

  BuildTexts();
  BuildSetupDialog();
  BuildAddressFrames();
  BuildLobby();

  hostMenu_ = new QMenu(this);
  hostMenu_->setObjectName(QStringLiteral("menumain"));
  // Creates one action per setAs_ slot, named setas0 upward. Their empty texts are filled in by
  // ApplyLanguage.
  for (std::size_t k = 0; k < setAs_.size(); ++k) {
    setAs_[k] = hostMenu_->addAction(QString());
    setAs_[k]->setObjectName(QStringLiteral("setas%1").arg(k));
  }
  hostMenu_->addSeparator();
  disconnect_ = hostMenu_->addAction(QString());
  disconnect_->setObjectName(QStringLiteral("menuDisconnect"));

  ApplyLanguage(true);
  hide();
}

void NetworkPanel::BuildTexts() {
  // Explanation and instructions share one rectangle. Only the explanation shows at first, because
  // the instructions are hidden below.
  explanation_ = Label(this, "Label10", G::kNetworkText);
  instructions_ = Label(this, "Label7", G::kNetworkText);
  for (QLabel* text : {explanation_, instructions_}) {
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetTextColour(text, Colours::kHelpText);
  }
  progress_ = Label(this, "Label8", G::kNetworkProgress, true);
  SetTextColour(progress_, Colours::kStatusText);
  instructions_->hide();
  progress_->hide();
}

void NetworkPanel::BuildSetupDialog() {
  setup_ = TitledFrame(this, "Frame3", G::kSetupDialog);

  nameCaption_ = Label(setup_, "Label9", G::kSetupNameCaption);
  name_ = Edit(setup_, "Chater", G::kSetupName);
  // Overrides the sheet font that Edit set with the bold one.
  name_->setMaxLength(kNameLength);
  KeepFramingOut(name_);
  name_->setFont(SheetFont(true));

  // Bordered like the players frame's type labels, so it reads as the same kind of switch.
  type_ = new ClickableLabel(QStringLiteral("H"), setup_);
  type_->setObjectName(QStringLiteral("TPL"));
  type_->setGeometry(G::kSetupType);
  type_->setAlignment(Qt::AlignCenter);
  type_->setFont(SheetFont(true));
  type_->setFrameShape(QFrame::Box);
  // Auto-fill makes the Window colour paint the label's background.
  type_->setAutoFillBackground(true);
  QPalette palette = type_->palette();
  palette.setColor(QPalette::Window, Colours::kTypeLabel);
  palette.setColor(QPalette::WindowText, Qt::black);
  type_->setPalette(palette);
  type_->setCursor(Qt::PointingHandCursor);
  // Only a left click emits typeClicked; other buttons and any modifiers are ignored.
  connect(type_, &ClickableLabel::clicked, this, [this](Qt::MouseButton button, Qt::KeyboardModifiers) {
    if (button == Qt::LeftButton) emit typeClicked();
  });

  server_ = Check(setup_, "Check1", G::kSetupServerCheck);

  // The client's and the server's port choices share one place; one of them shows at a time.
  clientFrame_ = TitledFrame(setup_, "Frame4", G::kSetupPortFrames);
  addressCaption_ = Label(clientFrame_, "Label5", G::kSetupAddressCaption);
  address_ = Edit(clientFrame_, "txtIP", G::kSetupAddress);
  port_ = Edit(clientFrame_, "txtPort", G::kSetupPort);

  serverPortFrame_ = TitledFrame(setup_, "Frame11", G::kSetupPortFrames);
  automatic_ = Check(serverPortFrame_, "Check2", G::kSetupAutomatic);
  // Ticked at first, so the port caption and edit start hidden.
  automatic_->setChecked(true);
  portCaption_ = Label(serverPortFrame_, "Label16", G::kSetupPortCaption);
  serverPort_ = Edit(serverPortFrame_, "txtport2", G::kSetupServerPort);
  portCaption_->hide();
  serverPort_->hide();
  serverPortFrame_->hide();

  setupOk_ = MakeOkButton(setup_, "Command5", G::kSetupOk);
}

void NetworkPanel::BuildAddressFrames() {
  // row takes top first, then left and width, and passes them to TwipRect as left, top and width
  // with the shared address height.
  auto row = [](int top, int left, int width) { return TwipRect(left, top, width, G::kAddressHeight); };

  addressFrame_ = Box(this, "Frame7", G::kAddressFrame);
  // Each caption and its text share a top, so they line up on one row.
  externalCaption_ = Label(addressFrame_, "Extl", row(G::kAddressFirstTop, G::kAddressCaptionLeft, G::kAddressCaptionWidth), true);
  externalIp_ = AddressText(addressFrame_, "IPext", row(G::kAddressFirstTop, G::kAddressLeft, G::kAddressWidth));
  internalCaption_ = Label(addressFrame_, "Intl", row(G::kAddressSecondTop, G::kAddressCaptionLeft, G::kAddressCaptionWidth), true);
  internalIp_ = AddressText(addressFrame_, "IPint", row(G::kAddressSecondTop, G::kAddressLeft, G::kAddressWidth));

  portFrame_ = Box(this, "Frame8", G::kPortFrame);
  portFrameCaption_ = Label(portFrame_, "Frame8ca", G::kPortCaption, true);
  portShown_ = AddressText(portFrame_, "portek", G::kPortShown);

  otherFrame_ = Box(this, "Frame9", G::kOtherFrame);
  otherCaption_ = Label(otherFrame_, "Otherl", row(G::kAddressFirstTop, G::kAddressCaptionLeft, G::kAddressCaptionWidth), true);
  // The other addresses get a rectangle of their own, aligned to the top and wrapped so several
  // lines fit.
  otherIps_ = AddressText(otherFrame_, "IPot", G::kOtherAddresses);
  otherIps_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  otherIps_->setWordWrap(true);

  // Only these three labels get the filter, so a double click on the other addresses emits
  // nothing.
  for (QLabel* copied : {externalIp_, internalIp_, portShown_}) copied->installEventFilter(this);
  for (QWidget* frame : {addressFrame_, portFrame_, otherFrame_}) frame->hide();
}

void NetworkPanel::BuildLobby() {
  lobby_ = TitledFrame(this, "Frame10", G::kLobbyFrame);

  auto* hosts = new HostListWidget(lobby_);
  hosts->setObjectName(QStringLiteral("listHosts"));
  hosts->setGeometry(G::kHostList);
  hosts->setFont(SheetFont());
  // No sorting, so rows keep the order the session inserts them.
  hosts->setSortingEnabled(false);
  hosts->setSelectionMode(QAbstractItemView::SingleSelection);
  // The host menu opens from the press itself; no second menu from the window behind.
  hosts->setContextMenuPolicy(Qt::PreventContextMenu);
  // Every press reaches HostListPress after the list has handled it.
  hosts->pressed = [this](QMouseEvent* event) { HostListPress(event); };
  hosts_ = hosts;

  lobbyHint_ = Label(lobby_, "Label12", G::kLobbyHint);
  lobbyHint_->setWordWrap(true);
  lobbyHint_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetTextColour(lobbyHint_, Colours::kHelpText);

  approve_ = MakeOkButton(lobby_, "cmdServerApproves", G::kLobbyOk);
  lobby_->hide();
}

QLabel* NetworkPanel::TypeLabel() const { return type_; }

void NetworkPanel::HostListPress(QMouseEvent* event) {
  // hostListPressed is emitted for every button. A right press then also requests the menu at the
  // rounded global screen position.
  emit hostListPressed(event->button());
  if (event->button() == Qt::RightButton) emit hostListMenuRequested(event->globalPosition().toPoint());
}

// The filter is installed only on the three address labels, so the cast succeeds for them. A
// double click is consumed by returning true; every other event goes on to the default handling.
bool NetworkPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (auto* label = qobject_cast<QLabel*>(watched)) {
      emit addressDoubleClicked(label);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void NetworkPanel::ApplyLanguage(bool english) {
  using T = TextId;
  auto text = [english](T id) { return Text(id, english); };

  explanation_->setText(text(T::NetworkHint));
  setup_->setTitle(text(T::ServerOrClient));
  nameCaption_->setText(text(T::YourName));
  server_->setText(text(T::ThisIsServer));
  clientFrame_->setTitle(text(T::ServerAddressAndPort));
  addressCaption_->setText(text(T::Address));
  serverPortFrame_->setTitle(text(T::DefinePort));
  automatic_->setText(text(T::Automatically));
  portCaption_->setText(text(T::PortLabel));

  externalCaption_->setText(text(T::ExternalIp));
  internalCaption_->setText(text(T::InternalIp));
  portFrameCaption_->setText(text(T::PortCaption));
  otherCaption_->setText(text(T::OtherIps));
  // All three labels get the same tooltip text.
  for (QLabel* copied : {externalIp_, internalIp_, portShown_}) copied->setToolTip(text(T::TipExternalIp));

  lobby_->setTitle(text(T::PlayingOrder));
  lobbyHint_->setText(text(T::LobbyHint));

  // Each action's text id comes from SetAsFirst and its index k through Offset, in the order the
  // actions were added.
  for (std::size_t k = 0; k < setAs_.size(); ++k) setAs_[k]->setText(text(Offset(T::SetAsFirst, static_cast<int>(k))));
  disconnect_->setText(text(T::Disconnect));
}

}  // namespace zokdorv::ui
