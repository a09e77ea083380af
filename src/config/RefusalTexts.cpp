// The table of refusal reasons: one row per reason, in the order of the enumeration.
#include "config/RefusalTexts.h"

#include <array>

namespace zokdorv {
namespace {

// One refusal reason with its two captions. The reason field is read only by RowsInOrder, at
// compile time; RefusalText finds a row by its position. The captions are string literals, so they
// stay valid for the whole run.
struct ReasonRow {
  RefusalReason reason;
  const char* english;
  const char* croatian;
};

using R = RefusalReason;

// The keys stand beside the mouse wherever a reason names a way out.
constexpr ReasonRow kReasons[] = {
    {R::NoFieldInPlay, "No field is in play: switch a row or a column on.",
     "Nijedno polje nije u igri: uključite redak ili stupac."},
    {R::WriteBeforeRolling, "All throws are used: write into a field first.",
     "Sva bacanja su iskorištena: prvo upišite polje."},
    {R::NotThrownYet, "Roll the dice first (Space).", "Prvo bacite kockice (razmaknica)."},
    {R::NoSuchDie, "This game has no such die.", "Ova igra nema tu kockicu."},
    {R::ComputerOnTurn, "The computer is on turn: roll (Space) for its next move.",
     "Na potezu je računalo: bacite (razmaknica) za njegov sljedeći potez."},
    {R::NotYourTurn, "Another player is on turn.", "Na potezu je drugi igrač."},
    {R::GameIsOver, "The game is over: New Game starts another.", "Igra je gotova: Nova igra pokreće sljedeću."},
    {R::TestRunPlays, "After a test run, New Game starts a game to play.",
     "Nakon testiranja, Nova igra pokreće igru za igranje."},
    {R::TurnAlreadyWritten, "This turn is written: roll for the next player.",
     "Ovaj potez je upisan: bacite za sljedećeg igrača."},
    {R::FieldAlreadyWritten, "This field is already written.", "Ovo polje je već upisano."},
    {R::FieldNotInPlay, "This field is not in play in this table.", "Ovo polje nije u igri u ovoj tablici."},
    {R::DownColumnOrder, "The down column is written from the top, one field after another.",
     "Stupac prema dolje upisuje se od vrha, polje po polje."},
    {R::UpColumnOrder, "The up column is written from the bottom, one field after another.",
     "Stupac prema gore upisuje se od dna, polje po polje."},
    {R::AnnounceAtFirstThrowOnly, "Fields are announced only after the first throw.",
     "Polja se najavljuju samo nakon prvog bacanja."},
    {R::AnnounceInAnnounceColumnOnly, "Only fields of the fourth column are announced.",
     "Najavljuju se samo polja četvrtog stupca."},
    {R::AnnouncedFieldFirst, "A field is announced: this turn writes only that field.",
     "Polje je najavljeno: ovaj potez upisuje samo to polje."},
    {R::AnnounceBeforeWriting, "Announce it after the first throw (right click, A); Ctrl+click (Ctrl+Enter) writes 0.",
     "Najavite ga nakon prvog bacanja (desni klik, A); Ctrl+klik (Ctrl+Enter) upisuje 0."},
    {R::DiceDoNotMakeField, "The dice do not make this field; Ctrl+click (Ctrl+Enter) writes 0.",
     "Kockice ne daju ovo polje; Ctrl+klik (Ctrl+Enter) upisuje 0."},
    {R::MaxNeedsSixteen, "Max takes 16 or more here; Ctrl+click (Ctrl+Enter) writes it anyway.",
     "Max ovdje traži 16 ili više; Ctrl+klik (Ctrl+Enter) ipak upisuje."},
    {R::MinNeedsFifteenOrLess, "Min takes 15 or less here; Ctrl+click (Ctrl+Enter) writes it anyway.",
     "Min ovdje traži 15 ili manje; Ctrl+klik (Ctrl+Enter) ipak upisuje."},
    {R::OnesNeedTwo, "Ones take two ones or more here; Ctrl+click (Ctrl+Enter) writes it anyway.",
     "Jedinice ovdje traže bar dvije jedinice; Ctrl+klik (Ctrl+Enter) ipak upisuje."},
    {R::TableFixedDuringGame, "The table is defined before the first roll (New Game).",
     "Tablica se definira prije prvog bacanja (Nova igra)."},
    {R::BestResultOnShow, "A best result is on show: New Game first.", "Prikazan je najbolji rezultat: prvo Nova igra."},
    {R::TableFixedInNetworkPlay, "The table cannot be changed in network play.",
     "U mrežnoj igri tablica se ne mijenja."},
    {R::EmptyChatLine, "Type a line to send first.", "Prvo upišite tekst za slanje."},
    {R::AddressAndPortMissing, "Enter the server's address and port.", "Upišite adresu i port servera."},
};

// Compares the table with RefusalReason at compile time. The row count must equal
// RefusalReason::Count, and row i must hold the reason whose value is i.
constexpr bool RowsInOrder() {
  // Checking the size first catches a reason added to the enumeration without a row, or a row too
  // many, even when every existing row is in place.
  if (std::size(kReasons) != static_cast<std::size_t>(RefusalReason::Count)) return false;
  // Example: swapping the NotYourTurn and GameIsOver rows puts GameIsOver's value at NotYourTurn's
  // index, so the loop returns false there.
  for (std::size_t i = 0; i < std::size(kReasons); ++i)
    if (static_cast<std::size_t>(kReasons[i].reason) != i) return false;
  return true;
}
// A false result stops the build. That guarantee is what lets RefusalText index kReasons directly
// instead of searching.
static_assert(RowsInOrder(), "the reasons table must list every RefusalReason once, in enum order");

}  // namespace

QString RefusalText(RefusalReason reason, bool english) {
  const auto i = static_cast<std::size_t>(reason);
  // An index at or past the table's end, such as RefusalReason::Count itself, gives an empty
  // string instead of reading beyond kReasons.
  if (i >= std::size(kReasons)) return {};
  // The english flag chooses the column; false means Croatian. The bytes are decoded as UTF-8,
  // which carries the Croatian letters. A new QString is built on each call.
  return QString::fromUtf8(english ? kReasons[i].english : kReasons[i].croatian);
}

}  // namespace zokdorv
