/*
 * Tests the grid page base TfrmSingle through TfrmTestGrid, a page over the PLU table. It covers
 * import from text files, pasted text and workbooks, export to workbooks and text, copy and paste,
 * and the page's edit and delete steps. It also covers the Modified flag, captions from language
 * data and the notices a pack gives. The FrmSingleTest fixture opens a TestWorkingDb, sets
 * PLUCount to 4 and clears gLangIni. It also resets the shared progress form, whose status line,
 * detail list, error state and visibility are where most outcomes are read. Database failures are
 * brought about with SQLite triggers that RAISE(ABORT). ScriptedPrompts answers and records the
 * yes/no and error prompts a step raises.
 */
#include "ufrmSingle.h"

#include <functional>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "WorkingDb.h"
#include "Cp1253.h"
#include "DataSet.h"
#include "DbClassRegistry.h"
#include "GridColumns.h"
#include "GridModel.h"
#include "GridView.h"
#include "LangFile.h"
#include "ScriptedPrompts.h"
#include "UiTestSupport.h"
#include "XlrdReader.h"
#include "XlsReader.h"
#include "XlsWriter.h"
#include "uDbClass.h"
#include "uLangStrings.h"
#include "ufrmProgress.h"

namespace {

// RefusedName is the name the before-post check turns down; NameRefused is its message, expected
// in error lists and prompts.
const QString RefusedName = QStringLiteral("BAD");
const QString NameRefused = QStringLiteral("Name refused");

// A grid page over the PLU table as a derived page sets one up: a before-post check (a name
// "BAD" is refused), and hooks for the page's own row check and table clearing.
class TfrmTestGrid : public TfrmSingle {
public:
    // The page uses the "frmPLU" language section and the tbPLU table. The before-post hook
    // refuses any row whose ccName is exactly RefusedName and names ccName as the field at fault.
    explicit TfrmTestGrid(const SqliteDb& db) : TfrmSingle(QStringLiteral("frmPLU"), tbPLU, db) {
        MasterSet->SetBeforePost([](TDataSet& ds) -> std::optional<TPostRefusal> {
            if (ds.FieldByName(QStringLiteral("ccName")).toText() == RefusedName)
                return TPostRefusal{NameRefused, QStringLiteral("ccName")};
            return std::nullopt;
        });
    }
    using TfrmSingle::actCopy;
    using TfrmSingle::actDelete;
    using TfrmSingle::actPaste;
    using TfrmSingle::CheckRecordIsEmpty;
    using TfrmSingle::dsMaster;
    using TfrmSingle::grdMaster;
    using TfrmSingle::MasterSet;
    using TfrmSingle::NCopy;
    using TfrmSingle::NDelete;
    using TfrmSingle::NPaste;
    using TfrmSingle::pmCopy;
    using TfrmSingle::pmCopyPopup;

    // When validate is set, ValidateRecordText returns its text, and a non-empty text refuses the
    // row. When it is unset, every row passes.
    std::function<QString(const QStringList&)> validate;
    // With clearAllowed false, ClearTable returns false and the base class clearing is never
    // reached.
    bool clearAllowed = true;

protected:
    QString ValidateRecordText(const QStringList& values) override {
        return validate ? validate(values) : QString();
    }
    bool ClearTable() override { return clearAllowed && TfrmSingle::ClearTable(); }
};

// The twelve grid columns of a PLU row as text: id, name, price, stock, department, barcode,
// group, tax, three flags, print mode.
QString Line(int id, const QString& name, const QString& price = QStringLiteral("1.5"),
             const QString& flag = QStringLiteral("0"), const QString& mode = QStringLiteral("0")) {
    // The first of the three flags is changeprice, the column Stored records. For example, Line(1,
    // "MILK") gives "1\tMILK\t1.5\t0\t1\t\t0\t0\t0\t0\t0\t0".
    return QStringList{QString::number(id),
                       name,
                       price,
                       QStringLiteral("0"),
                       QStringLiteral("1"),
                       QString(),
                       QStringLiteral("0"),
                       QStringLiteral("0"),
                       flag,
                       QStringLiteral("0"),
                       QStringLiteral("0"),
                       mode}
        .join(u'\t');
}

// The literals are decoded as UTF-8, so Greek expected cells compare equal to the QStrings that
// are read back.
QStringList Texts(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* t : texts) list << QString::fromUtf8(t);
    return list;
}

// The captions of GridColumns(tbPLU), joined by tabs, which is the same form as a text export's
// first line.
QString CaptionLine() {
    QStringList captions;
    for (const TGridColumn& c : GridColumns(tbPLU)) captions << QLatin1String(c.Caption);
    return captions.join(u'\t');
}

// "id|name|price|changeprice|PrintMode" of a stored row.
QString Stored(int id, const char* name, const char* price = "1.5", bool flag = false,
               int mode = 0) {
    // The flag goes through Value's own text form, as storedRows renders the stored column. For
    // example, Stored(1, "MILK") pairs with Line(1, "MILK").
    return QStringList{QString::number(id), QString::fromUtf8(name), QLatin1String(price),
                       Value(flag).toText(), QString::number(mode)}
        .join(u'|');
}

class FrmSingleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work.db.isOpen());
        // The database classes must exist before gDbConfig is used; TearDown ends them with
        // DoneDbClasses.
        InitDbClasses();
        TConfigValues config = DefaultConfigValues(mtMRX2);
        // A table of four records is what the "more rows than the table holds" cases count
        // against.
        config.set(QStringLiteral("PLUCount"), 4);
        ASSERT_TRUE(gDbConfig->Execute(config));
        // The language file is cleared so captions come from the page's defaults; TearDown puts
        // the old one back.
        oldLang = gLangIni;
        gLangIni = nullptr;
        // The progress form is shared by every page, so it is hidden, set to load and given an
        // empty, non-error status before each test.
        progress = GetProgressForm();
        progress->hide();
        progress->SetProgKind(pkLoad);
        progress->SetStatus(false, QString());
    }
    void TearDown() override {
        // The page goes first, while the language data and the database classes it uses on
        // destruction still exist.
        page.reset();
        progress->hide();
        gLangIni = oldLang;
        DoneDbClasses();
    }
    TfrmTestGrid& makePage() {
        QString error;
        // On failure, Make leaves the reason in error, which the expectation prints.
        page = TfrmBase::Make<TfrmTestGrid>(&error, work.db);
        EXPECT_TRUE(page) << error.toStdString();
        return *page;
    }
    // The old rows every import case starts from, shown in an open page.
    void startWithOldRows() {
        // Each call empties PLU and stores ids 90 and 91. The page is made only once and is then
        // refreshed to show them.
        work.db.execute(QStringLiteral("DELETE FROM PLU"));
        work.addPlu(90, QStringLiteral("OLD1"));
        work.addPlu(91, QStringLiteral("OLD2"));
        if (!page) makePage();
        ASSERT_TRUE(page->RefreshData());
    }
    // Rows come in RecID order, so the order in which an import inserted them is checked too.
    QStringList storedRows() const {
        QStringList rows;
        for (const QList<Value>& r :
             work.db.query(QStringLiteral("SELECT id, ccName, unitPrice, changeprice, PrintMode "
                                          "FROM PLU ORDER BY RecID")))
            rows << QStringLiteral("%1|%2|%3|%4|%5")
                        .arg(r[0].toText(), r[1].toText(), r[2].toText(), r[3].toText(),
                             r[4].toText());
        return rows;
    }
    // Every column of every row, the key included.
    QList<QList<Value>> wholeTable() const {
        return work.db.query(QStringLiteral("SELECT * FROM PLU ORDER BY RecID"));
    }
    QString status() const {
        return progress->findChild<QLineEdit*>(QStringLiteral("bedtStatus"))->text();
    }
    bool statusIsError() const { return progress->WorkStatus() == wsError; }
    QString path(const char* name) const { return work.dir.filePath(QLatin1String(name)); }
    // The ASSERTs return only from this helper; the test itself goes on.
    void writeFile(const QString& file, const QByteArray& bytes) const {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // An unreadable or missing file reads as empty bytes.
    QByteArray readFile(const QString& file) const {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TestWorkingDb work;
    std::unique_ptr<TfrmTestGrid> page;
    TfrmProgress* progress = nullptr;
    TLangFile* oldLang = nullptr;
    TLangFile lang, empty;  // outlive the page, which saves its captions when it goes
};

// The status line of a failed import is "<import> <error>, message". With an empty message it
// gives the prefix used by the startsWith checks.
QString ImportFailure(const QString& message) {
    return IMPORT_STRING + QLatin1Char(' ') + ERROR_STRING + QStringLiteral(", ") + message;
}

QByteArray Utf16(const QString& text, QStringConverter::Encoding encoding) {
    // WriteBom puts the byte order mark ahead of the encoded text.
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder(text);
}

// ---- import --------------------------------------------------------------------------------

// Every import road as one table: each case gives what the table holds afterwards and the
// exact error list; a case that fails outright leaves the table exactly as it was.
TEST_F(FrmSingleTest, ImportCases) {
    // Missing and MissingWorkbook point at paths that are never written.
    enum Source { TextFile, PastedText, Workbook, DamagedWorkbook, Missing, MissingWorkbook };
    const QString crlf = QStringLiteral("\r\n");
    const QString a = Line(1, QStringLiteral("MILK")), b = Line(2, QStringLiteral("BREAD"));
    // The old rows are expected with a price of 0, as addPlu leaves them.
    const QStringList old = {Stored(90, "OLD1", "0"), Stored(91, "OLD2", "0")};
    const QString greek = QStringLiteral("ΓΑΛΑ");
    // Three fields, far fewer than the twelve grid columns.
    const QString shortLine = QStringLiteral("3\tEGGS\t2");
    const QString badPrice = Line(4, QStringLiteral("SALT"), QStringLiteral("abc"));
    const QString refused = Line(5, RefusedName);
    struct Case {
        const char* what;
        Source source;
        QByteArray bytes;          // a file's bytes, or the pasted text as UTF-8
        QList<QStringList> sheet;  // a workbook's cells
        bool replace;              // AOverrideUpdate
        QStringList stored;        // empty with unchanged: exactly the old table
        QStringList errors;        // the import's error list; empty: it succeeded
        QString failure = {};      // an outright failure's message (the table unchanged)
    };
    // %1 is filled with the path given to LoadFromFile.
    const QString cannotOpen = QStringLiteral("Cannot open %1: No such file or directory");
    const Case cases[] = {
        {"LF, caption line, no mark",
         TextFile,
         (CaptionLine() + u'\n' + a + u'\n' + b).toUtf8(),
         {},
         true,
         {Stored(1, "MILK"), Stored(2, "BREAD")},
         {}},
        {"CRLF, UTF-8 mark",
         TextFile,
         "\xEF\xBB\xBF" + (a + crlf + b + crlf).toUtf8(),
         {},
         true,
         {Stored(1, "MILK"), Stored(2, "BREAD")},
         {}},
        {"CR, UTF-16 LE mark",
         TextFile,
         Utf16(CaptionLine() + u'\r' + a + u'\r' + Line(3, greek), QStringConverter::Utf16LE),
         {},
         true,
         {Stored(1, "MILK"), Stored(3, "ΓΑΛΑ")},
         {}},
        {"UTF-16 BE mark",
         TextFile,
         Utf16(Line(3, greek) + crlf, QStringConverter::Utf16BE),
         {},
         true,
         {Stored(3, "ΓΑΛΑ")},
         {}},
        {"code page 1253, no mark",
         TextFile,
         Cp1253::encode(Line(3, greek) + crlf),
         {},
         true,
         {Stored(3, "ΓΑΛΑ")},
         {}},
        {"empty lines are skipped",
         TextFile,
         (u'\n' + a + QStringLiteral("\n\n\r\n") + b).toUtf8(),
         {},
         true,
         {Stored(1, "MILK"), Stored(2, "BREAD")},
         {}},
        {"paste adds, caption anywhere skipped",
         PastedText,
         (a + u'\n' + CaptionLine() + u'\n' + b).toUtf8(),
         {},
         false,
         old + QStringList{Stored(1, "MILK"), Stored(2, "BREAD")},
         {}},
        {"pasted short line and bad rows are refused one by one, the rest kept",
         PastedText,
         (a + u'\n' + shortLine + u'\n' + badPrice + u'\n' + refused + u'\n' + b).toUtf8(),
         {},
         false,
         old + QStringList{Stored(1, "MILK"), Stored(2, "BREAD")},
         {QStringLiteral("Line 2: ") + ERROR_Data_STRING + QStringLiteral(" (") + shortLine + u')',
          QStringLiteral("Line 3: 'abc' is not a valid number (") + badPrice + u')',
          QStringLiteral("Line 4: ") + NameRefused + QStringLiteral(" (") + refused + u')'}},
        {"short line when replacing names the missing value",
         TextFile,
         (shortLine + u'\n' + a).toUtf8(),
         {},
         true,
         {Stored(1, "MILK")},
         {QStringLiteral("Line 1: ") + ERROR_Data_STRING + QStringLiteral(": no value for Stock (") +
          shortLine + u')'}},
        {"flags and print mode by value, Boolean and caption",
         PastedText,
         (Line(6, QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("True"),
               QStringLiteral("1")) +
          u'\n' +
          Line(7, QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("1"),
               QStringLiteral("True")) +
          u'\n' +
          Line(8, QStringLiteral("C"), QStringLiteral("1"), QStringLiteral("-1"),
               PrintMode_Items1) +
          u'\n' +
          Line(9, QStringLiteral("D"), QStringLiteral("1"), QStringLiteral("False"),
               QStringLiteral("Printed")))
             .toUtf8(),
         {},
         false,
         old + QStringList{Stored(6, "A", "1", true, 1), Stored(7, "B", "1", true, 1),
                           Stored(8, "C", "1", true, 1)},
         {QStringLiteral("Line 4: 'Printed' is not one of the choices No Print, Print (") +
          Line(9, QStringLiteral("D"), QStringLiteral("1"), QStringLiteral("False"),
               QStringLiteral("Printed")) +
          u')'}},
        {"more rows than the table holds",
         TextFile,
         QStringList{Line(1, QStringLiteral("R1")), Line(2, QStringLiteral("R2")),
                     Line(3, QStringLiteral("R3")), Line(4, QStringLiteral("R4")),
                     Line(5, QStringLiteral("R5")), Line(6, QStringLiteral("R6"))}
             .join(u'\n')
             .toUtf8(),
         {},
         true,
         {Stored(1, "R1"), Stored(2, "R2"), Stored(3, "R3"), Stored(4, "R4")},
         {QStringLiteral("Line 5 and on: 2 rows were not imported: the table holds 4 records")}},
        {"workbook with caption row",
         Workbook,
         {},
         {CaptionLine().split(u'\t'), a.split(u'\t'), {}, Line(3, greek).split(u'\t')},
         true,
         {Stored(1, "MILK"), Stored(3, "ΓΑΛΑ")},
         {}},
        {"workbook without caption row, number in the first cell",
         Workbook,
         {},
         {a.split(u'\t'), b.split(u'\t')},
         false,
         old + QStringList{Stored(1, "MILK"), Stored(2, "BREAD")},
         {}},
        {"workbook rows past the table's size are reported",
         Workbook,
         {},
         {a.split(u'\t'), b.split(u'\t'), Line(3, QStringLiteral("C")).split(u'\t'),
          Line(4, QStringLiteral("D")).split(u'\t'), Line(5, QStringLiteral("E")).split(u'\t')},
         true,
         {Stored(1, "MILK"), Stored(2, "BREAD"), Stored(3, "C"), Stored(4, "D")},
         {QStringLiteral("Row 5 and on: 1 rows were not imported: the table holds 4 records")}},
        {"workbook cells past a row's end are empty values",
         Workbook,
         {},
         {a.split(u'\t'), QStringList{QStringLiteral("3"), QStringLiteral("EGGS")}},
         false,
         old + QStringList{Stored(1, "MILK"), Stored(3, "EGGS", "0")},
         {}},
        {"workbook narrower than the grid: every row short",
         Workbook,
         {},
         {a.split(u'\t').mid(0, 3), b.split(u'\t').mid(0, 3)},
         false,
         old,
         {QStringLiteral("Row 1: ") + ERROR_Data_STRING + QStringLiteral(" (1\tMILK\t1.5)"),
          QStringLiteral("Row 2: ") + ERROR_Data_STRING + QStringLiteral(" (2\tBREAD\t1.5)")}},
        {"missing text file", Missing, {}, {}, true, {}, {}, cannotOpen},
        {"missing workbook",
         MissingWorkbook,
         {},
         {},
         true,
         {},
         {},
         QStringLiteral("The file %1 does not exist")},
        {"damaged workbook", DamagedWorkbook, "PK\x03\x04 not a workbook", {}, true, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the same two old rows, and the whole table is kept to compare
        // with later.
        startWithOldRows();
        const QList<QList<Value>> before = wholeTable();
        // Without another source the import reads import.txt as a text file, and the argument is
        // its path.
        QString file = path("import.txt");
        TFileType type = ftTxtFile;
        QString argument = file;
        switch (c.source) {
            case TextFile:
                writeFile(file, c.bytes);
                break;
            case PastedText:
                type = ftTxt;
                // For pasted text the argument is the text itself, not a path.
                argument = QString::fromUtf8(c.bytes);
                break;
            case Workbook: {
                file = argument = path("import.xls");
                type = ftXlsFile;
                XlsWriter::Rows rows;
                for (const QStringList& r : c.sheet) {
                    QList<Value> values;
                    for (const QString& cell : r) {
                        double d = 0;
                        // Cells that parse as numbers are written as numeric cells, for example
                        // "1.5"; the rest, empty cells included, are written as text.
                        values << (Value::parseNumber(cell, d) ? Value(d) : Value(cell));
                    }
                    rows << values;
                }
                QString error;
                ASSERT_TRUE(XlsWriter::writeFile(file, rows, error)) << error.toStdString();
                break;
            }
            case DamagedWorkbook:
                file = argument = path("damaged.xls");
                type = ftXlsFile;
                writeFile(file, c.bytes);
                break;
            case Missing:
                // The type stays ftTxtFile, with a path that was never written.
                argument = path("missing.txt");
                break;
            case MissingWorkbook:
                type = ftXlsFile;
                argument = path("missing.xls");
                break;
        }
        const bool damaged = c.source == DamagedWorkbook;

        const bool ok = page->LoadFromFile(type, argument, c.replace);
        // An outright failure is a case with a failure message or a damaged workbook. LoadFromFile
        // must return true only when nothing failed and no row was refused.
        const bool fails = !c.failure.isEmpty() || damaged;
        EXPECT_EQ(ok, c.errors.isEmpty() && !fails);
        if (fails) {
            QString message = c.failure.isEmpty() ? QString() : c.failure.arg(argument);
            // The expected message is whatever XlsReader reports when it opens the same bytes, so
            // the test does not depend on its exact wording.
            if (damaged) {
                XlsReader reader;
                EXPECT_FALSE(reader.open(argument));
                message = reader.errorString();
            }
            EXPECT_EQ(status(), ImportFailure(message));
            EXPECT_TRUE(statusIsError());
            EXPECT_EQ(wholeTable(), before);
        } else if (!c.errors.isEmpty()) {
            // The counts on the status line, every refused row below it.
            EXPECT_TRUE(status().startsWith(ImportFailure(QString()))) << status().toStdString();
            EXPECT_TRUE(status().endsWith(QStringLiteral(" refused"))) << status().toStdString();
            EXPECT_EQ(progress->Details(), c.errors);
            EXPECT_TRUE(statusIsError());
            // When rows are refused, the progress window stays open to show the list; on success
            // it is hidden.
            EXPECT_TRUE(progress->isVisible());
        } else {
            EXPECT_FALSE(statusIsError());
            EXPECT_FALSE(progress->isVisible());
        }
        // Failed cases are already checked against the whole table, so the stored rows are
        // compared only otherwise.
        if (!fails) {
            EXPECT_EQ(storedRows(), c.stored);
        }
        // The grid shows what the table holds, and no row is left pending.
        EXPECT_EQ(page->MasterSet->State(), TDataSetState::Browse);
        // The page's record count must equal the table's row count, so the grid was reloaded after
        // the import.
        EXPECT_EQ(page->MasterSet->RecordCount(), int(wholeTable().size()));
    }
}

// A database failure in the middle of an import rolls everything back, the emptied table
// included; the failure is shown, not listed as a refused row.
TEST_F(FrmSingleTest, DatabaseFailureRollsTheImportBack) {
    startWithOldRows();
    // The trigger aborts the insert of id 3, after ids 1 and 2 have gone in and, when replacing,
    // after the old rows were cleared.
    work.db.executeScript(
        QStringLiteral("CREATE TRIGGER fail_third BEFORE INSERT ON PLU WHEN NEW.id = 3 "
                       "BEGIN SELECT RAISE(ABORT, 'disk gone'); END;"));
    const QList<QList<Value>> before = wholeTable();
    const QString text = QStringList{Line(1, QStringLiteral("A")), Line(2, QStringLiteral("B")),
                                     Line(3, QStringLiteral("C")), Line(4, QStringLiteral("D"))}
                             .join(u'\n');
    // In both modes the table must match the starting one exactly, including the two old rows a
    // replacing import had cleared.
    for (const bool replace : {true, false}) {
        SCOPED_TRACE(replace);
        EXPECT_FALSE(page->LoadFromFile(ftTxt, text, replace));
        EXPECT_TRUE(statusIsError());
        EXPECT_TRUE(status().startsWith(ImportFailure(QString()))) << status().toStdString();
        EXPECT_TRUE(status().contains(QStringLiteral("disk gone"))) << status().toStdString();
        EXPECT_EQ(wholeTable(), before);
        // The page shows the two old rows again, not the partly imported ones.
        EXPECT_EQ(page->MasterSet->RecordCount(), 2);
        EXPECT_EQ(page->MasterSet->State(), TDataSetState::Browse);
    }
}

// The page's own table clearing may refuse: nothing changes and nothing is said.
TEST_F(FrmSingleTest, ClearTableRefusalStopsTheImportQuietly) {
    startWithOldRows();
    const QList<QList<Value>> before = wholeTable();
    page->clearAllowed = false;
    // The replacing import stops before any row is read, with no error status and no progress
    // window.
    EXPECT_FALSE(page->LoadFromFile(ftTxt, Line(1, QStringLiteral("A")), true));
    EXPECT_FALSE(statusIsError());
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(wholeTable(), before);
}

// A paste is judged row by row by the page's check; a replacing import is not.
TEST_F(FrmSingleTest, PageCheckJudgesPastedRowsOnly) {
    startWithOldRows();
    QList<QStringList> judged;
    // Each row's tab-split values are recorded, and any row whose name field is "NO" is refused.
    page->validate = [&](const QStringList& values) {
        judged << values;
        return values.value(1) == QStringLiteral("NO") ? QStringLiteral("Not this one") : QString();
    };
    const QString no = Line(2, QStringLiteral("NO"));
    const QString text = Line(1, QStringLiteral("YES")) + u'\n' + no;
    EXPECT_FALSE(page->LoadFromFile(ftTxt, text, false));
    EXPECT_EQ(status(), ImportFailure(QStringLiteral("1 rows imported, 1 refused")));
    EXPECT_EQ(progress->Details(),
              QStringList{QStringLiteral("Line 2: Not this one (") + no + u')'});
    // Both rows are judged, and the check receives the line split on tabs.
    EXPECT_EQ(judged.size(), 2);
    EXPECT_EQ(judged[0], Line(1, QStringLiteral("YES")).split(u'\t'));

    judged.clear();
    // A replacing import never calls the check, so the row named "NO" is stored too.
    EXPECT_TRUE(page->LoadFromFile(ftTxt, text, true));
    EXPECT_TRUE(judged.isEmpty());
    EXPECT_EQ(storedRows(), (QStringList{Stored(1, "YES"), Stored(2, "NO")}));
}

TEST_F(FrmSingleTest, EmptyPasteChangesNothingButTheBlankRow) {
    work.db.execute(QStringLiteral("DELETE FROM PLU"));
    makePage();
    ASSERT_TRUE(page->RefreshData());
    QApplication::clipboard()->setText(QString());
    // An empty clipboard counts as success: nothing is stored, and the page stays on its blank
    // insert row.
    EXPECT_TRUE(page->PasterFromClipbrd());
    EXPECT_TRUE(wholeTable().isEmpty());
    EXPECT_EQ(page->MasterSet->State(), TDataSetState::Insert);  // the blank row to type into
    EXPECT_EQ(page->MasterSet->RowCount(), 1);
}

// A table size of zero and a query that lacks a grid column's field are errors, not crashes.
TEST_F(FrmSingleTest, ZeroSizesAndAMissingFieldAreErrors) {
    TConfigValues config = DefaultConfigValues(mtMRX2);
    // Both sizes at zero leave the table with no room, so the one pasted row is reported as past
    // the end.
    config.set(QStringLiteral("PLUCount"), 0);
    config.set(QStringLiteral("PLULength"), 0);
    ASSERT_TRUE(gDbConfig->Execute(config));
    startWithOldRows();
    const QString a = Line(1, QStringLiteral("A"));
    EXPECT_FALSE(page->LoadFromFile(ftTxt, a, false));
    EXPECT_EQ(status(), ImportFailure(QStringLiteral("0 rows imported, 1 refused")));
    EXPECT_EQ(progress->Details(),
              QStringList{QStringLiteral(
                  "Line 1 and on: 1 rows were not imported: the table holds 0 records")});
    EXPECT_EQ(storedRows().size(), 2);
    // Packing with these sizes fails and sets the error status.
    EXPECT_FALSE(page->PackData());
    EXPECT_TRUE(statusIsError());

    ASSERT_TRUE(gDbConfig->Execute(DefaultConfigValues(mtMRX2)));
    // A fresh page is made once the default sizes are back.
    page.reset();
    makePage();
    // The query lacks Stock and every later grid field. The row is refused naming Stock, the first
    // grid column it lacks.
    page->MasterSet->SetSQL(QStringLiteral("SELECT RecID, id, ccName, unitPrice FROM PLU"));
    ASSERT_TRUE(page->RefreshData());
    EXPECT_FALSE(page->LoadFromFile(ftTxt, a, false));
    EXPECT_EQ(progress->Details(),
              QStringList{QStringLiteral("Line 1: The table has no field Stock (") + a + u')'});
    EXPECT_EQ(storedRows().size(), 2);
    EXPECT_EQ(page->MasterSet->State(), TDataSetState::Browse);
    // Exporting still works; the cells for missing fields are written empty, as row 1's fourth
    // cell shows.
    ASSERT_TRUE(page->SaveToFile(ftXlsFile, path("narrow.xls")));
    XlsReader reader;
    ASSERT_TRUE(reader.open(path("narrow.xls")));
    EXPECT_EQ(reader.rowTexts(1).mid(0, 4), Texts({"90", "OLD1", "0", ""}));
}

// ---- export --------------------------------------------------------------------------------

class FrmSingleExportTest : public FrmSingleTest {
protected:
    void fillGreekRows() {
        work.db.execute(QStringLiteral("DELETE FROM PLU"));
        // Row 1 sets every grid field explicitly, with flags true, false and true and print mode
        // 1; rows 2 and 3 come from addPlu.
        work.db.execute(
            QStringLiteral("INSERT INTO PLU (id, ccName, unitPrice, Stock, depIdx, Barcode, "
                           "groupIdx, TaxID, changeprice, numinput, noteprint, PrintMode) "
                           "VALUES (?, ?, ?, ?, 1, ?, 2, 1, ?, 0, 1, ?)"),
            {Value(1), Value(QStringLiteral("ΓΑΛΑ ΦΡΕΣΚΟ")), Value(1.25), Value(10.5),
             Value(QStringLiteral("5201234567890")), Value(true), Value(1)});
        work.addPlu(2, QStringLiteral("ΨΩΜΙ"));
        work.addPlu(3, QStringLiteral("Καφές 100g"));
        if (!page) makePage();
        ASSERT_TRUE(page->RefreshData());
    }
};

TEST_F(FrmSingleExportTest, WorkbookHoldsCaptionsAndStoredValuesAndReadsBack) {
    fillGreekRows();
    const QString file = path("export.xls");
    ASSERT_TRUE(page->SaveToFile(ftXlsFile, file)) << status().toStdString();
    EXPECT_FALSE(progress->isVisible());

    XlsReader reader;
    ASSERT_TRUE(reader.open(file)) << reader.errorString().toStdString();
    const auto columns = GridColumns(tbPLU);
    ASSERT_EQ(reader.columnCount(), int(columns.size()));  // the hidden tax column too
    // The caption row plus the three stored rows.
    ASSERT_EQ(reader.rowCount(), 4);
    for (int c = 0; c < int(columns.size()); ++c)
        EXPECT_EQ(reader.cellText(0, c), QLatin1String(columns[size_t(c)].Caption));
    EXPECT_EQ(reader.rowTexts(1), Texts({"1", "ΓΑΛΑ ΦΡΕΣΚΟ", "1.25", "10.5", "1", "5201234567890",
                                         "2", "1", "1", "0", "1", "1"}));
    EXPECT_EQ(reader.cell(1, 2), Value(1.25));  // a number, not a text

    bool available = false;
    // A second, outside reader checks the file. The test is skipped, not failed, when python3 with
    // xlrd is missing.
    const QStringList lines = ReadWithXlrd(file, &available);
    if (!available) GTEST_SKIP() << "python3 with xlrd is not installed";
    ASSERT_EQ(lines.size(), 4);
    // The expected prefixes class the all-digit barcode with the name, not with the numeric
    // columns, and class the three flags apart from both.
    EXPECT_EQ(lines[1].split(u'\t'),
              Texts({"n:1.0", "t:ΓΑΛΑ ΦΡΕΣΚΟ", "n:1.25", "n:10.5", "n:1.0", "t:5201234567890",
                     "n:2.0", "n:1.0", "b:1", "b:0", "b:1", "n:1.0"}));
    EXPECT_EQ(lines[2].split(u'\t').value(1), QStringLiteral("t:ΨΩΜΙ"));
}

// What an export writes, an import brings back unchanged: print mode and flags included.
TEST_F(FrmSingleExportTest, ExportThenImportLeavesTheTableUnchanged) {
    const char* kinds[] = {"export.xls", "export.txt"};
    for (const char* name : kinds) {
        SCOPED_TRACE(name);
        fillGreekRows();
        // RecID is left out; rows are compared in id order.
        const auto rows = [&] {
            return work.db.query(QStringLiteral(
                "SELECT id, ccName, unitPrice, Stock, depIdx, Barcode, groupIdx, TaxID, "
                "changeprice, numinput, noteprint, PrintMode FROM PLU ORDER BY id"));
        };
        const auto before = rows();
        const TFileType type = QByteArray(name).endsWith(".xls") ? ftXlsFile : ftTxtFile;
        ASSERT_TRUE(page->SaveToFile(type, path(name))) << status().toStdString();
        // A replacing import of the file just written must store the same values.
        ASSERT_TRUE(page->LoadFromFile(type, path(name), true)) << status().toStdString();
        EXPECT_EQ(rows(), before);
    }
}

TEST_F(FrmSingleExportTest, TextExportIsACaptionLineAndTabSeparatedRows) {
    fillGreekRows();
    const QString file = path("export.txt");
    ASSERT_TRUE(page->SaveToFile(ftTxtFile, file));
    const QByteArray bytes = readFile(file);
    // The text export starts with a UTF-8 byte order mark.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    // Lines end with CRLF, so a final break leaves an empty last piece.
    ASSERT_EQ(lines.size(), 5);  // four lines and the final break
    EXPECT_EQ(lines[0], CaptionLine());
    EXPECT_EQ(lines[1], QStringLiteral("1\tΓΑΛΑ ΦΡΕΣΚΟ\t1.25\t10.5\t1\t5201234567890\t2\t1\tTrue\t"
                                       "False\tTrue\t1"));
    EXPECT_TRUE(lines[4].isEmpty());
}

// An empty table writes the caption row alone; the blank row the page shows is not a record.
TEST_F(FrmSingleExportTest, EmptyTableWritesOnlyTheCaptionRow) {
    work.db.execute(QStringLiteral("DELETE FROM PLU"));
    makePage();
    ASSERT_TRUE(page->RefreshData());
    // An empty table leaves the page on its blank insert row, and that row must not be exported.
    ASSERT_EQ(page->MasterSet->State(), TDataSetState::Insert);
    ASSERT_TRUE(page->SaveToFile(ftXlsFile, path("empty.xls")));
    XlsReader reader;
    ASSERT_TRUE(reader.open(path("empty.xls")));
    EXPECT_EQ(reader.rowCount(), 1);
    EXPECT_EQ(reader.cellText(0, 0), QStringLiteral("id"));
}

// The old file is never deleted first: a failed export leaves it as it was and says why.
TEST_F(FrmSingleExportTest, FailedExportKeepsTheOldFileAndShowsTheCause) {
    fillGreekRows();
    const QString file = path("old.xls");
    writeFile(file, "the old contents");
    // The owner may only read, so writing the file fails.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    for (const TFileType type : {ftXlsFile, ftTxtFile}) {
        SCOPED_TRACE(int(type));
        EXPECT_FALSE(page->SaveToFile(type, file));
        EXPECT_EQ(readFile(file), QByteArray("the old contents"));
        EXPECT_TRUE(statusIsError());
        EXPECT_TRUE(status().startsWith(EXPORT_STRING + QLatin1Char(' ') + ERROR_STRING +
                                        QStringLiteral(", Cannot write ") + file + u':'))
            << status().toStdString();
        EXPECT_TRUE(progress->isVisible());
    }
    // A folder that does not exist gives the system's "No such file or directory" as the cause.
    EXPECT_FALSE(page->SaveToFile(ftXlsFile, path("no/such/folder/x.xls")));
    EXPECT_TRUE(status().contains(QStringLiteral("No such file or directory")))
        << status().toStdString();
}

// Cancel on the progress window is read between rows: an import keeps the table as it was,
// an export writes nothing and keeps the old file.
TEST_F(FrmSingleExportTest, CancelStopsAnImportOrAnExportBetweenRows) {
    fillGreekRows();
    const auto rows = [&] {
        return work.db.query(QStringLiteral("SELECT * FROM PLU ORDER BY RecID"));
    };
    const auto before = rows();
    const QString source = path("source.txt");
    writeFile(source, (Line(5, QStringLiteral("A")) + QStringLiteral("\r\n") +
                       Line(6, QStringLiteral("B")) + QStringLiteral("\r\n"))
                          .toUtf8());
    // A cancel must leave the table unchanged whether the import adds or replaces.
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing);
        int judged = 0;
        // The operator presses Cancel while the first row is taken.
        page->validate = [&](const QStringList&) {
            ++judged;
            // Setting wsClose while the first row is judged acts as a Cancel press.
            progress->SetWorkStatus(wsClose);
            return QString();
        };
        // A replacing import never calls the check, so the cancel comes from a zero-delay timer
        // instead. The timer can fire only if events are processed while the import runs.
        if (replacing) QTimer::singleShot(0, [&] { progress->SetWorkStatus(wsClose); });
        EXPECT_FALSE(page->LoadFromFile(ftTxtFile, source, replacing));
        // The cancel is read between rows, so at most one row reaches the check.
        EXPECT_LE(judged, 1);
        EXPECT_EQ(rows(), before);
        EXPECT_FALSE(progress->isVisible());
    }
    page->validate = {};

    const QString file = path("old.xls");
    writeFile(file, "the old contents");
    for (const TFileType type : {ftXlsFile, ftTxtFile}) {
        SCOPED_TRACE(int(type));
        // Each export format is cancelled the same way and must leave the old file's bytes in
        // place.
        QTimer::singleShot(0, [&] { progress->SetWorkStatus(wsClose); });
        EXPECT_FALSE(page->SaveToFile(type, file));
        EXPECT_EQ(readFile(file), QByteArray("the old contents"));
        EXPECT_FALSE(progress->isVisible());
    }
}

// ---- copy and paste ------------------------------------------------------------------------

TEST_F(FrmSingleExportTest, CopyThenPasteGivesTheSameRows) {
    fillGreekRows();
    const auto rows = [&] {
        return work.db.query(
            QStringLiteral("SELECT id, ccName, unitPrice, Stock, depIdx, Barcode, groupIdx, TaxID, "
                           "changeprice, numinput, noteprint, PrintMode FROM PLU ORDER BY RecID"));
    };
    const auto before = rows();
    // Every grid row is selected, so all three rows are copied.
    page->grdMaster->selectAll();
    ASSERT_TRUE(page->CopyToClipbrd());
    const QString copied = QApplication::clipboard()->text();
    EXPECT_EQ(copied.count(QStringLiteral("\r\n")), 3);

    work.db.execute(QStringLiteral("DELETE FROM PLU"));
    ASSERT_TRUE(page->RefreshData());
    // Pasting into the emptied table must give the same values in the same order.
    ASSERT_TRUE(page->PasterFromClipbrd()) << status().toStdString();
    EXPECT_EQ(rows(), before);
}

// ---- page operations -----------------------------------------------------------------------

TEST_F(FrmSingleTest, PageOperationsAsATableOfSteps) {
    struct Step {
        const char* what;
        std::function<void(TfrmTestGrid&, ScriptedPrompts&)> act;  // the step and its prompts
        bool result;
        TDataSetState state;
        int rows;     // rows the grid shows
        int records;  // rows the table holds
        QStringList asked = {};
    };
    // ScriptedPrompts records yes/no questions as "yesno: " followed by their text.
    const QString question = QStringLiteral("yesno: ") + DELETE_RECORD_STRING;
    const auto del = [](bool yes) {
        return [yes](TfrmTestGrid& p, ScriptedPrompts& prompts) {
            prompts.expectYesNo(yes);
            // The step returns nothing, so the result goes through a dynamic property and is read
            // back after the step.
            p.setProperty("result", p.DelData());
        };
    };
    // Wraps any bool member function of TfrmBase that takes no arguments as a step.
    const auto run = [](bool (TfrmBase::*op)()) {
        return [op](TfrmTestGrid& p, ScriptedPrompts&) { p.setProperty("result", (p.*op)()); };
    };
    using S = TDataSetState;
    // The steps run in order on one page, each starting where the last left off. Two rows go to
    // one, and edit and save checks follow. The last row's delete leaves a blank insert row, which
    // is then cancelled by its own delete, and a refresh brings the blank row back.
    const Step steps[] = {
        {"delete answered No keeps the row", del(false), true, S::Browse, 2, 2, {question}},
        {"delete answered Yes removes it", del(true), true, S::Browse, 1, 1, {question}},
        {"edit", run(&TfrmBase::EditData), true, S::Edit, 1, 1},
        {"delete while editing does nothing", run(&TfrmBase::DelData), true, S::Edit, 1, 1},
        {"save refused by the before-post check",
         [](TfrmTestGrid& p, ScriptedPrompts& prompts) {
             p.MasterSet->SetFieldByName(QStringLiteral("ccName"), Value(RefusedName));
             prompts.expectError();
             p.setProperty("result", p.SaveData());
         },
         false,
         S::Edit,
         1,
         1,
         {QStringLiteral("error: ") + NameRefused}},
        {"cancel drops the change", run(&TfrmBase::CancelData), true, S::Browse, 1, 1},
        {"insert", run(&TfrmBase::AppendData), true, S::Insert, 2, 1},
        {"save of an empty new row does nothing", run(&TfrmBase::SaveData), true, S::Insert, 2, 1},
        {"cancel of the new row", run(&TfrmBase::CancelData), true, S::Browse, 1, 1},
        {"delete of the last row appends a blank one",
         del(true),
         true,
         S::Insert,
         1,
         0,
         {question}},
        {"delete of the new row asks and cancels it, no blank row after",
         del(true),
         true,
         S::Browse,
         0,
         0,
         {question}},
        {"refresh of an empty table shows the blank row", run(&TfrmBase::RefreshData), true,
         S::Insert, 1, 0},
    };
    work.addPlu(1, QStringLiteral("ONE"));
    work.addPlu(2, QStringLiteral("TWO"));
    makePage();
    ASSERT_TRUE(page->RefreshData());
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ScriptedPrompts prompts;
        s.act(*page, prompts);
        EXPECT_EQ(page->property("result").toBool(), s.result);
        EXPECT_EQ(page->MasterSet->State(), s.state);
        EXPECT_EQ(page->MasterSet->RowCount(), s.rows);
        EXPECT_EQ(int(wholeTable().size()), s.records);
        EXPECT_EQ(prompts.asked, s.asked);
    }
}

TEST_F(FrmSingleTest, DeleteRemovesEverySelectedRowOrNoneOnFailure) {
    for (int id = 1; id <= 4; ++id) work.addPlu(id, QStringLiteral("P%1").arg(id));
    makePage();
    ASSERT_TRUE(page->RefreshData());
    uitest::ShowAndWait(page.get());
    // The first given row becomes current, and each given row is added to the selection at column
    // 1.
    const auto select = [&](std::initializer_list<int> rows) {
        page->grdMaster->setCurrentIndex(page->dsMaster->index(*rows.begin(), 1));
        for (const int r : rows)
            page->grdMaster->selectionModel()->select(page->dsMaster->index(r, 1),
                                                      QItemSelectionModel::Select);
    };
    // The trigger refuses to delete id 3, so any selection that includes it must fail.
    work.db.executeScript(
        QStringLiteral("CREATE TRIGGER keep_p3 BEFORE DELETE ON PLU WHEN "
                       "OLD.id = 3 BEGIN SELECT RAISE(ABORT, 'locked'); END;"));
    {
        ScriptedPrompts prompts;
        // Grid rows 1 and 2 are ids 2 and 3. The failure on id 3 must keep id 2 as well, and the
        // error prompt follows the question.
        select({1, 2});
        prompts.expectYesNo(true);
        prompts.expectError();
        EXPECT_FALSE(page->DelData());
        ASSERT_EQ(prompts.asked.size(), 2);
        EXPECT_TRUE(prompts.asked[1].startsWith(QStringLiteral("error: ") + DELETE_RECORD_STRING +
                                                u' ' + ERROR_STRING + QStringLiteral(", ")))
            << prompts.asked[1].toStdString();
        EXPECT_EQ(wholeTable().size(), 4);
        EXPECT_EQ(page->MasterSet->RowCount(), 4);
    }
    {
        ScriptedPrompts prompts;
        // Grid rows 0 and 3 are ids 1 and 4, deleted through the action, so ids 2 and 3 remain.
        select({0, 3});
        prompts.expectYesNo(true);
        page->actDelete->trigger();
        EXPECT_EQ(storedRows(), (QStringList{Stored(2, "P2", "0"), Stored(3, "P3", "0")}));
        EXPECT_EQ(page->MasterSet->RowCount(), 2);
    }
}

// The page is Modified by what the operator changes, and not by what changed nothing; a
// refresh and an unpack (the rows of a download) clear the flag.
TEST_F(FrmSingleTest, ModifiedFollowsTheOperatorsChanges) {
    startWithOldRows();
    // The trigger lets "a paste the database fails" fail on id 7.
    work.db.executeScript(
        QStringLiteral("CREATE TRIGGER fail_7 BEFORE INSERT ON PLU WHEN NEW.id = 7 "
                       "BEGIN SELECT RAISE(ABORT, 'disk gone'); END;"));
    // Edits the current row's name and saves it. The save's result, not the edit's, is the step's
    // result.
    const auto edit = [](TfrmTestGrid& p, const char* name) {
        p.EditData();
        p.MasterSet->SetFieldByName(QStringLiteral("ccName"), Value(QString::fromUtf8(name)));
        return p.SaveData();
    };
    const auto paste = [](const QString& text) {
        // A paste is a non-replacing import of the given text.
        return [text](TfrmTestGrid& p) { return p.LoadFromFile(ftTxt, text, false); };
    };
    const struct {
        const char* what;
        std::function<bool(TfrmTestGrid&)> act;
        bool result;
        bool modified;
        int yesNo = -1;  // the delete's answer; -1 none asked
    } steps[] = {
        {"a refresh", [](TfrmTestGrid& p) { return p.RefreshData(); }, true, false},
        {"a stored edit", [&](TfrmTestGrid& p) { return edit(p, "ΝΕΟ"); }, true, true},
        {"a refresh again", [](TfrmTestGrid& p) { return p.RefreshData(); }, true, false},
        {"an edit the check refuses", [&](TfrmTestGrid& p) { return edit(p, "BAD"); }, false,
         false},
        {"its cancel", [](TfrmTestGrid& p) { return p.CancelData(); }, true, false},
        {"a delete answered No", [](TfrmTestGrid& p) { return p.DelData(); }, true, false, 0},
        {"a delete answered Yes", [](TfrmTestGrid& p) { return p.DelData(); }, true, true, 1},
        {"an unpack", [](TfrmTestGrid& p) { return p.PackData() && p.UnPackData(); }, true, false},
        {"a paste whose rows are all refused", paste(Line(2, RefusedName)), false, false},
        {"a paste the database fails", paste(Line(7, QStringLiteral("A"))), false, false},
        {"a paste that takes a row", paste(Line(3, QStringLiteral("C"))), true, true},
        {"a refresh once more", [](TfrmTestGrid& p) { return p.RefreshData(); }, true, false},
        {"a replacing import of nothing",
         [](TfrmTestGrid& p) { return p.LoadFromFile(ftTxt, QStringLiteral("\r\n"), true); }, true,
         true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        ScriptedPrompts prompts;
        // Messages that are not scripted, such as the refusal's error, are let through instead of
        // failing the step.
        prompts.allowMessages(true);
        if (step.yesNo >= 0) prompts.expectYesNo(step.yesNo == 1);
        EXPECT_EQ(step.act(*page), step.result);
        EXPECT_EQ(page->Modified(), step.modified);
    }
}

TEST_F(FrmSingleTest, RefreshKeepsTheCurrentRow) {
    for (int id = 1; id <= 3; ++id) work.addPlu(id, QStringLiteral("P%1").arg(id));
    makePage();
    ASSERT_TRUE(page->RefreshData());
    // Row 2 is id 3. After id 1 is deleted, the refresh must keep id 3 current, although it now
    // sits at row 1.
    ASSERT_TRUE(page->MasterSet->GoToRow(2));
    work.db.execute(QStringLiteral("DELETE FROM PLU WHERE id = 1"));
    ASSERT_TRUE(page->RefreshData());
    EXPECT_EQ(page->MasterSet->FieldByName(QStringLiteral("id")), Value(3));
    EXPECT_EQ(page->MasterSet->RowCount(), 2);
}

TEST_F(FrmSingleTest, CheckRecordIsEmptyLooksAtTheCurrentRowsGridValues) {
    work.addPlu(1, QStringLiteral("ONE"));
    makePage();
    EXPECT_TRUE(page->CheckRecordIsEmpty());  // not opened: no current row
    ASSERT_TRUE(page->RefreshData());
    EXPECT_FALSE(page->CheckRecordIsEmpty());
    ASSERT_TRUE(page->AppendData());
    EXPECT_TRUE(page->CheckRecordIsEmpty());
    // Setting only the barcode makes the new row count as not empty.
    page->MasterSet->SetFieldByName(QStringLiteral("Barcode"), Value(QStringLiteral("1")));
    EXPECT_FALSE(page->CheckRecordIsEmpty());
}

// The value in an open cell editor reaches the row, or is refused and stays in the editor.
TEST_F(FrmSingleTest, CheckInputDataCommitsTheOpenEditor) {
    work.addPlu(1, QStringLiteral("ONE"));
    makePage();
    ASSERT_TRUE(page->RefreshData());
    uitest::ShowAndWait(page.get());
    EXPECT_TRUE(page->CheckInputData());  // no editor open

    // Opens the cell's editor on row 0 and types into it without committing, leaving the commit to
    // CheckInputData.
    const auto type = [&](const char* column, const QString& text) {
        const QModelIndex index = page->dsMaster->index(0, page->dsMaster->ColumnOf(column));
        page->grdMaster->setCurrentIndex(index);
        page->grdMaster->edit(index);
        auto* editor = qobject_cast<QLineEdit*>(page->grdMaster->indexWidget(index));
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
    };
    type("ccName", QStringLiteral("NEW"));
    EXPECT_TRUE(page->CheckInputData());
    EXPECT_EQ(page->MasterSet->FieldByName(QStringLiteral("ccName")), Value(QStringLiteral("NEW")));

    page->MasterSet->SetTextSetter(QStringLiteral("ccName"), [](const QString& text) {
        // The setter throws for RefusedName, so the commit fails and the field keeps "NEW".
        if (text == RefusedName) throw KelvorError(NameRefused);
        return Value(text);
    });
    ScriptedPrompts prompts;
    prompts.allowMessages(true);  // the view may show the refusal its own way
    type("ccName", RefusedName);
    EXPECT_FALSE(page->CheckInputData());
    EXPECT_EQ(page->MasterSet->FieldByName(QStringLiteral("ccName")), Value(QStringLiteral("NEW")));
}

// ---- components, captions, pack ------------------------------------------------------------

TEST_F(FrmSingleTest, ActionsAndThePopupMenu) {
    makePage();
    // The popup menu holds copy, paste and delete, in that order.
    EXPECT_EQ(page->pmCopy->actions(), (QList<QAction*>{page->NCopy, page->NPaste, page->NDelete}));
    EXPECT_EQ(page->actDelete->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(page->NCopy->text(), COPY_STRING);
    EXPECT_EQ(page->NPaste->text(), PASTE_STRING);
    EXPECT_EQ(page->NDelete->text(), QStringLiteral("Delete"));

    page->pmCopyPopup();  // not opened: no current row
    EXPECT_FALSE(page->NDelete->isVisible());
    ASSERT_TRUE(page->RefreshData());  // the blank row is current
    page->pmCopyPopup();
    // Once the page is open, the blank row is current, so delete is offered.
    EXPECT_TRUE(page->NDelete->isVisible());

    // The Delete key in the grid is the delete action.
    uitest::ShowAndWait(page.get());
    // The window must be active for the key press to reach the grid.
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    page->grdMaster->setFocus();
    ScriptedPrompts prompts;
    prompts.expectYesNo(false);
    QTest::keyClick(page->grdMaster, Qt::Key_Delete);
    // The question is answered No, so nothing is deleted.
    EXPECT_EQ(prompts.asked, QStringList{QStringLiteral("yesno: ") + DELETE_RECORD_STRING});
}

TEST_F(FrmSingleTest, CaptionsFollowTheColumnOrItsFieldsLabel) {
    // Keys prefixed "tvMaster" name a column's caption and plain field names name the field's
    // label. unitPrice's column entry is just the field name, so the expected caption is the
    // field's label.
    lang.LoadFromData(QStringLiteral("[frmPLU]\n"
                                     "tvMasterccName=Όνομα\n"
                                     "ccName=Ignored while the column has its own\n"
                                     "tvMasterunitPrice=unitPrice\n"
                                     "unitPrice=Τιμή\n"
                                     "id=Κωδικός\n")
                          .toUtf8());
    gLangIni = &lang;
    makePage();
    const auto caption = [&](const char* column) {
        return page->ColumnCaption(page->dsMaster->ColumnOf(column));
    };
    EXPECT_EQ(caption("ccName"), QStringLiteral("Όνομα"));
    EXPECT_EQ(caption("unitPrice"), QStringLiteral("Τιμή"));  // follows its field's label
    EXPECT_EQ(caption("id"), QStringLiteral("Κωδικός"));
    // Stock has no entry at all, so its caption is the field name.
    EXPECT_EQ(caption("Stock"), QStringLiteral("Stock"));
    EXPECT_EQ(page->DisplayLabel(page->dsMaster->ColumnOf("ccName")),
              QStringLiteral("Ignored while the column has its own"));
    // A caption line is known by the first column's caption.
    work.db.execute(QStringLiteral("DELETE FROM PLU"));
    // The first line's first cell equals the id column's caption, so the whole line is skipped as
    // captions, whatever else it holds.
    ASSERT_TRUE(page->LoadFromFile(
        ftTxt, QStringLiteral("Κωδικός\tx\n") + Line(1, QStringLiteral("A")), true))
        << status().toStdString();
    EXPECT_EQ(storedRows(), QStringList{Stored(1, "A")});
    page.reset();

    gLangIni = &empty;
    makePage();
    // The empty language data is expected to gain the page's default column captions, field labels
    // and action texts.
    page.reset();  // saves the captions of a page the language data does not know
    const QString section = QStringLiteral("frmPLU");
    EXPECT_EQ(empty.ReadString(section, QStringLiteral("tvMasterccName"), {}),
              QStringLiteral("ccName"));
    EXPECT_EQ(empty.ReadString(section, QStringLiteral("unitPrice"), {}),
              QStringLiteral("unitPrice"));
    EXPECT_EQ(empty.ReadString(section, QStringLiteral("actCopy"), {}), COPY_STRING);
}

// Each text the register cannot show is named after the pack with what it goes as.
TEST_F(FrmSingleTest, PackNamesEveryTextThatGoesOutWithQuestionMarks) {
    work.addPlu(1, QStringLiteral("ΓΑΛΑ"));
    work.addPlu(2, QStringLiteral("Café crème"));
    work.addPlu(3, QStringLiteral("Смета"));
    makePage();
    ASSERT_TRUE(page->RefreshData());
    ASSERT_TRUE(page->PackData());
    // The Greek name needs no notice, while accented Latin and Cyrillic letters each become a '?'.
    // Rows are counted from 1.
    EXPECT_EQ(page->LastPackNotices(),
              (QStringList{QStringLiteral("Row 2, ccName: \"Café crème\" was sent as \"Caf? cr?me\""),
                           QStringLiteral("Row 3, ccName: \"Смета\" was sent as \"?????\"")}));
    EXPECT_FALSE(statusIsError());

    // With only the Greek row left, the pack gives no notices.
    work.db.execute(QStringLiteral("DELETE FROM PLU WHERE id > 1"));
    ASSERT_TRUE(page->RefreshData());
    ASSERT_TRUE(page->PackData());
    EXPECT_TRUE(page->LastPackNotices().isEmpty());
}

TEST_F(FrmSingleExportTest, Rendering) {
    fillGreekRows();
    // A fixed size with row 1 selected gives the image named grid_page_base, whose file must
    // exist.
    page->resize(900, 260);
    uitest::ShowAndWait(page.get());
    page->grdMaster->selectRow(1);
    const QString file = uitest::Render(page.get(), QStringLiteral("grid_page_base"));
    EXPECT_TRUE(QFile::exists(file));
}

}  // namespace
