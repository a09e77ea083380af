// The one-line reasons the window shows for a refused action, English and Croatian side by side.
#pragma once

#include <QString>

#include "engine/GameView.h"

namespace zokdorv {

QString RefusalText(RefusalReason reason, bool english);

}  // namespace zokdorv
