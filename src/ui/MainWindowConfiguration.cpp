// The main window's side of the stored configuration: taking it from the menus and the game,
// applying it, and the "Save configuration" and "Reload configuration" commands.
#include "config/Texts.h"
#include "ui/MainWindow.h"

namespace zokdorv::ui {

Configuration MainWindow::CurrentConfiguration() const {
  const MainMenus& m = parts_.menus;
  Configuration c;
  TakeGameOptions(game_.State(), c);
  c.Skin = parts_.SkinIndex();
  c.Sound = m.sound->isChecked();
  c.TryUpnp = m.tryUpnp->isChecked();
  // The name boxes as they stand: what the user typed is what a restart brings back. During
  // network play they show the host list's players, and the kept local names count instead.
  if (!game_.State().LocalPlayersKept)
    for (int slot = 1; slot <= kPlayerSlots; ++slot) c.Names[slot - 1] = parts_.players->NameBox(slot)->text();
  c.DisableAllNewStatistics = m.disableStatistics->isChecked();
  c.English = m.languages[0]->isChecked();
  c.Croatian = m.languages[1]->isChecked();
  c.BoldFonts = m.boldFonts->isChecked();
  c.ShowIpsInChat = m.showIpInChat->isChecked();
  return c;
}

void MainWindow::ApplyConfiguration(const Configuration& c) {
  MainMenus& m = parts_.menus;
  GameState& s = game_.State();
  ChooseSkin(c.Skin);
  // Columns come back through the same toggle as a click on a column icon.
  s.ColumnDefined.fill(false);
  for (int column = 0; column < kColumns; ++column)
    if (c.ColumnDefined[column]) game_.ToggleColumn(column);
  m.sound->setChecked(c.Sound);
  sound_.SetEnabled(c.Sound);
  // Automation, dice, extra throw, row states, player count, names and types.
  ApplyGameOptions(c, s);
  game_.SelectPlayerCount(c.PlayerCount);
  m.languages[0]->setChecked(c.English);
  m.languages[1]->setChecked(c.Croatian);
  m.boldFonts->setChecked(c.BoldFonts);
  m.showIpInChat->setChecked(c.ShowIpsInChat);
  m.tryUpnp->setChecked(c.TryUpnp);
  // With UPnP the server's port is left to the system, so the port box hides.
  parts_.network->AutomaticCheck()->setChecked(c.TryUpnp);
  if (network_) network_->Session().SetAutomaticPort(c.TryUpnp);
  ApplyTableFonts();
  view_.ApplyInterfaceTexts();
  game_.RefreshTable();
  for (int slot = 1; slot <= kPlayerSlots; ++slot) parts_.players->SetName(slot, c.Names[slot - 1]);
  m.disableStatistics->setChecked(c.DisableAllNewStatistics);
  game_.ApplyGameVariant();
  view_.SyncControls();
}

void MainWindow::LoadConfigurationAtStart() {
  const ConfigurationLoad load = LoadConfiguration(results_.DataFolder(), CurrentConfiguration(), true);
  if (load.Status == ConfigurationStatus::Loaded)
    ApplyConfiguration(load.Values);
  else
    view_.ApplyInterfaceTexts();  // the file was written from the current state
}

void MainWindow::SaveConfigurationCommand() {
  zokdorv::SaveConfiguration(results_.DataFolder(), CurrentConfiguration());
  view_.ApplyInterfaceTexts();
}

void MainWindow::ReloadConfigurationCommand() {
  const NetworkState& n = game_.State().Network;
  if (n.NetworkPlay || n.NetworkMode == 2) {
    view_.ShowMessage(Text(TextId::NotInNetworkMode, parts_.English()));
    return;
  }
  const ConfigurationLoad load = LoadConfiguration(results_.DataFolder(), CurrentConfiguration(), false);
  if (load.Status == ConfigurationStatus::Loaded)
    ApplyConfiguration(load.Values);
  else if (load.Status != ConfigurationStatus::Missing)
    view_.ApplyInterfaceTexts();
  game_.NewGameReset();
}

}  // namespace zokdorv::ui
