/*
 * Drives a grid view over a PLU data set the way a user would and checks what each step leaves
 * behind: the current cell, the open editor, the message label, the model's raw values and, last,
 * the rows in the PLU table. Keys and clicks go to whichever widget holds the focus, so the
 * fixture shows and activates the view before every test. Most tests run a table of cases in one
 * loop, with SCOPED_TRACE naming the case that fails. A typed value reaches the table only when it
 * is posted, either by ds.Post() or by leaving the row.
 */
#include "GridView.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "DataSet.h"
#include "GridModel.h"
#include "KelvorError.h"
#include "UiTestSupport.h"
#include "WorkingDb.h"
#include "uValidators.h"

namespace {

// The typing check a PLU page puts on a field: the validator's code for the column, then the
// text as the field stores it.
TDataSet::TextSetter PluCheck(int code, bool number) {
    // The setter first runs ValidatePLU for the column's code and throws its message as a
    // KelvorError if the text is refused. A text column then keeps the text as it is. A number
    // column parses the text and throws "Not a number" when it cannot be parsed, so nothing but a
    // double is ever stored there.
    return [code, number](const QString& text) {
        QString error;
        if (!ValidatePLU(code, Value(text), error)) throw KelvorError(error);
        if (!number) return Value(text);
        double value = 0;
        if (!Value::parseNumber(text, value)) throw KelvorError(QStringLiteral("Not a number"));
        return Value(value);
    };
}

// A PLU grid of three rows with Greek names, shown and active, checked as a page checks
// the price and the name while they are typed.
class GridViewTest : public ::testing::Test {
protected:
    // The order matters. The rows exist before the data set opens, the setters are set before
    // Open, and the model is attached before the view is shown. Without an active window, focus()
    // would have no widget for the key helpers to send to.
    void SetUp() override {
        ASSERT_TRUE(work.db.isOpen());
        const char* names[] = {"Μήλο", "Αχλάδι", "Δαμάσκηνο γλυκό του κουταλιού"};
        for (int id = 1; id <= 3; ++id) work.addPlu(id, QString::fromUtf8(names[id - 1]));
        // Each row's values come from its id: price 1.5, 3.0, 4.5; stock 1, 2, 3; barcode '52'
        // joined with the id, giving 521, 522, 523; changeprice set only for id 1, noteprint only
        // for id 3; PrintMode id % 2, giving 1, 0, 1. The comparisons store 1 or 0.
        work.db.execute(QStringLiteral(
            "UPDATE PLU SET unitPrice = id * 1.5, Stock = id, depIdx = 1, Barcode = '52' || id, "
            "groupIdx = 1, TaxID = 3, changeprice = id = 1, numinput = 0, noteprint = id = 3, "
            "PrintMode = id % 2"));
        ds.SetSQL(QStringLiteral("SELECT * FROM PLU ORDER BY id"));
        // A refusal from either setter is the text that model.LastError() reports when the
        // delegate has no message of its own.
        ds.SetTextSetter(QStringLiteral("unitPrice"), PluCheck(2, true));
        ds.SetTextSetter(QStringLiteral("ccName"), PluCheck(1, false));
        ds.Open();
        view.SetGridModel(&model);
        view.resize(1000, 220);
        uitest::ShowAndWait(&view);
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        view.setFocus();
    }

    // Cases name database columns. ColumnOf turns the name into the model's column, and at() and
    // raw() build on that.
    int column(const char* dbColumn) const { return model.ColumnOf(QLatin1String(dbColumn)); }
    QModelIndex at(int row, const char* dbColumn) const {
        return model.index(row, column(dbColumn));
    }
    // RawValueRole gives the field's value rather than its display text. For example, a price of
    // 2.345 is raw 2.345 but displayed as "2.35".
    QVariant raw(int row, const char* dbColumn) const {
        return model.data(at(row, dbColumn), TGridModel::RawValueRole);
    }
    // Reads the PLU table directly, past the data set, so it sees only posted values. The column
    // name is spliced into the SQL and the id is bound.
    Value stored(int id, const char* dbColumn) const {
        return work.db.scalar(
            QStringLiteral("SELECT %1 FROM PLU WHERE id = ?").arg(QLatin1String(dbColumn)),
            {Value(id)});
    }
    // Moving the current index also moves the data set's current row, as the key tests check after
    // each step.
    void go(int row, const char* dbColumn) { view.setCurrentIndex(at(row, dbColumn)); }
    // Keys go where the focus is, as a user's would.
    static QWidget* focus() { return QApplication::focusWidget(); }
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(focus(), key, modifiers);
    }
    // Typed into the current cell: the first key opens its editor.
    static void type(const QString& text) {
        // The focus is looked up again for every character, so once the first key opens the
        // editor, the remaining keys go to the editor.
        for (const QChar c : text) {
            // The character always travels as the event's text. Digits and ASCII letters also get
            // their upper-case key code, as Qt's letter keys have. Greek letters, '-', '.' and '+'
            // arrive with Key_unknown.
            const Qt::Key key = c.isDigit() || (c >= u'A' && c <= u'z')
                                    ? Qt::Key(c.toUpper().unicode())
                                    : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, focus(), key, QString(c), Qt::NoModifier);
        }
    }
    // Null when nothing is focused or when the focus is on a combo box, so ASSERT_TRUE on it also
    // checks that the editor really holds the focus.
    QLineEdit* lineEditor() const { return qobject_cast<QLineEdit*>(focus()); }
    // Asks the view for its cell editor instead of looking at the focus.
    bool editing() const { return view.CellEditor() != nullptr; }
    std::pair<int, int> cell() const {
        return {view.currentIndex().row(), view.currentIndex().column()};
    }

    // Members are built in this order (database, data set, model over the data set, view) and
    // destroyed in reverse, so the view goes before what it shows.
    TestWorkingDb work;
    TDataSet ds{work.db, poPlu};
    TGridModel model{ds};
    TGridView view;
};

TEST_F(GridViewTest, ColumnsFollowTheColumnTable) {
    EXPECT_TRUE(view.isColumnHidden(column("TaxID")));
    EXPECT_FALSE(view.isColumnHidden(column("ccName")));
    // Each column has its own width, or more where a caption or a value would be cut short.
    EXPECT_EQ(view.columnWidth(column("id")), 77);
    const int nameWidth = view.columnWidth(column("ccName"));
    // The name column ends up wider than the other widths because its longest value, measured in
    // the view's own font, would otherwise be cut short.
    EXPECT_GT(nameWidth, 154);
    EXPECT_GT(nameWidth, view.fontMetrics().horizontalAdvance(
                             QStringLiteral("Δαμάσκηνο γλυκό του κουταλιού")));
    EXPECT_EQ(view.verticalHeader()->width(), 50);
    EXPECT_FALSE(view.isSortingEnabled());
    EXPECT_FALSE(view.horizontalHeader()->sectionsMovable());
    EXPECT_EQ(view.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    // The header keeps them after the data set reopens.
    ds.Refresh();
    EXPECT_TRUE(view.isColumnHidden(column("TaxID")));
    EXPECT_EQ(view.columnWidth(column("ccName")), nameWidth);
    EXPECT_EQ(view.columnWidth(column("id")), 77);
}

// Each case types into row 0 and presses Enter. A taken value moves the current cell one column
// right. A refused one keeps the editor, its text, the cell and the focus, and shows the same
// message in the label, in LastValidationError() and in the valueRefused signal.
TEST_F(GridViewTest, RefusedValueStaysInItsEditorWithTheMessage) {
    struct Case {
        const char* column;
        const char* typed;
        bool refused;
        const char* message;  // the delegate's own; empty: the model's LastError()
        QVariant value;       // taken or kept
    };
    // Row 0 is id 1, so the kept values are its price of 1.5 and depIdx of 1. The price cases that
    // are taken overwrite one another: the last one leaves 12.345.
    const Case cases[] = {
        {"unitPrice", "10000000", true, "", QVariant(1.5)},  // over the limit, not clamped
        {"unitPrice", "-", true, "", QVariant(1.5)},         // no number yet
        {"depIdx", "-3", true, "Enter a number of at least 0.", QVariant(1)},
        {"unitPrice", "9999999.99", false, "", QVariant(9999999.99)},
        {"unitPrice", "12.345", false, "", QVariant(12.345)},  // not rounded
        {"ccName", "Πορτοκάλι", false, "", QVariant(QStringLiteral("Πορτοκάλι"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new spy for each case, so the count covers only that case's Enter.
        QSignalSpy refusals(&view, &TGridView::valueRefused);
        go(0, c.column);
        type(QString::fromUtf8(c.typed));
        ASSERT_TRUE(lineEditor());
        EXPECT_EQ(lineEditor()->text(), QString::fromUtf8(c.typed));
        press(Qt::Key_Enter);
        if (!c.refused) {
            EXPECT_FALSE(editing());
            EXPECT_EQ(refusals.count(), 0);
            EXPECT_EQ(view.currentIndex().column(), column(c.column) + 1);  // the next cell
            EXPECT_FALSE(view.MessageLabel()->isVisible());
            EXPECT_EQ(raw(0, c.column), c.value);
            continue;
        }
        // An empty message means the setter refused the text, and the model keeps the setter's
        // message as LastError().
        const QString message = *c.message ? QString::fromUtf8(c.message) : model.LastError();
        EXPECT_FALSE(message.isEmpty());
        EXPECT_TRUE(editing());
        ASSERT_TRUE(lineEditor());  // the focus stays in the cell
        EXPECT_EQ(lineEditor()->text(), QString::fromUtf8(c.typed));
        EXPECT_EQ(view.currentIndex(), at(0, c.column));
        EXPECT_EQ(view.LastValidationError(), message);
        EXPECT_TRUE(view.MessageLabel()->isVisible());
        EXPECT_EQ(view.MessageLabel()->text(), message);
        ASSERT_EQ(refusals.count(), 1);
        // The signal carries the row, the model column and the message, in that order.
        EXPECT_EQ(refusals[0], (QList<QVariant>{0, column(c.column), message}));
        // Returns false and leaves the refused editor open, so a page can stop a save on it.
        EXPECT_FALSE(view.CommitEditor());  // the page's check before a save
        EXPECT_TRUE(editing());
        EXPECT_EQ(raw(0, c.column), c.value);

        // Tab, Down and a click elsewhere are refused as well; Escape drops the text.
        press(Qt::Key_Tab);
        press(Qt::Key_Down);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          view.visualRect(at(2, "ccName")).center());
        // Lets the events queued by the click run before the checks.
        QTest::qWait(1);
        ASSERT_TRUE(lineEditor());
        EXPECT_EQ(lineEditor()->text(), QString::fromUtf8(c.typed));
        EXPECT_EQ(view.currentIndex(), at(0, c.column));
        EXPECT_TRUE(editing());
        press(Qt::Key_Escape);
        EXPECT_FALSE(editing());
        EXPECT_FALSE(view.MessageLabel()->isVisible());
        EXPECT_EQ(raw(0, c.column), c.value);
    }
    // With every editor closed there is nothing to refuse, so CommitEditor returns true. Post then
    // writes row 0: price 12.345, depIdx still 1, the new name.
    EXPECT_TRUE(view.CommitEditor());  // nothing open
    ds.Post();
    EXPECT_EQ(stored(1, "unitPrice"), Value(12.345));
    EXPECT_EQ(stored(1, "depIdx"), Value(1));
    EXPECT_EQ(stored(1, "ccName"), Value(QStringLiteral("Πορτοκάλι")));
}

TEST_F(GridViewTest, EditorsTakeWhatTheColumnAllows) {
    struct Case {
        const char* column;
        const char* typed;
        const char* held;  // what the editor holds
    };
    // For example, 17 barcode digits leave the first 13, and "1a2.5x" loses its letters to become
    // "12.5".
    const Case cases[] = {
        {"ccName", "ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ", "ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧ"},  // at most 22
        {"Barcode", "52000000000001234", "5200000000000"},                 // at most 13
        {"unitPrice", "1a2.5x", "12.5"},                                   // no letters
        {"unitPrice", "3.14159", "3.14159"},  // more decimals than shown: kept
        {"Stock", "-2.5", "-2.5"},
        {"id", "+7", "+7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        go(1, c.column);
        type(QString::fromUtf8(c.typed));
        ASSERT_TRUE(lineEditor());
        EXPECT_EQ(lineEditor()->text(), QString::fromUtf8(c.held));
        press(Qt::Key_Escape);
    }
    // Editing an existing cell starts from its stored value, not its rounded display.
    ds.GoToRow(1);
    ds.Edit();
    ds.SetFieldByName(QStringLiteral("unitPrice"), Value(2.345));
    go(1, "unitPrice");
    press(Qt::Key_F2);
    ASSERT_TRUE(lineEditor());
    EXPECT_EQ(lineEditor()->text(), QStringLiteral("2.345"));
    EXPECT_EQ(model.data(at(1, "unitPrice")), QVariant(QStringLiteral("2.35")));
    press(Qt::Key_Escape);
}

TEST_F(GridViewTest, KeysMoveCellToCell) {
    // The visible columns: id ccName unitPrice Stock depIdx Barcode groupIdx (TaxID hidden)
    // changeprice numinput noteprint PrintMode.
    struct Step {
        const char* what;
        int row;
        const char* column;
        const char* typed;  // into the cell before the key; null: no editor
        Qt::Key key;
        int toRow;
        const char* toColumn;
    };
    // Each step starts with go(), so it does not depend on where the last one ended; only the
    // typed values carry over in the rows. Tab on the last column of row 0 wraps to row 1's id,
    // while Backtab on row 0's id has nowhere to go.
    const Step steps[] = {
        {"Enter", 0, "id", nullptr, Qt::Key_Return, 0, "ccName"},
        {"Enter in an editor", 0, "ccName", "Ρόδι", Qt::Key_Enter, 0, "unitPrice"},
        {"Tab in an editor", 0, "unitPrice", "2", Qt::Key_Tab, 0, "Stock"},
        {"Tab skips a hidden column", 0, "groupIdx", nullptr, Qt::Key_Tab, 0, "changeprice"},
        {"Tab wraps", 0, "PrintMode", nullptr, Qt::Key_Tab, 1, "id"},
        {"Enter wraps", 1, "PrintMode", nullptr, Qt::Key_Enter, 2, "id"},
        {"Backtab wraps back", 2, "id", nullptr, Qt::Key_Backtab, 1, "PrintMode"},
        {"Backtab in an editor", 1, "ccName", "Σύκο", Qt::Key_Backtab, 1, "id"},
        {"Backtab stops at the first cell", 0, "id", nullptr, Qt::Key_Backtab, 0, "id"},
        {"Down", 0, "Stock", nullptr, Qt::Key_Down, 1, "Stock"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        go(s.row, s.column);
        if (s.typed) {
            type(QString::fromUtf8(s.typed));
            ASSERT_TRUE(lineEditor());
        }
        // Backtab is sent with Shift, as a real Shift+Tab would be.
        press(s.key, s.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_FALSE(editing());
        EXPECT_EQ(cell(), std::pair(s.toRow, column(s.toColumn)));
        EXPECT_EQ(model.rowCount(), 3);
        EXPECT_EQ(ds.CurrentRow(), s.toRow);  // the data set follows the focus
    }
    // Both edited rows are in the table afterwards: id 1 with the name and price typed in row 0,
    // and id 2 with the name typed in row 1.
    ds.Post();
    EXPECT_EQ(stored(1, "ccName"), Value(QStringLiteral("Ρόδι")));
    EXPECT_EQ(stored(1, "unitPrice"), Value(2));
    EXPECT_EQ(stored(2, "ccName"), Value(QStringLiteral("Σύκο")));
}

// Each allowed case leaves an empty row in Insert state at index 3. Escape drops it, so the next
// case starts again from three rows.
TEST_F(GridViewTest, MovingPastTheLastRowAppendsOnlyWhenAllowed) {
    struct Case {
        const char* what;
        bool allowed;
        const char* column;
        Qt::Key key;
    };
    const Case cases[] = {
        {"Down", true, "Stock", Qt::Key_Down},
        {"Tab past the last cell", true, "PrintMode", Qt::Key_Tab},
        {"Enter past the last cell", true, "PrintMode", Qt::Key_Enter},
        {"Down, not allowed", false, "Stock", Qt::Key_Down},
        {"Tab, not allowed", false, "PrintMode", Qt::Key_Tab},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.SetAppendAllowed(c.allowed);
        EXPECT_EQ(view.AppendAllowed(), c.allowed);
        go(2, c.column);
        press(c.key);
        if (!c.allowed) {
            EXPECT_EQ(model.rowCount(), 3);
            EXPECT_EQ(cell(), std::pair(2, column(c.column)));
            continue;
        }
        // The new row takes the focus in its first visible cell.
        ASSERT_EQ(model.rowCount(), 4);
        EXPECT_EQ(ds.State(), TDataSetState::Insert);
        EXPECT_EQ(cell(), std::pair(3, column("id")));
        EXPECT_EQ(ds.CurrentRow(), 3);
        // Escape outside an editor drops the new row.
        press(Qt::Key_Escape);
        EXPECT_EQ(model.rowCount(), 3);
        EXPECT_EQ(ds.State(), TDataSetState::Browse);
    }
    // A row appended by the page focuses its first cell as well.
    view.SetAppendAllowed(true);
    go(0, "Stock");
    ds.Append();
    EXPECT_EQ(cell(), std::pair(3, column("id")));
    type(QStringLiteral("44"));
    press(Qt::Key_Tab);
    type(QStringLiteral("Κεράσι"));
    press(Qt::Key_Enter);
    go(0, "id");  // leaving the row stores it
    EXPECT_EQ(stored(44, "ccName"), Value(QStringLiteral("Κεράσι")));
}

// Only one empty row exists at a time. Leaving it untouched removes it again and returns the data
// set to Browse.
TEST_F(GridViewTest, UntouchedNewRowGoesWhenLeft) {
    go(2, "id");
    press(Qt::Key_Down);
    press(Qt::Key_Down);  // no second empty row
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(cell(), std::pair(3, column("id")));
    press(Qt::Key_Up);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(ds.State(), TDataSetState::Browse);
    EXPECT_EQ(cell(), std::pair(2, column("id")));
    EXPECT_EQ(ds.CurrentRow(), 2);
    // A new row with a value is stored when a next one is appended.
    press(Qt::Key_Down);
    type(QStringLiteral("45"));
    press(Qt::Key_Down);
    // Five rows are the three, the stored row with id 45, and the new empty row; the table counts
    // four.
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(cell(), std::pair(4, column("id")));
    EXPECT_FALSE(stored(45, "id").isNull());
    EXPECT_EQ(work.db.scalar(QStringLiteral("SELECT COUNT(*) FROM PLU")), Value(4));
}

TEST_F(GridViewTest, RefusedPostKeepsTheFocusOnTheRow) {
    // The refusal names its field, so the view can put the focus back on that field's cell.
    ds.SetBeforePost([](TDataSet& d) -> std::optional<TPostRefusal> {
        if (d.FieldByName(QStringLiteral("Barcode")).toText().isEmpty())
            return TPostRefusal{QStringLiteral("Barcode is empty"), QStringLiteral("Barcode")};
        return std::nullopt;
    });
    go(1, "Barcode");
    press(Qt::Key_F2);
    ASSERT_TRUE(lineEditor());
    // Barcode has no typing check, so Enter takes the empty text and moves on to groupIdx.
    lineEditor()->clear();
    press(Qt::Key_Enter);
    EXPECT_EQ(cell(), std::pair(1, column("groupIdx")));
    press(Qt::Key_Down);  // leaving the row: refused
    // Lets the queued refusal handling put the focus back before the checks.
    QTest::qWait(10);
    EXPECT_EQ(cell(), std::pair(1, column("Barcode")));
    EXPECT_EQ(ds.CurrentRow(), 1);
    EXPECT_EQ(view.MessageLabel()->text(), QStringLiteral("Barcode is empty"));
    EXPECT_TRUE(view.MessageLabel()->isVisible());
    // The refused post leaves id 2's barcode as the fixture set it.
    EXPECT_EQ(stored(2, "Barcode"), Value(QStringLiteral("522")));
}

// A plain click selects one row, Shift extends the selection and Ctrl toggles a row: 1 gives {1},
// Shift+2 gives {1, 2}, Ctrl+0 gives {0, 1, 2}, Ctrl+1 gives {0, 2}, and a plain 2 gives {2}.
TEST_F(GridViewTest, ClickingRowNumbersSelectsRows) {
    QHeaderView* numbers = view.verticalHeader();
    // Aims at the middle of the row's section, in the coordinates of the header's viewport.
    const auto click = [&](int row, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(numbers->viewport(), Qt::LeftButton, modifiers,
                          QPoint(numbers->width() / 2, numbers->sectionViewportPosition(row) +
                                                           numbers->sectionSize(row) / 2));
    };
    // Only visible columns are checked; a hidden column is not required to be selected.
    const auto wholeRow = [&](int row) {
        for (int c = 0; c < model.columnCount(); ++c)
            if (!view.isColumnHidden(c) && !view.selectionModel()->isSelected(model.index(row, c)))
                return false;
        return true;
    };
    click(1);
    EXPECT_EQ(view.SelectedRows(), QList<int>{1});
    EXPECT_TRUE(wholeRow(1));
    EXPECT_EQ(view.currentIndex().row(), 1);
    EXPECT_EQ(ds.CurrentRow(), 1);
    click(2, Qt::ShiftModifier);
    EXPECT_EQ(view.SelectedRows(), (QList<int>{1, 2}));
    EXPECT_TRUE(wholeRow(2));
    click(0, Qt::ControlModifier);
    EXPECT_EQ(view.SelectedRows(), (QList<int>{0, 1, 2}));
    click(1, Qt::ControlModifier);
    EXPECT_EQ(view.SelectedRows(), (QList<int>{0, 2}));
    click(2);
    EXPECT_EQ(view.SelectedRows(), QList<int>{2});
}

TEST_F(GridViewTest, CtrlTabLeavesTheGridWhereTabStaysInIt) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* before = new QLineEdit(&host);
    layout->addWidget(before);
    view.setParent(&host);
    layout->addWidget(&view);
    auto* after = new QLineEdit(&host);
    layout->addWidget(after);
    // The host owns its children and would delete the view, which is a fixture member, when the
    // host is destroyed. Taking the view back out first avoids deleting it twice.
    const auto giveBack = qScopeGuard([&] {
        layout->removeWidget(&view);
        view.setParent(nullptr);
    });
    uitest::ShowAndWait(&host);
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));

    view.setFocus();
    go(0, "id");
    // Tab moves between cells and keeps the focus in the grid. Ctrl+Tab moves on to the next
    // widget, and Ctrl+Shift+Backtab to the one before.
    press(Qt::Key_Tab);
    EXPECT_EQ(focus(), &view);
    EXPECT_EQ(cell(), std::pair(0, column("ccName")));
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focus(), after);
    view.setFocus();
    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(focus(), before);
    // From an open editor the value is taken first.
    view.setFocus();
    go(1, "ccName");
    type(QStringLiteral("Σύκο"));
    ASSERT_TRUE(lineEditor());
    // Ctrl+Tab from an open editor takes its value before the focus leaves the grid.
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focus(), after);
    EXPECT_FALSE(editing());
    EXPECT_EQ(raw(1, "ccName"), QVariant(QStringLiteral("Σύκο")));
}

TEST_F(GridViewTest, EscapeCancelsTheEditor) {
    go(1, "ccName");
    type(QStringLiteral("Κάτι"));
    ASSERT_TRUE(lineEditor());
    press(Qt::Key_Escape);
    EXPECT_FALSE(editing());
    EXPECT_EQ(cell(), std::pair(1, column("ccName")));
    EXPECT_EQ(raw(1, "ccName"), QVariant(QStringLiteral("Αχλάδι")));
    // Only a taken value puts the data set into Edit, and this one was dropped.
    EXPECT_EQ(ds.State(), TDataSetState::Browse);  // nothing reached the row
    EXPECT_TRUE(view.hasFocus());
}

// Escape in one cell's editor drops that editor's text only: a value typed into another
// cell of the row before stays, and the row is still being edited.
TEST_F(GridViewTest, EscapeInAnEditorKeepsTheRowsOtherTypedValues) {
    go(1, "ccName");
    type(QStringLiteral("Σύκο"));
    // Tab takes the name, and that puts the row into Edit.
    press(Qt::Key_Tab);
    ASSERT_EQ(ds.State(), TDataSetState::Edit);
    go(1, "Barcode");
    type(QStringLiteral("123"));
    ASSERT_TRUE(lineEditor());
    press(Qt::Key_Escape);
    EXPECT_FALSE(editing());
    EXPECT_EQ(raw(1, "ccName"), QVariant(QStringLiteral("Σύκο")));
    EXPECT_EQ(ds.State(), TDataSetState::Edit);
}

TEST_F(GridViewTest, CheckBoxesToggleByClickAndSpace) {
    // Row 1 is id 2, whose changeprice is 0, so the box starts unchecked.
    const QModelIndex box = at(1, "changeprice");
    EXPECT_EQ(model.data(box).toString(), QString());  // no text
    auto checked = [&] { return model.data(box, Qt::CheckStateRole).toInt() == Qt::Checked; };
    ASSERT_FALSE(checked());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(box).center());
    EXPECT_TRUE(checked());
    EXPECT_EQ(view.currentIndex(), box);
    press(Qt::Key_Space);
    EXPECT_FALSE(checked());
    press(Qt::Key_Space);
    EXPECT_TRUE(checked());
    EXPECT_FALSE(editing());  // a check box has no editor
    // A click beside the box selects without toggling.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      view.visualRect(box).topLeft() + QPoint(3, 3));
    EXPECT_TRUE(checked());
    // Leaving the row stores it, and id 2 now has changeprice set.
    go(0, "id");
    EXPECT_TRUE(stored(2, "changeprice").toBool());
}

TEST_F(GridViewTest, ComboStoresTheItemsCode) {
    // Row 0 is id 1, and 1 % 2 gives 1. The combo's item 0 is "No Print", so Up moves to code 0
    // and stores it right away.
    const QModelIndex mode = at(0, "PrintMode");  // 1: "Print"
    EXPECT_EQ(model.data(mode).toString(), QStringLiteral("Print"));
    go(0, "PrintMode");
    press(Qt::Key_F2);
    auto* combo = qobject_cast<QComboBox*>(focus());
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Print"));
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("No Print"));
    press(Qt::Key_Up);  // chosen: stored at once
    EXPECT_EQ(raw(0, "PrintMode"), QVariant(0));
    EXPECT_EQ(model.data(mode).toString(), QStringLiteral("No Print"));
    press(Qt::Key_Enter);
    EXPECT_FALSE(editing());
    // Leaving row 0 stores its new PrintMode.
    go(1, "PrintMode");
    EXPECT_EQ(stored(1, "PrintMode"), Value(0));
}

TEST_F(GridViewTest, RowHeaderAndCellsUseTheRowColours) {
    // With no selection and no current cell, no highlight covers the row colours being sampled.
    view.clearSelection();
    view.setCurrentIndex({});
    QHeaderView* rows = view.verticalHeader();
    const int height = rows->sectionSize(0);
    // Row 1 light grey, row 2 white: in the row header and in the cells.
    const QImage header = uitest::Grab(rows);
    const QImage cells = uitest::Grab(view.viewport());
    const QRect stock = view.visualRect(at(0, "Barcode"));
    for (int row = 0; row < 3; ++row) {
        // Row 0, shown as row 1, is light grey; the colours alternate from there.
        const QColor expected = row % 2 ? QColor(255, 255, 255) : QColor(239, 239, 239);
        EXPECT_EQ(header.pixelColor(4, row * height + 3), expected) << row;
        EXPECT_EQ(cells.pixelColor(stock.right() - 3, row * height + 3), expected) << row;
    }
    const QColor caption = uitest::PixelOf(view.horizontalHeader(), QPoint(8, 3));
    EXPECT_EQ(caption, QColor(150, 184, 176));

    // The number of a row with a selected cell is bold: more ink in its section.
    auto ink = [&](int row) {
        const QImage image = uitest::Grab(rows).copy(1, row * height + 1, 47, height - 2);
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
        return dark;
    };
    const int plain = ink(1);
    EXPECT_GT(plain, 0);
    view.selectionModel()->select(at(1, "Stock"), QItemSelectionModel::Select);
    EXPECT_GT(ink(1), plain);
    view.clearSelection();
    EXPECT_EQ(ink(1), plain);
}

TEST_F(GridViewTest, CopiesTheSelectedRowsWithEveryColumn) {
    // Nothing selected: the current row.
    view.clearSelection();
    // The second clearSelection leaves a current cell without a selection, and SelectedRows()
    // falls back to the current row.
    go(1, "Stock");
    view.clearSelection();
    EXPECT_EQ(view.SelectedRows(), QList<int>{1});
    // Rows 3 and 1, one by a single cell and one whole.
    view.selectionModel()->select(at(2, "Stock"), QItemSelectionModel::Select);
    view.selectRow(0);
    view.selectionModel()->select(at(2, "ccName"), QItemSelectionModel::Select);
    EXPECT_EQ(view.SelectedRows(), (QList<int>{0, 2}));
    // The hidden tax index is copied too.
    const QString expected = QString::fromUtf8(
        "1\tΜήλο\t1.50\t1.000\t1\t521\t1\t3\tTrue\tFalse\tFalse\tPrint\r\n"
        "3\tΔαμάσκηνο γλυκό του "
        "κουταλιού\t4.50\t3.000\t1\t523\t1\t3\tFalse\tFalse\tTrue\tPrint\r\n");
    // Each row gives every column's display text, joined by tabs and ended by CRLF. The hidden
    // TaxID 3 is included; prices have two decimals and stock three; flags read True or False;
    // PrintMode reads as its item text.
    EXPECT_EQ(view.SelectedRowsText().toStdString(), expected.toStdString());
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    // Ctrl is up again for the tests that follow.
    QTest::keyClick(&view, Qt::Key_Control);
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
}

TEST_F(GridViewTest, Rendering) {
    // The larger size and selected row 1 are what the first picture shows.
    view.resize(1190, 150);
    view.selectRow(1);
    QApplication::processEvents();  // the scroll bars follow the new size
    uitest::Render(&view, QStringLiteral("grid_view"));
    // A price over the limit, refused while typed.
    go(0, "unitPrice");
    EXPECT_EQ(view.SelectedRows(), QList<int>{0});
    type(QStringLiteral("10000000"));
    // The refusal leaves the label visible for the second picture.
    press(Qt::Key_Enter);
    ASSERT_TRUE(view.MessageLabel()->isVisible());
    uitest::Render(&view, QStringLiteral("grid_view_refused"));
}

}  // namespace
