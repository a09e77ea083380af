// Shared set-up of the window tests: an English window without sounds, notices captured, click
// helpers, and a data folder of its own that is removed afterwards.
#pragma once

#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "config/DataFolder.h"
#include "config/StoredSettings.h"
#include "engine/DiceSource.h"
#include "ui/MainWindow.h"
#include "ui/UiGeometry.h"

namespace zokdorv::ui::testing {

// Stored settings (a zoom a test chooses, a home page) go to a folder of this test run, never to the
// user's own, also when a test is run by hand.
inline void KeepStoredSettingsAway() {
  static QTemporaryDir folder;
  static const bool moved = [] {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    return true;
  }();
  (void)moved;
}

struct WindowFixture {
  // `beforeStart` may put files into the data folder before the window reads them.
  explicit WindowFixture(const QString& language = QStringLiteral("English"),
                         const std::function<void(const QString& dataFolder)>& beforeStart = {}) {
    qputenv(kDataFolderEnvironment, dataRoot.path().toUtf8());
    dataFolder = ResolveDataFolder();
    EnsureDataFolder(dataFolder);
    // Windows under test start at 100 % whatever the screen offers; a test may store another
    // zoom (or none) before the window starts.
    KeepStoredSettingsAway();
    WriteZoom(*OpenStoredSettings(), 100);
    if (beforeStart) beforeStart(dataFolder);
    window = std::make_unique<MainWindow>(language);
    window->Sound().SetEnabled(false);
    window->Parts().menus.sound->setChecked(false);
    window->View().SetMessageSink([this](const QString& text) { messages << text; });
    window->show();
  }

  Game& game() { return window->GameCore(); }
  GameState& state() { return window->GameCore().State(); }
  WindowParts& parts() { return window->Parts(); }
  int beeps() const { return window->View().BeepCount(); }

  void roll() { QTest::mouseClick(parts().board->RollButton(), Qt::LeftButton); }
  void clickField(int field, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(parts().sheet->Field(field), button, mods);
  }
  void clickDie(int die) { QTest::mouseClick(parts().board->Die(die), Qt::LeftButton); }
  void clickRowLabel(int label) { QTest::mouseClick(parts().sheet->Label(label), Qt::LeftButton); }
  void clickColumnIcon(int column) { QTest::mouseClick(parts().sheet->ColumnIcon(column), Qt::LeftButton); }
  void clickType(int slot) { QTest::mouseClick(parts().players->TypeLabel(slot), Qt::LeftButton); }

  QColor fieldColour(int field) { return parts().sheet->Field(field)->Background(); }
  QString fieldText(int field) { return parts().sheet->Field(field)->Text(); }

  QTemporaryDir dataRoot;
  QString dataFolder;  // ends with '/'
  std::unique_ptr<MainWindow> window;
  QStringList messages;
};

inline const QColor kPink{0xFF, 0x80, 0xFF};
inline const QColor kLightGreen{0x80, 0xFF, 0x80};
inline const QColor kLightYellow{0xFF, 0xFF, 0x80};
inline const QColor kDarkGrey{0x40, 0x40, 0x40};
inline const QColor kDarkBrown{0x48, 0x33, 0x22};
inline const QColor kWhite{0xFF, 0xFF, 0xFF};

}  // namespace zokdorv::ui::testing
