// Finding the manual that is shipped with the program.
#include "ui/Manual.h"

#include <QDir>
#include <QFileInfo>

namespace zokdorv::ui {

QString ManualPath(bool english, const QString& programFolder) {
  const QString name = QLatin1String(english ? kManualEnglish : kManualCroatian);
  const QDir program(programFolder);
  for (const QString& folder : {QStringLiteral("manual"), QStringLiteral("../share/zokdorv/manual")}) {
    const QFileInfo file(program.filePath(folder + QLatin1Char('/') + name));
    if (file.isFile()) return file.canonicalFilePath();
  }
  return {};
}

}  // namespace zokdorv::ui
