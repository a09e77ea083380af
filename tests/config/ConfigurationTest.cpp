// The configuration file: its exact lines, its check value, loading, rewriting and bad input.
#include <gtest/gtest.h>

#include <QFile>
#include <functional>
#include <cstdint>
#include <QTemporaryDir>

#include "config/Configuration.h"
#include "config/TextFile.h"
#include "support/RawFiles.h"

namespace zokdorv {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// The file's lines with line n (1-based) replaced.
QByteArray WithLine(const QByteArray& bytes, int n, const QString& text) {
  // n counts from 1 and must lie within the file's line count.
  QStringList lines = SplitLines(bytes);
  lines[n - 1] = text;
  return JoinLines(lines);
}

// Each test gets its own temporary folder, which is removed afterwards. dir_ is declared first so
// it exists before folder_ and path_ read its path. folder_ ends with '/' because the loader takes
// the folder, and path_ is where the file lands inside it.
class configFile : public ::testing::Test {
 protected:
  QTemporaryDir dir_;
  QString folder_ = dir_.path() + QLatin1Char('/');
  QString path_ = folder_ + QLatin1String(kConfigurationFileName);
};

// With createIfMissing true, a missing file is reported as Missing and written from the state
// passed in, here the defaults.
TEST_F(configFile, FirstStartInEnglishWritesTheDefaultsLineByLine) {
  const ConfigurationLoad load = LoadConfiguration(folder_, Configuration{}, /*createIfMissing=*/true);
  EXPECT_EQ(load.Status, ConfigurationStatus::Missing);

  const QByteArray bytes = ReadFile(path_);
  // Line layout, 1-based as the other tests use it: 1 is the tag, 7 holds four flags whose last is
  // the UPnP flag, 10 to 22 are thirteen row states, 23 is the player count, 24 to 28 hold a name
  // and a type per slot, and 34 is the check value.
  QStringList expected{QStringLiteral("\"cfg_version_N\""), QStringLiteral("0")};
  for (int i = 0; i < 4; ++i) expected << QStringLiteral("#TRUE#");
  expected << QStringLiteral("#TRUE#,#FALSE#,#FALSE#,#TRUE#") << QStringLiteral("#TRUE#,#FALSE#")
           << QStringLiteral("#FALSE#,#TRUE#");
  for (int i = 0; i < 13; ++i) expected << QStringLiteral("0");
  expected << QStringLiteral("2") << QStringLiteral("\"Computer\",\"C\"") << QStringLiteral("\"You\",\"H\"")
           << QStringLiteral("\"Player 3\",\"H\"") << QStringLiteral("\"Player 4\",\"H\"")
           << QStringLiteral("\"Player 5\",\"H\"") << QStringLiteral("#FALSE#") << QStringLiteral("#TRUE#")
           << QStringLiteral("#FALSE#") << QStringLiteral("#FALSE#") << QStringLiteral("#FALSE#")
           << QStringLiteral("3272");
  // Guards the expected list itself: it must have exactly kConfigurationLines entries before it is
  // compared.
  ASSERT_EQ(expected.size(), kConfigurationLines);
  EXPECT_EQ(SplitLines(bytes), expected);
  // SplitLines hides line ends, so the tail is also compared as raw bytes, CR LF included.
  EXPECT_TRUE(bytes.endsWith("\"Computer\",\"C\"\r\n\"You\",\"H\"\r\n\"Player 3\",\"H\"\r\n\"Player 4\",\"H\"\r\n"
                             "\"Player 5\",\"H\"\r\n#FALSE#\r\n#TRUE#\r\n#FALSE#\r\n#FALSE#\r\n#FALSE#\r\n3272\r\n"));
  // The counts of CR LF and of LF are equal and both match the line count, so every line ends in
  // CR LF, the last one too, and no bare LF appears.
  EXPECT_EQ(bytes.count("\r\n"), kConfigurationLines);
  EXPECT_EQ(bytes.count('\n'), kConfigurationLines);

  // Reading it back applies exactly the defaults.
  const ConfigurationLoad again = LoadConfiguration(folder_, Configuration{}, true);
  ASSERT_EQ(again.Status, ConfigurationStatus::Loaded);
  EXPECT_EQ(again.Values, Configuration{});
}

// With createIfMissing false, a missing file is reported and nothing is created.
TEST_F(configFile, ReloadOfAMissingFileWritesNothing) {
  EXPECT_EQ(LoadConfiguration(folder_, Configuration{}, false).Status, ConfigurationStatus::Missing);
  EXPECT_FALSE(QFile::exists(path_));
}

// Each case changes one option from the defaults and pins how far the check value moves. A name's
// term depends only on its length and first letter: "Yes" in place of "You" moves nothing, and in
// the first slot the default "Computer" gives 36 + 8 * 67 = 572 by the same rule as the "Računalo"
// case.
TEST(configCheck, TermsOfTheDefaultSum) {
  Configuration c;
  const qint64 defaults = ConfigCheckValue(c);
  // 3272 is the number that ends the default file.
  EXPECT_EQ(defaults, 3272);
  struct Case {
    const char* what;
    void (*change)(Configuration&);
    qint64 difference;
  } cases[] = {
      {"skin 2", [](Configuration& x) { x.Skin = 1; }, 1},
      {"column 4 off", [](Configuration& x) { x.ColumnDefined[3] = false; }, -4},
      {"sound off", [](Configuration& x) { x.Sound = false; }, -5},
      {"auto throw", [](Configuration& x) { x.ComputerAutoThrow = true; }, 7},
      {"auto next", [](Configuration& x) { x.ComputerAutoNext = true; }, 8},
      {"UPnP has no weight", [](Configuration& x) { x.TryUpnp = false; }, 0},
      {"six dice", [](Configuration& x) { x.DiceOption = {false, true}; }, 1},
      {"extra throw", [](Configuration& x) { x.ExtraThrowOption = {true, false}; }, -1},
      {"row off", [](Configuration& x) { x.RowState[12] = 1; }, 1},
      {"three players", [](Configuration& x) { x.PlayerCount = 3; }, 1},
      {"Croatian", [](Configuration& x) { x.English = false; x.Croatian = true; }, 0},
      {"bold", [](Configuration& x) { x.BoldFonts = true; }, 1},
      {"empty name", [](Configuration& x) { x.Names[1] = QString(); }, -273},
      // "Računalo": 8 characters, first 'R' (82): 36 + 8 * 82.
      {"Croatian name", [](Configuration& x) { x.Names[0] = QStringLiteral("Računalo"); }, 36 + 8 * 82 - 572},
      {"same length, same first letter", [](Configuration& x) { x.Names[1] = QStringLiteral("Yes"); }, 0},
  };
  // A fresh Configuration per case keeps the changes from adding up.
  for (const Case& test : cases) {
    Configuration changed;
    test.change(changed);
    EXPECT_EQ(ConfigCheckValue(changed) - defaults, test.difference) << test.what;
  }
}

// A file of the defaults with one line edited by hand, then loaded with `current` as the
// state in memory.
TEST_F(configFile, HandEditsEitherPassOrRewriteTheFileFromTheCurrentState) {
  // The state in memory when the file is read; a file that fails is rewritten from it.
  Configuration current;
  current.Skin = 1;  // differs from the file, so a rewrite is visible
  const QByteArray defaults = FormatConfiguration(Configuration{});

  Configuration anaFile;
  anaFile.Names[2] = QStringLiteral("Ana");

  // The tag comparison is exact, so a change of letter case alone gives WrongTag. A check value or
  // player count that is not a number counts as a failed check, not as a wrong tag.
  struct Case {
    const char* what;
    QByteArray file;
    ConfigurationStatus status;
  } cases[] = {
      {"row state 0 -> 1", WithLine(defaults, 10, QStringLiteral("1")), ConfigurationStatus::CheckFailed},
      {"UPnP flag only", WithLine(defaults, 7, QStringLiteral("#TRUE#,#FALSE#,#FALSE#,#FALSE#")),
       ConfigurationStatus::Loaded},
      {"Ana -> Aba", WithLine(FormatConfiguration(anaFile), 26, QStringLiteral("\"Aba\",\"H\"")),
       ConfigurationStatus::Loaded},
      {"Ana -> Bna (other first letter)",
       WithLine(FormatConfiguration(anaFile), 26, QStringLiteral("\"Bna\",\"H\"")), ConfigurationStatus::CheckFailed},
      {"other tag", WithLine(defaults, 1, QStringLiteral("\"cfg_version_M\"")), ConfigurationStatus::WrongTag},
      {"tag in other case", WithLine(defaults, 1, QStringLiteral("\"CFG_VERSION_N\"")), ConfigurationStatus::WrongTag},
      {"check value changed", WithLine(defaults, 34, QStringLiteral("3273")), ConfigurationStatus::CheckFailed},
      {"check value not a number", WithLine(defaults, 34, QStringLiteral("abc")), ConfigurationStatus::CheckFailed},
      {"player count not a number", WithLine(defaults, 23, QStringLiteral("two")), ConfigurationStatus::CheckFailed},
  };
  // A Loaded file is left byte for byte. Any other status rewrites the file from current, whose
  // Skin of 1 shows the rewrite did not come from the defaults.
  for (const Case& test : cases) {
    ASSERT_TRUE(WriteFile(path_, test.file));
    const ConfigurationLoad load = LoadConfiguration(folder_, current, true);
    EXPECT_EQ(load.Status, test.status) << test.what;
    if (test.status == ConfigurationStatus::Loaded) {
      EXPECT_EQ(ReadFile(path_), test.file) << test.what << ": a good file is left as it is";
    } else {
      EXPECT_EQ(ReadFile(path_), FormatConfiguration(current)) << test.what << ": rewritten from the state";
    }
  }
}

// The UPnP flag carries no weight in the check value, so clearing it by hand still loads, and the
// cleared value is applied.
TEST_F(configFile, UpnpFlagEditedByHandIsApplied) {
  ASSERT_TRUE(WriteFile(
      path_, WithLine(FormatConfiguration(Configuration{}), 7, QStringLiteral("#TRUE#,#FALSE#,#FALSE#,#FALSE#"))));
  const ConfigurationLoad load = LoadConfiguration(folder_, Configuration{}, true);
  ASSERT_EQ(load.Status, ConfigurationStatus::Loaded);
  EXPECT_FALSE(load.Values.TryUpnp);
}

// Every option is set away from its default, including a comma inside a quoted name and an empty
// name, so one round trip covers each stored item.
TEST_F(configFile, EveryValueSurvivesASaveAndALoad) {
  Configuration c;
  c.Skin = 1;
  c.ColumnDefined = {true, false, true, false};
  c.Sound = false;
  c.ComputerAutoThrow = true;
  c.ComputerAutoNext = true;
  c.TryUpnp = false;
  c.DiceOption = {false, true};
  c.ExtraThrowOption = {true, false};
  c.RowState = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
  c.PlayerCount = 5;
  c.Names = {QStringLiteral("Računalo"), QStringLiteral("Vi"), QStringLiteral("Igrač 3"), QStringLiteral("Šime, Đuro"),
             QString()};
  c.Types = {QStringLiteral("C"), QStringLiteral("H"), QStringLiteral("C"), QStringLiteral("H"), QStringLiteral("C")};
  c.DisableAllNewStatistics = true;
  c.English = false;
  c.Croatian = true;
  c.BoldFonts = true;
  c.ShowIpsInChat = true;
  ASSERT_TRUE(SaveConfiguration(folder_, c));
  EXPECT_TRUE(ReadFile(path_).contains("\"Ra\xe8unalo\""));  // one Windows-1250 byte per letter
  const ConfigurationLoad load = LoadConfiguration(folder_, Configuration{}, true);
  ASSERT_EQ(load.Status, ConfigurationStatus::Loaded);
  EXPECT_EQ(load.Values, c);
}

// TakeGameOptions copies the game state into a Configuration and ApplyGameOptions copies it back.
// With three players, the names and types of slots 4 and 5 are still saved and restored.
TEST_F(configFile, ThreePlayersRestoreThreeSlotsAndKeepTheHiddenOnes) {
  GameState state;
  state.PlayerCount = state.PlayerCountChecked = 3;
  const char* names[] = {"Ana", "Bo", "Cy", "Dee", "Eve"};
  for (int i = 0; i < kPlayerSlots; ++i) {
    state.Players[i].Name = names[i];
    state.Players[i].Type = i == 4 ? 'C' : 'H';
  }
  Configuration saved;
  TakeGameOptions(state, saved);
  ASSERT_TRUE(SaveConfiguration(folder_, saved));

  GameState fresh;
  const ConfigurationLoad load = LoadConfiguration(folder_, Configuration{}, true);
  ASSERT_EQ(load.Status, ConfigurationStatus::Loaded);
  ApplyGameOptions(load.Values, fresh);
  EXPECT_EQ(fresh.PlayerCount, 3);
  EXPECT_EQ(fresh.PlayerCountChecked, 3);
  EXPECT_EQ(fresh.Players[3].Name, "Dee");
  EXPECT_EQ(fresh.Players[4].Name, "Eve");
  EXPECT_EQ(fresh.Players[4].Type, 'C');
}

// The writer cuts names to 12 characters, turns double quotes into single ones and each CR and
// each LF into a space, and a type other than H or C comes back as H. So the saved file loads and
// yields these adjusted values.
TEST_F(configFile, NamesTooLongOrWithQuotesAreStoredSoTheyReadBack) {
  Configuration c;
  c.Names[0] = QStringLiteral("A \"quoted\" name that is long");
  c.Names[1] = QStringLiteral("Line\r\nbreak");
  c.Types[2] = QStringLiteral("x");
  ASSERT_TRUE(SaveConfiguration(folder_, c));
  const ConfigurationLoad load = LoadConfiguration(folder_, Configuration{}, true);
  ASSERT_EQ(load.Status, ConfigurationStatus::Loaded);
  EXPECT_EQ(load.Values.Names[0], QStringLiteral("A 'quoted' n"));
  EXPECT_EQ(load.Values.Names[1], QStringLiteral("Line  break"));
  EXPECT_EQ(load.Values.Types[2], QStringLiteral("H"));
}

// Files that are damaged or foreign: none of their items is applied and each is replaced by
// the current state.
TEST_F(configFile, BadFilesAreNeverApplied) {
  // One megabyte of bytes that follow no file format, made deterministically so the outcome is the
  // same on every run.
  QByteArray random(1 << 20, '\0');
  // Unsigned arithmetic: the product passes INT_MAX within the megabyte.
  for (qsizetype i = 0; i < random.size(); ++i) {
    // Casting to 32 bits makes the multiply wrap instead of overflowing a signed value; every
    // index below 2^20 fits.
    const auto n = static_cast<std::uint32_t>(i);
    random[i] = static_cast<char>((n * 7919u + (n >> 7)) & 0xffu);
  }

  // An empty file fails the tag check, while a file that stops early or has a damaged line fails
  // the check value. The random megabyte is Unreadable, and a check value too large for any
  // integer is a failed check, not an overflowed match.
  struct Case {
    const char* what;
    QByteArray file;
    ConfigurationStatus status;
  } cases[] = {
      {"empty", QByteArray(), ConfigurationStatus::WrongTag},
      {"tag only", "\"cfg_version_N\"\r\n", ConfigurationStatus::CheckFailed},
      {"truncated after line 20", JoinLines(SplitLines(FormatConfiguration({})).mid(0, 20)),
       ConfigurationStatus::CheckFailed},
      {"line of 20000 characters", WithLine(FormatConfiguration({}), 3, QString(20000, QLatin1Char('#'))),
       ConfigurationStatus::CheckFailed},
      {"NUL bytes", QByteArray("\"cfg_version_N\"\r\n\0\0\0\r\n", 23), ConfigurationStatus::CheckFailed},
      {"a megabyte of bytes", random, ConfigurationStatus::Unreadable},
      {"huge check value", WithLine(FormatConfiguration({}), 34, QStringLiteral("99999999999999999999999")),
       ConfigurationStatus::CheckFailed},
  };
  // Each case is written over the file the previous one left, and each must be replaced by the
  // defaults passed as the current state.
  for (const Case& test : cases) {
    ASSERT_TRUE(WriteFile(path_, test.file));
    const ConfigurationLoad load = LoadConfiguration(folder_, Configuration{}, true);
    EXPECT_EQ(load.Status, test.status) << test.what;
    EXPECT_EQ(ReadFile(path_), FormatConfiguration(Configuration{})) << test.what;
  }
}

// A file whose check value is right but which holds an impossible item: that item is skipped
// (its option keeps the current value), every other item applies, and the file stays as it is.
TEST_F(configFile, OneImpossibleItemIsSkippedAndTheRestApplies) {
  // The state of the running program, different from every default.
  Configuration current;
  current.Skin = 1;
  current.DiceOption = {false, true};
  current.ExtraThrowOption = {true, false};
  current.RowState[4] = 1;
  current.PlayerCount = 4;
  current.Names[0] = QStringLiteral("Robo");
  current.Types[1] = QStringLiteral("C");
  current.English = false;
  current.Croatian = true;

  // What the file holds besides its bad item: options that differ from `current`.
  auto fileWith = [](const std::function<void(Configuration&)>& change) {
    // The file's own good items: bold fonts, three players and "Ana" in the third slot, each
    // different from current so that applying them is visible.
    Configuration file;
    file.BoldFonts = true;
    file.PlayerCount = 3;
    file.Names[2] = QStringLiteral("Ana");
    change(file);
    // The writer stores only names of 12 characters and the letters H and C; a hand-made file
    // may hold anything, under a check value that matches.
    QByteArray bytes = FormatConfiguration(file);
    for (int i = 0; i < kPlayerSlots; ++i)
      bytes = WithLine(bytes, 24 + i, QStringLiteral("\"%1\",\"%2\"").arg(file.Names[i], file.Types[i]));
    return WithLine(bytes, 34, QString::number(ConfigCheckValue(file)));
  };
  // Each case pairs one impossible item with a test that the matching option kept its value from
  // current: skin 7, 0 or 9 players, row state 2, both or neither of a pair set, no language
  // chosen, a name over 12 characters, or type X.
  struct Case {
    const char* what;
    std::function<void(Configuration&)> change;
    std::function<bool(const Configuration&)> keptCurrent;
  } cases[] = {
      {"skin 7", [](Configuration& c) { c.Skin = 7; }, [](const Configuration& c) { return c.Skin == 1; }},
      {"nine players", [](Configuration& c) { c.PlayerCount = 9; },
       [](const Configuration& c) { return c.PlayerCount == 4; }},
      {"no players", [](Configuration& c) { c.PlayerCount = 0; },
       [](const Configuration& c) { return c.PlayerCount == 4; }},
      {"row state 2", [](Configuration& c) { c.RowState[4] = 2; },
       [](const Configuration& c) { return c.RowState[4] == 1; }},
      {"both dice options", [](Configuration& c) { c.DiceOption = {true, true}; },
       [](const Configuration& c) { return c.DiceOption == std::array<bool, 2>{false, true}; }},
      {"no extra-throw option", [](Configuration& c) { c.ExtraThrowOption = {false, false}; },
       [](const Configuration& c) { return c.ExtraThrowOption == std::array<bool, 2>{true, false}; }},
      {"no language", [](Configuration& c) { c.English = false; },
       [](const Configuration& c) { return !c.English && c.Croatian; }},
      {"name of 16 characters", [](Configuration& c) { c.Names[0] = QStringLiteral("Sixteen chars ok"); },
       [](const Configuration& c) { return c.Names[0] == QStringLiteral("Robo"); }},
      {"type X", [](Configuration& c) { c.Types[1] = QStringLiteral("X"); },
       [](const Configuration& c) { return c.Types[1] == QStringLiteral("C"); }},
  };
  for (const Case& test : cases) {
    const QByteArray bytes = fileWith(test.change);
    ASSERT_TRUE(WriteFile(path_, bytes));
    // createIfMissing is false, and the file exists, so only reading takes place.
    const ConfigurationLoad load = LoadConfiguration(folder_, current, false);
    ASSERT_EQ(load.Status, ConfigurationStatus::Loaded) << test.what;
    // Exactly one item is refused per case, and SkippedItems counts it.
    EXPECT_EQ(load.SkippedItems, 1) << test.what;
    EXPECT_TRUE(test.keptCurrent(load.Values)) << test.what;
    // The good items of the file apply.
    EXPECT_TRUE(load.Values.BoldFonts) << test.what;
    EXPECT_EQ(load.Values.Names[2], QStringLiteral("Ana")) << test.what;
    // A loaded file is left unchanged on disk, even with a skipped item.
    EXPECT_EQ(ReadFile(path_), bytes) << test.what;
  }

  // A file that was never ours but matches the sum (empty items, check 0) changes nothing
  // impossible: the dice, players, types and language stay.
  const QByteArray foreign = "\"cfg_version_N\"" + QByteArray(33, '\n') + "0\r\n";
  ASSERT_TRUE(WriteFile(path_, foreign));
  const ConfigurationLoad load = LoadConfiguration(folder_, current, false);
  ASSERT_EQ(load.Status, ConfigurationStatus::Loaded);
  // Empty items leave the current values in place, and the foreign file is not rewritten.
  EXPECT_EQ(load.Values.DiceOption, current.DiceOption);
  EXPECT_EQ(load.Values.PlayerCount, current.PlayerCount);
  EXPECT_EQ(load.Values.Types, current.Types);
  EXPECT_TRUE(load.Values.Croatian);
  EXPECT_EQ(ReadFile(path_), foreign);
}

// ParseConfiguration returns the status without reading or writing any file.
TEST(configFileParse, StatusOfEveryBadInputWithoutTouchingDisk) {
  // Four bytes that are not the tag, and a line of commas, both give WrongTag rather than
  // Unreadable.
  EXPECT_EQ(ParseConfiguration(QByteArray("\xff\xfe\x00\x01", 4)).Status, ConfigurationStatus::WrongTag);
  EXPECT_EQ(ParseConfiguration(",,,,,,\r\n,,,").Status, ConfigurationStatus::WrongTag);
  // An unquoted name with a stray quote (found by fuzzing): read as a save would store it,
  // so that saving what was read gives the same file.
  QByteArray stray = FormatConfiguration(Configuration{});
  stray.replace("\"Player 3\",\"H\"", "Pla\"yer 3,\"H\"");
  // The name line changed, so the default check value still stored no longer matches.
  EXPECT_EQ(ParseConfiguration(stray).Status, ConfigurationStatus::CheckFailed);
  Configuration edited;
  edited.Names[2] = QStringLiteral("Pla\"yer 3");
  // Puts in the sum for the name that holds the quote; "3272\r\n" occurs only as the last line, so
  // only the check value is replaced.
  stray.replace(QByteArray::number(ConfigCheckValue(Configuration{})) + "\r\n",
                QByteArray::number(ConfigCheckValue(edited)) + "\r\n");
  const ConfigurationLoad strayLoad = ParseConfiguration(stray);
  ASSERT_EQ(strayLoad.Status, ConfigurationStatus::Loaded);
  // The stray quote is read as an apostrophe, the form a save would write, so saving and parsing
  // again gives equal values.
  EXPECT_EQ(strayLoad.Values.Names[2], QStringLiteral("Pla'yer 3"));
  const ConfigurationLoad again = ParseConfiguration(FormatConfiguration(strayLoad.Values));
  ASSERT_EQ(again.Status, ConfigurationStatus::Loaded);
  EXPECT_TRUE(again.Values == strayLoad.Values);
  // A bare LF file from a hand edit still reads.
  QByteArray lf = FormatConfiguration(Configuration{});
  // Every CR LF becomes a bare LF while the check value stays the same, so the file still loads.
  lf.replace("\r\n", "\n");
  EXPECT_EQ(ParseConfiguration(lf).Status, ConfigurationStatus::Loaded);
}

}  // namespace
}  // namespace zokdorv
