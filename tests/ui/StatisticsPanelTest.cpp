// The statistics panel: its tables, header sorting, the row menu, the confirmed deletion, and the
// Player column that stays when the table scrolls sideways.
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "config/TextFile.h"
#include "results/Statistics.h"
#include "ui/MessageBox.h"
#include "ui/StatisticsPanel.h"

using namespace zokdorv;
using zokdorv::ui::FrozenColumnTable;
using zokdorv::ui::StatisticsPanel;

namespace {

// Builds a finished game from (name, type, total) seats, one per player in order; every seat that
// holds the highest total is marked leader, so a tie gives several leaders and so several wins.
GameState Finished(std::initializer_list<std::tuple<const char*, char, int>> seats) {
  GameState s;
  s.PlayerCount = static_cast<int>(seats.size());
  // Starts at the lowest value an int16_t total can hold, so any stored total can raise it.
  int top = -32768;
  for (const auto& seat : seats) top = std::max(top, std::get<2>(seat));
  int p = 0;
  for (const auto& [name, type, total] : seats) {
    s.Players[p].Name = name;
    s.Players[p].Type = type;
    s.PlayerTotal[p] = static_cast<std::int16_t>(total);
    s.IsLeader[p] = total == top ? 1 : 0;
    ++p;
  }
  s.GameOver = true;
  return s;
}

// Reads the column from top to bottom in the table's current sorted order; every cell must hold an
// item, because the result of item() is used without a check.
QStringList ColumnTexts(const QTableWidget* table, int column) {
  QStringList texts;
  for (int r = 0; r < table->rowCount(); ++r) texts << table->item(r, column)->text();
  return texts;
}

QStringList RowTexts(const QTableWidget* table, int row) {
  QStringList texts;
  for (int c = 0; c < table->columnCount(); ++c) texts << table->item(row, c)->text();
  return texts;
}

// Clicks the middle of the section in header viewport coordinates; sectionViewportPosition follows
// sideways scrolling, so the column must be at least partly in view.
void ClickHeader(QTableWidget* table, int column) {
  QHeaderView* header = table->horizontalHeader();
  const QPoint centre(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
}

// Sends a context menu event with a mouse reason straight to the viewport, so the menu's state can
// be checked on the next line; the position is in viewport coordinates.
void RightClick(QTableWidget* table, const QPoint& position) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, position, table->viewport()->mapToGlobal(position));
  QCoreApplication::sendEvent(table->viewport(), &event);
}

// Uses the row's cell in column 0, whose place on screen follows the current sort order.
QPoint RowCentre(QTableWidget* table, int row) {
  return table->visualRect(table->model()->index(row, 0)).center();
}

}  // namespace

class StatisticsPanelTest : public QObject {
  Q_OBJECT

 private:
  // The temporary folder lasts as long as the test object, so every slot shares it; init rebuilds
  // the statistics file before each one.
  QTemporaryDir dir_;
  QString folder_;

  // Saves through the same call that records a real finished game, and fails the test unless the
  // outcome is Saved.
  void Record(std::initializer_list<std::tuple<const char*, char, int>> seats) {
    StatisticsTable table;
    QCOMPARE(RecordFinishedGame(folder_, Finished(seats), {}, table), RecordOutcome::Saved);
  }

 private slots:
  // Runs before each test: Ana and Bo each play two games, Computer plays two and Cy plays one
  // alone, giving four rows in the order Ana, Bo, Computer, Cy.
  void init() {
    folder_ = dir_.path() + QStringLiteral("/");
    QFile::remove(folder_ + StatisticsFileName(0));
    Record({{"Ana", 'H', 950}, {"Bo", 'H', 1100}, {"Computer", 'C', 1000}});
    Record({{"Ana", 'H', 1121}, {"Bo", 'H', 1000}, {"Computer", 'C', 901}});
    Record({{"Cy", 'H', 880}});
  }

  void showsTheTableAndTheSummary() {
    StatisticsPanel panel;
    panel.SetDataFolder(folder_);
    QVERIFY(panel.Open(0, GameState{}, {}));
    QVERIFY(panel.isVisible());
    QCOMPARE(panel.Caption()->text(), QStringLiteral("Statistics for 5 dices, 3 throws"));
    QCOMPARE(panel.Table()->rowCount(), 4);
    QCOMPARE(ColumnTexts(panel.Table(), 0), (QStringList{"Ana", "Bo", "Computer", "Cy"}));
    // Ana's totals are 950 and 1121, so the average is 1035.5, shown as 1035. She leads only the
    // second game, so she has 1 win. 1121 falls in the band from 1100 up and 950 falls in 900-974,
    // so the bands are 1, 0, 1, 0, or 50% and 50%.
    QCOMPARE(RowTexts(panel.Table(), 0),
             (QStringList{"Ana", "H", "1035", "1121", "2", "1", "950", "1", "0", "1", "0", "50%", "0%", "50%", "0%"}));
    QCOMPARE(panel.Table()->horizontalHeaderItem(4)->text(), QStringLiteral("Tries"));
    QCOMPARE(panel.SummaryTable()->columnCount(), 14);
    // The Computer totals are 1000 and 901, so the average is 950.5, shown as 950. It leads no
    // game. 1000 falls in 975-1099 and 901 falls in 900-974.
    QCOMPARE(RowTexts(panel.SummaryTable(), 0),
             (QStringList{"Computer", "950", "1000", "2", "0", "901", "0", "1", "1", "0", "0%", "50%", "50%", "0%"}));
    // Five human totals (950, 1100, 1121, 1000, 880) sum to 5051, giving an average of 1010. Bo,
    // Ana and Cy each lead once, so there are 3 wins.
    QCOMPARE(RowTexts(panel.SummaryTable(), 1),
             (QStringList{"People", "1010", "1121", "5", "3", "880", "2", "1", "1", "1", "40%", "20%", "20%", "20%"}));

    // No heading is cut ("975-1099(%)" is the widest); the number columns stay at least 70 wide.
    auto headingsFit = [&] {
      // The first two columns (name and type) only have to fit their headings; from index 2 on,
      // each column must also be at least 70 pixels wide.
      for (QTableWidget* table : {panel.Table(), panel.SummaryTable()})
        for (int c = 0; c < table->columnCount(); ++c) {
          const int needed = table->horizontalHeader()->sectionSizeHint(c);
          if (table->columnWidth(c) < needed) return false;
          if (c >= 2 && table->columnWidth(c) < 70) return false;
        }
      return true;
    };
    QVERIFY(headingsFit());

    // The Croatian headings differ in length, so the widths are checked again after the language
    // changes.
    panel.SetEnglish(false);
    QVERIFY(headingsFit());
    QCOMPARE(panel.Caption()->text(), QStringLiteral("Statistika za 5 kockica, 3 bacanja"));
    QCOMPARE(panel.Table()->horizontalHeaderItem(0)->text(), QStringLiteral("Igrač"));
    QCOMPARE(panel.SummaryTable()->item(1, 0)->text(), QStringLiteral("Ljudi"));

    QTest::mouseClick(panel.OkButton(), Qt::LeftButton);
    QVERIFY(!panel.isVisible());
  }

  void headerClickSortsNumbersAsNumbersAndAgainReverses() {
    StatisticsPanel panel;
    panel.SetDataFolder(folder_);
    QVERIFY(panel.Open(0, GameState{}, {}));
    // The first click sorts the names ascending, and a second click on the same heading reverses
    // the order.
    ClickHeader(panel.Table(), 0);
    ClickHeader(panel.Table(), 0);
    QCOMPARE(ColumnTexts(panel.Table(), 0), (QStringList{"Cy", "Computer", "Bo", "Ana"}));
    // Max holds 1121, 1100, 1000 and 880: as texts "880" would sort last.
    ClickHeader(panel.Table(), 3);
    QCOMPARE(ColumnTexts(panel.Table(), 3), (QStringList{"880", "1000", "1100", "1121"}));
    // The order happens to match the names' descending order, because Cy (880), Computer (1000),
    // Bo (1100) and Ana (1121) rise together.
    QCOMPARE(ColumnTexts(panel.Table(), 0), (QStringList{"Cy", "Computer", "Bo", "Ana"}));
    ClickHeader(panel.Table(), 3);
    QCOMPARE(ColumnTexts(panel.Table(), 3), (QStringList{"1121", "1100", "1000", "880"}));
    // Percentages sort by their number: 100% above 50%.
    ClickHeader(panel.Table(), 14);
    // Column 14 is the share below 900. Only Cy's single 880 lies there, so one row shows 100% and
    // it sorts after the three 0% rows.
    QCOMPARE(ColumnTexts(panel.Table(), 14), (QStringList{"0%", "0%", "0%", "100%"}));
  }

  void rightClickOnARowOffersItsDeletion() {
    StatisticsPanel panel;
    panel.SetDataFolder(folder_);
    panel.resize(panel.size());
    QVERIFY(panel.Open(0, GameState{}, {}));
    QSignalSpy sounds(&panel, &StatisticsPanel::SoundRequested);
    ClickHeader(panel.Table(), 3);
    ClickHeader(panel.Table(), 3);  // Max descending: Ana first

    // A click below the last row hits no row, so neither the menu nor a sound may follow.
    RightClick(panel.Table(), QPoint(5, panel.Table()->viewport()->height() - 3));  // below the last row
    QVERIFY(!panel.RowMenu()->isVisible());
    QCOMPARE(sounds.count(), 0);
    // A left click on a row must not open the row menu.
    QTest::mouseClick(panel.Table()->viewport(), Qt::LeftButton, {}, RowCentre(panel.Table(), 1));
    QVERIFY(!panel.RowMenu()->isVisible());

    // After Max is sorted descending, row 1 is Bo with 1100. Opening the menu requests sound
    // number 5.
    RightClick(panel.Table(), RowCentre(panel.Table(), 1));
    QVERIFY(panel.RowMenu()->isVisible());
    QCOMPARE(sounds.count(), 1);
    QCOMPARE(sounds.at(0).at(0).toInt(), 5);
    QCOMPARE(panel.RowMenu()->actions().size(), 1);
    QCOMPARE(panel.RowMenu()->actions().at(0)->text(), QStringLiteral("Delete entry for Bo (H) and save the table"));
    panel.RowMenu()->hide();

    // The menu text follows the language when it is next opened, and row 0 is Ana.
    panel.SetEnglish(false);
    RightClick(panel.Table(), RowCentre(panel.Table(), 0));
    QCOMPARE(panel.RowMenu()->actions().at(0)->text(), QStringLiteral("Obriši redak za Ana (H) i snimi tablicu"));
    panel.RowMenu()->hide();
  }

  void deletionHappensOnlyAfterYes() {
    StatisticsPanel panel;
    panel.SetDataFolder(folder_);
    QStringList questions;
    bool answer = false;
    // Records each question with its title joined by '|', and answers with whatever answer holds
    // at that moment.
    panel.SetConfirmation([&](const QString& question, const QString& title) {
      questions << question + QLatin1Char('|') + title;
      return answer;
    });
    QSignalSpy deleted(&panel, &StatisticsPanel::EntryDeleted);
    QVERIFY(panel.Open(0, GameState{}, {}));
    // Keeps the file's bytes so the test can show that a refusal leaves it unchanged; the snapshot
    // is empty if the file cannot be opened.
    const QByteArray before = [&] {
      QFile file(folder_ + StatisticsFileName(0));
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    // In the unsorted order row 2 is Computer, the only row with type C.
    RightClick(panel.Table(), RowCentre(panel.Table(), 2));
    panel.RowMenu()->actions().at(0)->trigger();
    QCOMPARE(questions, QStringList{"Confirm deletion.|Zok Dorv"});
    QCOMPARE(panel.Table()->rowCount(), 4);
    QCOMPARE(deleted.count(), 0);
    {
      QFile file(folder_ + StatisticsFileName(0));
      QVERIFY(file.open(QIODevice::ReadOnly));
      QCOMPARE(file.readAll(), before);
    }

    answer = true;
    RightClick(panel.Table(), RowCentre(panel.Table(), 2));
    panel.RowMenu()->actions().at(0)->trigger();
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(ColumnTexts(panel.Table(), 0), (QStringList{"Ana", "Bo", "Cy"}));
    // Summary row 0 is the Computer line; with its only entry gone, its average, maximum and tries
    // are 0.
    QCOMPARE(RowTexts(panel.SummaryTable(), 0).mid(1, 3), (QStringList{"0", "0", "0"}));
    StatisticsTable stored;
    // Loading the table again from the folder shows that the deletion was written to disk, not
    // only to the view.
    QVERIFY(LoadStatistics(folder_, 0, GameState{}, stored));
    QCOMPARE(stored.Rows.size(), 3);
  }

  void theSkinnedMessageBoxAsksByDefault() {
    QStringList asked;
    // With no confirmation set on the panel, it asks through this message box hook; the stub
    // always answers Yes.
    SetXPBoxHook([&](const QString& message, const QString& title, int buttons) {
      asked << message + QLatin1Char('|') + title + QLatin1Char('|') + QString::number(buttons);
      return XPResult::Yes;
    });
    StatisticsPanel panel;
    panel.SetDataFolder(folder_);
    panel.SetEnglish(false);
    QVERIFY(panel.Open(0, GameState{}, {}));
    // Each pass deletes whatever is in row 0, so four passes remove all four entries.
    for (int i = 0; i < 4; ++i) {
      RightClick(panel.Table(), RowCentre(panel.Table(), 0));
      panel.RowMenu()->actions().at(0)->trigger();
    }
    // Clears the hook so the stub does not answer for later tests.
    SetXPBoxHook({});
    QCOMPARE(asked.size(), 4);
    QCOMPARE(asked.first(), QStringLiteral("Potvrda brisanja.|Zok Dorv|%1").arg(kButtonsYesNo));
    QCOMPARE(panel.Table()->rowCount(), 0);
    QVERIFY(!QFile::exists(folder_ + StatisticsFileName(0)));  // the last entry took the file with it
    // With no entries left, the People line shows zero for every count and 0% for every band.
    QCOMPARE(RowTexts(panel.SummaryTable(), 1).mid(1), (QStringList{"0", "0", "0", "0", "0", "0", "0", "0", "0", "0%", "0%",
                                                               "0%", "0%"}));
  }

  // Where the screen is too small for every column (or the zoom too large), the tables scroll
  // sideways and their Player column stays in place, in step with the rows, sorting and the menu.
  void playerColumnStaysWhenTheTableScrolls() {
    StatisticsPanel panel;
    panel.SetDataFolder(folder_);
    QVERIFY(panel.Open(0, GameState{}, {}));
    FrozenColumnTable* table = panel.Table();
    QCOMPARE(table->horizontalScrollBar()->maximum(), 0);  // its own size shows every column

    // Narrowing the panel forces a horizontal scroll bar; QTRY waits because the new layout is
    // applied after the resize.
    panel.resize(320, panel.height());
    QTRY_VERIFY(table->horizontalScrollBar()->maximum() > 0);
    table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
    QVERIFY(table->horizontalHeader()->sectionViewportPosition(0) < 0);  // scrolled away underneath
    // For both tables, the frozen view sits at the frame's left edge with column 0's width and
    // every other column hidden. It must show the same name as the main table for a given row.
    for (FrozenColumnTable* t : {table, panel.SummaryTable()}) {
      QTableView* frozen = t->FrozenView();
      QVERIFY(frozen->isVisible());
      QCOMPARE(frozen->geometry().left(), t->frameWidth());
      QCOMPARE(frozen->columnWidth(0), t->columnWidth(0));
      QVERIFY(frozen->isColumnHidden(1));
      QCOMPARE(frozen->indexAt(QPoint(4, frozen->rowViewportPosition(1) + 2)).data().toString(), t->item(1, 0)->text());
    }

    // A click on the frozen heading sorts the table, and again the other way.
    QTableView* frozen = table->FrozenView();
    // x = 4 lies inside the frozen Player heading, the only visible section.
    const QPoint heading(4, frozen->horizontalHeader()->height() / 2);
    QTest::mouseClick(frozen->horizontalHeader()->viewport(), Qt::LeftButton, {}, heading);
    QCOMPARE(ColumnTexts(table, 0), (QStringList{"Ana", "Bo", "Computer", "Cy"}));
    QTest::mouseClick(frozen->horizontalHeader()->viewport(), Qt::LeftButton, {}, heading);
    QCOMPARE(ColumnTexts(table, 0), (QStringList{"Cy", "Computer", "Bo", "Ana"}));
    // The main header's sort indicator follows the frozen heading, which keeps the two views in
    // step.
    QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), 0);
    QCOMPARE(frozen->indexAt(QPoint(4, frozen->rowViewportPosition(0) + 2)).data().toString(), QStringLiteral("Cy"));

    // A right click on a frozen name offers that row's deletion.
    const QPoint second(4, frozen->rowViewportPosition(1) + 2);
    // After the descending sort, frozen row 1 is Computer, so the menu must name that entry.
    QContextMenuEvent event(QContextMenuEvent::Mouse, second, frozen->viewport()->mapToGlobal(second));
    QCoreApplication::sendEvent(frozen->viewport(), &event);
    QVERIFY(panel.RowMenu()->isVisible());
    QCOMPARE(panel.RowMenu()->actions().at(0)->text(), QStringLiteral("Delete entry for Computer (C) and save the table"));
    panel.RowMenu()->hide();
  }
};

QTEST_MAIN(StatisticsPanelTest)
#include "StatisticsPanelTest.moc"
