// A game window in Game Server play against a fake relay on 127.0.0.1: the command line's answers
// and the menu commands after them, and the chat's quit.
#include <QtTest>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "WindowTestSupport.h"
#include "support/FakeRelay.h"
#include "net/Inbox.h"
#include "ui/GameServerAddressDialog.h"
#include "ui/MessageBox.h"

using namespace zokdorv;
using namespace zokdorv::ui;
using namespace zokdorv::ui::testing;
using zokdorv::testing::FakeRelay;
using zokdorv::testing::Request;
using zokdorv::testing::StandardRelay;

namespace {

constexpr int kWait = 10000;

// A window of two players pointed at the relay; the boxes it asks are answered and recorded.
struct GameServerWindow {
  explicit GameServerWindow(FakeRelay& relay, bool addressGiven = true) {
    f.parts().menus.playerCounts[1]->trigger();
    if (addressGiven) network().SetGameServerHost(relay.hostAndPort());
    network().SetName(QStringLiteral("Ana"));
    SetInputBoxHook([this](const QString& message, const QString&) {
      asked << message;
      return message.contains(QLatin1String("GameID")) ? QStringLiteral("Q7XK2PA") : QStringLiteral("Bo");
    });
  }
  ~GameServerWindow() { SetInputBoxHook({}); }
  WindowNetwork& network() { return f.window->Network(); }
  gameserver::Session& session() { return network().GameServer(); }
  void trigger(int item) { f.parts().menus.gameServerItems[item]->trigger(); }

  WindowFixture f;
  QStringList asked;
};

// Menu item positions in the submenu: automatic, create, join, disconnect.
constexpr int kJoinItem = 2, kDisconnectItem = 3;

}  // namespace

class GameServerWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void commandLineAnswersServeTheFirstPlayOnly();
  void typedQuitEmptiesTheInputBox();
  void theFirstGameServerCommandAsksForTheAddressAndStoresIt();
  void theAddressDialogKeepsRefusedTextAndFramingOut();

 public:
  GameServerWindowTest() {
    // The stored setting of this run only, never the user's.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
  }

 private:
  QTemporaryDir settings_;
};

void GameServerWindowTest::commandLineAnswersServeTheFirstPlayOnly() {
  FakeRelay relay;
  StandardRelay(relay, 2);
  GameServerWindow w(relay);
  w.network().StartGameServerPlay(gameserver::Session::kJoin, QStringLiteral("FIRST01"), 0);
  QTRY_VERIFY_WITH_TIMEOUT(w.session().Relay().SessionEstablished, kWait);
  QVERIFY(w.asked.isEmpty());
  QCOMPARE(relay.Where("action").last().value("game_id"), QStringLiteral("FIRST01"));

  w.trigger(kDisconnectItem);
  QVERIFY(!w.session().On());
  // The menu's Join asks for the name and the GameID again.
  w.trigger(kJoinItem);
  QTRY_VERIFY_WITH_TIMEOUT(w.session().Relay().SessionEstablished, kWait);
  QCOMPARE(w.asked, (QStringList{QStringLiteral("Please enter your name."),
                                 QStringLiteral("Please enter GameID of private game created by your friend.")}));
  QCOMPARE(relay.Where("action").last().value("game_id"), QStringLiteral("Q7XK2PA"));
  QCOMPARE(w.f.parts().network->NameEdit()->text(), QStringLiteral("Bo"));
}

void GameServerWindowTest::typedQuitEmptiesTheInputBox() {
  FakeRelay relay;
  StandardRelay(relay, 1, [](const Request& r) -> QByteArray {
    if (r.value("get_move") == QLatin1String("2_1_1")) return FakeRelay::Reply({":sys69get1:sysNAR* Play."});
    return FakeRelay::Reply({});
  });
  GameServerWindow w(relay);
  w.trigger(gameserver::Session::kCreate);
  QTRY_VERIFY_WITH_TIMEOUT(w.session().OthersPresent(), kWait);
  QLineEdit* input = w.f.parts().chat->Input();
  input->setText(QStringLiteral("quit"));
  QTest::mouseClick(w.f.parts().chat->SendButton(), Qt::LeftButton);
  QVERIFY(!w.session().On());
  QCOMPARE(input->text(), QString());
  // The name the create command asked for.
  QCOMPARE(zokdorv::testing::Posted(relay).last(), QStringLiteral("Bo:quit"));
}

void GameServerWindowTest::theFirstGameServerCommandAsksForTheAddressAndStoresIt() {
  FakeRelay relay;
  StandardRelay(relay, 1);
  // Answers in turn: cancel; then text that is no address, then the relay's.
  QList<std::optional<QString>> answers{std::nullopt, QStringLiteral("relay|x:80"), relay.hostAndPort(),
                                        QStringLiteral("  [::1]:8081 ")};
  QStringList shownWith;
  SetGameServerAddressHook([&](const QString& current) {
    shownWith << current;
    return answers.isEmpty() ? std::nullopt : answers.takeFirst();
  });
  const auto stored = [] { return WindowNetwork::StoredGameServerHost(); };
  {
    GameServerWindow w(relay, false);
    QCOMPARE(stored(), QString());
    // Cancelled: no play, nothing sent.
    w.trigger(gameserver::Session::kCreate);
    QVERIFY(!w.session().On());
    QCOMPARE(relay.requests.size(), 0);
    // Refused text asks again; the address is stored and the play goes to it.
    w.trigger(gameserver::Session::kCreate);
    QTRY_VERIFY_WITH_TIMEOUT(w.session().Relay().SessionEstablished, kWait);
    QCOMPARE(stored(), relay.hostAndPort());
    QCOMPARE(shownWith, (QStringList{QString(), QString(), QString()}));
    // The menu item: greyed during the play; afterwards it shows the address and changes it.
    QVERIFY(!w.f.parts().menus.gameServerAddress->isEnabled());
    w.trigger(kDisconnectItem);
    QVERIFY(w.f.parts().menus.gameServerAddress->isEnabled());
    w.f.parts().menus.gameServerAddress->trigger();
    QCOMPARE(shownWith.last(), relay.hostAndPort());
    QCOMPARE(stored(), QStringLiteral("[::1]:8081"));
    QCOMPARE(w.session().Relay().DirectoryHost(), QStringLiteral("[::1]:8081"));
  }
  // A later run reads it and asks nothing.
  const qsizetype asked = shownWith.size();
  GameServerWindow again(relay, false);
  QCOMPARE(again.session().Relay().DirectoryHost(), QStringLiteral("[::1]:8081"));
  SetGameServerAddressHook({});
  QCOMPARE(shownWith.size(), asked);
}

// The dialog itself: "|" cannot be typed, OK with text that is no address keeps it open with
// the note, a usable address closes it trimmed.
void GameServerWindowTest::theAddressDialogKeepsRefusedTextAndFramingOut() {
  std::optional<QString> result = QStringLiteral("not run");
  bool noteShown = false, stillOpen = false, eventsWait = false;
  // Should a check below fail, the dialog is closed instead of waiting for ever.
  QObject guard;
  QTimer::singleShot(kWait, &guard, [] {
    if (QWidget* open = QApplication::activeModalWidget()) open->close();
  });
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    auto* input = dialog->findChild<QLineEdit*>(QStringLiteral("address"));
    auto* note = dialog->findChild<QLabel*>(QStringLiteral("invalid"));
    auto* box = dialog->findChild<QDialogButtonBox*>();
    QVERIFY(input && note && box);
    // While it is open, a received network event waits for it to close.
    eventsWait = net::EventNesting::Busy();
    QCOMPARE(input->text(), QStringLiteral("old.example.org"));
    input->clear();
    QTest::keyClicks(input, QStringLiteral("relay example.org"));
    box->button(QDialogButtonBox::Ok)->click();
    noteShown = note->isVisible();
    stillOpen = dialog->isVisible();
    if (qEnvironmentVariableIsSet("ZOKDORV_SHOT")) dialog->grab().save(qEnvironmentVariable("ZOKDORV_SHOT"));
    input->clear();
    QTest::keyClicks(input, QStringLiteral(" relay|.example.org:8080 "));
    QCOMPARE(input->text(), QStringLiteral(" relay.example.org:8080 "));
    box->button(QDialogButtonBox::Ok)->click();
  });
  result = AskGameServerAddress(QStringLiteral("old.example.org"), true, nullptr);
  QVERIFY(noteShown);
  QVERIFY(stillOpen);
  QVERIFY(eventsWait);
  QVERIFY(!net::EventNesting::Busy());
  QCOMPARE(result, std::optional<QString>(QStringLiteral("relay.example.org:8080")));
}

QTEST_MAIN(GameServerWindowTest)
#include "GameServerWindowTest.moc"
