// Plays part of a game in the real window and saves pictures of it for the documentation.
#pragma once

#include <QString>

namespace zokdorv::ui {

// Writes game-skin1.png, game-skin2.png, satellite.png, help.png, definition-croatian.png,
// test-run.png, statistics.png, best-result.png, network-lobby.png and network-game.png into
// `folder`; returns false when a picture could not be saved or a window does not show what
// its picture's name says.
bool RunScreenshotTour(const QString& folder);

}  // namespace zokdorv::ui
