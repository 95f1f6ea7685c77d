/*
 * Builds a one-sheet BIFF8 workbook in memory and wraps it in a compound file. WorkbookBuilder
 * first checks the rows against the sheet limits. It then gathers the distinct non-empty texts and
 * writes the globals, whose shared string table SstBuilder splits into records. The sheet stream
 * follows, with one record per cell that has content. The globals must be complete before the
 * sheet is appended, because the bound sheet record is patched with their final size. Bytes writes
 * every field little-endian, and appendRecord frames each record with its type and length.
 */
#include "XlsWriter.h"

#include <cmath>
#include <new>

#include <QHash>
#include <QtEndian>

#include "BiffRecords.h"
#include "CompoundFile.h"
#include "KelvorError.h"
#include "SafeFile.h"
#include "uUtils.h"

namespace {

// The most data one record carries; SstBuilder opens a CONTINUE record before the current one
// would pass it.
constexpr int MaxRecordData = 8224;
// Every cell record points at this XF, the sixteenth one that appendXfs writes.
constexpr quint16 CellXf = 15;  // after the 15 style XFs
// build pads a shorter stream with zero bytes up to this size.
constexpr int StreamMinimum = 4096;

// Little-endian byte builder.
class Bytes {
public:
    Bytes& u8(quint8 v) {
        m_b.append(char(v));
        return *this;
    }
    Bytes& u16(quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        m_b.append(b, 2);
        return *this;
    }
    Bytes& u32(quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        m_b.append(b, 4);
        return *this;
    }
    Bytes& f64(double v) {
        char b[8];
        qToLittleEndian(v, b);
        m_b.append(b, 8);
        return *this;
    }
    Bytes& raw(const QByteArray& b) {
        m_b.append(b);
        return *this;
    }
    const QByteArray& data() const { return m_b; }

private:
    QByteArray m_b;
};

// Record layout: 16-bit type, 16-bit data length, then the data; the length is cast, so data must
// stay within MaxRecordData as SstBuilder ensures for the strings.
void appendRecord(QByteArray& stream, quint16 type, const QByteArray& data) {
    stream += Bytes().u16(type).u16(quint16(data.size())).raw(data).data();
}

// True when every UTF-16 unit fits one byte; an empty string gives true.
bool fitsLatin1(const QString& s) {
    for (QChar c : s)
        if (c.unicode() > 0xFF) return false;
    return true;
}

// Characters as they are stored: one byte each when all fit, else UTF-16LE.
QByteArray characterBytes(const QString& s, bool wide) {
    // Callers set wide to !fitsLatin1(s), so this conversion loses nothing.
    if (!wide) return s.toLatin1();
    Bytes b;
    // Each UTF-16 unit is written as it is, so a surrogate pair takes four bytes and counts as two
    // characters.
    for (QChar c : s) b.u16(c.unicode());
    return b.data();
}

// A sheet or font name: 8-bit length, option byte, characters.
QByteArray shortString(const QString& s) {
    const bool wide = !fitsLatin1(s);
    // The length is cast to 8 bits; sheet names are cut to 31 units by validSheetName and the font
    // name is fixed.
    return Bytes().u8(quint8(s.size())).u8(wide ? 1 : 0).raw(characterBytes(s, wide)).data();
}

// ---- globals

QByteArray bof(quint16 kind) {
    // kind is 0x0005 for the globals and 0x0010 for the sheet, as the callers pass it.
    return Bytes().u16(0x0600).u16(kind).u16(0x0DBB).u16(0x07CC).u32(0).u32(0x0006).data();
}

QByteArray window1() {
    // Window position and size in twips, then its options.
    return Bytes()
        .u16(0x01E0)
        .u16(0x005A)
        .u16(0x3FCF)
        .u16(0x2A4E)
        .u16(0x0038)  // tabs, scroll bars shown
        .u16(0)       // selected tab
        .u16(0)       // first tab shown
        .u16(1)       // tabs selected
        .u16(0x0258)  // tab bar width
        .data();
}

// build writes four identical copies of this record.
QByteArray font() {
    return Bytes()
        .u16(200)     // 10 points
        .u16(0)       // plain
        .u16(0x7FFF)  // automatic colour
        .u16(400)     // normal weight
        .u16(0)       // no super- or subscript
        .u8(0)        // no underline
        .u8(0)        // family
        .u8(0)        // character set
        .u8(0)
        .raw(shortString(QStringLiteral("Arial")))
        .data();
}

// The 15 style XFs Excel expects before any cell XF, then the one cell XF.
QByteArray xf(quint16 fontIndex, bool style, quint8 usedAttributes) {
    return Bytes()
        .u16(fontIndex)
        .u16(0)                        // General number format
        .u16(style ? 0xFFF5 : 0x0001)  // locked; a style XF has no parent
        .u8(0x20)                      // bottom aligned
        .u8(0)
        .u8(0)
        .u8(usedAttributes)
        .u32(0)  // no borders
        .u32(0)
        .u16(0x20C0)  // default pattern colours
        .data();
}

void appendXfs(QByteArray& stream) {
    appendRecord(stream, rtXf, xf(0, true, 0x00));
    for (quint16 i = 1; i < 15; ++i) {
        // XFs 1 and 2 use font 1, XFs 3 and 4 use font 2, the rest font 0; e.g. i = 3 gives font
        // 2.
        const quint16 fontIndex = i <= 2 ? 1 : (i <= 4 ? 2 : 0);
        appendRecord(stream, rtXf, xf(fontIndex, true, 0xF4));
    }
    appendRecord(stream, rtXf, xf(0, false, 0x00));
}

// ---- shared strings

// Splits the shared string table over SST and CONTINUE records: a string header never
// splits, and a string that goes on in a CONTINUE record repeats its option byte there.
class SstBuilder {
public:
    // Strings per EXTSST bucket: at least 8, else uniqueCount / 128 + 1, so there are at most 128
    // buckets; 2000 strings give 16 per bucket.
    SstBuilder(qsizetype streamOffset, int uniqueCount)
        : m_offset(streamOffset),
          m_perBucket(qMax(8, uniqueCount / 128 + 1)),
          m_current(8, '\0') {}  // the counts, filled in by finish()

    void add(int index, const QString& s);
    QByteArray finish(quint32 total, quint32 unique);
    QByteArray extSst() const;

private:
    void newRecord();
    // Bytes still free in the data of the record being filled.
    qsizetype room() const { return MaxRecordData - m_current.size(); }

    qsizetype m_offset;  // stream offset of the current record's header
    int m_perBucket;
    QList<QByteArray> m_records;
    QByteArray m_current;  // data of the record being filled
    // One 8-byte entry per bucket: the stream offset of the bucket's first string header, its
    // offset within the record and a zero word.
    QByteArray m_extInfo;
};

void SstBuilder::newRecord() {
    // Moves m_offset past this record's 4-byte header and data, so it points at the next record's
    // header; it must run before the data is cleared.
    m_offset += 4 + m_current.size();
    m_records << m_current;
    m_current.clear();
}

void SstBuilder::add(int index, const QString& s) {
    const bool wide = !fitsLatin1(s);
    const int charSize = wide ? 2 : 1;
    // The 3-byte header and at least one character must fit, so a header is never left alone at a
    // record's end; empty strings are never added.
    if (room() < 3 + charSize) newRecord();
    // The first string of each bucket, up to 128 buckets, gets an EXTSST entry. For string 0,
    // inRecord is 4 + 8 = 12: the record header plus the two counts.
    if (index % m_perBucket == 0 && index / m_perBucket < 128) {
        const qsizetype inRecord = 4 + m_current.size();
        m_extInfo += Bytes().u32(quint32(m_offset + inRecord)).u16(quint16(inRecord)).u16(0).data();
    }
    m_current += Bytes().u16(quint16(s.size())).u8(wide ? 1 : 0).data();
    const QByteArray chars = characterBytes(s, wide);
    qsizetype done = 0;
    for (;;) {
        // Whole characters only: room is rounded down to a multiple of charSize, so a wide unit
        // never splits; with 7 bytes free and wide text, 6 bytes (3 characters) go in.
        const qsizetype take = qMin(chars.size() - done, room() / charSize * charSize);
        m_current += chars.mid(done, take);
        done += take;
        if (done >= chars.size()) break;
        newRecord();
        // After newRecord the room is 8224 bytes, so the loop always moves forward.
        m_current += char(wide ? 1 : 0);
    }
}

QByteArray SstBuilder::finish(quint32 total, quint32 unique) {
    // The last record is kept even when it holds only the 8 count bytes, as happens with no
    // strings.
    m_records << m_current;
    QByteArray out;
    for (int i = 0; i < m_records.size(); ++i) {
        QByteArray data = m_records.at(i);
        // Fills the 8 bytes reserved by the constructor; cells "a", "a", "b" give total 3 and
        // unique 2.
        if (i == 0) data.replace(0, 8, Bytes().u32(total).u32(unique).data());
        appendRecord(out, i == 0 ? rtSst : rtContinue, data);
    }
    return out;
}

QByteArray SstBuilder::extSst() const {
    return Bytes().u16(quint16(m_perBucket)).raw(m_extInfo).data();
}

// ---- the sheet

struct CellRange {
    // -1 means that no cell has been seen yet.
    int firstRow = -1, lastRow = -1, firstCol = -1, lastCol = -1;
    void include(int r, int c) {
        if (firstRow < 0 || r < firstRow) firstRow = r;
        if (firstCol < 0 || c < firstCol) firstCol = c;
        lastRow = qMax(lastRow, r);
        lastCol = qMax(lastCol, c);
    }
};

// What a value becomes in a cell: numbers that are not finite and other kinds as text.
QString cellText(const Value& v) {
    // Only text cells reach here, so a number is NaN or infinite.
    if (v.isNumber()) return Value::numberText(v.toNumber());  // NaN and infinities
    return v.toText();
}

// Everything that is not null, a Boolean or a finite number is stored as text; NaN becomes text.
bool isTextCell(const Value& v) {
    return v.kind() != Value::Kind::Null && v.kind() != Value::Kind::Bool &&
           !(v.isNumber() && std::isfinite(v.toNumber()));
}

class WorkbookBuilder {
public:
    explicit WorkbookBuilder(const XlsWriter::Rows& rows) : m_rows(rows) {}
    // Must pass before build, which casts rows, columns and lengths to 16 bits.
    bool check(QString& error) const;
    QByteArray build(const QString& sheetName);

private:
    void collectStrings();
    QByteArray sheetStream() const;
    QByteArray cellRecord(int r, int c, const Value& v) const;

    // Held by reference, so the builder must not outlive the rows.
    const XlsWriter::Rows& m_rows;
    // Distinct texts in first-seen order and each one's SST index; m_textCells counts every
    // non-empty text cell, duplicates included.
    QHash<QString, int> m_index;
    QStringList m_strings;
    quint32 m_textCells = 0;
};

bool WorkbookBuilder::check(QString& error) const {
    if (m_rows.size() > XlsWriter::MaxRows) {
        error =
            FormatText(QStringLiteral("A workbook sheet holds at most %d rows; %d rows were given"),
                       {XlsWriter::MaxRows, Value(qint64(m_rows.size()))});
        return false;
    }
    for (int r = 0; r < m_rows.size(); ++r) {
        const QList<Value>& row = m_rows.at(r);
        if (row.size() > XlsWriter::MaxColumns) {
            error = FormatText(
                QStringLiteral("A workbook sheet holds at most %d columns; row %d has %d"),
                {XlsWriter::MaxColumns, r + 1, Value(qint64(row.size()))});
            return false;
        }
        for (int c = 0; c < row.size(); ++c) {
            // The length is counted in UTF-16 units, the same unit as the SST character count.
            if (isTextCell(row.at(c)) && cellText(row.at(c)).size() > XlsWriter::MaxTextLength) {
                error = FormatText(
                    QStringLiteral(
                        "A workbook cell holds at most %d characters; row %d, column %d is longer"),
                    {XlsWriter::MaxTextLength, r + 1, c + 1});
                return false;
            }
        }
    }
    return true;
}

void WorkbookBuilder::collectStrings() {
    for (const QList<Value>& row : m_rows) {
        for (const Value& v : row) {
            if (!isTextCell(v)) continue;
            const QString s = cellText(v);
            // Empty texts get no string and no cell, matching cellRecord.
            if (s.isEmpty()) continue;
            ++m_textCells;
            if (!m_index.contains(s)) {
                m_index.insert(s, int(m_strings.size()));
                m_strings << s;
            }
        }
    }
}

QByteArray WorkbookBuilder::cellRecord(int r, int c, const Value& v) const {
    Bytes head;
    head.u16(quint16(r)).u16(quint16(c)).u16(CellXf);
    QByteArray out;
    // An empty result makes sheetStream skip the cell and leave the range alone.
    if (v.isNull()) return out;
    if (v.kind() == Value::Kind::Bool) {
        appendRecord(out, rtBoolErr, Bytes().raw(head.data()).u8(v.toBool() ? 1 : 0).u8(0).data());
    } else if (!isTextCell(v)) {
        appendRecord(out, rtNumber, Bytes().raw(head.data()).f64(v.toNumber()).data());
    } else {
        const QString s = cellText(v);
        if (!s.isEmpty())
            appendRecord(out, rtLabelSst,
                         Bytes().raw(head.data()).u32(quint32(m_index.value(s))).data());
    }
    return out;
}

QByteArray WorkbookBuilder::sheetStream() const {
    QByteArray cells;
    CellRange range;
    for (int r = 0; r < m_rows.size(); ++r) {
        for (int c = 0; c < m_rows.at(r).size(); ++c) {
            const QByteArray rec = cellRecord(r, c, m_rows.at(r).at(c));
            if (rec.isEmpty()) continue;
            range.include(r, c);
            cells += rec;
        }
    }
    QByteArray sheet;
    appendRecord(sheet, rtBof, bof(0x0010));
    // A sheet with no cells gets all-zero dimensions.
    const bool empty = range.firstRow < 0;
    appendRecord(sheet, rtDimensions,
                 Bytes()
                     .u32(empty ? 0 : quint32(range.firstRow))
                     .u32(empty ? 0 : quint32(range.lastRow + 1))
                     .u16(empty ? 0 : quint16(range.firstCol))
                     .u16(empty ? 0 : quint16(range.lastCol + 1))
                     .u16(0)
                     .data());
    sheet += cells;
    appendRecord(sheet, rtWindow2,
                 Bytes().u16(0x06B6).u16(0).u16(0).u32(0x40).u16(0).u16(0).u32(0).data());
    appendRecord(sheet, rtEof, {});
    return sheet;
}

QByteArray WorkbookBuilder::build(const QString& sheetName) {
    collectStrings();
    QByteArray globals;
    appendRecord(globals, rtBof, bof(0x0005));
    appendRecord(globals, rtCodePage, Bytes().u16(1200).data());
    appendRecord(globals, rtWindow1, window1());
    for (int i = 0; i < 4; ++i) appendRecord(globals, rtFont, font());  // index 4 is skipped
    appendXfs(globals);
    appendRecord(globals, rtStyle, Bytes().u16(0x8000).u8(0).u8(0xFF).data());  // "Normal"
    // The bound sheet record's first 4 data bytes hold the sheet's stream offset; it is written as
    // 0 and patched once the globals are complete.
    const qsizetype boundSheetAt = globals.size();
    appendRecord(globals, rtBoundSheet,
                 Bytes().u32(0).u8(0).u8(0).raw(shortString(sheetName)).data());

    // The globals start the stream, so their size here is the SST record's absolute offset.
    SstBuilder sst(globals.size(), int(m_strings.size()));
    for (int i = 0; i < m_strings.size(); ++i) sst.add(i, m_strings.at(i));
    globals += sst.finish(m_textCells, quint32(m_strings.size()));
    appendRecord(globals, rtExtSst, sst.extSst());
    appendRecord(globals, rtEof, {});

    // The +4 skips the record header; the sheet BOF starts right after the globals' EOF.
    qToLittleEndian(quint32(globals.size()), globals.data() + boundSheetAt + 4);  // sheet BOF
    QByteArray stream = globals + sheetStream();
    if (stream.size() < StreamMinimum)
        stream.append(QByteArray(StreamMinimum - stream.size(), '\0'));
    return stream;
}

// A name a strict spreadsheet program accepts: 1 to 31 characters, none of : \ / ? * [ ],
// no apostrophe at either end. Anything else makes it call the file damaged.
QString validSheetName(const QString& name) {
    QString out = name.left(31);
    // Cutting at 31 can split a surrogate pair; dropping the lone high half keeps the name valid,
    // leaving 30 units.
    if (out.size() == 31 && out.back().isHighSurrogate()) out.chop(1);
    for (QChar& c : out)
        if (QStringLiteral(":\\/?*[]").contains(c)) c = u'_';
    if (out.startsWith(u'\'')) out[0] = u'_';
    if (out.endsWith(u'\'')) out.back() = u'_';
    // Only an empty name is replaced, since replaced characters still count.
    return out.isEmpty() ? QStringLiteral("Sheet1") : out;
}

}  // namespace

bool XlsWriter::workbookStream(const Rows& rows, QByteArray& stream, QString& error,
                               const QString& sheetName) {
    WorkbookBuilder builder(rows);
    if (!builder.check(error)) return false;
    stream = builder.build(validSheetName(sheetName));
    return true;
}

bool XlsWriter::build(const Rows& rows, QByteArray& file, QString& error,
                      const QString& sheetName) {
    QByteArray stream;
    if (!workbookStream(rows, stream, error, sheetName)) return false;
    // The stream goes into the compound file under the name Workbook.
    file = CompoundFile::build(QStringLiteral("Workbook"), stream);
    return true;
}

bool XlsWriter::writeFile(const QString& path, const Rows& rows, QString& error,
                          const QString& sheetName) {
    try {
        QByteArray bytes;
        // A bad_alloc from building or from saving becomes the error text.
        return build(rows, bytes, error, sheetName) && SaveFileSafely(path, bytes, &error);
    } catch (const std::bad_alloc&) {
        error = OutOfMemoryText(QStringLiteral("write ") + path);
        return false;
    }
}
