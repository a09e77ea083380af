// The direct-play panel: its controls and texts in both languages, its signals, and the prepared
// chat lines of the menu bar.
#include <QGroupBox>
#include <QMenuBar>
#include <QSignalSpy>
#include <QtTest>

#include "config/PreparedMessages.h"
#include "config/Texts.h"
#include "ui/MainMenus.h"
#include "ui/NetworkPanel.h"
#include "ui/UiGeometry.h"

using namespace zokdorv;
using zokdorv::ui::MainMenus;
using zokdorv::ui::NetworkPanel;

namespace {

// What a control shows: a frame's title, a label's or button's text, an item's caption.
QString Shown(const QObject* control, const QString& property) {
  // A group box's caption is read through title(); any other control is read through the Qt
  // property named by `property`, such as "text" or "toolTip", by the meta-object system.
  if (property == QLatin1String("title")) return qobject_cast<const QGroupBox*>(control)->title();
  return control->property(property.toLatin1().constData()).toString();
}

// Separators are skipped, so the list holds only the action captions in menu order.
QStringList Captions(const QMenu* menu) {
  QStringList captions;
  for (const QAction* action : menu->actions())
    if (!action->isSeparator()) captions << action->text();
  return captions;
}

// The longest instruction text the session writes, the server's, in the given language.
QString ServerInstructions(bool english) {
  // The pieces are joined in the order the session writes them: the wait text, the server role,
  // ".\n", the addresses text, a blank line and the waiting text.
  return Text(TextId::WaitUntilConnected, english) + Text(TextId::RoleServer, english) +
         QStringLiteral(".\n") + Text(TextId::ServerUsesAddresses, english) + QStringLiteral("\n\n") +
         Text(TextId::WaitingEllipsis, english);
}

// The centre of a row in viewport coordinates, where the mouse tests press.
QPoint RowCentre(QListWidget* list, int row) { return list->visualItemRect(list->item(row)).center(); }

}  // namespace

// Each slot builds its own parent widget and panel, or menu bar and menus, on the stack, so
// nothing carries over from one test to the next.
class NetworkPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void everyControlIsThereByItsName_data();
  void everyControlIsThereByItsName();
  void startsAsTheSetupDialog();
  void textsFollowTheLanguage_data();
  void textsFollowTheLanguage();
  void nothingIsClippedInEitherLanguage_data();
  void nothingIsClippedInEitherLanguage();
  void typeLabelClickIsReported();
  void addressDoubleClickIsReported_data();
  void addressDoubleClickIsReported();
  void hostListKeepsTheSessionsOrder();
  void rightPressKeepsTheSelectionAndAsksForTheMenu();
  void leftPressIsReportedAfterTheSelection();
  void preparedLinesInBothMenus();
  void networkCommandsAreOffered();
  void findExternalIpQuestionTakesTheServiceByMarker();
};

// Each object name is its own data row, so a missing control names itself in the failure.
void NetworkPanelTest::everyControlIsThereByItsName_data() {
  QTest::addColumn<QString>("name");
  for (const char* name :
       {"Label10", "Label7", "Label8", "Frame3", "Label9", "Chater", "TPL", "Check1", "Frame4", "Label5", "txtIP",
        "txtPort", "Frame11", "Check2", "Label16", "txtport2", "Command5", "Frame7", "Extl", "IPext", "Intl",
        "IPint", "Frame8", "portek", "Frame9", "Otherl", "IPot", "Frame10", "listHosts", "Label12",
        "cmdServerApproves", "menumain", "setas0", "setas4", "menuDisconnect"})
    QTest::newRow(name) << QString::fromLatin1(name);
}

// findChild searches all descendants, so controls nested inside frames are found too; the panel
// never needs to be shown for this.
void NetworkPanelTest::everyControlIsThereByItsName() {
  QFETCH(QString, name);
  QWidget window;
  NetworkPanel panel(&window);
  QVERIFY2(panel.findChild<QObject*>(name) != nullptr, qPrintable(name));
}

// The panel starts hidden; once shown with its window it is in the set-up state.
void NetworkPanelTest::startsAsTheSetupDialog() {
  QWidget window;
  window.resize(600, 400);
  NetworkPanel panel(&window);
  QVERIFY(panel.isHidden());
  panel.show();
  window.show();
  // The set-up state: explanation and dialog; the client's address frame until the server box is ticked.
  QVERIFY(panel.Explanation()->isVisible());
  QVERIFY(panel.SetupDialog()->isVisible());
  QVERIFY(panel.ClientFrame()->isVisible());
  // The static_casts give the initializer list a single element type, QWidget*.
  for (QWidget* hidden : {static_cast<QWidget*>(panel.Instructions()), static_cast<QWidget*>(panel.Progress()),
                          panel.AddressFrame(), panel.PortFrame(), panel.OtherFrame(), panel.LobbyFrame(),
                          panel.ServerPortFrame()})
    QVERIFY2(!hidden->isVisible(), qPrintable(hidden->objectName()));
  QCOMPARE(panel.TypeLabel()->text(), QStringLiteral("H"));
  QCOMPARE(panel.NameEdit()->maxLength(), 12);
  QVERIFY(panel.AutomaticCheck()->isChecked());
  QVERIFY(!panel.ServerCheck()->isChecked());
  // Each of the four address labels starts with the same placeholder text.
  for (QLabel* address : {panel.ExternalIp(), panel.InternalIp(), panel.PortShown(), panel.OtherIps()})
    QCOMPARE(address->text(), QStringLiteral("uknown"));
  // The panel takes the fixed overlay geometry from UiGeometry.
  QCOMPARE(panel.geometry(), zokdorv::ui::Geometry::kOverlay);
}

void NetworkPanelTest::textsFollowTheLanguage_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("property");
  QTest::addColumn<QString>("english");
  QTest::addColumn<QString>("croatian");
  // The row name is the object name and property, for example "Label10 text"; the texts are read
  // as UTF-8 so that Croatian letters such as č and š come through.
  auto row = [](const char* name, const char* property, const char* english, const char* croatian) {
    QTest::newRow((QByteArray(name) + ' ' + property).constData())
        << QString::fromLatin1(name) << QString::fromLatin1(property) << QString::fromUtf8(english)
        << QString::fromUtf8(croatian);
  };
  row("Label10", "text",
      "Network mode runs over TCP/IP protocol (LAN, Internet). You have to select one computer as a server and "
      "the other as a client. On the clients side you should specify server's address and the port.",
      "Mrežno igranje je preko TCP/IP protokola (LAN, Internet). Morate izabrati jedno računalo kao server a "
      "ostala kao klijente. Na strani klijenta unesite serverovu adresu i broj porta.");
  row("Frame3", "title", "Select the server or the client:", "Izaberite server ili klijent:");
  row("Label9", "text", "Your name:", "Vaše ime:");
  row("Check1", "text", "This computer is the server", "Ovo računalo je server");
  row("Frame4", "title", "Server's address and the port:", "Serverova adresa i port:");
  row("Label5", "text", "Address:", "Adresa:");
  row("Frame11", "title", "Define a port:", "Definirajte port:");
  row("Check2", "text", "Automatically", "Automatski");
  row("Label16", "text", "Port: ", "Port: ");
  row("Extl", "text", "EXTERNAL IP:", "VANJSKA IP:");
  row("Intl", "text", "INTERNAL IP:", "UNUTARNJA IP:");
  row("Frame8ca", "text", "PORT:", "PORT:");
  row("Otherl", "text", "OTHER IPs:", "OSTALE IPs:");
  // The three copyable labels share one tooltip in each language.
  row("IPext", "toolTip", "Double click to copy to clipboard.", "Dvoklik za kopiranje.");
  row("IPint", "toolTip", "Double click to copy to clipboard.", "Dvoklik za kopiranje.");
  row("portek", "toolTip", "Double click to copy to clipboard.", "Dvoklik za kopiranje.");
  row("Frame10", "title", "Choose the playing order:", "Izaberite red igranja:");
  row("Label12", "text",
      "Select player with left mouse button and choose his/her order by right mouse button. You are waiting "
      "for other players.",
      "Izaberite igrača lijevom tipkom miša i njegov raspored desnom tipkom miša. Čekate druge igrače.");
  row("Command5", "text", "OK", "OK");
  row("cmdServerApproves", "text", "OK", "OK");
  row("setas0", "text", "Set as first", "Postavi kao prvog");
  row("setas1", "text", "Set as second", "Postavi kao drugog");
  row("setas2", "text", "Set as third", "Postavi kao trećeg");
  row("setas3", "text", "Set as fourth", "Postavi kao četvrtog");
  row("setas4", "text", "Set as fifth", "Postavi kao petog");
  row("menuDisconnect", "text", "Disconnect", "Odspoji");
}

void NetworkPanelTest::textsFollowTheLanguage() {
  QFETCH(QString, name);
  QFETCH(QString, property);
  QFETCH(QString, english);
  QFETCH(QString, croatian);
  QWidget window;
  NetworkPanel panel(&window);
  const QObject* control = panel.findChild<QObject*>(name);
  QVERIFY(control);
  QCOMPARE(Shown(control, property), english);
  // Switching to Croatian and back shows that ApplyLanguage rewrites every text each time, not
  // only on construction.
  panel.ApplyLanguage(false);
  QCOMPARE(Shown(control, property), croatian);
  panel.ApplyLanguage(true);
  QCOMPARE(Shown(control, property), english);
}

void NetworkPanelTest::nothingIsClippedInEitherLanguage_data() {
  QTest::addColumn<bool>("english");
  QTest::newRow("English") << true;
  QTest::newRow("Croatian") << false;
}

// The panel's changing labels are filled with long values first: the server instructions, four
// other addresses, the widest dotted address and a five-digit port.
void NetworkPanelTest::nothingIsClippedInEitherLanguage() {
  QFETCH(bool, english);
  QWidget window;
  NetworkPanel panel(&window);
  panel.ApplyLanguage(english);
  panel.Instructions()->setText(ServerInstructions(english));
  panel.Progress()->setText(QString::number(12) + Text(TextId::SecondsMax, english));
  panel.OtherIps()->setText(QStringLiteral("127.0.0.5\n172.17.0.1\n192.168.56.1\n169.254.10.10"));
  panel.ExternalIp()->setText(QStringLiteral("255.255.255.255"));
  panel.InternalIp()->setText(QStringLiteral("192.168.100.200"));
  panel.PortShown()->setText(QStringLiteral("65535"));

  const QRect inside = panel.rect();
  for (QWidget* control : panel.findChildren<QWidget*>()) {
    // Menus are popups whose geometry is not placed in the panel, and a widget without a parent
    // widget has no frame to be checked against.
    if (qobject_cast<QMenu*>(control) || !control->parentWidget()) continue;
    const QString name = control->objectName();
    // Every control lies inside its frame, every frame inside the panel.
    QVERIFY2(control->parentWidget()->rect().contains(control->geometry()), qPrintable(name));
    QVERIFY2(inside.contains(QRect(control->mapTo(&panel, QPoint(0, 0)), control->size())), qPrintable(name));
    if (auto* label = qobject_cast<QLabel*>(control)) {
      // Word-wrapped labels are judged by the height their text needs at their width; single-line
      // labels and check boxes by their hinted width.
      if (label->wordWrap())
        QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(name));
      else
        QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(name));
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
      QVERIFY2(check->sizeHint().width() <= check->width(), qPrintable(name));
    } else if (auto* frame = qobject_cast<QGroupBox*>(control)) {
      // For a 200 px frame this leaves 176 px for the title.
      const int titleRoom = frame->width() - 24;  // the title sits 8 px in, with its padding
      QVERIFY2(QFontMetrics(frame->font()).horizontalAdvance(frame->title()) <= titleRoom, qPrintable(name));
    }
  }
}

void NetworkPanelTest::typeLabelClickIsReported() {
  QWidget window;
  NetworkPanel panel(&window);
  QSignalSpy clicked(&panel, &NetworkPanel::typeClicked);
  // One click on the type label emits typeClicked exactly once.
  QTest::mouseClick(panel.TypeLabel(), Qt::LeftButton);
  QCOMPARE(clicked.count(), 1);
}

void NetworkPanelTest::addressDoubleClickIsReported_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("external") << QStringLiteral("IPext");
  QTest::newRow("internal") << QStringLiteral("IPint");
  QTest::newRow("port") << QStringLiteral("portek");
}

void NetworkPanelTest::addressDoubleClickIsReported() {
  QFETCH(QString, name);
  QWidget window;
  NetworkPanel panel(&window);
  auto* label = panel.findChild<QLabel*>(name);
  QVERIFY(label);
  QSignalSpy doubleClicked(&panel, &NetworkPanel::addressDoubleClicked);
  // A single click emits nothing; the double click emits exactly one signal, carrying the clicked
  // label so that a receiver can tell the three labels apart.
  QTest::mouseClick(label, Qt::LeftButton);
  QCOMPARE(doubleClicked.count(), 0);
  QTest::mouseDClick(label, Qt::LeftButton);
  QCOMPARE(doubleClicked.count(), 1);
  QCOMPARE(doubleClicked.at(0).at(0).value<QLabel*>(), label);
}

// Rows keep the order they were added in; the list does not sort them.
void NetworkPanelTest::hostListKeepsTheSessionsOrder() {
  QWidget window;
  NetworkPanel panel(&window);
  const QStringList rows{QStringLiteral("server:50123 HPlayer0042"), QStringLiteral("192.168.1.20 CAna"),
                         QStringLiteral("127.0.0.7 HBo")};
  panel.HostList()->addItems(rows);
  QStringList shown;
  for (int r = 0; r < panel.HostList()->count(); ++r) shown << panel.HostList()->item(r)->text();
  QCOMPARE(shown, rows);
}

// A shown panel with its lobby frame, for the host-list mouse tests.
struct ShownLobby {
  // The window is declared first so that it is built before the panel and destroyed after it; the
  // other way round, the window would delete its child panel and the member's destructor would
  // then run a second time.
  QWidget window;
  NetworkPanel panel{&window};
  ShownLobby() {
    // The window is shown so that mouse events reach the list's viewport and the row rectangles
    // are laid out.
    window.resize(600, 400);
    panel.LobbyFrame()->show();
    panel.show();
    window.show();
  }
};

void NetworkPanelTest::rightPressKeepsTheSelectionAndAsksForTheMenu() {
  ShownLobby lobby;
  NetworkPanel& panel = lobby.panel;
  QListWidget* list = panel.HostList();
  list->addItems({QStringLiteral("server:50123 HPlayer0042"), QStringLiteral("192.168.1.20 CAna"),
                  QStringLiteral("127.0.0.7 HBo")});

  // The menu acts on the row chosen with the left button, whichever row the right press hits;
  // with no row chosen, none is.
  QStringList order;
  // -2 tells "the signal never came" apart from -1, "no row selected".
  int selectedAtPress = -2;
  connect(&panel, &NetworkPanel::hostListPressed, this, [&](Qt::MouseButton button) {
    if (button != Qt::RightButton) return;
    order << QStringLiteral("pressed");
    // The selection is read when the press is reported, which shows that the right press has not
    // changed it.
    selectedAtPress = list->selectedItems().isEmpty() ? -1 : list->row(list->selectedItems().first());
  });
  QPoint menuAt;
  connect(&panel, &NetworkPanel::hostListMenuRequested, this, [&](const QPoint& at) {
    order << QStringLiteral("menu");
    menuAt = at;
  });
  // Cases {2,0} and {0,2} point below and above the chosen row, {1,1} at the chosen row itself and
  // {-1,1} at a row with none chosen.
  const struct {
    int chosen;  // -1: none
    int pointed;
  } cases[] = {{2, 0}, {0, 2}, {1, 1}, {-1, 1}};
  for (const auto& c : cases) {
    // The selection is cleared first so that no case inherits the row chosen by the one before.
    list->clearSelection();
    if (c.chosen >= 0) QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, c.chosen));
    order.clear();
    const QPoint pointed = RowCentre(list, c.pointed);
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, pointed);
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, pointed);

    // Each right press and release gives one press report and then one menu request, in that
    // order.
    QCOMPARE(order, (QStringList{QStringLiteral("pressed"), QStringLiteral("menu")}));
    QCOMPARE(selectedAtPress, c.chosen);
    QCOMPARE(list->selectedItems().size(), c.chosen >= 0 ? 1 : 0);
    if (c.chosen >= 0) QCOMPARE(list->row(list->selectedItems().first()), c.chosen);
    // The menu opens at the global position of the pressed spot, not at the chosen row.
    QCOMPARE(menuAt, list->viewport()->mapToGlobal(pointed));
  }
}

void NetworkPanelTest::leftPressIsReportedAfterTheSelection() {
  ShownLobby lobby;
  NetworkPanel& panel = lobby.panel;
  QListWidget* list = panel.HostList();
  list->addItems({QStringLiteral("server:50123 HPlayer0042"), QStringLiteral("192.168.1.20 CAna")});
  int selectedAtPress = -1;
  connect(&panel, &NetworkPanel::hostListPressed, this, [&](Qt::MouseButton button) {
    QCOMPARE(button, Qt::LeftButton);
    // The selection is read inside the handler, so row 1 shows that the row was selected before
    // the press was reported.
    selectedAtPress = list->row(list->selectedItems().value(0));
  });
  QSignalSpy menu(&panel, &NetworkPanel::hostListMenuRequested);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 1));
  QCOMPARE(selectedAtPress, 1);
  // A left click asks for no menu.
  QCOMPARE(menu.count(), 0);
}

void NetworkPanelTest::preparedLinesInBothMenus() {
  QMenuBar bar;
  MainMenus menus;
  menus.Build(&bar);
  menus.ApplyLanguage(true);
  // Each submenu lists its prepared lines in their own order.
  QCOMPARE(Captions(menus.sendEnglish), PreparedEnglish());
  QCOMPARE(Captions(menus.sendCroatian), PreparedCroatian());
  // The English set has 12 lines and the Croatian set 10, so an index in one menu does not match
  // the other.
  QCOMPARE(PreparedEnglish().size(), 12);
  QCOMPARE(PreparedCroatian().size(), 10);
  // The two menus are not parallel.
  QCOMPARE(menus.smsEnglish[7]->text(), QStringLiteral("Are you there?"));
  QCOMPARE(menus.smsCroatian[7]->text(), QStringLiteral("Čestitam na pobjedi."));
  QCOMPARE(menus.smsEnglish[0]->text(), QStringLiteral("What Dorv type do you want to play now?"));
  QCOMPARE(menus.smsEnglish[11]->text(), QStringLiteral("Do you speak English?"));
  QCOMPARE(menus.smsCroatian[9]->text(), QStringLiteral("Koliko je igrača definirano?"));
  // Every action of a submenu carries its menu's object name.
  QCOMPARE(menus.smsEnglish[5]->objectName(), QStringLiteral("smsEnglish"));
  QCOMPARE(menus.smsCroatian[5]->objectName(), QStringLiteral("smsCroatian"));

  // The captions do not follow the interface language; the submenus' titles do.
  menus.ApplyLanguage(false);
  QCOMPARE(Captions(menus.sendEnglish), PreparedEnglish());
  QCOMPARE(Captions(menus.sendCroatian), PreparedCroatian());
  QCOMPARE(menus.sendEnglish->title(), QStringLiteral("Pošalji poruku na engleskom"));
  menus.ApplyLanguage(true);
  QCOMPARE(Captions(menus.sendCroatian), PreparedCroatian());
  QCOMPARE(menus.sendCroatian->title(), QStringLiteral("Send message in Croatian"));
}

void NetworkPanelTest::networkCommandsAreOffered() {
  QMenuBar bar;
  MainMenus menus;
  // Freshly built menus, before any language is applied.
  menus.Build(&bar);
  QVERIFY(menus.sendEnglish->isEnabled());
  QVERIFY(menus.sendCroatian->isEnabled());
  QVERIFY(menus.networkPlay->isEnabled() && menus.networkPlay->isCheckable());
  QVERIFY(!menus.networkPlay->isChecked());
  QVERIFY(menus.findExternalIp->isEnabled());
  QVERIFY(menus.showIpInChat->isEnabled() && menus.showIpInChat->isCheckable());
  // tryUpnp starts checked, unlike networkPlay.
  QVERIFY(menus.tryUpnp->isEnabled() && menus.tryUpnp->isCheckable() && menus.tryUpnp->isChecked());
  // Still waiting for its session.
  QVERIFY(!menus.gameServer->isEnabled());
}

void NetworkPanelTest::findExternalIpQuestionTakesTheServiceByMarker() {
  // A service name holding "%1" must come through as typed.
  const QString service = QStringLiteral("what%1is-my-address");
  // The marker appears exactly once in each language, so replace() puts the service name in one
  // place; the sentences around it show the name arrived unchanged, "%1" included.
  for (bool english : {true, false}) {
    QString question = Text(TextId::FindExternalIpQuestion, english);
    QCOMPARE(question.count(QLatin1String(kServiceMarker)), 1);
    question.replace(QLatin1String(kServiceMarker), service);
    QVERIFY(question.contains(QStringLiteral("such as what%1is-my-address. I am")) ||
            question.contains(QStringLiteral("poput what%1is-my-address. To nije")));
  }
  // The start of the English text and the end of the Croatian one pin which language each is.
  QVERIFY(Text(TextId::FindExternalIpQuestion, true).startsWith(QStringLiteral("If Zok Dorv fails")));
  QVERIFY(Text(TextId::FindExternalIpQuestion, false).endsWith(QStringLiteral("Želite li otići odmah na taj sajt?")));
}

QTEST_MAIN(NetworkPanelTest)
#include "NetworkPanelTest.moc"
