#include "XlsReader.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <QBitArray>
#include <QFile>
#include <QHash>
#include <QtEndian>

#include "BiffRecords.h"
#include "CellTable.h"
#include "CompoundFile.h"
#include "Cp1253.h"
#include "SerialDate.h"
#include "uUtils.h"

// The reader takes the workbook stream out of the compound file and walks its records once,
// each checked to lie inside the stream before anything reads it; the cells of the sheet it
// reads go straight into its table:
// - numbers (NUMBER, RK, MULRK), Booleans as 1 and 0, error cells as the error's text, formula
//   cells as their last value (a formula's empty text stays an empty text);
// - texts: BIFF8 texts are Latin-1 or UTF-16, BIFF5 texts are in the workbook's code page
//   (code page 1253, the default of the Greek Windows programs the files come from, when the
//   workbook names none), each text decoded on its own;
// - numbers whose format shows them as dates, as numbers that read as their dates' texts;
// - a position written more than once holds the last cell written there;
// - the used range comes from the cells, never from a DIMENSIONS record.
// Memory follows the cells that exist: a cell far out costs what any other cell costs.
namespace {

constexpr qsizetype MaxRecordLength = 8224;
constexpr int MaxColumns = 256;
constexpr int MaxXfs = 8192;
constexpr int MaxFormats = 4096;
// At most this many format codes that show dates are kept, an index's first one counting.
constexpr int MaxDateCodes = 2048;

quint16 get16(QByteArrayView b, qsizetype at) {
    return qFromLittleEndian<quint16>(b.data() + at);
}
quint32 get32(QByteArrayView b, qsizetype at) {
    return qFromLittleEndian<quint32>(b.data() + at);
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

// ---- the code page of BIFF5 texts

// The converters' names of the code pages that are not "CP" and their number.
struct CodePageName {
    quint16 page;
    const char* name;
};
constexpr CodePageName kCodePageNames[] = {
    {367, "ASCII"},          {1200, "UTF-16LE"},           {10000, "MACINTOSH"},
    {10007, "MAC-CYRILLIC"}, {10029, "MAC-CENTRALEUROPE"}, {10079, "MAC-IS"},
    {32768, "MACINTOSH"},  // Mac Roman, as older Mac programs name it
    {32769, "CP1252"},
};

// Decodes texts of one code page, each text on its own. A code page of one byte a character
// is decoded by a table of its 256 characters, made by decoding each byte alone: a converter
// that composes a letter with the accent after it (code pages 1255 and 1258) would otherwise
// hold a character back from one text for the next. Code pages of two bytes a character go
// through the converter, its state reset before and flushed after each text.
class CodePageText {
public:
    CodePageText() = default;
    CodePageText(const CodePageText&) = delete;
    CodePageText& operator=(const CodePageText&) = delete;
    ~CodePageText() {
        if (m_cd != iconv_t(-1)) iconv_close(m_cd);
    }

    // False when no converter knows the code page.
    bool open(int codePage);
    int codePage() const { return m_codePage; }
    // False when the bytes are no text of the code page. In code page 1253 a byte the code
    // page leaves undefined reads as '?'.
    bool decode(QByteArrayView bytes, QString& out);

private:
    bool convert(QByteArrayView bytes, QString& out);

    int m_codePage = 0;
    iconv_t m_cd = iconv_t(-1);
    bool m_table = false;
    std::array<char16_t, 256> m_chars{};  // 0xFFFF: not defined
};

bool CodePageText::open(int codePage) {
    m_codePage = codePage;
    QByteArray name = "CP" + QByteArray::number(codePage);
    for (const CodePageName& n : kCodePageNames)
        if (n.page == codePage) name = n.name;
    if (codePage == 1253) {  // the project's own table of its Greek code page
        for (int b = 0; b < 256; ++b) {
            const QString c = Cp1253::decode(QByteArray(1, char(b)));
            m_chars[b] = c.at(0) == QChar::ReplacementCharacter ? u'?' : c.at(0).unicode();
        }
        m_table = true;
        return true;
    }
    m_cd = iconv_open("UTF-16LE", name.constData());
    if (m_cd == iconv_t(-1)) return false;
    m_table = codePage != 1200;
    for (int b = 0; b < 256 && m_table; ++b) {
        const char byte = char(b);
        QString c;
        m_chars[b] = 0xFFFF;
        if (!convert(QByteArrayView(&byte, 1), c) && errno == EINVAL)
            m_table = false;  // a lead byte: two bytes a character
        else if (c.size() == 1)
            m_chars[b] = c.at(0).unicode();
    }
    return true;
}

bool CodePageText::convert(QByteArrayView bytes, QString& out) {
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    out.resize(bytes.size() + 8);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char* to = reinterpret_cast<char*>(out.data());
    size_t toLeft = size_t(out.size()) * 2;
    const bool ok = iconv(m_cd, &in, &inLeft, &to, &toLeft) != size_t(-1) &&
                    iconv(m_cd, nullptr, nullptr, &to, &toLeft) != size_t(-1);
    out.truncate((reinterpret_cast<QChar*>(to) - out.constData()));
    return ok;
}

bool CodePageText::decode(QByteArrayView bytes, QString& out) {
    if (!m_table) return convert(bytes, out);
    out.resize(bytes.size());
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (char b : bytes) {
        const char16_t c = m_chars[quint8(b)];
        if (c == 0xFFFF) return false;
        *d++ = c;
    }
    return true;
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
        out.append(data.sliced(at + 2, chars), false);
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

// The code of a FORMAT record: in BIFF8 Latin-1 or UTF-16, in BIFF5 the bytes of the code
// page. False when the record holds none.
bool readFormatCode(QByteArrayView data, int biff, BiffText& code) {
    code = {};
    if (biff == 8) return readText(data, 2, 8, code) && !code.bytes.isEmpty();
    if (data.size() < 4) return false;
    code.append(data.sliced(3, qMin<qsizetype>(quint8(data.at(2)), data.size() - 3)), false);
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

// What the workbook globals tell.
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
                // More would cost memory for nothing.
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

// Which cells show their number as a date: by the number format of the cell's XF record (the
// first MaxXfs of them), a built-in one or the code of a FORMAT record (the first of an index
// whose code shows a date), in the date system of the last DATEMODE record.
class DateStyles {
public:
    explicit DateStyles(const Globals& g);
    DateForm form(quint16 xf) const {
        return xf < m_forms.size() ? m_forms.at(xf) : DateForm::None;
    }
    bool system1904() const { return m_system1904; }

private:
    void addCode(QByteArrayView format, int biff);

    QHash<quint16, DateForm> m_codes;  // custom formats that show dates
    int m_dateCodes = 0;
    QList<DateForm> m_forms;  // by XF
    bool m_system1904 = false;
};

// A BIFF5 code is told apart by its bytes: date codes are ASCII.
void DateStyles::addCode(QByteArrayView format, int biff) {
    BiffText code;
    if (!readFormatCode(format, biff, code)) return;
    const DateForm form = SerialDate::codeForm(code.toString());
    if (form == DateForm::None || m_dateCodes++ >= MaxDateCodes) return;
    const quint16 index = get16(format, 0);
    if (!m_codes.contains(index)) m_codes.insert(index, form);
}

DateStyles::DateStyles(const Globals& g) {
    QList<quint16> xfFormats;
    int formats = 0;
    for (const Record& r : g.formats) {
        if (r.type == rtDateMode && r.data.size() >= 2) m_system1904 = get16(r.data, 0) != 0;
        if (r.type == rtFormat && formats++ < MaxFormats) addCode(r.data, g.biffVersion);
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

QString errorText(quint8 code) {
    for (const ErrorName& e : kErrorNames)
        if (e.code == code) return QLatin1StringView(e.text);
    return QStringLiteral("#N/A");
}

// Cell records and their least lengths, in BIFF5 and BIFF8.
struct MinimumLength {
    quint16 type;
    quint16 biff5;
    quint16 biff8;
};
constexpr MinimumLength kMinimumLengths[] = {
    {rtNumber, 14, 14},       {rtRk, 10, 10},           {rtMulRk, 6, 6},   {rtBoolErr, 8, 8},
    {rtLabelSst, 10, 10},     {rtLabel, 8, 9},          {rtRString, 8, 9}, {rtFormula, 14, 14},
    {rtFormulaBiff3, 14, 14}, {rtFormulaBiff4, 14, 14},
};

// Reads the cells of the sheet the reader reads into the table.
class SheetCells {
public:
    SheetCells(const RecordStream& in, int biff, CodePageText& codePage,
               const SharedStrings& strings, const DateStyles& dates, CellTable& table)
        : m_in(in),
          m_biff(biff),
          m_codePage(codePage),
          m_strings(strings),
          m_dates(dates),
          m_table(table) {}

    // False with what is wrong when a cell of the sheet is damaged.
    bool read(qsizetype bof, qsizetype limit, QString& error);

private:
    bool cell(const Record& r, qsizetype& next, qsizetype limit, QString& error);
    // The cell's position; false past the format's last column, where no cell is kept.
    bool place(QByteArrayView head, int& row, int& column);
    void number(QByteArrayView head, double value);
    void plainNumber(QByteArrayView head, double value);
    bool textCell(QByteArrayView head, const BiffText& text, QString& error);
    void ownText(QByteArrayView head, QStringView text);
    bool sharedTextCell(QByteArrayView data, QString& error);
    void mulRk(QByteArrayView data);
    void formula(QByteArrayView data);
    bool formulaText(const Record& r, qsizetype& next, qsizetype limit, QString& error);

    const RecordStream& m_in;
    const int m_biff;
    CodePageText& m_codePage;
    const SharedStrings& m_strings;
    const DateStyles& m_dates;
    CellTable& m_table;
    QByteArray m_pendingHead;  // cell header of a formula whose text follows
    QString m_decoded;         // a BIFF5 text, decoded
    // Shared texts the table holds, by their index: each is decoded and kept once however
    // many cells show it, so that a long text named by many small records costs its length once.
    QHash<quint32, CellTable::TextPlace> m_sharedPlaces;
};

bool SheetCells::place(QByteArrayView head, int& row, int& column) {
    row = get16(head, 0);
    column = get16(head, 2);
    return column < MaxColumns;
}

// A number the cell's format may show as a date.
void SheetCells::number(QByteArrayView head, double value) {
    int row = 0, column = 0;
    if (!place(head, row, column)) return;
    const DateForm form = m_dates.form(get16(head, 4));
    if (form == DateForm::None)
        m_table.setNumber(row, column, value);
    else
        m_table.setDate(row, column, value, form, m_dates.system1904());
}

// A Boolean's 1 or 0.
void SheetCells::plainNumber(QByteArrayView head, double value) {
    int row = 0, column = 0;
    if (place(head, row, column)) m_table.setNumber(row, column, value);
}

void SheetCells::ownText(QByteArrayView head, QStringView text) {
    int row = 0, column = 0;
    if (place(head, row, column)) m_table.setText(row, column, text);
}

// A text cell: BIFF8 texts are Latin-1 or UTF-16, BIFF5 texts in the workbook's code page.
bool SheetCells::textCell(QByteArrayView head, const BiffText& text, QString& error) {
    if (m_biff == 8 || text.wide) {
        ownText(head, text.toString());
        return true;
    }
    if (!m_codePage.decode(text.bytes, m_decoded)) {
        error = QStringLiteral("The workbook is damaged: a text is not valid in its code page %1")
                    .arg(m_codePage.codePage());
        return false;
    }
    ownText(head, m_decoded);
    return true;
}

bool SheetCells::sharedTextCell(QByteArrayView data, QString& error) {
    const quint32 index = get32(data, 6);
    if (index >= quint64(m_strings.size())) {
        error = QStringLiteral(
            "The workbook is damaged: a cell names a text the workbook does not hold");
        return false;
    }
    int row = 0, column = 0;
    if (!place(data.first(6), row, column)) return true;
    if (const auto known = m_sharedPlaces.constFind(index); known != m_sharedPlaces.cend()) {
        m_table.setText(row, column, *known);
        return true;
    }
    m_sharedPlaces.insert(index, m_table.setText(row, column, m_strings.at(index).toString()));
    return true;
}

// Six bytes a cell (XF and RK value) from the first column on; only the columns the format has.
void SheetCells::mulRk(QByteArrayView data) {
    const quint16 row = get16(data, 0), first = get16(data, 2);
    const qsizetype cells = qMin<qsizetype>((data.size() - 6) / 6, MaxColumns - first);
    char head[6];
    qToLittleEndian(row, head);
    if (cells > 0) m_table.expect(row, cells);
    for (qsizetype i = 0; i < cells; ++i) {
        const QByteArrayView cell = data.sliced(4 + 6 * i, 6);
        qToLittleEndian(quint16(first + i), head + 2);
        memcpy(head + 4, cell.data(), 2);
        number(QByteArrayView(head, 6), rkValue(get32(cell, 2)));
    }
}

// A formula cell becomes its last value; an empty text stays an empty text.
void SheetCells::formula(QByteArrayView data) {
    const QByteArrayView head = data.first(6);
    if (get16(data, 12) != 0xFFFF) return number(head, qFromLittleEndian<double>(data.data() + 6));
    switch (data.at(6)) {
        case 0:  // a text, in the STRING record that follows
            m_pendingHead = head.toByteArray();
            return;
        case 1:
            return plainNumber(head, quint8(data.at(8)));
        case 2:
            return ownText(head, errorText(quint8(data.at(8))));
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
    QByteArray joined;  // a BIFF5 text's bytes, which the text refers to
    if (m_biff == 5) {
        for (QByteArrayView p : parts) joined.append(p);
        text.append(QByteArrayView(joined).sliced(2).first(
                        qMin<qsizetype>(get16(r.data, 0), joined.size() - 2)),
                    false);
    } else if (const QString why = ContinuedStrings(parts, 0, 0).next(text); !why.isEmpty()) {
        error = QStringLiteral("The workbook is damaged: the text of a formula is truncated");
        return false;
    }
    return textCell(head, text, error);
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
            number(d.first(6), qFromLittleEndian<double>(d.data() + 6));
            return true;
        case rtRk:
            number(d.first(6), rkValue(get32(d, 6)));
            return true;
        case rtBoolErr:
            if (d.at(7) != 0)
                ownText(d.first(6), errorText(quint8(d.at(6))));
            else
                plainNumber(d.first(6), quint8(d.at(6)));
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
            return textCell(d.first(6), text, error);
        case rtFormula:
        case rtFormulaBiff3:
        case rtFormulaBiff4:  // as older programs number it; the same fields
            formula(d);
            return true;
        default:  // DIMENSIONS too: the used range comes from the cells
            return true;
    }
}

// How many cells of the sheet's records (those of an embedded chart too) come to rows written
// one after another, the cells a row gets once another row was started left out: the table
// makes room for them at once.
qsizetype countCells(const RecordStream& in, qsizetype bof, qsizetype limit) {
    qsizetype cells = 0;
    int depth = 0;
    int openRow = -1;
    QBitArray started(65536);
    Record r;
    for (qsizetype at = bof; at < limit && in.at(at, r); at += 4 + r.data.size()) {
        qsizetype here = 0;
        if (r.type == rtBof) {
            ++depth;
        } else if (r.type == rtEof) {
            if (--depth == 0) break;
        } else if (r.type == rtMulRk) {
            here = qMax<qsizetype>(0, (r.data.size() - 6) / 6);
        } else {
            here = std::any_of(std::begin(kMinimumLengths), std::end(kMinimumLengths),
                               [&](const MinimumLength& m) { return m.type == r.type; });
        }
        if (here == 0 || r.data.size() < 2) continue;
        const int row = get16(r.data, 0);
        if (row != openRow && started.testBit(row)) continue;
        started.setBit(row);
        openRow = row;
        cells += here;
    }
    return cells;
}

bool SheetCells::read(qsizetype bof, qsizetype limit, QString& error) {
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
        }
    }
    return true;
}

// The whole reading: the stream checked, the globals and the sheet the reader reads taken in.
class Workbook {
public:
    enum class Outcome { Ready, Damaged, NoSheet, NoWorksheet };

    // Takes the workbook stream out of the file and reads the sheet the reader reads into
    // table. why says what is wrong when the outcome is Damaged.
    Outcome read(QByteArray file, CellTable& table, QString& why);

    int biffVersion() const { return m_g.biffVersion; }
    int activeSheet() const { return m_active; }
    int sheetCount() const { return int(m_kept.size()); }
    QString sheetName() const { return m_sheetName; }

private:
    Outcome check(QString& why);
    bool readSheetName(QString& why);

    QByteArray m_stream;
    std::unique_ptr<RecordStream> m_in;
    Globals m_g;
    CodePageText m_codePage;
    std::unique_ptr<SharedStrings> m_strings;
    QList<int> m_kept;  // the worksheets; the selected tab counts every sheet
    int m_active = 0;   // among m_kept
    QString m_sheetName;
};

Workbook::Outcome Workbook::check(QString& why) {
    m_in = std::make_unique<RecordStream>(m_stream);
    m_g.biffVersion = get16(m_stream, 4) == 0x0600 ? 8 : 5;
    if (why = m_in->check(); !why.isEmpty()) return Outcome::Damaged;
    if (why = readGlobals(*m_in, m_g); !why.isEmpty()) return Outcome::Damaged;
    if (why = checkSheets(*m_in, m_g); !why.isEmpty()) return Outcome::Damaged;
    m_strings = std::make_unique<SharedStrings>(m_stream, m_g.sst);
    if (m_g.biffVersion == 8)
        if (why = m_strings->check(); !why.isEmpty()) return Outcome::Damaged;
    // BIFF8 texts are Unicode whatever the code page says.
    const int page = m_g.codePage.isNull() ? 1253 : get16(m_g.codePage, 0);
    if (m_g.biffVersion == 5 && !m_codePage.open(page)) {
        why = QStringLiteral("The workbook's code page %1 is not supported").arg(page);
        return Outcome::Damaged;
    }
    if (m_g.sheets.isEmpty()) return Outcome::NoSheet;
    for (int i = 0; i < m_g.sheets.size(); ++i)
        if (m_g.sheets.at(i).worksheet) m_kept << i;
    return m_kept.isEmpty() ? Outcome::NoWorksheet : Outcome::Ready;
}

bool Workbook::readSheetName(QString& why) {
    const QByteArrayView data = m_g.sheets.at(m_kept.at(m_active)).record;
    const quint8 chars = quint8(data.at(6));
    BiffText name;
    if (m_g.biffVersion == 5) {
        if (m_codePage.decode(data.sliced(7, chars), m_sheetName)) return true;
        why = QStringLiteral("The workbook is damaged: a text is not valid in its code page %1")
                  .arg(m_codePage.codePage());
        return false;
    }
    name.append(data.sliced(8, chars * ((data.at(7) & 0x01) ? 2 : 1)), data.at(7) & 0x01);
    m_sheetName = name.toString();
    return true;
}

Workbook::Outcome Workbook::read(QByteArray file, CellTable& table, QString& why) {
    if (!CompoundFile::readStream(
            std::move(file), {QStringLiteral("Workbook"), QStringLiteral("Book")}, m_stream, why))
        return Outcome::Damaged;
    if (!isBiffBof(m_stream)) {
        why = QStringLiteral("The file is not a BIFF5 or BIFF8 workbook");
        return Outcome::Damaged;
    }
    if (const Outcome o = check(why); o != Outcome::Ready) return o;
    m_active = qMax(0, int(m_kept.indexOf(m_g.selectedTab)));
    if (!readSheetName(why)) return Outcome::Damaged;
    const qsizetype at = m_g.sheets.at(m_kept.at(m_active)).offset;
    const DateStyles dates(m_g);
    table.reserve(countCells(*m_in, at, sheetLimit(m_g, at, m_in->size())));
    SheetCells cells(*m_in, m_g.biffVersion, m_codePage, *m_strings, dates, table);
    if (!cells.read(at, sheetLimit(m_g, at, m_in->size()), why)) return Outcome::Damaged;
    table.squeeze();
    return Outcome::Ready;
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

bool XlsReader::readWorkbook(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return fail(FormatText(QStringLiteral("The file %s does not exist"), {path}));
    if (file.size() > m_maxBytes)
        return fail(FormatText(QStringLiteral("The file %s is larger than %d bytes"),
                               {path, Value(qint64(m_maxBytes))}));
    if (!file.open(QIODevice::ReadOnly))
        return fail(FormatText(QStringLiteral("Cannot read %s: %s"), {path, file.errorString()}));
    Workbook workbook;
    QString why;
    // Not read(m_maxBytes): that would allocate the whole cap up front. The file's bytes
    // become the workbook stream when it lies in one piece.
    QByteArray bytes = file.read(file.size());
    file.close();
    switch (workbook.read(std::move(bytes), m_cells, why)) {
        case Workbook::Outcome::Ready:
            break;
        case Workbook::Outcome::Damaged:
            return fail(FormatText(QStringLiteral("Cannot read the workbook %s: %s"), {path, why}));
        case Workbook::Outcome::NoSheet:
            return fail(FormatText(QStringLiteral("The workbook %s holds no sheet"), {path}));
        case Workbook::Outcome::NoWorksheet:
            return fail(FormatText(QStringLiteral("The workbook %s holds no worksheet"), {path}));
    }
    m_biffVersion = workbook.biffVersion();
    m_sheetCount = workbook.sheetCount();
    m_activeSheet = workbook.activeSheet();
    m_sheetName = workbook.sheetName();
    return true;
}
