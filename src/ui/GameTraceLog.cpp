// The --trace file of the game window.
#include "ui/GameTraceLog.h"

#include "engine/Scoring.h"

namespace zokdorv::ui {

bool GameTraceLog::Open(const QString& path) {
  file_.setFileName(path);
  return file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
}

void GameTraceLog::Line(const QString& text) {
  if (!file_.isOpen()) return;
  tracedInGame_ = true;
  file_.write(text.toUtf8() + '\n');
  // Flushed at once, so a process that is killed leaves every line it made.
  file_.flush();
}

void GameTraceLog::Roll(int throwNumber, int player, int announcedField) {
  if (player < 1 || player > kPlayerSlots) return;
  int& traced = tracedAnnouncement_[static_cast<std::size_t>(player)];
  if (throwNumber == 1) traced = kNoField;
  if (announcedField == kNoField || announcedField == traced) return;
  traced = announcedField;
  // Without a trace file no line is made: the test run writes thousands of games a second.
  if (!file_.isOpen()) return;
  Line(QStringLiteral("announce %1 %2 %3").arg(gameNumber_).arg(player).arg(announcedField));
}

void GameTraceLog::Write(int player, int throwNumber, int field, int value) {
  if (!file_.isOpen()) return;
  Line(QStringLiteral("write %1 %2 %3 %4 %5").arg(gameNumber_).arg(player).arg(throwNumber).arg(field).arg(value));
}

void GameTraceLog::GameEnded(const GameState& s) {
  if (!file_.isOpen()) return;
  for (int p = 1; p <= s.PlayerCount; ++p)
    Line(QStringLiteral("total %1 %2 %3").arg(gameNumber_).arg(p).arg(ComputeSums(s.Sheet(p)).Total));
}

void GameTraceLog::NewGame() {
  if (!tracedInGame_) return;
  ++gameNumber_;
  tracedInGame_ = false;
  tracedAnnouncement_ = kNoneTraced;
}

}  // namespace zokdorv::ui
