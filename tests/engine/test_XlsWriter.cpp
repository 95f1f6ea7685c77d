/*
 * Tests for a writer that turns rows of values into a one-sheet BIFF8 workbook wrapped in a
 * compound file. Some tests check the exact bytes. records() splits the workbook stream into typed
 * payloads, which are then compared record by record, and header offsets of the container are
 * checked field by field. Other tests write through writeFile into the fixture's temporary folder
 * and read the file back with XlsReader, with xlrd through ReadWithXlrd, or with LibreOffice when
 * those are installed. The last group checks size limits and shows that a refused or failed write
 * leaves any existing file as it was.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include "CompoundFile.h"
#include "TestSupport.h"
#include "XlsReader.h"
#include "XlsWriter.h"
#include "XlrdReader.h"

// Readable values in failure messages.
void PrintTo(const Value& v, std::ostream* os) {
    // The kind is printed as an integer, then at most 60 characters of text; a 245-character text
    // prints its first 60 characters followed by "...(245)".
    const QString t = v.toText();
    *os << int(v.kind()) << ":" << t.left(60).toStdString()
        << (t.size() > 60 ? "...(" + std::to_string(t.size()) + ")" : "");
}

namespace {

using Rows = XlsWriter::Rows;

// Turns the UTF-8 source literals, mostly Greek, into QString so they compare equal to what the
// reader decodes.
QString T(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// One BIFF record: its 16-bit type and its payload, without the 4-byte header.
struct Record {
    quint16 type;
    QByteArray data;
};

// The records of a BIFF stream up to the first zero padding.
QList<Record> records(const QByteArray& stream) {
    // Each header is a little-endian type and size; the payload follows, so the next record starts
    // 4 + size bytes later. For example, "09 08 10 00" is type 0x0809 with 16 bytes, and the next
    // header is at offset 20.
    QList<Record> out;
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        const quint16 type = qFromLittleEndian<quint16>(stream.constData() + at);
        const quint16 size = qFromLittleEndian<quint16>(stream.constData() + at + 2);
        // A header of all zeros marks the padding that brings the stream up to its minimum size;
        // nothing after it is a record.
        if (type == 0 && size == 0) break;
        out.append({type, stream.mid(at + 4, size)});
        at += 4 + size;
    }
    return out;
}

// The type sequence lets a whole record layout be compared in one assertion.
QList<quint16> types(const QList<Record>& recs) {
    QList<quint16> out;
    for (const Record& r : recs) out << r.type;
    return out;
}

// A long text that mixes Greek and Latin letters, of the given length.
QString longText(int length, int seed) {
    // Character i is alphabet[(i * 7 + seed * 13) % size], so the output is deterministic, and the
    // seed shifts where it starts. The Greek letters force two-byte storage, while the Latin
    // letters, digits and space keep the text mixed.
    const QString alphabet =
        T("ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩαβγδεζηθικλμνξοπρστυφχψωάέήίόύώ abcXYZ0123");
    QString s;
    for (int i = 0; i < length; ++i) s += alphabet.at((i * 7 + seed * 13) % alphabet.size());
    return s;
}

// What our reader gives back for a written value.
Value readBack(const Value& v) {
    // Expected result of a round trip: a boolean comes back as the number 1 or 0, and an empty
    // text comes back as an empty cell; every other value comes back unchanged.
    if (v.kind() == Value::Kind::Bool) return Value(v.toBool() ? 1 : 0);
    if (v.isText() && v.toText().isEmpty()) return Value();
    return v;
}

// A caption row, then cells of each kind: whole, fractional, negative, tiny and large numbers,
// booleans, null, empty text, a tab inside text, a 245-character mixed text and an all-null row.
Rows sampleRows() {
    return {
        {T("Κωδικός"), T("Περιγραφή"), T("Τιμή"), T("Απόθεμα"), T("Ενεργό"), T("Σημείωση")},
        {Value(1), T("Καφές ελληνικός"), Value(2.5), Value(-3), Value(true), Value()},
        {Value(2), T("Φρέντο εσπρέσο"), Value(0.1), Value(-0.25), Value(false), T("")},
        {Value(3), QStringLiteral("Plain latin"), Value(1234.5678), Value(1e-7), Value(),
         longText(245, 1)},
        {Value(), Value(), Value(), Value(), Value(), Value()},
        {Value(65535), T("Ωμέγα\tμε στηλοθέτη"), Value(-1e15), Value(123456789012.0), Value(true),
         T("ά")},
    };
}

Rows bigSstRows() {
    // 1500 distinct strings of varying length pass 8,224 bytes many times over, so that
    // strings split across CONTINUE records, both one-byte and two-byte ones.
    Rows rows;
    // Each row holds a number, a mixed text of 5 to 57 characters and a Latin text made unique by
    // i and padded with 0 to 36 x's.
    for (int i = 0; i < 1500; ++i) {
        QString latin = QStringLiteral("item-%1-").arg(i) + QString(i % 37, QLatin1Char('x'));
        rows.append({Value(i), longText(5 + i % 53, i), latin});
    }
    rows.append({T("Μεγάλο"), longText(4000, 7)});  // 8,000 bytes: goes on in the next record
    return rows;
}

// Only the cells given in rows are compared; cells beyond a row's length are not checked.
void expectReadsBack(const QString& path, const Rows& rows) {
    XlsReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.errorString().toStdString();
    EXPECT_EQ(reader.biffVersion(), 8);
    EXPECT_EQ(reader.sheetCount(), 1);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows.at(r).size(); ++c)
            EXPECT_EQ(reader.cell(r, c), readBack(rows.at(r).at(c)))
                << "row " << r << " column " << c;
}

// Each test gets a fresh temporary folder, which QTemporaryDir removes when the test ends; path()
// names a file inside it.
class XlsWriterTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
    QTemporaryDir m_dir;
};

// ---- the file itself

TEST_F(XlsWriterTest, WorkbookHoldsTheRecordSetAStrictReaderNeeds) {
    QByteArray stream;
    QString error;
    const Rows rows = {
        {T("Όνομα"), QStringLiteral("Price")}, {T("Γάλα"), Value(1.5)}, {Value(true)}};
    // workbookStream builds the BIFF stream alone, without the compound-file container.
    ASSERT_TRUE(XlsWriter::workbookStream(rows, stream, error));
    EXPECT_GE(stream.size(), 4096);

    const QList<Record> recs = records(stream);
    // The exact order of record types, globals substream first; the counts of each record type are
    // part of what is checked.
    QList<quint16> expected = {0x0809, 0x0042, 0x003D, 0x0031, 0x0031, 0x0031, 0x0031};
    // Sixteen XF records: fifteen style XFs at record indices 7 to 21 and one cell XF at index 22.
    for (int i = 0; i < 16; ++i) expected << 0x00E0;
    expected << 0x0293 << 0x0085 << 0x00FC << 0x00FF << 0x000A;  // STYLE .. globals EOF
    // The sheet substream has its cell records in row-major order: three LABELSST for the texts in
    // rows 0 and 1, then NUMBER for 1.5 and BOOLERR for true, followed by WINDOW2 and EOF.
    expected << 0x0809 << 0x0200 << 0x00FD << 0x00FD << 0x00FD << 0x0203 << 0x0205 << 0x023E
             << 0x000A;
    EXPECT_EQ(types(recs), expected);

    EXPECT_EQ(recs.at(1).data, testsupport::hex("B0 04"));  // CODEPAGE 1200: UTF-16
    EXPECT_EQ(recs.at(0).data.left(4), testsupport::hex("00 06 05 00"));
    // BOUNDSHEET points at the sheet's BOF.
    const quint32 sheetAt = qFromLittleEndian<quint32>(recs.at(24).data.constData());
    EXPECT_EQ(stream.mid(sheetAt, 6), testsupport::hex("09 08 10 00 00 06"));
    // Style XFs first (font 4 never used), then the cell XF the cells point at.
    for (int i = 7; i < 23; ++i) {
        // In each XF the font index is at payload offset 0 and the flags are at offset 4; bit
        // 0x0004 must be set only on the style XFs.
        const quint16 font = qFromLittleEndian<quint16>(recs.at(i).data.constData());
        const quint16 flags = qFromLittleEndian<quint16>(recs.at(i).data.constData() + 4);
        EXPECT_NE(font, 4);
        EXPECT_EQ(bool(flags & 0x0004), i < 22) << "XF " << i - 7;
    }
    // SST: three text cells, three distinct strings.
    EXPECT_EQ(recs.at(25).data.left(8), testsupport::hex("03 00 00 00 03 00 00 00"));
    // DIMENSIONS: rows 0..2, columns 0..1.
    EXPECT_EQ(recs.at(29).data, testsupport::hex("00 00 00 00 03 00 00 00 00 00 02 00 00 00"));
}

TEST_F(XlsWriterTest, CompoundFileIsVersion3WithTheWorkbookOutOfTheMiniStream) {
    QByteArray file;
    QString error;
    ASSERT_TRUE(XlsWriter::build({{Value(1)}}, file, error));
    EXPECT_EQ(file.left(8), testsupport::hex("D0 CF 11 E0 A1 B1 1A E1"));
    EXPECT_EQ(qFromLittleEndian<quint16>(file.constData() + 26), 3);  // major version
    EXPECT_EQ(qFromLittleEndian<quint16>(file.constData() + 30), 9);  // 512-byte sectors
    EXPECT_EQ(file.size() % 512, 0);
    QByteArray stream;
    ASSERT_TRUE(CompoundFile::readStream(file, {QStringLiteral("Workbook")}, stream, error));
    EXPECT_GE(stream.size(), 4096);  // never below the mini stream cut-off
}

// Every field of the fixed records, and cells of each kind.
TEST_F(XlsWriterTest, RecordsByteByByte) {
    QByteArray stream;
    QString error;
    const Rows rows = {
        {T("Όνομα"), QStringLiteral("Price")}, {T("Γάλα"), Value(1.5)}, {Value(true)}};
    ASSERT_TRUE(XlsWriter::workbookStream(rows, stream, error));
    const QList<Record> recs = records(stream);
    // 37 records = 28 in the globals substream (indices 0 to 27) + 9 in the sheet (28 to 36).
    ASSERT_EQ(recs.size(), 37);
    const struct {
        const char* name;
        int index;
        const char* hex;
    } cases[] = {
        // BIFF8, globals, build and year, no history flags, lowest version BIFF8
        {"globals BOF", 0, "00 06 05 00 BB 0D CC 07 00 00 00 00 06 00 00 00"},
        // position and size, scroll bars and tabs shown, tab 0 selected, one tab selected
        {"WINDOW1", 2, "E0 01 5A 00 CF 3F 4E 2A 38 00 00 00 00 00 01 00 58 02"},
        // 10 points, automatic colour, weight 400, "Arial" in one byte a character
        {"FONT", 3, "C8 00 00 00 FF 7F 90 01 00 00 00 00 00 00 05 00 41 72 69 61 6C"},
        {"style XF 0", 7, "00 00 00 00 F5 FF 20 00 00 00 00 00 00 00 00 00 00 00 C0 20"},
        {"style XF 1", 8, "01 00 00 00 F5 FF 20 00 00 F4 00 00 00 00 00 00 00 00 C0 20"},
        {"style XF 3", 10, "02 00 00 00 F5 FF 20 00 00 F4 00 00 00 00 00 00 00 00 C0 20"},
        {"style XF 14", 21, "00 00 00 00 F5 FF 20 00 00 F4 00 00 00 00 00 00 00 00 C0 20"},
        {"cell XF 15", 22, "00 00 00 00 01 00 20 00 00 00 00 00 00 00 00 00 00 00 C0 20"},
        {"STYLE Normal", 23, "00 80 00 FF"},
        {"SST", 25,
         "03 00 00 00 03 00 00 00 05 00 01 8C 03 BD 03 BF 03 BC 03 B1 03 "
         "05 00 00 50 72 69 63 65 04 00 01 93 03 AC 03 BB 03 B1 03"},
        {"globals EOF", 27, ""},
        {"sheet BOF", 28, "00 06 10 00 BB 0D CC 07 00 00 00 00 06 00 00 00"},
        {"LABELSST", 31, "00 00 01 00 0F 00 01 00 00 00"},
        {"NUMBER", 33, "01 00 01 00 0F 00 00 00 00 00 00 00 F8 3F"},
        {"BOOLERR", 34, "02 00 00 00 0F 00 01 00"},
        // formulas hidden; grid, headers, zeros shown; default grid colour; selected, active
        {"WINDOW2", 35, "B6 06 00 00 00 00 40 00 00 00 00 00 00 00 00 00 00 00"},
        {"sheet EOF", 36, ""},
    };
    // Both sides are compared as spaced hex, so a failure shows readable bytes and not raw data.
    for (const auto& c : cases)
        EXPECT_EQ(recs.at(c.index).data.toHex(' '), testsupport::hex(c.hex).toHex(' ')) << c.name;

    // EXTSST: eight strings a bucket, one bucket at the first string, 12 bytes into the SST
    // record (its header and the two counts).
    const QByteArray ext = recs.at(26).data;
    // Adding the 4-byte header and the payload of records 0 to 24 gives the stream offset where
    // the SST record starts.
    qsizetype sstAt = 0;
    for (int i = 0; i < 25; ++i) sstAt += 4 + recs.at(i).data.size();
    EXPECT_EQ(ext.size(), 10);
    EXPECT_EQ(qFromLittleEndian<quint16>(ext.constData()), 8);
    // The bucket's absolute position is the SST start + 12, which is the first string's length
    // field.
    EXPECT_EQ(qFromLittleEndian<quint32>(ext.constData() + 2), quint32(sstAt + 12));
    // The last four bytes are the offset inside the record as a 16-bit value (12), followed by a
    // zero 16-bit field.
    EXPECT_EQ(ext.mid(6).toHex(' '), QByteArray("0c 00 00 00"));
}

// The container fields a strict reader checks: header, allocation table, directory.
TEST_F(XlsWriterTest, CompoundFileFieldsByteByByte) {
    QByteArray file;
    QString error;
    ASSERT_TRUE(XlsWriter::build({{Value(1)}}, file, error));
    // A single cell still yields a 4096-byte stream, so the file has exactly eleven 512-byte
    // sectors.
    ASSERT_EQ(file.size(), 512 * (1 + 1 + 1 + 8));  // header, FAT, directory, 4096-byte stream
    // In the labels below, none marks a free or unused slot and end marks the end of a sector
    // chain.
    const quint32 none = 0xFFFFFFFF, end = 0xFFFFFFFE;
    // Sector n starts at byte 512 * (n + 1) because the header fills the first 512 bytes. The
    // directory in sector 1 is therefore at 1024, and its 128-byte entries lie at 1024, 1152, 1280
    // and 1408. The stream's chain runs from sector 2 through sector 9, which is 8 sectors of 4096
    // bytes.
    const struct {
        const char* field;
        int offset, size;
        quint32 value;
    } fields[] = {
        {"minor version", 24, 2, 0x003E},
        {"byte order", 28, 2, 0xFFFE},
        {"mini sector shift", 32, 2, 6},
        {"directory sectors (0 in version 3)", 40, 4, 0},
        {"FAT sectors", 44, 4, 1},
        {"first directory sector", 48, 4, 1},
        {"transaction signature", 52, 4, 0},
        {"mini stream cut-off", 56, 4, 4096},
        {"first mini FAT sector", 60, 4, end},
        {"mini FAT sectors", 64, 4, 0},
        {"first DIFAT sector", 68, 4, end},
        {"DIFAT sectors", 72, 4, 0},
        {"DIFAT[0]: the FAT sector", 76, 4, 0},
        {"DIFAT[1]", 80, 4, none},
        {"FAT[0]: itself", 512, 4, 0xFFFFFFFD},
        {"FAT[1]: the directory", 516, 4, end},
        {"FAT[2]: the stream goes on", 520, 4, 3},
        {"FAT[9]: the stream's last sector", 548, 4, end},
        {"FAT[10]: free", 552, 4, none},
        {"root name length", 1024 + 64, 2, 22},
        {"root type", 1024 + 66, 1, 5},
        {"root colour black", 1024 + 67, 1, 1},
        {"root left", 1024 + 68, 4, none},
        {"root right", 1024 + 72, 4, none},
        {"root child: the stream", 1024 + 76, 4, 1},
        {"root mini stream start", 1024 + 116, 4, end},
        {"root mini stream size", 1024 + 120, 4, 0},
        {"stream name length", 1152 + 64, 2, 18},
        {"stream type", 1152 + 66, 1, 2},
        {"stream colour black", 1152 + 67, 1, 1},
        {"stream left", 1152 + 68, 4, none},
        {"stream right", 1152 + 72, 4, none},
        {"stream child", 1152 + 76, 4, none},
        {"stream start", 1152 + 116, 4, 2},
        {"stream size", 1152 + 120, 4, 4096},
        {"stream size high part", 1152 + 124, 4, 0},
        {"unused entry type", 1280 + 66, 1, 0},
        {"unused entry left", 1280 + 68, 4, none},
        {"unused entry child", 1408 + 76, 4, none},
    };
    // Each field is read at its width of 1, 2 or 4 bytes, little-endian, and widened to 32 bits
    // for the comparison.
    for (const auto& f : fields) {
        const char* at = file.constData() + f.offset;
        const quint32 got = f.size == 1   ? quint8(*at)
                            : f.size == 2 ? qFromLittleEndian<quint16>(at)
                                          : qFromLittleEndian<quint32>(at);
        EXPECT_EQ(got, f.value) << f.field;
    }
    // Directory names are UTF-16 at the start of each entry. The length fields count bytes
    // including a terminator: "Root Entry" is (10 + 1) * 2 = 22 and "Workbook" is (8 + 1) * 2 =
    // 18.
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(file.constData() + 1024), 10),
              QStringLiteral("Root Entry"));
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(file.constData() + 1152), 8),
              QStringLiteral("Workbook"));
}

TEST_F(XlsWriterTest, SharedStringsSplitAcrossContinueRecords) {
    QByteArray stream;
    QString error;
    ASSERT_TRUE(XlsWriter::workbookStream(bigSstRows(), stream, error));
    int continues = 0;
    for (const Record& r : records(stream)) {
        // No payload may exceed 8,224 bytes, so strings past that limit must move into 0x003C
        // CONTINUE records.
        EXPECT_LE(r.data.size(), 8224);
        if (r.type == 0x003C) ++continues;
    }
    EXPECT_GT(continues, 10);
}

// The index of the shared strings: every bucket points at its first string, both by stream
// position and by its place inside its SST or CONTINUE record.
TEST_F(XlsWriterTest, ExtSstPointsAtTheFirstStringOfEachBucket) {
    const Rows rows = bigSstRows();
    // These are the unique non-empty texts in order of first use; the test expects the writer to
    // number shared strings in this same order.
    QStringList strings;  // unique texts in order of first use
    for (const QList<Value>& row : rows)
        for (const Value& v : row)
            if (v.isText() && !v.toText().isEmpty() && !strings.contains(v.toText()))
                strings << v.toText();
    QByteArray stream;
    QString error;
    ASSERT_TRUE(XlsWriter::workbookStream(rows, stream, error));
    QList<qsizetype> recordStarts;
    QByteArray extSst;
    // This is the same walk as records(), except that it keeps the absolute offsets of the SST and
    // CONTINUE records and the EXTSST payload.
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        const quint16 type = qFromLittleEndian<quint16>(stream.constData() + at);
        const quint16 size = qFromLittleEndian<quint16>(stream.constData() + at + 2);
        if (type == 0x00FC || type == 0x003C) recordStarts << at;
        if (type == 0x00FF) extSst = stream.mid(at + 4, size);
        if (type == 0 && size == 0) break;
        at += 4 + size;
    }
    ASSERT_GE(extSst.size(), 2);
    const int perBucket = qFromLittleEndian<quint16>(extSst.constData());
    EXPECT_GE(perBucket, 8);
    // After the 2-byte strings-per-bucket count, each bucket takes 8 bytes: a 32-bit stream
    // position, a 16-bit offset inside the record, and two more bytes.
    const qsizetype buckets = (extSst.size() - 2) / 8;
    // Ceiling division: for example, 20 strings at 8 a bucket need 3 buckets.
    EXPECT_EQ(buckets, (strings.size() + perBucket - 1) / perBucket);
    EXPECT_LE(buckets, 128);
    for (qsizetype b = 0; b < buckets; ++b) {
        const char* info = extSst.constData() + 2 + 8 * b;
        const quint32 at = qFromLittleEndian<quint32>(info);
        const quint16 inRecord = qFromLittleEndian<quint16>(info + 4);
        // The position minus the in-record offset must land on the header of an SST or CONTINUE
        // record, as it did for the SST at +12 in RecordsByteByByte.
        EXPECT_TRUE(recordStarts.contains(qsizetype(at) - inRecord)) << "bucket " << b;
        const QString& first = strings.at(b * perBucket);
        ASSERT_LE(qsizetype(at) + 4, stream.size());
        EXPECT_EQ(qFromLittleEndian<quint16>(stream.constData() + at), first.size())
            << "bucket " << b;
        // A string begins with a 16-bit character count, then a flags byte whose bit 0 marks
        // two-byte characters, then the first character. "Price" begins 05 00 00 50: 5 characters,
        // one byte each, then 'P'.
        const bool wide = stream.at(at + 2) & 1;
        const ushort c0 = wide ? qFromLittleEndian<quint16>(stream.constData() + at + 3)
                               : quint8(stream.at(at + 3));
        EXPECT_EQ(c0, first.at(0).unicode()) << "bucket " << b;
    }
}

TEST_F(XlsWriterTest, SheetNameIsOneAStrictReaderAccepts) {
    const struct {
        QString given;
        QString written;
    } cases[] = {
        {QStringLiteral("PLU"), QStringLiteral("PLU")},
        {QString(), QStringLiteral("Sheet1")},
        {QStringLiteral("a/b:c?d*e[f]g\\h"), QStringLiteral("a_b_c_d_e_f_g_h")},
        {QStringLiteral("'quoted'"), QStringLiteral("_quoted_")},
        {T("Είδη και τιμές του καταστήματος μας"), T("Είδη και τιμές του καταστήματος")},
        {QString(30, u'x') + T("😀"), QString(30, u'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        QString error;
        // Every case writes the same file name, and each write replaces the previous file.
        ASSERT_TRUE(XlsWriter::writeFile(path("name.xls"), {{Value(1)}}, error, c.given));
        XlsReader reader;
        ASSERT_TRUE(reader.open(path("name.xls"))) << reader.errorString().toStdString();
        EXPECT_EQ(reader.sheetName(), c.written);
    }
}

TEST(CompoundFile, LargeStreamNeedsExtraAllocationTableSectors) {
    // Past 109 FAT sectors (about 7 MB) the table of FAT sectors continues in DIFAT sectors.
    QByteArray stream(8 * 1024 * 1024 + 123, '\0');
    // Every 4093rd byte gets the low byte of i * 31, so a sector stored out of order or lost does
    // not compare equal.
    for (qsizetype i = 0; i < stream.size(); i += 4093) stream[i] = char(i * 31);
    const QByteArray file = CompoundFile::build(QStringLiteral("Workbook"), stream);
    // Offset 72 is the DIFAT sector count, the same header field as in
    // CompoundFileFieldsByteByByte.
    EXPECT_GT(qFromLittleEndian<quint32>(file.constData() + 72), 0u);  // DIFAT sectors
    QByteArray back;
    QString error;
    // The lookup name is lowercase while the stream is "Workbook", so the test expects readStream
    // to match names regardless of case.
    ASSERT_TRUE(CompoundFile::readStream(file, {QStringLiteral("workbook")}, back, error))
        << error.toStdString();
    EXPECT_TRUE(back == stream);
}

// ---- round trips

TEST_F(XlsWriterTest, RoundTripThroughOurReader) {
    const struct {
        const char* name;
        Rows rows;
    } cases[] = {
        {"sample", sampleRows()},
        {"big shared string table", bigSstRows()},
        {"caption row only", {{T("Κωδικός"), T("Όνομα")}}},
        {"one column of 65536 rows",
         [] {
             Rows rows;
             // i * 0.5 alternates whole numbers and halves over the full row range.
             for (int i = 0; i < XlsWriter::MaxRows; ++i) rows.append({Value(i * 0.5)});
             return rows;
         }()},
        {"256 columns",
         [] {
             QList<Value> row;
             for (int i = 0; i < XlsWriter::MaxColumns; ++i) row << Value(-i);
             return Rows{row};
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one file name; each write replaces the previous file.
        const QString file = path("roundtrip.xls");
        QString error;
        ASSERT_TRUE(XlsWriter::writeFile(file, c.rows, error)) << error.toStdString();
        expectReadsBack(file, c.rows);
    }
}

TEST_F(XlsWriterTest, EmptyTableGivesAnEmptySheet) {
    QString error;
    // An empty row list is accepted and still gives a readable file, whose first cell is null.
    ASSERT_TRUE(XlsWriter::writeFile(path("empty.xls"), {}, error));
    XlsReader reader;
    ASSERT_TRUE(reader.open(path("empty.xls"))) << reader.errorString().toStdString();
    EXPECT_EQ(reader.cell(0, 0), Value());
}

QString escaped(QString s) {
    // The backslash must be replaced first; otherwise the backslashes inserted for tab, newline
    // and carriage return would be doubled. For example, a tab becomes the two characters
    // backslash and t.
    return s.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\t', QStringLiteral("\\t"))
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\r', QStringLiteral("\\r"));
}

// Builds the token ReadWithXlrd is expected to print for a non-numeric cell. Numbers yield only
// the "n:" prefix because the caller parses and compares the value separately. Empty text gives
// "e:", like a null cell, and the default branch handles text and any other kind.
QString xlrdToken(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Null:
            return QStringLiteral("e:");
        case Value::Kind::Bool:
            return v.toBool() ? QStringLiteral("b:1") : QStringLiteral("b:0");
        case Value::Kind::Number:
            return QStringLiteral("n:");
        default:
            return v.toText().isEmpty() ? QStringLiteral("e:")
                                        : QStringLiteral("t:") + escaped(v.toText());
    }
}

TEST_F(XlsWriterTest, IndependentReaderSeesTheSameValues) {
    for (const Rows& rows : {sampleRows(), bigSstRows()}) {
        const QString file = path("xlrd.xls");
        QString error;
        ASSERT_TRUE(XlsWriter::writeFile(file, rows, error));
        bool available = false;
        // ReadWithXlrd yields one line per sheet row of tab-separated tokens and reports through
        // available whether xlrd could run.
        const QStringList lines = ReadWithXlrd(file, &available);
        if (!available) GTEST_SKIP() << "python3 with xlrd is not installed";
        // xlrd pads rows to the sheet's width with empty cells; it drops no row in the range.
        ASSERT_EQ(lines.size(), rows.size() - (rows.last().isEmpty() ? 1 : 0));
        for (int r = 0; r < lines.size(); ++r) {
            const QStringList cells = lines.at(r).split(u'\t');
            for (int c = 0; c < rows.at(r).size(); ++c) {
                const Value& v = rows.at(r).at(c);
                ASSERT_LT(c, cells.size());
                const QString& got = cells.at(c);
                // Numbers are compared after parsing, so xlrd's way of printing them does not
                // matter, but the double must match exactly.
                if (v.isNumber()) {
                    ASSERT_TRUE(got.startsWith(QStringLiteral("n:"))) << got.toStdString();
                    double d = 0;
                    ASSERT_TRUE(Value::parseNumber(got.mid(2), d));
                    EXPECT_EQ(d, v.toNumber()) << "row " << r << " column " << c;
                } else {
                    EXPECT_EQ(got, xlrdToken(v)) << "row " << r << " column " << c;
                }
            }
        }
    }
}

// A text of more than 8,224 bytes goes on over several CONTINUE records; both readers read
// it whole.
TEST_F(XlsWriterTest, TextOverSeveralContinueRecordsReadsBack) {
    // 20,000 mixed characters take about 40,000 bytes at two bytes a character, and 30,000 x's
    // take 30,000 bytes, so each text spans several CONTINUE records.
    const Rows rows = {{T("Μεγάλο")}, {longText(20000, 7)}, {QString(30000, u'x')}};
    const QString file = path("long.xls");
    QString error;
    ASSERT_TRUE(XlsWriter::writeFile(file, rows, error));
    XlsReader reader;
    ASSERT_TRUE(reader.open(file)) << reader.errorString().toStdString();
    EXPECT_EQ(reader.cellText(0, 0), T("Μεγάλο"));
    EXPECT_EQ(reader.cellText(1, 0), longText(20000, 7));
    EXPECT_EQ(reader.cellText(2, 0), QString(30000, u'x'));

    bool available = false;
    const QStringList lines = ReadWithXlrd(file, &available);
    if (!available) GTEST_SKIP() << "python3 with xlrd is not installed";
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(1), QStringLiteral("t:") + longText(20000, 7));
    EXPECT_EQ(lines.at(2), QStringLiteral("t:") + QString(30000, u'x'));
}

// LibreOffice converts our file to CSV; only where it is installed (not in CI).
TEST_F(XlsWriterTest, LibreOfficeReadsTheFile) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
    const Rows rows = {{T("Κωδικός"), T("Όνομα"), QStringLiteral("Price"), QStringLiteral("On")},
                       {Value(1), T("Καφές ελληνικός"), Value(2.5), Value(true)},
                       {Value(-2), longText(300, 3), Value(-0.125), Value(false)}};
    QString error;
    ASSERT_TRUE(XlsWriter::writeFile(path("lo.xls"), rows, error));
    QProcess p;
    p.setWorkingDirectory(m_dir.path());
    // A user profile inside the temporary folder keeps the conversion away from any profile of the
    // user running the tests. The output is read below as UTF-8 text split on tabs.
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") +
                          m_dir.filePath(QStringLiteral("profile")),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                      QStringLiteral("csv:Text - txt - csv (StarCalc):9,34,76"),
                      QStringLiteral("--outdir"), m_dir.path(), path("lo.xls")});
    // No bound of its own: the test's time-out covers a converter that hangs.
    ASSERT_TRUE(p.waitForFinished(-1));
    const QString csv = QString::fromUtf8(testsupport::readFile(path("lo.csv")));
    // LibreOffice shows a Boolean cell of General format as 1 or 0.
    const QStringList expected = {
        T("Κωδικός\tΌνομα\tPrice\tOn"),
        T("1\tΚαφές ελληνικός\t2.5\t1"),
        QStringLiteral("-2\t") + longText(300, 3) + QStringLiteral("\t-0.125\t0"),
    };
    // Trimming drops the trailing newline, so the split yields exactly one entry per row.
    QStringList lines = csv.trimmed().split(u'\n');
    // The boolean column is last and always follows a tab, so these replacements map TRUE or FALSE
    // to the 1 or 0 the expectation uses.
    for (QString& line : lines)
        line.replace(QStringLiteral("\tTRUE"), QStringLiteral("\t1"))
            .replace(QStringLiteral("\tFALSE"), QStringLiteral("\t0"));
    EXPECT_EQ(lines, expected) << p.readAllStandardError().toStdString();
}

// ---- limits and failures

TEST_F(XlsWriterTest, RefusesWhatASheetCannotHold) {
    // 65,537 rows with no cells: the row count alone must be refused.
    Rows tooManyRows(XlsWriter::MaxRows + 1, QList<Value>{});
    QList<Value> wide(XlsWriter::MaxColumns + 1, Value(1));
    const struct {
        const char* name;
        Rows rows;
        const char* message;
    } cases[] = {
        {"65537 rows", tooManyRows, "at most 65536 rows; 65537 rows were given"},
        {"257 columns", {{Value(1)}, wide}, "at most 256 columns; row 2 has 257"},
        {"text too long",
         {{Value(), QString(32768, u'x')}},
         "at most 32767 characters; row 1, column 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(XlsWriter::writeFile(path("refused.xls"), c.rows, error));
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << error.toStdString();
        // A refused write must not create the target file.
        EXPECT_FALSE(QFile::exists(path("refused.xls")));
    }
}

TEST_F(XlsWriterTest, FailedWriteLeavesTheExistingFileAsItWas) {
    const QString target = path("keep.xls");
    const QByteArray before = "an existing workbook the user keeps";
    testsupport::writeFile(target, before);

    QString error;
    // 300 columns is over the limit, so nothing is written and the existing file keeps its bytes.
    EXPECT_FALSE(XlsWriter::writeFile(target, {QList<Value>(300, Value(1))}, error));
    EXPECT_EQ(testsupport::readFile(target), before);

    // A real write failure: the file size limit stops the temporary file half-way.
    rlimit old{};
    // Writes past 2048 bytes now fail. A built file is at least eleven 512-byte sectors, so it
    // cannot fit. SIGXFSZ is ignored because its default action would end the test process; the
    // write then fails with an error instead.
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 2048;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = XlsWriter::writeFile(target, sampleRows(), error);
    // The limit and the handler are restored right after the write, before any later file I/O.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(testsupport::readFile(target), before);
    // Only keep.xls remains, so the half-written temporary file was removed.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.xls")});

    // The folder does not exist, so the write fails, and the message must name the path given.
    EXPECT_FALSE(XlsWriter::writeFile(path("no/such/folder/x.xls"), sampleRows(), error));
    EXPECT_TRUE(error.contains(QLatin1String("no/such/folder/x.xls"))) << error.toStdString();
}

}  // namespace
