// Text files of the data folder: Windows-1250 bytes, CR LF lines, comma-separated items,
// whole-file atomic writes and size-capped reads.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace zokdorv {

// One byte per character; characters the code page lacks become '?'.
QByteArray EncodeText(const QString& text);
QString DecodeText(const QByteArray& bytes);

// Splits on CR LF (a lone LF or CR also ends a line). A final line without an ending counts;
// an empty final piece after the last ending does not.
QStringList SplitLines(const QByteArray& bytes);

// Joins lines, each ended by CR LF, and encodes them.
QByteArray JoinLines(const QStringList& lines);

// The items of one line: separated by commas; an item may be enclosed in double quotes (then it
// may hold commas and ends at the next quote, and anything up to the next comma is ignored);
// blanks around an unquoted item are dropped.
QStringList SplitItems(const QString& line);

// A text item as the files write it: in double quotes. Quotes inside are turned into
// apostrophes and line breaks into blanks, because neither can be read back.
QString QuoteItem(const QString& text);

// The text as a file stores and reads it back, not quoted: quotes and line breaks made storable
// (see QuoteItem), characters the code page lacks as '?'.
QString StorableText(const QString& text);

// The whole file, or nothing when it is missing, unreadable or larger than maxBytes.
std::optional<QByteArray> ReadWholeFile(const QString& path, qint64 maxBytes);

// Writes the file whole through a temporary file and renames it into place, so a failure
// leaves the old file untouched. Returns false on any failure.
bool WriteWholeFile(const QString& path, const QByteArray& bytes);

// Parses a decimal integer (blanks around it allowed); nothing when it is not one or lies
// outside [low, high].
std::optional<qint64> ParseInteger(const QString& text, qint64 low, qint64 high);

}  // namespace zokdorv
