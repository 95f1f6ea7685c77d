/*
 * Exercises TGridModel, the Qt item model over a TDataSet, against a working database seeded with
 * three PLU rows. The fixture builds the database, the data set and the model in that order, and
 * opens the data set in SetUp. A QAbstractItemModelTester watches the model throughout, so every
 * signal it emits during a test is checked too. The tests cover columns and headers, display text
 * per column kind, roles, setData and its refusals, posting when the current row moves, how the
 * model follows inserts, deletes and resets, and the submit/revert contract views rely on. at()
 * turns a db column name into a model cell, and stored() reads the committed table directly,
 * bypassing the data set.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "DataSet.h"
#include "GridModel.h"
#include "QtPrinters.h"
#include "Schema.h"
#include "WorkingDb.h"

namespace {

class GridModelTest : public ::testing::Test {
protected:
    // Ids 1 to 3 are seeded before Open, and ORDER BY id puts them in rows 0 to 2, so row n holds
    // id n+1; the tests rely on that mapping.
    void SetUp() override {
        ASSERT_TRUE(work.db.isOpen());
        for (const auto& [id, name] : {std::pair{1, "Apple"}, {2, "Pear"}, {3, "Plum"}})
            work.addPlu(id, QLatin1String(name));
        ds.SetSQL(QStringLiteral("SELECT * FROM ") + QuotedName(TableName(tbPLU)) +
                  QStringLiteral(" ORDER BY id"));
        ds.Open();
    }

    // A name the grid doesn't have gives column -1 from ColumnOf, and so an invalid index.
    QModelIndex at(int row, const char* dbColumn) const {
        return model.index(row, model.ColumnOf(QLatin1String(dbColumn)));
    }
    // Reads what has been posted, not what the data set holds in edit; an id with no row gives a
    // null Value, which the submit/revert test checks with isNull().
    Value stored(int id, const char* dbColumn) const {
        return work.db.scalar(
            QStringLiteral("SELECT %1 FROM PLU WHERE id = ?").arg(QLatin1String(dbColumn)),
            {Value(id)});
    }

    // Members are built in declaration order: the database before the data set that reads it, and
    // the data set before the model and tester; destruction runs in reverse.
    TestWorkingDb work;
    TDataSet ds{work.db, tbPLU};
    TGridModel model{ds};
    // Checks every signal and answer of the model from here on; aborts on a fault.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

// Every grid column is bound to a data set field and has its caption as the horizontal header,
// whether hidden or not.
TEST_F(GridModelTest, ColumnsComeFromTheColumnTableHiddenOnesIncluded) {
    const auto columns = GridColumns(tbPLU);
    ASSERT_EQ(model.columnCount(), int(columns.size()));
    for (int c = 0; c < model.columnCount(); ++c) {
        EXPECT_STREQ(model.Column(c).DbColumn, columns[size_t(c)].DbColumn);
        EXPECT_GE(model.FieldOf(c), 0) << columns[size_t(c)].DbColumn;
        EXPECT_EQ(model.headerData(c, Qt::Horizontal),
                  QVariant(QLatin1String(columns[size_t(c)].Caption)));
    }
    EXPECT_FALSE(model.IsColumnVisible(model.ColumnOf("taxid")));
    EXPECT_TRUE(model.IsColumnVisible(model.ColumnOf("ccName")));
    EXPECT_EQ(model.ColumnOf("RecID"), -1);  // not a grid column

    // Vertical headers are 1-based: row 0 shows 1, row 2 shows 3.
    EXPECT_EQ(model.headerData(0, Qt::Vertical), QVariant(1));
    EXPECT_EQ(model.headerData(2, Qt::Vertical), QVariant(3));

    // Replacing a horizontal caption emits headerDataChanged exactly once.
    QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
    EXPECT_TRUE(model.setHeaderData(1, Qt::Horizontal, QStringLiteral("Name")));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal), QVariant(QStringLiteral("Name")));
    EXPECT_EQ(headers.count(), 1);

    // Text cells are editable, while Boolean columns such as changeprice are also user-checkable.
    EXPECT_TRUE(model.flags(at(0, "ccName")) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(at(0, "changeprice")) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(at(0, "ccName")) & Qt::ItemIsUserCheckable);
}

// DisplayText formats a given value for a column without reading the data set, so each case needs
// no row.
TEST_F(GridModelTest, DisplayTextPerColumnKind) {
    struct Case {
        const char* column;
        Value value;
        const char* display;
    };
    const Case cases[] = {
        {"id", Value(5), "5"},
        {"id", Value(10000000), "10000000"},
        {"ccName", Value(QStringLiteral("Apple")), "Apple"},
        {"ccName", Value(), ""},
        {"unitPrice", Value(1.5), "1.50"},     // Decimals 2
        {"unitPrice", Value(-0.001), "0.00"},  // no "-0.00"
        {"unitPrice", Value(-3), "-3.00"},
        {"Stock", Value(2), "2.000"},
        {"depIdx", Value(3), "3"},  // display format "0"
        {"depIdx", Value(3.6), "4"},
        {"TaxID", Value(2), "2"},
        {"changeprice", Value(true), ""},  // a check box, no text
        {"PrintMode", Value(0), "No Print"},
        {"PrintMode", Value(1), "Print"},
        {"PrintMode", Value(7), "7"},  // an unknown code shows as it is
        {"PrintMode", Value(), ""},
    };
    for (const Case& c : cases) {
        const int column = model.ColumnOf(QLatin1String(c.column));
        ASSERT_GE(column, 0) << c.column;
        // The streamed column and value name the failing case.
        EXPECT_EQ(model.DisplayText(column, c.value), QLatin1String(c.display))
            << c.column << " " << c.value.toText().toStdString();
    }
}

// The UPDATE bypasses the data set, so Refresh is needed before the model sees it. Display text is
// rounded (2.345 shows as "2.35") while EditRole and RawValueRole give 2.345 unrounded; Boolean
// columns map 1 and 0 to Checked and Unchecked.
TEST_F(GridModelTest, RolesReadTheRowInPlace) {
    work.db.execute(QStringLiteral(
        "UPDATE PLU SET unitPrice = 2.345, changeprice = 1, numinput = 0, PrintMode = 1 "
        "WHERE id = 2"));
    ds.Refresh();
    EXPECT_EQ(model.data(at(1, "unitPrice")), QVariant(QStringLiteral("2.35")));
    EXPECT_EQ(model.data(at(1, "unitPrice"), Qt::EditRole), QVariant(2.345));
    EXPECT_EQ(model.data(at(1, "unitPrice"), TGridModel::RawValueRole), QVariant(2.345));
    EXPECT_EQ(model.data(at(1, "PrintMode")), QVariant(QStringLiteral("Print")));
    EXPECT_EQ(model.data(at(1, "changeprice"), Qt::CheckStateRole), QVariant(Qt::Checked));
    EXPECT_EQ(model.data(at(1, "numinput"), Qt::CheckStateRole), QVariant(Qt::Unchecked));
    // A non-Boolean column has no check state at all.
    EXPECT_FALSE(model.data(at(1, "ccName"), Qt::CheckStateRole).isValid());
}

// setData only edits the current row; it reaches the table when the row is left or posted.
TEST_F(GridModelTest, SetDataStoresTheValueAsGiven) {
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Typed text goes through the field's text check, and is neither clamped nor rounded.
    EXPECT_TRUE(model.setData(at(0, "unitPrice"), QStringLiteral("12.345")))
        << model.LastError().toStdString();
    EXPECT_TRUE(model.setData(at(0, "id"), QVariant(10000000)));
    EXPECT_EQ(ds.State(), TDataSetState::Edit);  // the row is posted when it is left
    EXPECT_EQ(model.data(at(0, "unitPrice"), TGridModel::RawValueRole), QVariant(12.345));
    // Row 0 now has id 10000000, so nothing is stored yet under either id.
    EXPECT_EQ(stored(1, "unitPrice"), Value(0));

    // Editing row 1 moves the data set off row 0, which posts row 0 first; that is why id 10000000
    // is stored with 12.345 right after.
    EXPECT_TRUE(model.setData(at(1, "changeprice"), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(stored(10000000, "unitPrice"), Value(12.345));
    ds.Post();
    EXPECT_EQ(stored(2, "changeprice").toBool(), true);

    // One notice per changed row, spanning all its columns.
    ASSERT_FALSE(changed.isEmpty());
    // Each dataChanged covers one row, from column 0 to the last column.
    for (const QList<QVariant>& args : changed) {
        const auto from = args[0].value<QModelIndex>();
        const auto to = args[1].value<QModelIndex>();
        EXPECT_EQ(from.row(), to.row());
        EXPECT_EQ(from.column(), 0);
        EXPECT_EQ(to.column(), model.columnCount() - 1);
    }
}

// A refused setData returns false, leaves LastError set and keeps the raw value, so the Post after
// the loop stores an unchanged row.
TEST_F(GridModelTest, RefusedValueKeepsTheCellAndTheReason) {
    struct Case {
        const char* column;
        QVariant value;
    };
    const Case cases[] = {
        {"unitPrice", QStringLiteral("abc")},      // not a number
        {"unitPrice", QStringLiteral("1,5")},      // no locale decimal comma
        {"changeprice", QStringLiteral("maybe")},  // not a Boolean
    };
    for (const Case& c : cases) {
        const QModelIndex cell = at(0, c.column);
        const QVariant before = model.data(cell, TGridModel::RawValueRole);
        EXPECT_FALSE(model.setData(cell, c.value)) << c.column;
        EXPECT_FALSE(model.LastError().isEmpty()) << c.column;
        EXPECT_EQ(model.data(cell, TGridModel::RawValueRole), before) << c.column;
    }
    ds.Post();
    EXPECT_EQ(stored(1, "unitPrice"), Value(0));
}

// The BeforePost hook refuses any row whose name is empty and names the ccName field.
TEST_F(GridModelTest, RefusedPostOfTheRowLeftKeepsBothRows) {
    ds.SetBeforePost([](TDataSet& d) -> std::optional<TPostRefusal> {
        if (d.FieldByName(QStringLiteral("ccName")).toText().isEmpty())
            return TPostRefusal{QStringLiteral("Name is empty"), QStringLiteral("ccName")};
        return std::nullopt;
    });
    // Clearing the name is accepted, since it only edits row 0.
    EXPECT_TRUE(model.setData(at(0, "ccName"), QStringLiteral("")));
    // Editing row 1 first tries to post row 0, which is refused, so the edit of row 1 fails, row 1
    // keeps "Pear" and nothing is written.
    EXPECT_FALSE(model.setData(at(1, "ccName"), QStringLiteral("Quince")));
    EXPECT_EQ(model.LastError(), QStringLiteral("Name is empty"));
    EXPECT_EQ(model.data(at(1, "ccName")), QVariant(QStringLiteral("Pear")));
    EXPECT_EQ(ds.CurrentRow(), 0);  // the refused row stays in its edit state
    EXPECT_EQ(ds.State(), TDataSetState::Edit);
    EXPECT_EQ(stored(1, "ccName"), Value(QStringLiteral("Apple")));
    EXPECT_EQ(stored(2, "ccName"), Value(QStringLiteral("Pear")));

    // With a name again, row 0 posts when row 1 is edited, and the final Post commits row 1.
    EXPECT_TRUE(model.setData(at(0, "ccName"), QStringLiteral("Quince")));
    EXPECT_TRUE(model.setData(at(1, "ccName"), QStringLiteral("Pears")));
    EXPECT_TRUE(model.LastError().isEmpty());
    ds.Post();
    EXPECT_EQ(stored(1, "ccName"), Value(QStringLiteral("Quince")));
    EXPECT_EQ(stored(2, "ccName"), Value(QStringLiteral("Pears")));
}

// rowCount must match the data set after every step, whichever side started the change.
TEST_F(GridModelTest, FollowsInsertsRemovesAndResets) {
    auto rowsAgree = [&] { EXPECT_EQ(model.rowCount(), ds.RowCount()); };

    ds.Append();  // a row being inserted shows at once
    rowsAgree();
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_TRUE(model.setData(at(3, "id"), QVariant(9)));
    EXPECT_TRUE(model.setData(at(3, "ccName"), QStringLiteral("Fig")));
    EXPECT_EQ(ds.State(), TDataSetState::Insert);  // posted when the row is left
    // Editing row 0 leaves the inserted row, which posts id 9 "Fig"; the Post then commits row 0.
    EXPECT_TRUE(model.setData(at(0, "ccName"), QStringLiteral("Apples")));
    ds.Post();
    EXPECT_EQ(stored(9, "ccName"), Value(QStringLiteral("Fig")));

    ds.GoToRow(1);
    // Insert then Cancel adds an unposted row and removes it again, leaving 4 rows.
    ds.Insert();
    rowsAgree();
    ds.Cancel();
    rowsAgree();
    EXPECT_EQ(model.rowCount(), 4);

    ds.GoToRow(0);
    // Deleting Apple leaves Pear, Plum and Fig, so row 0 now shows Pear.
    ds.Delete();
    rowsAgree();
    EXPECT_EQ(model.data(at(0, "ccName")), QVariant(QStringLiteral("Pear")));

    {
        // Inside this block Fig is deleted and Kiwi (11) and Lime (12) appended, so the count is
        // again 4.
        TDisabledControls quiet(ds);  // the views hear one reset at the end
        ds.Last();
        ds.Delete();
        ds.Append();
        ds.SetFieldByName(QStringLiteral("id"), Value(11));
        ds.SetFieldByName(QStringLiteral("ccName"), Value(QStringLiteral("Kiwi")));
        ds.Post();
        ds.Append();
        ds.SetFieldByName(QStringLiteral("id"), Value(12));
        ds.SetFieldByName(QStringLiteral("ccName"), Value(QStringLiteral("Lime")));
        ds.Post();
    }
    rowsAgree();
    EXPECT_EQ(model.rowCount(), 4);

    ds.Refresh();
    rowsAgree();
    ds.Close();
    rowsAgree();
    EXPECT_EQ(model.rowCount(), 0);
    // Reopening reruns ORDER BY id, giving ids 2, 3, 11 and 12, so row 3 is Lime.
    ds.Open();
    rowsAgree();
    EXPECT_EQ(model.data(at(3, "ccName")), QVariant(QStringLiteral("Lime")));
}

// Setting CurrentRowRole on a vertical header moves the data set to that row, and that move is
// where the left row is posted or dropped.
TEST_F(GridModelTest, TheRowContractCommitsOrDropsTheRowThroughTheModel) {
    const auto current = [&](int row) {
        return model.headerData(row, Qt::Vertical, TGridModel::CurrentRowRole).toBool();
    };
    // A view makes a row current.
    EXPECT_TRUE(model.setHeaderData(2, Qt::Vertical, true, TGridModel::CurrentRowRole));
    EXPECT_EQ(ds.CurrentRow(), 2);
    EXPECT_TRUE(current(2));
    EXPECT_FALSE(current(0));

    // A new row with nothing in it goes when committed: it is never stored.
    ASSERT_TRUE(model.insertRows(model.rowCount(), 1));
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_TRUE(model.headerData(3, Qt::Vertical, TGridModel::NewRowRole).toBool());
    EXPECT_FALSE(model.headerData(2, Qt::Vertical, TGridModel::NewRowRole).toBool());
    // A second insertRows removes the untouched new row before adding one, so the count stays 4.
    EXPECT_TRUE(model.insertRows(model.rowCount(), 1)) << "the untouched one goes first";
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_TRUE(model.setHeaderData(3, Qt::Vertical, true, TGridModel::CurrentRowRole));
    // Submitting a new row that holds no value discards it, so both the model and the table are
    // back to 3 rows.
    EXPECT_TRUE(model.submit());
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(work.db.scalar(QStringLiteral("SELECT COUNT(*) FROM PLU")), Value(3));

    // A new row with a value is posted by submit(), dropped by revert().
    for (const bool keep : {false, true}) {
        ASSERT_TRUE(model.insertRows(model.rowCount(), 1));
        EXPECT_TRUE(model.setHeaderData(3, Qt::Vertical, true, TGridModel::CurrentRowRole));
        ASSERT_TRUE(model.setData(at(3, "id"), 9));
        if (keep) {
            EXPECT_TRUE(model.submit());
        } else {
            model.revert();
        }
        EXPECT_EQ(model.rowCount(), keep ? 4 : 3);
        EXPECT_EQ(stored(9, "id").isNull(), !keep);
    }
    // An edited row gets its old value back by revert().
    ASSERT_TRUE(model.setData(at(0, "ccName"), QStringLiteral("Quince")));
    // revert restores the stored name and returns the data set to Browse.
    model.revert();
    EXPECT_EQ(model.data(at(0, "ccName")), QVariant(QStringLiteral("Apple")));
    EXPECT_EQ(ds.State(), TDataSetState::Browse);

    // A refused commit keeps the data set on its row and names the cell.
    ds.SetBeforePost([](TDataSet&) -> std::optional<TPostRefusal> {
        return TPostRefusal{QStringLiteral("No barcode"), QStringLiteral("Barcode")};
    });
    ASSERT_TRUE(model.setData(at(1, "ccName"), QStringLiteral("Quince")));
    // Moving to row 0 must post row 1 first; the refusal blocks the move, and RefusedIndex points
    // at row 1's Barcode cell.
    EXPECT_FALSE(model.setHeaderData(0, Qt::Vertical, true, TGridModel::CurrentRowRole));
    EXPECT_EQ(ds.CurrentRow(), 1);
    EXPECT_EQ(model.LastError(), QStringLiteral("No barcode"));
    EXPECT_EQ(model.RefusedIndex(), at(1, "Barcode"));
    // Adding a row also needs to leave row 1, so it is refused and the count stays 4.
    EXPECT_FALSE(model.insertRows(model.rowCount(), 1));
    EXPECT_EQ(model.rowCount(), 4);
    // Dropping the edit leaves nothing to post, so the move then succeeds.
    model.revert();
    EXPECT_TRUE(model.setHeaderData(0, Qt::Vertical, true, TGridModel::CurrentRowRole));
}

// When the data set moves by itself, the model tells views the new current row by one vertical
// headerDataChanged, and the submit() that follows does not post the row.
TEST_F(GridModelTest, AMoveOfTheDataSetItselfIsToldAndNotCommittedOnArrival) {
    QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
    ds.Append();  // the page appends: the views hear which row is current now
    ASSERT_EQ(headers.count(), 1);
    EXPECT_EQ(headers[0][0].value<Qt::Orientation>(), Qt::Vertical);
    EXPECT_EQ(headers[0][1].toInt(), 3);
    EXPECT_TRUE(model.headerData(3, Qt::Vertical, TGridModel::NewRowRole).toBool());
    // Qt calls submit() as a view's current row moves there: the row is entered, not left.
    EXPECT_TRUE(model.submit());
    EXPECT_EQ(ds.State(), TDataSetState::Insert);
    EXPECT_EQ(model.rowCount(), 4);
    // Moves the views ask for are not told back.
    EXPECT_TRUE(model.setHeaderData(0, Qt::Vertical, true, TGridModel::CurrentRowRole));
    EXPECT_EQ(model.rowCount(), 3) << "the untouched new row went when it was left";
    EXPECT_EQ(headers.count(), 1);
}

}  // namespace
