// Whole-file reads and writes for tests that damage or inspect data files byte by byte.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace zokdorv::testing {

// The file's bytes; empty when it cannot be read.
inline QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the file with `bytes`; false when that fails.
inline bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace zokdorv::testing
