// Where the data files live: the documents folder plus "Brellisoft/", or the current directory.
#pragma once

#include <QString>

namespace zokdorv {

// The folder name under the documents folder that holds every data file.
inline constexpr char kDataFolderName[] = "Brellisoft/";

// The environment variable that stands in for the documents folder (tests, portable installs).
inline constexpr char kDataFolderEnvironment[] = "ZOKDORV_DATA_DIR";

// documentsFolder + "/Brellisoft/"; empty when documentsFolder is empty, so the files are then
// opened by their bare names relative to the current directory.
QString DataFolderFor(const QString& documentsFolder);

// The data folder of this run: ZOKDORV_DATA_DIR when set, else the user's documents folder.
QString ResolveDataFolder();

// Creates the folder when it is missing; a failure is ignored (the writes then fail silently).
void EnsureDataFolder(const QString& dataFolder);

// dataFolder + fileName; dataFolder is empty or ends with '/'.
QString DataFilePath(const QString& dataFolder, const QString& fileName);

}  // namespace zokdorv
