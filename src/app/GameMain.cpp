// main() of the game window.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "GameCommandLine.h"
#include "ui/MainWindow.h"

namespace {

// SIGTERM (a logout, a shutdown, `kill`) closes the window as the user would, so that the
// other players of a network game get this player's quit instead of waiting for it.
int terminatePipe[2] = {-1, -1};

void OnTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(terminatePipe[1], &byte, 1);
}

void CloseOnTerminate(QWidget& window) {
  if (::pipe(terminatePipe) != 0) return;
  auto* notifier = new QSocketNotifier(terminatePipe[0], QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
    char byte = 0;
    [[maybe_unused]] const ssize_t got = ::read(terminatePipe[0], &byte, 1);
    notifier->setEnabled(false);
    window.close();
  });
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
}

// Without a display QApplication would abort; say how to run the game instead.
bool DisplayAvailable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform) return true;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

// Resident memory of this process in kB (Linux), 0 where unknown.
long ResidentKilobytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return 0;
}

// --time-test-run N: plays a test run of N games in the shown window and reports speed and memory.
int TimeTestRun(zokdorv::ui::MainWindow& window, int games) {
  window.Sound().SetEnabled(false);
  std::printf("memory after start: %ld kB\n", ResidentKilobytes());
  QElapsedTimer clock;
  clock.start();
  window.GameCore().StartTestRun(games);
  const double seconds = clock.nsecsElapsed() / 1e9;
  std::printf("test run: %d games in %.3f s = %.0f games/s\n", games, seconds, games / seconds);
  std::printf("memory after the run: %ld kB\n", ResidentKilobytes());
  return 0;
}

// The command line's game options and network role, applied once the window stands.
bool ApplyStartPlan(zokdorv::ui::MainWindow& window, const zokdorv::app::GameStartPlan& plan) {
  zokdorv::ui::WindowNetwork& network = window.Network();
  zokdorv::Game& game = window.GameCore();
  if (!plan.traceFile.isEmpty() && !network.OpenTrace(plan.traceFile)) {
    std::fprintf(stderr, "zokdorv: cannot write the trace file %s\n", qPrintable(plan.traceFile));
    return false;
  }
  if (plan.name) network.SetName(*plan.name);
  if (plan.variantIndex) game.SelectGameVariant(*plan.variantIndex);
  if (plan.players > 0) window.Parts().menus.playerCounts[plan.players - 1]->trigger();
  if (!plan.gameServerHost.isEmpty()) network.SetGameServerHost(plan.gameServerHost);
  zokdorv::GameState& s = game.State();
  for (int row : plan.rowsOff) s.RowState[row] = 1;
  for (int column : plan.columnsOff) s.ColumnDefined[column] = false;
  if (!plan.rowsOff.empty() || !plan.columnsOff.empty()) game.RefreshTable();
  network.SetQuitAtGameOver(plan.quitAtGameOver);
  if (plan.computer) network.SetComputerSeat(true);
  // Without either option the configuration's tick of "Try UPnP port mapping" decides.
  if (plan.upnp) network.SetTryUpnp(*plan.upnp);
  using Role = zokdorv::app::GameStartPlan::Role;
  if (plan.role == Role::Server)
    QTimer::singleShot(0, &window, [&network, plan] { network.StartServer(plan.serverPort, plan.startWhen); });
  else if (plan.role == Role::Client)
    QTimer::singleShot(0, &window, [&network, plan] { network.StartClient(plan.host, plan.port); });
  using Play = zokdorv::app::GameStartPlan::GameServerPlay;
  if (plan.gameServerPlay != Play::None) {
    const int item = plan.gameServerPlay == Play::Automatic ? 0 : plan.gameServerPlay == Play::Create ? 1 : 2;
    QTimer::singleShot(0, &window, [&network, plan, item] { network.StartGameServerPlay(item, plan.gameId, plan.startWhen); });
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer startClock;
  startClock.start();
  // Read before the display check and without an application, so --help works anywhere.
  QStringList commandLine;
  for (int i = 0; i < argc; ++i) commandLine.append(QString::fromLocal8Bit(argv[i]));
  const zokdorv::app::CommandLineResult parsed = zokdorv::app::ParseGameCommandLine(commandLine);
  switch (parsed.kind) {
    case zokdorv::app::CommandLineResult::Kind::Help:
    case zokdorv::app::CommandLineResult::Kind::Version:
      std::printf("%s\n", qPrintable(parsed.text));
      return 0;
    case zokdorv::app::CommandLineResult::Kind::Error:
      std::fprintf(stderr, "zokdorv: %s\nTry 'zokdorv --help' for the options.\n", qPrintable(parsed.text));
      return 2;
    case zokdorv::app::CommandLineResult::Kind::Run:
      break;
  }
  const zokdorv::app::GameStartPlan& plan = parsed.plan;
  if (!DisplayAvailable()) {
    std::fprintf(stderr,
                 "zokdorv: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                 "Run it on a desktop, or under a virtual display: xvfb-run -a zokdorv\n"
                 "(for a quick look without any display: QT_QPA_PLATFORM=offscreen zokdorv).\n");
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ZokDorv"));
  QApplication::setOrganizationName(QStringLiteral("Brellisoft"));

  zokdorv::ui::MainWindow window;
  window.show();
  if (plan.timeTestRunGames > 0) {
    QApplication::processEvents();
    return TimeTestRun(window, plan.timeTestRunGames);
  }
  if (!ApplyStartPlan(window, plan)) return 2;
  CloseOnTerminate(window);
  // ZOKDORV_STARTUP_TIMING=1 reports the time to the first shown window and quits.
  if (qEnvironmentVariableIsSet("ZOKDORV_STARTUP_TIMING")) {
    QTimer::singleShot(0, &app, [&] {
      std::printf("first window shown after %lld ms\n", static_cast<long long>(startClock.elapsed()));
      app.quit();
    });
  }
  const int status = app.exec();
  // A network play that --quit-at-game-over ended before GAME OVER says so in the exit status.
  return status != 0 ? status : window.Network().ExitStatus();
}
