// The Game Server address dialog: asks where the Game Server's directory is (host or host:port)
// and takes only an address that can be used.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace zokdorv::ui {

// Shows the dialog with `current` filled in; the typed address (trimmed, valid) or nullopt
// when cancelled. OK with text that is no address says so and keeps the dialog open.
std::optional<QString> AskGameServerAddress(const QString& current, bool english, QWidget* parent);

// Tests answer here instead of through the shown dialog; the answer is checked as typed text
// is, and an answer that is no address asks again. An empty function brings the dialog back.
using GameServerAddressHook = std::function<std::optional<QString>(const QString& current)>;
void SetGameServerAddressHook(GameServerAddressHook hook);

}  // namespace zokdorv::ui
