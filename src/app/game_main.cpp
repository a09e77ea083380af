// main() of the game window.
#include <QApplication>
#include <QElapsedTimer>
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
  // ZOKDORV_STARTUP_TIMING=1 reports the time to the first shown window and quits.
  if (qEnvironmentVariableIsSet("ZOKDORV_STARTUP_TIMING")) {
    QTimer::singleShot(0, &app, [&] {
      std::printf("first window shown after %lld ms\n", static_cast<long long>(startClock.elapsed()));
      app.quit();
    });
  }
  return app.exec();
}
