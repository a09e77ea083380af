// main() of zokdorv-screenshots: the pictures of the README and the manual, made by the real
// windows. A tool of the developers, kept out of the game so that its --help is the players'.
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "ScreenshotTour.h"

int main(int argc, char** argv) {
  // The pictures need no screen: offscreen unless the caller chose a platform. Its screen is made
  // as large as a desktop's (1600 x 1000 at twice the density), so that the windows that grow to
  // their contents (the statistics) have the room a player's screen gives them.
  QTemporaryDir screenFolder;
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen") {
    QFile screens(screenFolder.filePath(QStringLiteral("screens.json")));
    if (screens.open(QIODevice::WriteOnly) &&
        screens.write(R"({"screens": [{"name": "S", "x": 0, "y": 0, "width": 3200, "height": 2000}]})") > 0) {
      screens.close();
      qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toUtf8());
    } else {
      qputenv("QT_QPA_PLATFORM", "offscreen");
    }
  }
  QApplication app(argc, argv);
  // The game's names, so the windows read and write where the game's do.
  QApplication::setApplicationName(QStringLiteral("ZokDorv"));
  QApplication::setOrganizationName(QStringLiteral("Brellisoft"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Plays a short scripted game in the game's windows and saves pictures of it in FOLDER."));
  parser.addHelpOption();
  const QCommandLineOption relay(QStringLiteral("relay"),
                                 QStringLiteral("also play through the relay at HOST:PORT for the Game Server pictures"),
                                 QStringLiteral("HOST:PORT"));
  parser.addOption(relay);
  parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("where the pictures go (made if missing)"));
  parser.process(app);
  const QStringList folders = parser.positionalArguments();
  if (folders.size() != 1 || folders[0].isEmpty()) {
    std::fprintf(stderr, "zokdorv-screenshots: needs one FOLDER\nTry 'zokdorv-screenshots --help' for the options.\n");
    return 2;
  }
  return zokdorv::screenshots::RunScreenshotTour(folders[0], parser.value(relay)) ? 0 : 1;
}
