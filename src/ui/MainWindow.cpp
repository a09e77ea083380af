// Building the main window and routing its clicks and menu commands to the game.
#include "ui/MainWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLayout>
#include <QLocale>
#include <QScreen>
#include <QUrl>
#include <algorithm>

#include "config/StoredSettings.h"
#include "config/Texts.h"
#include "ui/Manual.h"
#include "ui/Pictures.h"
#include "ui/SatelliteDock.h"
#include "ui/UiGeometry.h"
#include "ui/Zoom.h"

namespace zokdorv::ui {

// Members are built in their declaration order in the class, not in the order of this list. The
// game starts with no view and gets it once the widgets exist. Keys reach FieldClicked through the
// lambda, the same path the sheet's clicks take.
MainWindow::MainWindow(const QString& localeLanguageName, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      view_(parts_, sound_),
      results_(parts_, view_),
      computer_(&view_),
      game_(nullptr, &computer_, &dice_),  // the view joins once the widgets exist
      keyboard_(parts_, game_, [this](int field, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
        FieldClicked(field, button, modifiers);
      }) {
  // The embedded pictures must be ready before the icon and cursor below read them.
  pictures::EnsureEmbeddedAssets();
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(QStringLiteral("Zok Dorv (Net+) v15.02"));
  setWindowIcon(pictures::ProgramIcon());
  setCursor(pictures::Pointer());

  // The areas must exist before WindowPictures and the menus are built, because those read the
  // pointers BuildAreas stores in parts_.
  BuildAreas();
  pictures_ = new WindowPictures(parts_, view_, this);
  parts_.menus.Build(menuBar());
  // With a fixed-size constraint, the window's size follows the client's fixed size; SetLayout
  // changes the size and the user cannot drag it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  // The view, results and network are joined to one another first, and the game gets its view
  // last.
  view_.SetGame(&game_);
  view_.SetResults(&results_);
  results_.SetGame(&game_);
  network_ = new WindowNetwork(*this, parts_, view_, game_);
  view_.SetNetwork(network_);
  game_.SetView(&view_);

  // Start-up: the stored Wen, skin and variant, language and names from the locale, compact
  // layout, the data folder and the best results, definition phase, last the configuration.
  network_->Mapping().SetWen(ReadWen(*OpenStoredSettings()));
  parts_.board->ApplySkin(0);
  game_.SetDiceOption(0);
  game_.SetExtraThrowOption(1);
  // The start language ticks the language items that ApplyInterfaceTexts then reads.
  ChooseStartLanguage(localeLanguageName);
  view_.ApplyInterfaceTexts();
  SetLayout(false);
  results_.OpenDataFolder();
  game_.EnterDefinitionPhase();
  ConnectCommands();
  LoadConfigurationAtStart();
  // The filter on the window and the one on the statistics panel feed eventFilter, which docks the
  // satellite and resizes the layout.
  installEventFilter(this);
  parts_.statistics->installEventFilter(this);
  // StartZoom reads the menu bar's height, so the menus must already be built.
  Zoom::Set(StartZoom());
  ApplyZoom();
  // The keys play on the board from the start; a name box takes them once it is clicked.
  parts_.sheet->EnableKeyboardCursor();
  parts_.sheet->setFocus(Qt::OtherFocusReason);

  // The window is centred on the primary screen's free area after adjustSize, so the frame
  // measured is the final one. For example, an area of 1920 by 1040 at the origin has its centre
  // at (959, 519); an 800 by 600 frame then moves to (559, 219).
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    adjustSize();
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
  }
}

int MainWindow::Wen() const { return network_->Mapping().StoredSearchIndex(); }

// Event filters and the cross links between view, game and computer are removed before the members
// are destroyed. The satellite is deleted explicitly; when it was never created, the delete does
// nothing.
MainWindow::~MainWindow() {
  removeEventFilter(this);
  parts_.statistics->removeEventFilter(this);
  view_.SetNetwork(nullptr);
  game_.SetView(nullptr);
  computer_.SetTestRunObserver(nullptr);
  delete parts_.satellite.data();
}

// The client paints the window colour itself, and each panel places itself by its own geometry.
// Later siblings stack above earlier ones, so raising help lifts it over the panels made before
// it. The statistics and network panels are created after it and stay above it.
void MainWindow::BuildAreas() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  QPalette palette = client->palette();
  palette.setColor(QPalette::Window, Colours::kWindow);
  client->setPalette(palette);
  client->setAutoFillBackground(true);
  setCentralWidget(client);
  parts_.client = client;

  parts_.sheet = new SheetWidget(Geometry::kSheetPanel.size(), Colours::kSheetGradient, Colours::kSheetTotal, client);
  parts_.sheet->setObjectName(QStringLiteral("sheetPanel"));
  parts_.sheet->move(Geometry::kSheetPanel.topLeft());
  parts_.board = new DiceBoard(client);
  parts_.hotList = new HotListPanel(client);
  parts_.players = new PlayersFrame(client);
  parts_.chat = new ChatArea(client);
  parts_.help = new HelpPanel(client);
  parts_.help->raise();
  parts_.statistics = new StatisticsPanel(client);
  parts_.statistics->move(Geometry::kOverlay.topLeft());
  parts_.network = new NetworkPanel(client);
  parts_.network->setGeometry(Geometry::kOverlay);
  parts_.network->hide();
  parts_.notice = new NoticeLine(client);
}

void MainWindow::ChooseStartLanguage(const QString& localeLanguageName) {
  // An empty name falls back to the English name of the system locale's language.
  const QString name =
      localeLanguageName.isEmpty() ? QLocale::languageToString(QLocale::system().language()) : localeLanguageName;
  const bool english = !LanguageNameSelectsCroatian(name);
  parts_.menus.languages[0]->setChecked(english);
  parts_.menus.languages[1]->setChecked(!english);
  std::array<std::string, kPlayerSlots> names;
  for (int slot = 1; slot <= kPlayerSlots; ++slot) {
    // The default names follow the chosen language. Slot 1 starts as the computer ('C') and every
    // other slot as a human ('H').
    const QString text = Text(DefaultName(slot), english);
    parts_.players->SetName(slot, text);
    names[slot - 1] = text.toStdString();
  }
  game_.SetPlayerNames(names);
  GameState& s = game_.State();
  s.Players[0].Type = 'C';
  for (int i = 1; i < kPlayerSlots; ++i) s.Players[i].Type = 'H';
  // The chat placeholder is always taken in English.
  parts_.chat->Input()->setText(Text(TextId::ChatPlaceholder, true));
}

void MainWindow::ConnectCommands() {
  MainMenus& m = parts_.menus;
  GameState& s = game_.State();

  connect(parts_.sheet, &SheetWidget::fieldClicked, this, &MainWindow::FieldClicked);
  connect(parts_.sheet, &SheetWidget::rowLabelClicked, this, [this](int label) { game_.RowLabelClick(label); });
  connect(parts_.sheet, &SheetWidget::columnIconClicked, this, [this](int column) { game_.ColumnHeaderClick(column); });
  connect(parts_.board, &DiceBoard::dieClicked, this, [this](int die) { game_.DieClick(die); });
  // The core flag is checked here as in KeyboardPlay::Roll, so a click and a key obey the same
  // rule.
  connect(parts_.board, &DiceBoard::rollClicked, this, [this] {
    // Whatever the button shows, the core's flag decides: it is off for the whole roll loop.
    if (game_.State().Controls.RollButtonEnabled) game_.RollDice();
  });
  connect(parts_.players, &PlayersFrame::typeClicked, this, [this](int slot) { game_.TogglePlayerType(slot); });
  connect(parts_.players, &PlayersFrame::nameEdited, this, [this](int slot, const QString& name) {
    // The name is cut to kNameLength characters before it is stored; the view menus are then
    // refilled so their captions show it.
    game_.State().Players[slot - 1].Name = name.left(kNameLength).toStdString();
    view_.FillViewMenus();
  });
  // The OK button is also wired inside HelpPanel to hide the panel; this handler clears the core's
  // flag and syncs the controls.
  connect(parts_.help->OkButton(), &QPushButton::clicked, this, [this] {
    game_.State().Controls.HelpPanelVisible = false;
    view_.SyncControls();
  });

  connect(parts_.statistics, &StatisticsPanel::SoundRequested, this, [this](int sound) { view_.PlaySound(sound); });
  connect(parts_.statistics, &StatisticsPanel::EntryDeleted, this, [this] { game_.State().RoundsToPlay = 1; });
  connect(parts_.statistics, &StatisticsPanel::ContentResized, this, [this] {
    // The layout is redone only while the panel is shown, and the window is kept on screen only
    // when its size changed.
    if (!parts_.statistics->isHidden() && SetLayout(wide_)) KeepOnScreen();
  });
  connect(parts_.statistics->OkButton(), &QPushButton::clicked, this, [this] {
    game_.State().Controls.StatisticsPanelVisible = false;
    view_.SyncControls();
  });

  connect(m.newGame, &QAction::triggered, this, [this] { game_.NewGameCommand(); });
  connect(m.bestPeople, &QAction::triggered, this, [this] { results_.ShowBestResult(PlayerKind::People); });
  connect(m.bestComputer, &QAction::triggered, this, [this] { results_.ShowBestResult(PlayerKind::Computer); });
  for (int v = 0; v < 4; ++v)
    connect(m.statisticsVariants[v], &QAction::triggered, this, [this, v] { results_.OpenStatistics(v); });
  connect(m.saveConfiguration, &QAction::triggered, this, &MainWindow::SaveConfigurationCommand);
  connect(m.reloadConfiguration, &QAction::triggered, this, &MainWindow::ReloadConfigurationCommand);
  connect(m.showSatellite, &QAction::triggered, this, &MainWindow::ShowSatelliteCommand);
  connect(m.homePage, &QAction::triggered, this, [this] {
    const QUrl url = HomePageUrl(parts_.English());
    if (url.isEmpty()) return;  // nothing to open: ignored, as a failure to open is
    OpenUrl(url);
  });
  for (int k = 0; k < 10; ++k)
    connect(m.testRounds[k], &QAction::triggered, this, [this, k] { ChooseTestRounds(k); });
  for (int i = 0; i < kPlayerSlots; ++i)
    connect(m.viewPlayers[i], &QAction::triggered, this, [this, i] { ViewPlayer(i + 1); });
  connect(m.viewCurrent, &QAction::triggered, this, [this] { ViewPlayer(0); });
  for (int i = 0; i < kPlayerSlots; ++i)
    connect(m.playerCounts[i], &QAction::triggered, this, [this, i] { game_.SelectPlayerCount(i + 1); });
  for (int v = 0; v < 4; ++v)
    connect(m.variants[v], &QAction::triggered, this, [this, v] { game_.SelectGameVariant(v); });
  // The state is captured by reference; the connection's context is this window, which owns game_.
  connect(m.autoThrow, &QAction::triggered, this, [&s](bool on) { s.ComputerAutoThrow = on; });
  connect(m.autoNext, &QAction::triggered, this, [&s](bool on) { s.ComputerAutoNext = on; });
  for (int i = 0; i < 2; ++i) {
    connect(m.languages[i], &QAction::triggered, this, [this, i] { ChooseLanguage(i); });
    connect(m.skins[i], &QAction::triggered, this, [this, i] { ChooseSkin(i); });
  }
  // ApplyTableFonts reads the bold tick through parts_.Bold(), so it needs no argument.
  connect(m.boldFonts, &QAction::triggered, this, [this] { ApplyTableFonts(); });
  connect(m.sound, &QAction::triggered, this, [this](bool on) { sound_.SetEnabled(on); });
  connect(m.help, &QAction::triggered, this, [this] {
    game_.State().Controls.HelpPanelVisible = true;
    view_.SyncControls();
  });
  for (std::size_t k = 0; k < m.zoomSteps.size(); ++k)
    connect(m.zoomSteps[k], &QAction::triggered, this, [this, k] { ChooseZoom(kZoomSteps[k]); });
  // NextZoomStep moves one step from the current percent; ChooseZoom ignores a result that is not
  // a step.
  connect(m.zoomIn, &QAction::triggered, this, [this] { ChooseZoom(NextZoomStep(Zoom::Percent(), 1)); });
  connect(m.zoomOut, &QAction::triggered, this, [this] { ChooseZoom(NextZoomStep(Zoom::Percent(), -1)); });
  // The window's own actions too: their keys work while the "View" menu is off.
  for (QAction* zoom : m.zoomSteps) addAction(zoom);
  addAction(m.zoomIn);
  addAction(m.zoomOut);
}

// A stored zoom is used only when it is one of the steps; otherwise the zoom that fits the
// screen's free height is chosen.
int MainWindow::StartZoom() const {
  if (const auto stored = ReadZoom(*OpenStoredSettings()); stored && IsZoomStep(*stored)) return *stored;
  // The window opens centred on the primary screen; its frame adds little to the client and menu bar.
  QScreen* screen = QGuiApplication::primaryScreen();
  // With no screen to measure, the first step is used.
  if (!screen) return kZoomSteps.front();
  const QSize at100 = Geometry::kCompactClient + QSize(0, menuBar()->sizeHint().height());
  return FittingZoom(at100, screen->availableGeometry().height());
}

// Unlike SetZoom, ChooseZoom also stores the choice, so a menu or key choice is kept for the next
// start.
void MainWindow::ChooseZoom(int percent) {
  if (!IsZoomStep(percent)) return;
  SetZoom(percent);
  WriteZoom(*OpenStoredSettings(), percent);
}

void MainWindow::SetZoom(int percent) {
  if (!IsZoomStep(percent)) return;
  Zoom::Set(percent);
  ApplyZoom();
  KeepOnScreen();
}

// The bar and its menus are zoomed apart from the client because ZoomWidgets only walks the
// client. FitText follows the font change because its sizes are scaled by the zoom. The ticks then
// follow Zoom::Percent, and the client is resized for the new scale.
void MainWindow::ApplyZoom() {
  for (QMenuBar* bar : findChildren<QMenuBar*>()) ZoomFont(bar);
  for (QMenu* menu : findChildren<QMenu*>()) ZoomFont(menu);
  ZoomWidgets(parts_.client);
  parts_.board->ApplyZoom();
  parts_.sheet->ApplyZoom();
  parts_.hotList->ApplyZoom();
  parts_.help->FitText();
  parts_.statistics->ApplyZoom();
  if (parts_.satellite) parts_.satellite->ApplyZoom();
  for (std::size_t k = 0; k < kZoomSteps.size(); ++k)
    parts_.menus.zoomSteps[k]->setChecked(kZoomSteps[k] == Zoom::Percent());
  SetLayout(wide_);
  MoveSatellite();
}

// The client is the compact or wide size at the current zoom. While statistics are shown, it grows
// to the panel's content, capped by the screen's free area minus the frame's overhead (menu bar
// and borders). For example, a client of 600 by 400 and a content of 700 by 350 give 700 by 400.
QSize MainWindow::ClientSize(bool wide) const {
  QSize client = Zoom::Scaled(wide ? Geometry::kWideClient : Geometry::kCompactClient);
  StatisticsPanel* panel = parts_.statistics;
  if (!panel || panel->isHidden()) return client;
  QSize room(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  if (QScreen* screen = this->screen())
    room = screen->availableGeometry().size() - (frameGeometry().size() - parts_.client->size());
  return client.expandedTo(panel->ContentSize().boundedTo(room));
}

// The panel is at least the scaled overlay and its content, and at most the client. Its geometry
// is set only when it differs.
void MainWindow::FitStatisticsPanel() {
  StatisticsPanel* panel = parts_.statistics;
  const QSize size =
      Zoom::Scaled(Geometry::kOverlay.size()).expandedTo(panel->ContentSize()).boundedTo(parts_.client->size());
  const QRect target(Geometry::kOverlay.topLeft(), size);
  if (panel->geometry() != target) panel->setGeometry(target);
}

// Each coordinate is clamped so the frame stays inside the free area; when the frame is larger
// than the area, max pins it to the area's left or top. For example, an area from 0 to 1919 and a
// frame 800 wide at x 1500 give x 1120.
void MainWindow::KeepOnScreen() {
  if (!isVisible()) return;
  const QRect frame = frameGeometry();
  QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (!screen) screen = this->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QPoint corner(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())),
                      std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height())));
  if (corner != frame.topLeft()) move(corner);
}

// Buttons other than left and right are dropped. ctrlOnly holds only when Ctrl is down without
// Shift or Alt, so Ctrl+Shift gives false.
void MainWindow::FieldClicked(int field, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  if (button != Qt::LeftButton && button != Qt::RightButton) return;
  const bool ctrlOnly = (modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) == Qt::ControlModifier;
  game_.FieldClick(field, button == Qt::LeftButton ? MouseButton::Left : MouseButton::Right, ctrlOnly);
}

// Triggering the already ticked item unticks it, because Qt toggles checkable actions; this case
// only restores the tick and redraws nothing.
void MainWindow::ChooseLanguage(int index) {
  MainMenus& m = parts_.menus;
  if (index < 0 || index > 1) return;
  // Exactly one item carries the mark; when the other does not, the chosen one already did.
  if (!m.languages[1 - index]->isChecked()) {
    m.languages[index]->setChecked(true);
    return;
  }
  m.languages[index]->setChecked(true);
  m.languages[1 - index]->setChecked(false);
  view_.ApplyInterfaceTexts();
  // The sheet is redrawn in the new language unless a test run has happened since the last new
  // game.
  if (!game_.State().TestRunSinceNewGame) game_.ShowSheet(game_.State().CurrentPlayer);
}

void MainWindow::ChooseSkin(int index) {
  MainMenus& m = parts_.menus;
  if (index < 0 || index > 1) return;
  // The test is made before the ticks change; the skin is applied only when it actually changed.
  const bool alreadyTicked = !m.skins[1 - index]->isChecked();
  m.skins[index]->setChecked(true);
  m.skins[1 - index]->setChecked(false);
  if (!alreadyTicked) parts_.board->ApplySkin(index);
}

void MainWindow::ApplyTableFonts() {
  parts_.sheet->ApplyBold(parts_.Bold());
  if (parts_.SatelliteVisible()) parts_.satellite->Sheet()->ApplyBold(parts_.Bold());
}

void MainWindow::ChooseTestRounds(int item) {
  if (item < 0 || item >= 10) return;
  // The ticks are made exclusive by hand, with only the chosen item ticked.
  for (int k = 0; k < 10; ++k) parts_.menus.testRounds[k]->setChecked(k == item);
  game_.StartTestRun(kTestRounds[item]);
}

void MainWindow::ViewPlayer(int item) {
  GameState& s = game_.State();
  // Viewing is ignored while the player count can still be chosen.
  if (s.Controls.PlayerCountMenuEnabled) return;
  if (item >= 1 && item <= kPlayerSlots) {
    game_.ShowSheet(item);
  } else {
    s.Controls.SheetEnabled = true;
    parts_.sheet->SetInputEnabled(true);
    game_.ShowSheet(s.CurrentPlayer);
  }
}

void MainWindow::ShowSatelliteCommand() {
  if (parts_.SatelliteVisible()) return;
  // The satellite is created once and reused later. leftDock is queued, so the docking runs after
  // the satellite's own handling of the event has returned.
  if (!parts_.satellite) {
    parts_.satellite = new SatelliteWindow(this);
    connect(parts_.satellite, &SatelliteWindow::viewItemChosen, this, &MainWindow::SatelliteViewChosen);
    connect(parts_.satellite, &SatelliteWindow::leftDock, this, &MainWindow::MoveSatellite, Qt::QueuedConnection);
  }
  SatelliteWindow* satellite = parts_.satellite;
  const GameState& s = game_.State();
  satellite->FillViewMenu(s);
  satellite->SetViewMenuEnabled(s.Controls.ViewMenusEnabled);
  satellite->ForgetPosition();
  MoveSatellite();
  // The satellite is filled before show(), and the move after show() docks it once it is visible.
  satellite->Redraw(s, s.CurrentPlayer, parts_.English(), parts_.Bold());
  satellite->show();
  MoveSatellite();
}

void MainWindow::SatelliteViewChosen(int item) {
  // A choice is ignored when there is no satellite or while the player count can still be chosen.
  if (!parts_.satellite || game_.State().Controls.PlayerCountMenuEnabled) return;
  parts_.satellite->SetCheckedItem(item);
  view_.RedrawSatellite(game_.State().CurrentPlayer);
}

void MainWindow::MoveSatellite() {
  SatelliteWindow* satellite = parts_.satellite;
  if (!satellite || !satellite->isVisible()) return;
  const QRect main = frameGeometry();
  QScreen* screen = QGuiApplication::screenAt(main.center());
  if (!screen) screen = this->screen();
  // Without a screen there is no edge to keep to: left of the main window.
  const QRect available = screen ? screen->availableGeometry() : main.adjusted(-100000, -100000, 100000, 100000);
  const QPoint target = SatelliteDockPosition(main, satellite->frameGeometry().size(), available);
  // The target is recorded even when no move is needed.
  satellite->SetLastPosition(target);
  if (satellite->frameGeometry().topLeft() != target) satellite->move(target);
}

// The return is true only when the client size or the mode changed and the window was resized. A
// minimized window is left alone and returns false; callers use true to keep the window on screen.
bool MainWindow::SetLayout(bool wide) {
  if (isMinimized()) return false;
  const QSize client = ClientSize(wide);
  if (parts_.client->size() == client && wide_ == wide) {
    FitStatisticsPanel();
    return false;
  }
  wide_ = wide;
  parts_.client->setFixedSize(client);
  FitStatisticsPanel();
  adjustSize();
  MoveSatellite();
  return true;
}

void MainWindow::ChooseLayout() {
  if (isMinimized()) return;
  const NetworkState& n = game_.State().Network;
  const bool gameServerUsed = network_ && network_->GameServerUsed();
  // The wide layout is used in network mode 2, when a Game Server is used, or in network play with
  // more than one player connected.
  if (n.NetworkMode == 2 || gameServerUsed || (n.NetworkPlay && n.ConnectedCount > 1)) {
    SetLayout(true);
    return;
  }
  if (!n.NetworkPlay) {
    SetLayout(false);
    return;
  }
  // A client that has just connected counts itself and the server before any count arrives.
  const int connected = network_ ? network_->Session().ConnectedPlayers() : 1;
  // Without a network object, one player is counted. A client goes wide as soon as the count
  // differs from 1 or the chat status shows any text.
  SetLayout(connected != 1 || !parts_.chat->Status()->text().isEmpty());
}

// A set urlOpener_ replaces the desktop service for every URL opened from here.
void MainWindow::OpenUrl(const QUrl& url) {
  if (urlOpener_)
    urlOpener_(url);
  else
    QDesktopServices::openUrl(url);
}

QUrl MainWindow::HomePageUrl(bool english) {
  const auto store = OpenStoredSettings();
  // A stored address, trimmed, comes first. Without one, the local manual is used, and an empty
  // manual path gives an empty URL that the Home Page handler ignores.
  const QString address = store->value(QLatin1String(kHomePageKey)).toString().trimmed();
  if (!address.isEmpty()) return QUrl::fromUserInput(address);
  const QString manual = ManualPath(english, QCoreApplication::applicationDirPath());
  return manual.isEmpty() ? QUrl() : QUrl::fromLocalFile(manual);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The window grows while the statistics panel needs more room than the layout has, and shrinks back.
  if (watched == parts_.statistics && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    // The window is kept on screen only when showing the panel actually resized the window.
    if (SetLayout(wide_) && event->type() == QEvent::Show) KeepOnScreen();
  }
  if (watched == this) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Show:
      case QEvent::Paint:
      case QEvent::ScreenChangeInternal:
        // MoveSatellite moves the satellite only when its target differs, so calling it on every
        // paint changes nothing while the window stays put.
        MoveSatellite();
        break;
      case QEvent::Resize:
        MoveSatellite();
        // A resize also chooses the layout again from the network state.
        ChooseLayout();
        break;
      default:
        break;
    }
  }
  // No event is eaten here; each one goes on to the base filter.
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // Taken keys are accepted; the rest go to QMainWindow's own handling.
  if (keyboard_.KeyPressed(event)) {
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  GameState& s = game_.State();
  // The flags are set and sounds stopped before the network leaves, so nothing new starts during
  // the shutdown.
  s.ClosingFlag = true;
  network_->Session().SetExitRequested();
  s.TestModeActive = false;
  sound_.StopAll();
  // Gone from the screen at once: the leave steps may wait for the network a while.
  hide();
  if (parts_.satellite) parts_.satellite->hide();
  network_->Quit();
  // The filter is removed before the satellite closes, so the closing window's events no longer
  // dock the satellite or choose a layout.
  removeEventFilter(this);
  if (parts_.satellite) parts_.satellite->close();
  event->accept();
}

}  // namespace zokdorv::ui
