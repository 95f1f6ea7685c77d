/*
 * Tests TDataSet, a row set loaded from SQL over a test working database, with its states
 * (inactive, browse, edit, insert), observer notices, post, cancel and delete, look-ups,
 * bookmarks, transactions and the rules for what a column stores. The fixture seeds three PLU rows
 * (Apple, Pear, Plum), points the data set at the PLU table ordered by id and attaches a
 * RecordingObserver. Helpers render the rows in memory and in the table as the same "id:name:mode"
 * text so the two can be compared. The step-by-step test runs a table of actions and, after each
 * one, checks the answer or error, the state, both renderings, RecNo and the notices heard since
 * the previous step. Later tests check what the rows hold against what the table itself stores and
 * gives back.
 */
#include <cmath>
#include <functional>
#include <limits>

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DataSet.h"
#include "GridColumns.h"
#include "GridTables.h"
#include "KelvorError.h"
#include "QtPrinters.h"
#include "Schema.h"
#include "SqliteDb.h"
#include "WorkingDb.h"

using ::testing::HasSubstr;

namespace {

// Writes down what the data set tells its observers, one word per notice, and checks that
// the row count it reports agrees with each begin/end pair.
class RecordingObserver : public IDataSetObserver {
public:
    // Holds only a reference, so the data set must outlive the observer; the fixture declares ds
    // before observer, so ds is built first and destroyed last.
    explicit RecordingObserver(const TDataSet& ds) : m_ds(ds) {}
    void rowsAboutToBeInserted(int first, int last) override {
        // The count before the insert lets rowsInserted check the growth: "ins3-3" on three rows
        // expects RowCount 4 afterwards.
        m_before = m_ds.RowCount();
        add(QStringLiteral("ins%1-%2").arg(first).arg(last));
    }
    void rowsInserted(int first, int last) override {
        // The "after" half of each pair only checks the count and records no word, so the notice
        // text names each insert or remove once.
        EXPECT_EQ(m_ds.RowCount(), m_before + last - first + 1);
    }
    void rowsAboutToBeRemoved(int first, int last) override {
        m_before = m_ds.RowCount();
        add(QStringLiteral("del%1-%2").arg(first).arg(last));
    }
    void rowsRemoved(int first, int last) override {
        // A removal of rows first..last must shrink the count by last-first+1; "del1-1" on five
        // rows expects four.
        EXPECT_EQ(m_ds.RowCount(), m_before - (last - first + 1));
    }
    void rowsChanged(int first, int last) override {
        add(QStringLiteral("chg%1-%2").arg(first).arg(last));
    }
    // Only sets a flag; reset() expects it, so a reset that was not announced by aboutToReset
    // fails the test.
    void aboutToReset() override { m_resetPending = true; }
    void reset() override {
        EXPECT_TRUE(m_resetPending);
        m_resetPending = false;
        add(QStringLiteral("reset"));
    }
    // The row is 0-based, so "cur1" is the second row, which RecNo reports as 2.
    void currentChanged(int row) override { add(QStringLiteral("cur%1").arg(row)); }

    // Joins the notices with spaces and clears them, so each take() returns only what was heard
    // since the last one; with no notices it returns an empty string.
    QString take() {
        const QString text = m_notices.join(QLatin1Char(' '));
        m_notices.clear();
        return text;
    }

private:
    void add(const QString& notice) { m_notices.append(notice); }

    const TDataSet& m_ds;
    QStringList m_notices;
    // Row count taken at the last "about to" notice; insert and remove notices share it, since
    // each begin is followed by its own end.
    int m_before = 0;
    bool m_resetPending = false;
};

class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ASSERT in SetUp stops the test before any seeding if the working database did not open.
        ASSERT_TRUE(db.isOpen());
        // Seeds ids 1 to 3 with these names; the rest of each row takes the table's defaults,
        // which the tests see as 0 for the print mode.
        for (const auto& [id, name] : {std::pair{1, "Apple"}, {2, "Pear"}, {3, "Plum"}})
            addPlu(id, QLatin1String(name));
        // ORDER BY id makes the loaded order the id order, which the expected row texts of the
        // steps rely on.
        ds.SetSQL(QStringLiteral("SELECT * FROM ") + QuotedName(TableName(poPlu)) +
                  QStringLiteral(" ORDER BY id"));
        // Attached before Open, so the reset sent by Open is heard too.
        ds.AddObserver(&observer);
    }

    // Writes straight to the table through the working database, behind the data set, as the
    // refresh step needs.
    void addPlu(int id, const QString& name) { work.addPlu(id, name); }

    // "id:name:print mode" per row, '-' for null, rows joined by '|'.
    static QString rowText(const Value& id, const Value& name, const Value& mode) {
        // A null cell prints as '-', so a freshly appended row with no values shows as "-:-:-".
        auto cell = [](const Value& v) { return v.isNull() ? QStringLiteral("-") : v.toText(); };
        return cell(id) + QLatin1Char(':') + cell(name) + QLatin1Char(':') + cell(mode);
    }
    // Walks RowCount, which includes a row being inserted and not yet posted, so the memory text
    // shows it while the table text does not.
    QString memoryRows() const {
        QStringList rows;
        // Looked up by name once per call, so the rendering follows the columns whatever their
        // order in the query.
        const int id = ds.FieldIndex(QStringLiteral("id"));
        const int name = ds.FieldIndex(QStringLiteral("ccName"));
        const int mode = ds.FieldIndex(QStringLiteral("PrintMode"));
        for (int r = 0; r < ds.RowCount(); ++r)
            rows.append(rowText(ds.Cell(r, id), ds.Cell(r, name), ds.Cell(r, mode)));
        return rows.join(QLatin1Char('|'));
    }
    // Reads the table directly, ordered by id, so after rows are appended the memory order and the
    // table order can differ, as in the step with controls disabled.
    QString tableRows() const {
        QStringList rows;
        for (const QList<Value>& row :
             db.query(QStringLiteral("SELECT id, ccName, PrintMode FROM PLU ORDER BY id")))
            rows.append(rowText(row[0], row[1], row[2]));
        return rows.join(QLatin1Char('|'));
    }

    // Members are built in declaration order: the working database, the reference to its db, the
    // data set on that db, then the observer on the data set.
    TestWorkingDb work;
    SqliteDb& db = work.db;
    TDataSet ds{db, poPlu};
    RecordingObserver observer{ds};
};

// Maps a state to text so a failed EXPECT_STREQ prints readable names; "?" covers a value outside
// the four cases.
const char* stateName(TDataSetState state) {
    switch (state) {
        case TDataSetState::Inactive:
            return "inactive";
        case TDataSetState::Browse:
            return "browse";
        case TDataSetState::Edit:
            return "edit";
        case TDataSetState::Insert:
            return "insert";
    }
    return "?";
}

}  // namespace

// One walk through the data set's life: each step acts, and says what it answered (a
// result, or the error with the field to focus), the state, the rows in memory and in the
// table, the current row and what the observers heard.
TEST_F(DataSetTest, StateMachineStepByStep) {
    // The name is checked first, so a row failing both checks is refused for its name; trimming
    // makes a name of blanks count as empty.
    ds.SetBeforePost([](TDataSet& d) -> std::optional<TPostRefusal> {
        if (d.FieldByName(QStringLiteral("ccName")).toText().trimmed().isEmpty())
            return TPostRefusal{QStringLiteral("Name is empty"), QStringLiteral("ccName")};
        // Refuses ids above 999; the step that types "1000" relies on this after its name has been
        // set.
        if (d.FieldByName(QStringLiteral("id")).toNumber() > 999)
            return TPostRefusal{QStringLiteral("PLU No. in [1-999]"), QStringLiteral("id")};
        return std::nullopt;
    });
    int afterPosts = 0;
    // Counts only posts that succeed; the refused posts do not raise it, which the step that moves
    // off an edited row checks (three posts by then).
    ds.SetAfterPost([&](TDataSet&) { ++afterPosts; });
    // Maps the text "Print" to 1 and any other text to 0, so the typed-text step stores 1 in
    // PrintMode.
    ds.SetTextSetter(QStringLiteral("PrintMode"), [](const QString& text) {
        return Value(text == QStringLiteral("Print") ? 1 : 0);
    });
    // Shared across steps: the bookmark is taken in one refresh step and used in the next, and the
    // optional transaction is opened in one step and rolled back by the next.
    Value bookmark;
    std::optional<TDataSetTransaction> tx;
    // Returns an empty text so a step's action can end with it and still answer "nothing".
    auto set = [](TDataSet& d, const char* field, const Value& v) {
        d.SetFieldByName(QLatin1String(field), v);
        return QString();
    };
    auto yes = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    const QString name = QStringLiteral("ccName");

    // One row of the walk: the action, what it should answer and the whole state expected after
    // it.
    struct Step {
        const char* what;
        std::function<QString(TDataSet&)> act;
        QString result;  // what the action answered, or "error: text [field]"
        TDataSetState state;
        QString memory;  // rows as the grid shows them
        QString table;   // rows as the table stores them
        int recNo;
        QString notices;
    };
    // The three seeded rows in id order, as both memory and table show them right after Open.
    const QString three = QStringLiteral("1:Apple:0|2:Pear:0|3:Plum:0");
    const Step steps[] = {
        {"open reads every row; the first is current",
         [](TDataSet& d) {
             // Open loads every row and makes the first current; RecNo is 1-based, so it reads 1,
             // and observers hear only a reset.
             d.Open();
             return QString();
         },
         {},
         TDataSetState::Browse,
         three,
         three,
         1,
         QStringLiteral("reset")},
        {"edit the second row",
         [&](TDataSet& d) {
             // GoToRow is 0-based, so row 1 is Pear (notice "cur1", RecNo 2); the new name shows
             // in memory at once but the table still holds Pear until Post.
             d.GoToRow(1);
             d.Edit();
             return set(d, "ccName", Value(QStringLiteral("Peach")));
         },
         {},
         TDataSetState::Edit,
         QStringLiteral("1:Apple:0|2:Peach:0|3:Plum:0"),
         three,
         2,
         QStringLiteral("cur1 chg1-1")},
        {"post writes the row through the update",
         [](TDataSet& d) {
             // Post writes through the update and sends one change notice for the row, "chg1-1",
             // besides the one the edit already sent.
             d.Post();
             return QString();
         },
         {},
         TDataSetState::Browse,
         QStringLiteral("1:Apple:0|2:Peach:0|3:Plum:0"),
         QStringLiteral("1:Apple:0|2:Peach:0|3:Plum:0"),
         2,
         QStringLiteral("chg1-1")},
        {"append a row at the end",
         [](TDataSet& d) {
             // Append adds a blank row at the end and makes it current ("ins3-3 cur3");
             // RecordCount still answers 3, since it leaves out the unposted row, while RowCount
             // counts 4.
             d.Append();
             return QString::number(d.RecordCount());
         },
         QStringLiteral("3"), TDataSetState::Insert,
         QStringLiteral("1:Apple:0|2:Peach:0|3:Plum:0|-:-:-"),
         QStringLiteral("1:Apple:0|2:Peach:0|3:Plum:0"), 4, QStringLiteral("ins3-3 cur3")},
        {"the before-post check refuses and names the field",
         [&](TDataSet& d) {
             set(d, "id", Value(4));
             // The id is set and kept (memory shows 4:-:-) but the post is refused by the name
             // check; the refusal sends no notice, so only the set's "chg3-3" is heard.
             d.Post();
             return QString();
         },
         QStringLiteral("error: Name is empty [ccName]"), TDataSetState::Insert,
         QStringLiteral("1:Apple:0|2:Peach:0|3:Plum:0|4:-:-"),
         QStringLiteral("1:Apple:0|2:Peach:0|3:Plum:0"), 4, QStringLiteral("chg3-3")},
        {"a typed text goes through the field's text setter",
         [](TDataSet& d) {
             // The typed "Print" goes through the setter registered for PrintMode and stores 1.
             d.SetFieldTextByName(QStringLiteral("PrintMode"), QStringLiteral("Print"));
             return QString();
         },
         {},
         TDataSetState::Insert,
         QStringLiteral("1:Apple:0|2:Peach:0|3:Plum:0|4:-:1"),
         QStringLiteral("1:Apple:0|2:Peach:0|3:Plum:0"),
         4,
         QStringLiteral("chg3-3")},
        {"a number field refuses text that is no number",
         [](TDataSet& d) {
             // The refusal comes as a plain KelvorError, so the result has empty brackets; nothing
             // changes and no notice is sent.
             d.SetFieldTextByName(QStringLiteral("id"), QStringLiteral("4x"));
             return QString();
         },
         QStringLiteral("error: '4x' is not a valid number []"),
         TDataSetState::Insert,
         QStringLiteral("1:Apple:0|2:Peach:0|3:Plum:0|4:-:1"),
         QStringLiteral("1:Apple:0|2:Peach:0|3:Plum:0"),
         4,
         {}},
        {"a second refusal names its own field",
         [&](TDataSet& d) {
             set(d, "ccName", Value(QStringLiteral("Quince")));
             // Each of the two sets sends "chg3-3"; the name check now passes and the id check
             // refuses 1000 with its own field.
             d.SetFieldTextByName(QStringLiteral("id"), QStringLiteral("1000"));
             d.Post();
             return QString();
         },
         QStringLiteral("error: PLU No. in [1-999] [id]"), TDataSetState::Insert,
         QStringLiteral("1:Apple:0|2:Peach:0|3:Plum:0|1000:Quince:1"),
         QStringLiteral("1:Apple:0|2:Peach:0|3:Plum:0"), 4, QStringLiteral("chg3-3 chg3-3")},
        {"post stores the new row and reads its key back",
         [&](TDataSet& d) {
             // With id 4 the post succeeds and the table gains the row; the bookmark answers "4"
             // and the post sends one more change notice for the row.
             d.SetFieldTextByName(QStringLiteral("id"), QStringLiteral("4"));
             d.Post();
             return d.Bookmark().toText();
         },
         QStringLiteral("4"), TDataSetState::Browse,
         QStringLiteral("1:Apple:0|2:Peach:0|3:Plum:0|4:Quince:1"),
         QStringLiteral("1:Apple:0|2:Peach:0|3:Plum:0|4:Quince:1"), 4,
         QStringLiteral("chg3-3 chg3-3")},
        {"cancel gives an edited row its old values",
         [&](TDataSet& d) {
             // Cancel on an edited row puts back the posted values; both the set and the cancel
             // send "chg3-3".
             d.Edit();
             set(d, "ccName", Value(QStringLiteral("X")));
             d.Cancel();
             return QString();
         },
         {},
         TDataSetState::Browse,
         QStringLiteral("1:Apple:0|2:Peach:0|3:Plum:0|4:Quince:1"),
         QStringLiteral("1:Apple:0|2:Peach:0|3:Plum:0|4:Quince:1"),
         4,
         QStringLiteral("chg3-3 chg3-3")},
        {"cancel drops an inserted row and returns to the row before",
         [](TDataSet& d) {
             // Insert places a new row at the current position ("ins1-1"); Cancel removes it again
             // ("del1-1") and the row before it, Peach at row 1, stays current.
             d.GoToRow(1);
             d.Insert();
             d.Cancel();
             return QString();
         },
         {},
         TDataSetState::Browse,
         QStringLiteral("1:Apple:0|2:Peach:0|3:Plum:0|4:Quince:1"),
         QStringLiteral("1:Apple:0|2:Peach:0|3:Plum:0|4:Quince:1"),
         2,
         QStringLiteral("cur1 ins1-1 cur1 del1-1 cur1")},
        {"delete removes the current row from both",
         [](TDataSet& d) {
             // Deleting the first row removes it from table and memory; the next row takes its
             // place as current, hence "cur0" on both sides of "del0-0".
             d.First();
             d.Delete();
             return QString();
         },
         {},
         TDataSetState::Browse,
         QStringLiteral("2:Peach:0|3:Plum:0|4:Quince:1"),
         QStringLiteral("2:Peach:0|3:Plum:0|4:Quince:1"),
         1,
         QStringLiteral("cur0 del0-0 cur0")},
        {"locate by text with the case rule asked",
         [&](TDataSet& d) {
             // Locate compares case-sensitively unless asked, so "plum" misses Plum first and is
             // found the second time, moving to row 1 ("cur1").
             return yes(d.Locate(name, Value(QStringLiteral("plum")))) +
                    yes(d.Locate(name, Value(QStringLiteral("plum")), Qt::CaseInsensitive));
         },
         QStringLiteral("falsetrue"), TDataSetState::Browse,
         QStringLiteral("2:Peach:0|3:Plum:0|4:Quince:1"),
         QStringLiteral("2:Peach:0|3:Plum:0|4:Quince:1"), 2, QStringLiteral("cur1")},
        {"locate a number given as text",
         [](TDataSet& d) {
             // The text "4" finds the number 4 in the id column; QString::number of a bool prints
             // 1, and the found row becomes current (RecNo 3).
             return QString::number(d.Locate(QStringLiteral("id"), Value(QStringLiteral("4"))));
         },
         QStringLiteral("1"), TDataSetState::Browse,
         QStringLiteral("2:Peach:0|3:Plum:0|4:Quince:1"),
         QStringLiteral("2:Peach:0|3:Plum:0|4:Quince:1"), 3, QStringLiteral("cur2")},
        {"moving off an edited row posts it",
         [&](TDataSet& d) {
             // Prior from an edited row posts it first: the set and the post each send "chg2-2",
             // then the move sends "cur1"; afterPosts reaches 3 (Peach, 4, Quinces).
             d.Edit();
             set(d, "ccName", Value(QStringLiteral("Quinces")));
             d.Prior();
             return QString::number(afterPosts);
         },
         QStringLiteral("3"), TDataSetState::Browse,
         QStringLiteral("2:Peach:0|3:Plum:0|4:Quinces:1"),
         QStringLiteral("2:Peach:0|3:Plum:0|4:Quinces:1"), 2, QStringLiteral("chg2-2 chg2-2 cur1")},
        {"refresh keeps the bookmarked row though rows came before it",
         [&](TDataSet& d) {
             // The bookmark names the current Plum row; a row with id 0 is then added ahead of it,
             // so after Refresh the same row stands at RecNo 3, and only a reset is heard.
             bookmark = d.Bookmark();
             addPlu(0, QStringLiteral("Zero"));
             d.Refresh();
             return QString();
         },
         {},
         TDataSetState::Browse,
         QStringLiteral("0:Zero:0|2:Peach:0|3:Plum:0|4:Quinces:1"),
         QStringLiteral("0:Zero:0|2:Peach:0|3:Plum:0|4:Quinces:1"),
         3,
         QStringLiteral("reset")},
        {"refresh after the row went elsewhere starts at the first row",
         [&](TDataSet& d) {
             // The bookmarked row is deleted in the table behind the data set; Refresh cannot find
             // it and falls back to the first row, and the bookmark is neither valid nor
             // reachable.
             db.execute(QStringLiteral("DELETE FROM PLU WHERE RecID = ?"), {bookmark});
             d.Refresh();
             return yes(d.BookmarkValid(bookmark)) + yes(d.GotoBookmark(bookmark));
         },
         QStringLiteral("falsefalse"), TDataSetState::Browse,
         QStringLiteral("0:Zero:0|2:Peach:0|4:Quinces:1"),
         QStringLiteral("0:Zero:0|2:Peach:0|4:Quinces:1"), 1, QStringLiteral("reset")},
        {"with controls disabled, nobody hears of the changes",
         [&](TDataSet& d) {
             // Two disables nest, so nothing is heard until both are undone; the posted Fig row,
             // given only a name, reads back 0 for id and mode, and memory keeps it last while the
             // table orders it by id.
             d.DisableControls();
             d.DisableControls();
             d.Last();
             d.Delete();
             d.Append();
             set(d, "ccName", Value(QStringLiteral("Fig")));
             d.Post();
             // This enable balances only one of the two disables, so the step still sends no
             // notice.
             d.EnableControls();
             return QString();
         },
         {},
         TDataSetState::Browse,
         QStringLiteral("0:Zero:0|2:Peach:0|0:Fig:0"),
         QStringLiteral("0:Zero:0|0:Fig:0|2:Peach:0"),
         3,
         {}},
        {"the last enable sends one reset",
         [](TDataSet& d) {
             // Three enables against two disables yield a single reset in total; the rows are not
             // reread, as memory keeps Fig last.
             d.EnableControls();
             d.EnableControls();
             return QString();
         },
         {},
         TDataSetState::Browse,
         QStringLiteral("0:Zero:0|2:Peach:0|0:Fig:0"),
         QStringLiteral("0:Zero:0|0:Fig:0|2:Peach:0"),
         3,
         QStringLiteral("reset")},
        {"bulk work in a transaction: an added row takes its key and what the table made of it",
         [&](TDataSet& d) {
             // Inside the transaction no notices are sent; the second Append stores Lime before
             // starting Date, Date is posted, and the id 7 edit stays unposted in Edit state.
             tx.emplace(d);
             d.First();
             d.Delete();
             d.Append();
             set(d, "ccName", Value(QStringLiteral("Lime")));
             d.Append();
             set(d, "ccName", Value(QStringLiteral("Date")));
             d.Post();
             d.Edit();
             set(d, "id", Value(7));
             return QString();
         },
         {},
         TDataSetState::Edit,
         QStringLiteral("2:Peach:0|0:Fig:0|0:Lime:0|7:Date:0"),
         QStringLiteral("0:Fig:0|0:Lime:0|0:Date:0|2:Peach:0"),
         4,
         {}},
        {"a rollback restores the table and the rows",
         [&](TDataSet&) {
             // Destroying the transaction without Commit rolls the table back and rereads the rows
             // in the query's order; the unposted edit is gone, the state returns to Browse and
             // one reset is heard.
             tx.reset();
             return QString();
         },
         {},
         TDataSetState::Browse,
         QStringLiteral("0:Zero:0|0:Fig:0|2:Peach:0"),
         QStringLiteral("0:Zero:0|0:Fig:0|2:Peach:0"),
         1,
         QStringLiteral("reset")},
        {"a committed transaction keeps its work and reads the rows again once",
         [&](TDataSet& d) {
             // This local transaction shadows the fixture member of the same name; after Commit
             // the rows are read again once (one reset) and the Kiwi row stays current at RecNo 3.
             TDataSetTransaction work(d);
             d.Append();
             set(d, "ccName", Value(QStringLiteral("Kiwi")));
             d.Post();
             work.Commit();
             return QString();
         },
         {},
         TDataSetState::Browse,
         QStringLiteral("0:Zero:0|0:Fig:0|0:Kiwi:0|2:Peach:0"),
         QStringLiteral("0:Zero:0|0:Fig:0|0:Kiwi:0|2:Peach:0"),
         3,
         QStringLiteral("reset")},
        {"close drops the rows",
         [](TDataSet& d) {
             // Close empties memory and makes RecNo 0 but leaves the table as it was.
             d.Close();
             return QString::number(d.RecNo());
         },
         QStringLiteral("0"),
         TDataSetState::Inactive,
         {},
         QStringLiteral("0:Zero:0|0:Fig:0|0:Kiwi:0|2:Peach:0"),
         0,
         QStringLiteral("reset")},
    };
    // Clears anything heard before the walk so the first step is compared only with its own
    // notices.
    observer.take();
    for (const Step& step : steps) {
        // Labels any failure below with the step's description.
        SCOPED_TRACE(step.what);
        QString result;
        // Errors are turned into the result text, so a refused action is compared like an answer
        // and the walk goes on to the checks that follow it.
        try {
            result = step.act(ds);
        } catch (const TDataSetError& e) {
            result = QStringLiteral("error: %1 [%2]").arg(e.text(), e.Field());
        } catch (const KelvorError& e) {
            result = QStringLiteral("error: %1 []").arg(e.text());
        }
        EXPECT_EQ(result, step.result);
        // States are compared by name so a mismatch prints "edit" against "browse" rather than
        // numbers.
        EXPECT_STREQ(stateName(ds.State()), stateName(step.state));
        EXPECT_EQ(memoryRows(), step.memory);
        EXPECT_EQ(tableRows(), step.table);
        EXPECT_EQ(ds.RecNo(), step.recNo);
        EXPECT_EQ(observer.take(), step.notices);
    }
}

// Next past the last row sets Eof and leaves RecNo on the last row (3); an empty result after
// Refresh is Eof at once with RecNo 0.
TEST_F(DataSetTest, EofWalksEveryRowOnce) {
    ds.Open();
    QStringList names;
    for (ds.First(); !ds.Eof(); ds.Next())
        names.append(ds.FieldByName(QStringLiteral("ccName")).toText());
    EXPECT_EQ(names, QStringList({QStringLiteral("Apple"), QStringLiteral("Pear"),
                                  QStringLiteral("Plum")}));
    EXPECT_EQ(ds.RecNo(), 3);

    db.execute(QStringLiteral("DELETE FROM PLU"));
    ds.Refresh();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 0);
    // Editing an empty data set starts a new row.
    ds.Edit();
    EXPECT_EQ(ds.State(), TDataSetState::Insert);
    EXPECT_EQ(ds.RowCount(), 1);
    EXPECT_EQ(ds.RecordCount(), 0);
}

// Each misuse must throw KelvorError: moving or editing while closed, setting a field while
// browsing, unknown names, out-of-range indexes, and text a Boolean column cannot take.
TEST_F(DataSetTest, MisuseIsAnErrorNotACrash) {
    EXPECT_THROW(ds.First(), KelvorError);  // closed
    EXPECT_THROW(ds.Edit(), KelvorError);
    ds.Open();
    EXPECT_THROW(ds.SetFieldByName(QStringLiteral("ccName"), Value(1)), KelvorError);  // browsing
    ds.Edit();
    EXPECT_THROW(ds.SetFieldByName(QStringLiteral("nosuch"), Value(1)), KelvorError);
    // Index 99 is past the last field; setting it throws, while reading it below answers null.
    EXPECT_THROW(ds.SetFieldValue(99, Value(1)), KelvorError);
    EXPECT_THROW(ds.SetFieldTextByName(QStringLiteral("changeprice"), QStringLiteral("maybe")),
                 KelvorError);
    // "True" is accepted where "maybe" was refused, and empty text into Barcode stores null; the
    // post of the edited first row then reads these back.
    ds.SetFieldTextByName(QStringLiteral("changeprice"), QStringLiteral("True"));
    ds.SetFieldTextByName(QStringLiteral("Barcode"), QString());
    ds.Post();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("changeprice")), Value(true));
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("Barcode")).isNull());
    EXPECT_TRUE(ds.FieldValue(99).isNull());

    db.execute(QStringLiteral("DELETE FROM PLU"));
    ds.Refresh();
    // Delete on a data set with no rows is an error rather than a no-op.
    EXPECT_THROW(ds.Delete(), KelvorError);  // nothing to delete

    ds.SetSQL(QStringLiteral("SELECT nosuch FROM PLU"));
    // A query naming an unknown column fails on Open and leaves the data set inactive with no
    // fields.
    EXPECT_THROW(ds.Open(), KelvorError);
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.FieldCount(), 0);
}

// Values reach SQL only as bound values, whatever they hold.
TEST_F(DataSetTest, ValuesStayDataWhateverTheyHold) {
    // Holds a quote, a closing bracket, a semicolon and an SQL comment; the Barcode text below
    // looks like parameter markers; both must come back verbatim.
    const QString tricky = QStringLiteral("O'Neil\"); DROP TABLE PLU; --");
    ds.Open();
    ds.Append();
    ds.SetFieldByName(QStringLiteral("id"), Value(9));
    ds.SetFieldByName(QStringLiteral("ccName"), Value(tricky));
    ds.SetFieldByName(QStringLiteral("Barcode"), Value(QStringLiteral(":id ?")));
    ds.Post();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT ccName FROM PLU WHERE id = 9")), Value(tricky));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Barcode FROM PLU WHERE id = 9")),
              Value(QStringLiteral(":id ?")));

    TDataSet one(db, poPlu);
    // The value is bound to the '?' of the query, so exactly the appended row matches.
    one.SetSQL(QStringLiteral("SELECT * FROM PLU WHERE ccName = ?"), {Value(tricky)});
    one.Open();
    ASSERT_EQ(one.RecordCount(), 1);
    EXPECT_EQ(one.FieldByName(QStringLiteral("id")), Value(9));
    // The appended row sits last in memory, hence RecNo 4.
    EXPECT_TRUE(ds.Locate(QStringLiteral("ccName"), Value(tricky)));
    EXPECT_EQ(ds.RecNo(), 4);
}

// The page's own statements: the columns it names by parameter, the old key as Old_RecID;
// TaxID, which none of them names, keeps what the table holds.
TEST_F(DataSetTest, PageStatementsBindTheirParametersByName) {
    // Every column the statements name; TaxID and RecID are left out on purpose, so TaxID is never
    // written by them.
    const QString columns = QStringLiteral(
        "id, Barcode, ccName, unitPrice, Stock, depIdx, changeprice, numinput, noteprint, "
        "groupIdx, Status, PrintMode");
    QStringList params, sets;
    for (const QString& c : columns.split(QStringLiteral(", "))) {
        params.append(QLatin1Char(':') + c);
        sets.append(c + QStringLiteral(" = :") + c);
    }
    ds.SetInsertSQL(QStringLiteral("INSERT INTO PLU (%1) VALUES (%2)")
                        .arg(columns, params.join(QStringLiteral(", "))));
    ds.SetUpdateSQL(QStringLiteral("UPDATE PLU SET %1 WHERE RecID = :Old_RecID")
                        .arg(sets.join(QStringLiteral(", "))));
    ds.SetDeleteSQL(QStringLiteral("DELETE FROM PLU WHERE RecID = :Old_RecID"));
    // Sets TaxID in the table before Open, so the rows load with 3.
    db.execute(QStringLiteral("UPDATE PLU SET TaxID = 3"));
    ds.Open();

    ds.GoToRow(1);
    ds.Edit();
    ds.SetFieldByName(QStringLiteral("unitPrice"), Value(QStringLiteral("2.50")));
    ds.SetFieldByName(QStringLiteral("TaxID"), Value(5));  // not written by the statements
    ds.SetFieldByName(QStringLiteral("Stock"), Value(QStringLiteral("lots")));
    // After Post the row is read back: "2.50" becomes 2.5, "lots" in a number column becomes 0,
    // and TaxID shows the stored 3 rather than the 5 set in memory.
    ds.Post();
    // The row holds what the table stores: numbers for number columns.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("unitPrice")), Value(2.5));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Stock")), Value(0));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("TaxID")), Value(3));
    // Only the edited row, id 2, has a positive price, so the update changed one row.
    EXPECT_EQ(db.query(QStringLiteral("SELECT id, unitPrice FROM PLU WHERE unitPrice > 0")),
              QList<QList<Value>>({{Value(2), Value(2.5)}}));

    ds.Append();
    ds.SetFieldByName(QStringLiteral("id"), Value(8));
    ds.Post();
    // After an insert the bookmark is the RecID the table gave the new row; changeprice, not set,
    // reads back false.
    EXPECT_EQ(ds.Bookmark(), db.scalar(QStringLiteral("SELECT RecID FROM PLU WHERE id = 8")));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("changeprice")), Value(false));

    ds.First();
    ds.Delete();
    // The delete statement is bound by the old key, :Old_RecID, and removes the row with id 1.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM PLU WHERE id = 1")), Value(0));

    // A parameter that names no field is refused before anything is written.
    ds.SetDeleteSQL(QStringLiteral("DELETE FROM PLU WHERE RecID = :Old_Nothing"));
    try {
        ds.Delete();
        ADD_FAILURE() << "deleted";
    } catch (const KelvorError& e) {
        EXPECT_THAT(e.text().toStdString(), HasSubstr("Old_Nothing"));
    }
    // Three seeded rows, one appended and one deleted leave 3, and the refused delete removed none
    // from memory or table.
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM PLU")), Value(3));
}

// Statements are prepared once, but never used on a connection that was closed and opened
// again (a data file was opened meanwhile).
TEST_F(DataSetTest, AReopenedConnectionGetsFreshStatements) {
    // The first post prepares the update statement on the open connection.
    ds.Open();
    ds.Edit();
    ds.SetFieldByName(QStringLiteral("ccName"), Value(QStringLiteral("Before")));
    ds.Post();

    const QString file = db.fileName();
    // Closing and reopening the same file leaves the data set open; its next post must prepare the
    // statement again on the new connection.
    db.close();
    ASSERT_TRUE(db.open(file));
    ds.Edit();
    ds.SetFieldByName(QStringLiteral("ccName"), Value(QStringLiteral("After")));
    ds.Post();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT ccName FROM PLU WHERE id = 1")),
              Value(QStringLiteral("After")));
}

TEST_F(DataSetTest, AFailedStatementKeepsTheRowInItsEditState) {
    ds.Open();
    // The trigger aborts any update that would make the price negative, with the message "negative
    // price".
    db.executeScript(
        QStringLiteral("CREATE TRIGGER no_negative BEFORE UPDATE ON PLU WHEN NEW.unitPrice < 0 "
                       "BEGIN SELECT RAISE(ABORT, 'negative price'); END"));
    ds.Edit();
    ds.SetFieldByName(QStringLiteral("unitPrice"), Value(-1));
    try {
        ds.Post();
        ADD_FAILURE() << "posted";
    } catch (const KelvorError& e) {
        EXPECT_THAT(e.text().toStdString(), HasSubstr("negative price"));
    }
    // The failed post leaves the row in Edit with its values, so it can be corrected or cancelled.
    EXPECT_EQ(ds.State(), TDataSetState::Edit);
    ds.Cancel();
    // Cancel restores the stored price, 0 for a seeded row.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("unitPrice")), Value(0));
    // The statement is usable again after its failure.
    ds.Edit();
    ds.SetFieldByName(QStringLiteral("unitPrice"), Value(1.5));
    ds.Post();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT unitPrice FROM PLU WHERE id = 1")), Value(1.5));
}

// A text that cannot be counted first still loads (its rows grow as they come), and a table
// large enough for the big-block memory loads, edits and deletes like a small one.
TEST_F(DataSetTest, LargeAndUncountableQueriesLoadWhole) {
    // The trailing semicolon makes a text whose rows are not counted beforehand; the load still
    // reads all 3.
    ds.SetSQL(QStringLiteral("SELECT * FROM PLU ORDER BY id;"));
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 3);

    {
        // One transaction around the 11997 inserts; the prepared statement is bound, stepped and
        // reset for each row in turn.
        SqliteTransaction tx(db);
        SqliteStatement insert =
            db.prepare(QStringLiteral("INSERT INTO PLU (id, ccName) VALUES (?, ?)"));
        for (int i = 4; i <= 12000; ++i) {
            insert.bindAll({Value(i), Value(QStringLiteral("Item %1").arg(i))});
            insert.step();
            insert.reset();
        }
        tx.commit();
    }
    ds.SetSQL(QStringLiteral("SELECT * FROM PLU ORDER BY id"));
    ds.Open();
    // ids 1 to 12000, so row 11999 (0-based) is the last, "Item 12000".
    ASSERT_EQ(ds.RecordCount(), 12000);
    EXPECT_EQ(ds.Cell(11999, ds.FieldIndex(QStringLiteral("ccName"))),
              Value(QStringLiteral("Item 12000")));
    ds.Last();
    // Deleting the last row and appending one keeps the count at 12000 in memory and in the table.
    ds.Delete();
    ds.Append();
    ds.SetFieldByName(QStringLiteral("ccName"), Value(QStringLiteral("Last")));
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 12000);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ccName")), Value(QStringLiteral("Last")));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM PLU")), Value(12000));
}

// A row appended whole is what Append, a value per field and Post make of it: the same check
// runs, the same row is stored, and a refused row stays in insert state with the check's
// message. A field out of range is an error, not a write past the row.
TEST_F(DataSetTest, AppendRowIsAppendSetAndPostInOne) {
    // Unlike the walk's check this one does not trim, so only a truly empty name is refused.
    ds.SetBeforePost([](TDataSet& d) -> std::optional<TPostRefusal> {
        if (d.FieldByName(QStringLiteral("ccName")).toText().isEmpty())
            return TPostRefusal{QStringLiteral("Name is empty"), QStringLiteral("ccName")};
        return std::nullopt;
    });
    ds.Open();
    const int id = ds.RequireField(QStringLiteral("id"));
    const int name = ds.RequireField(QStringLiteral("ccName"));
    // Field indexes and values are paired by position: fields[i] receives the i-th value.
    const std::vector<int> fields{id, name};
    const auto rowOf = [](int plu, const char* text) {
        return std::vector<Value>{Value(plu), Value(QString::fromUtf8(text))};
    };
    std::vector<Value> good = rowOf(7, "Kiwi");
    // A good row goes through Append, the sets and Post in one call, ending in Browse with memory
    // matching the table.
    ds.AppendRow(fields, good);
    EXPECT_EQ(ds.State(), TDataSetState::Browse);
    EXPECT_EQ(tableRows(), QStringLiteral("1:Apple:0|2:Pear:0|3:Plum:0|7:Kiwi:0"));
    EXPECT_EQ(memoryRows(), tableRows());

    std::vector<Value> refused = rowOf(8, "");
    try {
        // The refused row raises the check's own TDataSetError, with message and field.
        ds.AppendRow(fields, refused);
        ADD_FAILURE() << "a row without a name was stored";
    } catch (const TDataSetError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Name is empty"));
        EXPECT_EQ(e.Field(), QStringLiteral("ccName"));
    }
    // The refused row stays in Insert state; Cancel drops it without touching the table.
    EXPECT_EQ(ds.State(), TDataSetState::Insert);
    ds.Cancel();
    EXPECT_EQ(tableRows(), QStringLiteral("1:Apple:0|2:Pear:0|3:Plum:0|7:Kiwi:0"));

    std::vector<Value> one{Value(9)};
    // FieldCount is one past the last field index, so this field is out of range; the next call
    // pairs two fields with one value; both throw and leave no row behind, RowCount staying 4.
    EXPECT_THROW(ds.AppendRow(std::vector<int>{ds.FieldCount()}, one), KelvorError);
    EXPECT_THROW(ds.AppendRow(fields, one), KelvorError);
    EXPECT_EQ(ds.State(), TDataSetState::Browse);
    EXPECT_EQ(ds.RowCount(), 4);
}

// A Latin-1 name is remembered by where its text lies; a different text at the same place
// is looked up afresh.
TEST_F(DataSetTest, ALatin1NameIsFoundAgainByItsText) {
    ds.Open();
    // The buffer's address stays the same while its text is overwritten, so a look-up remembered
    // by address alone would answer the old field.
    char name[16] = "ccName";
    EXPECT_EQ(ds.FieldIndex(QLatin1String(name)), ds.FieldIndex(QStringLiteral("ccName")));
    qstrcpy(name, "PrintMode");
    EXPECT_EQ(ds.FieldIndex(QLatin1String(name)), ds.FieldIndex(QStringLiteral("PrintMode")));
    qstrcpy(name, "PRINTMODE");
    // Look-up ignores case: "PRINTMODE" finds PrintMode.
    EXPECT_EQ(ds.FieldIndex(QLatin1String(name)), ds.FieldIndex(QStringLiteral("PrintMode")));
    qstrcpy(name, "nothing");
    // An unknown name answers -1 rather than throwing.
    EXPECT_EQ(ds.FieldIndex(QLatin1String(name)), -1);
}

// Bulk work that only adds rows leaves them holding what the table gives back; when every
// value is certain and the rows stand in the query's order they are not read again. Each
// case is run twice: once to compare the rows in memory with the table, value by value and
// kind by kind, and once with the table changed behind the data set's back before the
// commit, which shows whether the rows were read again.
TEST(DataSetBulkTest, AddedRowsHoldWhatTheTableStoresWithOrWithoutAReadAgain) {
    using TCells = QList<std::pair<const char*, Value>>;
    // One case: rows stored first, rows appended in the bulk work, and whether committing is
    // expected to read the rows again.
    struct TCase {
        const char* label;
        QList<int> before;  // PLU numbers stored before the bulk work
        QList<TCells> added;
        bool editFirst;  // the bulk work also edits the first row
        bool readAgain;
    };
    // A lone high surrogate, text that is not valid UTF-16.
    const QString lone(QChar(0xD800));
    const TCells greek{{"ccName", Value(QStringLiteral("Ελιές Καλαμάτας"))},
                       {"unitPrice", Value(2.5)},
                       {"Barcode", Value(QStringLiteral("5201234567890"))},
                       {"changeprice", Value(1)}};
    // Builds a row's cells with its id first, so each appended row gets its PLU number before the
    // other fields.
    const auto plu = [](int id, TCells cells = {}) {
        cells.prepend({"id", Value(id)});
        return cells;
    };
    // readAgain is true for the fraction in a text column, descending numbers, a row added before
    // existing ones and an edited row; the other cases must keep their rows without a read.
    const QList<TCase> cases{
        {"ascending numbers, Greek text, prices and flags",
         {},
         {plu(1, greek), plu(2, {{"unitPrice", Value(0.1)}}), plu(3)},
         false,
         false},
        {"a whole number and a Boolean in text columns",
         {},
         {plu(1, {{"Barcode", Value(5201234567890.0)}, {"ccName", Value(true)}})},
         false,
         false},
        {"null and empty text",
         {},
         {plu(1, {{"Barcode", Value()}, {"ccName", Value(QString())}})},
         false,
         false},
        {"-0, a huge number and text in number columns",
         {},
         {plu(1, {{"unitPrice", Value(-0.0)}, {"Stock", Value(QStringLiteral("12"))}}),
          plu(2, {{"unitPrice", Value(1e300)}, {"Stock", Value(QStringLiteral("abc"))}})},
         false,
         false},
        {"equal numbers stand in the order of their keys",
         {},
         {plu(5), plu(5), plu(5)},
         false,
         false},
        {"after the rows already there", {1, 2}, {plu(3), plu(4)}, false, false},
        {"a fraction in a text column", {}, {plu(1, {{"ccName", Value(2.5)}})}, false, true},
        {"text that is not valid UTF-16", {}, {plu(1, {{"ccName", Value(lone)}})}, false, false},
        {"text that begins with U+FEFF",
         {},
         {plu(1, {{"ccName", Value(QChar(0xFEFF) + QStringLiteral("abc"))}})},
         false,
         false},
        {"descending numbers", {}, {plu(3), plu(2), plu(1)}, false, true},
        {"before the rows already there", {5}, {plu(1)}, false, true},
        {"an edited row", {1}, {plu(2)}, true, true},
    };
    for (const TCase& c : cases) {
        for (const bool changeBehind : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (changeBehind ? ", changed behind" : ""));
            // A fresh working database per run, so neither cases nor the two runs of one case
            // share rows.
            TestWorkingDb work;
            for (int id : c.before) work.addPlu(id, QStringLiteral("OLD"));
            TDataSet ds(work.db, poPlu);
            ds.SetSQL(GridTableQuery(poPlu));
            ds.SetInsertSQL(InsertStatement(poPlu, TableColumns(poPlu, false)));
            // The grid's OrderBy text, split at commas, tells the data set in which order the
            // query returns rows.
            ds.SetRowOrder(QString::fromLatin1(GridTable(poPlu).OrderBy).split(QLatin1Char(',')));
            ds.Open();
            {
                TDataSetTransaction tx(ds);
                if (c.editFirst) {
                    ds.First();
                    ds.Edit();
                    ds.SetFieldByName(QStringLiteral("ccName"), Value(QStringLiteral("NEW")));
                    ds.Post();
                }
                for (const TCells& cells : c.added) {
                    ds.Append();
                    for (const auto& [name, value] : cells)
                        ds.SetFieldByName(QLatin1String(name), value);
                    ds.Post();
                }
                // Inside the transaction, before Commit, every Status becomes 99 without the data
                // set knowing; only rows read again after Commit show it.
                if (changeBehind) work.db.execute(QStringLiteral("UPDATE PLU SET Status = 99"));
                tx.Commit();
            }
            const int status = ds.RequireField(QStringLiteral("Status"));
            if (changeBehind) {
                // Row 0 holds 99 exactly when the commit read the rows again.
                EXPECT_EQ(ds.Cell(0, status) == Value(99), c.readAgain);
                continue;
            }
            // The grid query reads the table in the same order the data set loaded, so rows can be
            // compared by index.
            const QList<QList<Value>> table = work.db.query(GridTableQuery(poPlu));
            ASSERT_EQ(ds.RowCount(), table.size());
            for (int row = 0; row < ds.RowCount(); ++row)
                for (int field = 0; field < ds.FieldCount(); ++field) {
                    const Value& memory = ds.Cell(row, field);
                    const Value& stored = table[row][field];
                    // Each cell must agree with the stored one in kind, in value and in text.
                    EXPECT_EQ(memory.kind(), stored.kind()) << row << ' ' << field;
                    EXPECT_EQ(memory, stored) << row << ' ' << field;
                    EXPECT_EQ(memory.toText(), stored.toText()) << row << ' ' << field;
                }
        }
    }
}

// What the rules say a column stores and gives back is what the table does: each value of
// the table goes through the storable rule into a column of each kind, and where the read-back
// rule is certain, the table gives back that very value. A value the column keeps as it is,
// and one that comes back as it was bound, are answered without a copy.
TEST(StoredValuesTest, TheRulesAgreeWithWhatTheTableGivesBack) {
    // A column to test and the kind the schema should give it.
    struct TColumn {
        TPageOption Table;
        const char* Name;
        TColumnKind Kind;
    };
    // One column of each kind: Integer, SmallInteger, Real, Boolean and the two text widths.
    const QList<TColumn> columns{{poPlu, "groupIdx", TColumnKind::Integer},
                                 {poPlu, "PrintMode", TColumnKind::SmallInteger},
                                 {poPlu, "unitPrice", TColumnKind::Real},
                                 {poPlu, "changeprice", TColumnKind::Boolean},
                                 {poPlu, "ccName", TColumnKind::Text50},
                                 {poCustomer, "CustomerName", TColumnKind::Text255}};
    // Nulls, Booleans, zeros of both signs, huge and non-finite numbers, texts with broken or
    // unusual UTF-16, a NUL byte, a date-time and a list: 27 values, so 162 pairs over the six
    // columns.
    const QList<Value> values{Value(),
                              Value(true),
                              Value(false),
                              Value(0.0),
                              Value(-0.0),
                              Value(1.5),
                              Value(12.0),
                              Value(1e19),
                              Value(1e300),
                              Value(std::numeric_limits<double>::infinity()),
                              Value(std::nan("")),
                              Value(QString()),
                              Value(QStringLiteral("abc")),
                              Value(QStringLiteral("12")),
                              Value(QString(QChar(0xD800))),
                              Value(QStringLiteral("a") + QChar(0xDC00) + QStringLiteral("b")),
                              Value(QString(QChar(0xDBFF)) + QChar(0xD800)),
                              Value(QStringLiteral("\U0001F600")),
                              Value(QChar(0xFEFF) + QStringLiteral("abc")),
                              Value(QString(QChar(0xFEFF))),
                              Value(QString(2, QChar(0xFEFF)) + QStringLiteral("x")),
                              Value(QStringLiteral("x") + QChar(0xFEFF)),
                              Value(QString(QChar(0xFFFF))),
                              Value(QString(QChar(0xFFFE)) + QStringLiteral("y")),
                              Value(QString::fromLatin1("a\0b", 3)),
                              Value(QDateTime(QDate(2026, 12, 13), QTime(9, 30))),
                              Value(QList<Value>{Value(1)})};
    // Values count as the same only if kind, equality and text all agree.
    const auto same = [](const Value& a, const Value& b) {
        return a.kind() == b.kind() && a == b && a.toText() == b.toText();
    };
    TestWorkingDb work;
    int certain = 0;
    for (const TColumn& c : columns) {
        const QString table = QuotedName(TableName(c.Table));
        const QString column = QuotedName(QLatin1String(c.Name));
        // Fails fast if the schema gives the column another kind than this table expects.
        ASSERT_EQ(TableColumnKind(c.Table, TableColumnIndex(c.Table, QLatin1String(c.Name))),
                  c.Kind);
        for (const Value& v : values) {
            SCOPED_TRACE(testing::Message() << c.Name << ' ' << v.toText().toStdString());
            Value converted, readBack;
            // Returns a reference either to v itself or to converted, holding what the column
            // should store; that is what gets bound.
            const Value& bound = StorableValueOf(c.Kind, v, converted);
            work.db.execute(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + column +
                                QStringLiteral(") VALUES (?)"),
                            {bound});
            const Value given =
                work.db.scalar(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") +
                               table + QStringLiteral(" WHERE rowid = last_insert_rowid()"));
            // A non-null pointer means the rule is certain of what comes back, and it must then be
            // what the table gave; null means uncertain and the pair is not checked.
            if (const Value* back = ReadBackValueOf(c.Kind, bound, readBack)) {
                ++certain;
                EXPECT_TRUE(same(*back, given)) << given.toText().toStdString();
            }
        }
    }
    // At least 100 of the 162 pairs must have a certain read-back.
    EXPECT_GE(certain, 100);  // the rules are certain for most values

    Value scratch;
    const Value price(1.5), name(QStringLiteral("Ελιές")), minusZero(-0.0);
    // A value the column keeps as it is comes back by its own address, without a copy.
    EXPECT_EQ(&StorableValueOf(TColumnKind::Real, price, scratch), &price);
    EXPECT_EQ(&StorableValueOf(TColumnKind::Text50, name, scratch), &name);
    EXPECT_EQ(ReadBackValueOf(TColumnKind::Real, price, scratch), &price);
    EXPECT_EQ(ReadBackValueOf(TColumnKind::Text50, name, scratch), &name);
    // -0.0 in a Real column does not come back as the input itself.
    EXPECT_NE(ReadBackValueOf(TColumnKind::Real, minusZero, scratch), &minusZero);
    // A half of a surrogate pair alone is stored as its UTF-8 writes it: that is what the row
    // holds once posted, and what a look-up compares.
    const Value lone(QStringLiteral("x") + QChar(0xD800));
    // The lone surrogate is stored with a '?' in its place, so "x" plus U+D800 becomes "x?".
    EXPECT_EQ(StorableValueOf(TColumnKind::Text50, lone, scratch), Value(QStringLiteral("x?")));
    // For NaN in a Real column the read-back is uncertain.
    EXPECT_EQ(ReadBackValueOf(TColumnKind::Real, Value(std::nan("")), scratch), nullptr);
    const Value twelve(QStringLiteral("12"));
    // Text "12" for an Integer column is converted into scratch, as the number 12.
    const Value& stored = StorableValueOf(TColumnKind::Integer, twelve, scratch);
    EXPECT_EQ(&stored, &scratch);
    EXPECT_EQ(stored, Value(12.0));
}

// During bulk work the data set answers the uniqueness checks from the rows in memory; every
// answer it is certain of is the one the table's own query gives, whatever text or number the
// rows hold and the check looks for.
TEST(StoredValuesTest, TheUniquenessLookUpsAgreeWithTheTable) {
    // U+FEFF, put in front of some Barcode texts and probes.
    const QChar bom(0xFEFF);
    struct TColumn {
        const char* Name;
        // Stored values are appended one row each; Sought adds probes that are not stored, such as
        // "5.0", " 5" or the text of a lone surrogate.
        QList<Value> Stored;  // posted into the table, one row each
        QList<Value> Sought;  // looked for, besides the stored values themselves
    };
    const QList<TColumn> columns{
        {"Barcode",
         {Value(bom + QStringLiteral("4001")), Value(QStringLiteral("4002")),
          Value(QStringLiteral("40") + QChar(0xD800)), Value(QString(QChar(0xDC00))),
          Value(QStringLiteral("12")), Value(QString()), Value()},
         {Value(QStringLiteral("4001")), Value(bom + QStringLiteral("4002")),
          Value(QStringLiteral("40") + QChar(0xDC00)), Value(QStringLiteral("40?")),
          Value(QStringLiteral("?")), Value(12), Value(12.5), Value(true),
          Value(QStringLiteral("\U0001F600"))}},
        {"id",
         {Value(0), Value(5), Value(QStringLiteral("7")), Value(true), Value(2.5)},
         {Value(QStringLiteral("5")), Value(QStringLiteral("5.0")), Value(QStringLiteral(" 5")),
          Value(QStringLiteral("abc")), Value(std::nan("")),
          Value(std::numeric_limits<double>::infinity()), Value(-0.0), Value(false), Value()}},
    };
    for (const TColumn& c : columns) {
        SCOPED_TRACE(c.Name);
        TestWorkingDb work;
        const QString name = QLatin1String(c.Name);
        TDataSet ds(work.db, poPlu);
        ds.SetSQL(GridTableQuery(poPlu));
        // The data set is told it holds the whole table, so it may answer look-ups from memory.
        ds.SetHoldsWholeTable(true);
        ds.Open();
        for (const Value& v : c.Stored) {
            ds.Append();
            ds.SetFieldByName(name, v);
            ds.Post();
        }
        // The table's own answer: does any other row than the given key hold the value.
        const QString sql = QStringLiteral("SELECT RecID FROM PLU WHERE %1 = ? AND RecID <> ?")
                                .arg(QuotedName(name));
        // The key of the first appended row, used below to exclude that row from the look-up.
        const qint64 firstKey =
            qint64(ds.Cell(0, ds.RequireField(QStringLiteral("RecID"))).toNumber());
        int certain = 0;
        for (const bool afterRefresh : {false, true}) {
            // The second pass compares with the rows as reread from the table rather than as
            // posted.
            if (afterRefresh) ds.Refresh();  // the rows as read from the table
            // Look-ups are answered from memory during bulk work; the transaction ends each pass,
            // and nothing is written in it.
            TDataSetTransaction tx(ds);
            for (const QList<Value>* values : {&c.Stored, &c.Sought})
                for (const Value& v : *values)
                    for (const qint64 key : {qint64(-1), firstKey}) {
                        SCOPED_TRACE(testing::Message() << v.toText().toStdString() << " key "
                                                        << key << (afterRefresh ? " read" : ""));
                        const std::optional<bool> memory =
                            ds.HoldsValue(poPlu, QLatin1String(c.Name), v, key);
                        // No answer means the data set is not certain; only certain answers are
                        // counted and compared.
                        if (!memory) continue;
                        ++certain;
                        EXPECT_EQ(*memory, work.db.exists(sql, {v, Value(key)}));
                    }
        }
        // At least 40 certain answers per column, over both passes.
        EXPECT_GE(certain, 40);
    }
}
