#include "XlsReader.h"

#include <algorithm>
#include <memory>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtEndian>

#include <freexl.h>

#include "BiffRecords.h"
#include "CompoundFile.h"
#include "Cp1253.h"
#include "uUtils.h"

namespace {

// What the workbook globals tell before libfreexl reads the file.
struct Globals {
    int biffVersion = 0;
    int selectedTab = -1;  // -1: no WINDOW1 record
    int sheetCount = 0;
};

struct Record {
    quint16 type;
    QByteArray data;
};

quint16 get16(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 get32(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// The globals records up to their EOF; false when the stream ends before it.
bool globalsRecords(const QByteArray& stream, QList<Record>& out) {
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        const quint16 type = get16(stream, at);
        const quint16 length = get16(stream, at + 2);
        if (at + 4 + length > stream.size()) return false;
        if (type == rtEof) return true;
        out.append({type, stream.mid(at + 4, length)});
        at += 4 + length;
    }
    return false;
}

// Walks the shared string table across its CONTINUE records. libfreexl trusts the table:
// it expects a string to go on in at most one CONTINUE record and reads past the record
// otherwise, and it allocates the declared count before reading. So a table that is
// damaged, or holds a string spread over more than two records, stays away from it.
class SstCheck {
public:
    explicit SstCheck(const QList<Record>& parts) : m_parts(parts) {}
    QString problem();

private:
    qsizetype left() const { return m_parts.at(m_part).data.size() - m_at; }
    bool nextPart() {
        if (m_part + 1 >= m_parts.size()) return false;
        ++m_part;
        m_at = 0;
        return true;
    }
    bool skip(qsizetype bytes);
    QString oneString();

    const QList<Record>& m_parts;
    int m_part = 0;
    qsizetype m_at = 8;
};

bool SstCheck::skip(qsizetype bytes) {
    while (bytes > left()) {
        bytes -= left();
        if (!nextPart()) return false;
    }
    m_at += bytes;
    return true;
}

QString SstCheck::oneString() {
    if (left() == 0 && !nextPart()) return QStringLiteral("The shared string table is truncated");
    if (left() < 3) return QStringLiteral("The shared string table is damaged");
    const QByteArray& d = m_parts.at(m_part).data;
    qsizetype chars = get16(d, m_at);
    quint8 flags = quint8(d.at(m_at + 2));
    m_at += 3;
    const qsizetype runs = (flags & 0x08) ? 2 : 0, ext = (flags & 0x04) ? 4 : 0;
    if (left() < runs + ext) return QStringLiteral("The shared string table is damaged");
    const qsizetype extra = (runs ? 4 * get16(d, m_at) : 0) + (ext ? get32(d, m_at + runs) : 0);
    m_at += runs + ext;
    for (int pieces = 1;; ++pieces) {
        const int size = (flags & 0x01) ? 2 : 1;
        const qsizetype here = qMin(chars, left() / size);
        chars -= here;
        m_at += here * size;
        if (chars == 0) break;
        if (pieces == 2)
            return QStringLiteral("The workbook holds a text too long for this reader");
        if (!nextPart() || left() < 1)
            return QStringLiteral("The shared string table is truncated");
        flags = quint8(m_parts.at(m_part).data.at(0));
        m_at = 1;
    }
    return skip(extra) ? QString() : QStringLiteral("The shared string table is truncated");
}

QString SstCheck::problem() {
    if (m_parts.first().data.size() < 8)
        return QStringLiteral("The shared string table is damaged");
    const quint32 unique = get32(m_parts.first().data, 4);
    for (quint32 i = 0; i < unique; ++i) {
        const QString why = oneString();
        if (!why.isEmpty()) return why;
    }
    return {};
}

// The SST record and the CONTINUE records that follow it.
QList<Record> sstParts(const QList<Record>& recs) {
    QList<Record> parts;
    for (const Record& r : recs) {
        if (r.type == rtSst && parts.isEmpty())
            parts << r;
        else if (!parts.isEmpty() && r.type == rtContinue)
            parts << r;
        else if (!parts.isEmpty())
            break;
    }
    return parts;
}

// Cell records libfreexl reads at fixed offsets, with their least lengths (BIFF5, BIFF8).
struct MinimumLength {
    quint16 type;
    quint16 biff5;
    quint16 biff8;
};
constexpr MinimumLength kMinimumLengths[] = {
    {0x0200, 10, 14},  // DIMENSIONS
    {0x0203, 14, 14},  // NUMBER
    {0x027E, 10, 10},  // RK
    {0x00BD, 6, 6},    // MULRK
    {0x0205, 8, 8},    // BOOLERR
    {0x00FD, 10, 10},  // LABELSST
    {0x0204, 8, 9},    // LABEL
    {0x0085, 7, 8},    // BOUNDSHEET
    {0x0042, 2, 2},    // CODEPAGE
    {0x0022, 2, 2},    // DATEMODE
};
constexpr int MaxRecordLength = 8224;

// The text of a LABEL or BOUNDSHEET record has to lie inside it.
bool textFits(quint16 type, const QByteArray& data, int biff) {
    const bool label = type == rtLabel;
    const qsizetype chars = label ? get16(data, 6) : quint8(data.at(6));
    const qsizetype start = label ? 8 : 7;
    if (biff == 5) return start + chars <= data.size();
    const quint8 flags = quint8(data.at(start));
    const qsizetype header = start + 1 + ((flags & 0x08) ? 2 : 0) + ((flags & 0x04) ? 4 : 0);
    return header + chars * ((flags & 0x01) ? 2 : 1) <= data.size();
}

// libfreexl allocates rows times columns cells from DIMENSIONS before reading a cell.
bool dimensionsFit(const QByteArray& data, int biff) {
    const quint32 rows = biff == 5 ? get16(data, 2) : get32(data, 4);
    const quint16 columns = get16(data, biff == 5 ? 6 : 10);
    return rows <= 65536 && columns <= 256;
}

// libfreexl copies each record into a buffer of the largest legal record and reads its
// fields without checking the length: every record of the stream is checked first.
QString recordProblem(const QByteArray& stream, int biff) {
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        const quint16 type = get16(stream, at);
        const quint16 length = get16(stream, at + 2);
        if (type == 0 && length == 0) break;  // the padding after the last sheet
        if (length > MaxRecordLength)
            return QStringLiteral("The workbook is damaged: a record is too long");
        const QByteArray data = stream.mid(at + 4, length);
        for (const MinimumLength& m : kMinimumLengths)
            if (m.type == type && data.size() < (biff == 5 ? m.biff5 : m.biff8))
                return QStringLiteral("The workbook is damaged: a record is too short");
        if (type == rtDimensions && !dimensionsFit(data, biff))
            return QStringLiteral(
                "The workbook is damaged: a sheet is larger than a workbook allows");
        if ((type == rtLabel || type == rtBoundSheet) && !textFits(type, data, biff))
            return QStringLiteral("The workbook is damaged: a text does not fit its record");
        at += 4 + length;
    }
    return {};
}

bool scanGlobals(const QByteArray& stream, Globals& g, QString& error) {
    if (stream.size() < 8 || get16(stream, 0) != rtBof || get16(stream, 2) < 4 ||
        (get16(stream, 4) != 0x0500 && get16(stream, 4) != 0x0600) || get16(stream, 6) != 0x0005) {
        error = QStringLiteral("The file is not a BIFF5 or BIFF8 workbook");
        return false;
    }
    g.biffVersion = get16(stream, 4) == 0x0600 ? 8 : 5;
    QList<Record> recs;
    if (!globalsRecords(stream, recs)) {
        error = QStringLiteral("The workbook is truncated");
        return false;
    }
    for (const Record& r : recs) {
        if (r.type == rtWindow1 && r.data.size() >= 12 && g.selectedTab < 0)
            g.selectedTab = get16(r.data, 10);
        if (r.type == rtFilePass) {
            error = QStringLiteral("The workbook is protected by a password");
            return false;
        }
        if (r.type != rtBoundSheet) continue;
        ++g.sheetCount;
        // Every sheet has to start with its BOF where the globals say.
        const qsizetype at = r.data.size() >= 4 ? qsizetype(get32(r.data, 0)) : -1;
        if (at < 0 || at + 8 > stream.size() || get16(stream, at) != rtBof) {
            error =
                QStringLiteral("The workbook is damaged: sheet %1 is missing").arg(g.sheetCount);
            return false;
        }
    }
    const QList<Record> sst = sstParts(recs);
    if (g.biffVersion == 8 && !sst.isEmpty()) error = SstCheck(sst).problem();
    if (error.isEmpty()) error = recordProblem(stream, g.biffVersion);
    return error.isEmpty();
}

// ---- the copy libfreexl reads

// libfreexl reads less than a workbook may hold, so it reads a copy rewritten for it:
// - a BIFF5 workbook without a CODEPAGE record gets one for code page 1253 (the default of
//   the Greek Windows programs the files come from), and bytes that code page leaves
//   undefined become '?' (libfreexl gives up on the whole file otherwise);
// - RSTRING cells (text with formatting runs, as Excel 95 writes it), which it skips,
//   become LABEL cells;
// - error cells, which it reads as the number 1, become the error's text;
// - formula cells, which it skips, become their last computed value;
// - only worksheets are kept: a chart or macro sheet shifts its sheet numbers (and leaks).
class LibraryCopy {
public:
    LibraryCopy(const QByteArray& stream, int biff) : m_in(stream), m_biff(biff) {}
    // The rewritten stream; empty when libfreexl can read the stream as it is.
    QByteArray build();
    // The sheet the copy holds at position i was sheet kept()[i] of the workbook.
    const QList<int>& kept() const { return m_kept; }

private:
    bool record(qsizetype at, Record& r) const;
    void append(quint16 type, const QByteArray& data);
    void copyGlobals();
    void copySheet(qsizetype at);
    void copyCell(const Record& r);
    void include(const Record& r);
    void coverCells();
    QByteArray labelData(const QByteArray& head, const QByteArray& text);
    void appendLabel(const QByteArray& head, const QByteArray& text);
    QByteArray mendText(QByteArray bytes);
    QByteArray unicodeString(const QByteArray& data, qsizetype at) const;

    const QByteArray& m_in;
    const int m_biff;
    QByteArray m_out;
    bool m_cp1253 = false;
    bool m_changed = false;
    QList<int> m_kept;
    QList<qsizetype> m_sheetOffsets;  // where the kept sheets start in m_in
    QList<qsizetype> m_boundSheets;   // where their BOUNDSHEET records start in m_out
    QByteArray m_pendingString;       // cell header of a formula whose text follows
    qsizetype m_dimensions = -1;      // DIMENSIONS of the sheet being copied, in m_out
    quint32 m_rows = 0;               // the sheet's extent as its cells show it
    quint16 m_columns = 0;
};

bool LibraryCopy::record(qsizetype at, Record& r) const {
    if (at + 4 > m_in.size()) return false;
    const quint16 length = get16(m_in, at + 2);
    if (at + 4 + length > m_in.size()) return false;
    r = {get16(m_in, at), m_in.mid(at + 4, length)};
    return true;
}

void LibraryCopy::append(quint16 type, const QByteArray& data) {
    QByteArray head(4, '\0');
    qToLittleEndian(type, head.data());
    qToLittleEndian(quint16(data.size()), head.data() + 2);
    m_out += head + data;
}

QByteArray LibraryCopy::mendText(QByteArray bytes) {
    if (!m_cp1253) return bytes;
    for (char& b : bytes) {
        if (Cp1253::isDefined(quint8(b))) continue;
        b = '?';
        m_changed = true;
    }
    return bytes;
}

// The characters of a text that starts at data[at] as a LABEL record holds them: the length,
// (BIFF8) the option byte without formatting runs, the characters. Empty when it does not fit.
QByteArray LibraryCopy::unicodeString(const QByteArray& data, qsizetype at) const {
    if (at + 2 > data.size()) return {};
    const qsizetype chars = get16(data, at);
    if (m_biff == 5) {
        if (at + 2 + chars > data.size()) return {};
        return data.mid(at, 2 + chars);
    }
    if (at + 3 > data.size()) return {};
    const quint8 flags = quint8(data.at(at + 2));
    const qsizetype start = at + 3 + ((flags & 0x08) ? 2 : 0) + ((flags & 0x04) ? 4 : 0);
    const qsizetype bytes = chars * ((flags & 0x01) ? 2 : 1);
    if (start + bytes > data.size()) return {};
    return data.mid(at, 2) + char(flags & 0x01) + data.mid(start, bytes);
}

// A LABEL record's data; BIFF5 text in the code page with the bytes it leaves undefined mended.
QByteArray LibraryCopy::labelData(const QByteArray& head, const QByteArray& text) {
    if (m_biff == 5) return head + text.left(2) + mendText(text.mid(2));
    return head + text;
}

// A cell of another kind that becomes a LABEL cell.
void LibraryCopy::appendLabel(const QByteArray& head, const QByteArray& text) {
    m_changed = true;
    if (text.isEmpty() || head.size() + text.size() > MaxRecordLength) return;
    append(rtLabel, labelData(head, text));
}

struct ErrorName {
    quint8 code;
    const char* text;
};
constexpr ErrorName kErrorNames[] = {
    {0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"}, {0x17, "#REF!"},
    {0x1D, "#NAME?"}, {0x24, "#NUM!"},   {0x2A, "#N/A"},
};

QByteArray errorText(quint8 code) {
    for (const ErrorName& e : kErrorNames)
        if (e.code == code) return QByteArray(e.text);
    return QByteArrayLiteral("#N/A");
}

// An error's text as LABEL characters.
QByteArray errorLabelText(quint8 code, int biff) {
    const QByteArray text = errorText(code);
    QByteArray out(2, '\0');
    qToLittleEndian(quint16(text.size()), out.data());
    if (biff == 8) out += '\0';  // one byte a character
    return out + text;
}

void LibraryCopy::copyCell(const Record& r) {
    const QByteArray head = r.data.left(6);
    const bool pending = !m_pendingString.isEmpty();
    const QByteArray formulaHead = m_pendingString;
    m_pendingString.clear();
    switch (r.type) {
        case rtBoolErr:
            if (r.data.size() >= 8 && r.data.at(7) != 0)
                return appendLabel(head, errorLabelText(quint8(r.data.at(6)), m_biff));
            return append(r.type, r.data);
        case rtRString:
            return appendLabel(head, unicodeString(r.data, 6));
        case rtLabel:
            if (m_biff == 8) return append(r.type, r.data);
            if (const QByteArray text = unicodeString(r.data, 6); !text.isEmpty())
                append(r.type, labelData(head, text));
            return;
        case rtString:  // the text a formula gave
            if (pending) appendLabel(formulaHead, unicodeString(r.data, 0));
            return;
        case rtFormula:  // its last value
            m_changed = true;
            if (r.data.size() < 14) return;
            if (get16(r.data, 12) != 0xFFFF) return append(rtNumber, head + r.data.mid(6, 8));
            switch (r.data.at(6)) {
                case 0:
                    m_pendingString = head;
                    return;
                case 1:
                    return append(rtBoolErr, head + r.data.mid(8, 1) + '\0');
                case 2:
                    return appendLabel(head, errorLabelText(quint8(r.data.at(8)), m_biff));
                default:  // an empty text
                    return;
            }
        default:
            // Shared formulas and arrays between a formula and its text keep it pending.
            if (pending && (r.type == rtSharedFormula || r.type == rtArray || r.type == rtTable))
                m_pendingString = formulaHead;
            return append(r.type, r.data);
    }
}

void LibraryCopy::copyGlobals() {
    bool hasCodePage = false;
    Record r;
    for (qsizetype at = 0; record(at, r) && r.type != rtEof; at += 4 + r.data.size()) {
        if (r.type == rtCodePage && r.data.size() >= 2) {
            hasCodePage = true;
            m_cp1253 = get16(r.data, 0) == 1253;
        }
    }
    if (m_biff == 5 && !hasCodePage) m_cp1253 = true;
    int sheet = 0;
    for (qsizetype at = 0; record(at, r); at += 4 + r.data.size()) {
        if (r.type == rtBoundSheet && r.data.size() >= 6) {
            const int index = sheet++;
            if (r.data.at(5) != 0) {  // not a worksheet
                m_changed = true;
                continue;
            }
            m_kept << index;
            m_sheetOffsets << qsizetype(get32(r.data, 0));
            m_boundSheets << m_out.size();
            append(r.type, m_biff == 5 ? r.data.left(7) + mendText(r.data.mid(7)) : r.data);
        } else {
            append(r.type, r.data);
        }
        if (at == 0 && m_biff == 5 && !hasCodePage) {
            append(rtCodePage, QByteArray("\xE5\x04", 2));  // 1253
            m_changed = true;
        }
        if (r.type == rtEof) break;
    }
}

// The rows and columns a cell record covers.
void LibraryCopy::include(const Record& r) {
    static constexpr quint16 kCells[] = {rtNumber, rtRk, rtBoolErr, rtLabelSst, rtLabel, rtMulRk};
    if (r.data.size() < 6 ||
        std::find(std::begin(kCells), std::end(kCells), r.type) == std::end(kCells))
        return;
    // MULRK: six bytes a cell between the first column and the last.
    const int last = get16(r.data, 2) + (r.type == rtMulRk ? int(r.data.size() - 6) / 6 - 1 : 0);
    if (last < 0) return;
    m_rows = qMax(m_rows, quint32(get16(r.data, 0)) + 1);
    m_columns = qMax(m_columns, quint16(qMin<int>(last, 255) + 1));
}

// libfreexl refuses a cell outside the sheet's DIMENSIONS, which some programs write too
// small: the copy's DIMENSIONS cover every cell.
void LibraryCopy::coverCells() {
    if (m_dimensions < 0) return;
    char* d = m_out.data() + m_dimensions + 4;
    const qsizetype columnAt = m_biff == 5 ? 6 : 10;
    const quint32 rows =
        m_biff == 5 ? qFromLittleEndian<quint16>(d + 2) : qFromLittleEndian<quint32>(d + 4);
    const quint16 columns = qFromLittleEndian<quint16>(d + columnAt);
    if (m_rows > rows) {
        m_changed = true;
        if (m_biff == 5)
            qToLittleEndian(quint16(qMin<quint32>(m_rows, 0xFFFF)), d + 2);
        else
            qToLittleEndian(m_rows, d + 4);
    }
    if (m_columns > columns) {
        m_changed = true;
        qToLittleEndian(m_columns, d + columnAt);
    }
}

void LibraryCopy::copySheet(qsizetype at) {
    m_dimensions = -1;
    m_rows = m_columns = 0;
    int depth = 0;
    Record r;
    for (; record(at, r); at += 4 + r.data.size()) {
        if (r.type == rtBof) {
            if (++depth == 1) append(r.type, r.data);
            continue;
        }
        if (depth > 1) {  // an embedded chart's records, its EOF included
            m_changed = true;
            if (r.type == rtEof) --depth;
            continue;
        }
        if (r.type == rtEof) {
            coverCells();
            return append(r.type, r.data);
        }
        if (r.type == rtDimensions && m_dimensions < 0) m_dimensions = m_out.size();
        const qsizetype before = m_out.size();
        copyCell(r);
        if (m_out.size() > before) include({get16(m_out, before), m_out.mid(before + 4)});
    }
}

QByteArray LibraryCopy::build() {
    copyGlobals();
    for (int i = 0; i < m_kept.size(); ++i) {
        qToLittleEndian(quint32(m_out.size()), m_out.data() + m_boundSheets.at(i) + 4);
        copySheet(m_sheetOffsets.at(i));
    }
    return m_changed ? m_out : QByteArray();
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

Value cellValue(const FreeXL_CellValue& v) {
    switch (v.type) {
        case FREEXL_CELL_INT:
            return Value(v.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return Value(v.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return v.value.text_value ? Value(QString::fromUtf8(v.value.text_value)) : Value();
        default:
            return Value();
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
    if (row < 0 || row >= m_rows.size() || column < 0) return {};
    const QList<Value>& cells = m_rows.at(row);
    return column < cells.size() ? cells.at(column) : Value();
}

QStringList XlsReader::rowTexts(int row) const {
    QStringList out;
    for (int c = 0; c < m_columnCount; ++c) out << cellText(row, c);
    return out;
}

bool XlsReader::open(const QString& path) {
    m_rows.clear();
    m_rowCount = m_columnCount = m_sheetCount = m_activeSheet = m_biffVersion = 0;
    m_sheetName.clear();
    m_error.clear();

    QFile file(path);
    if (!file.exists())
        return fail(FormatText(QStringLiteral("The file %s does not exist"), {path}));
    if (file.size() > m_maxBytes)
        return fail(FormatText(QStringLiteral("The file %s is larger than %d bytes"),
                               {path, Value(qint64(m_maxBytes))}));
    if (!file.open(QIODevice::ReadOnly))
        return fail(FormatText(QStringLiteral("Cannot read %s: %s"), {path, file.errorString()}));
    // Not read(m_maxBytes): that would allocate the whole cap up front.
    const QByteArray bytes = file.read(file.size());
    file.close();

    // Our own look at the container and the globals comes first: it finds the active sheet
    // and keeps damaged files away from the library.
    QByteArray stream;
    QString why;
    Globals globals;
    if (!CompoundFile::readStream(bytes, {QStringLiteral("Workbook"), QStringLiteral("Book")},
                                  stream, why) ||
        !scanGlobals(stream, globals, why))
        return fail(FormatText(QStringLiteral("Cannot read the workbook %s: %s"), {path, why}));
    if (globals.sheetCount == 0)
        return fail(FormatText(QStringLiteral("The workbook %s holds no sheet"), {path}));
    m_biffVersion = globals.biffVersion;

    // libfreexl reads a file by name: it gets a private copy of exactly the bytes checked
    // above (mended where it needs that), so a file changed meanwhile cannot slip past.
    QTemporaryFile copy;
    LibraryCopy rewrite(stream, m_biffVersion);
    const QByteArray mended = rewrite.build();
    if (rewrite.kept().isEmpty())
        return fail(FormatText(QStringLiteral("The workbook %s holds no worksheet"), {path}));
    const QByteArray checked =
        mended.isEmpty()
            ? bytes
            : CompoundFile::build(
                  m_biffVersion == 8 ? QStringLiteral("Workbook") : QStringLiteral("Book"), mended);
    if (!copy.open() || copy.write(checked) != checked.size() || !copy.flush())
        return fail(FormatText(QStringLiteral("Cannot read the workbook %s: %s"),
                               {path, copy.errorString()}));

    const void* raw = nullptr;
    const int rc = freexl_open(QFile::encodeName(copy.fileName()).constData(), &raw);
    FreexlHandle handle(raw);
    // libfreexl reports success with no handle when a record stopped it, most often a text
    // it could not convert from the workbook's code page.
    if (rc == FREEXL_OK && !raw)
        return fail(
            FormatText(QStringLiteral("Cannot read the workbook %s: %s, or a record is damaged"),
                       {path, freexlErrorText(FREEXL_INVALID_CHARACTER)}));
    if (rc != FREEXL_OK)
        return fail(FormatText(QStringLiteral("Cannot read the workbook %s: %s"),
                               {path, freexlErrorText(rc)}));
    unsigned int info = 0;
    if (freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &info) != FREEXL_OK || info == 0)
        return fail(FormatText(QStringLiteral("The workbook %s holds no sheet"), {path}));
    m_sheetCount = int(info);
    // The selected tab counts every sheet; the copy holds the worksheets only.
    m_activeSheet = qMax(0, int(rewrite.kept().indexOf(globals.selectedTab)));
    if (m_activeSheet >= m_sheetCount) m_activeSheet = 0;
    if (!readCells(raw))
        return fail(FormatText(QStringLiteral("Cannot read the workbook %s: %s"), {path, m_error}));
    return true;
}

bool XlsReader::readCells(const void* handle) {
    int rc = freexl_select_active_worksheet(handle, quint16(m_activeSheet));
    const char* name = nullptr;
    if (rc == FREEXL_OK) rc = freexl_get_worksheet_name(handle, quint16(m_activeSheet), &name);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (rc == FREEXL_OK) rc = freexl_worksheet_dimensions(handle, &rows, &columns);
    if (rc != FREEXL_OK) {
        m_error = freexlErrorText(rc);
        return false;
    }
    m_sheetName = name ? QString::fromUtf8(name) : QString();
    m_rowCount = int(rows);
    m_columnCount = columns;
    for (unsigned r = 0; r < rows; ++r) {
        QList<Value> cells;
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) continue;
            const Value value = cellValue(v);
            if (value.isNull()) continue;
            while (cells.size() < c) cells << Value();
            cells << value;
        }
        if (cells.isEmpty()) continue;
        while (m_rows.size() < qsizetype(r)) m_rows << QList<Value>();
        m_rows << cells;
    }
    return true;
}
