// The scripted human seat and the window of one soak machine.
#include "soak/SoakMachine.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <vector>

#include "engine/Fields.h"

namespace zokdorv::soak {

using ui::testing::WindowFixture;

SoakMachine::SoakMachine(const QString& name, bool computer, int thinkMaxMs, std::uint32_t seed,
                         const QString& tracePath)
    : f_(std::make_unique<WindowFixture>()),
      tracePath_(tracePath),
      computer_(computer),
      thinkMaxMs_(thinkMaxMs),
      random_(seed) {
  ui::WindowNetwork& n = Network();
  f_->parts().menus.tryUpnp->setChecked(false);
  // Only the loopback is used: no resolver, no router.
  n.Session().discoverAddresses = [](const QString&) {
    return net::AddressTexts{QStringLiteral("No IP"), QStringLiteral("127.0.0.1"), QString()};
  };
  n.SetName(name);
  n.SetComputerSeat(computer);
  n.OpenTrace(tracePath);
  clock_.start();
  if (!computer) {
    connect(&poll_, &QTimer::timeout, this, &SoakMachine::Step);
    poll_.start(2);
  }
}

SoakMachine::~SoakMachine() {
  poll_.stop();
  if (!closed_) Close();
}

void SoakMachine::Close() {
  if (closed_) return;
  closed_ = true;
  poll_.stop();
  f_->window->close();
}

void SoakMachine::Chat(const QString& text) {
  if (closed_) return;
  f_->parts().chat->Input()->setText(text);
  QTest::mouseClick(f_->parts().chat->SendButton(), Qt::LeftButton);
}

QStringList SoakMachine::TraceLines() const {
  QFile file(tracePath_);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The roll is offered to this machine: a new turn, another throw or a write, after a think time.
void SoakMachine::Step() {
  const GameState& s = State();
  const ControlState& c = s.Controls;
  const bool offered = !closed_ && s.Network.Networked() && !s.Network.NetworkPanelShown &&
                       !s.GameOver && c.RollButtonVisible && c.RollButtonEnabled;
  if (!offered) {
    actAt_ = -1;
    return;
  }
  if (actAt_ < 0) {
    // Mostly quick hands, now and then a long think.
    const int most = std::uniform_int_distribution<int>(0, 9)(random_) == 0 ? thinkMaxMs_ * 4 : thinkMaxMs_;
    actAt_ = clock_.elapsed() + std::uniform_int_distribution<int>(0, std::max(0, most))(random_);
    return;
  }
  if (clock_.elapsed() < actAt_) return;
  actAt_ = -1;
  Act();
}

void SoakMachine::Act() {
  GameState& s = State();
  if (s.ThrowNumber == 0 || s.TurnWritten) {
    f_->roll();
    return;
  }
  if (s.ShownPlayer != s.CurrentPlayer) f_->game().ShowSheet(s.CurrentPlayer);
  std::uniform_int_distribution<int> coin(0, 2);
  // When only the announce column is left, a write at the first throw is the one way to fill it.
  bool otherColumnsOpen = false;
  for (int field = 0; field < kAnnounce * kRows; ++field)
    otherColumnsOpen = otherColumnsOpen || s.Sheet(s.CurrentPlayer).FieldOpen[field];
  if (s.ThrowNumber == 1 && s.AnnouncedField == kNoField && !otherColumnsOpen) {
    Write();
    return;
  }
  const bool mayThrow = s.ThrowNumber < s.ThrowsPerTurn && f_->parts().board->RollButton()->isEnabled();
  if (mayThrow && coin(random_) != 0) {
    // A throw numbered 1 may announce a field of the announce column first.
    if (s.ThrowNumber == 1 && s.AnnouncedField == kNoField && coin(random_) == 0) {
      std::vector<int> announceable;
      for (int row = 0; row < kRows; ++row) {
        const int field = kAnnounce * kRows + row;
        if (s.Sheet(s.CurrentPlayer).FieldOpen[field]) announceable.push_back(field);
      }
      if (!announceable.empty()) {
        TryClick(announceable[std::uniform_int_distribution<std::size_t>(0, announceable.size() - 1)(random_)],
                 Qt::RightButton, {});
      }
    }
    for (int die = 0; die <= s.LastDieIndex; ++die)
      if (coin(random_) == 0) f_->clickDie(die);
    f_->roll();
    return;
  }
  Write();
}

bool SoakMachine::TryClick(int field, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
  f_->clickField(field, button, mods);
  return State().TurnWritten;
}

// A legal field: the announced one, or an open one the dice fit, or else an open one scratched.
void SoakMachine::Write() {
  GameState& s = State();
  const ScoreSheet& sheet = s.Sheet(s.CurrentPlayer);
  std::vector<int> open;
  if (s.AnnouncedField != kNoField) {
    open.push_back(s.AnnouncedField);
  } else {
    for (int field = 0; field < kFields; ++field)
      if (sheet.FieldOpen[field] && !sheet.FieldWritten[field]) open.push_back(field);
  }
  std::shuffle(open.begin(), open.end(), random_);
  for (int field : open)
    if (TryClick(field, Qt::LeftButton, {})) return;
  for (int field : open)
    if (TryClick(field, Qt::LeftButton, Qt::ControlModifier)) return;
  // Some throw is still allowed: the next action throws again.
  if (s.ThrowNumber < s.ThrowsPerTurn) return;
  trouble_ = QStringLiteral("no field could be written (player %1, throw %2, %3 open)")
                 .arg(s.CurrentPlayer)
                 .arg(s.ThrowNumber)
                 .arg(open.size());
}

}  // namespace zokdorv::soak
