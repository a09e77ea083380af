// Writes the program's window icon as PNG files at the sizes desktops look for, so the icon in the
// menu is the same picture as the one in the title bar. Run by scripts/make-icons.sh.
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QPixmap>
#include <cstdio>

#include "ui/Pictures.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: zokdorv-icon-export DIR NAME\n");
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  const QIcon icon = zokdorv::pictures::ProgramIcon();
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(dir).arg(size);
    const QPixmap pixmap = icon.pixmap(QSize(size, size), 1.0);
    if (!QDir().mkpath(folder) || pixmap.size() != QSize(size, size) ||
        !pixmap.save(QStringLiteral("%1/%2.png").arg(folder, name), "PNG")) {
      std::fprintf(stderr, "zokdorv-icon-export: cannot write the %dx%d icon\n", size, size);
      return 1;
    }
  }
  return 0;
}
