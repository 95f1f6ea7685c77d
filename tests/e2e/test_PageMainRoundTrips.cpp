// Every route the main window offers sends the grid tables out and reads them back: export
// and import of a workbook and of a text, Save To and Open From the SD card, UpLoad and
// DownLoad against the register simulator, Save All Data and Open All Data, and copy and
// paste. The tables hold blank rows between filled ones, a PLU without a name, values at
// their bounds and Greek text; what comes back is compared cell by cell, with the records
// each table then packs, and the records the register receives with those of the card. Where
// a route changes a table by its rule, the rule is written into the expected values below.
#include <map>
#include <span>

#include <QAction>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DataSet.h"
#include "EcrSimulator.h"
#include "GridColumns.h"
#include "GridPageSupport.h"
#include "GridTables.h"
#include "GridView.h"
#include "ProgramTest.h"
#include "Schema.h"
#include "ScriptedPrompts.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "dbDm.h"
#include "uGlobal.h"
#include "ufrmMain.h"
#include "ufrmProgress.h"

using namespace Qt::StringLiterals;

namespace {

constexpr TPageOption GridPages[] = {poPlu, poDepart, poGroup, poCustomer};
constexpr TPageOption CardPages[] = {poPlu, poDepart, poGroup};  // what an SD card holds

// The tables of an MRX1 (1000 PLUs, 16 departments, 10 groups, 100 customers): blank rows
// between filled ones on every page, PLU 2 without a name, the largest PLU number, the
// longest names, amounts at their bounds, and Greek text.
const char* const World[] = {
    "DELETE FROM PLU",
    "INSERT INTO PLU (id, ccName, unitPrice, Stock, depIdx, Barcode, groupIdx, TaxID, "
    "changeprice, numinput, noteprint, PrintMode) VALUES "
    "(1, 'ΚΑΦΕΣ ΕΛΛΗΝΙΚΟΣ', 2.5, 120, 1, '5201234567890', 1, 1, 0, 0, 0, 1),"
    "(2, '', 3, 7, 3, '', 3, 2, 1, 0, 0, 1),"
    "(3, 'Τυρόπιτα σπιτική', 9999999.99, -999.999, 16, '5209876543210', 10, 5, 1, 1, 1, 0),"
    "(1000, 'ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧ', 0, 999999.999, 3, '', 3, 1, 0, 0, 0, 0)",
    "UPDATE Department SET ccName = '', taxIdx = 0, unitPrice = 0, unitPrice2 = 0, "
    "limitAmt = 0, Print = 0, PrintMode = 0",
    "UPDATE Department SET ccName = 'ΡΟΦΗΜΑΤΑ', taxIdx = 1, unitPrice = 2.5, limitAmt = 100, "
    "Print = 1, PrintMode = 1 WHERE depIdx = 1",
    "UPDATE Department SET ccName = 'ΑΝΑΨΥΚΤΙΚΑ', taxIdx = 5, unitPrice2 = 1.2, "
    "limitAmt = 9999999.99 WHERE depIdx = 3",
    "UPDATE Department SET ccName = 'ΤΕΛΕΥΤΑΙΟ ΤΜΗΜΑ 16', taxIdx = 2, unitPrice = 0.01, "
    "limitAmt = 0.01 WHERE depIdx = 16",
    "UPDATE ccGroup SET GroupName = ''",
    "UPDATE ccGroup SET GroupName = 'ΚΑΦΕΔΕΣ' WHERE Id = 1",
    "UPDATE ccGroup SET GroupName = 'ΠΟΤΑ' WHERE Id = 3",
    "UPDATE ccGroup SET GroupName = 'Γλυκά και αρτοσκευάσματα της ημέρας 10' WHERE Id = 10",
    "DELETE FROM Customer",
    "INSERT INTO Customer (CustomerID, CustomerName, VatNum, CompanyName, ProfessionName, "
    "Address, Town, TaxOffice, Telephone, CheckFlag) VALUES "
    "('1', 'ΝΙΚΟΣ', '123456789', 'ΑΦΟΙ ΠΑΠΑΔΟΠΟΥΛΟΙ ΟΕ', 'ΚΑΦΕΤΕΡΙΑ', 'Ερμού 12', 'ΑΘΗΝΑ', "
    "'Α΄ ΑΘΗΝΩΝ', '2101234567', 0),"
    "('2', '', '', '', '', '', '', '', '', 0),"
    "('3', 'ΣΟΦΙΑ', '', 'ΑΡΤΟΠΟΙΕΙΟ ΖΑΧΑΡΟΠΛΑΣΤΕΙΟ Η ΚΑΛΗ ΣΟΦΙΑ Ε', '', '', '', '', '', 1)",
};

// How the register and the card carry PLU 2, which has no name: as an empty record, so it
// does not come back from them (the operator is told when it goes out).
const QString NamelessPlu = u"2|"_s;
const QString NamelessNotice =
    u"PLU, Row 2 has no name: it was sent as an empty record, its other values were not"_s;

class MainRoundTripsTest : public uitest::ProgramTest {
public:
    void TearDown() override {
        uitest::CloseProgramWindow(window);
        ProgramTest::TearDown();
        sim.reset();
    }

    // An MRX1 simulator and the program's window over the MRX1 template, holding the world.
    void start() {
        TEcrSimOptions options;
        options.identity.model = 1;
        sim = std::make_unique<TEcrSimulator>(options);
        QString error;
        ASSERT_TRUE(sim->startTcp(0, &error)) << error.toStdString();
        startEngine(uitest::SimulatorSettings(sim->tcpPort(), mtMRX1));
        window = uitest::OpenProgramWindow();
        ASSERT_TRUE(action("actUpLoad")->isEnabled());
        fillWorld();
        world = snapshot();
        everything = storedRows();
        worldRecords = records();
        ASSERT_EQ(worldRecords[poPlu].mid(PLURecordLength, PLURecordLength),
                  QByteArray(PLURecordLength, '\0'))
            << "PLU 2 goes out as an empty record";
        const TSnapshot::size_type sizes[] = {4, 16, 10, 3};
        for (size_t i = 0; i < std::size(GridPages); ++i)
            ASSERT_EQ(size_t(world[GridPages[i]].size()), sizes[i]);
        ASSERT_EQ(world[poGroup].mid(0, 3), (QStringList{u"1|ΚΑΦΕΔΕΣ"_s, u"2|"_s, u"3|ΠΟΤΑ"_s}));
        ASSERT_EQ(world[poCustomer][1], u"|||||||"_s);
    }

    QAction* action(const char* name) const { return window->Action(QString::fromLatin1(name)); }
    void run(const char* name) const { action(name)->trigger(); }
    TfrmBase& page(TPageOption option) const { return *window->Page(option); }

    // The world in the working copy, shown by the pages as unchanged.
    void fillWorld() const {
        for (const char* sql : World) dm->Execute(QString::fromUtf8(sql));
        showAgain();
    }
    void showAgain() const {
        for (const TPageOption p : GridPages) {
            ASSERT_TRUE(page(p).RefreshData());
            page(p).SetModified(false);
        }
    }
    // Another table in the working copy, so that what comes back is seen to come back.
    void clearTables(std::span<const TPageOption> pages) const {
        for (const TPageOption p : pages)
            if (p == poDepart)
                dm->Execute(
                    u"UPDATE Department SET ccName = 'X', taxIdx = 1, unitPrice = 1, "
                    u"unitPrice2 = 0, limitAmt = 0, Print = 0, PrintMode = 0"_s);
            else if (p == poGroup)
                dm->Execute(u"UPDATE ccGroup SET GroupName = 'X'"_s);
            else
                dm->Execute(u"DELETE FROM "_s + QuotedName(TableName(p)));
        showAgain();
    }

    // A table as its page shows it and the register numbers it, in the page's order: the
    // number of a department or group row, then the grid's columns; an empty text and no
    // value read alike (as the grid and the register show them).
    static QStringList rowsOf(TPageOption table) {
        QStringList columns;
        for (const TGridColumn& c : AllGridTableColumns(table))
            if (c.Numbering == TRowNumber::OnUnpack) columns.prepend(QLatin1String(c.DbColumn));
        for (const TGridColumn& c : GridColumns(table)) columns << QLatin1String(c.DbColumn);
        QStringList out;
        for (const QList<Value>& row : dm->Query(u"SELECT "_s + QuotedNames(columns) + u" FROM "_s +
                                                 QuotedName(TableName(table)) + u" ORDER BY "_s +
                                                 QString::fromLatin1(GridTable(table).OrderBy))) {
            QStringList cells;
            for (const Value& v : row) cells << v.toText();
            out << cells.join(u'|');
        }
        return out;
    }
    using TSnapshot = std::map<TPageOption, QStringList>;
    static TSnapshot snapshot() {
        TSnapshot tables;
        for (const TPageOption p : GridPages) tables[p] = rowsOf(p);
        return tables;
    }
    // Every stored column but the key, of every grid table.
    static QStringList storedRows() {
        QStringList out;
        for (const TPageOption table : GridPages) {
            QStringList columns;
            for (const TGridColumn& c : AllGridTableColumns(table))
                if (QLatin1String(c.DbColumn) != TableKey(table))
                    columns << QLatin1String(c.DbColumn);
            for (const QList<Value>& row :
                 dm->Query(u"SELECT "_s + QuotedNames(columns) + u" FROM "_s +
                           QuotedName(TableName(table)) + u" ORDER BY "_s +
                           QuotedName(TableKey(table)))) {
                QStringList cells{TableName(table)};
                for (const Value& v : row) cells << (v.isNull() ? u"-"_s : v.toText());
                out << cells.join(u'|');
            }
        }
        return out;
    }
    // The records each page packs for the register and the card.
    using TRecords = std::map<TPageOption, QByteArray>;
    TRecords records() const {
        TRecords out;
        for (const TPageOption p : GridPages) {
            EXPECT_TRUE(page(p).PackData());
            out[p] = page(p).Memory();
        }
        return out;
    }
    // The world's records without those of the rows the register and the card do not carry:
    // the empty record of the nameless PLU, the second.
    TRecords recordsAsCarried() const {
        TRecords out = worldRecords;
        out[poPlu].remove(PLURecordLength, PLURecordLength);
        return out;
    }
    // The world's records as export and paste bring them back: they carry the grid's
    // columns, and a customer's check flag, which only the register sets (the first four
    // bytes of its record), is not among them: ΣΟΦΙΑ's comes back 0.
    TRecords recordsOfTheGrid() const {
        TRecords out = worldRecords;
        out[poCustomer].replace(2 * CustomerRecordLength, 4, QByteArray(4, '\0'));
        return out;
    }
    // The world without the rows the register and the card do not carry.
    TSnapshot worldAsCarried() const {
        TSnapshot tables = world;
        tables[poPlu].removeIf([](const QString& row) { return row.startsWith(NamelessPlu); });
        return tables;
    }
    void expectTables(const TSnapshot& expected, std::span<const TPageOption> pages) const {
        for (const TPageOption p : pages) {
            SCOPED_TRACE(TableName(p).toStdString());
            EXPECT_EQ(rowsOf(p), expected.at(p));
            EXPECT_EQ(gridtest::DataSetOf(page(p)).RecordCount(), expected.at(p).size())
                << "the page shows the rows stored";
        }
    }
    QString status() const {
        return GetProgressForm()->isVisible() ? GetProgressForm()->Details().join(u'\n')
                                              : QString();
    }

    ScriptedPrompts prompts;
    std::unique_ptr<TEcrSimulator> sim;
    std::unique_ptr<TfrmMain> window;
    TSnapshot world;
    QStringList everything;
    TRecords worldRecords;
};

// ---- export and import ----

TEST_F(MainRoundTripsTest, ExportThenImportBringsEveryTableBackInPlace) {
    start();
    QTemporaryDir files;
    for (const char* extension : {".xls", ".txt"})
        for (const TPageOption p : GridPages) {
            SCOPED_TRACE(testing::Message() << TableName(p).toStdString() << extension);
            uitest::ShowTablePage(*window, p);
            const QString file = files.filePath(TableName(p) + QLatin1String(extension));
            prompts.expectSaveFile(file);
            run("actExport");
            const TPageOption one[] = {p};
            clearTables(one);
            prompts.expectOpenFile(file);
            run("actImport");
            EXPECT_FALSE(GetProgressForm()->isVisible()) << status().toStdString();
            ASSERT_TRUE(page(p).SaveData());
            expectTables(world, one);
            EXPECT_EQ(records().at(p), recordsOfTheGrid().at(p));
        }
    EXPECT_EQ(prompts.pending(), 0);
}

// ---- copy and paste ----

// The rows copied from the grid and pasted into the emptied table, from its first row: on
// the department and group pages that row is selected, the PLU and customer pages show only
// their new row.
TEST_F(MainRoundTripsTest, CopyThenPasteBringsEveryTableBackInPlace) {
    start();
    for (const TPageOption p : GridPages) {
        SCOPED_TRACE(TableName(p).toStdString());
        uitest::ShowTablePage(*window, p);
        TGridView& view = gridtest::ViewOf(page(p));
        view.selectAll();
        ASSERT_TRUE(page(p).CopyToClipbrd());
        const TPageOption one[] = {p};
        clearTables(one);
        view.setCurrentIndex(view.model()->index(0, 0));
        EXPECT_TRUE(page(p).PasterFromClipbrd()) << status().toStdString();
        ASSERT_TRUE(page(p).SaveData());
        expectTables(world, one);
        EXPECT_EQ(records().at(p), recordsOfTheGrid().at(p));
    }
}

// ---- the SD card ----

TEST_F(MainRoundTripsTest, SaveToThenOpenFromBringsTheCardTablesBack) {
    start();
    QTemporaryDir card;
    const testsupport::ScopedEnv roots("KELVOR_REMOVABLE_ROOTS", card.path().toLocal8Bit());
    run("actSaveToSD");
    ASSERT_EQ(GetProgressForm()->WorkStatus(), wsRight) << status().toStdString();
    EXPECT_EQ(GetProgressForm()->Details(), QStringList{NamelessNotice});
    GetProgressForm()->hide();

    clearTables(CardPages);
    run("actFromSD");
    EXPECT_FALSE(GetProgressForm()->isVisible()) << status().toStdString();
    expectTables(worldAsCarried(), CardPages);
    EXPECT_EQ(rowsOf(poCustomer), world.at(poCustomer)) << "the card holds no customers";
    EXPECT_EQ(records(), recordsAsCarried());
    EXPECT_EQ(prompts.pending(), 0);
}

// ---- the register ----

// The register's records are those of the card, except that it keeps an empty record as an
// empty slot of 0xFF; a download brings every slot of the customer table, an empty one as a
// blank customer.
TEST_F(MainRoundTripsTest, UpLoadThenDownLoadBringsEveryTableBackAndSendsTheCardsRecords) {
    start();
    uitest::CheckOnlyTables(*window, {GridPages[0], GridPages[1], GridPages[2], GridPages[3]});
    run("actUpLoad");
    ASSERT_EQ(GetProgressForm()->WorkStatus(), wsRight) << status().toStdString();
    EXPECT_EQ(GetProgressForm()->Details(), QStringList{NamelessNotice});
    GetProgressForm()->hide();

    QTemporaryDir card;
    const testsupport::ScopedEnv roots("KELVOR_REMOVABLE_ROOTS", card.path().toLocal8Bit());
    run("actSaveToSD");
    GetProgressForm()->hide();
    TMemories blocks;
    QString error;
    ASSERT_TRUE(dm->ReadSDCard(SDCardFileName(card.path()), blocks, &error)) << error.toStdString();
    const struct {
        TMemoryType block;
        int table;
    } carried[] = {{mtPLU, 0x05}, {mtDep, 0x06}, {mtGroup, 0x07}};
    for (const auto& c : carried) {
        SCOPED_TRACE(c.table);
        const int length = sim->recordLength(c.table);
        QByteArray expected = blocks[c.block];
        for (qsizetype at = 0; at < expected.size(); at += length)
            if (expected.mid(at, length) == QByteArray(length, '\0'))
                expected.replace(at, length, QByteArray(length, '\xFF'));
        EXPECT_EQ(sim->table(c.table).left(expected.size()), expected);
    }

    clearTables(GridPages);
    run("actDownLoad");
    EXPECT_FALSE(GetProgressForm()->isVisible()) << status().toStdString();
    TSnapshot expected = worldAsCarried();
    TRecords sent = recordsAsCarried();
    while (expected[poCustomer].size() < sim->slotCount(0x1E)) {
        expected[poCustomer] << u"|||||||"_s;
        sent[poCustomer] += QByteArray(CustomerRecordLength, '\0');
    }
    expectTables(expected, GridPages);
    EXPECT_EQ(records(), sent);
    EXPECT_EQ(dm->Query(u"SELECT CheckFlag FROM Customer ORDER BY ID LIMIT 3"_s),
              (QList<QList<Value>>{{Value(0)}, {Value(0)}, {Value(1)}}))
        << "the register's flags come back";
    EXPECT_EQ(prompts.pending(), 0);
}

// ---- the whole-data file ----

TEST_F(MainRoundTripsTest, SaveAllDataThenOpenAllDataBringsEveryStoredCellBack) {
    start();
    QTemporaryDir files;
    const QString saved = files.filePath(u"shop.Qendal"_s);
    prompts.expectSaveFile(saved);
    run("actSaveAllData");
    clearTables(GridPages);
    prompts.expectOpenFile(saved);
    run("actOpenAllData");
    EXPECT_EQ(prompts.pending(), 0);
    EXPECT_EQ(storedRows(), everything);
    expectTables(world, GridPages);
    EXPECT_EQ(records(), worldRecords);
}

}  // namespace
