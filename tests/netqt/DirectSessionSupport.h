// Direct sessions without windows, several in one process on 127.0.0.1: the machines and peers the tests use.
#pragma once

#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTextStream>
#include <QtTest>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "engine/DiceSource.h"
#include "engine/Game.h"
#include "net/DirectSession.h"
#include "net/Messages.h"

namespace zokdorv::net::testing {

using zokdorv::Game;
using zokdorv::GameState;
using zokdorv::GameView;
using zokdorv::SeededDiceSource;
using zokdorv::net::DirectSession;


inline constexpr int kWait = 10000;  // upper bound of every wait, milliseconds
inline const QString kLoopback = QStringLiteral("127.0.0.1");

// Routes the core's network requests to the session, as the window does.
class SessionView : public GameView {
 public:
  DirectSession* session = nullptr;
  int newGamesSent = 0;
  int panelsShown = 0;
  int beeps = 0;

  void SendRollMessage() override {
    if (session) session->SendRollMessage();
  }
  void SendWriteMessage(int field) override {
    if (session) session->SendWriteMessage(field);
  }
  void SendNewGameMessage() override {
    ++newGamesSent;
    if (session) session->SendToAll(QString::fromStdString(zokdorv::net::ComposeNewGame()));
  }
  void ShowNetworkPanel() override {
    ++panelsShown;
    if (session) session->ShowNetworkPanel();
  }
  void Beep() override { ++beeps; }
  void PlaySound(int sound) override {
    if (onSound) onSound(sound);
  }
  void GameOverReached() override {
    if (onGameOver) onGameOver();
  }
  // What a sound or the end of the game does here (a sound runs events while it plays).
  std::function<void(int)> onSound;
  std::function<void()> onGameOver;
};

// One machine of the game: its core, its session, and what its chat and status showed, in order.
struct Machine {
  Machine(const QString& name, bool server, QChar type = QLatin1Char('H')) {
    view.session = &session;
    session.SetName(name);
    session.SetTypeLetter(type);
    QObject::connect(&session, &DirectSession::chatLine, &session, [this](const QString& line) {
      chat << line;
      log << QStringLiteral("chat:") + line;
    });
    QObject::connect(&session, &DirectSession::statusChanged, &session,
                     [this](const QString& text) { log << QStringLiteral("status:") + text; });
    NetworkPlay(true);
    session.SetServer(server);
  }

  // The "Network play" menu click as the window runs it.
  void NetworkPlay(bool on) {
    session.SetNetworkPlay(on);
    game.NewGameReset();
  }

  GameState& state() { return game.State(); }
  const QList<zokdorv::net::HostRow>& rows() const { return session.HostList(); }
  QStringList rowTexts() const {
    QStringList texts;
    for (const auto& row : session.HostList()) texts << row.Text;
    return texts;
  }
  int rowOf(const QString& text) const { return rowTexts().indexOf(text); }
  const QString& status() const { return session.StatusText(); }

  SessionView view;
  SeededDiceSource dice{20240611};
  Game game{&view, nullptr, &dice};
  QStringList chat, log;
  DirectSession session{game};
};

// The server listens on a port the system picks; returns it.
inline int Listen(Machine& server) {
  server.session.SetupOk(QString(), QString(), QString());
  return server.session.Slot(0)->LocalPort();
}

// A client joins and the server has its completed row; every listed machine shows `count`.
inline bool Join(Machine& client, Machine& server, int port, int count) {
  client.session.SetupOk(kLoopback, QString::number(port), QString());
  const QString row = kLoopback + QLatin1Char(' ') + client.session.TypeLetter() + client.session.Name().trimmed();
  const QString status = QString::number(count) + QStringLiteral(" connected");
  return QTest::qWaitFor(
      [&] { return server.rowOf(row) >= 0 && server.status() == status && client.status() == status; }, kWait);
}

// A peer that is not a session: it joins as a human named `name` (an empty name: it never joins)
// and then sends what the test gives it. Null when the server did not take it in.
inline std::unique_ptr<QTcpSocket> RawPeer(Machine& server, int port, const QByteArray& name = "Raw") {
  const int before = server.session.ConnectedSlotCount();
  const int players = server.session.ConnectedPlayers();
  auto peer = std::make_unique<QTcpSocket>();
  peer->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
  if (!QTest::qWaitFor([&] { return server.session.ConnectedSlotCount() > before; }, kWait)) return nullptr;
  if (name.isEmpty()) return peer;
  peer->write(":sys13428H" + name + "|");
  if (!QTest::qWaitFor([&] { return server.session.ConnectedPlayers() > players; }, kWait)) return nullptr;
  return peer;
}

// The other side closes the connection.
inline bool ClosedByPeer(QTcpSocket& peer) {
  return QTest::qWaitFor([&] { return peer.state() == QAbstractSocket::UnconnectedState; }, kWait);
}

// A caller that is accepted and closed at once (not refused: the connection did open).
inline bool TurnedAway(int port) {
  QTcpSocket caller;
  QSignalSpy opened(&caller, &QTcpSocket::connected);
  caller.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
  return ClosedByPeer(caller) && opened.size() == 1;
}

// What the Send button leaves in the input box; "<beep>" when it refused.
inline QString AfterSend(Machine& m, const QString& typed) {
  const int beeps = m.view.beeps;
  const QString box = m.session.SendButton(typed);
  return m.view.beeps > beeps ? QStringLiteral("<beep>") : box;
}

inline bool Approved(Machine& client, int players) {
  return QTest::qWaitFor(
      [&] { return !client.session.Panel().Visible && client.state().PlayerCount == players; }, kWait);
}

// Everything a stray message could change on a machine, as text so that a difference shows.
inline QString Describe(Machine& m) {
  const GameState& s = m.state();
  QString text;
  QTextStream out(&text);
  out << "throw " << s.ThrowNumber << " player " << s.CurrentPlayer << " of " << s.PlayerCount << " started "
      << s.GameStarted << " over " << s.GameOver << "\ndice";
  for (int d = 0; d < zokdorv::kMaxDice; ++d) out << ' ' << s.Dice[d] << '/' << int(s.Held[d]);
  out << "\nseat " << s.Network.LocalSeat << " seat messages " << s.Network.SeatMessageCount << " rows";
  for (const std::string& row : s.Network.PlayerRows) out << " [" << QString::fromStdString(row) << ']';
  out << "\nvariant " << m.game.GameVariantIndex() << " throws " << s.ThrowsPerTurn << " editable "
      << s.TableEditable << " columns ";
  for (bool on : s.ColumnDefined) out << on;
  out << " rows off ";
  for (auto off : s.RowState) out << int(off);
  for (int p = 1; p <= zokdorv::kPlayerSlots; ++p) {
    out << "\nplayer " << p << ' ' << s.Type(p) << ' ' << QString::fromStdString(s.Players[p - 1].Name) << ':';
    for (int f = 0; f < zokdorv::kFields; ++f)
      if (s.Sheet(p).FieldWritten[f]) out << ' ' << f << '=' << s.Sheet(p).FieldValues[f];
  }
  out << "\npanel " << m.session.Panel().Visible << " lobby " << m.session.Panel().LobbyVisible << " roll "
      << s.Controls.RollButtonVisible;
  return text;
}

inline QByteArray Bytes(const std::string& text) { return QByteArray::fromStdString(text); }

// A roll message; by default seat 0's first throw, nothing held, no announcement.
inline std::string Roll(int throwNumber = 1, int player0 = 0, std::array<int, 6> dice = {3, 1, 4, 1, 5, 2},
                      std::array<int, 6> held = {}, int field = zokdorv::net::kNoField) {
  return zokdorv::net::ComposeRoll(throwNumber, player0, dice, held, field);
}

}  // namespace zokdorv::net::testing
