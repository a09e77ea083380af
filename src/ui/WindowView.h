// How the main window answers the core: it turns state changes into captions, colours and sounds.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <optional>

#include "ai/ScoreHistogram.h"
#include "ai/TestRun.h"
#include "config/Texts.h"
#include "engine/Game.h"
#include "engine/GameView.h"
#include "ui/WindowParts.h"

namespace zokdorv {
class SoundPlayer;
}

namespace zokdorv::ui {

class WindowResults;
class WindowNetwork;

class WindowView : public GameView, public TestRunObserver {
 public:
  // Events are let through at most this often while a test run plays; every throw otherwise.
  static constexpr int kTestPumpIntervalMs = 20;

  WindowView(WindowParts& parts, SoundPlayer& sound);
  void SetGame(Game* game) { game_ = game; }
  // Where the end of a game and the start of a test run are recorded.
  void SetResults(WindowResults* results) { results_ = results; }
  // Where the network messages go.
  void SetNetwork(WindowNetwork* network) { network_ = network; }

  // Where notices go; the default shows the program's message box.
  void SetMessageSink(std::function<void(const QString&)> sink) { messageSink_ = std::move(sink); }
  int BeepCount() const { return beeps_; }
  const QString& LastMessage() const { return lastMessage_; }
  // ShowMessage: the program's notice, or the test's sink.
  void ShowMessage(const QString& text);

  // ApplyInterfaceTexts: every caption, tooltip and help text in the selected language.
  void ApplyInterfaceTexts();
  // Menus, panels, enabled states and phase captions as the state has them.
  void SyncControls();
  void FillViewMenus();
  void RedrawSatellite(int player);

  // GameView
  void SheetShown(int player) override;
  void SheetDrawn(int player) override;
  void HotListUpdated() override;
  void DiceShown() override;
  void DieChanged(int die) override;
  void FieldPainted(int field, std::uint32_t rgb) override;
  void PlaySound(int sound) override;
  void Beep() override;
  void Refused(RefusalReason reason) override;
  void ShowNotice(Notice notice) override;
  void ControlsChanged() override { SyncControls(); }
  bool PumpEvents() override;
  void GameEnded(bool recordStatistics, bool recordBestResults) override;
  void GameOverReached() override;
  void SendRollMessage() override;
  void SendWriteMessage(int field) override;
  void SendNewGameMessage() override;
  void OfferRollAfterWrite() override;
  void ShowNetworkPanel() override;
  void FieldStored(int player, int throwNumber, int field, int value) override;
  void FieldAnnounced(int player, int field) override;

  // The last test run: its totals in bins, its average and variant; whether it played to its end.
  const ScoreHistogram& RunHistogram() const { return runHistogram_; }
  double RunAverage() const { return runAverage_; }
  int RunVariant() const { return runVariant_; }
  bool RunFinished() const { return runFinished_; }

  // TestRunObserver
  void TestRunStarted() override;
  void TestRoundStarted(int game, int rounds) override;
  void TestRoundFinished(int game, int total, const TestFigures& figures) override;
  void TestRunFinished(const TestFigures& figures) override;
  void TestRunStopped() override;
  void LoadStatistics(int variantIndex) override;

 private:
  const GameState& State() const { return game_->State(); }
  QString T(TextId id) const;
  // afterRefusedStart: also when the first roll was refused (GameStarted set, nothing thrown).
  void SetPhaseCaptions(bool afterRefusedStart = false);
  void SwapHotListTitle();

  WindowParts& parts_;
  SoundPlayer& sound_;
  Game* game_ = nullptr;
  WindowResults* results_ = nullptr;
  WindowNetwork* network_ = nullptr;
  std::function<void(const QString&)> messageSink_;
  QString lastMessage_;
  int beeps_ = 0;
  QElapsedTimer pumpClock_;
  // While a test run plays the controls stand still after their first update, and the round
  // label and the figures line are shown at the pace of the event pump: their texts are made
  // only then, from the latest round and figures.
  bool testRunSynced_ = false;
  int pendingGame_ = 0;  // 0: no round waits to be shown
  int pendingRounds_ = 0;
  std::optional<TestFigures> pendingFigures_;
  ScoreHistogram runHistogram_;
  double runAverage_ = 0;
  int runVariant_ = 0;
  bool runFinished_ = false;
  void FlushTestCaptions();
};

// The Str form of a number: one blank before a non-negative number.
QString StrForm(int n);

}  // namespace zokdorv::ui
