// main() of the game window.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ui/MainWindow.h"
#include "ui/ScreenshotTour.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer startClock;
  startClock.start();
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

  // --screenshots FOLDER: plays a short scripted game and saves pictures of it.
  const QStringList arguments = QApplication::arguments();
  const int shots = arguments.indexOf(QStringLiteral("--screenshots"));
  if (shots > 0) return zokdorv::ui::RunScreenshotTour(arguments.value(shots + 1, QStringLiteral("docs"))) ? 0 : 1;

  zokdorv::ui::MainWindow window;
  window.show();
  const int timed = arguments.indexOf(QStringLiteral("--time-test-run"));
  if (timed > 0) {
    QApplication::processEvents();
    return TimeTestRun(window, qMax(1, arguments.value(timed + 1).toInt()));
  }
  // ZOKDORV_STARTUP_TIMING=1 reports the time to the first shown window and quits.
  if (qEnvironmentVariableIsSet("ZOKDORV_STARTUP_TIMING")) {
    QTimer::singleShot(0, &app, [&] {
      std::printf("first window shown after %lld ms\n", static_cast<long long>(startClock.elapsed()));
      app.quit();
    });
  }
  return app.exec();
}
