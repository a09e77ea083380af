/*
 * Handles the text of the data files: Windows-1250 bytes to and from QString, CR LF lines,
 * comma-separated items with optional double quotes, size-capped whole-file reads, whole-file
 * writes through QSaveFile, and range-checked integers. SplitLines decodes and JoinLines encodes,
 * so between ReadWholeFile and WriteWholeFile the caller works only with strings. StorableText and
 * QuoteItem pass text through the code page, so a value held in memory equals what a later read
 * gives back.
 */
#include "config/TextFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace zokdorv {

namespace {
constexpr char kCodePage[] = "windows-1250";
constexpr char kSubstitute = '\x1a';  // what the encoder puts for a character it lacks
}  // namespace

QByteArray EncodeText(const QString& text) {
  QStringEncoder encoder(kCodePage);
  QByteArray bytes = encoder.encode(text);
  // Substitute bytes become '?' only when the encoder reports a character it lacks. Example: "A日"
  // gives "A?".
  if (encoder.hasError()) bytes.replace(kSubstitute, '?');
  return bytes;
}

QString DecodeText(const QByteArray& bytes) {
  QStringDecoder decoder(kCodePage);
  return decoder.decode(bytes);
}

QStringList SplitLines(const QByteArray& bytes) {
  const QString text = DecodeText(bytes);
  QStringList lines;
  qsizetype start = 0;
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = text.at(i);
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
    lines.append(text.mid(start, i - start));
    // CR LF ends one line, not two: "a\r\nb" gives ["a", "b"], while "a\n\nb" gives ["a", "",
    // "b"].
    if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n')) ++i;
    start = i + 1;
  }
  // A last line without an ending is kept. "a\r\n" gives just ["a"], and empty input gives an
  // empty list.
  if (start < size) lines.append(text.mid(start));
  return lines;
}

QByteArray JoinLines(const QStringList& lines) {
  QString text;
  for (const QString& line : lines) {
    text += line;
    text += QLatin1String("\r\n");
  }
  return EncodeText(text);
}

QStringList SplitItems(const QString& line) {
  QStringList items;
  const qsizetype size = line.size();
  qsizetype i = 0;
  for (;;) {
    while (i < size && line.at(i) == QLatin1Char(' ')) ++i;
    QString item;
    // Example: for the line "a,b"z, 7 , the quoted item keeps its comma, z is skipped up to the
    // next comma, the blanks around 7 are dropped, and the trailing comma adds an empty item,
    // giving ["a,b", "7", ""]. An empty line gives one empty item.
    if (i < size && line.at(i) == QLatin1Char('"')) {
      const qsizetype close = line.indexOf(QLatin1Char('"'), i + 1);
      const qsizetype end = close < 0 ? size : close;
      item = line.mid(i + 1, end - i - 1);
      i = close < 0 ? size : close + 1;
      const qsizetype comma = line.indexOf(QLatin1Char(','), i);
      i = comma < 0 ? size : comma;
    } else {
      const qsizetype comma = line.indexOf(QLatin1Char(','), i);
      const qsizetype end = comma < 0 ? size : comma;
      item = line.mid(i, end - i).trimmed();
      i = end;
    }
    items.append(item);
    if (i >= size) break;
    ++i;  // past the comma; a trailing comma yields a final empty item
  }
  return items;
}

QString StorableText(const QString& text) {
  QString out = text;
  out.replace(QLatin1Char('"'), QLatin1Char('\''));
  out.replace(QLatin1Char('\r'), QLatin1Char(' '));
  out.replace(QLatin1Char('\n'), QLatin1Char(' '));
  // The round trip through the code page puts '?' wherever a character would be lost, so the
  // returned text matches what reading the file back will give.
  return DecodeText(EncodeText(out));
}

QString QuoteItem(const QString& text) {
  return QLatin1Char('"') + StorableText(text) + QLatin1Char('"');
}

std::optional<QByteArray> ReadWholeFile(const QString& path, qint64 maxBytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  if (file.size() > maxBytes) return std::nullopt;
  // Reading at most maxBytes + 1 bytes keeps memory bounded even when the file goes on producing
  // data past its reported size.
  QByteArray bytes = file.read(maxBytes + 1);
  if (bytes.size() > maxBytes) return std::nullopt;  // grew while reading, or a device file
  return bytes;
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // A short write cancels, so the QSaveFile never replaces the target with partial content.
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  // commit moves the temporary file into place, and its success or failure is this function's
  // result.
  return file.commit();
}

std::optional<qint64> ParseInteger(const QString& text, qint64 low, qint64 high) {
  bool ok = false;
  // Example: " 3 " with range 0..3 gives 3, while "3.5", "" and "4" give none.
  const qint64 value = text.trimmed().toLongLong(&ok, 10);
  if (!ok || value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace zokdorv
