#include "config/Configuration.h"

#include <QFile>
#include <QStringList>

#include "config/DataFolder.h"
#include "config/TextFile.h"

namespace zokdorv {

namespace {

// Legitimate files are well under a kilobyte; anything far larger is not ours.
constexpr qint64 kMaxFileBytes = 64 * 1024;

// Weights of the Boolean options of lines 3 to 9 in the check value.
constexpr std::array<int, kColumns> kColumnWeights{1, 2, 3, 4};
constexpr int kSoundWeight = 5;
constexpr int kAutoThrowWeight = 7;
constexpr int kAutoNextWeight = 8;
constexpr std::array<int, 2> kDiceWeights{9, 10};
constexpr std::array<int, 2> kExtraThrowWeights{11, 12};

const QString kTrue = QStringLiteral("#TRUE#");
const QString kFalse = QStringLiteral("#FALSE#");

QString BoolItem(bool value) { return value ? kTrue : kFalse; }

// n(n+1)/2 + n*c over the string's bytes in the code page, c the first byte.
qint64 TextWeight(const QString& text) {
  const QByteArray bytes = EncodeText(text);
  const qint64 n = bytes.size();
  if (n == 0) return 0;
  const qint64 first = static_cast<unsigned char>(bytes.at(0));
  return n * (n + 1) / 2 + n * first;
}

// What the file actually stores: names cut to the name box's length and made storable,
// types limited to the two letters. The check value is computed from these.
Configuration Storable(const Configuration& c) {
  Configuration out = c;
  for (QString& name : out.Names) name = StorableText(name).left(kMaxNameLength);
  for (QString& type : out.Types) type = type == QLatin1String("C") ? QStringLiteral("C") : QStringLiteral("H");
  return out;
}

// One line's items, padded so that missing items read as empty.
QStringList ItemsOf(const QStringList& lines, int lineNumber, int count) {
  QStringList items = lineNumber <= lines.size() ? SplitItems(lines.at(lineNumber - 1)) : QStringList();
  while (items.size() < count) items.append(QString());
  return items;
}

bool ReadBool(const QString& item) { return item == kTrue; }

int ReadInt(const QString& item) {
  return static_cast<int>(ParseInteger(item, -32768, 32767).value_or(0));
}

bool ExactlyOne(const std::array<bool, 2>& pair) { return pair[0] != pair[1]; }

// An item that cannot be (skin 7, a row state 2, nine players, a name too long ...) is skipped:
// its option keeps the value it has now. Returns how many items were skipped.
int KeepCurrentForImpossibleItems(Configuration& c, const Configuration& current) {
  int skipped = 0;
  auto keep = [&skipped](auto& item, const auto& now) {
    item = now;
    ++skipped;
  };
  if (c.Skin < 0 || c.Skin > 1) keep(c.Skin, current.Skin);
  if (!ExactlyOne(c.DiceOption)) keep(c.DiceOption, current.DiceOption);
  if (!ExactlyOne(c.ExtraThrowOption)) keep(c.ExtraThrowOption, current.ExtraThrowOption);
  for (int r = 0; r < kRows; ++r)
    if (c.RowState[r] != 0 && c.RowState[r] != 1) keep(c.RowState[r], current.RowState[r]);
  if (c.PlayerCount < 1 || c.PlayerCount > kPlayerSlots) keep(c.PlayerCount, current.PlayerCount);
  for (int i = 0; i < kPlayerSlots; ++i) {
    if (c.Names[i].size() > kMaxNameLength) keep(c.Names[i], current.Names[i]);
    if (c.Types[i] != QLatin1String("H") && c.Types[i] != QLatin1String("C")) keep(c.Types[i], current.Types[i]);
  }
  if (c.English == c.Croatian) {
    keep(c.English, current.English);
    c.Croatian = current.Croatian;
  }
  return skipped;
}

}  // namespace

qint64 ConfigCheckValue(const Configuration& c) {
  qint64 sum = c.Skin;
  for (int i = 0; i < kColumns; ++i)
    if (c.ColumnDefined[i]) sum += kColumnWeights[i];
  if (c.Sound) sum += kSoundWeight;
  if (c.ComputerAutoThrow) sum += kAutoThrowWeight;
  if (c.ComputerAutoNext) sum += kAutoNextWeight;
  for (int i = 0; i < 2; ++i) {
    if (c.DiceOption[i]) sum += kDiceWeights[i];
    if (c.ExtraThrowOption[i]) sum += kExtraThrowWeights[i];
  }
  for (bool on : {c.DisableAllNewStatistics, c.English, c.Croatian, c.BoldFonts, c.ShowIpsInChat})
    if (on) sum += 1;
  for (int state : c.RowState) sum += state;
  sum += c.PlayerCount;
  for (const QString& name : c.Names) sum += TextWeight(name);
  for (const QString& type : c.Types) sum += TextWeight(type);
  return sum;
}

QByteArray FormatConfiguration(const Configuration& original) {
  const Configuration c = Storable(original);
  QStringList lines;
  lines << QuoteItem(QLatin1String(kConfigurationTag));
  lines << QString::number(c.Skin);
  for (bool on : c.ColumnDefined) lines << BoolItem(on);
  lines << QStringList{BoolItem(c.Sound), BoolItem(c.ComputerAutoThrow), BoolItem(c.ComputerAutoNext),
                       BoolItem(c.TryUpnp)}.join(QLatin1Char(','));
  lines << BoolItem(c.DiceOption[0]) + QLatin1Char(',') + BoolItem(c.DiceOption[1]);
  lines << BoolItem(c.ExtraThrowOption[0]) + QLatin1Char(',') + BoolItem(c.ExtraThrowOption[1]);
  for (int state : c.RowState) lines << QString::number(state);
  lines << QString::number(c.PlayerCount);
  for (int i = 0; i < kPlayerSlots; ++i) lines << QuoteItem(c.Names[i]) + QLatin1Char(',') + QuoteItem(c.Types[i]);
  for (bool on : {c.DisableAllNewStatistics, c.English, c.Croatian, c.BoldFonts, c.ShowIpsInChat})
    lines << BoolItem(on);
  lines << QString::number(ConfigCheckValue(c));
  return JoinLines(lines);
}

ConfigurationLoad ParseConfiguration(const QByteArray& bytes, const Configuration& current) {
  ConfigurationLoad result;
  const QStringList lines = SplitLines(bytes);
  if (lines.isEmpty() || SplitItems(lines.first()).first() != QLatin1String(kConfigurationTag)) {
    result.Status = ConfigurationStatus::WrongTag;
    return result;
  }

  // Unreadable values stay 0, false or empty; the check value then decides.
  Configuration c;
  c.Skin = ReadInt(ItemsOf(lines, 2, 1)[0]);
  for (int i = 0; i < kColumns; ++i) c.ColumnDefined[i] = ReadBool(ItemsOf(lines, 3 + i, 1)[0]);
  const QStringList switches = ItemsOf(lines, 7, 4);
  c.Sound = ReadBool(switches[0]);
  c.ComputerAutoThrow = ReadBool(switches[1]);
  c.ComputerAutoNext = ReadBool(switches[2]);
  c.TryUpnp = ReadBool(switches[3]);
  const QStringList dice = ItemsOf(lines, 8, 2);
  const QStringList extra = ItemsOf(lines, 9, 2);
  for (int i = 0; i < 2; ++i) {
    c.DiceOption[i] = ReadBool(dice[i]);
    c.ExtraThrowOption[i] = ReadBool(extra[i]);
  }
  for (int r = 0; r < kRows; ++r) c.RowState[r] = ReadInt(ItemsOf(lines, 10 + r, 1)[0]);
  c.PlayerCount = ReadInt(ItemsOf(lines, 23, 1)[0]);
  for (int i = 0; i < kPlayerSlots; ++i) {
    const QStringList slot = ItemsOf(lines, 24 + i, 2);
    c.Names[i] = slot[0];
    c.Types[i] = slot[1];
  }
  c.DisableAllNewStatistics = ReadBool(ItemsOf(lines, 29, 1)[0]);
  c.English = ReadBool(ItemsOf(lines, 30, 1)[0]);
  c.Croatian = ReadBool(ItemsOf(lines, 31, 1)[0]);
  c.BoldFonts = ReadBool(ItemsOf(lines, 32, 1)[0]);
  c.ShowIpsInChat = ReadBool(ItemsOf(lines, 33, 1)[0]);

  const auto stored = ParseInteger(ItemsOf(lines, kConfigurationLines, 1)[0], 0, 1'000'000'000);
  if (!stored || *stored != ConfigCheckValue(c)) {
    result.Status = ConfigurationStatus::CheckFailed;
    return result;
  }
  // The check passed, so the file stays as it is; an impossible item (a file that was never
  // ours may match the sum) is skipped, every other one applies.
  result.SkippedItems = KeepCurrentForImpossibleItems(c, Storable(current));
  result.Status = ConfigurationStatus::Loaded;
  // A hand-written unquoted name may hold a quote; keep it as a save would store it.
  result.Values = Storable(c);
  return result;
}

bool SaveConfiguration(const QString& dataFolder, const Configuration& current) {
  return WriteWholeFile(DataFilePath(dataFolder, QLatin1String(kConfigurationFileName)),
                        FormatConfiguration(current));
}

ConfigurationLoad LoadConfiguration(const QString& dataFolder, const Configuration& current,
                                    bool createIfMissing) {
  const QString path = DataFilePath(dataFolder, QLatin1String(kConfigurationFileName));
  ConfigurationLoad result;
  if (!QFile::exists(path)) {
    result.Status = ConfigurationStatus::Missing;
    if (createIfMissing) SaveConfiguration(dataFolder, current);
    return result;
  }
  const auto bytes = ReadWholeFile(path, kMaxFileBytes);
  result = bytes ? ParseConfiguration(*bytes, current) : ConfigurationLoad{ConfigurationStatus::Unreadable, {}, 0};
  if (result.Status != ConfigurationStatus::Loaded) SaveConfiguration(dataFolder, current);
  return result;
}

void TakeGameOptions(const GameState& state, Configuration& c) {
  c.ColumnDefined = state.ColumnDefined;
  c.ComputerAutoThrow = state.ComputerAutoThrow;
  c.ComputerAutoNext = state.ComputerAutoNext;
  c.DiceOption = state.DiceOption;
  c.ExtraThrowOption = state.ExtraThrowOption;
  for (int r = 0; r < kRows; ++r) c.RowState[r] = state.RowState[r];
  // During network play the slots hold the host list's players; the local ones are kept aside.
  const LocalPlayerSetup local =
      state.LocalPlayersKept.value_or(LocalPlayerSetup{state.Players, state.PlayerCountChecked});
  c.PlayerCount = local.PlayerCountChecked;
  for (int i = 0; i < kPlayerSlots; ++i) {
    c.Names[i] = QString::fromStdString(local.Players[i].Name);
    const char lent = state.TypesBeforeTestRun[i];
    c.Types[i] = QString(QLatin1Char(lent != 0 ? lent : local.Players[i].Type));
  }
}

void ApplyGameOptions(const Configuration& c, GameState& state) {
  state.ColumnDefined = c.ColumnDefined;
  state.ComputerAutoThrow = c.ComputerAutoThrow;
  state.ComputerAutoNext = c.ComputerAutoNext;
  state.DiceOption = c.DiceOption;
  state.ExtraThrowOption = c.ExtraThrowOption;
  for (int r = 0; r < kRows; ++r) state.RowState[r] = static_cast<std::uint8_t>(c.RowState[r] == 1 ? 1 : 0);
  if (c.PlayerCount >= 1 && c.PlayerCount <= kPlayerSlots) {
    state.PlayerCount = c.PlayerCount;
    state.PlayerCountChecked = c.PlayerCount;
  }
  for (int i = 0; i < kPlayerSlots; ++i) {
    state.Players[i].Name = c.Names[i].left(kMaxNameLength).toStdString();
    state.Players[i].Type = c.Types[i] == QLatin1String("C") ? 'C' : 'H';
  }
}

}  // namespace zokdorv
