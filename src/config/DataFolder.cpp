/*
 * Builds the data folder path from the documents folder, or from ZOKDORV_DATA_DIR when it is set,
 * with forward slashes, a trailing '/' and "Brellisoft/", so that every file path is a plain
 * concatenation. For example, "C:\Docs" becomes "C:/Docs/Brellisoft/". An empty folder means files
 * are opened by bare name in the current directory.
 */
#include "config/DataFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace zokdorv {

QString DataFolderFor(const QString& documentsFolder) {
  if (documentsFolder.isEmpty()) return {};
  QString folder = QDir::fromNativeSeparators(documentsFolder);
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder + QLatin1String(kDataFolderName);
}

QString ResolveDataFolder() {
  const QString overridden = qEnvironmentVariable(kDataFolderEnvironment);
  if (!overridden.isEmpty()) return DataFolderFor(overridden);
  return DataFolderFor(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

void EnsureDataFolder(const QString& dataFolder) {
  if (dataFolder.isEmpty()) return;
  QDir().mkpath(dataFolder);
}

QString DataFilePath(const QString& dataFolder, const QString& fileName) {
  return dataFolder + fileName;
}

}  // namespace zokdorv
