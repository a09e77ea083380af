// The captions of the prepared chat lines.
#include "config/PreparedMessages.h"

namespace zokdorv {

// Built once, on the first call, as a function-local static. Every call returns a reference to the
// same list, and that reference stays valid until the program ends.
const QStringList& PreparedEnglish() {
  static const QStringList lines{
      QStringLiteral("What Dorv type do you want to play now?"),
      QStringLiteral("Dorv with 5 dices, 3 throws. OK?"),
      QStringLiteral("Dorv with 5 dices, 4 throws. OK?"),
      QStringLiteral("Dorv with 6 dices, 2 throws. OK?"),
      QStringLiteral("Dorv with 6 dices, 3 throws. OK?"),
      QStringLiteral("Thanks, bye bye."),
      QStringLiteral("Sorry, I don't want to tell you that."),
      QStringLiteral("Are you there?"),
      QStringLiteral("Congratulations, you won."),
      QStringLiteral("Sorry, I have to go now."),
      QStringLiteral("How many players have you defined?"),
      QStringLiteral("Do you speak English?"),
  };
  return lines;
}

// Menu positions do not pair up with the English list. English has "Are you there?" at index 7, so
// Croatian index 7 is the congratulation that English keeps at index 8.
const QStringList& PreparedCroatian() {
  static const QStringList lines{
      QStringLiteral("Koju vrstu Dorva ćemo igrati?"),
      QStringLiteral("Dorv sa 5 kockica, 3 bacanja. OK?"),
      QStringLiteral("Dorv sa 5 kockica, 4 bacanja. OK?"),
      QStringLiteral("Dorv sa 6 kockica, 2 bacanja. OK?"),
      QStringLiteral("Dorv sa 6 kockica, 3 bacanja. OK?"),
      QStringLiteral("Hvala, lijep pozdrav."),
      QStringLiteral("Ne volim privatna pitanja."),
      QStringLiteral("Čestitam na pobjedi."),
      QStringLiteral("Žao mi je, moram sada ići."),
      QStringLiteral("Koliko je igrača definirano?"),
  };
  return lines;
}

}  // namespace zokdorv
