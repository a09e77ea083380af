// Text between the window and the network: typed names keep the message framing off the wire, and
// the chat box keeps a bounded history of the newest lines.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QtTest>

#include "WindowTestSupport.h"
#include "ui/ChatArea.h"

using namespace zokdorv;
using namespace zokdorv::ui;
using namespace zokdorv::ui::testing;

class NetworkTextTest : public QObject {
  Q_OBJECT
 private slots:
  void nameBoxTakesNoFramingCharacters_data();
  void nameBoxTakesNoFramingCharacters();
  void chatBoxKeepsTheNewestLinesWithinItsBound();
  void anOverlongLineIsCutToTheBound();
};

void NetworkTextTest::nameBoxTakesNoFramingCharacters_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("pasted");
  QTest::addColumn<QString>("name");
  QTest::newRow("typed message") << QStringLiteral("Ana|:sys114") << false << QStringLiteral("Ana:sys114");
  // Cut to twelve characters, then cleaned.
  QTest::newRow("pasted message") << QStringLiteral("Ana|:sys114120|") << true << QStringLiteral("Ana:sys1141");
  QTest::newRow("pasted lines") << QStringLiteral("Bo\r\nb|\n|") << true << QStringLiteral("Bob");
  QTest::newRow("ordinary name") << QStringLiteral("Đuro Ž.") << true << QStringLiteral("Đuro Ž.");
}

void NetworkTextTest::nameBoxTakesNoFramingCharacters() {
  QFETCH(QString, typed);
  QFETCH(bool, pasted);
  QFETCH(QString, name);
  WindowFixture f;
  f.parts().menus.networkPlay->trigger();
  QLineEdit* box = f.parts().network->NameEdit();
  box->clear();
  box->setFocus();
  if (pasted)
    box->insert(typed);
  else
    QTest::keyClicks(box, typed);
  QCOMPARE(box->text(), name);
  // What the direct session and the Game Server put into joins, chat lines and quits.
  QCOMPARE(f.window->Network().Session().Name(), name);
  QCOMPARE(f.window->Network().GameServer().nickname(), name);
  // A name set by the program, which no validator sees, reaches the session cleaned all the same.
  f.window->Network().SetName(typed);
  const QString cleaned = QString(typed).left(12).remove(QRegularExpression(QStringLiteral("[|\r\n]")));
  QCOMPARE(f.window->Network().Session().Name(), cleaned);
}

void NetworkTextTest::chatBoxKeepsTheNewestLinesWithinItsBound() {
  QWidget client;
  ChatArea chat(&client);
  const int lines = 3000;  // 600 000 characters, several times the bound
  for (int i = 0; i < lines; ++i)
    chat.AppendLine(QStringLiteral("Eve:%1 ").arg(i, 5, 10, QLatin1Char('0')) + QString(188, 'z'));
  const QTextDocument* document = chat.ChatText()->document();
  QVERIFY2(document->characterCount() <= ChatArea::kHistoryCharacters,
           qPrintable(QString::number(document->characterCount())));
  QVERIFY(document->characterCount() > ChatArea::kHistoryCharacters / 2);
  // The newest line is last, followed by its empty line; the kept lines run without a gap.
  const QStringList shown = chat.ChatText()->toPlainText().split(QLatin1Char('\n'));
  QCOMPARE(shown.last(), QString());
  QVERIFY(shown.at(shown.size() - 2).startsWith(QStringLiteral("Eve:02999 ")));
  int expected = -1;
  for (const QString& line : shown) {
    if (line.isEmpty()) continue;
    const int number = line.mid(4, 5).toInt();
    if (expected >= 0) QCOMPARE(number, expected);
    expected = number + 1;
  }
  QCOMPARE(expected, lines);
}

void NetworkTextTest::anOverlongLineIsCutToTheBound() {
  QWidget client;
  ChatArea chat(&client);
  chat.AppendLine(QStringLiteral("Ana:hello"));
  chat.AppendLine(QStringLiteral("Eve:") + QString(4 * ChatArea::kHistoryCharacters, 'y'));
  const QTextDocument* document = chat.ChatText()->document();
  QVERIFY2(document->characterCount() <= ChatArea::kHistoryCharacters,
           qPrintable(QString::number(document->characterCount())));
  QVERIFY(chat.ChatText()->toPlainText().startsWith(QStringLiteral("Eve:yyy")));
  chat.AppendLine(QStringLiteral("Ana:still here"));
  QVERIFY(chat.ChatText()->toPlainText().endsWith(QStringLiteral("Ana:still here\n")));
  QVERIFY(document->characterCount() <= ChatArea::kHistoryCharacters);
}

QTEST_MAIN(NetworkTextTest)
#include "NetworkTextTest.moc"
