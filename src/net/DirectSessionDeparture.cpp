// The direct session's departures during a game: a seat whose machine left is played on by the
// computer (on the server, or on a client that lost the server), every machine is told so in the
// chat, and a machine whose player quit leaves network play.
#include "net/DirectSession.h"

#include "net/DirectSessionPrivate.h"
#include "net/RollOffer.h"

namespace zokdorv::net {

using namespace session_private;

namespace {

// The seat (0-based) a take-over notice of the server names, in either language.
std::optional<int> TakenOverSeatIn(const QString& line) {
  const QString suffix = Text(TextId::ServerSuffix, true).chopped(1);
  const QString suffixHr = Text(TextId::ServerSuffix, false).chopped(1);
  if (!line.endsWith(suffix) && !line.endsWith(suffixHr)) return std::nullopt;
  for (bool english : {true, false}) {
    const QString start = Text(TextId::SeatTakenOverStart, english);
    const qsizetype at = line.indexOf(start);
    if (at < 0 || at + start.size() >= line.size()) continue;
    const int number = line.at(at + start.size()).digitValue();
    if (number >= 1 && number <= kPlayerSlots) return number - 1;
  }
  return std::nullopt;
}

}  // namespace

void DirectSession::AppendChat(const std::string& line) {
  const QString text = Q(line);
  GameState& s = game_.State();
  // The server finishes that seat: its score is nobody's result here either.
  if (!server_ && s.Network.NetworkPlay && s.Network.NetworkMode != 2)
    if (const auto seat = TakenOverSeatIn(text); seat && *seat < s.PlayerCount)
      s.Network.SeatTakenOver[static_cast<std::size_t>(*seat)] = true;
  emit chatLine(text);
}

void DirectSession::TakeOverSeat(int seat) {
  GameState& s = game_.State();
  NetworkState& n = s.Network;
  // Only a game under way, and only by a machine that is still in it.
  if (!n.NetworkPlay || n.NetworkMode == 2 || panel_.Visible || s.GameOver || s.ClosingFlag || quitSent_ ||
      exitRequested_)
    return;
  if (seat < 0 || seat >= s.PlayerCount || seat >= kPlayerSlots || seat == n.LocalSeat || n.PlaysSeat(seat)) return;
  n.SeatTakenOver[static_cast<std::size_t>(seat)] = true;
  n.SeatPlayedHere[static_cast<std::size_t>(seat)] = true;
  s.Players[static_cast<std::size_t>(seat)].Type = 'C';
  const bool english = NoticeEnglish();
  const QString notice = Text(TextId::SeatTakenOverStart, english) + QString::number(seat + 1) + QStringLiteral(" (") +
                         Q(s.Players[static_cast<std::size_t>(seat)].Name) + QLatin1Char(')') +
                         Text(TextId::SeatTakenOverEnd, english);
  emit chatLine(name_ + QLatin1Char(':') + notice);
  if (server_) SendToAll(name_ + QLatin1Char(':') + notice);
  game_.UpdateHotList();
  game_.View().ControlsChanged();
  PlayTakenOverSeatsLater();
}

void DirectSession::TakeOverOthers() {
  const GameState& s = game_.State();
  for (int seat = 0; seat < s.PlayerCount && seat < kPlayerSlots; ++seat)
    if (seat != s.Network.LocalSeat) TakeOverSeat(seat);
}

void DirectSession::PlayTakenOverSeatsLater() {
  const auto& played = game_.State().Network.SeatPlayedHere;
  if (std::find(played.begin(), played.end(), true) == played.end()) return;
  // In its turn among the events: a roll started inside a handler would run nested in it.
  inbox_.Post(0, [this] { PlayTakenOverSeatOnTurn(); });
}

void DirectSession::PlayTakenOverSeatOnTurn() {
  GameState& s = game_.State();
  NetworkState& n = s.Network;
  if (!n.NetworkPlay || n.NetworkMode == 2 || panel_.Visible || s.GameOver || s.ClosingFlag || s.PlayerCount < 1)
    return;
  const bool nextTurn = s.TurnWritten || s.ThrowNumber == 0;
  const int seat = nextTurn ? s.CurrentPlayer % s.PlayerCount : s.CurrentPlayer - 1;
  if (!n.PlaysSeat(seat)) return;
  s.Controls.RollButtonVisible = true;
  s.Controls.RollButtonEnabled = true;
  const int written = s.FieldsWritten;
  game_.ComputerContinuesTurn();
  if (s.FieldsWritten == written) return;
  // This machine wrote, so it decides who is offered the next roll, as after any write of its own.
  s.Controls.RollButtonVisible = !s.GameOver && RollOfferRule(s, s.CurrentPlayer % s.PlayerCount);
  game_.View().ControlsChanged();
  PlayTakenOverSeatsLater();
}

}  // namespace zokdorv::net
