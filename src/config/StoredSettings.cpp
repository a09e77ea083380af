/*
 * Keeps two per-user values in the platform's settings store, under the organisation "Brellisoft"
 * and the application "Zok Dorv": Wen, an index into four search targets, and the window zoom in
 * percent. Both are stored as decimal text and parsed back with ParseInteger. Reads fall back to a
 * default or to none, and writes are flushed at once with sync.
 */
#include "config/StoredSettings.h"

#include "config/TextFile.h"

namespace zokdorv {

namespace {
constexpr char kOrganisation[] = "Brellisoft";
constexpr char kApplication[] = "Zok Dorv";
constexpr char kWenKey[] = "Settings/Wen";
constexpr char kZoomKey[] = "Settings/Zoom";
}  // namespace

std::unique_ptr<QSettings> OpenStoredSettings() {
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                     QLatin1String(kOrganisation), QLatin1String(kApplication));
}

int ReadWen(QSettings& store) {
  const QVariant value = store.value(QLatin1String(kWenKey));
  // An absent value and an invalid one are treated differently: absent gives kDefaultWen (2),
  // while a stored "7" or "x" gives 0.
  if (!value.isValid()) return kDefaultWen;
  // The value indexes the search targets, so anything else reads as the first one.
  return static_cast<int>(ParseInteger(value.toString(), 0, kWenCount - 1).value_or(0));
}

void WriteWen(QSettings& store, int wen) {
  // An out-of-range value is dropped, and whatever was stored before stays.
  if (wen < 0 || wen >= kWenCount) return;
  store.setValue(QLatin1String(kWenKey), QString::number(wen));
  // sync pushes the change to the store now rather than at some later point.
  store.sync();
}

std::optional<int> ReadZoom(QSettings& store) {
  const QVariant value = store.value(QLatin1String(kZoomKey));
  if (!value.isValid()) return std::nullopt;
  // A stored "0" or "1500" falls outside 1..1000 and reads as none, the same as an absent value.
  const auto percent = ParseInteger(value.toString(), 1, 1000);
  if (!percent) return std::nullopt;
  return static_cast<int>(*percent);
}

void WriteZoom(QSettings& store, int percent) {
  store.setValue(QLatin1String(kZoomKey), QString::number(percent));
  store.sync();
}

}  // namespace zokdorv
