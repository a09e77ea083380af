// The interface texts of the main and satellite windows, English and Croatian side by side.
#pragma once

#include <QString>

namespace zokdorv {

enum class TextId : int {
  // Menu captions, in menu order.
  MenuGame, NewGame, NetworkPlay, GameServer, GsAutomatic, GsCreate, GsJoin, GsDisconnect,
  SendInEnglish, SendInCroatian, ShowSatellite, BestOfPeople, BestOfComputer, FindExternalIp,
  HomePage, DoTesting, Rounds25, Rounds50, Rounds100, Rounds250, Rounds500, Rounds1000,
  Rounds5000, Rounds10000, Rounds25000, Rounds50000, ReloadConfiguration, SaveConfiguration,
  MenuView, CurrentPlayer, MenuOptions, NumberOfPlayers, DorvType, ComputerAutoThrow,
  ComputerAutoNext, MenuLanguage, LanguageEnglish, LanguageCroatian, MenuSkin, Skin1, Skin2,
  BoldFonts, Sound, TryUpnp, DisableStatistics, ShowIpInChat, MenuStatistics, Variant53,
  Variant54, Variant62, Variant63, MenuHelp, SetAsFirst, SetAsSecond, SetAsThird, SetAsFourth,
  SetAsFifth, Disconnect,
  // The zoom items of the "View" menu: the word before the percentage.
  ZoomItem,
  // Panel texts.
  LobbyHint, NetworkHint, PlayingOrder, ExternalIp, InternalIp, OtherIps, ThisIsServer,
  YourName, DefinePort, Automatically, ServerOrClient, ServerAddressAndPort, Address,
  PlayersFrame, WaitOnGameServer, Send,
  // Sheet row and sum labels (Ones..Dorv, then Sum 1..Sum 4) and their tooltips.
  RowOnes, RowTwos, RowThrees, RowFours, RowFives, RowSixes, RowMin, RowMax, RowTriple, RowFull,
  RowStraight, RowPoker, RowDorv, Sum1, Sum2, Sum3, Sum4,
  TipOnes, TipTwos, TipThrees, TipFours, TipFives, TipSixes, TipMin, TipMax, TipTriple, TipFull,
  TipStraight, TipPoker, TipDorv, TipSum1, TipSum2, TipSum3, TipSum4,
  TipDown, TipUp, TipFree, TipAnnounce, TipExternalIp,
  // Captions that the game sets by state.
  ChatPlaceholder, ForStart, RollTheDices, NetworkPlayCaption, HotList, GameOver, DefineTable,
  PlayCaption, Testing, TestingMax, TestingTitle, TestingOver, RoundCaption, ThrowCaption,
  ViewCurrentPlayerFirst, OnlyServerStartsNewGame, CannotStartNewGameNow, SatelliteView,
  SatelliteCaption, PreviousPlayer, Ok,
  DefaultName1, DefaultName2, DefaultName3, DefaultName4, DefaultName5,
  HelpText,
  // Statistics panel: caption, summary rows, row menu, confirmation, column headings.
  StatisticsFor, SummaryComputer, SummaryPeople, DeleteEntry, DeleteEntryStart, DeleteEntryEnd,
  ConfirmDeletion, HeadPlayer, HeadType, HeadAverage, HeadMax, HeadTries, HeadWon, HeadMin,
  HeadBand0, HeadBand1, HeadBand2, HeadBand3, HeadPercent0, HeadPercent1, HeadPercent2, HeadPercent3,
  // Best results and configuration.
  NoBestResultFor, NoBestPeople, NoBestComputer, NoBestEnd, NotInNetworkMode,
  // Network session texts: status, progress, lobby instructions, chat notices, address panel.
  // FindExternalIpQuestion holds the marker kServiceMarker where the service's name goes.
  StatusConnected, StatusDisconnected, StatusError, WaitUntilConnected, RoleClient, RoleServer,
  ServerUsesAddresses, WaitingEllipsis, Connecting, Waiting, SecondsMax, SetOptionsAndPlayers,
  WaitingForApproval, JoinedHere, JoinedNotice, ServerSuffix, KickNotice, PlayerDisconnectedStart,
  PlayerDisconnectedEnd, FindExternalIpQuestion, PortCaption, PortLabel, UnknownAddress,
  // Game Server session texts: messages, dialogs, status and chat notices, lobby.
  GsMorePlayersNeeded, GsNotFound, GsClosed, GsDirectoryUnknown, GsNameTitle, GsNamePrompt,
  GsGameIdTitle, GsGameIdPrompt, GsOtherPlayerOffline, GsPublicGame, GsPrivateGame, GsYourNickname,
  GsYouAreServer, GsWaitForPlay, GsYouAreClient, GsStatus, GsConnecting, GsPlayersDefinedStart,
  GsPlayersDefinedEnd, GsWaitForAllPlayers,
  // A seat whose machine left, played on by the computer: start + seat number + " (" + name + ")" + end.
  SeatTakenOverStart, SeatTakenOverEnd,
  // Beyond the original interface: the keys, listed after the help text; the score histogram.
  KeysHelp, HistogramTitle, HistogramButton, HistogramAverage, HistogramGames, HistogramTooFew,
  // Ours beside them: the relay's reachability in the chat, the Game Server address dialog.
  GsRelayUnreachable, GsRelayAnswersAgain, GsAddressMenu, GsAddressTitle, GsAddressPrompt,
  GsAddressInvalid, GsAddressCancel,
  Count
};

inline constexpr int kTextCount = static_cast<int>(TextId::Count);

// Stands for the web service's name in FindExternalIpQuestion. Replace it with QString::replace:
// arg() would also substitute inside the inserted name.
inline constexpr const char* kServiceMarker = "%SERVICE%";

// The wording of a text in the chosen language.
QString Text(TextId id, bool english);

// Offsets into the families above, so that tables of controls can be walked by index.
inline TextId Offset(TextId first, int index) {
  return static_cast<TextId>(static_cast<int>(first) + index);
}
// Label i of the sheet: 0..12 rows Ones..Dorv, 13..16 Sum 1..Sum 4.
inline TextId SheetLabel(int i) { return Offset(TextId::RowOnes, i); }
inline TextId SheetLabelTip(int i) { return Offset(TextId::TipOnes, i); }
inline TextId ColumnTip(int column) { return Offset(TextId::TipDown, column); }
inline TextId VariantCaption(int variant) { return Offset(TextId::Variant53, variant); }
inline TextId TestRoundsCaption(int k) { return Offset(TextId::Rounds25, k); }
inline TextId DefaultName(int slot) { return Offset(TextId::DefaultName1, slot - 1); }
// Heading of column c (0..14) of the statistics table.
inline TextId StatisticsHeading(int column) { return Offset(TextId::HeadPlayer, column); }

// Games of each "Do testing" item.
inline constexpr int kTestRounds[10] = {25, 50, 100, 250, 500, 1000, 5000, 10000, 25000, 50000};

// True when the English name of a locale's language selects the Croatian interface.
bool LanguageNameSelectsCroatian(const QString& englishLanguageName);

}  // namespace zokdorv
