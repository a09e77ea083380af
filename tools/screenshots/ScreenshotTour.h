// Plays part of a game in the real window and saves pictures of it for the documentation.
#pragma once

#include <QString>

namespace zokdorv::screenshots {

// Writes game-skin1.png, game-zoom200.png (the same game at 200 %), game-skin2.png, satellite.png,
// help.png, definition-croatian.png, test-run.png, statistics.png, best-result.png,
// network-lobby.png and network-game.png into `folder`, and with a relay at `relay` (host:port) also gameserver-waiting.png and
// gameserver-game.png; returns false when a picture could not be saved or a window does not show
// what its picture's name says. Every window is shown at 100 % but the zoomed one, whatever the
// user's stored zoom.
bool RunScreenshotTour(const QString& folder, const QString& relay = QString());

}  // namespace zokdorv::screenshots
