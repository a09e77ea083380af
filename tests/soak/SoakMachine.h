// One machine of a soak game: a game window in this process, its trace file, and the script that
// plays a human seat through the window's own buttons, dice and fields after a think time.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <random>

#include "ui/WindowTestSupport.h"

namespace zokdorv::soak {

class SoakMachine : public QObject {
 public:
  // A computer seat rolls by itself; a human seat is played by the script, waiting a random time
  // up to `thinkMaxMs` before every action.
  SoakMachine(const QString& name, bool computer, int thinkMaxMs, std::uint32_t seed, const QString& tracePath);
  ~SoakMachine() override;

  ui::testing::WindowFixture& Fixture() { return *f_; }
  GameState& State() { return f_->state(); }
  ui::WindowNetwork& Network() { return f_->window->Network(); }
  bool Computer() const { return computer_; }
  bool Closed() const { return closed_; }
  // The window closes as the user's close button does: quit messages first.
  void Close();
  // A chat line typed and sent with the Send button.
  void Chat(const QString& text);
  // The trace lines made so far.
  QStringList TraceLines() const;
  // A human seat that found no field it could write: the script is stuck.
  const QString& ScriptTrouble() const { return trouble_; }

 private:
  void Step();
  void Act();
  void Write();
  bool TryClick(int field, Qt::MouseButton button, Qt::KeyboardModifiers mods);

  std::unique_ptr<ui::testing::WindowFixture> f_;
  QString tracePath_;
  bool computer_;
  int thinkMaxMs_;
  std::mt19937 random_;
  QTimer poll_;
  QElapsedTimer clock_;
  qint64 actAt_ = -1;  // when the script's next action is due; -1: none chosen
  bool closed_ = false;
  QString trouble_;
};

}  // namespace zokdorv::soak
