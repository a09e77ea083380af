// Where the program's own manual lies: beside the program in a build, under share/ when installed.
#pragma once

#include <QString>

namespace zokdorv::ui {

inline constexpr char kManualEnglish[] = "manual-en.html";
inline constexpr char kManualCroatian[] = "manual-hr.html";

// The manual of the language, looked for in programFolder/manual and
// programFolder/../share/zokdorv/manual; empty when neither holds it.
QString ManualPath(bool english, const QString& programFolder);

}  // namespace zokdorv::ui
