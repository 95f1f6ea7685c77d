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

// A sheet of date cells at the size cap (rows of 256 MULRK cells) took minutes to open when
// libfreexl counted each date's days; it reads like a sheet of numbers now (bench_workbook's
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
// row) is refused before the reader's table grows to that spread.
TEST(XlsReader, CellsSpreadPastTheFileAreRefusedBeforeTheTableGrows) {
    if (!testsupport::InFreshProcess()) return;
    QByteArray cells;
    for (int r = 0; r < 65536; ++r)
        cells += biffRecord(0x0203, cellHead(quint16(r), 255, Date) + leBytes(40000.0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("spread.xls"));
    testsupport::writeFile(path, datedWorkbook(cells));
    cells.clear();
    XlsReader reader;
    EXPECT_FALSE(reader.open(path));
    EXPECT_TRUE(reader.errorString().contains(QStringLiteral("more than the file can hold")))
        << reader.errorString().toStdString();
    // The whole spread is 16.8 million cells of 16 bytes; refused at the file's limit the
    // table holds a quarter of that. The sanitizers keep freed memory for a while, hence the
    // margin.
    const long peakKb = testsupport::PeakResidentKb();
    EXPECT_LT(peakKb, 550 * 1024) << peakKb << " kB at the peak";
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
