#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include "CompoundFile.h"
#include "Cp1253.h"
#include "TestSupport.h"
#include "XlsReader.h"
#include "XlsWriter.h"

// Readable values in failure messages.
void PrintTo(const Value& v, std::ostream* os) {
    *os << int(v.kind()) << ":" << v.toText().toStdString();
}

namespace {

QString fixture(const char* name) {
    return QStringLiteral(KELVOR_FIXTURES "/xls/") + QLatin1String(name);
}

QString T(const char* utf8) {
    return QString::fromUtf8(utf8);
}

TEST(XlsReader, Biff5GreekTextInCodePage1253) {
    XlsReader reader;
    ASSERT_TRUE(reader.open(fixture("greek_biff5_cp1253.xls")))
        << reader.errorString().toStdString();
    EXPECT_EQ(reader.biffVersion(), 5);
    EXPECT_EQ(reader.sheetCount(), 2);
    EXPECT_EQ(reader.activeSheet(), 1);
    EXPECT_EQ(reader.sheetName(), T("Τιμές"));
    EXPECT_EQ(reader.rowCount(), 4);
    EXPECT_EQ(reader.columnCount(), 2);
    EXPECT_EQ(reader.rowTexts(0), QStringList({QStringLiteral("Name"), QStringLiteral("Price")}));
    EXPECT_EQ(reader.rowTexts(1), QStringList({T("Καφές Ελληνικός"), QStringLiteral("2.5")}));
    // The bytes where code page 1253 and ISO 8859-7 differ; an RK integer.
    EXPECT_EQ(reader.rowTexts(2), QStringList({T("΅Άµ¶"), QStringLiteral("-7")}));
    // A Boolean reads back as 1.
    EXPECT_EQ(reader.rowTexts(3), QStringList({T("Ωμέγα"), QStringLiteral("1")}));
}

// Workbooks the reader has to answer quickly and safely (also kept for the fuzz harness).
QByteArray damagedFixture(const char* name) {
    return testsupport::readFile(fixture("damaged/") + QLatin1String(name));
}

QByteArray patchedFixture(const char* name, const QByteArray& from, const QByteArray& to) {
    QByteArray bytes = testsupport::readFile(fixture(name));
    EXPECT_TRUE(bytes.contains(from));
    return bytes.replace(from, to);
}

// libfreexl alone refuses these files or drops their formatted text.
TEST(XlsReader, OldBiff5WorkbooksAreMendedForTheLibrary) {
    XlsReader reader;
    ASSERT_TRUE(reader.open(fixture("greek_biff5_to_mend.xls")))
        << reader.errorString().toStdString();
    EXPECT_EQ(reader.activeSheet(), 1);
    EXPECT_EQ(reader.sheetName(), T("Τιμές"));
    EXPECT_EQ(reader.rowTexts(0), QStringList({T("Γάλα"), QStringLiteral("3.5")}));
    // RSTRING text, and a byte code page 1253 leaves undefined.
    EXPECT_EQ(reader.rowTexts(1), QStringList({T("Καφές"), QStringLiteral("a?b")}));
}

TEST(XlsReader, Biff5CodePageVariants) {
    const QByteArray codePage = testsupport::hex("42 00 02 00 E5 04");
    const struct {
        const char* name;
        QByteArray from, to;
        const char* firstText;
    } cases[] = {
        {"no CODEPAGE record: code page 1253", codePage, testsupport::hex("99 00 02 00 E5 04"),
         "Καφές Ελληνικός"},
        {"undefined byte", Cp1253::encode(T("Καφές")), QByteArray("\xAA\xE1\xF6\xDD\xF2"),
         "?αφές Ελληνικός"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("variant.xls"));
        testsupport::writeFile(path, patchedFixture("greek_biff5_cp1253.xls", c.from, c.to));
        XlsReader reader;
        ASSERT_TRUE(reader.open(path)) << reader.errorString().toStdString();
        EXPECT_EQ(reader.cellText(1, 0), T(c.firstText));
        EXPECT_EQ(reader.cellText(2, 0), T("΅Άµ¶"));
        EXPECT_EQ(reader.cellText(3, 1), QStringLiteral("1"));
    }
}

TEST(XlsReader, TakesTheSheetTheWorkbookShowsFirstSheetOtherwise) {
    const struct {
        const char* file;
        int active;
        const char* name;
        QStringList firstRow;
    } cases[] = {
        {"active_third_sheet.xls", 2, "Τρία", {T("τρία"), QStringLiteral("3.25")}},
        {"no_window1.xls", 0, "A", {QStringLiteral("a")}},
        // Under 4096 bytes, kept in the compound file's mini stream.
        {"mini_stream.xls", 1, "Second", {T("δεύτερο"), QStringLiteral("2")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        XlsReader reader;
        ASSERT_TRUE(reader.open(fixture(c.file))) << reader.errorString().toStdString();
        EXPECT_EQ(reader.activeSheet(), c.active);
        EXPECT_EQ(reader.sheetName(), T(c.name));
        EXPECT_EQ(reader.rowTexts(0), c.firstRow);
    }
}

// What libfreexl alone drops or misreads: formula cells (dropped), error cells (read as 1),
// a chart sheet before the worksheet (the sheet numbers shift), an embedded chart's numbers
// (taken for cells), a cell below the DIMENSIONS record's range (the file refused).
TEST(XlsReader, ReadsWhatASpreadsheetProgramLeavesInAWorkbook) {
    const QList<QStringList> expected = {
        {T("Κωδικός"), T("Τιμή")},
        {QStringLiteral("1"), QStringLiteral("12.5")},        // formula: a number
        {QStringLiteral("2"), T("Καφές")},                    // formula: a text
        {QStringLiteral("3"), QStringLiteral("1")},           // formula: a Boolean
        {QStringLiteral("#N/A"), QStringLiteral("#DIV/0!")},  // error cell, formula error
        {QStringLiteral("5"), QString()},                     // formula: an empty text
        {QStringLiteral("6"), T("έξω")},                      // below DIMENSIONS
        {QStringLiteral("7"), QStringLiteral("8")},           // below DIMENSIONS too (MULRK)
    };
    for (const char* file : {"excel_like_biff8.xls", "excel_like_biff5.xls"}) {
        SCOPED_TRACE(file);
        XlsReader reader;
        ASSERT_TRUE(reader.open(fixture(file))) << reader.errorString().toStdString();
        EXPECT_EQ(reader.sheetCount(), 1);
        EXPECT_EQ(reader.activeSheet(), 0);
        EXPECT_EQ(reader.sheetName(), T("Τιμές"));
        ASSERT_EQ(reader.rowCount(), expected.size());
        EXPECT_EQ(reader.columnCount(), 2);
        for (int r = 0; r < expected.size(); ++r) EXPECT_EQ(reader.rowTexts(r), expected.at(r));
        EXPECT_EQ(reader.cell(0, 5), Value());
        EXPECT_EQ(reader.cell(4, 0), Value(QStringLiteral("#N/A")));
    }
}

TEST(XlsReader, CellTextRule) {
    const struct {
        Value value;
        const char* text;
    } cases[] = {
        {Value(), ""},
        {Value(12), "12"},
        {Value(12.0), "12"},
        {Value(-3.0), "-3"},
        {Value(2.5), "2.5"},
        {Value(0.1), "0.1"},
        {Value(1.0 / 3), "0.3333333333333333"},
        {Value(123456789012.0), "123456789012"},
        {Value(true), "1"},
        {Value(false), "0"},
        {Value(T("Γάλα")), "Γάλα"},
    };
    for (const auto& c : cases) EXPECT_EQ(XlsReader::valueText(c.value), T(c.text)) << c.text;
}

TEST(XlsReader, UsedRangeAndCellsOutsideIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("range.xls"));
    QString error;
    ASSERT_TRUE(XlsWriter::writeFile(
        path, {{QStringLiteral("a"), Value(), Value(1)}, {}, {Value(2)}}, error));
    XlsReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.errorString().toStdString();
    EXPECT_EQ(reader.rowCount(), 3);
    EXPECT_EQ(reader.columnCount(), 3);
    EXPECT_EQ(reader.cell(0, 1), Value());
    EXPECT_EQ(reader.cell(1, 0), Value());
    EXPECT_EQ(reader.cell(2, 0), Value(2));
    EXPECT_EQ(reader.cell(-1, 0), Value());
    EXPECT_EQ(reader.cell(0, 300), Value());
    EXPECT_EQ(reader.cell(70000, 0), Value());
    // An import reads the configured number of rows, past the used range too.
    EXPECT_EQ(reader.rowTexts(0),
              QStringList({QStringLiteral("a"), QString(), QStringLiteral("1")}));
    EXPECT_EQ(reader.rowTexts(5), QStringList(3));
}

// ---- damaged input: a clear error, never a crash

QByteArray validWorkbook() {
    QByteArray file;
    QString error;
    XlsWriter::Rows rows;
    for (int i = 0; i < 200; ++i) rows.append({Value(i), T("Προϊόν %1").arg(i)});
    EXPECT_TRUE(XlsWriter::build(rows, file, error));
    return file;
}

QByteArray patched32(QByteArray b, qsizetype at, quint32 v) {
    qToLittleEndian(v, b.data() + at);
    return b;
}

QByteArray biffStream(const QByteArray& globalsTail) {
    // BOF of BIFF8 globals, then the given records.
    return testsupport::hex("09 08 10 00 00 06 05 00 BB 0D CC 07 00 00 00 00 06 00 00 00") +
           globalsTail;
}

// Row 1, column 0, XF 15 and the text length of a BIFF5 LABEL record.
QByteArray labelHeader(quint16 length) {
    QByteArray b = testsupport::hex("01 00 00 00 0F 00 00 00");
    qToLittleEndian(length, b.data() + 6);
    return b;
}

TEST(XlsReader, DamagedFilesGiveAClearError) {
    const QByteArray good = validWorkbook();
    // Our layout: header, FAT in sector 0 (offset 512), directory in sector 1, the stream from
    // sector 2 on.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"empty file", QByteArray(), "not a workbook"},
        {"text file", QByteArray("Code\tName\r\n1\tMilk\r\n"), "not a workbook"},
        {"header only", good.left(512), "truncated"},
        {"cut in the allocation table", good.left(1000), "truncated"},
        {"cut in the stream", good.left(good.size() / 2), "damaged or truncated"},
        {"last byte missing", good.left(good.size() - 1), "damaged or truncated"},
        {"unknown sector size", patched32(good, 30, 0x000A), "unknown sector size"},
        {"more FAT sectors than the file holds", patched32(good, 44, 100000), "truncated"},
        {"stream chain loops", patched32(good, 512 + 4 * 3, 2), "damaged or truncated"},
        {"stream longer than its chain", patched32(good, 1024 + 128 + 120, 0x00F00000),
         "damaged or truncated"},
        {"no workbook stream", CompoundFile::build(QStringLiteral("Other"), QByteArray(5000, 'x')),
         "no stream named Workbook or Book"},
        {"stream is not BIFF",
         CompoundFile::build(QStringLiteral("Workbook"), QByteArray(5000, 'x')),
         "not a BIFF5 or BIFF8 workbook"},
        {"globals without EOF", CompoundFile::build(QStringLiteral("Workbook"), biffStream({})),
         "truncated"},
        {"sheet offset outside the stream",
         CompoundFile::build(
             QStringLiteral("Workbook"),
             biffStream(testsupport::hex("85 00 09 00 FF FF FF 00 00 00 01 00 41 0A 00 00 00"))),
         "sheet 1 is missing"},
        {"string table declares more strings than it holds",
         CompoundFile::build(QStringLiteral("Workbook"),
                             biffStream(testsupport::hex(
                                 "FC 00 0C 00 00 00 10 00 00 00 10 00 01 00 00 41 0A 00 00 00"))),
         "shared string table is truncated"},
        {"record longer than BIFF allows",
         CompoundFile::build(QStringLiteral("Workbook"),
                             biffStream(testsupport::hex("FF 7F 28 23") + QByteArray(9000, '\0') +
                                        testsupport::hex("0A 00 00 00"))),
         "a record is too long"},
        // libfreexl reads on after a record of type 0 and length 0 in a small workbook.
        {"NUMBER record too short after an empty record",
         damagedFixture("zero_record_then_short.xls"), "a record is too short"},
        {"record runs past the end of the stream", damagedFixture("record_past_end.xls"),
         "a record runs past the end of the workbook"},
        {"one sheet named 2,000 times", damagedFixture("same_sheet_named_twice.xls"),
         "sheets 1 and 2 are the same sheet"},
        {"two cells at opposite corners of the largest sheet",
         damagedFixture("far_corner_cells.xls"), "more than the file can hold"},
        {"two texts at opposite corners of the largest sheet",
         damagedFixture("far_corner_texts.xls"), "more than the file can hold"},
        {"LABEL text runs past its record",
         patchedFixture("greek_biff5_cp1253.xls", labelHeader(15), labelHeader(200)),
         "a text does not fit its record"},
        {"BIFF5 text libfreexl cannot convert (code page 1252, undefined byte)",
         patchedFixture("greek_biff5_cp1253.xls", QByteArray("Price"),
                        QByteArray("Pr\x81"
                                   "ce"))
             .replace(testsupport::hex("42 00 02 00 E5 04"), testsupport::hex("42 00 02 00 E4 04")),
         "a text is not valid in its code page, or a record is damaged"},
        {"password protected",
         CompoundFile::build(QStringLiteral("Workbook"),
                             biffStream(testsupport::hex("2F 00 02 00 00 00 0A 00 00 00"))),
         "protected by a password"},
        {"zero sheets", testsupport::readFile(fixture("zero_sheets.xls")), "holds no sheet"},
        {"a chart sheet only",
         CompoundFile::build(
             QStringLiteral("Workbook"),
             biffStream(testsupport::hex("85 00 09 00 25 00 00 00 00 02 01 00 43 0A 00 00 00 "
                                         "09 08 10 00 00 06 20 00 BB 0D CC 07 00 00 00 00 06 00 "
                                         "00 00 0A 00 00 00"))),
         "holds no worksheet"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("bad.xls"));
        testsupport::writeFile(path, c.bytes);
        XlsReader reader;
        EXPECT_FALSE(reader.open(path));
        EXPECT_TRUE(reader.errorString().contains(QLatin1String(c.message)))
            << reader.errorString().toStdString();
        EXPECT_EQ(reader.rowCount(), 0);
    }
}

// What a damaged header claims never costs memory: the used range is the cells', cells
// beyond the format's last column are left out.
TEST(XlsReader, UsedRangeStaysInsideTheFormat) {
    XlsReader reader;
    ASSERT_TRUE(reader.open(fixture("damaged/beyond_format_limits.xls")))
        << reader.errorString().toStdString();
    EXPECT_EQ(reader.rowCount(), 3);
    EXPECT_EQ(reader.columnCount(), 256);
    EXPECT_EQ(reader.cell(0, 0), Value(1));
    EXPECT_EQ(reader.cell(1, 255), Value());
    EXPECT_EQ(reader.cell(2, 254), Value(7));  // MULRK cut at the last column
    EXPECT_EQ(reader.cell(2, 255), Value(7));
    EXPECT_EQ(reader.rowTexts(2).size(), 256);
}

// A DIMENSIONS record may claim any range: the used range comes from the cells.
TEST(XlsReader, UsedRangeComesFromTheCells) {
    XlsReader reader;
    ASSERT_TRUE(reader.open(fixture("damaged/dimensions_without_cells.xls")))
        << reader.errorString().toStdString();
    EXPECT_EQ(reader.rowCount(), 0);
    EXPECT_EQ(reader.columnCount(), 0);
}

// A cell position written twice holds the last cell written there, in BIFF5 (whose texts
// libfreexl reads, and kept the first of them to itself) and in BIFF8 (texts read here).
TEST(XlsReader, CellWrittenTwiceHoldsTheLastValue) {
    const QList<QList<Value>> both = {
        {Value(2), Value(QStringLiteral("second"))},
        {Value(10), Value(11), Value(QStringLiteral("x")), Value(13)},
        {Value(QStringLiteral("b")), Value(6), Value(7)},
    };
    // A shared text written over by a number, and a number by a shared text.
    const QList<Value> sharedRow = {Value(4), Value(QStringLiteral("shared"))};
    const struct {
        const char* name;
        QList<QList<Value>> rows;
    } cases[] = {
        {"damaged/cells_written_twice_biff5.xls", both},
        {"damaged/cells_written_twice_biff8.xls", both + QList<QList<Value>>{sharedRow}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XlsReader reader;
        ASSERT_TRUE(reader.open(fixture(c.name))) << reader.errorString().toStdString();
        EXPECT_EQ(reader.rowCount(), c.rows.size());
        EXPECT_EQ(reader.columnCount(), 4);
        for (int r = 0; r < c.rows.size(); ++r)
            for (int col = 0; col < 4; ++col)
                EXPECT_EQ(reader.cell(r, col), col < c.rows[r].size() ? c.rows[r][col] : Value())
                    << r << "," << col;
    }
}

// A formula's last value may be an empty text, in a STRING record with or without its bytes:
// it reads as an empty text, as spreadsheet programs read it.
TEST(XlsReader, EmptyFormulaTextIsAnEmptyText) {
    XlsReader reader;
    ASSERT_TRUE(reader.open(fixture("damaged/empty_formula_text.xls")))
        << reader.errorString().toStdString();
    EXPECT_EQ(reader.rowTexts(0), QStringList({QStringLiteral("1"), QString()}));
    EXPECT_EQ(reader.cell(0, 1).kind(), Value::Kind::Text);
    EXPECT_EQ(reader.cell(1, 1).kind(), Value::Kind::Text);
    EXPECT_EQ(reader.cell(0, 1), Value(QString()));
    EXPECT_EQ(reader.rowTexts(2), QStringList({QStringLiteral("3"), QString()}));
}

// Texts over several CONTINUE records read whole, a shared one and a formula's; damaged
// cells of a sheet the reader does not read do not matter.
TEST(XlsReader, LongTextsReadWhole) {
    QString text;
    for (int i = 0; i < 9000; ++i) text += QChar(0x391 + i % 24);
    QString reversed;
    for (auto c = text.crbegin(); c != text.crend(); ++c) reversed += *c;
    XlsReader reader;
    ASSERT_TRUE(reader.open(fixture("damaged/long_texts.xls")))
        << reader.errorString().toStdString();
    EXPECT_EQ(reader.activeSheet(), 1);
    EXPECT_EQ(reader.sheetCount(), 2);
    EXPECT_EQ(reader.cellText(0, 0), text);
    EXPECT_EQ(reader.cellText(0, 1), QStringLiteral("ok"));
    EXPECT_EQ(reader.cellText(1, 0), reversed);
    EXPECT_EQ(reader.rowCount(), 2);
    EXPECT_EQ(reader.columnCount(), 2);
}

TEST(XlsReader, MissingAndOversizedFiles) {
    QTemporaryDir dir;
    XlsReader reader;
    EXPECT_FALSE(reader.open(dir.filePath(QStringLiteral("none.xls"))));
    EXPECT_TRUE(reader.errorString().contains(QLatin1String("does not exist")));

    const QString path = dir.filePath(QStringLiteral("ok.xls"));
    testsupport::writeFile(path, validWorkbook());
    XlsReader small(4096);
    EXPECT_FALSE(small.open(path));
    EXPECT_TRUE(small.errorString().contains(QLatin1String("larger than 4096 bytes")));
    EXPECT_TRUE(reader.open(path)) << reader.errorString().toStdString();
    EXPECT_EQ(reader.cellText(199, 1), T("Προϊόν 199"));
}

}  // namespace
