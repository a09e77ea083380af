// The table of interface texts: one row per text, English and Croatian.
#include "config/Texts.h"

#include <array>

namespace zokdorv {
namespace {

// One interface text in both languages. The id is read only by RowsInOrder, at compile time;
// lookup goes by position. Both pointers name string literals, so they stay valid for the whole
// run and Text can build a QString from them at any time.
struct TextRow {
  TextId id;
  const char* english;
  const char* croatian;
};

using T = TextId;

// Rows sit in TextId order and hold UTF-8 text for both languages. Adjacent literals inside a row
// are joined by the compiler into one string, so long texts such as HelpText and KeysHelp are
// single entries with their own CR LF breaks. Leading and trailing blanks, as in " connected" or
// "Statistics for ", belong to the text and are returned as written. Names kept in both languages,
// such as "Game Server", "English" and "Hrvatski", repeat the same literal in both columns. The
// four HeadBand captions meet without gap or overlap: up to 899, 900–974, 975–1099, and 1100 up.
constexpr TextRow kTexts[] = {
    {T::MenuGame, "Game", "Igra"},
    {T::NewGame, "New Game", "Nova igra"},
    {T::NetworkPlay, "Network play with direct access", "Mrežno igranje sa izravnim pristupom"},
    {T::GameServer, "Game Server", "Game Server"},
    {T::GsAutomatic, "Connect me automatically with random chosen players",
     "Spoji me automatski sa slučajno izabranim igračima"},
    {T::GsCreate, "Create a private game for me and my friends",
     "Kreiraj privatnu igru za mene i moje prijatelje"},
    {T::GsJoin, "Join me the private game of my friend", "Pridruži me privatnoj igri od mog prijatelja"},
    {T::GsDisconnect, "Disconnect from Game Server", "Odspoji me sa Game Servera"},
    {T::SendInEnglish, "Send message in English", "Pošalji poruku na engleskom"},
    {T::SendInCroatian, "Send message in Croatian", "Pošalji poruku na hrvatskom"},
    {T::ShowSatellite, "Show Dorv Satellite", "Pokaži Dorv satelit"},
    {T::BestOfPeople, "Show the best result of people (H) for a current Dorv type",
     "Pokaži najbolji rezultat ljudi (H) za trenutnu vrstu Dorva"},
    {T::BestOfComputer, "Show the best result of computer (C) for a current Dorv type",
     "Pokaži najbolji rezultat računala (C) za trenutnu vrstu Dorva"},
    {T::FindExternalIp, "Find external IP address", "Pronađi vanjsku IP adresu"},
    {T::HomePage, "Zok Dorv (Net+) HomePage", "Zok Dorv (Net+) HomePage"},
    {T::DoTesting, "Do testing", "Napravi testiranje"},
    {T::Rounds25, "25 rounds", "25 krugova"},
    {T::Rounds50, "50 rounds", "50 krugova"},
    {T::Rounds100, "100 rounds", "100 krugova"},
    {T::Rounds250, "250 rounds", "250 krugova"},
    {T::Rounds500, "500 rounds", "500 krugova"},
    {T::Rounds1000, "1000 rounds", "1000 krugova"},
    {T::Rounds5000, "5000 rounds (recommended)", "5000 krugova (preporuka)"},
    {T::Rounds10000, "10000 rounds", "10000 krugova"},
    {T::Rounds25000, "25000 rounds", "25000 krugova"},
    {T::Rounds50000, "50000 rounds", "50000 krugova"},
    {T::ReloadConfiguration, "Reload configuration", "Učitaj konfiguraciju"},
    {T::SaveConfiguration, "Save configuration", "Snimi konfiguraciju"},
    {T::MenuView, "View", "Prikaži"},
    {T::CurrentPlayer, "Current player", "Trenutni igrač"},
    {T::MenuOptions, "Options", "Opcije"},
    {T::NumberOfPlayers, "Number of players", "Broj igrača"},
    {T::DorvType, "Dorv type", "Vrsta Dorva"},
    {T::ComputerAutoThrow, "Computer auto throw", "Računalo automatski baca kocke"},
    {T::ComputerAutoNext, "Computer auto next", "Računalo automatski bira slijedećeg igrača"},
    {T::MenuLanguage, "Language", "Jezik"},
    {T::LanguageEnglish, "English", "English"},
    {T::LanguageCroatian, "Hrvatski", "Hrvatski"},
    {T::MenuSkin, "Skin", "Podloga"},
    {T::Skin1, "Skin 1", "Podloga 1"},
    {T::Skin2, "Skin 2", "Podloga 2"},
    {T::BoldFonts, "Bold fonts in table", "Podebljani fontovi u tablici"},
    {T::Sound, "Sound", "Zvuk"},
    {T::TryUpnp, "Try UPnP port mapping", "Pokušaj UPnP mapiranje portova"},
    {T::DisableStatistics, "Disable all new statistics", "Zabrani svu novu statistiku"},
    {T::ShowIpInChat, "Show IP addresses in the chat", "Prikaži IP adrese u chat-u"},
    {T::MenuStatistics, "Statistics", "Statistika"},
    {T::Variant53, "5 dices, 3 throws", "5 kockica, 3 bacanja"},
    {T::Variant54, "5 dices, 4 throws", "5 kockica, 4 bacanja"},
    {T::Variant62, "6 dices, 2 throws", "6 kockica, 2 bacanja"},
    {T::Variant63, "6 dices, 3 throws", "6 kockica, 3 bacanja"},
    {T::MenuHelp, "Help", "Pomoć"},
    {T::SetAsFirst, "Set as first", "Postavi kao prvog"},
    {T::SetAsSecond, "Set as second", "Postavi kao drugog"},
    {T::SetAsThird, "Set as third", "Postavi kao trećeg"},
    {T::SetAsFourth, "Set as fourth", "Postavi kao četvrtog"},
    {T::SetAsFifth, "Set as fifth", "Postavi kao petog"},
    {T::Disconnect, "Disconnect", "Odspoji"},
    {T::ZoomItem, "Zoom", "Uvećanje"},

    {T::LobbyHint,
     "Select player with left mouse button and choose his/her order by right mouse button. You are "
     "waiting for other players.",
     "Izaberite igrača lijevom tipkom miša i njegov raspored desnom tipkom miša. Čekate druge igrače."},
    {T::NetworkHint,
     "Network mode runs over TCP/IP protocol (LAN, Internet). You have to select one computer as a "
     "server and the other as a client. On the clients side you should specify server's address and "
     "the port.",
     "Mrežno igranje je preko TCP/IP protokola (LAN, Internet). Morate izabrati jedno računalo kao "
     "server a ostala kao klijente. Na strani klijenta unesite serverovu adresu i broj porta."},
    {T::PlayingOrder, "Choose the playing order:", "Izaberite red igranja:"},
    {T::ExternalIp, "EXTERNAL IP:", "VANJSKA IP:"},
    {T::InternalIp, "INTERNAL IP:", "UNUTARNJA IP:"},
    {T::OtherIps, "OTHER IPs:", "OSTALE IPs:"},
    {T::ThisIsServer, "This computer is the server", "Ovo računalo je server"},
    {T::YourName, "Your name:", "Vaše ime:"},
    {T::DefinePort, "Define a port:", "Definirajte port:"},
    {T::Automatically, "Automatically", "Automatski"},
    {T::ServerOrClient, "Select the server or the client:", "Izaberite server ili klijent:"},
    {T::ServerAddressAndPort, "Server's address and the port:", "Serverova adresa i port:"},
    {T::Address, "Address:", "Adresa:"},
    {T::PlayersFrame, "Players names and types", "Imena i tipovi igrača"},
    {T::WaitOnGameServer, "Wait for other players on Game Server i signal Play.",
     "Čekajte na ostale igrače na Game Serveru i signal Play."},
    {T::Send, "Send", "Šalji"},

    {T::RowOnes, "Ones", "Jedinice"},
    {T::RowTwos, "Twos", "Dvice"},
    {T::RowThrees, "Threes", "Trice"},
    {T::RowFours, "Fours", "Četvorke"},
    {T::RowFives, "Fives", "Petice"},
    {T::RowSixes, "Sixes", "Šestice"},
    {T::RowMin, "Min", "Min"},
    {T::RowMax, "Max", "Max"},
    {T::RowTriple, "Triple", "Tris"},
    {T::RowFull, "Full", "Ful"},
    {T::RowStraight, "Straight", "Skala"},
    {T::RowPoker, "Poker", "Poker"},
    {T::RowDorv, "Dorv", "Dorv"},
    {T::Sum1, "Sum 1", "Suma 1"},
    {T::Sum2, "Sum 2", "Suma 2"},
    {T::Sum3, "Sum 3", "Suma 3"},
    {T::Sum4, "Sum 4", "Suma 4"},

    {T::TipOnes, "Collect dices with 1's. Points are sum of all dices with 1's.",
     "Skupite jedinice. Bodovi su suma svih kockica sa jedinicama."},
    {T::TipTwos, "Collect dices with 2's. Points are sum of all dices with 2's.",
     "Skupite dvice. Bodovi su suma svih kockica sa dvicama."},
    {T::TipThrees, "Collect dices with 3's. Points are sum of all dices with 3's.",
     "Skupite trice. Bodovi su suma svih kockica sa tricama."},
    {T::TipFours, "Collect dices with 4's. Points are sum of all dices with 4's.",
     "Skupite četvorke. Bodovi su suma svih kockica sa četvorkama."},
    {T::TipFives, "Collect dices with 5's. Points are sum of all dices with 5's.",
     "Skupite petice. Bodovi su suma svih kockica sa peticama."},
    {T::TipSixes, "Collect dices with 6's. Points are sum of all dices with 6's.",
     "Skupite šestice. Bodovi su suma svih kockica sa šesticama."},
    {T::TipMin, "Collect minimum points. Points are sum of all dices.",
     "Skupite minimum bodova. Bodovi su suma svih kockica."},
    {T::TipMax, "Collect maximum points. Points are sum of all dices.",
     "Skupite maximum bodova. Bodovi su suma svih kockica."},
    {T::TipTriple, "Collect 3 of a kind. Points are sum of 3 of a kind dices plus 10.",
     "Skupite 3 iste kocke. Bodovi su suma 3 istih kocaka plus 10."},
    {T::TipFull,
     "Collect full house, 3 of a kind and a 2 of a kind. Points are sum of full house dices plus 20.",
     "Skupite ful, 3 iste i 2 iste kocke. Bodovi su suma fula plus 20."},
    {T::TipStraight,
     "Collect small straight (1-5) or large straight (2-6). Points are 45 for small or 50 for large "
     "straight.",
     "Skupite malu skalu (1-5) ili veliku skalu (2-6). Bodovi su 45 za malu ili 50 za veliku skalu."},
    {T::TipPoker, "Collect four of a kind. Points are sum of poker dices plus 40.",
     "Skupite 4 iste kocke. Bodovi su suma 4 istih kocaka plus 40."},
    {T::TipDorv, "Collect 5 of a kind. Points are  sum of 5 of a kind dices plus 50.",
     "Skupite 5 istih kocaka. Bodovi su suma 5 istih kocaka plus 50."},
    {T::TipSum1,
     "Sum of rows of 1's-6's in a column. If you exceed 60 points in a column, 30 points will be "
     "added.",
     "Suma redaka od Jedinice do Šestice u stupcu. Ako pređete 60 bodova u stupcu, 30 bodova će biti "
     "dodano."},
    {T::TipSum2,
     "Points in a column are (Max-Min)*Ones. If you exceed 60 points in a column, 30 points will be "
     "added.",
     "Bodovi u stupcu su (Max-Min)*Jedinice. Ako pređete 60 bodova u stupcu, 30 bodova će biti "
     "dodano."},
    {T::TipSum3, "Sum of rows of Triple to Dorv in a column.", "Suma redaka od Trisa do Dorva u stupcu."},
    {T::TipSum4, "Sum4=Sum1+Sum2+Sum3 in a column.", "Suma4=Suma1+Suma2+Suma3 u stupcu."},
    {T::TipDown, "Fill it from top to the bottom in yellow blank field.",
     "Popunjava se od vrha do dna u žutom praznom polju."},
    {T::TipUp, "Fill it from bottom to the top in yellow blank field.",
     "Popunjava se od dna ka vrhu u žutom praznom polju."},
    {T::TipFree, "Fill it on your free will in yellow blank field.",
     "Popunjava se slobodno u žutom praznom polju."},
    {T::TipAnnounce,
     "Before you fill it you have to announce it in first throw. Announce it on your free will in "
     "yellow blank field.",
     "Prije popunjavanja morate stupac najaviti u prvom bacanju. Najava je po slobodnoj volji u "
     "žutom praznom polju."},
    {T::TipExternalIp, "Double click to copy to clipboard.", "Dvoklik za kopiranje."},

    {T::ChatPlaceholder, "Text here to send.", "Ovdje tekst za slati."},
    {T::ForStart, "For start ...", "Za start ..."},
    {T::RollTheDices, "... roll the dices", "... bacite kockice"},
    {T::NetworkPlayCaption, "Network play", "Mrežno igranje"},
    {T::HotList, "HOT LIST", "TRENUTNA LISTA"},
    {T::GameOver, "GAME OVER", "GOTOVO"},
    {T::DefineTable, "Define the table.", "Definirajte tablicu."},
    {T::PlayCaption, "Play!", "Igrajte!"},
    {T::Testing, "Testing", "Testiranje"},
    {T::TestingMax, "Testing (max)", "Testiranje (max)"},
    {T::TestingTitle, "TESTING", "TESTIRANJE"},
    {T::TestingOver, "TESTING OVER", "TESTIRANJE GOTOVO"},
    {T::RoundCaption, "  Round:", "  Krug:"},
    {T::ThrowCaption, "Throw: ", "Bacanje: "},
    {T::ViewCurrentPlayerFirst, "First view the table for current player.",
     "Prvo prikažite tablicu za trenutnog igrača."},
    {T::OnlyServerStartsNewGame,
     "* Only the server player can start a new game. Currently, the other player.",
     "* Samo server igrač može pokrenuti novu igru. Trenutno, drugi igrač."},
    {T::CannotStartNewGameNow, "* You can't start a new game now.",
     "* Ne možete trenutno pokrenuti novu igru."},
    {T::SatelliteView, "Satellite view.", "Satelit pogled."},
    {T::SatelliteCaption, "Dorv Satellite", "Dorv Satellite"},
    {T::PreviousPlayer, "Previous player", "Prethodni igrač"},
    {T::Ok, "OK", "OK"},
    {T::DefaultName1, "Computer", "Računalo"},
    {T::DefaultName2, "You", "Vi"},
    {T::DefaultName3, "Player 3", "Igrač 3"},
    {T::DefaultName4, "Player 4", "Igrač 4"},
    {T::DefaultName5, "Player 5", "Igrač 5"},

    {T::HelpText,
     "   Zok Dorv is the dice game Dorv for one to five players, people and the computer, on one "
     "computer or over a network. Assumption is that you are familiar with dorv rules. You can also "
     "play shorter dorv with some rows and columns disabled defining the playing table.\r\n"
     "   Only controls that you need are mouse and <Ctrl> key:\r\n"
     "-- Left mouse button is for correct insertions.\r\n"
     "-- Right mouse button is to announce the fields of fourth column.\r\n"
     "-- Left mouse button and <Ctrl> are to force insertions for bad results.\r\n"
     "You can force zeroes to the field of fourth column even if it is not announced. Set the type "
     "of player C(omputer) or H(uman) by mouse click.\r\n"
     "Play Dorv offline or on a network (LAN/Internet) over TCP/IP protocol. For example, you can "
     "play over network with your friend from other city or even other country. In some cases you "
     "can't play Dorv over a network, if Dorv is disabled by a firewall, if IP address is "
     "unreachable or incorrect.\r\n"
     "You connect on Game Server without entering IP address, without log in. For private games one "
     "player has to create a game and others to join. For start playing wait for the signal Play "
     "with hello sound. Then negotiate about type of game helping with prepared messages and play.",
     "   Zok Dorv je igra kockicama Dorv za jednog do pet igrača, ljude i računalo, na jednom "
     "računalu ili preko mreže. Pretpostavka je kako znate pravila Dorva. Možete također igrati "
     "kraći Dorv bez nekih redova ili stupaca definirajući tablicu.\r\n"
     "   Jedine kontrole koje trebate su miš i tipka <Ctrl>:\r\n"
     "-- Lijeva tipka miša za ispravne unose.\r\n"
     "-- Desna tipka miša za najavu polja u četvrtom stupcu.\r\n"
     "-- Lijeva tipka miša i <Ctrl> za prisilni unos loših rezultata.\r\n"
     "Možete unijeti nule u polje četvrtog stupca iako ga i ne najavite. Izaberite tip igrača "
     "C(računalo) ili H(čovjek) klikom miša.\r\n"
     "Igrajte Dorv lokalno ili na mreži (LAN/Internet) preko TCP/IP protokola. Na primjer, možete "
     "igrati preko mreže s prijateljem iz drugog grada ili čak države. U nekim slučajevima ne možete "
     "mrežno igrati Dorv, ako je Dorv onemogućen vatrozidom, ili ako je IP adresa nedostupna ili "
     "neispravna.\r\n"
     "   Na Game Server se spajate bez unošenja IP adresa, bez logiranja. Kod privatnih igara jedan "
     "igrač kreira igru, a ostali se pridružuju. Da počnete igrati čekajte signal Play sa "
     "pozdravnim zvukom. Zatim pregovarajte o vrsti igre pomažući se gotovim porukama i igrajte."},
    {T::StatisticsFor, "Statistics for ", "Statistika za "},
    {T::SummaryComputer, "Computer", "Računalo"},
    {T::SummaryPeople, "People", "Ljudi"},
    {T::DeleteEntry, "Delete", "Delete"},
    {T::DeleteEntryStart, "Delete entry for ", "Obriši redak za "},
    {T::DeleteEntryEnd, " and save the table", " i snimi tablicu"},
    {T::ConfirmDeletion, "Confirm deletion.", "Potvrda brisanja."},
    {T::HeadPlayer, "Player", "Igrač"},
    {T::HeadType, "Type", "Tip"},
    {T::HeadAverage, "Average", "Prosjek"},
    {T::HeadMax, "Max", "Max"},
    {T::HeadTries, "Tries", "Partije"},
    {T::HeadWon, "Won", "Pobjede"},
    {T::HeadMin, "Min", "Min"},
    {T::HeadBand0, "1100-", "1100-"},
    {T::HeadBand1, "975-1099", "975-1099"},
    {T::HeadBand2, "900-974", "900-974"},
    {T::HeadBand3, "-899", "-899"},
    {T::HeadPercent0, "1100-(%)", "1100-(%)"},
    {T::HeadPercent1, "975-1099(%)", "975-1099(%)"},
    {T::HeadPercent2, "900-974(%)", "900-974(%)"},
    {T::HeadPercent3, "-899(%)", "-899(%)"},
    {T::NoBestResultFor, "For now, there is no best result for ", "Za sada nema najboljeg rezultata za "},
    {T::NoBestPeople, "(H), ", "(H), "},
    {T::NoBestComputer, "(C), ", "(C), "},
    {T::NoBestEnd, "!", "!"},
    {T::NotInNetworkMode, "Not possible in network mode or with Game Server!",
     "Ne možete koristiti u mrežnom modu ili kod Game Servera!"},

    {T::StatusConnected, " connected", " spojena"},
    {T::StatusDisconnected, "Disconnected", "Odspojen"},
    {T::StatusError, "Error", "Greška"},
    {T::WaitUntilConnected,
     " Please wait until connection is established. Your computer runs as the ",
     " Molim pričekajte dok se veza ne uspostavi. Vaše računalo se pokreće kao "},
    {T::RoleClient, "client", "klijent"},
    {T::RoleServer, "server", "server"},
    {T::ServerUsesAddresses,
     "Server uses one of IP addresses specified below. LAN uses internal IP address, Internet "
     "external.",
     "Server koristi jednu od IP adresa navedenih ispod. LAN koristi unutarnju IP adresu, Internet "
     "vanjsku."},
    {T::WaitingEllipsis, "  Waiting ...", "  Čekanje ..."},
    {T::Connecting, "Connecting", "Spajanje"},
    {T::Waiting, "Waiting", "Čekanje"},
    {T::SecondsMax, " sec max", " sec max"},
    {T::SetOptionsAndPlayers, "Set all the options and define the players.",
     "Postavite sve opcije i definirajte igrače."},
    {T::WaitingForApproval, "Waiting for the server approval.", "Čekanje na serverovo odobrenje."},
    {T::JoinedHere, ":*connected*", ":*spojen*"},
    {T::JoinedNotice, " connected*", " spojen*"},
    {T::ServerSuffix, "(*from server*)|", "(*od servera*)|"},
    {T::KickNotice, ":You are disconnected(*from server*)|", ":Odspojeni ste(*od servera*)|"},
    {T::PlayerDisconnectedStart, ": Player ", ": Igrač "},
    {T::PlayerDisconnectedEnd, " disconnected", " odspojen"},
    {T::FindExternalIpQuestion,
     "If Zok Dorv fails to find your external IP address for a network playing via direct access, "
     "you can find it with web services such as %SERVICE%. I am not responsible for a content on "
     "that site, it's not mine. Proceed to that site now?",
     "Ako Zok Dorv ne pronađe Vašu vanjsku IP adresu kod mrežnog igranja sa izravnim pristupom "
     "možete ju pronaći preko web servisa poput %SERVICE%. To nije moj sajt i nisam odgovoran za "
     "njegov sadržaj. Želite li otići odmah na taj sajt?"},
    {T::PortCaption, "PORT:", "PORT:"},
    {T::PortLabel, "Port: ", "Port: "},
    {T::UnknownAddress, "uknown", "uknown"},

    {T::GsMorePlayersNeeded, "Number of players should be greater than 1!", "Broj igrača treba biti veći od 1!"},
    {T::GsNotFound, "Game Server not found!", "Game Server nije pronađen!"},
    {T::GsClosed, "Game Server is closed!", "Game Server is closed!"},
    {T::GsDirectoryUnknown,
     "Error! I dont't know where Game Server is! Try to install the newest version of Zok Dorv.",
     "Greška! Ne znam gdje je Game Server! Pokušajte instalirati najnoviju verziju Zok Dorva."},
    {T::GsNameTitle, "Zok Dorv - Enter your name", "Zok Dorv - Vaše ime"},
    {T::GsNamePrompt, "Please enter your name.", "Molim unesite Vaše ime."},
    {T::GsGameIdTitle, "Zok Dorv - Enter GameID", "Zok Dorv - Unesite GameID"},
    {T::GsGameIdPrompt, "Please enter GameID of private game created by your friend.",
     "Molim unesite GameID privatne igre kreirane od Vašeg prijatelja."},
    {T::GsOtherPlayerOffline, "* One of other players is offline. Try again.",
     "* Jedan od drugih igrača je offline. Pokušajte ponovo."},
    {T::GsPublicGame, "* Public Game", "* Javna igra"},
    {T::GsPrivateGame, "* Private game", "* Privatna igra"},
    {T::GsYourNickname, "* Your nickname is ", "* Vaš nadimak je "},
    {T::GsYouAreServer, "* You are the server player. Server player controls the options.",
     "* Vi ste igrač server. Igrač server upravlja opcijama."},
    {T::GsWaitForPlay, "* Wait for other players to join (signal Play).", "* Čekajte druge igrače (signal Play)."},
    {T::GsYouAreClient, "* You are the client player. Server player controls the options.",
     "* Vi ste igrač klijent. Igrač server upravlja opcijama."},
    {T::GsStatus, "Game Server", "Game Server"},
    {T::GsConnecting, "Connecting...", "Spajanje..."},
    {T::GsPlayersDefinedStart, "You have defined ", "Definirali ste "},
    {T::GsPlayersDefinedEnd, " players in options on Game Server.", " igrača u opcijama na Game Serveru."},
    {T::GsWaitForAllPlayers, "Wait for all players to join.", "Pričekajte sve ostale igrače."},
    {T::SeatTakenOverStart, "* The computer now plays seat ", "* Računalo sada igra mjesto "},
    {T::SeatTakenOverEnd, ": that player has left.", ": taj igrač je otišao."},

    {T::KeysHelp,
     "   Keys, for play without a mouse:\r\n"
     "-- Space: roll the dice (also the computer player's next move).\r\n"
     "-- Arrow keys: move the cursor over the sheet.\r\n"
     "-- Enter: write into the field under the cursor; when there is nothing to write, roll.\r\n"
     "-- Ctrl+Enter: force the write, as <Ctrl> with the left mouse button.\r\n"
     "-- A: announce the field under the cursor (fourth column, first throw), as the right mouse "
     "button; again to cancel.\r\n"
     "-- 1 to 6: hold or release that die.\r\n"
     "-- Enter in the chat box: send the line. Esc in a text box: back to the sheet.\r\n"
     "-- Esc or Enter: close this help, the statistics and message boxes.",
     "   Tipke, za igru bez miša:\r\n"
     "-- Razmaknica: bacanje kockica (i sljedeći potez računala).\r\n"
     "-- Strelice: pomiču kursor po tablici.\r\n"
     "-- Enter: upis u polje pod kursorom; kad nema što upisati, bacanje.\r\n"
     "-- Ctrl+Enter: prisilni upis, kao <Ctrl> i lijeva tipka miša.\r\n"
     "-- A: najava polja pod kursorom (četvrti stupac, prvo bacanje), kao desna tipka miša; "
     "ponovno za opoziv.\r\n"
     "-- 1 do 6: zadrži ili pusti tu kockicu.\r\n"
     "-- Enter u polju za poruku: šalje poruku. Esc u polju za tekst: natrag na tablicu.\r\n"
     "-- Esc ili Enter: zatvaraju ovu pomoć, statistiku i poruke."},
    {T::HistogramTitle, "Totals of %1 games", "Zbrojevi %1 igara"},
    {T::HistogramButton, "Picture", "Slika"},
    {T::HistogramAverage, "average", "prosjek"},
    {T::HistogramGames, "games", "igre"},
    {T::HistogramTooFew, "Too few games for a picture.", "Premalo igara za sliku."},
    {T::GsRelayUnreachable, "* The Game Server cannot be reached. Still trying...",
     "* Game Server nije dostupan. Pokušavam dalje..."},
    {T::GsRelayAnswersAgain, "* The Game Server answers again.", "* Game Server ponovo odgovara."},
    {T::GsAddressMenu, "Game Server address...", "Adresa Game Servera..."},
    {T::GsAddressTitle, "Zok Dorv - Game Server address", "Zok Dorv - Adresa Game Servera"},
    {T::GsAddressPrompt, "Address of the Game Server (host or host:port):",
     "Adresa Game Servera (host ili host:port):"},
    {T::GsAddressInvalid,
     "Please enter a host name, an IPv4 address or an IPv6 address in [ ], optionally followed by : and a port "
     "from 1 to 65535.",
     "Molim unesite ime hosta, IPv4 adresu ili IPv6 adresu u [ ], po želji s : i portom od 1 do 65535."},
    {T::GsAddressCancel, "Cancel", "Odustani"},
};

// The table is indexed by TextId: every row must sit at its own id.
constexpr bool RowsInOrder() {
  // The count is checked first. A TextId without a row, or a row too many, fails here. This also
  // keeps the loop from indexing past the end of kTexts when the table is shorter than kTextCount.
  if (std::size(kTexts) != static_cast<std::size_t>(kTextCount)) return false;
  // Each row's id must equal its index. Example: swapping the Skin1 and Skin2 rows puts Skin2's id
  // at Skin1's index, so the loop returns false at that index.
  for (int i = 0; i < kTextCount; ++i)
    if (static_cast<int>(kTexts[i].id) != i) return false;
  return true;
}
// The compiler evaluates this, so a table out of step with TextId stops the build instead of
// showing wrong texts at run time. That guarantee is what lets Text index kTexts without a search.
static_assert(RowsInOrder(), "the texts table must list every TextId once, in enum order");

}  // namespace

// Looks up a text by position, since the static_assert guarantees that row i holds TextId i. The
// english flag picks the column; false gives Croatian, and there is no third language.
QString Text(TextId id, bool english) {
  const int i = static_cast<int>(id);
  // An integer outside the enumerators cast to TextId, including kTextCount itself, lands here and
  // gives an empty string rather than reading past the table.
  if (i < 0 || i >= kTextCount) return {};
  const TextRow& row = kTexts[i];
  // fromUtf8 decodes the row's bytes, so letters such as č, ž and đ in the Croatian column come
  // through. Placeholders such as %1 in HistogramTitle and %SERVICE% in FindExternalIpQuestion are
  // returned unchanged; Text fills nothing in. A new QString is built on each call.
  return QString::fromUtf8(english ? row.english : row.croatian);
}

// Decides, from a language name given in English, whether the interface should be Croatian. The
// test is a case-insensitive substring match, so Croatian, Serbian and Bosnian, and any names
// containing them, all select it.
bool LanguageNameSelectsCroatian(const QString& englishLanguageName) {
  // Upper-casing first makes "croatian", "Croatian" and "CROATIAN" equal. Example: "Serbian
  // (Latin)" becomes "SERBIAN (LATIN)" and matches, while "English" and an empty name match none
  // of the three words and give false.
  const QString name = englishLanguageName.toUpper();
  // Any one of the three words is enough. They are plain substrings, not whole words, so a name
  // such as "Serbo-Croatian" matches too.
  return name.contains(QLatin1String("CROATIAN")) || name.contains(QLatin1String("SERBIAN")) ||
         name.contains(QLatin1String("BOSNIAN"));
}

}  // namespace zokdorv
