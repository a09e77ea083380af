// Times whole games of three computer players in one game window (offscreen, sound off): the
// game the network benchmark plays over loopback, here on one machine, drawing every throw.
// Usage: QT_QPA_PLATFORM=offscreen build/bench/local_game_bench [GAMES]
// Prints the median time per write (a turn) and per throw, counted as the network benchmark
// counts them: a turn's throws are the throw number its write carries.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "config/DataFolder.h"
#include "ui/MainWindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int games = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  QTemporaryDir data;
  qputenv(zokdorv::kDataFolderEnvironment, data.path().toUtf8());
  zokdorv::ui::MainWindow window(QStringLiteral("English"));
  window.Sound().SetEnabled(false);
  window.Parts().menus.sound->setChecked(false);
  window.show();
  QApplication::processEvents();
  const QString tracePath = data.filePath(QStringLiteral("local.trace"));
  window.Network().OpenTrace(tracePath);
  zokdorv::Game& game = window.GameCore();
  zokdorv::GameState& s = game.State();

  std::vector<double> perWrite, perThrow;
  for (int g = 0; g < games; ++g) {
    window.Parts().menus.newGame->trigger();
    game.SelectPlayerCount(3);
    for (int p = 0; p < 3; ++p) s.Players[p].Type = 'C';
    s.ComputerAutoThrow = true;
    s.ComputerAutoNext = true;
    QElapsedTimer clock;
    clock.start();
    // One roll command plays on through every computer turn until the game is over.
    for (int guard = 0; guard < 1000 && !s.GameOver; ++guard) game.RollDice();
    const double ms = clock.nsecsElapsed() / 1e6;
    perWrite.push_back(ms / 156);
  }
  QFile trace(tracePath);
  long throws = 0, writes = 0;
  if (trace.open(QIODevice::ReadOnly))
    for (const QByteArray& line : trace.readAll().split('\n'))
      if (line.startsWith("write ")) {
        ++writes;
        throws += line.split(' ').value(3).toInt();
      }
  const double throwsPerWrite = writes ? double(throws) / writes : 1;
  std::sort(perWrite.begin(), perWrite.end());
  const double median = perWrite[perWrite.size() / 2];
  std::printf("local window game, %d games: per write %.3f ms, per throw %.3f ms (%.2f throws a turn)\n", games,
              median, median / throwsPerWrite, throwsPerWrite);
  return 0;
}
