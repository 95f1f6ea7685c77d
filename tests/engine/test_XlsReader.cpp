#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

#include "CompoundFile.h"
#include "Cp1253.h"
#include "TestSupport.h"
#include "XlrdReader.h"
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

// An old BIFF5 workbook without a CODEPAGE record, with a byte its code page leaves undefined
// and text with formatting runs.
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

// What a spreadsheet program leaves in a workbook: formula cells (their last value), error
// cells (their text), a chart sheet before the worksheet (the sheet numbers do not shift), an
// embedded chart's numbers (no cells), cells below the DIMENSIONS record's range (read).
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
    // The third holds its formula cells under the record number older programs give them.
    for (const char* file :
         {"excel_like_biff8.xls", "excel_like_biff5.xls", "excel_like_formula_0406.xls"}) {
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

// Where the workbook stream of a file our writer made ends: the stream starts in the sector
// after the directory (sector 1, whose second entry is the stream's).
qsizetype streamEnd(const QByteArray& file) {
    return 3 * 512 + qFromLittleEndian<quint32>(file.constData() + 1024 + 128 + 120);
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
        {"the stream's last byte missing", good.left(streamEnd(good) - 1), "damaged or truncated"},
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
        // A record of type 0 and length 0, then a NUMBER record too short for its fields.
        {"NUMBER record too short after an empty record",
         damagedFixture("zero_record_then_short.xls"), "a record is too short"},
        {"record runs past the end of the stream", damagedFixture("record_past_end.xls"),
         "a record runs past the end of the workbook"},
        {"one sheet named 2,000 times", damagedFixture("same_sheet_named_twice.xls"),
         "sheets 1 and 2 are the same sheet"},
        {"LABEL text runs past its record",
         patchedFixture("greek_biff5_cp1253.xls", labelHeader(15), labelHeader(200)),
         "a text does not fit its record"},
        {"BIFF5 text not valid in its code page (1252, an undefined byte)",
         patchedFixture("greek_biff5_cp1253.xls", QByteArray("Price"),
                        QByteArray("Pr\x81"
                                   "ce"))
             .replace(testsupport::hex("42 00 02 00 E5 04"), testsupport::hex("42 00 02 00 E4 04")),
         "a text is not valid in its code page 1252"},
        {"a code page no converter knows",
         patchedFixture("greek_biff5_cp1253.xls", testsupport::hex("42 00 02 00 E5 04"),
                        testsupport::hex("42 00 02 00 39 30")),
         "code page 12345 is not supported"},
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

// A cell position written twice holds the last cell written there, in BIFF5 and in BIFF8.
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

// A long shared text named by many cells costs its length once: 40,000 cells of one text of
// 8,000 characters (a small file) would otherwise ask for 640 MB.
TEST(XlsReader, ASharedTextShownByManyCellsIsKeptOnce) {
    if (!testsupport::InFreshProcess()) return;
    const QString text(8000, QChar(0x3A9));
    XlsWriter::Rows rows;
    for (int r = 0; r < 10000; ++r) rows.append(QList<Value>(4, Value(text)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.xls"));
    QString error;
    ASSERT_TRUE(XlsWriter::writeFile(path, rows, error)) << error.toStdString();
    rows.clear();
    XlsReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.errorString().toStdString();
    EXPECT_EQ(reader.rowCount(), 10000);
    EXPECT_EQ(reader.cellText(9999, 3), text);
    const long peakKb = testsupport::PeakResidentKb();
    EXPECT_LT(peakKb, 400 * 1024) << peakKb << " kB at the peak";
}

// ---- numbers shown as dates

QByteArray biffRecord(quint16 type, const QByteArray& data) {
    QByteArray r(4, '\0');
    qToLittleEndian(type, r.data());
    qToLittleEndian(quint16(data.size()), r.data() + 2);
    return r + data;
}

template <typename T>
QByteArray leBytes(T value) {
    QByteArray b(sizeof(T), '\0');
    qToLittleEndian(value, b.data());
    return b;
}

// The XF records of the dated workbooks, by number format: General, the built-in date,
// date and time, time (h:mm) and time (mm:ss), then custom codes from index 164 on.
const quint16 kXfFormats[] = {0, 14, 22, 20, 45, 164, 165, 166, 167, 168};
const char* const kCustomCodes[] = {"dd/mm/yyyy", "yyyy-mm-dd hh:mm", "mm:ss", "0.00 \"kg\"",
                                    "#,##0 \"Dr\""};
enum DatedXf : quint16 {
    General,
    Date,
    DateTime,
    TimeHm,
    TimeMs,
    CodeDate,
    CodeDateTime,
    CodeTime,
    CodeKg,
    CodeDr
};

quint32 rkInteger(qint32 v) {
    return quint32(v) << 2 | 0x02;
}

// A BIFF8 workbook of one sheet holding the given cell records, in the given date system.
QByteArray datedWorkbook(const QByteArray& cells, bool system1904 = false) {
    QByteArray globals =
        biffRecord(0x0809, testsupport::hex("00 06 05 00 BB 0D CC 07 00 00 00 00 06 00 00 00"));
    globals += biffRecord(0x0022, leBytes<quint16>(system1904 ? 1 : 0));
    for (int i = 0; i < int(std::size(kCustomCodes)); ++i) {
        const QByteArray code(kCustomCodes[i]);
        globals += biffRecord(0x041E, leBytes<quint16>(164 + i) + leBytes<quint16>(code.size()) +
                                          QByteArray(1, '\0') + code);
    }
    for (quint16 format : kXfFormats)
        globals += biffRecord(
            0x00E0, leBytes<quint16>(0) + leBytes<quint16>(format) + QByteArray(16, '\0'));
    const QByteArray name("Dates");
    const qsizetype sheetAt = globals.size() + 4 + 8 + name.size() + 4;
    globals +=
        biffRecord(0x0085, leBytes<quint32>(quint32(sheetAt)) + testsupport::hex("00 00") +
                               QByteArray(1, char(name.size())) + QByteArray(1, '\0') + name);
    globals += biffRecord(0x000A, {});
    const QByteArray sheet =
        biffRecord(0x0809, testsupport::hex("00 06 10 00 BB 0D CC 07 00 00 00 00 06 00 00 00")) +
        cells + biffRecord(0x000A, {});
    return CompoundFile::build(QStringLiteral("Workbook"), globals + sheet);
}

QByteArray cellHead(quint16 row, quint16 column, quint16 xf) {
    return leBytes(row) + leBytes(column) + leBytes(xf);
}
QByteArray numberCell(quint16 row, quint16 xf, double value) {
    return biffRecord(0x0203, cellHead(row, 0, xf) + leBytes(value));
}
QByteArray rkCell(quint16 row, quint16 xf, quint32 rk) {
    return biffRecord(0x027E, cellHead(row, 0, xf) + leBytes(rk));
}

// The texts libfreexl made of these cells (it counted the days one at a time), kept as they
// were; from 2100-03-01 on it took 2100 for a leap year, where the dates here follow the
// calendar as spreadsheets show it. A serial beyond a 32-bit day count stays a number.
TEST(XlsReader, NumbersShownAsDatesReadAsTheirDates) {
    const struct {
        quint16 xf;
        double serial;
        const char* text;
    } cases[] = {
        {Date, 0, "1900-01-01"},
        {Date, -5, "1900-01-01"},
        {Date, 1, "1900-01-01"},
        {Date, 59, "1900-02-28"},
        {Date, 60, "1900-02-29"},
        {Date, 61, "1900-03-01"},
        {Date, 366, "1900-12-31"},
        {Date, 367, "1901-01-01"},
        {Date, 40000.75, "2009-07-06"},
        {Date, 45291, "2023-12-31"},
        {Date, 73109, "2100-02-28"},
        {Date, 73110, "2100-03-01"},
        {Date, 2958465, "9999-12-31"},
        {Date, 1e10, "10000000000"},
        {DateTime, 40000.5, "2009-07-06 12:00:00"},
        {DateTime, 60.25, "1900-02-29 06:00:00"},
        {DateTime, 45291.999988, "2023-12-31 23:59:59"},
        {DateTime, 45291.9999999, "2023-12-31 24:00:00"},  // rounded up, as libfreexl did
        {TimeHm, 40000.25, "06:00:00"},
        {TimeHm, -0.25, "18:00:00"},
        {TimeMs, 0.5 + 1.0 / 86400, "12:00:01"},
        {CodeDate, 40000, "2009-07-06"},
        {CodeDateTime, 40000.75, "2009-07-06 18:00:00"},
        {CodeTime, 0.75, "18:00:00"},
        {CodeKg, 40000, "40000"},
        {CodeDr, 40000, "40000"},
        {General, 40000.5, "40000.5"},
    };
    QByteArray cells;
    for (quint16 row = 0; row < std::size(cases); ++row)
        cells += numberCell(row, cases[row].xf, cases[row].serial);
    // RK cells: an integer, an integer / 100; a MULRK record of dates and numbers; a formula's
    // value.
    const quint16 rkRow = std::size(cases);
    cells += rkCell(rkRow, Date, rkInteger(40000));
    cells += rkCell(rkRow + 1, DateTime, rkInteger(4000050) | 0x01);
    cells += biffRecord(
        0x00BD, cellHead(rkRow + 2, 0, General).left(4) + leBytes<quint16>(General) +
                    leBytes(rkInteger(5)) + leBytes<quint16>(Date) + leBytes(rkInteger(40000)) +
                    leBytes<quint16>(General) + leBytes(rkInteger(7)) + leBytes<quint16>(General) +
                    leBytes(rkInteger(8)) + leBytes<quint16>(3));
    cells += biffRecord(0x0006, cellHead(rkRow + 3, 0, Date) + leBytes(45291.0) +
                                    testsupport::hex("00 00 00 00 00 00 00 00"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dates.xls"));
    testsupport::writeFile(path, datedWorkbook(cells));
    XlsReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.errorString().toStdString();
    for (int row = 0; row < int(std::size(cases)); ++row)
        EXPECT_EQ(reader.cellText(row, 0), QLatin1String(cases[row].text))
            << "XF " << cases[row].xf << ", serial " << cases[row].serial;
    EXPECT_EQ(reader.cell(0, 0).kind(), Value::Kind::Text);
    EXPECT_EQ(reader.cellText(rkRow, 0), QStringLiteral("2009-07-06"));
    EXPECT_EQ(reader.cellText(rkRow + 1, 0), QStringLiteral("2009-07-06 12:00:00"));
    EXPECT_EQ(reader.rowTexts(rkRow + 2),
              QStringList({QStringLiteral("5"), QStringLiteral("2009-07-06"), QStringLiteral("7"),
                           QStringLiteral("8")}));
    EXPECT_EQ(reader.cellText(rkRow + 3, 0), QStringLiteral("2023-12-31"));
    EXPECT_EQ(reader.rowCount(), rkRow + 4);
}

// The 1904 date system counts from 1904-01-02 as day 1 (day 0 too, as libfreexl read it).
TEST(XlsReader, DatesOfThe1904DateSystem) {
    const struct {
        double serial;
        const char* text;
    } cases[] = {{0, "1904-01-02"},
                 {1, "1904-01-02"},
                 {2, "1904-01-03"},
                 {40000, "2013-07-07"},
                 {2957003, "9999-12-31"}};
    QByteArray cells;
    for (quint16 row = 0; row < std::size(cases); ++row)
        cells += numberCell(row, Date, cases[row].serial);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dates1904.xls"));
    testsupport::writeFile(path, datedWorkbook(cells, true));
    XlsReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.errorString().toStdString();
    for (int row = 0; row < int(std::size(cases)); ++row)
        EXPECT_EQ(reader.cellText(row, 0), QLatin1String(cases[row].text)) << cases[row].serial;
}

// A sheet of date cells at the size cap (rows of 256 MULRK cells) reads like a sheet of
// numbers: each date's text is made when it is asked for (bench_workbook's
// BM_ReadCapSizedDateSheet times it: well under a second on the release build).
TEST(XlsReader, CapSizedSheetOfDatesOpens) {
    QByteArray row = leBytes<quint16>(0) + leBytes<quint16>(0);
    for (int c = 0; c < 256; ++c)
        row += leBytes<quint16>(c % 2 ? Date : DateTime) + leBytes(rkInteger(40000 + c));
    row = biffRecord(0x00BD, row + leBytes<quint16>(255));
    const int rows = int((XlsReader::DefaultMaxBytes - (1 << 20)) / row.size());
    QByteArray cells;
    cells.reserve(qsizetype(rows) * row.size());
    for (int r = 0; r < rows; ++r) {
        qToLittleEndian(quint16(r), row.data() + 4);
        cells += row;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cap_dates.xls"));
    testsupport::writeFile(path, datedWorkbook(cells));
    cells.clear();
    ASSERT_LE(QFile(path).size(), XlsReader::DefaultMaxBytes);
    XlsReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.errorString().toStdString();
    EXPECT_EQ(reader.rowCount(), rows);
    EXPECT_EQ(reader.columnCount(), 256);
    EXPECT_EQ(reader.cellText(rows - 1, 255), QStringLiteral("2010-03-18"));
    EXPECT_EQ(reader.cellText(0, 0), QStringLiteral("2009-07-06 00:00:00"));
}

// A small file whose cells spread over the whole format (a date at the last column of every
// row) is read: only the cells that exist take room.
TEST(XlsReader, CellsSpreadOverTheWholeFormatAreRead) {
    QByteArray cells;
    for (int r = 0; r < 65536; ++r)
        cells += biffRecord(0x0203, cellHead(quint16(r), 255, Date) + leBytes(40000.0 + r % 7));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("spread.xls"));
    testsupport::writeFile(path, datedWorkbook(cells));
    cells.clear();
    XlsReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.errorString().toStdString();
    EXPECT_EQ(reader.rowCount(), 65536);
    EXPECT_EQ(reader.columnCount(), 256);
    EXPECT_EQ(reader.cellText(0, 255), QStringLiteral("2009-07-06"));
    EXPECT_EQ(reader.cellText(65535, 255), QStringLiteral("2009-07-07"));
    EXPECT_EQ(reader.cell(65535, 254), Value());
}

// ---- files other programs write

// Many writers end the file where the workbook stream ends, its last sector short: read when
// every byte of the stream is there (the cut one byte short is refused, with the damaged files).
TEST(XlsReader, ReadsAFileThatEndsWithItsStream) {
    const QByteArray good = validWorkbook();
    const QByteArray mini = testsupport::readFile(fixture("mini_stream.xls"));
    // The mini stream's container starts after the header, FAT, directory and mini FAT.
    const qsizetype miniEnd =
        4 * 512 + qFromLittleEndian<quint32>(mini.constData() + 1024 + 128 + 120);
    const struct {
        const char* name;
        QByteArray bytes;
        int row;
        int column;
        const char* text;
    } cases[] = {
        {"a generator's file", testsupport::readFile(fixture("short_last_sector.xls")), 119, 1,
         "Είδος 119"},
        {"our own file cut after its stream", good.left(streamEnd(good)), 199, 1, "Προϊόν 199"},
        {"a stream in the mini stream, the file cut after it", mini.left(miniEnd), 0, 0, "δεύτερο"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.bytes.size() % 512, 0);
        const QString path = dir.filePath(QStringLiteral("short.xls"));
        testsupport::writeFile(path, c.bytes);
        XlsReader reader;
        ASSERT_TRUE(reader.open(path)) << reader.errorString().toStdString();
        EXPECT_EQ(reader.rowCount(), c.row + 1);
        EXPECT_EQ(reader.cellText(c.row, c.column), T(c.text));
    }
}

// Excel 5 texts in the code pages of other systems, each text decoded on its own: a converter
// that composes a letter with the accent after it must not carry a character into the next
// text. Each row holds a text as a LABEL and as an RSTRING cell, then a number.
TEST(XlsReader, Biff5TextsInTheirCodePage) {
    const struct {
        const char* file;
        const char* sheet;
        QList<const char*> texts;
    } cases[] = {
        {"mac_roman_biff5.xls", "Price list", {"Price list", "Café crème", "Ærø • 12 €", "plain"}},
        {"mac_central_europe_biff5.xls", "Cennik", {"Cennik", "Žluťoučký kůň", "Łódź ńę", "plain"}},
        {"vietnamese_biff5_cp1258.xls",
         "Implied",
         {"Implied", "Tiê\u0301ng Viê\u0323t", "Next", "a\u0300", "z"}},
        {"hebrew_biff5_cp1255.xls",
         "Implied",
         {"Implied", "\u05e9\u05b8\u05dc\u05d5\u05b9\u05dd", "Next", "\u05d1\u05bc", "z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        XlsReader reader;
        ASSERT_TRUE(reader.open(fixture(c.file))) << reader.errorString().toStdString();
        EXPECT_EQ(reader.biffVersion(), 5);
        EXPECT_EQ(reader.sheetName(), T(c.sheet));
        ASSERT_EQ(reader.rowCount(), c.texts.size());
        for (int r = 0; r < c.texts.size(); ++r)
            EXPECT_EQ(reader.rowTexts(r),
                      QStringList({T(c.texts[r]), T(c.texts[r]), QString::number(r + 0.5)}));
    }
}

// Cells at the format's last row and column are read; the rows and columns between hold
// nothing.
TEST(XlsReader, CellsFarOutAreRead) {
    const struct {
        const char* file;
        QList<std::tuple<int, int, Value>> cells;
    } cases[] = {
        {"far_cells.xls",
         {{0, 0, Value(QStringLiteral("first"))},
          {3, 255, Value(3.5)},
          {65535, 0, Value(QStringLiteral("last row"))},
          {65535, 255, Value(7)}}},
        {"damaged/far_corner_cells.xls", {{0, 0, Value(1)}, {65535, 255, Value(2)}}},
        {"damaged/far_corner_texts.xls",
         {{0, 0, Value(QStringLiteral("x"))}, {65535, 255, Value(QStringLiteral("x"))}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        XlsReader reader;
        ASSERT_TRUE(reader.open(fixture(c.file))) << reader.errorString().toStdString();
        EXPECT_EQ(reader.rowCount(), 65536);
        EXPECT_EQ(reader.columnCount(), 256);
        for (const auto& [row, column, value] : c.cells)
            EXPECT_EQ(reader.cell(row, column), value) << row << "," << column;
        EXPECT_EQ(reader.cell(65534, 255), Value());
        EXPECT_EQ(reader.cell(1, 1), Value());
    }
}

// The error cells' codes as xlrd gives them, and their texts here.
QString errorCellText(int code) {
    const std::pair<int, const char*> names[] = {
        {0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"}, {0x17, "#REF!"},
        {0x1D, "#NAME?"}, {0x24, "#NUM!"},   {0x2A, "#N/A"}};
    for (const auto& [c, name] : names)
        if (c == code) return QLatin1String(name);
    return QStringLiteral("#N/A");
}

// How xlrd's cell reads here ("t:", "n:", "b:" or "x:" and its value), by the stated rules:
// Booleans read as 1 and 0, error cells as their text, and a number a date format shows as its
// date's text.
bool agreesWithXlrd(const Value& ours, const QString& theirs) {
    const QString kind = theirs.left(2), value = theirs.mid(2);
    if (kind == u"t:")
        return ours.kind() == Value::Kind::Text &&
               ours.toText() == QString(value)
                                    .replace(QStringLiteral("\\t"), QStringLiteral("\t"))
                                    .replace(QStringLiteral("\\n"), QStringLiteral("\n"))
                                    .replace(QStringLiteral("\\r"), QStringLiteral("\r"))
                                    .replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    if (kind == u"b:") return ours == Value(value.toInt());
    if (kind == u"x:") return ours == Value(errorCellText(value.toInt()));
    if (kind != u"n:") return false;
    if (ours.kind() == Value::Kind::Text)  // a date
        return QRegularExpression(QStringLiteral(R"(^(\d{4}-\d\d-\d\d)?( ?\d\d:\d\d:\d\d)?$)"))
                   .match(ours.toText())
                   .hasMatch() &&
               !ours.toText().isEmpty();
    return ours.isNumber() && ours.toNumber() == value.toDouble();
}

// Every workbook the tests and the fuzz harness hold is read as xlrd reads the same sheet, cell
// by cell, but for the stated rules. Where one of the two refuses a file, the reason is known.
TEST(XlsReader, ReadsEveryFixtureAsXlrdDoes) {
    // Files xlrd refuses that are read here, and why.
    const QHash<QString, const char*> xlrdRefuses = {
        // No CODEPAGE record: taken for the Greek code page here, for ASCII by xlrd.
        {QStringLiteral("greek_biff5_to_mend.xls"), "UnicodeDecodeError"},
        // Damaged records this reader passes over or checks apart.
        {QStringLiteral("beyond_format_limits.xls"), "AssertionError"},
        {QStringLiteral("empty_formula_text.xls"), "unpack requires"},
        {QStringLiteral("iconv_stack_underflow.xls"), "RecursionError"},
    };
    // Files refused here that xlrd reads.
    const QHash<QString, const char*> weRefuse = {
        {QStringLiteral("record_past_end.xls"), "runs past the end of the workbook"},
        {QStringLiteral("same_sheet_named_twice.xls"), "are the same sheet"},
    };
    QStringList paths;
    for (const char* folder : {"/xls", "/../../fuzz/corpus/workbook_reader",
                               "/../../fuzz/regressions/workbook_reader"}) {
        QDirIterator files(QStringLiteral(KELVOR_FIXTURES) + QLatin1String(folder), QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) paths << files.next();
    }
    int compared = 0;
    for (const QString& path : paths) {
        if (!path.endsWith(QLatin1String(".xls")) && !path.endsWith(QLatin1String("/export")))
            continue;
        const QString name = QFileInfo(path).fileName();
        SCOPED_TRACE(path.toStdString());
        XlsReader reader;
        const bool read = reader.open(path);
        bool available = false;
        QString refusal;
        const QStringList theirs =
            ReadCellsWithXlrd(path, reader.activeSheet(), &available, &refusal);
        if (!available) GTEST_SKIP() << "python3-xlrd is not installed";
        if (!read) {
            EXPECT_TRUE(weRefuse.contains(name) || !refusal.isEmpty())
                << "refused here only: " << reader.errorString().toStdString();
            if (weRefuse.contains(name)) {
                EXPECT_TRUE(reader.errorString().contains(QLatin1String(weRefuse.value(name))))
                    << reader.errorString().toStdString();
            }
            continue;
        }
        if (!refusal.isEmpty()) {
            EXPECT_TRUE(xlrdRefuses.contains(name)) << "xlrd refuses: " << refusal.toStdString();
            EXPECT_TRUE(refusal.contains(QLatin1String(xlrdRefuses.value(name, "?"))))
                << refusal.toStdString();
            continue;
        }
        ++compared;
        EXPECT_FALSE(weRefuse.contains(name) || xlrdRefuses.contains(name)) << "read by both";
        QSet<std::pair<int, int>> seen;
        for (const QString& line : theirs) {
            const QStringList f = line.split(u'\t');
            ASSERT_EQ(f.size(), 3) << line.toStdString();
            const int row = f[0].toInt(), column = f[1].toInt();
            seen.insert({row, column});
            EXPECT_TRUE(agreesWithXlrd(reader.cell(row, column), f[2]))
                << row << "," << column << ": xlrd " << f[2].toStdString() << ", here "
                << reader.cellText(row, column).toStdString();
        }
        // Nothing here that xlrd does not see.
        for (int row = 0; row < reader.rowCount(); ++row)
            for (int column = 0; column < reader.columnCount(); ++column)
                if (!seen.contains({row, column}) && !reader.cell(row, column).isNull())
                    ADD_FAILURE() << row << "," << column
                                  << " here only: " << reader.cellText(row, column).toStdString();
    }
    EXPECT_GT(compared, 30);  // the files both read, most of them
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
