// The four grid pages (PLU, department, group, customer) as the main window makes them: what
// each shows, how typed, pasted and imported values are judged through the page, the fixed
// rows of the department and group pages, and the round trip of an export.
#include <algorithm>
#include <functional>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

#include "DataSet.h"
#include "GridModel.h"
#include "GridPageSupport.h"
#include "GridView.h"
#include "LangFile.h"
#include "ScriptedPrompts.h"
#include "UiTestSupport.h"
#include "uLangStrings.h"
#include "ufrmSingle.h"
#include "ufrmProgress.h"

using namespace Qt::StringLiterals;
using gridtest::DataSetOf;
using gridtest::FillGreekRows;
using gridtest::GridPageWorld;
using gridtest::ViewOf;

namespace {

const QStringList PluColumns = {u"id"_s,          u"ccName"_s,   u"unitPrice"_s, u"Stock"_s,
                                u"depIdx"_s,      u"Barcode"_s,  u"groupIdx"_s,  u"TaxID"_s,
                                u"changeprice"_s, u"numinput"_s, u"noteprint"_s, u"PrintMode"_s};
const QStringList DepartmentColumns = {u"depIdx"_s,     u"ccName"_s,   u"taxIdx"_s, u"unitPrice"_s,
                                       u"unitPrice2"_s, u"limitAmt"_s, u"Print"_s,  u"PrintMode"_s};
const QStringList GroupColumns = {u"Id"_s, u"GroupName"_s};
const QStringList CustomerColumns = {u"CustomerName"_s,   u"VatNum"_s,   u"CompanyName"_s,
                                     u"ProfessionName"_s, u"Address"_s,  u"Town"_s,
                                     u"TaxOffice"_s,      u"Telephone"_s};

// The columns a case compares, by table.
QStringList ColumnsOf(TPageOption table) {
    switch (table) {
        case poPlu:
            return PluColumns;
        case poDepart:
            return DepartmentColumns;
        case poGroup:
            return GroupColumns;
        default:
            return CustomerColumns;
    }
}

// The texts of the grid's shown column headers, in order.
QStringList ShownCaptions(const TfrmBase& page) {
    const TGridView& view = ViewOf(page);
    QStringList captions;
    for (int c = 0; c < view.model()->columnCount(); ++c)
        if (!view.isColumnHidden(c))
            captions << view.model()->headerData(c, Qt::Horizontal).toString();
    return captions;
}

QString Status() {
    return GetProgressForm()->findChild<QLineEdit*>(u"bedtStatus"_s)->text();
}

QString ImportFailure(int imported, int refused) {
    return IMPORT_STRING + u' ' + ERROR_STRING + u", "_s + QString::number(imported) +
           u" rows imported, "_s + QString::number(refused) + u" refused"_s;
}

class GridPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        GetProgressForm()->hide();
        GetProgressForm()->SetStatus(false, QString());
    }
    void TearDown() override { GetProgressForm()->hide(); }

    GridPageWorld world;
    ScriptedPrompts prompts;
};

// ---- what each page is -----------------------------------------------------------------------

TEST_F(GridPagesTest, EachPageAsTheMainWindowMakesIt) {
    const struct {
        TPageOption page;
        const char* name;
        const char* title;
        quint16 up, down;
        int packSize;  // bytes per upload block
        bool appends;
        QStringList captions;
    } cases[] = {
        {poPlu,
         "frmPLU",
         "PLU",
         0xA005,
         0x6005,
         8 * 62,
         true,
         {u"id"_s, u"ccName"_s, u"unitPrice"_s, u"Stock"_s, u"depIdx"_s, u"Barcode"_s,
          u"groupIdx"_s, u"changeprice"_s, u"numinput"_s, u"noteprint"_s, u"PrintMode"_s}},
        {poDepart,
         "frmDepartment",
         "Department",
         0xA006,
         0x6006,
         9 * 56,
         false,
         {u"ccName"_s, u"taxIdx"_s, u"unitPrice"_s, u"unitPrice2"_s, u"limitAmt"_s,
          u"Close Receipt"_s, u"PrintMode"_s}},
        {poGroup, "frmGroup", "Group", 0xA007, 0x6007, 13 * 38, true, {u"GroupName"_s}},
        {poCustomer,
         "frmCustomer",
         "Customer",
         0xA01E,
         0x601E,
         245,
         true,
         {u"CustomerName"_s, u"VatNum"_s, u"CompanyName"_s, u"ProfessionName"_s, u"Address"_s,
          u"Town"_s, u"TaxOffice"_s, u"Telephone"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ProgramPages()[c.page].Hooks.CheckInputData);
        const auto page = world.make(c.page);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->objectName(), QLatin1String(c.name));
        EXPECT_EQ(page->Title(), QLatin1String(c.title));
        EXPECT_EQ(page->Command(0), c.up);
        EXPECT_EQ(page->Command(1), c.down);
        EXPECT_EQ(page->GetPackSize(), c.packSize);
        EXPECT_EQ(ViewOf(*page).AppendAllowed(), c.appends);
        EXPECT_EQ(ShownCaptions(*page), c.captions);
        EXPECT_FALSE(page->Modified());
    }
}

// The page's caption is its own (not the base form's), and the language file may replace it.
TEST_F(GridPagesTest, EachPageHasItsOwnCaption) {
    const QPair<TPageOption, const char*> captions[] = {
        {poPlu, "PLU"}, {poDepart, "Department"}, {poGroup, "Group"}, {poCustomer, "Customer"}};
    for (const auto& [page, caption] : captions) {
        const auto made = world.make(page);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->windowTitle(), QLatin1String(caption));
    }
    world.lang.LoadFromData(u"[frmPLU]\nCaption=Είδη\n"_s.toUtf8());
    EXPECT_EQ(world.make(poPlu)->windowTitle(), u"Είδη"_s);
}

// Prices show by their column's display format: the PLU price groups the thousands of a
// negative amount only, as its format "0.00;-,0.00" says.
TEST_F(GridPagesTest, NumbersShowByTheirColumnsDisplayFormat) {
    world.execute(u"DELETE FROM PLU"_s);
    world.execute(
        u"INSERT INTO PLU (id, ccName, unitPrice, Stock, depIdx, groupIdx) VALUES "
        u"(1, 'A', -1234567.5, -1234.5, 1, 1), (2, 'B', 1234567.5, 0.25, 12, 1)"_s);
    const auto page = world.make(poPlu);
    ASSERT_TRUE(page);
    const QAbstractItemModel& model = *ViewOf(*page).model();
    const auto shown = [&](int row, int column) {
        return model.index(row, column).data(Qt::DisplayRole).toString();
    };
    EXPECT_EQ(shown(0, 2), u"-1,234,567.50"_s);
    EXPECT_EQ(shown(1, 2), u"1234567.50"_s);
    EXPECT_EQ(shown(0, 3), u"-1234.500"_s);
    EXPECT_EQ(shown(1, 3), u"0.250"_s);
    EXPECT_EQ(shown(1, 4), u"12"_s);
}

// Only the PLU page lets the user show and hide columns; the tax index shows on request and
// stays shown when the rows are read again.
TEST_F(GridPagesTest, PluColumnsAreChosenFromTheHeader) {
    for (const TPageOption other : {poDepart, poGroup, poCustomer}) {
        const auto page = world.make(other);
        ASSERT_TRUE(page);
        EXPECT_FALSE(ViewOf(*page).ColumnsMenu());
    }
    const auto page = world.make(poPlu);
    ASSERT_TRUE(page);
    TGridView& view = ViewOf(*page);
    const int tax = view.GridModel()->ColumnOf(u"TaxID");
    QMenu* menu = view.ColumnsMenu();
    ASSERT_TRUE(menu);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), view.model()->columnCount());
    EXPECT_EQ(items[tax]->text(), u"TaxID"_s);
    EXPECT_FALSE(items[tax]->isChecked());
    items[tax]->setChecked(true);
    EXPECT_FALSE(view.isColumnHidden(tax));
    EXPECT_GT(view.columnWidth(tax), 0);
    items[0]->setChecked(false);
    ASSERT_TRUE(page->RefreshData());
    EXPECT_FALSE(view.isColumnHidden(tax));
    EXPECT_TRUE(view.isColumnHidden(0));
    EXPECT_TRUE(view.ColumnsMenu()->actions()[tax]->isChecked());
}

// ---- typing through the grid -----------------------------------------------------------------

// Typed into the current cell as a user would: the first key opens its editor.
void Type(const QString& text) {
    for (const QChar c : text) {
        const Qt::Key key = c.isDigit() || (c >= u'A' && c <= u'z') ? Qt::Key(c.toUpper().unicode())
                                                                    : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), key, QString(c),
                            Qt::NoModifier);
    }
}

void Press(Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget(), key);
}

TEST_F(GridPagesTest, ARefusedTypedValueStaysInItsEditorWithTheMessage) {
    FillGreekRows(world.module->SQLConn());
    const struct {
        TPageOption page;
        const char* column;
        const char* typed;
        const char* message;  // empty: taken
    } cases[] = {
        {poPlu, "id", "2", "PLU No. 2 is exists,please change!"},
        {poPlu, "id", "9", "PLU No. in [1-5]"},
        {poPlu, "Barcode", "5209876543210", "barcode 5209876543210 is exists,please change!"},
        {poPlu, "Barcode", " 520123456789", "Barcode: digits 0-9 only, at most 14!"},
        {poPlu, "Barcode", "52012G4567890", "Barcode: digits 0-9 only, at most 14!"},
        {poPlu, "depIdx", "7", "Department index in [1-4]!"},
        {poPlu, "groupIdx", "4", "Group Index in [1-3]"},
        {poPlu, "unitPrice", "10000000", "Limit [0.00 ~ 9999999.99]"},
        {poPlu, "ccName", "ΚΑΦΕΣ ΦΙΛΤΡΟΥ", ""},
        {poDepart, "taxIdx", "6", "TaxRate Index in [1-5]"},
        {poDepart, "unitPrice", "10000000", "Limit [0.00 ~ 9999999.99]"},
        {poDepart, "ccName", "ΡΟΦΗΜΑΤΑ ΖΕΣΤΑ", ""},
        {poGroup, "GroupName", "Ποτά", ""},
        {poCustomer, "VatNum", "12345678A", "Data input error!"},
        {poCustomer, "VatNum", "987654321", "Customer VatNum. 987654321 is exists,please change!"},
        {poCustomer, "Telephone", "210 123", "Data input error!"},
        {poCustomer, "Town", "ΘΕΣΣΑΛΟΝΙΚΗ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto page = world.make(c.page);
        ASSERT_TRUE(page);
        page->resize(TfrmBase::DesignWidth, TfrmBase::DesignHeight);
        uitest::ShowAndWait(page.get());
        page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
        TGridView& view = ViewOf(*page);
        view.setFocus();
        const int column = view.GridModel()->ColumnOf(QLatin1String(c.column));
        const QModelIndex cell = view.model()->index(0, column);
        const QVariant before = cell.data(TGridModel::RawValueRole);
        view.setCurrentIndex(cell);
        Type(QString::fromUtf8(c.typed));
        ASSERT_TRUE(view.CellEditor());
        Press(Qt::Key_Enter);
        const QString message = QString::fromUtf8(c.message);
        if (message.isEmpty()) {
            EXPECT_FALSE(view.CellEditor());
            EXPECT_EQ(cell.data(TGridModel::RawValueRole).toString(), QString::fromUtf8(c.typed));
            EXPECT_TRUE(page->CheckInputData());
            continue;
        }
        ASSERT_TRUE(view.CellEditor()) << "the editor stays open";
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->text(), QString::fromUtf8(c.typed));
        EXPECT_EQ(view.LastValidationError(), message);
        EXPECT_EQ(view.MessageLabel()->text(), message);
        EXPECT_TRUE(view.MessageLabel()->isVisible());
        EXPECT_FALSE(page->CheckInputData());  // what the main window asks before it leaves
        EXPECT_EQ(cell.data(TGridModel::RawValueRole), before);
        Press(Qt::Key_Escape);
        EXPECT_FALSE(view.CellEditor());
        EXPECT_FALSE(page->Modified());
    }
}

// ---- paste and import ------------------------------------------------------------------------

QString Line(std::initializer_list<const char*> cells) {
    QStringList texts;
    for (const char* c : cells) texts << QString::fromUtf8(c);
    return texts.join(u'\t');
}

// Each page's paste of good and bad lines (replace false) and replacing import (true): the
// exact error list (empty: none) and the rows afterwards.
TEST_F(GridPagesTest, PasteAndImportJudgeEachLine) {
    const QString pluA = Line({"1", "ΚΑΦΕΣ", "2.5", "0", "1", "5201234567890", "1", "2", "True",
                               "False", "False", "Print"});
    const QString pluNumber = Line({"9", "ΤΣΑΪ", "2", "0", "1", "", "1", "1", "0", "0", "0", "0"});
    const QString pluDepartment =
        Line({"2", "ΤΣΑΪ", "2", "0", "7", "", "1", "1", "0", "0", "0", "0"});
    const QString pluBarcode =
        Line({"3", "ΓΑΛΑ", "1", "0", "1", "5201234567890", "1", "1", "0", "0", "0", "0"});
    const QString pluShort = Line({"5", "ΣΟΚΟΛΑΤΑ"});
    const QString pluB =
        Line({"5", "ΣΟΚΟΛΑΤΑ", "1.8", "10.5", "2", "", "3", "1", "0", "1", "1", "No Print"});

    const QString depA = Line({"ΡΟΦΗΜΑΤΑ", "1", "2.50", "0", "100", "True", "Print"});
    const QString depTax = Line({"ΓΛΥΚΑ", "6", "0", "0", "0", "False", "No Print"});
    const QString depLimit = Line({"ΨΩΜΙ", "1", "10000000", "0", "0", "False", "No Print"});
    const QString depB = Line({"ΚΑΠΝΟΣ", "2", "0", "0", "0", "False", "1"});
    const QString depC = Line({"ΤΥΧΕΡΑ", "3", "0", "0", "0", "False", "0"});
    const QString depD = Line({"ΕΦΗΜΕΡΙΔΕΣ", "3", "0", "0", "0", "False", "0"});

    const QString custA = Line({"ΝΙΚΟΣ", "123456789", "ΑΦΟΙ Π. ΟΕ", "ΚΑΦΕΤΕΡΙΑ", "Ερμού 1", "ΑΘΗΝΑ",
                                "Α΄ ΑΘΗΝΩΝ", "2101234567"});
    const QString custVat = Line({"ΜΑΡΙΑ", "12345678A", "", "", "", "", "", ""});
    const QString custSameVat = Line({"ΕΛΕΝΗ", "123456789", "", "", "", "", "", ""});
    const QString custPhone = Line({"ΚΩΣΤΑΣ", "", "", "", "", "", "", "210-123"});
    const QString custB = Line({"ΓΙΑΝΝΗΣ", "", "", "", "", "ΠΑΤΡΑ", "", ""});
    const QString custC = Line({"ΣΟΦΙΑ", "", "", "", "", "", "", ""});
    const QString custD = Line({"ΑΝΝΑ", "", "", "", "", "", "", ""});
    const QString blankCustomer = Line({"", "", "", "", "", "", "", ""});

    // Each refused line names its place in the text.
    const auto refused = [](const QString& message, const QString& line, int number) {
        return u"Line "_s + QString::number(number) + u": "_s + message + u" ("_s + line + u')';
    };
    const struct {
        const char* label;
        TPageOption page;
        bool replace;
        QStringList lines;
        QStringList errors;
        QStringList rows;  // ColumnsOf the table, '|'-joined
    } cases[] = {
        {"PLU paste",
         poPlu,
         false,
         {pluA, pluNumber, pluDepartment, pluBarcode, pluShort, pluB},
         {refused(u"PLU No. in [1-5]"_s, pluNumber, 2),
          refused(u"Department index in [1-4]!"_s, pluDepartment, 3),
          refused(u"barcode 5201234567890 is exists,please change!"_s, pluBarcode, 4),
          refused(ERROR_Data_STRING, pluShort, 5)},
         {u"1|ΚΑΦΕΣ|2.5|0|1|5201234567890|1|2|True|False|False|1"_s,
          u"5|ΣΟΚΟΛΑΤΑ|1.8|10.5|2|-|3|1|False|True|True|0"_s}},
        {"PLU import",
         poPlu,
         true,
         {pluA, pluNumber, pluB},
         {refused(u"PLU No. in [1-5]"_s, pluNumber, 2)},
         {u"1|ΚΑΦΕΣ|2.5|0|1|5201234567890|1|2|True|False|False|1"_s,
          u"5|ΣΟΚΟΛΑΤΑ|1.8|10.5|2|-|3|1|False|True|True|0"_s}},
        // Each line keeps its row; a refused line leaves its row as it was.
        {"department paste",
         poDepart,
         false,
         {depA, depTax, depLimit, depB, depC, depD},
         {refused(u"TaxRate Index in [1-5]"_s, depTax, 2),
          refused(u"Limit [0.00 ~ 9999999.99]"_s, depLimit, 3),
          refused(u"No row left for this line: the table has 4 rows"_s, depC, 5),
          refused(u"No row left for this line: the table has 4 rows"_s, depD, 6)},
         {u"1|ΡΟΦΗΜΑΤΑ|1|2.5|0|100|True|1"_s, u"2|ΠΑΛΙΟ 2|0|0|0|0|False|0"_s,
          u"3|ΠΑΛΙΟ 3|0|0|0|0|False|0"_s, u"4|ΚΑΠΝΟΣ|2|0|0|0|False|1"_s}},
        // The replacing import blanks every row first and starts at the first.
        {"department import",
         poDepart,
         true,
         {depA, depB},
         {},
         {u"1|ΡΟΦΗΜΑΤΑ|1|2.5|0|100|True|1"_s, u"2|ΚΑΠΝΟΣ|2|0|0|0|False|1"_s,
          u"3||0|0|0|0|False|0"_s, u"4||0|0|0|0|False|0"_s}},
        // A blank line keeps its row: the groups after it keep their numbers.
        {"group paste",
         poGroup,
         false,
         {u"ΚΑΦΕΔΕΣ"_s, QString(), u"ΠΟΤΑ"_s, u"ΓΛΥΚΑ"_s},
         {u"Line 4 and on: 1 rows were not imported: the table holds 3 records"_s},
         {u"1|ΚΑΦΕΔΕΣ"_s, u"2|"_s, u"3|ΠΟΤΑ"_s}},
        {"group import", poGroup, true, {u"ΚΑΦΕΔΕΣ"_s}, {}, {u"1|ΚΑΦΕΔΕΣ"_s, u"2|"_s, u"3|"_s}},
        {"customer paste",
         poCustomer,
         false,
         {custA, custVat, custSameVat, custPhone, custB, custC, custD},
         {refused(u"Data input error!"_s, custVat, 2),
          refused(u"Customer VatNum. 123456789 is exists,please change!"_s, custSameVat, 3),
          refused(u"Data input error!"_s, custPhone, 4),
          u"Line 7 and on: 1 rows were not imported: the table holds 3 records"_s},
         {u"ΝΙΚΟΣ|123456789|ΑΦΟΙ Π. ΟΕ|ΚΑΦΕΤΕΡΙΑ|Ερμού 1|ΑΘΗΝΑ|Α΄ ΑΘΗΝΩΝ|2101234567"_s,
          u"ΓΙΑΝΝΗΣ|-|-|-|-|ΠΑΤΡΑ|-|-"_s, u"ΣΟΦΙΑ|-|-|-|-|-|-|-"_s}},
        {"customer import",
         poCustomer,
         true,
         {custB, custC},
         {},
         {u"ΓΙΑΝΝΗΣ|-|-|-|-|ΠΑΤΡΑ|-|-"_s, u"ΣΟΦΙΑ|-|-|-|-|-|-|-"_s}},
        // A blank customer between two keeps its place, so that the next keeps its number;
        // a line without any cell is no row, nor are blank rows after the last filled one.
        {"customer import with blank rows",
         poCustomer,
         true,
         {custB, blankCustomer, QString(), custC, blankCustomer, QString()},
         {},
         {u"ΓΙΑΝΝΗΣ|-|-|-|-|ΠΑΤΡΑ|-|-"_s, u"|||||||"_s, u"ΣΟΦΙΑ|-|-|-|-|-|-|-"_s}},
        {"customer paste with blank rows",
         poCustomer,
         false,
         {custB, blankCustomer, custC},
         {},
         {u"ΓΙΑΝΝΗΣ|-|-|-|-|ΠΑΤΡΑ|-|-"_s, u"|||||||"_s, u"ΣΟΦΙΑ|-|-|-|-|-|-|-"_s}},
        // A PLU carries its own number: a blank line there is no PLU and moves nothing.
        {"PLU import with a blank line",
         poPlu,
         true,
         {pluA, Line({"", "", "", "", "", "", "", "", "", "", "", ""}), pluB},
         {},
         {u"1|ΚΑΦΕΣ|2.5|0|1|5201234567890|1|2|True|False|False|1"_s,
          u"5|ΣΟΚΟΛΑΤΑ|1.8|10.5|2|-|3|1|False|True|True|0"_s}},
        // A blank department line blanks its row as a delete does and goes to the next.
        {"department paste with a blank line",
         poDepart,
         false,
         {depA, Line({"", "", "", "", "", "", ""}), depB},
         {},
         {u"1|ΡΟΦΗΜΑΤΑ|1|2.5|0|100|True|1"_s, u"2||0|0|0|0|False|0"_s,
          u"3|ΚΑΠΝΟΣ|2|0|0|0|False|1"_s, u"4|ΠΑΛΙΟ 4|0|0|0|0|False|0"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const TPageOption table = c.page;
        world.execute(u"DELETE FROM PLU"_s);
        world.execute(u"DELETE FROM Customer"_s);
        world.execute(
            u"UPDATE Department SET ccName='ΠΑΛΙΟ ' || depIdx, taxIdx=0, unitPrice=0, "
            "unitPrice2=0, limitAmt=0, Print=0, PrintMode=0"_s);
        world.execute(u"UPDATE ccGroup SET GroupName='ΠΑΛΙΑ ' || Id"_s);
        const auto page = world.make(c.page);
        ASSERT_TRUE(page);
        const bool ok = page->LoadFromFile(ftTxt, c.lines.join(u"\r\n"_s), c.replace);
        EXPECT_EQ(ok, c.errors.isEmpty());
        if (!c.errors.isEmpty()) {
            // The count of rows taken and refused, and the whole list below it.
            const int refusedRows = int(c.errors.size());
            const int lines = int(c.lines.size());
            EXPECT_EQ(Status(), ImportFailure(lines - refusedRows, refusedRows));
            EXPECT_EQ(GetProgressForm()->Details(), c.errors);
            // Every line was read: the gauge does not stop short under the error.
            const auto* gauge = GetProgressForm()->findChild<QProgressBar*>(u"Gauge"_s);
            ASSERT_TRUE(gauge);
            EXPECT_EQ(gauge->text(), u"100%"_s);
        }
        EXPECT_EQ(world.rows(table, ColumnsOf(table)), c.rows);
        EXPECT_TRUE(page->Modified());
        if (table == poDepart || table == poGroup) {
            EXPECT_EQ(DataSetOf(*page).RecordCount(), table == poGroup ? 3 : 4);
        }
        GetProgressForm()->SetStatus(false, QString());
    }
}

// A barcode the register cannot take is refused by paste and by the imports of text and
// workbooks with the rule the pack applies, each in its own line; the other rows are taken,
// and the table still packs for an upload or an SD card.
TEST_F(GridPagesTest, ABarcodeThePackCannotTakeIsRefusedByPasteAndImport) {
    const QString message = u"Barcode: digits 0-9 only, at most 14!"_s;
    const QString good =
        Line({"2", "ΤΣΑΪ", "2", "0", "1", "52012345678901", "1", "1", "0", "0", "0", "0"});
    const QStringList stored = {u"2|52012345678901"_s};
    for (const char* barcode : {" 5201234567890", "52012G4567890", "520123456789012"}) {
        SCOPED_TRACE(barcode);
        const QString bad =
            Line({"1", "ΚΑΦΕΣ", "2.5", "0", "1", barcode, "1", "1", "0", "0", "0", "0"});
        // The files an export of such a table writes (a data file made before the check).
        world.execute(u"DELETE FROM PLU"_s);
        world.execute(
            u"INSERT INTO PLU (id, ccName, depIdx, groupIdx, Barcode) VALUES "
            "(1, 'ΚΑΦΕΣ', 1, 1, '"_s +
            QString::fromUtf8(barcode) + u"'), (2, 'ΤΣΑΪ', 1, 1, '52012345678901')"_s);
        const QString workbook = world.dir.filePath(u"bad.xls"_s);
        const QString text = world.dir.filePath(u"bad.txt"_s);
        {
            const auto page = world.make(poPlu);
            ASSERT_TRUE(page);
            ASSERT_TRUE(page->SaveToFile(ftXlsFile, workbook));
            ASSERT_TRUE(page->SaveToFile(ftTxtFile, text));
        }
        const struct {
            const char* label;
            std::function<bool(TfrmSingle&)> enter;
        } routes[] = {
            {"paste",
             [&](TfrmSingle& page) {
                 QApplication::clipboard()->setText(good + u"\r\n"_s + bad);
                 return page.PasterFromClipbrd();
             }},
            {"text import",
             [&](TfrmSingle& page) { return page.LoadFromFile(ftTxtFile, text, true); }},
            {"workbook import",
             [&](TfrmSingle& page) { return page.LoadFromFile(ftXlsFile, workbook, true); }},
        };
        for (const auto& route : routes) {
            SCOPED_TRACE(route.label);
            world.execute(u"DELETE FROM PLU"_s);
            const auto page = world.make(poPlu);
            ASSERT_TRUE(page);
            EXPECT_FALSE(route.enter(*page));
            EXPECT_EQ(Status(), ImportFailure(1, 1));
            const QStringList details = GetProgressForm()->Details();
            ASSERT_EQ(details.size(), 1);
            EXPECT_TRUE(details[0].contains(message)) << details[0].toStdString();
            EXPECT_EQ(world.rows(poPlu, {u"id"_s, u"Barcode"_s}), stored);
            EXPECT_TRUE(page->PackData());
            GetProgressForm()->SetStatus(false, QString());
        }
    }
}

// A name that begins with U+FEFF, or holds half a surrogate pair, is the same in the grid
// right after an import, in the grid after a Refresh, in the table and in what is sent.
TEST_F(GridPagesTest, AnImportedNameIsTheSameShownStoredAndSent) {
    const QChar bom(0xFEFF);
    const struct {
        const char* label;
        QString name;
        QString held;    // shown and stored
        QString notice;  // what the pack says of it; empty: nothing
    } cases[] = {
        {"a leading U+FEFF", bom + u"ΚΑΦΕΣ"_s, bom + u"ΚΑΦΕΣ"_s,
         u"Row 1, ccName: \""_s + bom + u"ΚΑΦΕΣ\" was sent as \"?ΚΑΦΕΣ\""_s},
        {"two of them", QString(2, bom) + u"ΤΣΑΪ"_s, QString(2, bom) + u"ΤΣΑΪ"_s,
         u"Row 1, ccName: \""_s + QString(2, bom) + u"ΤΣΑΪ\" was sent as \"??ΤΣΑΪ\""_s},
        {"half a surrogate pair", u"ΓΑΛΑ"_s + QChar(0xD800), u"ΓΑΛΑ?"_s, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        world.execute(u"DELETE FROM PLU"_s);
        const auto page = world.make(poPlu);
        ASSERT_TRUE(page);
        const QString line = u"1\t"_s + c.name + u"\t2.5\t0\t1\t\t1\t1\t0\t0\t0\t0"_s;
        ASSERT_TRUE(page->LoadFromFile(ftTxt, line, true)) << Status().toStdString();
        const TGridView& view = ViewOf(*page);
        const QModelIndex name = view.model()->index(0, view.GridModel()->ColumnOf(u"ccName"_s));
        EXPECT_EQ(name.data().toString(), c.held);
        ASSERT_TRUE(page->RefreshData());
        EXPECT_EQ(name.data().toString(), c.held);
        EXPECT_EQ(world.rows(poPlu, {u"ccName"_s}), QStringList{c.held});
        ASSERT_TRUE(page->PackData());
        EXPECT_EQ(page->LastPackNotices(),
                  c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
    }
}

// ---- the department's fixed rows --------------------------------------------------------------

TEST_F(GridPagesTest, DepartmentDeleteAndClearBlankRowsAndNeverChangeTheirNumber) {
    FillGreekRows(world.module->SQLConn());
    const auto page = world.make(poDepart);
    ASSERT_TRUE(page);
    page->resize(TfrmBase::DesignWidth, TfrmBase::DesignHeight);
    uitest::ShowAndWait(page.get());
    TGridView& view = ViewOf(*page);
    const auto rows = [&] { return world.rows(poDepart, {u"depIdx"_s, u"ccName"_s}); };

    // Rows 1 and 3 selected: the operator says No, then Yes.
    const QItemSelectionModel::SelectionFlags select =
        QItemSelectionModel::Select | QItemSelectionModel::Rows;
    view.setCurrentIndex(view.model()->index(0, 0));
    view.selectionModel()->select(view.model()->index(0, 0), select);
    view.selectionModel()->select(view.model()->index(2, 0), select);
    prompts.expectYesNo(false);
    EXPECT_TRUE(page->DelData());
    EXPECT_EQ(rows(), (QStringList{u"1|ΡΟΦΗΜΑΤΑ"_s, u"2|ΣΦΟΛΙΑΤΑ"_s, u"3|ΑΝΑΨΥΚΤΙΚΑ"_s, u"4|"_s}));
    EXPECT_FALSE(page->Modified());
    prompts.expectYesNo(true);
    EXPECT_TRUE(page->DelData());
    EXPECT_EQ(prompts.asked, QStringList(2, u"yesno: Delete Record?"_s));
    EXPECT_EQ(world.rows(poDepart, DepartmentColumns),
              (QStringList{u"1||0|0|0|0|False|0"_s, u"2|ΣΦΟΛΙΑΤΑ|2|0|1.2|50|False|0"_s,
                           u"3||0|0|0|0|False|0"_s, u"4||0|0|0|0|False|0"_s}));
    EXPECT_TRUE(page->Modified());
    EXPECT_EQ(view.model()->rowCount(), 4);

    // Down on the last row and Enter past the last cell add no row.
    view.setCurrentIndex(view.model()->index(3, 0));
    QTest::keyClick(&view, Qt::Key_Down);
    view.setCurrentIndex(view.model()->index(3, view.model()->columnCount() - 1));
    QTest::keyClick(&view, Qt::Key_Enter);
    EXPECT_EQ(view.model()->rowCount(), 4);
    EXPECT_EQ(DataSetOf(*page).State(), TDataSetState::Browse);

    // A refresh (the data set as stored) clears the changed flag; an empty replacing import
    // blanks every row.
    EXPECT_TRUE(page->RefreshData());
    EXPECT_FALSE(page->Modified());
    EXPECT_TRUE(page->LoadFromFile(ftTxt, u"\r\n"_s, true)) << Status().toStdString();
    EXPECT_EQ(rows(), (QStringList{u"1|"_s, u"2|"_s, u"3|"_s, u"4|"_s}));
    EXPECT_TRUE(page->Modified());
}

// The current row being blank does not stop the delete of the other rows selected.
TEST_F(GridPagesTest, GroupDeleteBlanksTheSelectedRowsWhateverTheCurrentOne) {
    FillGreekRows(world.module->SQLConn());
    const auto page = world.make(poGroup);
    ASSERT_TRUE(page);
    TGridView& view = ViewOf(*page);
    view.setCurrentIndex(view.model()->index(2, 0));  // blank
    view.selectionModel()->select(view.model()->index(0, 0), QItemSelectionModel::Select);
    prompts.expectYesNo(true);
    EXPECT_TRUE(page->DelData());
    EXPECT_EQ(world.rows(poGroup, GroupColumns),
              (QStringList{u"1|"_s, u"2|Γλυκά και αρτοσκευάσματα"_s, u"3|"_s}));
    // Only blank rows selected: nothing to ask.
    view.selectionModel()->select(view.model()->index(0, 0), QItemSelectionModel::Select);
    EXPECT_TRUE(page->DelData());
    EXPECT_EQ(prompts.asked.size(), 1);
}

// A failed blanking shows why and leaves every row as it was.
TEST_F(GridPagesTest, AFailedDeleteOfGroupsChangesNothing) {
    FillGreekRows(world.module->SQLConn());
    world.module->SQLConn().executeScript(
        u"CREATE TRIGGER no_blank BEFORE UPDATE ON ccGroup WHEN NEW.Id = 2 "
        "BEGIN SELECT RAISE(ABORT, 'disk gone'); END;"_s);
    const auto page = world.make(poGroup);
    ASSERT_TRUE(page);
    TGridView& view = ViewOf(*page);
    const auto before = world.rows(poGroup, GroupColumns);
    view.setCurrentIndex(view.model()->index(0, 0));
    view.selectionModel()->select(view.model()->index(1, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    prompts.expectYesNo(true);
    prompts.expectError();
    EXPECT_FALSE(page->DelData());
    ASSERT_EQ(prompts.asked.size(), 2);
    EXPECT_TRUE(prompts.asked[1].startsWith(u"error: Delete Record? Error, "_s))
        << prompts.asked[1].toStdString();
    EXPECT_TRUE(prompts.asked[1].contains(u"disk gone"_s));
    EXPECT_EQ(world.rows(poGroup, GroupColumns), before);
    EXPECT_FALSE(page->Modified());
}

// ---- export and import -----------------------------------------------------------------------

TEST_F(GridPagesTest, PluExportThenImportLeavesTheTableUnchanged) {
    FillGreekRows(world.module->SQLConn());
    const QStringList before = world.rows(poPlu, PluColumns);
    ASSERT_EQ(before.size(), 4);
    for (const TFileType type : {ftXlsFile, ftTxtFile}) {
        SCOPED_TRACE(int(type));
        const auto made = world.make(poPlu);
        ASSERT_TRUE(made);
        TfrmSingle& page = *made;
        const QString file = world.dir.filePath(type == ftXlsFile ? u"plu.xls"_s : u"plu.txt"_s);
        ASSERT_TRUE(page.SaveToFile(type, file)) << Status().toStdString();
        world.execute(u"DELETE FROM PLU"_s);
        ASSERT_TRUE(page.RefreshData());
        ASSERT_TRUE(page.LoadFromFile(type, file, true)) << Status().toStdString();
        EXPECT_EQ(world.rows(poPlu, PluColumns), before);
        // A paste of the same rows over them is refused row by row: the numbers are taken.
        EXPECT_FALSE(page.LoadFromFile(type, file, false));
        EXPECT_EQ(world.rows(poPlu, PluColumns), before);
    }
}

// ---- renderings ------------------------------------------------------------------------------

// As the program shows them: the captions of its own language file.
// The export and import dialogs of the shipped language file offer the workbook and the
// tab-separated text, each entry a description and its pattern.
TEST(ShippedLanguageFile, FilterOffersTheWorkbookAndTheText) {
    const TLangFile shipped(QStringLiteral(KELVOR_LANGUAGE_FILE));
    const QString filter = shipped.ReadString(u"Other"_s, u"Filter_String"_s, QString());
    const QList<TFileFilterEntry> entries = ParseFileFilter(filter);
    ASSERT_EQ(entries.size(), 2) << filter.toStdString();
    EXPECT_EQ(entries[0].Patterns, QStringList{u"*.xls"_s});
    EXPECT_EQ(entries[1].Patterns, QStringList{u"*.txt"_s});
}

TEST_F(GridPagesTest, Renderings) {
    FillGreekRows(world.module->SQLConn());
    TLangFile english(QStringLiteral(KELVOR_LANGUAGE_FILE));
    ASSERT_TRUE(english.SectionExists(u"frmPLU"_s));
    gLangIni = &english;
    const struct {
        TPageOption page;
        const char* name;
    } cases[] = {{poPlu, "plu_page"},
                 {poDepart, "department_page"},
                 {poGroup, "group_page"},
                 {poCustomer, "customer_page"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto page = world.make(c.page);
        ASSERT_TRUE(page);
        page->resize(TfrmBase::DesignWidth, 300);
        uitest::ShowAndWait(page.get());
        ViewOf(*page).setCurrentIndex(ViewOf(*page).model()->index(1, 1));
        QCoreApplication::processEvents();
        uitest::Render(page.get(), QLatin1String(c.name));
    }
    gLangIni = &world.lang;
}

}  // namespace
