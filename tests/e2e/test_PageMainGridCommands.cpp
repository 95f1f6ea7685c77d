// The main window's commands over the program's own grid pages (PLU, department, group,
// customer): DownLoad and UpLoad against the register simulator over loopback TCP, a full
// PLU table of the largest register, export and import, and the whole-data file.
#include <utility>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QRadioButton>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "DBManager.h"
#include "DataSet.h"
#include "EcrSimulator.h"
#include "FakeDetectSettings.h"
#include "GridColumns.h"
#include "GridPageSupport.h"
#include "GridView.h"
#include "IniConfig.h"
#include "ProgramTest.h"
#include "Schema.h"
#include "ScriptedPrompts.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "dbDm.h"
#include "uDeviceTransfer.h"
#include "uGlobal.h"
#include "uLangStrings.h"
#include "ufrmMachineType.h"
#include "ufrmMain.h"
#include "ufrmProgress.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int ProbeWait = 5000;  // the connector's default reply wait

// A grid table (its page and tree node) and its register commands.
struct TGridCase {
    TPageOption table;
    quint16 up, down;
};

const TGridCase GridCases[] = {
    {poPlu, 0xA005, 0x6005},
    {poDepart, 0xA006, 0x6006},
    {poGroup, 0xA007, 0x6007},
    {poCustomer, 0xA01E, 0x601E},
};

using uitest::RequestText;

class MainGridCommandsTest : public uitest::ProgramTest {
public:
    void TearDown() override {
        uitest::CloseProgramWindow(window);
        ProgramTest::TearDown();
        sim.reset();
    }

    // The simulator as a register of the model, the engine over fresh folders with the
    // settings pointing at it and the same machine type, and the program's window shown.
    void start(quint8 model, TMachineType type) {
        TEcrSimOptions options;
        options.identity.model = model;
        sim = std::make_unique<TEcrSimulator>(options);
        QString error;
        ASSERT_TRUE(sim->startTcp(0, &error)) << error.toStdString();
        startEngine(uitest::SimulatorSettings(sim->tcpPort(), type));
        openWindow();
    }
    // The program's window as it starts: the template of the configured machine type, every
    // table ticked, the PLU page shown; the register seen.
    void openWindow() {
        window = uitest::OpenProgramWindow();
        ASSERT_TRUE(action("actUpLoad")->isEnabled());
        sim->clearTranscript();
    }

    QAction* action(const char* name) const { return window->Action(QString::fromLatin1(name)); }
    void run(const char* name) const { action(name)->trigger(); }
    void checkOnly(TPageOption option) const { uitest::CheckOnlyTables(*window, {option}); }
    // An MRX1 with the Greek rows in every grid table, the PLU page shown.
    void startOnGreekPlus() {
        start(1, mtMRX1);
        fillGreekRows();
        showPage(poPlu);
    }
    void showPage(TPageOption option) const { uitest::ShowTablePage(*window, option); }
    // The requests as "command block length time-out".
    QStringList requests() const { return uitest::RequestTexts(sim->transcript()); }
    // Checks a download's requests: the probe, then blocks 0, 1, ... of the command, each
    // with the reply wait of a download, the last answered empty. Gives the bytes received.
    qsizetype downloaded(int command) const {
        const QList<TEcrTranscriptEntry> entries = sim->transcript();
        if (entries.size() < 2) {
            ADD_FAILURE() << "no download";
            return 0;
        }
        EXPECT_EQ(requests().value(0), RequestText(EcrInfoCommand, 0, 0, ProbeWait));
        qsizetype received = 0;
        for (int i = 1; i < entries.size(); ++i) {
            const TEcrTranscriptEntry& e = entries[i];
            EXPECT_EQ(RequestText(e.command, e.parameter, e.dataLength, e.timeoutMs),
                      RequestText(command, i - 1, 0, TfrmBase::DownLoadTimeOut));
            received += e.replyLength;
        }
        EXPECT_EQ(entries.last().replyLength, 0);
        return received;
    }
    // The stored rows of the table in key order, each row's values joined by '|': every
    // column but the key (null as "-"), or the grid's columns only, as a workbook holds them
    // (an empty cell is read back as null, so null as "").
    static QStringList rows(TPageOption table, bool gridColumnsOnly = false) {
        QStringList columns;
        for (const TGridColumn& c : AllGridTableColumns(table))
            if (gridColumnsOnly ? c.InGrid() : QLatin1String(c.DbColumn) != TableKey(table))
                columns << QLatin1String(c.DbColumn);
        QStringList out;
        for (const QList<Value>& row : dm->Query(u"SELECT "_s + QuotedNames(columns) + u" FROM "_s +
                                                 QuotedName(TableName(table)) + u" ORDER BY "_s +
                                                 QuotedName(TableKey(table)))) {
            QStringList cells;
            for (const Value& v : row)
                cells << (!v.isNull() ? v.toText() : gridColumnsOnly ? QString() : u"-"_s);
            out << cells.join(u'|');
        }
        return out;
    }
    // Empties the table (blank rows where the table has a row per slot) and shows it so.
    void clearTable(const TGridCase& c) const {
        if (c.table == poDepart)
            dm->Execute(
                u"UPDATE Department SET ccName = '', taxIdx = 0, unitPrice = 0, "
                u"limitAmt = 0"_s);
        else if (c.table == poGroup)
            dm->Execute(u"UPDATE ccGroup SET GroupName = ''"_s);
        else
            dm->Execute(u"DELETE FROM "_s + QuotedName(TableName(c.table)));
        ASSERT_TRUE(window->Page(c.table)->RefreshData());
        window->Page(c.table)->SetModified(false);
    }
    // The Greek rows in every grid table, shown by the pages. The register knows no null:
    // a barcode goes as a text, empty or not.
    void fillGreekRows() const {
        gridtest::FillGreekRows(dm->SQLConn());
        dm->Execute(u"UPDATE PLU SET Barcode = '' WHERE Barcode IS NULL"_s);
        for (const TGridCase& c : GridCases) ASSERT_TRUE(window->Page(c.table)->RefreshData());
    }

    // Types PLU 7 "BREAD" into the PLU page's new row as a user does, Enter after each
    // cell (the cursor stays in the row): the row is being inserted, nothing of it stored.
    void typeNewPlu() const {
        showPage(poPlu);
        TGridView& view = gridtest::ViewOf(*window->Page(poPlu));
        const TDataSet& plu = gridtest::DataSetOf(*window->Page(poPlu));
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        view.setFocus();
        view.setCurrentIndex(view.model()->index(plu.CurrentRow(), 0));
        // Number, name, price, stock, department, no barcode, group.
        for (const QString& text :
             {u"7"_s, u"BREAD"_s, u"2"_s, u"5"_s, u"1"_s, QString(), u"1"_s}) {
            for (const QChar c : text)
                QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(c.unicode()),
                                    QString(c), Qt::NoModifier);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        }
        ASSERT_EQ(plu.State(), TDataSetState::Insert);
    }

    // Types the text into a cell of the page's current row and leaves the cell with Enter.
    void typeCell(TPageOption table, int column, const QString& text) const {
        TGridView& view = gridtest::ViewOf(*window->Page(table));
        const TDataSet& set = gridtest::DataSetOf(*window->Page(table));
        view.setFocus();
        view.setCurrentIndex(view.model()->index(set.CurrentRow(), column));
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(c.unicode()),
                                QString(c), Qt::NoModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    }
    // Shows the page and opens the grid's new row below the last one, as Down does there (an
    // empty table shows it already).
    void openNewRow(TPageOption table) const {
        showPage(table);
        window->activateWindow();  // after the progress window
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        TGridView& view = gridtest::ViewOf(*window->Page(table));
        const TDataSet& set = gridtest::DataSetOf(*window->Page(table));
        view.setFocus();
        view.setCurrentIndex(view.model()->index(set.RowCount() - 1, 0));
        if (!set.NewRowUntouched()) QTest::keyClick(&view, Qt::Key_Down);
        ASSERT_TRUE(set.NewRowUntouched());
    }
    // Pastes the text by the page's Paste action (its popup's item).
    void paste(TPageOption table, const QString& text) const {
        QApplication::clipboard()->setText(text);
        auto* action = window->Page(table)->findChild<QAction*>(u"actPaste"_s);
        ASSERT_TRUE(action);
        action->trigger();
    }
    // Sets the groups' names, keeps the first `count` groups and shows them so.
    void setGroups(int count) const {
        dm->Execute(u"UPDATE ccGroup SET GroupName = 'ΟΜΑΔΑ ' || Id"_s);
        dm->Execute(u"DELETE FROM ccGroup WHERE NOT Id BETWEEN 1 AND ?"_s, {Value(count)});
        ASSERT_TRUE(window->Page(poGroup)->RefreshData());
        window->Page(poGroup)->SetModified(false);
    }

    ScriptedPrompts prompts;
    std::unique_ptr<TEcrSimulator> sim;
    std::unique_ptr<TfrmMain> window;
};

TEST_F(MainGridCommandsTest, EachGridTableGoesUpAndComesDownByTheCommands) {
    const struct {
        TGridCase grid;
        QList<int> blocks;  // the upload's block sizes
    } cases[] = {
        {GridCases[0], {4 * 62}},
        {GridCases[1], {9 * 56, 7 * 56}},
        {GridCases[2], {10 * 38}},
        {GridCases[3], {245, 245}},
    };
    start(1, mtMRX1);
    fillGreekRows();
    for (const auto& c : cases) {
        SCOPED_TRACE(TableName(c.grid.table).toStdString());
        const QStringList before = rows(c.grid.table);
        checkOnly(c.grid.table);
        sim->clearTranscript();
        run("actUpLoad");
        QStringList expected = {RequestText(EcrInfoCommand, 0, 0, ProbeWait)};
        for (int b = 0; b < c.blocks.size(); ++b)
            expected << RequestText(c.grid.up, b, c.blocks[b],
                                    b == 0 ? FirstBlockTimeOut : NextBlockTimeOut);
        EXPECT_EQ(requests(), expected);
        EXPECT_FALSE(GetProgressForm()->isVisible());

        // Another data set in the working copy: the download brings the register's back.
        clearTable(c.grid);
        sim->clearTranscript();
        run("actDownLoad");
        EXPECT_GT(downloaded(c.grid.down), 0);
        const QStringList after = rows(c.grid.table);
        EXPECT_EQ(after.mid(0, before.size()), before);
        EXPECT_FALSE(window->Page(c.grid.table)->Modified()) << "the rows are the register's";
        EXPECT_FALSE(GetProgressForm()->isVisible());
    }
    EXPECT_EQ(prompts.pending(), 0);
}

// Texts the register cannot print go out with "?" in their place; once the upload is done
// the progress window stays with every row and column that changed and what it became.
TEST_F(MainGridCommandsTest, TextsSentWithQuestionMarksAreListedAfterTheUpload) {
    start(1, mtMRX1);
    fillGreekRows();
    dm->Execute(u"UPDATE PLU SET ccName = 'Café crème' WHERE id = (SELECT MIN(id) FROM PLU)"_s);
    dm->Execute(
        u"UPDATE Customer SET Town = 'Zürich' WHERE ID = (SELECT MIN(ID) "
        u"FROM Customer)"_s);
    for (const TPageOption page : {poPlu, poCustomer})
        ASSERT_TRUE(window->Page(page)->RefreshData());
    uitest::CheckOnlyTables(*window, {poPlu, poCustomer});
    run("actUpLoad");
    TfrmProgress* progress = GetProgressForm();
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->WorkStatus(), wsRight);
    // The work has ended: nothing is left to cancel.
    EXPECT_EQ(progress->findChild<QPushButton*>(u"btnCancel"_s)->text(), u"Close"_s);
    EXPECT_EQ(progress->Details(),
              (QStringList{u"PLU, Row 1, ccName: \"Café crème\" was sent as \"Caf? cr?me\""_s,
                           u"Customer, Row 1, Town: \"Zürich\" was sent as \"Z?rich\""_s}));
    // The upload itself went on: the register holds the name with its question marks.
    EXPECT_TRUE(sim->table(0x05).contains("Caf? cr?me"));
    uitest::Render(progress, u"progress-sent-as"_s);

    // A later table that fails keeps its error on the window, and the list stays below it:
    // the PLUs went with their question marks before the register refused the departments.
    TEcrFault refusal;
    QString error;
    ASSERT_TRUE(ParseFaultLine(u"refuse cmd=0xA006 status=3 text=Memory full"_s, &refusal, &error))
        << error.toStdString();
    sim->addFault(refusal);
    uitest::CheckOnlyTables(*window, {poPlu, poDepart});
    run("actUpLoad");
    sim->clearFaults();
    EXPECT_EQ(progress->WorkStatus(), wsError);
    // What the register holds of the refused table comes first, then the list.
    EXPECT_EQ(progress->Details(),
              (QStringList{u"Department was being sent when the upload stopped"_s,
                           u"the register holds the new data in its first 0 of 2 blocks"_s,
                           u"the rest of that table is not the PC's data"_s, u"send it again."_s,
                           u"PLU, Row 1, ccName: \"Café crème\" was sent as \"Caf? cr?me\""_s}));

    // The next command lays the window out afresh.
    uitest::CheckOnlyTables(*window, {poDepart});
    run("actUpLoad");
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(progress->Details().isEmpty());
    EXPECT_EQ(prompts.pending(), 0);
}

TEST_F(MainGridCommandsTest, TenThousandPlusGoUpAndComeBackEqual) {
    start(5, mtMRX5);
    dm->Execute(
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
        u"INSERT INTO PLU (id, ccName, unitPrice, Stock, depIdx, Barcode, groupIdx, TaxID, "
        u"changeprice, numinput, noteprint, PrintMode) "
        u"SELECT i, 'ΕΙΔΟΣ ' || i, (i % 997) * 0.25, i % 50, 1 + i % 99, "
        u"printf('520%010d', i), 1 + i % 50, 1 + i % 5, i % 2, 0, 0, 1 FROM n"_s);
    const TGridCase& plu = GridCases[0];
    ASSERT_TRUE(window->Page(poPlu)->RefreshData());
    const QStringList before = rows(poPlu);
    ASSERT_EQ(before.size(), 10000);
    checkOnly(poPlu);
    run("actUpLoad");
    const QStringList sent = requests();
    ASSERT_EQ(sent.size(), 1 + 1250);  // the probe, then 8 records of 62 bytes a block
    EXPECT_EQ(sent[1], RequestText(plu.up, 0, 496, FirstBlockTimeOut));
    EXPECT_EQ(sent.last(), RequestText(plu.up, 1249, 496, NextBlockTimeOut));
    EXPECT_FALSE(GetProgressForm()->isVisible());

    clearTable(plu);
    sim->clearTranscript();
    run("actDownLoad");
    EXPECT_EQ(downloaded(plu.down), 10000 * 62);
    EXPECT_EQ(rows(poPlu), before);
    EXPECT_FALSE(GetProgressForm()->isVisible());
    EXPECT_EQ(prompts.pending(), 0);
}

TEST_F(MainGridCommandsTest, EachGridTableIsExportedAndImportedEqual) {
    start(1, mtMRX1);
    fillGreekRows();
    QTemporaryDir files;
    for (const TGridCase& c : GridCases) {
        SCOPED_TRACE(TableName(c.table).toStdString());
        showPage(c.table);
        const QStringList before = rows(c.table, true);
        const QString workbook = files.filePath(TableName(c.table) + u".xls"_s);
        prompts.expectSaveFile(workbook);
        run("actExport");
        ASSERT_TRUE(QFileInfo::exists(workbook));
        clearTable(c);
        ASSERT_NE(rows(c.table, true), before);
        prompts.expectOpenFile(workbook);
        run("actImport");
        EXPECT_EQ(prompts.pending(), 0);
        ASSERT_TRUE(window->Page(c.table)->SaveData());
        EXPECT_EQ(rows(c.table, true), before);
    }
}

// The filter the program ships in place of the tests' own, for the object's life.
struct TShippedFilter {
    const QString Text = u"Excel Files(*.xls)|*.xls|Text Files(*.txt)|*.txt"_s;
    const QString Old = std::exchange(Filter_String, Text);
    ~TShippedFilter() { Filter_String = Old; }
    TShippedFilter() = default;
    TShippedFilter(const TShippedFilter&) = delete;
    TShippedFilter& operator=(const TShippedFilter&) = delete;
};

// The filter entry the operator chose decides the file's type and the extension of a name
// given without one; a name keeps its own extension, whose .xls or .txt wins. The next
// question starts in the folder of the last file of its kind.
TEST_F(MainGridCommandsTest, ExportAndImportFollowTheChosenFilterEntryAndKeepTheName) {
    const TShippedFilter filter;
    startOnGreekPlus();
    const QStringList before = rows(poPlu, true);
    QTemporaryDir files;
    const struct {
        const char* chosen;
        int entry;
        const char* written;
        bool workbook;
        int importEntry;
    } cases[] = {
        {"plu", 2, "plu.txt", false, 1},
        {"plu-book", 1, "plu-book.xls", true, 2},
        {"plu-text.txt", 1, "plu-text.txt", false, 1},
        {"plu-sheet.xls", 2, "plu-sheet.xls", true, 2},
        {"plu.tsv", 2, "plu.tsv", false, 2},  // no extension of the filter: the entry decides
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        const QString chosen = files.filePath(QString::fromLatin1(c.chosen));
        const QString written = files.filePath(QString::fromLatin1(c.written));
        prompts.expectSaveFile(chosen, c.entry);
        run("actExport");
        ASSERT_TRUE(QFileInfo::exists(written));
        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.read(3) == "\xEF\xBB\xBF", !c.workbook)
            << "a text export starts with its mark";
        EXPECT_EQ(prompts.lastFileQuestion.Filter, filter.Text);

        clearTable(GridCases[0]);
        // .xls and .txt say what the file holds, whatever entry is selected.
        prompts.expectOpenFile(written, c.importEntry);
        run("actImport");
        EXPECT_EQ(prompts.lastFileQuestion.Folder, files.path()) << "the folder last used";
        ASSERT_TRUE(window->Page(poPlu)->SaveData());
        EXPECT_EQ(rows(poPlu, true), before);
        EXPECT_FALSE(GetProgressForm()->isVisible());
    }
    EXPECT_EQ(prompts.pending(), 0);
}

// A name given without its extension becomes another file's name: when that one exists, the
// operator is asked before it is replaced (the file dialog asked about the name typed only).
TEST_F(MainGridCommandsTest, ExportAsksBeforeReplacingTheFileItsExtensionNames) {
    const TShippedFilter filter;
    startOnGreekPlus();
    QTemporaryDir files;
    const QString chosen = files.filePath(u"prices"_s);
    const QString written = files.filePath(u"prices.txt"_s);
    const QByteArray old = "kept\n";
    testsupport::writeFile(written, old);
    const auto content = [&] {
        QFile file(written);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    prompts.expectSaveFile(chosen, 2);
    prompts.expectYesNo(false);
    run("actExport");
    EXPECT_EQ(content(), old) << "No keeps the file";
    EXPECT_TRUE(prompts.asked.last().contains(QDir::toNativeSeparators(written)));

    prompts.expectSaveFile(chosen, 2);
    prompts.expectYesNo(true);
    run("actExport");
    EXPECT_TRUE(content().startsWith("\xEF\xBB\xBF")) << "Yes replaces it";
    EXPECT_EQ(prompts.pending(), 0);
}

TEST_F(MainGridCommandsTest, WholeDataRoundTripKeepsTheGreekRowsOfEveryGridTable) {
    start(1, mtMRX1);
    fillGreekRows();
    QStringList before;
    for (const TGridCase& c : GridCases) before << rows(c.table);
    QTemporaryDir files;
    const QString saved = files.filePath(u"shop.Qendal"_s);
    prompts.expectSaveFile(saved);
    run("actSaveAllData");
    ASSERT_TRUE(QFileInfo::exists(saved));

    for (const TGridCase& c : GridCases) clearTable(c);
    prompts.expectOpenFile(saved);
    run("actOpenAllData");
    EXPECT_EQ(prompts.pending(), 0);
    QStringList after;
    for (const TGridCase& c : GridCases) {
        after << rows(c.table);
        EXPECT_EQ(gridtest::DataSetOf(*window->Page(c.table)).RecordCount(),
                  dm->Query(u"SELECT COUNT(*) FROM "_s + QuotedName(TableName(c.table)))
                      .value(0)
                      .value(0)
                      .toText()
                      .toInt())
            << "the page shows the file's rows";
    }
    EXPECT_EQ(after, before);
    EXPECT_TRUE(after.join(u'\n').contains(u"Γλυκά και αρτοσκευάσματα"_s));
}

// The requests of a command, by their command word ("a005" for the PLU upload).
bool anyRequestOf(const QStringList& requests, const char* command) {
    return std::any_of(requests.cbegin(), requests.cend(), [command](const QString& r) {
        return r.startsWith(QLatin1String(command) + u' ');
    });
}

// The status bar's summary without its time, which must end it as " (HH:mm)".
QString summaryWithoutTime(const TfrmMain& window) {
    const QString text = window.SummaryText();
    static const QRegularExpression time(u" \\(\\d\\d:\\d\\d\\)$"_s);
    const QRegularExpressionMatch at = time.match(text);
    EXPECT_TRUE(at.hasMatch()) << text.toStdString();
    return at.hasMatch() ? text.left(at.capturedStart()) : text;
}

// Every command that ends well says in the status bar what it did: the command, each table
// with its records, the file. An empty table that an upload sends nothing of says that the
// register keeps its own.
TEST_F(MainGridCommandsTest, EachCommandSaysInTheStatusBarWhatItDid) {
    start(1, mtMRX1);
    fillGreekRows();
    clearTable(GridCases[3]);  // no customers
    showPage(poPlu);
    // The records with a name: the department and group tables hold blank rows besides.
    const QString plus = u"PLU 4"_s, departments = u"Department 3"_s, groups = u"Group 2"_s;
    QTemporaryDir files, card;
    const testsupport::ScopedEnv roots("KELVOR_REMOVABLE_ROOTS", card.path().toLocal8Bit());
    const QString workbook = files.filePath(u"plu.xls"_s);
    const QString data = files.filePath(u"shop.Qendal"_s);
    const QString cardFile = SDCardFileName(card.path());
    const QString wholeData = plus + u", "_s + departments + u", "_s + groups +
                              u", Customer 0, Logo, 17 parameter tables"_s;
    const QString sdTables =
        plus + u", "_s + departments + u", "_s + groups + u", 17 parameter tables"_s;
    enum Dialog { NoDialog, SaveDialog, OpenDialog };
    const struct {
        const char* command;
        QList<TPageOption> ticked;
        Dialog dialog;
        QString file;  // the file the command names, chosen in its dialog or the card's
        QString summary;
    } cases[] = {
        {"actUpLoad",
         {poPlu, poDepart, poGroup},
         NoDialog,
         {},
         u"UpLoad done: "_s + plus + u", "_s + departments + u", "_s + groups},
        {"actUpLoad",
         {poDepart, poCustomer},
         NoDialog,
         {},
         u"UpLoad done: "_s + departments +
             u"; Customer: empty, nothing sent; the register keeps its own"_s},
        {"actUpLoad",
         {poCustomer},
         NoDialog,
         {},
         u"UpLoad done: Customer: empty, nothing sent; the register keeps its own"_s},
        {"actUpLoad",
         {poLogo, poSystemFlags, poDiscounts},
         NoDialog,
         {},
         u"UpLoad done: Logo, System Flags, Discounts"_s},
        {"actDownLoad", {poPlu}, NoDialog, {}, u"DownLoad done: "_s + plus},
        {"actExport", {}, SaveDialog, workbook, u"Export done: "_s + plus},
        {"actImport", {}, OpenDialog, workbook, u"Import done: "_s + plus},
        {"actSaveAllData", {}, SaveDialog, data, u"Save All Data done: "_s + wholeData},
        {"actOpenAllData", {}, OpenDialog, data, u"Open All Data done: "_s + wholeData},
        {"actSaveToSD", {}, NoDialog, cardFile, u"Save To done: "_s + sdTables},
        {"actFromSD", {}, NoDialog, cardFile, u"Open From done: "_s + sdTables},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        if (!c.ticked.isEmpty()) uitest::CheckOnlyTables(*window, c.ticked);
        if (c.dialog == SaveDialog) prompts.expectSaveFile(c.file);
        if (c.dialog == OpenDialog) prompts.expectOpenFile(c.file);
        run(c.command);
        EXPECT_EQ(prompts.pending(), 0);
        EXPECT_FALSE(GetProgressForm()->isVisible());
        EXPECT_EQ(summaryWithoutTime(*window),
                  c.file.isEmpty() ? c.summary
                                   : c.summary + u", file "_s + QDir::toNativeSeparators(c.file));
        EXPECT_EQ(window->findChild<QLabel*>(u"spSummary"_s)->toolTip(), window->SummaryText());
    }
}

// DownLoad and UpLoad with no table ticked say so and leave the register alone.
TEST_F(MainGridCommandsTest, ATransferWithNoTableTickedSaysWhy) {
    start(1, mtMRX1);
    uitest::CheckOnlyTables(*window, {});
    for (const char* command : {"actDownLoad", "actUpLoad"}) {
        SCOPED_TRACE(command);
        prompts.expectInformation();
        run(command);
        EXPECT_EQ(prompts.pending(), 0);
        EXPECT_EQ(prompts.asked.value(prompts.asked.size() - 1),
                  u"information: "_s + action(command)->text() +
                      u": no table is ticked. Tick the tables to move in the list on the left."_s);
        EXPECT_TRUE(requests().isEmpty());
        EXPECT_FALSE(GetProgressForm()->isVisible());
        EXPECT_TRUE(window->SummaryText().isEmpty());
    }
}

// The register stops answering while a table goes up: the window keeps the error, and both it
// and the status bar say which table was being sent and how much of it the register holds.
TEST_F(MainGridCommandsTest, AnUploadThatStopsMidwaySaysWhatTheRegisterHolds) {
    start(1, mtMRX1);
    fillGreekRows();
    SetTransferTimeOuts({300, 300});
    const auto defaults = qScopeGuard([] { SetTransferTimeOuts({}); });
    TEcrFault silent;
    silent.kind = TEcrFault::fkNoReply;
    silent.command = 0xA006;  // the departments, after the PLUs
    silent.parameter = 1;
    sim->addFault(silent);
    uitest::CheckOnlyTables(*window, {poPlu, poDepart, poGroup});
    run("actUpLoad");
    TfrmProgress* progress = GetProgressForm();
    ASSERT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->WorkStatus(), wsError);
    const QString state =
        u"Department was being sent when the upload stopped; the register holds the new data "
        u"in its first 1 of 2 blocks; the rest of that table is not the PC's data; send it "
        u"again."_s;
    EXPECT_EQ(progress->Details(), state.split(u"; "_s)) << "a part a line";
    EXPECT_EQ(summaryWithoutTime(*window), u"UpLoad stopped: PLU 4; "_s + state);
    EXPECT_EQ(progress->findChild<QPushButton*>(u"btnCancel"_s)->text(), u"Close"_s);
    EXPECT_FALSE(anyRequestOf(requests(), "a007")) << "nothing after the table that stopped";
}

TEST_F(MainGridCommandsTest, AFreshTemplateGoesUpWithEveryGridTableTicked) {
    start(2, mtMRX2);
    // The PLU and customer tables are empty: their pages show a new row to type into.
    for (const TPageOption page : {poPlu, poCustomer})
        ASSERT_TRUE(gridtest::DataSetOf(*window->Page(page)).NewRowUntouched());
    // The parameter tables are left out: the register refuses a blank header message.
    uitest::CheckOnlyTables(*window, {poPlu, poDepart, poGroup, poCustomer});
    run("actUpLoad");
    EXPECT_FALSE(GetProgressForm()->isVisible())
        << "the upload stopped: "
        << GetProgressForm()->findChild<QLineEdit*>(u"bedtStatus"_s)->text().toStdString();
    const QStringList sent = requests();
    EXPECT_TRUE(anyRequestOf(sent, "a006")) << "departments";
    EXPECT_TRUE(anyRequestOf(sent, "a007")) << "groups";
    EXPECT_FALSE(anyRequestOf(sent, "a005")) << "an empty PLU table sends no block";
    EXPECT_FALSE(anyRequestOf(sent, "a01e")) << "an empty customer table sends no block";
    EXPECT_TRUE(rows(poPlu).isEmpty());
    EXPECT_TRUE(rows(poCustomer).isEmpty());
    for (const TPageOption page : {poPlu, poCustomer})
        EXPECT_TRUE(gridtest::DataSetOf(*window->Page(page)).NewRowUntouched())
            << "the new row is still there to type into";
    EXPECT_FALSE(window->AnyPageModified()) << "nobody changed anything";
    // The customer table alone: no block, success.
    checkOnly(poCustomer);
    sim->clearTranscript();
    run("actUpLoad");
    EXPECT_FALSE(GetProgressForm()->isVisible());
    EXPECT_EQ(requests(), QStringList{RequestText(EcrInfoCommand, 0, 0, ProbeWait)});
    EXPECT_TRUE(rows(poCustomer).isEmpty());
    EXPECT_FALSE(window->AnyPageModified());
    EXPECT_TRUE(window->close()) << "closing asks nothing";
    EXPECT_TRUE(prompts.asked.isEmpty()) << prompts.asked.join(u'\n').toStdString();
}

// With every table ticked, as the program starts, the upload of a fresh template is refused
// by the header message, which the page does not upload blank. Every table is checked before
// the first block goes out: nothing is sent, the window keeps the reason, and the header
// message is shown with its first line to type into.
TEST_F(MainGridCommandsTest, AFreshTemplateWithEveryTableTickedStopsAtTheBlankHeader) {
    start(2, mtMRX2);
    run("actUpLoad");
    ASSERT_TRUE(GetProgressForm()->isVisible());
    const QString status = GetProgressForm()->findChild<QLineEdit*>(u"bedtStatus"_s)->text();
    EXPECT_TRUE(status.contains(u"HeadMessages"_s)) << status.toStdString();
    EXPECT_TRUE(status.endsWith(u"Header is Blank"_s)) << status.toStdString();
    EXPECT_EQ(requests(), QStringList()) << "nothing sent, not even the probe";
    EXPECT_EQ(window->CurPage(), poHeadMsg);
    EXPECT_EQ(window->focusWidget(), window->Page(poHeadMsg)->findChild<QWidget*>(u"edtHeadMsg1"_s))
        << window->focusWidget()->objectName().toStdString();
    EXPECT_EQ(GetProgressForm()->findChild<QPushButton*>(u"btnCancel"_s)->text(), u"Close"_s);
    EXPECT_FALSE(window->AnyPageModified());
    GetProgressForm()->hide();
}

// A PLU the register cannot take (a barcode with a letter, stored before it was checked) stops
// Save To and UpLoad before anything is written or sent: the PLU page shows with that row
// current. The card's file stays as it was.
TEST_F(MainGridCommandsTest, ARefusedRowStopsSaveToAndUpLoadAndIsShown) {
    start(2, mtMRX2);
    fillGreekRows();
    dm->Execute(
        u"UPDATE PLU SET Barcode = '52012G4567890' WHERE id = (SELECT id FROM PLU "
        u"ORDER BY id LIMIT 1 OFFSET 1)"_s);
    ASSERT_TRUE(window->Page(poPlu)->RefreshData());
    QTemporaryDir card;
    const testsupport::ScopedEnv roots("KELVOR_REMOVABLE_ROOTS", card.path().toLocal8Bit());
    const QString file = SDCardFileName(card.path());
    QDir().mkpath(QFileInfo(file).path());
    testsupport::writeFile(file, "kept");
    TGridView& view = gridtest::ViewOf(*window->Page(poPlu));
    for (const char* command : {"actSaveToSD", "actUpLoad"}) {
        SCOPED_TRACE(command);
        showPage(poDepart);
        uitest::CheckOnlyTables(*window, {poPlu, poDepart, poGroup});
        if (QLatin1String(command) == "actSaveToSD"_L1) prompts.expectYesNo(true);
        run(command);
        EXPECT_EQ(GetProgressForm()->WorkStatus(), wsError);
        EXPECT_EQ(window->CurPage(), poPlu);
        EXPECT_EQ(view.currentIndex().row(), 1) << "the refused row";
        EXPECT_EQ(window->focusWidget(), &view)
            << window->focusWidget()->objectName().toStdString();
        EXPECT_EQ(requests(), QStringList());
        EXPECT_EQ(testsupport::readFile(file), "kept");
        EXPECT_EQ(prompts.pending(), 0);
        GetProgressForm()->hide();
    }
}

// Save To asks before it replaces the card's file, naming it with its date and size: No keeps
// the file, Yes writes it; a card without the file is written without a question.
TEST_F(MainGridCommandsTest, SaveToAsksBeforeReplacingTheCardsFile) {
    start(2, mtMRX2);
    QTemporaryDir card;
    const testsupport::ScopedEnv roots("KELVOR_REMOVABLE_ROOTS", card.path().toLocal8Bit());
    const QString file = SDCardFileName(card.path());
    run("actSaveToSD");
    EXPECT_TRUE(prompts.asked.isEmpty()) << prompts.asked.join(u'\n').toStdString();
    const QByteArray written = testsupport::readFile(file);
    ASSERT_FALSE(written.isEmpty());
    testsupport::writeFile(file, "another shop's tables");
    const QFileInfo info(file);
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "yes" : "no");
        prompts.expectYesNo(replace);
        run("actSaveToSD");
        EXPECT_EQ(prompts.pending(), 0);
        ASSERT_FALSE(prompts.asked.isEmpty());
        const QString question = prompts.asked.last();
        EXPECT_TRUE(question.contains(QDir::toNativeSeparators(file))) << question.toStdString();
        EXPECT_TRUE(question.contains(info.lastModified().toString(u"yyyy-MM-dd hh:mm"_s)))
            << question.toStdString();
        EXPECT_TRUE(question.contains(u"21 bytes"_s)) << question.toStdString();
        EXPECT_EQ(testsupport::readFile(file),
                  replace ? written : QByteArray("another shop's tables"));
        EXPECT_FALSE(GetProgressForm()->isVisible());
    }
}

TEST_F(MainGridCommandsTest, TypedPlusGoUpWithoutTheNewRowDownOpened) {
    start(2, mtMRX2);
    typeNewPlu();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);  // stores it, opens a new row
    const TDataSet& plu = gridtest::DataSetOf(*window->Page(poPlu));
    ASSERT_EQ(plu.RowCount(), 2);
    ASSERT_TRUE(plu.NewRowUntouched());
    checkOnly(poPlu);
    run("actUpLoad");
    EXPECT_FALSE(GetProgressForm()->isVisible()) << "the upload stopped";
    EXPECT_EQ(requests(), (QStringList{RequestText(EcrInfoCommand, 0, 0, ProbeWait),
                                       RequestText(0xA005, 0, 62, FirstBlockTimeOut)}));
    EXPECT_EQ(rows(poPlu).size(), 1);
    EXPECT_TRUE(plu.NewRowUntouched()) << "the new row is still there to type into";
    EXPECT_TRUE(prompts.asked.isEmpty()) << prompts.asked.join(u'\n').toStdString();
}

// Lines pasted on the group grid's new row go after the last group: each is a new group
// while the table has room and is refused on its own once it is full; no group is written
// over. A replacing import started there brings back exactly the groups exported.
TEST_F(MainGridCommandsTest, PasteAndImportOnTheGroupsNewRowWriteOverNoGroup) {
    start(2, mtMRX2);
    const int limit = window->Page(poGroup)->DBClass()->DbCount();
    ASSERT_GT(limit, 2);
    QTemporaryDir files;
    const QStringList pasted = {u"ΠΟΤΑ"_s, u"ΓΛΥΚΑ"_s};
    const struct {
        const char* what;
        int room;
        bool import;
    } cases[] = {
        {"paste, the table full", 0, false}, {"paste, room for one", 1, false},
        {"paste, room for both", 2, false},  {"import, the table full", 0, true},
        {"import, room for two", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setGroups(limit - c.room);
        const QStringList before = rows(poGroup);
        QStringList expected = rows(poGroup, true);
        if (c.import) {
            const QString workbook = files.filePath(QString::fromLatin1(c.what) + u".xls"_s);
            showPage(poGroup);
            prompts.expectSaveFile(workbook);
            run("actExport");
            openNewRow(poGroup);
            prompts.expectOpenFile(workbook);
            run("actImport");
            EXPECT_FALSE(GetProgressForm()->isVisible())
                << GetProgressForm()->findChild<QLineEdit*>(u"bedtStatus"_s)->text().toStdString();
            EXPECT_EQ(rows(poGroup), before) << "no group added, none moved";
            EXPECT_EQ(prompts.pending(), 0);
            continue;
        }
        openNewRow(poGroup);
        paste(poGroup, pasted.join(u'\n') + u'\n');
        const int taken = std::min(c.room, int(pasted.size()));
        expected << pasted.mid(0, taken);
        EXPECT_EQ(rows(poGroup, true), expected);
        EXPECT_EQ(rows(poGroup).mid(0, before.size()), before) << "the groups there stay";
        QStringList refused;
        for (int line = taken; line < pasted.size(); ++line)
            refused << u"Line %1: Group Index in [1-%2] (%3)"_s.arg(line + 1).arg(limit).arg(
                pasted[line]);
        EXPECT_EQ(GetProgressForm()->Details(), refused);
        EXPECT_EQ(GetProgressForm()->isVisible(), !refused.isEmpty());
        GetProgressForm()->hide();
    }
}

// A paste while a row is being typed or edited (a new row with a name and no number yet,
// which cannot be stored; a PLU whose name is being changed): each pasted line is taken or
// refused on its own, and the row stays as it was, still being typed.
TEST_F(MainGridCommandsTest, APasteLeavesARowBeingTypedAsItIs) {
    start(2, mtMRX2);
    const TDataSet& plu = gridtest::DataSetOf(*window->Page(poPlu));
    const auto line = [](const char* number, const char* name) {
        return QStringList{QString::fromLatin1(number),
                           QString::fromUtf8(name),
                           u"1.50"_s,
                           u"0"_s,
                           u"1"_s,
                           QString(),
                           u"1"_s,
                           u"1"_s,
                           u"0"_s,
                           u"0"_s,
                           u"0"_s,
                           u"1"_s}
            .join(u'\t');
    };
    const struct {
        const char* what;
        bool newRow;
        TDataSetState state;
        QList<QList<Value>> stored;  // the names, by number
    } cases[] = {
        {"a new row", true, TDataSetState::Insert, {{Value(u"ΓΑΛΑ"_s)}, {Value(u"ΤΥΡΙ"_s)}}},
        {"a PLU being edited",
         false,
         TDataSetState::Edit,
         {{Value(u"ΑΛΑΤΙ"_s)}, {Value(u"ΓΑΛΑ"_s)}, {Value(u"ΤΥΡΙ"_s)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dm->Execute(u"DELETE FROM PLU"_s);
        if (!c.newRow)
            dm->Execute(
                u"INSERT INTO PLU (id, ccName, unitPrice, depIdx, groupIdx) "
                u"VALUES (5, 'ΑΛΑΤΙ', 1, 1, 1)"_s);
        ASSERT_TRUE(window->Page(poPlu)->RefreshData());
        showPage(poPlu);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        typeCell(poPlu, 1, u"ΨΩΜΙ"_s);
        ASSERT_EQ(plu.State(), c.state);
        const Value key = plu.Bookmark();
        paste(poPlu,
              QStringList{line("8", "ΓΑΛΑ"), line("0", "ΜΗΔΕΝ"), line("9", "ΤΥΡΙ")}.join(u'\n'));
        EXPECT_EQ(dm->Query(u"SELECT ccName FROM PLU ORDER BY id"_s), c.stored);
        const QStringList details = GetProgressForm()->Details();
        ASSERT_EQ(details.size(), 1);
        EXPECT_TRUE(details[0].startsWith(u"Line 2: PLU No. in [1-"_s)) << details[0].toStdString();
        EXPECT_EQ(plu.State(), c.state) << "the row is still being typed";
        EXPECT_EQ(plu.FieldByName(u"ccName"_s), Value(u"ΨΩΜΙ"_s));
        if (c.newRow)
            EXPECT_EQ(plu.CurrentRow(), plu.RowCount() - 1);
        else
            EXPECT_EQ(plu.Bookmark(), key);
        EXPECT_TRUE(prompts.asked.isEmpty()) << prompts.asked.join(u'\n').toStdString();
        GetProgressForm()->hide();
        ASSERT_TRUE(window->Page(poPlu)->CancelData());
    }
}

TEST_F(MainGridCommandsTest, AFreshTemplateIsSavedToTheSDCard) {
    start(2, mtMRX2);
    QTemporaryDir card;
    const testsupport::ScopedEnv roots("KELVOR_REMOVABLE_ROOTS", card.path().toLocal8Bit());
    run("actSaveToSD");
    EXPECT_FALSE(GetProgressForm()->isVisible()) << "the save stopped";
    const QString file = SDCardFileName(card.path());
    ASSERT_TRUE(QFileInfo::exists(file));
    TMemories blocks;
    QString error;
    ASSERT_TRUE(dm->OpenFromSDFile(file, blocks, &error)) << error.toStdString();
    EXPECT_TRUE(blocks[mtPLU].isEmpty());
    EXPECT_FALSE(blocks[mtDep].isEmpty());
    EXPECT_TRUE(rows(poPlu).isEmpty());
    EXPECT_TRUE(gridtest::DataSetOf(*window->Page(poPlu)).NewRowUntouched());
    EXPECT_FALSE(window->AnyPageModified());
    EXPECT_TRUE(prompts.asked.isEmpty()) << prompts.asked.join(u'\n').toStdString();
}

// A row typed into the PLU page's new row and left with Enter (the cursor stays in the row,
// which is not stored yet) is data the commands that replace the data or close the window
// ask about: Yes stores it and saves a data file first, No drops it, Cancel stays.
TEST_F(MainGridCommandsTest, ATypedRowIsAskedAboutBeforeItIsReplaced) {
    start(2, mtMRX2);
    QTemporaryDir card;
    const testsupport::ScopedEnv roots("KELVOR_REMOVABLE_ROOTS", card.path().toLocal8Bit());
    run("actSaveToSD");  // a card to open from
    ASSERT_TRUE(QFileInfo::exists(SDCardFileName(card.path())));
    QTemporaryDir files;

    const QString workbook = files.filePath(u"plu.xls"_s);
    prompts.expectSaveFile(workbook);
    run("actExport");  // a file to import
    ASSERT_TRUE(QFileInfo::exists(workbook));

    enum Command { Close, DownLoad, OpenAllData, OpenFrom, MachineType, Import };
    const char* const names[] = {"Close",     "DownLoad",     "Open All Data",
                                 "Open From", "Machine Type", "Import"};
    enum Answer { Untouched, Yes, No, Cancel };
    const char* const answers[] = {"untouched", "yes", "no", "cancel"};
    const QString opened = templatePath(mtMRX2);
    // Runs the command; true when it went on (replaced the data or closed the window).
    const auto runCommand = [&](Command command) {
        switch (command) {
            case Close:
                return window->close();
            case DownLoad:
                checkOnly(poPlu);
                run("actDownLoad");
                return !requests().isEmpty();
            case OpenAllData:
                window->SetStatusText(TfrmMain::spDataBase, QString());
                run("actOpenAllData");
                return window->StatusText(TfrmMain::spDataBase) == opened;
            case OpenFrom:
            case MachineType:
                if (command == MachineType)
                    QTimer::singleShot(0, [] {
                        auto* d = qobject_cast<TfrmMachineType*>(QApplication::activeModalWidget());
                        ASSERT_TRUE(d);
                        d->Items[mtMRX2]->click();
                        d->btnOKClick();
                        if (d->isVisible()) d->btnCancel->click();
                    });
                run(command == OpenFrom ? "actFromSD" : "actSetMachine");
                return !gridtest::DataSetOf(*window->Page(poPlu)).HasPendingChange();
            case Import:
                run("actImport");
                return !gridtest::DataSetOf(*window->Page(poPlu)).HasPendingChange();
        }
        return false;
    };
    for (const Command command : {Close, DownLoad, OpenAllData, OpenFrom, MachineType, Import})
        for (const Answer answer : {Untouched, Yes, No, Cancel}) {
            SCOPED_TRACE(testing::Message() << names[command] << ", " << answers[answer]);
            window.reset();
            openWindow();
            TDataSet& plu = gridtest::DataSetOf(*window->Page(poPlu));
            if (answer != Untouched) {
                typeNewPlu();
                ASSERT_TRUE(plu.HasPendingChange());
                prompts.expectYesNoCancel(answer == Yes ? paYes : answer == No ? paNo : paCancel);
            }
            const QString saved = files.filePath(u"saved%1%2.Qendal"_s.arg(command).arg(answer));
            if (answer == Yes) prompts.expectSaveFile(saved);
            if (command == OpenAllData && answer != Cancel) prompts.expectOpenFile(opened);
            if (command == Import && answer != Cancel) prompts.expectOpenFile(workbook);
            EXPECT_EQ(runCommand(command), answer != Cancel);
            EXPECT_EQ(prompts.pending(), 0);
            EXPECT_EQ(QFileInfo::exists(saved), answer == Yes);
            if (command != Close) {
                EXPECT_EQ(plu.HasPendingChange(), answer == Cancel);
            } else if (answer == No) {
                EXPECT_TRUE(rows(poPlu).isEmpty());
            }
            if (answer == Yes) {  // the typed row went into the data file
                dm->Restore(saved);
                EXPECT_EQ(
                    dm->Query(u"SELECT ccName FROM PLU WHERE id = 7"_s).value(0).value(0).toText(),
                    u"BREAD"_s);
            }
        }
}

}  // namespace
