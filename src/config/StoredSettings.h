// The stored per-user settings: Wen, the SSDP search target that last found the gateway, and the
// zoom of the windows.
#pragma once

#include <QSettings>

#include <memory>
#include <optional>

namespace zokdorv {

inline constexpr int kDefaultWen = 2;
inline constexpr int kWenCount = 4;  // search targets 0..3

// The platform's per-user store, under the program's name.
std::unique_ptr<QSettings> OpenStoredSettings();

// "Settings"/"Wen" as decimal text: 2 when absent, 0 when it is not a number in 0..3.
int ReadWen(QSettings& store);
void WriteWen(QSettings& store, int wen);

// "Settings/Zoom": the zoom in percent as decimal text; none when absent or not a number in 1..1000
// (the window takes only its own steps).
std::optional<int> ReadZoom(QSettings& store);
void WriteZoom(QSettings& store, int percent);

}  // namespace zokdorv
