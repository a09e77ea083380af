// The stored per-user setting Wen: the SSDP search target that last found the gateway.
#pragma once

#include <QSettings>

#include <memory>

namespace zokdorv {

inline constexpr int kDefaultWen = 2;
inline constexpr int kWenCount = 4;  // search targets 0..3

// The platform's per-user store, under the program's name.
std::unique_ptr<QSettings> OpenStoredSettings();

// "Settings"/"Wen" as decimal text: 2 when absent, 0 when it is not a number in 0..3.
int ReadWen(QSettings& store);
void WriteWen(QSettings& store, int wen);

}  // namespace zokdorv
