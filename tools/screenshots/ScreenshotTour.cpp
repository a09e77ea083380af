// The screenshot tour: three players, a few rounds played by the computer, then a human's throw.
#include "ScreenshotTour.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <functional>

#include "config/DataFolder.h"
#include "engine/DiceSource.h"
#include "results/Statistics.h"
#include "ui/MainWindow.h"

namespace zokdorv::screenshots {
namespace {

using ui::MainMenus;
using ui::MainWindow;
using ui::SatelliteWindow;

bool Save(const QPixmap& picture, const QString& path) {
  const bool ok = picture.save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

// Earlier games of two people, so that the statistics show both kinds of player.
void RecordEarlierGames(const QString& dataFolder) {
  const int totals[][2] = {{1043, 912}, {968, 1105}, {887, 990}};
  for (const auto& game : totals) {
    GameState s;
    s.PlayerCount = 2;
    s.Players[0] = {"Ana", 'H'};
    s.Players[1] = {"Ivo", 'H'};
    for (int p = 0; p < 2; ++p) {
      s.PlayerTotal[p] = static_cast<std::int16_t>(game[p]);
      s.IsLeader[p] = game[p] >= game[1 - p] ? 1 : 0;
    }
    s.GameOver = true;
    StatisticsTable table;
    RecordFinishedGame(dataFolder, s, {}, table);
  }
}

// Each picture shows a first start: a data folder of its own, so that the configuration an
// earlier window wrote cannot override the language the locale chooses.
void UseFreshDataFolder(const QTemporaryDir& data) { qputenv(kDataFolderEnvironment, data.path().toUtf8()); }

// Lets both windows' events run until `done` holds or `ms` pass.
bool RunUntil(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return done();
}

// Two windows of one process play over 127.0.0.1: the server's lobby, then a short game with chat.
bool NetworkShots(const QString& folder) {
  MainWindow server(QStringLiteral("English"));
  MainWindow client(QStringLiteral("English"));
  for (MainWindow* w : {&server, &client}) {
    w->SetZoom(100);
    w->Sound().SetEnabled(false);
    w->Parts().menus.sound->setChecked(false);
    w->show();
  }
  // Three rows keep the game short; the options travel from the server to the client.
  GameState& s = server.GameCore().State();
  for (int row = 0; row < kRows; ++row) s.RowState[row] = row == 0 || row == 7 || row == 12 ? 0 : 1;
  server.GameCore().RefreshTable();
  server.Network().SetName(QStringLiteral("Ana"));
  client.Network().SetName(QStringLiteral("Ivo"));
  // Both seats are played by the computer once the server approves.
  server.Network().SetComputerSeat(true);
  client.Network().SetComputerSeat(true);
  // Both windows are on this machine: no router is asked for anything.
  server.Network().SetTryUpnp(false);
  server.Network().StartServer(0, 0);
  const int port = server.Network().Session().Slot(0)->LocalPort();
  client.Network().StartClient(QStringLiteral("127.0.0.1"), port);
  net::DirectSession& session = server.Network().Session();
  const bool joined = RunUntil([&] {
    return session.HostList().size() == 2 && session.HostList()[0].Text.contains(QLatin1String("Ivo"));
  });
  server.Network().SendPrepared(QStringLiteral("Dorv with 5 dices, 3 throws. OK?"));
  client.Network().SendPrepared(QStringLiteral("Hvala, lijep pozdrav."));
  RunUntil([&] { return client.Parts().chat->ChatText()->toPlainText().contains(QLatin1String("OK?")); });
  bool ok = joined && Save(server.grab(), folder + QStringLiteral("/network-lobby.png"));

  session.Approve();
  RunUntil([&] { return server.GameCore().State().GameOver && client.GameCore().State().GameOver; });
  client.Network().SendPrepared(QStringLiteral("Congratulations, you won."));
  RunUntil([&] { return server.Parts().chat->ChatText()->toPlainText().contains(QLatin1String("you won")); });
  ok = Save(client.grab(), folder + QStringLiteral("/network-game.png")) && ok;
  client.close();
  server.close();
  return ok;
}

// Two windows of one process play a private game through the relay at `relay` (host:port):
// the creator waiting for the Play signal, then a short game with chat.
bool GameServerShots(const QString& folder, const QString& relay) {
  MainWindow ana(QStringLiteral("English"));
  MainWindow bo(QStringLiteral("English"));
  for (MainWindow* w : {&ana, &bo}) {
    w->SetZoom(100);
    w->Sound().SetEnabled(false);
    w->Parts().menus.sound->setChecked(false);
    w->show();
    w->Network().SetGameServerHost(relay);
    w->Network().SetComputerSeat(true);
  }
  GameState& s = ana.GameCore().State();
  for (int row = 0; row < kRows; ++row) s.RowState[row] = row == 0 || row == 12 ? 0 : 1;
  ana.GameCore().RefreshTable();
  ana.Network().SetName(QStringLiteral("Ana"));
  bo.Network().SetName(QStringLiteral("Bo"));
  gameserver::Session& creator = ana.Network().GameServer();
  ana.Network().StartGameServerPlay(1, QString(), 0);
  bool ok = RunUntil([&] { return creator.Relay().SessionEstablished; });
  ok = ok && Save(ana.grab(), folder + QStringLiteral("/gameserver-waiting.png"));
  bo.Network().StartGameServerPlay(2, QString::fromStdString(creator.GameId()), 0);
  ok = RunUntil([&] { return creator.Panel().LobbyVisible && creator.HostRows().size() == 2; }) && ok;
  bo.Network().SendPrepared(QStringLiteral("Dorv with 5 dices, 3 throws. OK?"));
  RunUntil([&] { return ana.Parts().chat->ChatText()->toPlainText().contains(QLatin1String("OK?")); });
  ana.Network().SendPrepared(QStringLiteral("Hvala, lijep pozdrav."));
  ana.Network().Session().Approve();
  ok = RunUntil([&] { return ana.GameCore().State().GameOver && bo.GameCore().State().GameOver; }, 120000) && ok;
  ok = Save(bo.grab(), folder + QStringLiteral("/gameserver-game.png")) && ok;
  bo.close();
  ana.close();
  return ok;
}

}  // namespace

bool RunScreenshotTour(const QString& folder, const QString& relay) {
  QDir().mkpath(folder);
  // The pictures show a first start: the user's own configuration and results stay out of them.
  QTemporaryDir data;
  UseFreshDataFolder(data);
  MainWindow window(QStringLiteral("English"));
  window.SetZoom(100);
  window.Sound().SetEnabled(false);
  window.Parts().menus.sound->setChecked(false);
  SeededDiceSource dice(20260215);
  Game& game = window.GameCore();
  game.SetDiceSource(&dice);
  GameState& s = game.State();
  window.Parts().menus.playerCounts[2]->trigger();
  window.Parts().players->NameBox(3)->setText(QStringLiteral("Ana"));
  s.Players[2].Name = "Ana";
  s.ComputerAutoThrow = true;
  window.show();
  QApplication::processEvents();

  // Everyone plays as the computer for a few rounds; then "You" throws as a human.
  for (int p = 1; p <= 3; ++p) s.Players[p - 1].Type = 'C';
  game.RollDice();
  s.Players[1].Type = 'C';
  for (int turn = 0; turn < 3 * 9 - 1; ++turn) game.RollDice();
  s.Players[1].Type = 'H';
  s.Players[2].Type = 'H';
  game.RollDice();  // player 1 (the computer) plays its turn
  game.RollDice();  // "You": first throw
  game.DieClick(1);
  game.DieClick(3);
  game.RollDice();  // second throw, two dice held
  window.View().FillViewMenus();
  QApplication::processEvents();

  bool ok = Save(window.grab(), folder + QStringLiteral("/game-skin1.png"));
  // The same moment at 200 %: fonts and pictures drawn at the larger size.
  window.SetZoom(200);
  QApplication::processEvents();
  ok = Save(window.grab(), folder + QStringLiteral("/game-zoom200.png")) && ok;
  window.SetZoom(100);
  QApplication::processEvents();
  window.ChooseSkin(1);
  window.Parts().menus.boldFonts->trigger();
  QApplication::processEvents();
  ok = Save(window.grab(), folder + QStringLiteral("/game-skin2.png")) && ok;

  window.ChooseSkin(0);
  window.ShowSatelliteCommand();
  QApplication::processEvents();
  SatelliteWindow* satellite = window.Satellite();
  if (satellite) {
    const QPixmap left = satellite->grab();
    const QPixmap right = window.grab();
    const qreal dpr = right.devicePixelRatio();
    const QSize leftSize = left.deviceIndependentSize().toSize();
    const QSize rightSize = right.deviceIndependentSize().toSize();
    const int gap = qMax(0, window.frameGeometry().left() - satellite->frameGeometry().right() - 1);
    QPixmap both(QSize(leftSize.width() + gap + rightSize.width(), qMax(leftSize.height(), rightSize.height())) * dpr);
    both.setDevicePixelRatio(dpr);
    both.fill(QColor(0x30, 0x30, 0x30));
    QPainter painter(&both);
    painter.drawPixmap(0, 0, left);
    painter.drawPixmap(leftSize.width() + gap, 0, right);
    painter.end();
    ok = Save(both, folder + QStringLiteral("/satellite.png")) && ok;
  }
  window.Parts().menus.help->trigger();
  QApplication::processEvents();
  ok = Save(window.grab(), folder + QStringLiteral("/help.png")) && ok;
  window.close();

  // The definition phase in Croatian: three players, two rows and one column switched off.
  QTemporaryDir croatianData;
  UseFreshDataFolder(croatianData);
  MainWindow croatian(QStringLiteral("Croatian"));
  croatian.SetZoom(100);
  if (!croatian.Parts().menus.languages[1]->isChecked()) {
    std::printf("FAILED the Croatian window shows the English interface\n");
    ok = false;
  }
  croatian.Sound().SetEnabled(false);
  croatian.Parts().menus.playerCounts[2]->trigger();
  for (int row : {1, 6}) croatian.GameCore().RowLabelClick(row);
  croatian.GameCore().ColumnHeaderClick(1);
  croatian.show();
  QApplication::processEvents();
  ok = Save(croatian.grab(), folder + QStringLiteral("/definition-croatian.png")) && ok;
  croatian.close();

  // A finished test run: the best game's sheet, the figures and the bands.
  QTemporaryDir testingData;
  UseFreshDataFolder(testingData);
  MainWindow testing(QStringLiteral("English"));
  testing.SetZoom(100);
  testing.Sound().SetEnabled(false);
  SeededDiceSource testDice(7);
  testing.GameCore().SetDiceSource(&testDice);
  testing.show();
  testing.ChooseTestRounds(3);
  QApplication::processEvents();
  ok = Save(testing.grab(), folder + QStringLiteral("/test-run.png")) && ok;
  testing.close();

  // Three games of three computer players: the statistics view, then the computer's best game.
  QTemporaryDir resultsData;
  UseFreshDataFolder(resultsData);
  MainWindow results(QStringLiteral("English"));
  results.SetZoom(100);
  results.Sound().SetEnabled(false);
  results.Parts().menus.sound->setChecked(false);
  SeededDiceSource resultDice(31);
  results.GameCore().SetDiceSource(&resultDice);
  RecordEarlierGames(results.Results().DataFolder());
  MainMenus& menus = results.Parts().menus;
  menus.playerCounts[2]->trigger();
  const char* const names[] = {"Computer", "Robo", "Chip"};
  GameState& rs = results.GameCore().State();
  for (int p = 0; p < 3; ++p) {
    results.Parts().players->NameBox(p + 1)->setText(QLatin1String(names[p]));
    rs.Players[p] = {names[p], 'C'};
  }
  menus.autoNext->trigger();
  results.show();
  for (int game = 0; game < 3; ++game) {
    menus.newGame->trigger();
    results.GameCore().RollDice();
  }
  menus.statisticsVariants[0]->trigger();
  QApplication::processEvents();
  ok = Save(results.grab(), folder + QStringLiteral("/statistics.png")) && ok;
  results.Parts().statistics->OkButton()->click();
  menus.newGame->trigger();
  menus.bestComputer->trigger();
  QApplication::processEvents();
  ok = Save(results.grab(), folder + QStringLiteral("/best-result.png")) && ok;
  results.close();
  ok = NetworkShots(folder) && ok;
  // scripts/screenshots.sh runs a relay for the Game Server pictures when one is built.
  if (!relay.isEmpty()) ok = GameServerShots(folder, relay) && ok;
  return ok;
}

}  // namespace zokdorv::screenshots
