#include "XlsReader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QTemporaryFile>
#include <QtEndian>

#include <freexl.h>

#include "BiffRecords.h"
#include "CompoundFile.h"
#include "CellTable.h"
#include "Cp1253.h"
#include "SerialDate.h"
#include "uUtils.h"

// libfreexl trusts what it reads: it copies each record into a buffer of the largest legal
// record and takes lengths, counts and indexes from it without checking them. So it never
// sees the workbook itself but a private copy written for it from records checked here:
// - every record of the stream has to lie inside the stream and be no longer than BIFF allows;
// - the copy holds only the records libfreexl uses, each in a form it reads right: the
//   sheet the reader reads and no other, its cell records in the shortest form, each cell
//   position once (the last cell written there); its name and the formats;
// - what libfreexl would misread or refuse is rewritten: a BIFF5 workbook without a CODEPAGE
//   record gets one for code page 1253 (the default of the Greek Windows programs the files
//   come from) and bytes that code page leaves undefined become '?'; RSTRING cells (Excel 95
//   text with formatting runs) become LABEL cells; error cells, which it reads as the number 1,
//   become the error's text; formula cells, which it skips, become their last value; empty
//   texts, which it calls a crafted file, become empty cells (a formula's empty text stays an
//   empty text); the sheet's DIMENSIONS cover exactly its cells (libfreexl refuses a cell
//   outside them, and allocates what they say);
// - BIFF8 texts, the shared string table's (its reading in libfreexl is where it reads past
//   its buffer) and the cells' own, are Latin-1 or UTF-16 and read here, straight into the
//   reader's table; libfreexl reads numbers, Booleans and BIFF5 texts, which are in the
//   workbook's code page;
// - numbers whose format shows them as dates go to the reader's table too, as numbers that
//   read as their dates' texts: libfreexl counted a date's days one at a time from 1900, so a
//   sheet of such cells took minutes. The copy holds no XF record, so libfreexl sees numbers
//   only; which formats show dates is told apart here as libfreexl told them apart.
namespace {

constexpr qsizetype MaxRecordLength = 8224;
constexpr int MaxRows = 65536;
constexpr int MaxColumns = 256;
// libfreexl's table of XF records; a cell naming a later one makes it read past the table.
constexpr int MaxXfs = 8192;
constexpr int MaxFormats = 4096;
// libfreexl kept the first 2048 format codes that show dates, an index's first one counting.
constexpr int MaxDateCodes = 2048;
// libfreexl allocates rows times columns cells of 16 bytes for the sheet it reads, and the
// reader's table keeps 16 bytes a cell of each row up to its last cell, so both follow the
// cells' spread. A file holds at most one cell in six bytes; the spread may be larger than
// the cells for a sheet with gaps, up to the larger of this floor (every row of the largest
// sheet over 64 columns: 128 MB together) and one cell for every six bytes of the stream
// (180 MB together at the cap).
constexpr qint64 MinGridCells = qint64(MaxRows) * 64;
constexpr qint64 StreamBytesPerGridCell = 6;

quint16 get16(QByteArrayView b, qsizetype at) {
    return qFromLittleEndian<quint16>(b.data() + at);
}
quint32 get32(QByteArrayView b, qsizetype at) {
    return qFromLittleEndian<quint32>(b.data() + at);
}

// A little-endian field as record bytes, without an allocation.
template <typename T>
class Le {
public:
    explicit Le(T value) { qToLittleEndian(value, m_b); }
    operator QByteArrayView() const { return QByteArrayView(m_b, sizeof(T)); }

private:
    char m_b[sizeof(T)];
};
template <typename T>
Le<T> le(T value) {
    return Le<T>(value);
}

void copyInto(char*& d, QByteArrayView p) {
    if (p.isEmpty()) return;
    memcpy(d, p.data(), p.size());
    d += p.size();
}

// Appends a record with one allocation at most.
void appendRecord(QByteArray& out, quint16 type, QByteArrayView head,
                  std::initializer_list<QByteArrayView> rest = {}) {
    qsizetype length = head.size();
    for (QByteArrayView p : rest) length += p.size();
    const qsizetype at = out.size();
    out.resize(at + 4 + length);
    char* d = out.data() + at;
    copyInto(d, le(type));
    copyInto(d, le(quint16(length)));
    copyInto(d, head);
    for (QByteArrayView p : rest) copyInto(d, p);
}

struct Record {
    quint16 type = 0;
    QByteArrayView data;
};

// ---- the stream

// The records of the Workbook stream, every one checked to the stream's end before anything
// reads them. Sheets have to start at a BOF record of that walk.
class RecordStream {
public:
    explicit RecordStream(const QByteArray& stream) : m_s(stream) {}

    QString check();
    bool at(qsizetype pos, Record& r) const {
        if (pos < 0 || pos + 4 > m_s.size()) return false;
        const quint16 length = get16(m_s, pos + 2);
        if (pos + 4 + length > m_s.size()) return false;
        r = {get16(m_s, pos), QByteArrayView(m_s).sliced(pos + 4, length)};
        return true;
    }
    bool isBof(qsizetype pos) const {
        return std::binary_search(m_bofs.begin(), m_bofs.end(), pos);
    }
    qsizetype size() const { return m_s.size(); }

private:
    const QByteArray& m_s;
    QList<qsizetype> m_bofs;  // ascending
};

QString RecordStream::check() {
    for (qsizetype at = 0; at + 4 <= m_s.size();) {
        const quint16 length = get16(m_s, at + 2);
        if (length > MaxRecordLength)
            return QStringLiteral("The workbook is damaged: a record is too long");
        if (at + 4 + length > m_s.size())
            return QStringLiteral(
                "The workbook is damaged: a record runs past the end of the workbook");
        if (get16(m_s, at) == rtBof) m_bofs << at;
        at += 4 + length;
    }
    return {};
}

// ---- texts

// A text as BIFF8 stores it, one byte a character (Latin-1) or UTF-16LE; in BIFF5 the
// bytes of the workbook's code page.
struct BiffText {
    QByteArray bytes;
    bool wide = false;

    qsizetype chars() const { return wide ? bytes.size() / 2 : bytes.size(); }
    void append(QByteArrayView piece, bool pieceWide);
    QString toString() const {
        return wide ? QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                                         bytes.size() / 2)
                    : QString::fromLatin1(bytes);
    }
};

QByteArray widened(QByteArrayView narrow) {
    QByteArray out(narrow.size() * 2, '\0');
    for (qsizetype i = 0; i < narrow.size(); ++i) out[2 * i] = narrow.at(i);
    return out;
}

// A text's pieces may differ in width: a narrow one joining a wide text is widened.
void BiffText::append(QByteArrayView piece, bool pieceWide) {
    if (bytes.isEmpty()) {  // most texts are one piece: no copy until one is changed
        wide = pieceWide;
        bytes = QByteArray::fromRawData(piece.data(), piece.size());
    } else if (wide == pieceWide) {
        bytes.append(piece);
    } else if (wide) {
        bytes.append(widened(piece));
    } else {
        bytes = widened(bytes).append(piece);
        wide = true;
    }
}

// libfreexl's converter refuses the whole workbook for a lone surrogate.
void mendSurrogates(BiffText& text) {
    if (!text.wide) return;
    const qsizetype n = text.bytes.size() / 2;
    const auto unit = [&](qsizetype i) {
        return qFromLittleEndian<quint16>(text.bytes.constData() + 2 * i);
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = unit(i);
        if (!QChar::isSurrogate(c)) continue;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(unit(i + 1)))
            ++i;
        else
            qToLittleEndian<quint16>(0xFFFD, text.bytes.data() + 2 * i);
    }
}

// BIFF5 text in code page 1253: libfreexl gives up on the whole file for a byte the code
// page leaves undefined, so it becomes '?'.
void mendCp1253(QByteArray& bytes, bool cp1253) {
    if (!cp1253) return;
    for (char& b : bytes)
        if (!Cp1253::isDefined(quint8(b))) b = '?';
}

// The text of a LABEL, RSTRING or FORMAT record starting at data[at]: the length (16 bits),
// in BIFF8 the option byte and the lengths of formatting runs and extended data, then the
// characters. False when it does not fit the record.
bool readText(QByteArrayView data, qsizetype at, int biff, BiffText& out) {
    out = {};
    if (at + 2 > data.size()) return false;
    const qsizetype chars = get16(data, at);
    if (biff == 5) {
        if (at + 2 + chars > data.size()) return false;
        out.bytes = data.sliced(at + 2, chars).toByteArray();
        return true;
    }
    if (at + 3 > data.size()) return false;
    const quint8 flags = quint8(data.at(at + 2));
    const qsizetype start = at + 3 + ((flags & 0x08) ? 2 : 0) + ((flags & 0x04) ? 4 : 0);
    const qsizetype bytes = chars * ((flags & 0x01) ? 2 : 1);
    if (start + bytes > data.size()) return false;
    out.append(data.sliced(start, bytes), flags & 0x01);
    return true;
}

// The code of a FORMAT record as the copy hands it to libfreexl: in BIFF8 Latin-1 or UTF-16,
// in BIFF5 the bytes of the code page. False when the record holds none: the copy leaves it out.
bool readFormatCode(QByteArrayView data, int biff, bool cp1253, BiffText& code) {
    code = {};
    if (biff == 8) {
        if (!readText(data, 2, 8, code) || code.bytes.isEmpty()) return false;
        mendSurrogates(code);
        return true;
    }
    if (data.size() < 4) return false;
    code.bytes = data.sliced(3, qMin<qsizetype>(quint8(data.at(2)), data.size() - 3)).toByteArray();
    mendCp1253(code.bytes, cp1253);
    return !code.bytes.isEmpty();
}

// Reads BIFF8 strings from a record and the CONTINUE records after it: a string's
// characters may go on in the next record, which then starts with a new option byte, any
// number of times; its formatting runs and extended data may too.
class ContinuedStrings {
public:
    ContinuedStrings(const QList<QByteArrayView>& parts, qsizetype part, qsizetype start)
        : m_parts(parts), m_part(part), m_at(start) {}
    // Empty when a string was read, else what is wrong.
    QString next(BiffText& out);
    // Where the next string starts.
    const char* position() const { return m_parts.at(m_part).data() + m_at; }

private:
    qsizetype left() const { return m_parts.at(m_part).size() - m_at; }
    bool nextPart() {
        if (m_part + 1 >= m_parts.size()) return false;
        ++m_part;
        m_at = 0;
        return true;
    }
    bool skip(qsizetype bytes);

    const QList<QByteArrayView>& m_parts;
    qsizetype m_part;
    qsizetype m_at;
};
bool ContinuedStrings::skip(qsizetype bytes) {
    while (bytes > left()) {
        bytes -= left();
        if (!nextPart()) return false;
    }
    m_at += bytes;
    return true;
}

QString ContinuedStrings::next(BiffText& out) {
    const QString truncated = QStringLiteral("The shared string table is truncated");
    const QString damaged = QStringLiteral("The shared string table is damaged");
    out = {};
    if (left() == 0 && !nextPart()) return truncated;
    if (left() < 3) return damaged;
    QByteArrayView d = m_parts.at(m_part);
    qsizetype chars = get16(d, m_at);
    quint8 flags = quint8(d.at(m_at + 2));
    m_at += 3;
    const qsizetype runs = (flags & 0x08) ? 2 : 0, ext = (flags & 0x04) ? 4 : 0;
    if (left() < runs + ext) return damaged;
    const qsizetype extra =
        (runs ? 4 * qsizetype(get16(d, m_at)) : 0) + (ext ? qsizetype(get32(d, m_at + runs)) : 0);
    m_at += runs + ext;
    for (;;) {
        const int size = (flags & 0x01) ? 2 : 1;
        const qsizetype here = qMin(chars, left() / size);
        out.append(m_parts.at(m_part).sliced(m_at, here * size), flags & 0x01);
        chars -= here;
        m_at += here * size;
        if (chars == 0) break;
        if (!nextPart() || left() < 1) return truncated;
        flags = quint8(m_parts.at(m_part).at(0));
        m_at = 1;
    }
    return skip(extra) ? QString() : truncated;
}

// The shared string table (BIFF8): it is read through once to check it, and where each string
// starts is kept (four bytes a string) so that a cell reads its text when it needs it.
class SharedStrings {
public:
    SharedStrings(const QByteArray& stream, const QList<QByteArrayView>& parts)
        : m_stream(stream), m_parts(parts) {}

    QString check();
    qsizetype size() const { return m_starts.size(); }
    BiffText at(qsizetype index) const;

private:
    const QByteArray& m_stream;
    const QList<QByteArrayView>& m_parts;
    QList<quint32> m_starts;  // offsets in the stream
};

QString SharedStrings::check() {
    if (m_parts.isEmpty()) return {};
    if (m_parts.first().size() < 8) return QStringLiteral("The shared string table is damaged");
    const quint32 unique = get32(m_parts.first(), 4);
    ContinuedStrings reader(m_parts, 0, 8);
    for (quint32 i = 0; i < unique; ++i) {  // every string takes bytes: the count cannot run away
        m_starts << quint32(reader.position() - m_stream.constData());
        BiffText text;
        if (const QString why = reader.next(text); !why.isEmpty()) return why;
    }
    return {};
}

// A string checked before: it reads again without fail.
BiffText SharedStrings::at(qsizetype index) const {
    const char* start = m_stream.constData() + m_starts.at(index);
    const auto part =
        std::upper_bound(m_parts.begin(), m_parts.end(), start,
                         [](const char* p, QByteArrayView v) { return p < v.data(); });
    const qsizetype p = std::distance(m_parts.begin(), part) - 1;
    BiffText text;
    ContinuedStrings(m_parts, p, start - m_parts.at(p).data()).next(text);
    return text;
}

// ---- the workbook globals

struct Sheet {
    qsizetype offset = 0;  // its BOF in the stream
    bool worksheet = false;
    QByteArrayView record;  // BOUNDSHEET data
};

// What the workbook globals tell before libfreexl reads the file.
struct Globals {
    int biffVersion = 0;
    int selectedTab = -1;  // -1: no WINDOW1 record
    QByteArrayView codePage;
    QList<Record> formats;  // DATEMODE, FORMAT and XF records in their order
    QList<Sheet> sheets;
    QList<QByteArrayView> sst;  // the SST record's data and its CONTINUE records'
};

bool isBiffBof(const QByteArray& stream) {
    return stream.size() >= 8 && get16(stream, 0) == rtBof && get16(stream, 2) >= 4 &&
           (get16(stream, 4) == 0x0500 || get16(stream, 4) == 0x0600) && get16(stream, 6) == 0x0005;
}

// The records of the globals up to their EOF; false when the stream ends before it.
QString readGlobals(const RecordStream& in, Globals& g) {
    Record r;
    bool inSst = false;
    for (qsizetype at = 0; in.at(at, r); at += 4 + r.data.size()) {
        if (at == 0) continue;  // the BOF
        inSst = (r.type == rtSst && g.sst.isEmpty()) || (inSst && r.type == rtContinue);
        if (inSst) g.sst << r.data;
        switch (r.type) {
            case rtEof:
                return {};
            case rtFilePass:
                return QStringLiteral("The workbook is protected by a password");
            case rtWindow1:
                if (r.data.size() >= 12 && g.selectedTab < 0) g.selectedTab = get16(r.data, 10);
                break;
            case rtCodePage:
                if (r.data.size() >= 2 && g.codePage.isNull()) g.codePage = r.data.first(2);
                break;
            case rtDateMode:
            case rtFormat:
            case rtXf:
                // libfreexl keeps no more; the rest would cost memory for nothing.
                if (g.formats.size() < MaxXfs + MaxFormats) g.formats << r;
                break;
            case rtBoundSheet:
                g.sheets << Sheet{r.data.size() >= 4 ? qsizetype(get32(r.data, 0)) : -1,
                                  r.data.size() >= 6 && r.data.at(5) == 0, r.data};
                break;
            default:
                break;
        }
    }
    return QStringLiteral("The workbook is truncated");
}

QString sheetProblem(int number, const char* what) {
    return QStringLiteral("The workbook is damaged: sheet %1 %2")
        .arg(number)
        .arg(QLatin1String(what));
}

// A worksheet's name has to lie inside its record.
bool nameFits(QByteArrayView data, int biff) {
    if (data.size() < (biff == 5 ? 7 : 8)) return false;
    const qsizetype chars = quint8(data.at(6));
    const int size = biff == 8 && (quint8(data.at(7)) & 0x01) ? 2 : 1;
    return (biff == 5 ? 7 : 8) + chars * size <= data.size();
}

// Every sheet starts with its BOF where the globals say, each at its own place.
QString checkSheets(const RecordStream& in, const Globals& g) {
    QList<std::pair<qsizetype, int>> starts;
    for (int i = 0; i < g.sheets.size(); ++i) {
        const Sheet& s = g.sheets.at(i);
        if (!in.isBof(s.offset)) return sheetProblem(i + 1, "is missing");
        if (s.worksheet && !nameFits(s.record, g.biffVersion))
            return QStringLiteral("The workbook is damaged: a text does not fit its record");
        if (s.worksheet && s.record.at(6) == 0) return sheetProblem(i + 1, "has no name");
        starts.append({s.offset, i + 1});
    }
    std::sort(starts.begin(), starts.end());
    for (qsizetype i = 1; i < starts.size(); ++i)
        if (starts.at(i).first == starts.at(i - 1).first)
            return QStringLiteral("The workbook is damaged: sheets %1 and %2 are the same sheet")
                .arg(qMin(starts.at(i).second, starts.at(i - 1).second))
                .arg(qMax(starts.at(i).second, starts.at(i - 1).second));
    return {};
}

// Where the sheet starting at offset has to end at the latest: where the next sheet starts.
qsizetype sheetLimit(const Globals& g, qsizetype offset, qsizetype streamEnd) {
    qsizetype limit = streamEnd;
    for (const Sheet& s : g.sheets)
        if (s.offset > offset) limit = qMin(limit, s.offset);
    return limit;
}

// ---- dates

// Which cells show their number as a date, told apart as libfreexl told them: by the number
// format of the cell's XF record (the first MaxXfs of them), a built-in one or the code of a
// FORMAT record (the first of an index whose code shows a date), in the date system of the
// last DATEMODE record.
class DateStyles {
public:
    DateStyles(const Globals& g, bool cp1253);
    DateForm form(quint16 xf) const {
        return xf < m_forms.size() ? m_forms.at(xf) : DateForm::None;
    }
    bool system1904() const { return m_system1904; }

private:
    void addCode(QByteArrayView format, int biff, bool cp1253);

    QHash<quint16, DateForm> m_codes;  // custom formats that show dates
    int m_dateCodes = 0;
    QList<DateForm> m_forms;  // by XF
    bool m_system1904 = false;
};

// libfreexl reads a BIFF5 code as long as its first character's value says.
void DateStyles::addCode(QByteArrayView format, int biff, bool cp1253) {
    BiffText code;
    if (!readFormatCode(format, biff, cp1253, code)) return;
    const DateForm form = SerialDate::codeForm(
        biff == 8 ? code.toString()
                  : QString::fromLatin1(code.bytes.left(quint8(code.bytes.at(0)))));
    if (form == DateForm::None || m_dateCodes++ >= MaxDateCodes) return;
    const quint16 index = get16(format, 0);
    if (!m_codes.contains(index)) m_codes.insert(index, form);
}

DateStyles::DateStyles(const Globals& g, bool cp1253) {
    QList<quint16> xfFormats;
    int formats = 0;
    for (const Record& r : g.formats) {
        if (r.type == rtDateMode && r.data.size() >= 2) m_system1904 = get16(r.data, 0) != 0;
        if (r.type == rtFormat && formats++ < MaxFormats) addCode(r.data, g.biffVersion, cp1253);
        if (r.type == rtXf && xfFormats.size() < MaxXfs)  // a short XF's format reads as 0s
            xfFormats << quint16((r.data.size() > 2 ? quint8(r.data.at(2)) : 0) |
                                 (r.data.size() > 3 ? quint8(r.data.at(3)) << 8 : 0));
    }
    m_forms.reserve(xfFormats.size());
    for (quint16 format : xfFormats) {
        const DateForm builtIn = SerialDate::builtInForm(format);
        m_forms << (builtIn != DateForm::None ? builtIn : m_codes.value(format, DateForm::None));
    }
}

// The value of an RK field: a 30-bit integer or the high 30 bits of a double, maybe / 100.
double rkValue(quint32 rk) {
    double value;
    if (rk & 0x02) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100.0 : value;
}

// ---- the sheet the reader reads

struct ErrorName {
    quint8 code;
    const char* text;
};
constexpr ErrorName kErrorNames[] = {
    {0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"}, {0x17, "#REF!"},
    {0x1D, "#NAME?"}, {0x24, "#NUM!"},   {0x2A, "#N/A"},
};

BiffText errorText(quint8 code) {
    BiffText t;
    t.bytes = QByteArrayLiteral("#N/A");
    for (const ErrorName& e : kErrorNames)
        if (e.code == code) t.bytes = QByteArray(e.text);
    return t;
}

// Cell records and their least lengths, in BIFF5 and BIFF8.
struct MinimumLength {
    quint16 type;
    quint16 biff5;
    quint16 biff8;
};
constexpr MinimumLength kMinimumLengths[] = {
    {rtDimensions, 10, 14}, {rtNumber, 14, 14}, {rtRk, 10, 10},
    {rtMulRk, 6, 6},        {rtBoolErr, 8, 8},  {rtLabelSst, 10, 10},
    {rtLabel, 8, 9},        {rtRString, 8, 9},  {rtFormula, 14, 14},
};

// One bit for each cell position of the largest sheet.
class PositionBits {
public:
    PositionBits() : m_bits(qsizetype(MaxRows) * MaxColumns / 8, '\0') {}
    bool test(int row, int column) const {
        const qsizetype i = index(row, column);
        return m_bits.at(i / 8) & (1 << (i % 8));
    }
    void set(int row, int column, bool on = true) {
        const qsizetype i = index(row, column);
        char& byte = m_bits[i / 8];
        byte = char(on ? byte | (1 << (i % 8)) : byte & ~(1 << (i % 8)));
    }

private:
    static qsizetype index(int row, int column) { return qsizetype(row) * MaxColumns + column; }
    QByteArray m_bits;
};

// Reads the cells of the sheet the reader reads: texts it reads itself go straight into the
// table, the others are written as libfreexl reads them best. Each cell position reaches
// libfreexl or the table once, the last cell written there winning, as in spreadsheet programs
// (libfreexl keeps every record and loses the text of a cell written over).
class SheetCells {
public:
    SheetCells(const RecordStream& in, int biff, bool cp1253, const SharedStrings& strings,
               const DateStyles& dates, CellTable& table)
        : m_in(in),
          m_biff(biff),
          m_cp1253(cp1253),
          m_strings(strings),
          m_dates(dates),
          m_table(table) {}

    // False with what is wrong when a cell of the sheet is damaged. Reading stops once the
    // cells spread over more than maxCells (row count times column count), before the table
    // grows any further: the caller refuses such a sheet.
    bool read(qsizetype bof, qsizetype limit, qint64 maxCells, QString& error);

    QByteArray records;                 // the cell records of the copy
    int gridRows = 0, gridColumns = 0;  // what the records cover
    int cellRows = 0, cellColumns = 0;  // what every cell covers, the texts read here too

private:
    bool cell(const Record& r, qsizetype& next, qsizetype limit, QString& error);
    void put(quint16 type, QByteArrayView head, std::initializer_list<QByteArrayView> rest);
    void claim(int row, int column, bool inTable);
    void number(quint16 type, QByteArrayView head, QByteArrayView value);
    void date(int row, int column, double serial, DateForm form);
    void rkRun(int row, int first, QByteArrayView cells);
    void textCell(QByteArrayView head, BiffText text);
    void ownText(QByteArrayView head, QStringView text);
    // The position of a text cell claimed for the table; false past the format's last column.
    bool tableTextCell(QByteArrayView head, int& row, int& column);
    bool sharedTextCell(QByteArrayView data, QString& error);
    void mulRk(QByteArrayView data);
    void formula(QByteArrayView data);
    bool formulaText(const Record& r, qsizetype& next, qsizetype limit, QString& error);
    void dropOverwritten();
    void keepMulRkCells(QByteArrayView data, PositionBits& taken, QByteArray& out) const;

    const RecordStream& m_in;
    const int m_biff;
    const bool m_cp1253;
    const SharedStrings& m_strings;
    const DateStyles& m_dates;
    CellTable& m_table;
    QByteArray m_pendingHead;  // cell header of a formula whose text follows
    PositionBits m_written;    // positions some cell was written to
    PositionBits m_textLast;   // positions whose last cell is in the table, a text or a date
    // Shared texts the table holds, by their index: each is decoded and kept once however
    // many cells show it, so that a long text named by many small records costs its length once.
    QHash<quint32, CellTable::TextPlace> m_sharedPlaces;
    bool m_overwritten = false;
    int m_tableRow = 0;  // the row the table's last cell went to
};

// Notes a cell at the position; a cell the table holds there is overwritten at once, a record
// once the sheet is read.
void SheetCells::claim(int row, int column, bool inTable) {
    cellRows = qMax(cellRows, row + 1);
    cellColumns = qMax(cellColumns, column + 1);
    if (m_written.test(row, column)) {
        m_overwritten = true;
        if (m_textLast.test(row, column)) m_table.clearCell(row, column);
    }
    m_written.set(row, column);
    m_textLast.set(row, column, inTable);
    // A row of the table grows a cell at a time, with room to spare: a finished row gives
    // that back, so that a sheet of such cells costs its cells only.
    if (inTable && row != m_tableRow) m_table.squeezeRow(std::exchange(m_tableRow, row));
}

// A cell record of the copy; cells beyond the last column of the format are left out.
void SheetCells::put(quint16 type, QByteArrayView head,
                     std::initializer_list<QByteArrayView> rest) {
    const int row = get16(head, 0), column = get16(head, 2);
    if (column >= MaxColumns) return;
    appendRecord(records, type, head, rest);
    claim(row, column, false);
    gridRows = qMax(gridRows, row + 1);
    gridColumns = qMax(gridColumns, column + 1);
}

// A NUMBER or RK cell: a date goes to the table, another number to libfreexl.
void SheetCells::number(quint16 type, QByteArrayView head, QByteArrayView value) {
    const DateForm form = m_dates.form(get16(head, 4));
    if (form == DateForm::None) return put(type, head, {value});
    date(get16(head, 0), get16(head, 2),
         type == rtRk ? rkValue(get32(value, 0)) : qFromLittleEndian<double>(value.data()), form);
}

void SheetCells::date(int row, int column, double serial, DateForm form) {
    if (column >= MaxColumns) return;
    claim(row, column, true);
    m_table.setDate(row, column, serial, form, m_dates.system1904());
}

// A text cell; an empty text is an empty cell. BIFF8 texts are Latin-1 or UTF-16 and read
// here; BIFF5 texts go to libfreexl, which knows the code pages.
void SheetCells::textCell(QByteArrayView head, BiffText text) {
    if (text.bytes.isEmpty()) return;
    if (m_biff == 8) return ownText(head, text.toString());
    mendCp1253(text.bytes, m_cp1253);
    text.bytes.truncate(MaxRecordLength - 8);
    put(rtLabel, head, {le(quint16(text.bytes.size())), text.bytes});
}

bool SheetCells::tableTextCell(QByteArrayView head, int& row, int& column) {
    row = get16(head, 0);
    column = get16(head, 2);
    if (column >= MaxColumns) return false;
    claim(row, column, true);
    return true;
}

void SheetCells::ownText(QByteArrayView head, QStringView text) {
    int row = 0, column = 0;
    if (tableTextCell(head, row, column)) m_table.setText(row, column, text);
}

bool SheetCells::sharedTextCell(QByteArrayView data, QString& error) {
    const quint32 index = get32(data, 6);
    if (index >= quint64(m_strings.size())) {
        error = QStringLiteral(
            "The workbook is damaged: a cell names a text the workbook does not hold");
        return false;
    }
    int row = 0, column = 0;
    if (const auto known = m_sharedPlaces.constFind(index); known != m_sharedPlaces.cend()) {
        if (tableTextCell(data.first(6), row, column)) m_table.setText(row, column, *known);
        return true;
    }
    const BiffText text = m_strings.at(index);
    if (text.bytes.isEmpty()) return true;  // an empty cell
    if (tableTextCell(data.first(6), row, column))
        m_sharedPlaces.insert(index, m_table.setText(row, column, text.toString()));
    return true;
}

// Neighbouring cells of six bytes each (XF and RK value) as one record: a MULRK record, or an
// RK record for one cell.
void appendRkRun(QByteArray& out, int row, int first, QByteArrayView cells) {
    const int last = first + int(cells.size() / 6) - 1;
    if (last == first)
        appendRecord(out, rtRk, le(quint16(row)), {le(quint16(first)), cells});
    else
        appendRecord(out, rtMulRk, le(quint16(row)),
                     {le(quint16(first)), cells, le(quint16(last))});
}

void SheetCells::rkRun(int row, int first, QByteArrayView cells) {
    const int end = first + int(cells.size() / 6);
    appendRkRun(records, row, first, cells);
    for (int c = first; c < end; ++c) claim(row, c, false);
    gridRows = qMax(gridRows, row + 1);
    gridColumns = qMax(gridColumns, end);
}

// Six bytes a cell from the first column on; only the columns the format has. Runs of cells
// that are no dates stay together.
void SheetCells::mulRk(QByteArrayView data) {
    const int row = get16(data, 0), first = get16(data, 2);
    const qsizetype cells = qMin<qsizetype>((data.size() - 6) / 6, MaxColumns - first);
    const auto cell = [&](qsizetype i) { return data.sliced(4 + 6 * i, 6); };
    for (qsizetype i = 0; i < cells;) {
        if (const DateForm form = m_dates.form(get16(cell(i), 0)); form != DateForm::None) {
            date(row, int(first + i), rkValue(get32(cell(i), 2)), form);
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < cells && m_dates.form(get16(cell(end), 0)) == DateForm::None) ++end;
        rkRun(row, int(first + i), data.sliced(4 + 6 * i, 6 * (end - i)));
        i = end;
    }
}

// A formula cell becomes its last value; an empty text stays an empty text.
void SheetCells::formula(QByteArrayView data) {
    const QByteArrayView head = data.first(6);
    if (get16(data, 12) != 0xFFFF) return number(rtNumber, head, data.sliced(6, 8));
    switch (data.at(6)) {
        case 0:  // a text, in the STRING record that follows
            m_pendingHead = head.toByteArray();
            return;
        case 1:
            return put(rtBoolErr, head, {data.sliced(8, 1), QByteArrayView("\0", 1)});
        case 2:
            return textCell(head, errorText(quint8(data.at(8))));
        default:
            return ownText(head, QStringView());
    }
}

// The STRING record after a formula and the CONTINUE records its text goes on in.
bool SheetCells::formulaText(const Record& r, qsizetype& next, qsizetype limit, QString& error) {
    const QByteArray head = std::exchange(m_pendingHead, {});
    QList<QByteArrayView> parts{r.data};
    Record c;
    while (next < limit && m_in.at(next, c) && c.type == rtContinue) {
        parts << c.data;
        next += 4 + c.data.size();
    }
    if (r.data.size() < 2 || get16(r.data, 0) == 0) {
        ownText(head, QStringView());
        return true;
    }
    BiffText text;
    if (m_biff == 5) {
        for (QByteArrayView p : parts) text.bytes.append(p);
        text.bytes = text.bytes.mid(2, get16(r.data, 0));
    } else if (const QString why = ContinuedStrings(parts, 0, 0).next(text); !why.isEmpty()) {
        error = QStringLiteral("The workbook is damaged: the text of a formula is truncated");
        return false;
    }
    textCell(head, std::move(text));
    return true;
}

bool SheetCells::cell(const Record& r, qsizetype& next, qsizetype limit, QString& error) {
    for (const MinimumLength& m : kMinimumLengths) {
        if (m.type == r.type && r.data.size() < (m_biff == 5 ? m.biff5 : m.biff8)) {
            error = QStringLiteral("The workbook is damaged: a record is too short");
            return false;
        }
    }
    const QByteArrayView d = r.data;
    if (r.type == rtString && !m_pendingHead.isEmpty()) return formulaText(r, next, limit, error);
    // Shared formulas and arrays between a formula and its text keep it pending.
    if (r.type != rtSharedFormula && r.type != rtArray && r.type != rtTable) m_pendingHead.clear();
    BiffText text;
    switch (r.type) {
        case rtNumber:
            number(r.type, d.first(6), d.sliced(6, 8));
            return true;
        case rtRk:
            number(r.type, d.first(6), d.sliced(6, 4));
            return true;
        case rtBoolErr:
            if (d.at(7) != 0)
                textCell(d.first(6), errorText(quint8(d.at(6))));
            else
                put(r.type, d.first(6), {d.sliced(6, 2)});
            return true;
        case rtMulRk:
            mulRk(d);
            return true;
        case rtLabelSst:
            return m_biff == 5 || sharedTextCell(d, error);
        case rtLabel:
        case rtRString:
            if (!readText(d, 6, m_biff, text)) {
                error = QStringLiteral("The workbook is damaged: a text does not fit its record");
                return false;
            }
            textCell(d.first(6), std::move(text));
            return true;
        case rtFormula:
            formula(d);
            return true;
        default:  // DIMENSIONS too: the used range comes from the cells
            return true;
    }
}

bool SheetCells::read(qsizetype bof, qsizetype limit, qint64 maxCells, QString& error) {
    records.reserve(limit - bof);  // the copy is about as long as the sheet
    int depth = 0;
    Record r;
    for (qsizetype at = bof; at < limit && m_in.at(at, r);) {
        at += 4 + r.data.size();
        if (r.type == rtBof) {
            ++depth;
        } else if (r.type == rtEof) {
            if (--depth == 0) break;
        } else if (depth == 1) {  // not an embedded chart's
            if (!cell(r, at, limit, error)) return false;
            if (qint64(cellRows) * cellColumns > maxCells) break;
        }
    }
    if (m_overwritten) dropOverwritten();
    return true;
}

// The cells of a MULRK record no later cell took, as runs of neighbours: a run of one
// becomes an RK record.
void SheetCells::keepMulRkCells(QByteArrayView data, PositionBits& taken, QByteArray& out) const {
    const int row = get16(data, 0), first = get16(data, 2);
    const int cells = int((data.size() - 6) / 6);
    for (int i = 0; i < cells;) {
        if (taken.test(row, first + i)) {
            ++i;
            continue;
        }
        int end = i;
        while (end < cells && !taken.test(row, first + end)) taken.set(row, first + end++);
        appendRkRun(out, row, first + i, data.sliced(4 + 6 * i, 6 * (end - i)));
        i = end;
    }
}

// Keeps the last cell written at each position: the records are walked from the last one
// back, a position taken by a later record or by a text of the table drops the earlier
// record there. libfreexl places each cell by its position, so the order does not matter.
void SheetCells::dropOverwritten() {
    QList<quint32> starts;
    for (qsizetype at = 0; at < records.size(); at += 4 + get16(records, at + 2))
        starts << quint32(at);
    PositionBits taken = m_textLast;
    QByteArray kept;
    kept.reserve(records.size());
    for (auto it = starts.crbegin(); it != starts.crend(); ++it) {
        const quint16 type = get16(records, *it);
        const QByteArrayView data =
            QByteArrayView(records).sliced(*it + 4, get16(records, *it + 2));
        if (type == rtMulRk) {
            keepMulRkCells(data, taken, kept);
            continue;
        }
        const int row = get16(data, 0), column = get16(data, 2);
        if (taken.test(row, column)) continue;
        taken.set(row, column);
        kept.append(QByteArrayView(records).sliced(*it, 4 + data.size()));
    }
    records = std::move(kept);
}

// ---- the copy libfreexl reads

// Little-endian 16-bit fields.
QByteArray words(std::initializer_list<quint16> values) {
    QByteArray out;
    for (quint16 v : values) out.append(le(v));
    return out;
}

QByteArray bof(int biff, quint16 kind) {
    const QByteArray d = words({quint16(biff == 8 ? 0x0600 : 0x0500), kind, 0x0DBB, 0x07CC});
    return biff == 8 ? d + words({0, 0, 6, 0}) : d;
}

QByteArray dimensions(int biff, int rows, int columns) {
    if (biff == 8)  // 32-bit rows
        return words({0, 0, quint16(rows), quint16(rows >> 16), 0, quint16(columns), 0});
    return words({0, quint16(rows), 0, quint16(columns), 0});
}

// The globals of the copy: only what libfreexl uses, each record in a form it reads right.
class CopyGlobals {
public:
    CopyGlobals(const Globals& g, QByteArray& out) : m_g(g), m_out(out) {}
    // The globals naming one sheet, sheets[sheet] of the workbook.
    void write(int sheet);
    // Where the BOUNDSHEET record keeps its sheet's offset.
    qsizetype offsetAt() const { return m_offsetAt; }

private:
    void codePage();
    void format(QByteArrayView data);
    void boundSheet(QByteArrayView data);

    const Globals& m_g;
    QByteArray& m_out;
    bool m_cp1253 = false;
    qsizetype m_offsetAt = 0;
};

// BIFF8 texts are Unicode whatever the code page says; a BIFF5 workbook without a code page
// is taken for code page 1253.
void CopyGlobals::codePage() {
    QByteArray page = words({1200});
    if (m_g.biffVersion == 5)
        page = m_g.codePage.isNull() ? words({1253}) : m_g.codePage.toByteArray();
    m_cp1253 = m_g.biffVersion == 5 && get16(page, 0) == 1253;
    appendRecord(m_out, rtCodePage, page);
}

// libfreexl no longer tells dates by them, but still refuses a workbook whose format code is
// not valid in its code page.
void CopyGlobals::format(QByteArrayView data) {
    BiffText code;
    if (!readFormatCode(data, m_g.biffVersion, m_cp1253, code)) return;
    if (m_g.biffVersion == 8) {
        const char flag = code.wide ? 1 : 0;
        return appendRecord(m_out, rtFormat, data.first(2),
                            {le(quint16(code.chars())), QByteArrayView(&flag, 1), code.bytes});
    }
    // libfreexl takes the length of a BIFF5 format from its first character and reads that
    // many bytes from there: blanks after the text keep it inside the record.
    const QByteArray blanks(qMax<qsizetype>(0, quint8(code.bytes.at(0)) - code.bytes.size()), ' ');
    appendRecord(m_out, rtFormat, data.first(2),
                 {le(quint8(code.bytes.size())), code.bytes, blanks});
}

void CopyGlobals::boundSheet(QByteArrayView data) {
    m_offsetAt = m_out.size() + 4;
    const quint8 chars = quint8(data.at(6));
    if (m_g.biffVersion == 5) {
        QByteArray name = data.sliced(7, chars).toByteArray();
        mendCp1253(name, m_cp1253);
        return appendRecord(m_out, rtBoundSheet, data.first(7), {name});
    }
    BiffText name;
    name.append(data.sliced(8, chars * ((data.at(7) & 0x01) ? 2 : 1)), data.at(7) & 0x01);
    mendSurrogates(name);
    const char flag = name.wide ? 1 : 0;
    appendRecord(m_out, rtBoundSheet, data.first(7), {QByteArrayView(&flag, 1), name.bytes});
}

void CopyGlobals::write(int sheet) {
    appendRecord(m_out, rtBof, bof(m_g.biffVersion, 0x0005));
    codePage();
    // No XF record and no date system: every cell libfreexl reads is a plain number.
    int formats = 0;
    for (const Record& r : m_g.formats)
        if (r.type == rtFormat && formats++ < MaxFormats) format(r.data);
    boundSheet(m_g.sheets.at(sheet).record);
    appendRecord(m_out, rtEof, {});
}

// The whole preparation: the stream checked, the globals and the sheet the reader reads
// taken in, the copy for libfreexl written.
class WorkbookCopy {
public:
    enum class Outcome { Ready, Damaged, NoSheet, NoWorksheet };

    // Takes the workbook stream out of the file (the file is not needed after) and reads
    // the sheet the reader reads, its texts into table. why says what is wrong when the
    // outcome is Damaged.
    Outcome prepare(const QByteArray& file, CellTable& table, QString& why);
    // Writes the compound file libfreexl reads, the globals and the sheet the reader reads,
    // piece by piece. False with the reason.
    bool write(QIODevice& out, QString& why) const;

    int biffVersion() const { return m_g.biffVersion; }
    int activeSheet() const { return m_active; }
    int sheetCount() const { return int(m_kept.size()); }

private:
    Outcome check(QString& why);
    QString checkGrid() const;
    // The most cells a sheet of this file may spread over.
    qint64 maxGridCells() const {
        return qMax(MinGridCells, qint64(m_stream.size() / StreamBytesPerGridCell));
    }

    QByteArray m_stream;
    std::unique_ptr<RecordStream> m_in;
    Globals m_g;
    std::unique_ptr<SharedStrings> m_strings;
    std::unique_ptr<DateStyles> m_dates;
    QList<int> m_kept;  // the worksheets; the selected tab counts every sheet
    int m_active = 0;   // among m_kept
    std::unique_ptr<SheetCells> m_cells;
};

WorkbookCopy::Outcome WorkbookCopy::check(QString& why) {
    m_in = std::make_unique<RecordStream>(m_stream);
    m_g.biffVersion = get16(m_stream, 4) == 0x0600 ? 8 : 5;
    if (why = m_in->check(); !why.isEmpty()) return Outcome::Damaged;
    if (why = readGlobals(*m_in, m_g); !why.isEmpty()) return Outcome::Damaged;
    if (why = checkSheets(*m_in, m_g); !why.isEmpty()) return Outcome::Damaged;
    m_strings = std::make_unique<SharedStrings>(m_stream, m_g.sst);
    if (m_g.biffVersion == 8)
        if (why = m_strings->check(); !why.isEmpty()) return Outcome::Damaged;
    if (m_g.sheets.isEmpty()) return Outcome::NoSheet;
    for (int i = 0; i < m_g.sheets.size(); ++i)
        if (m_g.sheets.at(i).worksheet) m_kept << i;
    return m_kept.isEmpty() ? Outcome::NoWorksheet : Outcome::Ready;
}

// libfreexl's grid and the table's rows are as large as the cells' spread.
QString WorkbookCopy::checkGrid() const {
    const SheetCells& c = *m_cells;
    if (qint64(c.cellRows) * c.cellColumns <= maxGridCells()) return {};
    return QStringLiteral(
               "The workbook is damaged: a sheet's cells spread over %1 rows and %2 "
               "columns, more than the file can hold")
        .arg(c.cellRows)
        .arg(c.cellColumns);
}

WorkbookCopy::Outcome WorkbookCopy::prepare(const QByteArray& file, CellTable& table,
                                            QString& why) {
    if (!CompoundFile::readStream(file, {QStringLiteral("Workbook"), QStringLiteral("Book")},
                                  m_stream, why))
        return Outcome::Damaged;
    if (!isBiffBof(m_stream)) {
        why = QStringLiteral("The file is not a BIFF5 or BIFF8 workbook");
        return Outcome::Damaged;
    }
    if (const Outcome o = check(why); o != Outcome::Ready) return o;
    m_active = qMax(0, int(m_kept.indexOf(m_g.selectedTab)));
    const qsizetype at = m_g.sheets.at(m_kept.at(m_active)).offset;
    const bool cp1253 =
        m_g.biffVersion == 5 && (m_g.codePage.isNull() || get16(m_g.codePage, 0) == 1253);
    m_dates = std::make_unique<DateStyles>(m_g, cp1253);
    m_cells =
        std::make_unique<SheetCells>(*m_in, m_g.biffVersion, cp1253, *m_strings, *m_dates, table);
    if (!m_cells->read(at, sheetLimit(m_g, at, m_in->size()), maxGridCells(), why))
        return Outcome::Damaged;
    table.squeeze();
    why = checkGrid();
    return why.isEmpty() ? Outcome::Ready : Outcome::Damaged;
}

bool WorkbookCopy::write(QIODevice& out, QString& why) const {
    const int biff = m_g.biffVersion;
    QByteArray head;
    CopyGlobals globals(m_g, head);
    globals.write(m_kept.at(m_active));
    qToLittleEndian(quint32(head.size()), head.data() + globals.offsetAt());
    appendRecord(head, rtBof, bof(biff, 0x0010));
    appendRecord(head, rtDimensions, dimensions(biff, m_cells->gridRows, m_cells->gridColumns));
    QByteArray tail;
    appendRecord(tail, rtEof, {});
    const qsizetype size = head.size() + m_cells->records.size() + tail.size();
    const QString name = biff == 8 ? QStringLiteral("Workbook") : QStringLiteral("Book");
    for (const QByteArray& piece : {CompoundFile::buildHead(name, size), head, m_cells->records,
                                    tail, CompoundFile::padding(size)}) {
        if (out.write(piece) != piece.size()) {
            why = out.errorString();
            return false;
        }
    }
    return true;
}

QString freexlErrorText(int code) {
    switch (code) {
        case FREEXL_FILE_NOT_FOUND:
            return QStringLiteral("the file cannot be opened");
        case FREEXL_INSUFFICIENT_MEMORY:
            return QStringLiteral("not enough memory");
        case FREEXL_INVALID_CFBF_HEADER:
        case FREEXL_CFBF_INVALID_SIGNATURE:
        case FREEXL_CFBF_INVALID_SECTOR_SIZE:
            return QStringLiteral("not a workbook file");
        case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
            return QStringLiteral("the file holds no workbook");
        case FREEXL_INVALID_CHARACTER:
            return QStringLiteral("a text is not valid in its code page");
        case FREEXL_UNSUPPORTED_CHARSET:
            return QStringLiteral("the code page is not supported");
        default:
            return QStringLiteral("the workbook is damaged (error %1)").arg(code);
    }
}

struct FreexlCloser {
    void operator()(const void* handle) const { freexl_close(handle); }
};
using FreexlHandle = std::unique_ptr<const void, FreexlCloser>;

// A value libfreexl read into the table; an empty cell stays empty.
void storeCell(CellTable& table, int row, int column, const FreeXL_CellValue& v) {
    switch (v.type) {
        case FREEXL_CELL_INT:
            return table.setNumber(row, column, v.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return table.setNumber(row, column, v.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:  // no dates: the copy has no XF record
            if (v.value.text_value)
                table.setText(row, column, QString::fromUtf8(v.value.text_value));
            return;
        default:
            return;
    }
}

}  // namespace

bool XlsReader::fail(const QString& text) {
    m_error = text;
    return false;
}

QString XlsReader::valueText(const Value& value) {
    if (value.isNull()) return {};
    if (value.kind() == Value::Kind::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return value.toText();  // numbers by Value::numberText
}

Value XlsReader::cell(int row, int column) const {
    return m_cells.value(row, column);
}

QStringList XlsReader::rowTexts(int row) const {
    QStringList out;
    out.reserve(m_columnCount);
    for (int c = 0; c < m_columnCount; ++c) out << cellText(row, c);
    return out;
}

bool XlsReader::open(const QString& path) {
    m_cells.clear();
    m_rowCount = m_columnCount = m_sheetCount = m_activeSheet = m_biffVersion = 0;
    m_sheetName.clear();
    m_error.clear();
    if (!readWorkbook(path)) {
        m_cells.clear();
        return false;
    }
    m_rowCount = m_cells.rowCount();
    m_columnCount = m_cells.columnCount();
    return true;
}

// The file, the stream and the copy are each freed as soon as the next one is made, all of
// them before libfreexl reads the copy.
bool XlsReader::readWorkbook(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return fail(FormatText(QStringLiteral("The file %s does not exist"), {path}));
    if (file.size() > m_maxBytes)
        return fail(FormatText(QStringLiteral("The file %s is larger than %d bytes"),
                               {path, Value(qint64(m_maxBytes))}));
    if (!file.open(QIODevice::ReadOnly))
        return fail(FormatText(QStringLiteral("Cannot read %s: %s"), {path, file.errorString()}));
    // libfreexl reads a file by name: it gets a private copy of exactly the records checked
    // here, so a file changed meanwhile cannot slip past.
    QTemporaryFile copy;
    QString why;
    {
        WorkbookCopy workbook;
        WorkbookCopy::Outcome outcome;
        {
            // Not read(m_maxBytes): that would allocate the whole cap up front.
            const QByteArray bytes = file.read(file.size());
            file.close();
            outcome = workbook.prepare(bytes, m_cells, why);
        }
        switch (outcome) {
            case WorkbookCopy::Outcome::Ready:
                break;
            case WorkbookCopy::Outcome::Damaged:
                return fail(
                    FormatText(QStringLiteral("Cannot read the workbook %s: %s"), {path, why}));
            case WorkbookCopy::Outcome::NoSheet:
                return fail(FormatText(QStringLiteral("The workbook %s holds no sheet"), {path}));
            case WorkbookCopy::Outcome::NoWorksheet:
                return fail(
                    FormatText(QStringLiteral("The workbook %s holds no worksheet"), {path}));
        }
        if (!copy.open() || !workbook.write(copy, why) || !copy.flush())
            return fail(FormatText(QStringLiteral("Cannot read the workbook %s: %s"),
                                   {path, why.isEmpty() ? copy.errorString() : why}));
        m_biffVersion = workbook.biffVersion();
        m_sheetCount = workbook.sheetCount();
        m_activeSheet = workbook.activeSheet();
    }
    if (!readCopy(copy.fileName()))
        return fail(FormatText(QStringLiteral("Cannot read the workbook %s: %s"), {path, m_error}));
    return true;
}

bool XlsReader::readCopy(const QString& copyName) {
    const void* raw = nullptr;
    const int rc = freexl_open(QFile::encodeName(copyName).constData(), &raw);
    FreexlHandle handle(raw);
    // libfreexl reports success with no handle when a record stopped it, most often a text
    // it could not convert from the workbook's code page.
    if (rc == FREEXL_OK && !raw)
        m_error =
            freexlErrorText(FREEXL_INVALID_CHARACTER) + QStringLiteral(", or a record is damaged");
    else if (rc != FREEXL_OK)
        m_error = freexlErrorText(rc);
    return rc == FREEXL_OK && raw && readCells(raw);
}

bool XlsReader::readCells(const void* handle) {
    // The copy holds the sheet the reader reads only.
    int rc = freexl_select_active_worksheet(handle, 0);
    const char* name = nullptr;
    if (rc == FREEXL_OK) rc = freexl_get_worksheet_name(handle, 0, &name);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (rc == FREEXL_OK) rc = freexl_worksheet_dimensions(handle, &rows, &columns);
    if (rc != FREEXL_OK) {
        m_error = freexlErrorText(rc);
        return false;
    }
    m_sheetName = name ? QString::fromUtf8(name) : QString();
    for (unsigned r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle, r, c, &v) == FREEXL_OK)
                storeCell(m_cells, int(r), c, v);
        }
        m_cells.squeezeRow(int(r));
    }
    m_cells.squeeze();
    return true;
}
