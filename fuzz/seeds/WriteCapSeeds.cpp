// Writes inputs made at each fuzz target's size cap, which campaigns start from and the replay
// rechecks (they are not committed: the largest are tens of megabytes):
//   kelvor_fuzz_cap_seeds OUTPUT_DIR      makes OUTPUT_DIR/<target>/cap_<shape>
//   kelvor_fuzz_cap_seeds --max-len       prints "<target> <bytes>", the -max_len of each target
// The shapes are those that cost a parser most at its cap: many small cells, sections or lines,
// a used range that no cell fills, a cell written twice.
#include <cstdio>
#include <cstring>
#include <functional>

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include "BiffRecords.h"
#include "CompoundFile.h"
#include "DBManager.h"
#include "IniFile.h"
#include "KelvorError.h"
#include "LangFile.h"
#include "LinkFrame.h"
#include "SeedFiles.h"
#include "SqliteDb.h"
#include "TextTableReader.h"
#include "XlsReader.h"
#include "XlsWriter.h"
#include "dbDm.h"
#include "uGridRecords.h"
#include "uParameter.h"

namespace {

// A fuzz target's input cap. The workbook stream leaves room for its compound file.
constexpr qint64 kWorkbookCap = XlsReader::DefaultMaxBytes;
constexpr qint64 kWorkbookStreamCap = kWorkbookCap - kWorkbookCap / 64;
constexpr qint64 kLogoCap = 4 * 1024 * 1024;
constexpr int kRecordCap = TransferBlockSize;
constexpr int kLinkCap = 8192;

struct TTargetCap {
    const char* target;
    qint64 maxLen;
};

// Input caps, with the bytes a target takes from the front for its own choices.
constexpr TTargetCap kCaps[] = {
    {"probe_reply", linkframe::MaxData},
    {"codec_decode", 8 + kRecordCap},
    {"plu_record", kRecordCap},
    {"department_record", kRecordCap},
    {"group_record", kRecordCap},
    {"customer_record", kRecordCap},
    {"logo_record", kLogoCap},
    {"parameter_block", 1 + 4096},
    {"link_frames", kLinkCap},
    {"hid_reports", kLinkCap},
    {"whole_data_restore", MaxDataFileSize},
    {"sd_card_file", 1 + MaxSDFileSize},
    {"settings_file", TIniFile::MaxFileSize},
    {"language_file", TLangFile::MaxFileSize},
    {"workbook_reader", kWorkbookCap},
    {"workbook_stream", kWorkbookStreamCap},
    {"tab_text_reader", TextTableReader::DefaultMaxBytes},
};

qint64 capOf(const char* target) {
    for (const TTargetCap& c : kCaps)
        if (std::strcmp(c.target, target) == 0) return c.maxLen;
    throw KelvorError(QStringLiteral("No cap for ") + QLatin1String(target));
}

QString gOutput;

void writeInput(const char* target, const QString& name, const QByteArray& bytes) {
    seedfiles::WriteInput(gOutput, QLatin1String(target), name, bytes);
}

void writeSeed(const char* target, const char* shape, const QByteArray& bytes) {
    if (bytes.size() > capOf(target))
        throw KelvorError(QStringLiteral("%1/%2 is over its cap")
                              .arg(QLatin1String(target), QLatin1String(shape)));
    writeInput(target, QStringLiteral("cap_") + QLatin1String(shape), bytes);
}

// Repeats what `unit(i)` gives for i = 0, 1, ... (at most `count` times) while the result
// stays within `budget`.
QByteArray repeatUpTo(qint64 budget, const QByteArray& head,
                      const std::function<QByteArray(qint64)>& unit, qint64 count = -1) {
    QByteArray out = head;
    out.reserve(budget);
    for (qint64 i = 0; i != count; ++i) {
        const QByteArray next = unit(i);
        if (out.size() + next.size() > budget) break;
        out += next;
    }
    return out;
}

// ---- workbooks: BIFF8 records written plainly, so that any shape can be made

// Appends little-endian fields to a stream; records get their length when they are closed.
class TBiff {
public:
    explicit TBiff(QByteArray& out) : m_out(out) {}
    TBiff& u16(quint16 v) { return raw(&v, 2); }
    TBiff& u32(quint32 v) { return raw(&v, 4); }
    TBiff& f64(double v) { return raw(&v, 8); }
    TBiff& bytes(const char* data, qsizetype size) { return raw(data, size); }
    TBiff& open(quint16 type) {
        m_recordAt = m_out.size();
        return u16(type).u16(0);
    }
    void close() {
        qToLittleEndian(quint16(m_out.size() - m_recordAt - 4), m_out.data() + m_recordAt + 2);
    }
    // A cell record's row, column and the writer's cell XF.
    TBiff& cell(quint16 type, int row, int column) {
        return open(type).u16(quint16(row)).u16(quint16(column)).u16(15);
    }

private:
    // Little-endian machines only, as the program itself.
    TBiff& raw(const void* data, qsizetype size) {
        m_out.append(static_cast<const char*>(data), size);
        return *this;
    }

    QByteArray& m_out;
    qsizetype m_recordAt = 0;
};

void labelCell(TBiff& b, int row, int column, const char* latin1, int size) {
    b.cell(rtLabel, row, column).u16(quint16(size)).bytes("", 1).bytes(latin1, size).close();
}

// One row of 256 whole numbers in one MULRK record.
void mulRkRow(TBiff& b, int row) {
    b.open(rtMulRk).u16(quint16(row)).u16(0);
    for (int c = 0; c < 256; ++c) b.u16(15).u32(quint32((row * 256 + c) << 2 | 2));
    b.u16(255).close();
}

void sharedTextRow(TBiff& b, int row) {
    for (int c = 0; c < 256; ++c) b.cell(rtLabelSst, row, c).u32(quint32(c)).close();
}

void shortTextRow(TBiff& b, int row) {
    char text[11];
    for (int c = 0; c < 256; ++c) {
        std::snprintf(text, sizeof(text), "%010d", row * 256 + c);
        labelCell(b, row, c, text, 10);
    }
}

// A position written twice, a text first, as a sheet that overwrites its cells does.
void twiceWrittenCell(TBiff& b, int row, int column) {
    labelCell(b, row, column, "first", 5);
    b.cell(rtNumber, row, column).f64(column).close();
}

void twiceWrittenRow(TBiff& b, int row) {
    for (int c = 0; c < 256; ++c) twiceWrittenCell(b, row, c);
}

void twiceWrittenFirstCell(TBiff& b, int row) {
    twiceWrittenCell(b, row, 0);
}

// Each row's first half, then the second half of the row before: every row is written to again
// once the next one has started, as a sheet written column by column is.
void rowWrittenAgain(TBiff& b, int row) {
    const auto half = [&b](int r, int first) {
        b.open(rtMulRk).u16(quint16(r)).u16(quint16(first));
        for (int c = first; c < first + 128; ++c) b.u16(15).u32(quint32((r * 256 + c) << 2 | 2));
        b.u16(quint16(first + 127)).close();
    };
    half(row, 0);
    if (row > 0) half(row - 1, 128);
}

// The globals of a workbook our writer makes, whose shared strings are t0 .. t255, up to and
// with their EOF; the sheet's BOF is to follow them.
QByteArray workbookGlobals() {
    QList<Value> texts;
    for (int c = 0; c < 256; ++c) texts.append(QStringLiteral("t%1").arg(c));
    QByteArray stream;
    QString error;
    if (!XlsWriter::workbookStream({texts}, stream, error)) throw KelvorError(error);
    qsizetype at = 0;
    for (;;) {
        const quint16 type = qFromLittleEndian<quint16>(stream.constData() + at);
        at += 4 + qFromLittleEndian<quint16>(stream.constData() + at + 2);
        if (type == rtEof) return stream.left(at);
    }
}

using TRowWriter = void (*)(TBiff&, int);

// A stream of up to `budget` bytes whose sheet holds up to `maxRows` rows that `row` writes,
// or no cell and a used range of `emptyRows` rows of 256 columns.
QByteArray workbookStream(qint64 budget, TRowWriter row, int maxRows, quint32 emptyRows) {
    QByteArray cells;
    cells.reserve(budget);
    TBiff b(cells);
    QByteArray stream = workbookGlobals();
    const qint64 room = budget - stream.size() - 64;
    int rows = 0;
    for (; row && rows < maxRows; ++rows) {
        const qsizetype before = cells.size();
        row(b, rows);
        if (cells.size() > room) {
            cells.truncate(before);
            break;
        }
    }
    TBiff s(stream);
    s.open(rtBof).u16(0x0600).u16(0x0010).u16(0x0DBB).u16(0x07CC).u32(0).u32(6).close();
    s.open(rtDimensions).u32(0).u32(row ? quint32(rows) : emptyRows).u16(0).u16(256).u16(0).close();
    stream += cells;
    s.open(rtEof).close();
    return stream;
}

struct TWorkbookShape {
    const char* name;
    TRowWriter row;
    int maxRows;
    quint32 emptyRows;
};

void writeWorkbooks() {
    const TWorkbookShape shapes[] = {
        {"numbers", mulRkRow, XlsWriter::MaxRows, 0},
        {"short_texts", shortTextRow, XlsWriter::MaxRows, 0},
        {"shared_texts", sharedTextRow, XlsWriter::MaxRows, 0},
        {"cells_written_twice", twiceWrittenRow, XlsWriter::MaxRows, 0},
        {"cell_written_twice", twiceWrittenFirstCell, 1, 0},
        {"rows_written_again", rowWrittenAgain, XlsWriter::MaxRows, 0},
        {"range_without_cells", nullptr, 0, 65536},
    };
    for (const TWorkbookShape& shape : shapes) {
        const QByteArray stream =
            workbookStream(kWorkbookStreamCap, shape.row, shape.maxRows, shape.emptyRows);
        writeSeed("workbook_stream", shape.name, stream);
        writeSeed("workbook_reader", shape.name,
                  CompoundFile::build(QStringLiteral("Workbook"), stream));
    }
}

// ---- text files

// "[s<i>]" with one key.
QByteArray numberedSection(qint64 i) {
    return "[s" + QByteArray::number(i) + "]\nk=v\n";
}

void writeTexts() {
    const qint64 textCap = TextTableReader::DefaultMaxBytes;
    // 65,536 lines of 16 cells of 15 characters: 256 bytes a line.
    writeSeed("tab_text_reader", "lines_of_16_cells", repeatUpTo(textCap, {}, [](qint64 i) {
                  char line[257];
                  for (int c = 0; c < 16; ++c)
                      std::snprintf(line + 16 * c, 17, "%015lld%c", i * 16 + c,
                                    c < 15 ? '\t' : '\n');
                  return QByteArray(line, 256);
              }));
    writeSeed("tab_text_reader", "one_cell", QByteArray(textCap, 'x'));
    // A regression of the tab-text reader: text of twice the cap was decoded whole before it
    // was refused.
    writeInput("tab_text_reader", QStringLiteral("beyond_cap_32_mib"),
               QByteArray(2 * textCap, 'x'));
    writeSeed("tab_text_reader", "empty_cells", QByteArray(textCap, '\t'));

    // Settings and language files of 1 MiB, the cap they once had: refused now, as is any file
    // larger than its cap, without being read.
    const qint64 oldCap = 1024 * 1024;
    writeInput("settings_file", QStringLiteral("beyond_cap_million_line_feeds"),
               QByteArray("[Config]\n").append(QByteArray(oldCap - 9, '\n')));
    writeInput("language_file", QStringLiteral("beyond_cap_100000_sections"),
               repeatUpTo(oldCap, {}, numberedSection));

    const qint64 iniCap = TIniFile::MaxFileSize;
    writeSeed("settings_file", "line_feeds",
              QByteArray("[Config]\n").append(QByteArray(iniCap - 9, '\n')));
    writeSeed("settings_file", "keys", repeatUpTo(iniCap, "[Config]\n", [](qint64 i) {
                  return "K" + QByteArray::number(i) + "=v\n";
              }));
    writeSeed("settings_file", "sections", repeatUpTo(iniCap, {}, numberedSection));

    const qint64 langCap = TLangFile::MaxFileSize;
    writeSeed("language_file", "sections", repeatUpTo(langCap, {}, numberedSection));
    writeSeed("language_file", "keys", repeatUpTo(langCap, "[Other]\n", [](qint64 i) {
                  return "k" + QByteArray::number(i) + "=v\n";
              }));
}

// ---- register bytes and data files

QByteArray maxFrames(qint64 budget, const QByteArray& head) {
    linkframe::TLinkFrame frame;
    frame.kind = linkframe::fkReply;
    frame.command = 0x6005;
    return repeatUpTo(budget, head, [&frame](qint64 i) {
        frame.sequence = quint8(i);
        frame.parameter = qint32(i);
        frame.data = QByteArray(linkframe::MaxData, char(0xA5));
        QByteArray bytes;
        linkframe::EncodeFrame(frame, &bytes);
        return bytes;
    });
}

void writeRegisterBytes() {
    writeSeed("probe_reply", "filled", QByteArray(linkframe::MaxData, '\x01'));
    writeSeed("codec_decode", "ascii_field",
              QByteArray("\x03\xFF\0\0\0\0\0\0", 8) + QByteArray(kRecordCap, 'A'));
    for (const char* target :
         {"plu_record", "department_record", "group_record", "customer_record"})
        writeSeed(target, "longest_record", QByteArray(kRecordCap, '\x7F'));
    QByteArray logo = QByteArray(1, '\x01') + BlankBitmap(8192, 4080);
    writeSeed("logo_record", "bitmap", logo);
    writeSeed("parameter_block", "longest_block",
              char(poOther - poSystemFlags + 1) + DefaultParameterBlock(4096));
    // [seed (4), largest piece - 1, pause one piece in N] and frames of 1024 bytes.
    writeSeed("link_frames", "largest_frames",
              maxFrames(kLinkCap, QByteArray("\0\0\0\x01\xFF\x04", 6)));
    QByteArray script;
    for (const QByteArray& report :
         linkframe::SplitIntoReports(maxFrames((kLinkCap / 65) * 63, {})))
        script.append(char(linkframe::ReportSize)).append(report);
    writeSeed("hid_reports", "largest_frames", script);
}

// An SD-card file of the template's record lengths, its PLU block filling the cap.
void writeSDFile() {
    TMemories memories;
    memories[mtDep] = QByteArray(255 * DepartmentRecordLength, '\0');
    memories[mtGroup] = QByteArray(255 * GroupRecordLength, '\0');
    memories[mtParameter] = DefaultParameterBlock();
    const qint64 room = MaxSDFileSize - SDHeaderLength - memories[mtDep].size() -
                        memories[mtGroup].size() - memories[mtParameter].size();
    memories[mtPLU] = QByteArray((room / PLURecordLength) * PLURecordLength, '\x11');
    writeSeed("sd_card_file", "plu_block", char(0) + BuildSDFile(memories));
}

// A whole-data file near its cap: the MRX5 template holding enough PLUs to fill it, added
// in batches of 50,000 (about 4 MB) while the next one fits.
void addPlusUpToTheCap(const SqliteDb& db) {
    const QString insert = QStringLiteral(
        "INSERT INTO PLU(id, Barcode, ccName, unitPrice, Stock, depIdx, groupIdx, TaxID, "
        "changeprice, numinput, noteprint, PrintMode, Status) SELECT i, printf('%013d', i), "
        "printf('PLU %d', i), i % 1000, 0, 1, 1, 1, 0, 0, 0, 0, 0 FROM n;");
    for (qint64 first = 1; QFileInfo(db.fileName()).size() < MaxDataFileSize - 8 * 1024 * 1024;
         first += 50000)
        db.executeScript(QStringLiteral("BEGIN; WITH RECURSIVE n(i) AS (SELECT ") +
                         QString::number(first) +
                         QStringLiteral(" UNION ALL SELECT i + 1 FROM n WHERE i < ") +
                         QString::number(first + 49999) + QStringLiteral(") ") + insert +
                         QStringLiteral("COMMIT;"));
}

void writeWholeData() {
    writeSeed("whole_data_restore", "many_plus",
              seedfiles::WholeDataFile(mtMRX5, nullptr, addPlusUpToTheCap));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--max-len") == 0) {
        for (const TTargetCap& c : kCaps) std::printf("%s %lld\n", c.target, qint64(c.maxLen));
        return 0;
    }
    return seedfiles::Run(argc, argv, "kelvor_fuzz_cap_seeds", [](const QString& output) {
        gOutput = output;
        writeWorkbooks();
        writeTexts();
        writeRegisterBytes();
        writeSDFile();
        writeWholeData();
    });
}
