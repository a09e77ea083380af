// The main window's side of the core's events: drawing the sheet, dice, hot list and captions.
#include "ui/WindowView.h"

#include <QApplication>

#include "config/RefusalTexts.h"
#include "config/Texts.h"
#include "net/Inbox.h"
#include "ui/MessageBox.h"
#include "ui/SoundPlayer.h"
#include "ui/UiGeometry.h"
#include "ui/WindowNetwork.h"
#include "ui/WindowResults.h"

namespace zokdorv::ui {

// Non-negative numbers get a leading blank in the place of a sign. For example, 5 gives " 5" and
// -3 gives "-3".
QString StrForm(int n) { return n >= 0 ? QStringLiteral(" %1").arg(n) : QString::number(n); }

WindowView::WindowView(WindowParts& parts, SoundPlayer& sound) : parts_(parts), sound_(sound) {}

QString WindowView::T(TextId id) const { return Text(id, parts_.English()); }

void WindowView::ShowMessage(const QString& text) {
  // Recorded before choosing the target, so LastMessage holds the text whether a sink or the
  // message box received it.
  lastMessage_ = text;
  if (messageSink_)
    messageSink_(text);
  else
    ShowMessageBox(text, parts_.English(), parts_.client->window());
}

void WindowView::ApplyInterfaceTexts() {
  const bool english = parts_.English();
  parts_.menus.ApplyLanguage(english);
  parts_.sheet->ApplyLanguage(english);
  parts_.players->setTitle(T(TextId::PlayersFrame));
  parts_.help->SetText(T(TextId::HelpText) + QStringLiteral("\r\n") + T(TextId::KeysHelp));
  parts_.help->OkButton()->setText(T(TextId::Ok));
  // Either button may still be null before WindowPictures has made it.
  for (QPushButton* picture : {parts_.runPicture, parts_.statisticsPicture})
    if (picture) picture->setText(T(TextId::HistogramButton));
  parts_.chat->ApplyLanguage(english);
  if (parts_.network) parts_.network->ApplyLanguage(english);
  if (parts_.statistics) parts_.statistics->SetEnglish(english);
  SwapHotListTitle();
  const QString define[2] = {Text(TextId::DefineTable, false), Text(TextId::DefineTable, true)};
  // define[!english] is the other language's text. For example, on a switch to English, a caption
  // equal to define[0] becomes define[1]. Any other caption, such as a player's name, is left
  // alone.
  if (parts_.sheet->Caption()->text() == define[!english]) parts_.sheet->SetCaption(define[english]);
  // The prompt follows the language even after a refused first roll; only a game under way
  // keeps the player's name above the dice.
  if (game_) SetPhaseCaptions(true);
}

void WindowView::SwapHotListTitle() {
  const bool english = parts_.English();
  const QString title = parts_.hotList->Title()->text();
  // Only a title equal to the other language's HotList or GameOver text is swapped; titles such as
  // the testing ones are kept.
  for (TextId id : {TextId::HotList, TextId::GameOver})
    if (title == Text(id, !english)) parts_.hotList->SetTitle(Text(id, english));
}

// The dice board's captions outside a running game: the start prompt or the test caption.
void WindowView::SetPhaseCaptions(bool afterRefusedStart) {
  const GameState& s = State();
  // In test mode the captions name the variant under test, whatever the phase of the game.
  if (s.TestModeActive) {
    parts_.board->SetCaptions(T(TextId::Testing), QString(), T(VariantCaption(game_->GameVariantIndex())));
    return;
  }
  // Once the game has started, something was thrown or a field written, the captions belong to the
  // game (DiceShown sets them). afterRefusedStart only lets a started game through while nothing
  // has been thrown or written.
  if ((s.GameStarted && !afterRefusedStart) || s.ThrowNumber > 0 || s.FieldsWritten > 0) return;
  // A non-zero NetworkMode shows the server caption, otherwise the network-play caption.
  if (s.Network.NetworkPlay)
    parts_.board->SetCaptions(s.Network.NetworkMode != 0 ? T(TextId::GameServer) : T(TextId::NetworkPlayCaption),
                              QString(), QString());
  else
    parts_.board->SetCaptions(T(TextId::ForStart), QString(), T(TextId::RollTheDices));
}

void WindowView::SyncControls() {
  if (!game_) return;
  const GameState& s = State();
  // Only the first call during a run gets through. For example, a run starts and call 1 sets
  // testRunSynced_ and syncs; call 2 returns. After the run, the next call finds TestModeActive
  // false and clears the flag.
  if (s.TestModeActive && testRunSynced_) return;
  testRunSynced_ = s.TestModeActive;
  const ControlState& c = s.Controls;
  MainMenus& m = parts_.menus;

  QToolButton* roll = parts_.board->RollButton();
  roll->setVisible(c.RollButtonVisible);
  roll->setEnabled(c.RollButtonEnabled);
  // The dice stay hidden throughout a test run, whatever DiceVisible says.
  if (!s.TestModeActive) parts_.board->ShowDice(s, c.DiceVisible);
  else parts_.board->ShowDice(s, false);
  // Input is blocked without disabling the widgets, which would paint the dice and icons grey.
  parts_.board->SetDiceInputEnabled(c.DiceBoardEnabled);
  parts_.sheet->SetInputEnabled(c.SheetEnabled);

  parts_.players->setVisible(c.PlayersFrameVisible);
  parts_.hotList->setVisible(c.HotListVisible);
  // The players frame is refreshed even when it is hidden, so it is current when it appears.
  parts_.players->Show(s);
  // The panel asked for last lies on top of the other.
  if (c.HelpPanelVisible && !parts_.help->isVisible()) parts_.help->raise();
  parts_.help->setVisible(c.HelpPanelVisible);
  if (parts_.statistics) {
    // As with the help panel, the panel that is just appearing is raised above the other.
    if (c.StatisticsPanelVisible && !parts_.statistics->isVisible()) parts_.statistics->raise();
    parts_.statistics->setVisible(c.StatisticsPanelVisible);
  }

  m.view->setEnabled(c.ViewMenusEnabled);
  if (parts_.satellite) parts_.satellite->SetViewMenuEnabled(c.ViewMenusEnabled);
  m.statistics->setEnabled(c.StatisticsMenuEnabled);
  m.dorvType->setEnabled(c.DorvTypeMenuEnabled);
  m.testing->setEnabled(c.TestingMenuEnabled);
  m.language->setEnabled(c.LanguageMenuEnabled);
  m.playerCount->setEnabled(c.PlayerCountMenuEnabled);
  m.tryUpnp->setEnabled(c.UpnpMenuEnabled);
  m.showSatellite->setEnabled(c.SatelliteCommandEnabled);
  m.bestPeople->setEnabled(c.BestResultsEnabled);
  m.bestComputer->setEnabled(c.BestResultsEnabled);
  // In NetworkMode 2 the reload item stays disabled whatever ReloadConfigEnabled says.
  m.reloadConfiguration->setEnabled(c.ReloadConfigEnabled && s.Network.NetworkMode != 2);

  // PlayerCountChecked counts from 1. For example, a value of 3 checks the item at index 2 and
  // unchecks the rest.
  for (int i = 0; i < kPlayerSlots; ++i) m.playerCounts[i]->setChecked(i + 1 == s.PlayerCountChecked);
  for (int v = 0; v < 4; ++v) m.variants[v]->setChecked(v == game_->GameVariantIndex());
  m.autoThrow->setChecked(s.ComputerAutoThrow);
  m.autoNext->setChecked(s.ComputerAutoNext);
  FillViewMenus();

  // The hot list title is only managed here when at most one round is to be played.
  if (s.RoundsToPlay <= 1) {
    parts_.hotList->SetTitle(T(s.GameOver ? TextId::GameOver : TextId::HotList));
    // Before a game starts, the round label is emptied.
    if (!s.GameStarted && s.ThrowNumber == 0) parts_.hotList->SetRound(QString());
  }
  if (s.TestModeActive) {
    parts_.sheet->SetCaption(T(TextId::TestingMax));
    parts_.sheet->SetTotalVisible(true);
  }
  SetPhaseCaptions();
  // The picture of a run stays on offer until New Game.
  if (parts_.runPicture) parts_.runPicture->setVisible(runFinished_ && s.TestRunSinceNewGame && !s.TestModeActive);
  // The network side is told after every control has been updated.
  if (network_) network_->ControlsChanged();
}

void WindowView::FillViewMenus() {
  const GameState& s = State();
  for (int i = 0; i < kPlayerSlots; ++i) {
    QAction* item = parts_.menus.viewPlayers[i];
    const QString caption = ViewItemCaption(i + 1, QString::fromStdString(s.Players[i].Name), s.Players[i].Type);
    // The text is set only when it changed; items beyond PlayerCount are still captioned but
    // hidden.
    if (item->text() != caption) item->setText(caption);
    item->setVisible(i < s.PlayerCount);
  }
  if (parts_.satellite) parts_.satellite->FillViewMenu(s);
}

void WindowView::RedrawSatellite(int player) {
  // Nothing is redrawn while the satellite window is hidden or destroyed.
  if (!parts_.SatelliteVisible()) return;
  parts_.satellite->Redraw(State(), player, parts_.English(), parts_.Bold());
}

void WindowView::SheetShown(int player) {
  const GameState& s = State();
  if (s.TestModeActive) return;
  const bool underWay = s.FieldsWritten > 0 || s.ThrowNumber > 0;
  // player counts from 1, hence player - 1 into Players.
  if (underWay)
    parts_.sheet->SetCaption(QString::fromStdString(s.Players[player - 1].Name));
  else
    parts_.sheet->SetCaption(T(s.Network.Networked() ? TextId::PlayCaption : TextId::DefineTable));
  parts_.sheet->SetTotalVisible(underWay);
}

void WindowView::SheetDrawn(int player) {
  const GameState& s = State();
  SheetWidget* sheet = parts_.sheet;
  sheet->DrawRowLabels(s, s.RowLabelsWhite ? Colours::kWhite : Colours::kRowOff);
  sheet->DrawFields(s, player);
  // The computer's target field is highlighted only for a 'C' player with a valid target, no
  // announced field, and the game neither over nor testing. It is painted after DrawFields, so it
  // overrides that field's colour.
  if (s.Type(player) == 'C' && s.ComputerTarget != kNoField && !s.GameOver && s.AnnouncedField == kNoField &&
      !s.TestModeActive && IsField(s.ComputerTarget))
    sheet->Field(s.ComputerTarget)->SetBackground(FromRgb(kColourComputerTarget));
  // The sums and the satellite are drawn last, after the fields they summarise.
  sheet->DrawSums(s.ShownSums, s.PlayerTotal[player - 1]);
  RedrawSatellite(player);
}

void WindowView::HotListUpdated() { parts_.hotList->ShowPlayers(State()); }

void WindowView::DiceShown() {
  const GameState& s = State();
  parts_.board->ShowDice(s, true);
  const int p = s.CurrentPlayer;
  // With StrForm, throw 2 of 3 gives the ThrowCaption text, then " 2 / 3".
  parts_.board->SetCaptions(QString::fromStdString(s.Players[p - 1].Name), QString(QChar::fromLatin1(s.Type(p))),
                            T(TextId::ThrowCaption) + StrForm(s.ThrowNumber) + QStringLiteral(" /") +
                                StrForm(s.ThrowsPerTurn));
}

void WindowView::DieChanged(int die) {
  const GameState& s = State();
  // A die index outside 0..kMaxDice-1 is ignored.
  if (die >= 0 && die < kMaxDice) parts_.board->ShowDie(die, s.Dice[die], s.Held[die] != 0);
}

void WindowView::FieldPainted(int field, std::uint32_t rgb) {
  // Fields that IsField rejects are not painted.
  if (IsField(field)) parts_.sheet->Field(field)->SetBackground(FromRgb(rgb));
}

void WindowView::PlaySound(int sound) {
  // Test runs are silent. game_ is checked first because State() dereferences it.
  if (game_ && State().TestModeActive) return;
  sound_.Play(sound);
}

void WindowView::Beep() {
  // Counted so BeepCount can report how many beeps were asked for.
  ++beeps_;
  QApplication::beep();
}

void WindowView::Refused(RefusalReason reason) {
  // Without a notice line, a refusal is not shown.
  if (parts_.notice) parts_.notice->ShowNotice(RefusalText(reason, parts_.English()));
}

void WindowView::ShowNotice(Notice notice) {
  // One notice goes to the message box, the other two to the chat.
  switch (notice) {
    case Notice::ViewCurrentPlayerFirst:
      ShowMessage(T(TextId::ViewCurrentPlayerFirst));
      break;
    case Notice::OnlyServerStartsNewGame:
      parts_.chat->AppendLine(T(TextId::OnlyServerStartsNewGame));
      break;
    case Notice::CannotStartNewGameNow:
      parts_.chat->AppendLine(T(TextId::CannotStartNewGameNow));
      break;
  }
}

bool WindowView::PumpEvents() {
  // The roll button follows the core before any click can reach it: a roll loop keeps it
  // disabled, so a click in the middle of the loop starts no nested roll.
  if (game_) parts_.board->RollButton()->setEnabled(State().Controls.RollButtonEnabled);
  // Every pass through the event loop costs more than a test game's throw; while a run plays,
  // pass at most every few milliseconds, which keeps the window as responsive to the eye.
  if (game_ && State().TestModeActive && pumpClock_.isValid() && pumpClock_.elapsed() < kTestPumpIntervalMs)
    return false;
  // Flushed before the pass, so the latest round and figures are painted in it.
  FlushTestCaptions();
  {
    // Received events wait in their inbox: this runs inside a handler or a wait.
    const net::EventNesting::Scope nested;
    QCoreApplication::processEvents();
  }
  // Restarted after the pass, so the interval counts from the end of the last pass. With
  // kTestPumpIntervalMs at 20, calls within 20 ms of it return false. The first call ever pumps,
  // because the clock is not yet valid.
  pumpClock_.start();
  // true only when events were processed; false when the pass was skipped.
  return true;
}

void WindowView::GameEnded(bool recordStatistics, bool recordBestResults) {
  // This and the forwarders below do nothing until SetResults or SetNetwork has given them a
  // target.
  if (results_) results_->GameEnded(recordStatistics, recordBestResults);
}

void WindowView::GameOverReached() {
  if (network_) network_->GameEnded();
}

void WindowView::SendRollMessage() {
  if (network_) network_->SendRollMessage();
}

void WindowView::SendWriteMessage(int field) {
  if (network_) network_->SendWriteMessage(field);
}

void WindowView::SendNewGameMessage() {
  if (network_) network_->SendNewGameMessage();
}

void WindowView::OfferRollAfterWrite() {
  if (network_) network_->OfferRollAfterWrite();
}

void WindowView::ShowNetworkPanel() {
  if (network_) network_->ShowNetworkPanel();
}

void WindowView::FieldStored(int player, int throwNumber, int field, int value) {
  if (network_) network_->FieldStored(player, throwNumber, field, value);
}

void WindowView::FieldAnnounced(int player, int field) {
  if (network_) network_->FieldAnnounced(player, field);
}

void WindowView::LoadStatistics(int variantIndex) {
  if (results_) results_->LoadStatisticsForTestRun(variantIndex);
}

void WindowView::TestRunStarted() {
  // Each run starts with an empty histogram, no picture on offer, and all hot list rows cleared.
  runHistogram_ = ScoreHistogram();
  runFinished_ = false;
  // The variant is taken at the start, so the picture's caption names the variant the run played.
  runVariant_ = game_ ? game_->GameVariantIndex() : 0;
  if (parts_.runPicture) parts_.runPicture->hide();
  parts_.hotList->SetTitle(T(TextId::TestingTitle));
  for (int i = 0; i < kPlayerSlots; ++i) parts_.hotList->SetRow(i, QString(), QString(), false);
}

void WindowView::FlushTestCaptions() {
  // pendingGame_ of 0 means no round waits, so the round label is left as it is.
  if (pendingGame_)
    parts_.hotList->SetRound(T(TextId::RoundCaption) + StrForm(pendingGame_) + QStringLiteral(" /") +
                             StrForm(pendingRounds_));
  if (pendingFigures_)
    parts_.hotList->SetRow(0, QString::fromStdString(pendingFigures_->MinMaxAvgLine()), QString(), true);
  // Cleared after writing, so the next flush shows only newer data.
  pendingGame_ = 0;
  pendingFigures_.reset();
}

void WindowView::TestRoundStarted(int game, int rounds) {
  // Only stored here; FlushTestCaptions builds the text at the pace of PumpEvents.
  pendingGame_ = game;
  pendingRounds_ = rounds;
}

void WindowView::TestRoundFinished(int, int total, const TestFigures& figures) {
  pendingFigures_ = figures;
  // Every round's total reaches the histogram at once; only the captions wait for the pump.
  runHistogram_.Add(total);
}

// A stopped run flushes its captions but leaves runFinished_ false, so no picture is offered.
void WindowView::TestRunStopped() { FlushTestCaptions(); }

void WindowView::TestRunFinished(const TestFigures& figures) {
  FlushTestCaptions();
  parts_.hotList->SetTitle(T(TextId::TestingOver));
  parts_.hotList->SetRow(0, QString::fromStdString(figures.MinMaxAvgLine()), QString(), true);
  // The band rows follow the figures line: band 0 goes in row 1, and so on.
  for (int band = 0; band < TestFigures::kBands; ++band)
    parts_.hotList->SetRow(band + 1, QString::fromStdString(figures.BandCaption(band)),
                           QString::number(figures.BandPercent(band)) + QLatin1Char('%'), true);
  // Kept for the picture that ShowRun draws.
  runAverage_ = figures.Average();
  runFinished_ = true;
  if (parts_.runPicture) parts_.runPicture->show();
}

}  // namespace zokdorv::ui
