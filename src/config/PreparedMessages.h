// The prepared chat lines of the two "Send message" menus; fixed, whatever the interface language.
#pragma once

#include <QStringList>

namespace zokdorv {

// The twelve English lines, in menu order.
const QStringList& PreparedEnglish();
// The ten Croatian lines, in menu order; not translations of the English ones item by item.
const QStringList& PreparedCroatian();

}  // namespace zokdorv
