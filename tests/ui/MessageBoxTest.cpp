// Message and input boxes: button sets in both languages, answers, the 12-character limit, Esc.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

#include "ui/MessageBox.h"

using namespace zokdorv;

// Registering XPResult with the meta-type system lets it be a data column fetched by QFETCH.
Q_DECLARE_METATYPE(zokdorv::XPResult)

namespace {

// Runs `act` on the modal dialog as soon as it is shown; the box's exec() is the loop that runs it.
void WhenShown(std::function<void(QWidget*)> act) {
  // The box's exec() starts only after WhenShown returns, so a timer parented to qApp polls every
  // 5 ms until the dialog appears.
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
    QWidget* dialog = QApplication::activeModalWidget();
    // Until a visible modal dialog exists, each tick does nothing and polling goes on.
    if (!dialog || !dialog->isVisible()) return;
    // The timer is stopped before act runs, so act runs once even if it lets the event loop tick
    // again; deleteLater frees the timer after this slot returns.
    poll->deleteLater();
    poll->stop();
    act(dialog);
  });
  poll->start(5);
}

// Buttons from left to right.
QList<QPushButton*> Buttons(QWidget* dialog) {
  // findChildren gives no left-to-right guarantee, so the buttons are sorted by x; index 0 is then
  // the leftmost button on screen.
  QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
  std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
  return buttons;
}

QStringList Captions(QWidget* dialog) {
  QStringList captions;
  for (QPushButton* b : Buttons(dialog)) captions << b->text();
  return captions;
}

}  // namespace

class MessageBoxTest : public QObject {
  Q_OBJECT

 private slots:
  // Set 0 is OK, 1 Yes/No and 2 Yes/No/Cancel; only the two-button set changes its captions in
  // Croatian, and an unknown set number falls back to a single OK.
  void buttonSetsAndCaptions_data() {
    QTest::addColumn<int>("buttonSet");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QStringList>("captions");
    QTest::newRow("OK en") << 0 << true << QStringList{"OK"};
    QTest::newRow("OK hr") << 0 << false << QStringList{"OK"};
    QTest::newRow("Yes/No en") << 1 << true << QStringList{"Yes", "No"};
    QTest::newRow("Yes/No hr") << 1 << false << QStringList{"Da", "Ne"};
    QTest::newRow("Yes/No/Cancel en") << 2 << true << QStringList{"Yes", "No", "Cancel"};
    QTest::newRow("Yes/No/Cancel hr") << 2 << false << QStringList{"Yes", "No", "Cancel"};
    QTest::newRow("unknown set") << 9 << true << QStringList{"OK"};
  }

  void buttonSetsAndCaptions() {
    QFETCH(int, buttonSet);
    QFETCH(bool, english);
    QFETCH(QStringList, captions);
    QStringList shown;
    QString title, prompt;
    // gapSpread starts at -1 so that a dialog which never shows fails the range check below.
    int widest = 0, gapSpread = -1;
    WhenShown([&](QWidget* dialog) {
      shown = Captions(dialog);
      title = dialog->windowTitle();
      prompt = dialog->findChild<QLabel*>("prompt")->text();
      widest = dialog->width();
      // Evenly spread: equal gaps at both ends and between the buttons.
      const QList<QPushButton*> buttons = Buttons(dialog);
      // The gaps are the left margin, each space between neighbours and the right margin;
      // geometry().right() is the last pixel column, hence the -1. For buttons at 10..59 and
      // 70..119 in a 130-wide dialog the gaps are 10, 10 and 10, a spread of 0.
      QList<int> gaps{buttons.front()->x()};
      for (int i = 1; i < buttons.size(); ++i) gaps << buttons[i]->x() - buttons[i - 1]->geometry().right() - 1;
      gaps << dialog->width() - buttons.back()->geometry().right() - 1;
      gapSpread = *std::max_element(gaps.begin(), gaps.end()) - *std::min_element(gaps.begin(), gaps.end());
      // Esc closes the box so that XPBox returns and the checks after it run.
      QTest::keyClick(dialog, Qt::Key_Escape);
    });
    XPBox("Start a new game?", kMessageTitle, buttonSet, Qt::black, english);
    QCOMPARE(shown, captions);
    QCOMPARE(title, QString("Zok Dorv"));
    // The prompt label shows the message with two leading spaces.
    QCOMPARE(prompt, QString("  Start a new game?"));
    QVERIFY(widest >= 133);  // 2000 twips
    // The bound equals the number of gaps (buttons + 1), one pixel of difference per gap.
    QVERIFY2(gapSpread >= 0 && gapSpread <= captions.size() + 1, qPrintable(QString::number(gapSpread)));
  }

  void answers_data() {
    QTest::addColumn<int>("buttonSet");
    // a button index, or -1 Esc, -2 Enter, -3 the title bar's close box, -4 closed by the system
    QTest::addColumn<int>("press");
    QTest::addColumn<XPResult>("expected");
    QTest::newRow("OK") << 0 << 0 << XPResult::Yes;
    QTest::newRow("OK box, Enter") << 0 << -2 << XPResult::Yes;
    // Enter in the OK box answers Yes, but Esc gives None, not Yes.
    QTest::newRow("OK box, Esc") << 0 << -1 << XPResult::None;
    QTest::newRow("Yes") << 1 << 0 << XPResult::Yes;
    QTest::newRow("No") << 1 << 1 << XPResult::No;
    QTest::newRow("Yes/No, Esc") << 1 << -1 << XPResult::None;
    QTest::newRow("Yes of three") << 2 << 0 << XPResult::Yes;
    QTest::newRow("No of three") << 2 << 1 << XPResult::No;
    QTest::newRow("Cancel") << 2 << 2 << XPResult::Cancel;
    // Closing the box without a button is no answer, not a Cancel.
    QTest::newRow("Yes/No/Cancel, Esc") << 2 << -1 << XPResult::None;
    QTest::newRow("Yes/No/Cancel, close box") << 2 << -3 << XPResult::None;
    QTest::newRow("Yes/No/Cancel, closed") << 2 << -4 << XPResult::None;
    QTest::newRow("Yes/No, close box") << 1 << -3 << XPResult::None;
  }

  void answers() {
    QFETCH(int, buttonSet);
    QFETCH(int, press);
    QFETCH(XPResult, expected);
    WhenShown([press](QWidget* dialog) {
      // The title bar's close box is hit at 13 px from the right and 11 px down inside the dialog
      // itself; Esc and Enter go to the focused widget when there is one, otherwise to the dialog.
      if (press >= 0)
        QTest::mouseClick(Buttons(dialog).at(press), Qt::LeftButton);
      else if (press == -3)
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(dialog->width() - 13, 11));
      else if (press == -4)
        dialog->close();
      else
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog,
                        press == -1 ? Qt::Key_Escape : Qt::Key_Return);
    });
    // Each press type is checked in the Croatian box with a dark blue message.
    QCOMPARE(XPBox("Question", kMessageTitle, buttonSet, Qt::darkBlue, false), expected);
  }

  void inputBox_data() {
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("finish");  // 0 OK button, 1 Enter, 2 Cancel button, 3 Esc
    QTest::addColumn<QString>("expected");
    QTest::newRow("OK") << true << "Marija" << 0 << "Marija";
    QTest::newRow("Enter") << false << "Ivo" << 1 << "Ivo";
    // The field takes at most 12 characters, so the 13th key typed is dropped.
    QTest::newRow("13th character refused") << true << "ABCDEFGHIJKLM" << 1 << "ABCDEFGHIJKL";
    // Cancel and Esc both give an empty string, whatever was typed.
    QTest::newRow("Cancel") << true << "Marija" << 2 << "";
    QTest::newRow("Esc") << false << "Marija" << 3 << "";
    QTest::newRow("Esc, nothing typed") << true << "" << 3 << "";
  }

  void inputBox() {
    QFETCH(bool, english);
    QFETCH(QString, typed);
    QFETCH(int, finish);
    QFETCH(QString, expected);
    QStringList captions;
    WhenShown([&](QWidget* dialog) {
      captions = Captions(dialog);
      auto* input = dialog->findChild<QLineEdit*>();
      QTest::keyClicks(input, typed);
      switch (finish) {
        // In the input box, button 0 is OK and button 1 the Cancel button in either language.
        case 0: QTest::mouseClick(Buttons(dialog).at(0), Qt::LeftButton); break;
        case 1: QTest::keyClick(input, Qt::Key_Return); break;
        case 2: QTest::mouseClick(Buttons(dialog).at(1), Qt::LeftButton); break;
        default: QTest::keyClick(input, Qt::Key_Escape); break;
      }
    });
    QCOMPARE(InputBoxXP("Your name:", kMessageTitle, QPoint(40, 30), Qt::black, english), expected);
    // The captions were read inside WhenShown, before the box closed.
    QCOMPARE(captions, (QStringList{"OK", english ? "Cancel" : "Odustani"}));
  }

  void pastedTextIsCutToTwelve() {
    WhenShown([](QWidget* dialog) {
      auto* input = dialog->findChild<QLineEdit*>();
      // insert() bypasses typing, yet the limit still cuts the pasted text to its first 12
      // characters, "A name far l".
      input->insert("A name far longer than twelve");
      QTest::keyClick(input, Qt::Key_Return);
    });
    QCOMPARE(InputBoxXP("Name:", kMessageTitle, QPoint(0, 0), Qt::black, true), QString("A name far l"));
  }

  void inputBoxTakesNoFramingCharacters() {
    // Its answers (a nickname, a GameID) go onto the wire, where "|" ends a message.
    WhenShown([](QWidget* dialog) {
      auto* input = dialog->findChild<QLineEdit*>();
      // The typed "|" is refused; the inserted "D|\r\nE" loses its "|", CR and LF at once, leaving
      // "ABCDE".
      QTest::keyClicks(input, "AB|C");
      input->insert("D|\r\nE");
      QTest::keyClick(input, Qt::Key_Return);
    });
    QCOMPARE(InputBoxXP("GameID:", kMessageTitle, QPoint(0, 0), Qt::black, true), QString("ABCDE"));
  }

  void inputBoxStaysOnTheScreen() {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // One corner lies well inside the screen; the other lies 500 px beyond the available area's
    // bottom-right, where the box must be moved back onto the screen.
    for (const QPoint& corner : {QPoint(40, 30), QPoint(screen.right() + 500, screen.bottom() + 500)}) {
      QRect placed;
      WhenShown([&](QWidget* dialog) {
        placed = dialog->frameGeometry();
        QTest::keyClick(dialog->findChild<QLineEdit*>(), Qt::Key_Escape);
      });
      InputBoxXP("GameID:", kMessageTitle, corner, Qt::black, true);
      QVERIFY2(screen.contains(placed), qPrintable(QString("%1,%2").arg(placed.x()).arg(placed.y())));
      // Only when the requested corner leaves room for the whole box is the box placed exactly
      // there.
      if (screen.contains(QRect(corner, placed.size()))) QCOMPARE(placed.topLeft(), corner);
    }
  }

  // With both hooks set no dialog opens: XPBox returns the hook's answer, ShowMessageBox goes
  // through the same hook with button set 0, and the input hook's 13-character answer is cut to
  // 12.
  void hooksAnswerWithoutADialog() {
    QStringList asked;
    SetXPBoxHook([&](const QString& message, const QString& title, int buttonSet) {
      asked << QString("%1|%2|%3").arg(message, title).arg(buttonSet);
      return XPResult::No;
    });
    SetInputBoxHook([&](const QString& message, const QString&) {
      asked << message;
      return QString("Thirteen char");
    });
    QCOMPARE(XPBox("Quit?", kMessageTitle, kButtonsYesNo, Qt::black, true), XPResult::No);
    ShowMessageBox("First view the table for current player.", true);
    QCOMPARE(InputBoxXP("Name:", kMessageTitle, QPoint(0, 0), Qt::black, true), QString("Thirteen cha"));
    SetXPBoxHook({});
    SetInputBoxHook({});
    // kButtonsYesNo is recorded as button set 1.
    QCOMPARE(asked, (QStringList{"Quit?|Zok Dorv|1", "First view the table for current player.|Zok Dorv|0", "Name:"}));

    // Without hooks the dialog is back.
    WhenShown([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    // With both hooks cleared the real dialog opens again, and Esc gives None.
    QCOMPARE(XPBox("Quit?", kMessageTitle, kButtonsYesNoCancel, Qt::black, true), XPResult::None);
  }
};

QTEST_MAIN(MessageBoxTest)
#include "MessageBoxTest.moc"
