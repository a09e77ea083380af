// The data folder, the stored setting Wen and the text file helpers.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "config/DataFolder.h"
#include "config/StoredSettings.h"
#include "config/TextFile.h"

namespace zokdorv {
namespace {

// DataFolderFor appends the program's subfolder and a trailing slash to the documents folder, and
// a trailing slash already on the input is not doubled. An empty documents folder gives an empty
// data folder, and DataFilePath then returns the bare file name, so the file is looked up in the
// current directory.
TEST(configDataFolder, DocumentsFolderPlusBrellisoftOrTheCurrentDirectory) {
  EXPECT_EQ(DataFolderFor(QStringLiteral("/home/a/Documents")), QStringLiteral("/home/a/Documents/Brellisoft/"));
  EXPECT_EQ(DataFolderFor(QStringLiteral("/home/a/Documents/")), QStringLiteral("/home/a/Documents/Brellisoft/"));
  EXPECT_EQ(DataFolderFor(QString()), QString());
  EXPECT_EQ(DataFilePath(QString(), QStringLiteral("ZokDorv.cfg")), QStringLiteral("ZokDorv.cfg"));
}

// Resolving the folder from the environment variable does not create it, which is why its absence
// is checked before EnsureDataFolder runs.
TEST(configDataFolder, EnvironmentOverrideIsCreatedWhenNeeded) {
  QTemporaryDir base;
  // The old value is saved so that it can be restored at the end. isNull tells an unset variable
  // apart from one set to empty text.
  const QByteArray old = qgetenv(kDataFolderEnvironment);
  qputenv(kDataFolderEnvironment, base.path().toLocal8Bit());
  const QString folder = ResolveDataFolder();
  EXPECT_EQ(folder, base.path() + QStringLiteral("/Brellisoft/"));
  EXPECT_FALSE(QDir(folder).exists());
  EnsureDataFolder(folder);
  EXPECT_TRUE(QDir(folder).exists());
  EnsureDataFolder(folder);  // a second time is harmless
  EnsureDataFolder(QStringLiteral("/proc/no/such/place/"));  // a failure is ignored
  // Only EXPECT checks come before this point, and they do not leave the test early, so the
  // restore always runs.
  if (old.isNull()) qunsetenv(kDataFolderEnvironment);
  else qputenv(kDataFolderEnvironment, old);
}

// With nothing stored, the value reads as 2. WriteWen drops a value that ReadWen would refuse, so
// writing 9 leaves the stored 1 in place, kept as the text "1" under the Settings group.
TEST(configStoredSetting, WenDefaultsReadsAndRangeChecks) {
  QTemporaryDir dir;
  QSettings store(dir.path() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
  EXPECT_EQ(ReadWen(store), 2);
  WriteWen(store, 1);
  EXPECT_EQ(ReadWen(store), 1);
  EXPECT_EQ(store.value(QStringLiteral("Settings/Wen")).toString(), QStringLiteral("1"));
  WriteWen(store, 9);  // not a search target: not stored
  EXPECT_EQ(ReadWen(store), 1);

  // Spaces around the number are trimmed. Text that does not parse, is negative, is above 3 or is
  // too large for an int reads as 0, not as the default 2.
  const struct {
    const char* text;
    int wen;
  } cases[] = {{"3", 3}, {" 0 ", 0}, {"abc", 0}, {"", 0}, {"4", 0}, {"-1", 0}, {"99999999999999999999", 0}};
  for (const auto& test : cases) {
    // Writing raw text with setValue bypasses WriteWen's range check, so these cases test
    // ReadWen's own checks.
    store.setValue(QStringLiteral("Settings/Wen"), QString::fromLatin1(test.text));
    EXPECT_EQ(ReadWen(store), test.wen) << test.text;
  }
}

// In Windows-1250 each of these letters is a single byte, so the byte count equals the character
// count. The č of the first word sits at byte index 2. A letter outside the code page, such as the
// Cyrillic one, becomes a question mark.
TEST(configTextFile, CroatianLettersAreOneWindows1250ByteEach) {
  const QString text = QStringLiteral("Računalo Igrač ŠšĐđŽžĆć");
  const QByteArray bytes = EncodeText(text);
  EXPECT_EQ(bytes.size(), text.size());
  EXPECT_EQ(static_cast<unsigned char>(bytes.at(2)), 0xE8);  // č
  EXPECT_EQ(DecodeText(bytes), text);
  EXPECT_EQ(EncodeText(QStringLiteral("Ж1")), QByteArray("?1"));
}

// SplitLines accepts CRLF or a bare LF and keeps empty lines that sit between others. It drops the
// empty piece after a final line end, and empty input gives no lines at all. JoinLines ends every
// line, the last one included, with CRLF.
TEST(configTextFile, LinesAndItems) {
  EXPECT_EQ(SplitLines("a\r\nb\r\n"), (QStringList{"a", "b"}));
  EXPECT_EQ(SplitLines("a\nb"), (QStringList{"a", "b"}));
  EXPECT_EQ(SplitLines("a\r\n\r\nb"), (QStringList{"a", "", "b"}));
  EXPECT_EQ(SplitLines(""), QStringList());
  EXPECT_EQ(JoinLines({"a", "b"}), QByteArray("a\r\nb\r\n"));

  // Items split on commas outside double quotes, and quotes and surrounding spaces are removed.
  // Text after a closing quote is dropped up to the next comma, and an unclosed quote runs to the
  // end of the line. N commas always give N+1 items, so even an empty line yields one empty item.
  const struct {
    const char* line;
    QStringList items;
  } cases[] = {
      {"\"Computer\",\"C\"", {"Computer", "C"}},
      {"#TRUE#,#FALSE#", {"#TRUE#", "#FALSE#"}},
      {" 12 , x ", {"12", "x"}},
      {"\"a, b\",c", {"a, b", "c"}},
      {"\"unclosed", {"unclosed"}},
      {"\"a\"junk,b", {"a", "b"}},
      {"a,", {"a", ""}},
      {"", {""}},
      {",,", {"", "", ""}},
  };
  for (const auto& test : cases) EXPECT_EQ(SplitItems(QString::fromLatin1(test.line)), test.items) << test.line;
  // Each inner double quote becomes an apostrophe, and each CR and LF becomes a space, so the item
  // cannot end its quotes or its line. For example, Jo"e plus CRLF gives Jo'e, two spaces, all
  // wrapped in quotes.
  EXPECT_EQ(QuoteItem(QStringLiteral("Jo\"e\r\n")), QStringLiteral("\"Jo'e  \""));
}

// A write replaces earlier content. A read returns nullopt both for a missing file and for a file
// longer than the cap (here 5 bytes against a cap of 4), so a caller cannot tell these two cases
// apart.
TEST(configTextFile, WholeFileWritesAndCappedReads) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/f.txt");
  ASSERT_TRUE(WriteWholeFile(path, "old"));
  ASSERT_TRUE(WriteWholeFile(path, "new\r\n"));
  EXPECT_EQ(ReadWholeFile(path, 100), QByteArray("new\r\n"));
  EXPECT_EQ(ReadWholeFile(path, 4), std::nullopt);
  EXPECT_EQ(ReadWholeFile(dir.path() + QStringLiteral("/missing"), 100), std::nullopt);
  EXPECT_FALSE(WriteWholeFile(dir.path() + QStringLiteral("/no/folder/f.txt"), "x"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"f.txt"});  // no temporary left behind
}

}  // namespace
}  // namespace zokdorv
