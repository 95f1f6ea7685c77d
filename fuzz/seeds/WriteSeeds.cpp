// Writes seeds for the fuzz targets from files and records the engine itself makes:
//   kelvor_fuzz_seeds OUTPUT_DIR
// makes OUTPUT_DIR/<target>/<seed> for every target. scripts/fuzz.sh runs it before a
// campaign; the small seeds committed in fuzz/corpus/ came from it.
#include <cstdio>
#include <functional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "DBManager.h"
#include "EcrProp.h"
#include "IniConfig.h"
#include "KelvorError.h"
#include "LinkFrame.h"
#include "SeedFiles.h"
#include "SqliteDb.h"
#include "XlsWriter.h"
#include "ccEncode.h"
#include "dbDm.h"
#include "uGridRecords.h"
#include "uLogo.h"
#include "uParameter.h"

namespace {

// Set by main's callback before any writer runs; every writeSeed call builds its path from it.
QString gOutput;

// Passes straight to seedfiles::WriteInput, which throws KelvorError when it cannot write, so one
// failed seed ends the program with status 1 through Run and the later writers never run.
void writeSeed(const QString& target, const QString& name, const QByteArray& bytes) {
    seedfiles::WriteInput(gOutput, target, name, bytes);
}

// Execute packs the record into its memory; when it fails, the throw names the class, so a seed is
// never written from a record that did not pack.
QByteArray packed(TDbClass& record) {
    if (!record.Execute()) throw KelvorError(QStringLiteral("Cannot pack ") + record.ClassName());
    return record.Memory();
}

// The five encoded fields take 11 + 2 + 1 + 4 + 4 = 22 bytes from pos 0, so the bytes set by index
// start right after them at offset 22; the rest of the reply stays zero.
QByteArray probeReply() {
    QByteArray reply(ECRPropReplyLength, '\0');
    const TccEncode& codec = Encoder();
    int pos = 0;
    codec.DataToBuf(dtASC, QStringLiteral("KXB12345678"), reply, pos, 11, 0);
    codec.DataToBuf(dtBIN, 7, reply, pos, 2, 0);
    codec.DataToBuf(dtBIN, 1, reply, pos, 1, 0);
    codec.DataToBuf(dtBIN, 1234, reply, pos, 4, 0);
    codec.DataToBuf(dtIP, QStringLiteral("192.168.1.100"), reply, pos, 4, 0);
    reply[22] = 0;           // status
    reply[24] = char(0x50);  // port 80
    reply[25] = 2;           // MRX3
    reply[27] = 32;          // line width
    return reply;
}

void writeProbe() {
    writeSeed(QStringLiteral("probe_reply"), QStringLiteral("identity"), probeReply());
}

// [type, length, decimals (4, big-endian), flags, start] and the field's bytes.
void writeCodec() {
    // One codec case: `length` is both the size of the zeroed buffer and the field length passed
    // to the codec.
    struct Field {
        const char* name;
        TDCDataType type;
        int length;
        int decimals;
        Value value;
    };
    const QList<Field> fields = {
        {"bcd", dtBCD, 5, 2, 123.45},
        {"bcde", dtBCDE, 6, 3, -12.5},
        {"bin", dtBIN, 4, 0, 65535},
        {"asc", dtASC, 12, 0, QStringLiteral("Καφές 250g")},
        {"datetime", dtDATETIME, 6, 0, QDateTime(QDate(2026, 12, 13), QTime(12, 30, 5))},
        {"date", dtDATE, 3, 0, QDateTime(QDate(2026, 2, 28), QTime())},
        {"time", dtTIME, 3, 0, QDateTime(QDate(2000, 1, 1), QTime(23, 59, 58))},
        {"double", dtDOUBLE, 8, 4, 3.1415},
        {"dbcd", dtDBCD, 6, 2, 99.99},
        {"ip", dtIP, 4, 0, QStringLiteral("10.0.0.254")},
        {"hex", dtHex, 4, 0, QStringLiteral("A55A0102")},
    };
    // Each value is encoded into a zeroed field of its own length, then prefixed with the header
    // the codec_decode target reads back in order: type byte, length byte, four decimals bytes,
    // flags byte and start byte.
    for (const Field& f : fields) {
        QByteArray field(f.length, '\0');
        int pos = 0;
        Encoder().DataToBuf(f.type, f.value, field, pos, f.length, f.decimals);
        QByteArray seed;
        seed.append(char(f.type)).append(char(f.length));
        // Shifts 24, 16, 8 and 0 write the most significant byte first, so decimals 3 becomes 00
        // 00 00 03, which the target takes with in.int32().
        for (int shift = 24; shift >= 0; shift -= 8) seed.append(char(f.decimals >> shift));
        // Flags 0 sends the target to BufToData with cardinal false, and start 0 makes it read the
        // field from its first byte.
        seed.append(char(0)).append(char(0)).append(field);
        writeSeed(QStringLiteral("codec_decode"), QString::fromLatin1(f.name), seed);
    }
}

// One filled record for each record target, packed by the engine's own classes, plus a PLU slot of
// all 0xFF bytes.
void writeRecords() {
    TPLU plu;
    plu.ID = 42;
    plu.BarCode = QStringLiteral("5201234567890");
    plu.Name = QStringLiteral("ΨΩΜΙ ΧΩΡΙΑΤΙΚΟ");
    plu.Price = 1.85;
    plu.Stock = 120.5;
    plu.DepID = 3;
    plu.TaxID = 2;
    plu.GroupID = 1;
    plu.FreePrice = true;
    writeSeed(QStringLiteral("plu_record"), QStringLiteral("plu"), packed(plu));
    writeSeed(QStringLiteral("plu_record"), QStringLiteral("empty_slot"),
              QByteArray(PLURecordLength, char(0xFF)));

    TDepartment dep;
    dep.ID = 1;
    dep.Name = QStringLiteral("BAKERY");
    dep.TaxID = 1;
    dep.Price = 2.5;
    dep.Price2 = 3;
    dep.LimitAmt = 999.99;
    writeSeed(QStringLiteral("department_record"), QStringLiteral("department"), packed(dep));

    TGroup group;
    group.ID = 4;
    group.Name = QStringLiteral("DRINKS");
    writeSeed(QStringLiteral("group_record"), QStringLiteral("group"), packed(group));

    TCustomer customer;
    customer.CheckFlag = 1;
    customer.CustomerID = QStringLiteral("17");
    customer.CustomerName = QStringLiteral("ΠΑΠΑΔΟΠΟΥΛΟΣ");
    customer.VatNum = QStringLiteral("123456789");
    customer.Town = QStringLiteral("ATHENS");
    customer.Telephone = QStringLiteral("2101234567");
    writeSeed(QStringLiteral("customer_record"), QStringLiteral("customer"), packed(customer));

    // The blank 16 by 8 bitmap must load before the logo is packed; a refusal throws with the
    // loader's own message.
    TLogo logo;
    logo.Print = true;
    QString error;
    if (!logo.LoadBitMap(BlankBitmap(16, 8), &error)) throw KelvorError(error);
    writeSeed(QStringLiteral("logo_record"), QStringLiteral("logo"), packed(logo));
}

// [choice] and the packed sub-table; the last choice is the whole block.
void writeParameters() {
    // Each page gets the choice byte page - poSystemFlags, so the first page is choice 0; a page
    // PackParameter refuses is skipped rather than failing the run. The whole block takes the
    // choice one past the last page.
    const TParameterData data = DefaultParameterData();
    for (int page = poSystemFlags; page <= poOther; ++page) {
        QByteArray record;
        if (!PackParameter(data, TPageOption(page), 0, record)) continue;
        writeSeed(QStringLiteral("parameter_block"), QStringLiteral("page%1").arg(page),
                  char(page - poSystemFlags) + record);
    }
    writeSeed(QStringLiteral("parameter_block"), QStringLiteral("whole"),
              char(poOther - poSystemFlags + 1) + DefaultParameterBlock());
}

// A request, a reply carrying the probe reply, and a refusal copied from that reply with sequence
// 1, status 3 and a short text, encoded back to back.
QByteArray frames() {
    using namespace linkframe;
    TLinkFrame request;
    request.command = 0xE0FF;
    request.timeoutOrStatus = 500;
    TLinkFrame reply;
    reply.kind = fkReply;
    reply.command = 0xE0FF;
    reply.data = probeReply();
    TLinkFrame refusal = reply;
    refusal.sequence = 1;
    refusal.timeoutOrStatus = 3;
    refusal.data = QByteArrayLiteral("Memory full");
    QByteArray bytes, one;
    for (const TLinkFrame& f : {request, reply, refusal}) {
        EncodeFrame(f, &one);
        bytes += one;
    }
    return bytes;
}

// A reply to PLU download block 3 whose data holds, at offset 100, a whole frame with the
// same sequence, command and parameter.
QByteArray replyHoldingAFrame() {
    using namespace linkframe;
    // The outer reply is copied from this frame, so both share kind, sequence, command and
    // parameter and differ only in their data.
    TLinkFrame inner;
    inner.kind = fkReply;
    inner.sequence = 4;
    inner.command = 0x6005;
    inner.parameter = 3;
    inner.data = QByteArrayLiteral("inner");
    QByteArray innerBytes, outer;
    EncodeFrame(inner, &innerBytes);
    TLinkFrame reply = inner;
    // Replacing exactly innerBytes.size() bytes keeps the data at 305 bytes, as long as the inner
    // frame fits between offset 100 and the end.
    reply.data = QByteArray(305, '\x11').replace(100, innerBytes.size(), innerBytes);
    EncodeFrame(reply, &outer);
    return outer;
}

// [seed of the pieces (4), largest piece - 1, pause one piece in N (0: never)] and the stream.
QByteArray linkScript(quint32 seed, quint8 largest, quint8 quietOneIn, const QByteArray& stream) {
    // The link_frames target reads these back as seed (int32), largest + 1 as the biggest piece
    // and quietOneIn % 16 as the pause rate; largest 15 therefore gives pieces of 1 to 16 bytes,
    // and 0 gives no paused run.
    QByteArray script;
    for (int shift = 24; shift >= 0; shift -= 8) script.append(char(seed >> shift));
    return script.append(char(largest)).append(char(quietOneIn)).append(stream);
}

void writeLink() {
    const QString target = QStringLiteral("link_frames");
    writeSeed(target, QStringLiteral("frames"), linkScript(1, 15, 0, frames()));
    // Five stray bytes ahead of the frames; pieces go up to 256 bytes and roughly one piece in
    // three may pause.
    writeSeed(target, QStringLiteral("garbage_then_frames"),
              linkScript(7, 255, 3, QByteArrayLiteral("\xA5\x00\xA5\x5A\x02") + frames()));
    writeSeed(target, QStringLiteral("reply_holding_a_frame"),
              linkScript(1, 255, 2, replyHoldingAFrame() + frames()));
    // Each report is preceded by ReportSize, which the hid target turns into ReportSize %
    // (ReportSize + 1) = ReportSize bytes, a full report; the final 0xFE asks for a read that
    // finds no report.
    QByteArray script;
    for (const QByteArray& report : linkframe::SplitIntoReports(frames()))
        script.append(char(linkframe::ReportSize)).append(report);
    script.append(char(0xFE));
    writeSeed(QStringLiteral("hid_reports"), QStringLiteral("reports"), script);
}

// A whole-data file whose database is a fresh MRX1 data set packed into small pages.
void writeWholeData() {
    // The page size is set before the template's tables are made, and VACUUM afterwards rebuilds
    // the file so the whole database lies in 512-byte pages.
    writeSeed(
        QStringLiteral("whole_data_restore"), QStringLiteral("mrx1_small_pages"),
        seedfiles::WholeDataFile(
            mtMRX1,
            [](const SqliteDb& db) { db.executeScript(QStringLiteral("PRAGMA page_size=512;")); },
            [](const SqliteDb& db) { db.executeScript(QStringLiteral("VACUUM;")); }));
}

// The PLU memory holds one packed record followed by an empty slot of 0xFF bytes; the file gets a
// leading zero byte, as the cap seed's plu_block does.
void writeSDFile() {
    TMemories memories;
    TPLU plu;
    plu.ID = 1;
    plu.Name = QStringLiteral("WATER");
    plu.Price = 0.5;
    memories[mtPLU] = packed(plu) + QByteArray(PLURecordLength, char(0xFF));
    TDepartment dep;
    dep.Name = QStringLiteral("FOOD");
    memories[mtDep] = packed(dep);
    TGroup group;
    group.Name = QStringLiteral("MISC");
    memories[mtGroup] = packed(group);
    memories[mtParameter] = DefaultParameterBlock();
    writeSeed(QStringLiteral("sd_card_file"), QStringLiteral("card"),
              char(0) + BuildSDFile(memories));
}

// The inner block ends the TIniConfig's life before the file is opened for reading; the scratch
// folder and file are removed when the function returns.
void writeSettings() {
    QTemporaryDir scratch;
    const QString fileName = scratch.filePath(QStringLiteral("Config.ini"));
    {
        TIniConfig config(fileName);
        config.SetConnMode(cmEthernet);
        config.SetRemoteHost(QStringLiteral("192.168.1.50"));
        config.SetRemotePort(9100);
        config.SetMachineType(mtMRX3);
        config.WriteConfig();
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) throw KelvorError(file.errorString());
    // Lines the config writer does not make are appended: a quoted value, CRLF endings, a second
    // section and a 0x-prefixed value.
    writeSeed(QStringLiteral("settings_file"), QStringLiteral("config"),
              file.readAll() + "Extra=\"quoted\"\r\n[Other]\r\nKey=0x1F\r\n");
}

// The same rows go both into a whole workbook through build and into a bare workbook stream; the
// third data row has an empty Value in its middle cell.
void writeWorkbookAndText() {
    const XlsWriter::Rows rows = {
        {QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Price")},
        {1, QStringLiteral("ΨΩΜΙ"), 1.85},
        {2, QStringLiteral("WATER"), 0.5},
        {3, Value(), -2.25},
    };
    QByteArray book;
    QString error;
    if (!XlsWriter::build(rows, book, error)) throw KelvorError(error);
    writeSeed(QStringLiteral("workbook_reader"), QStringLiteral("export"), book);
    QByteArray stream;
    if (!XlsWriter::workbookStream(rows, stream, error)) throw KelvorError(error);
    writeSeed(QStringLiteral("workbook_stream"), QStringLiteral("export"), stream);
    // Line ends mix CRLF, LF and a lone CR, and the last line ends with two empty cells.
    writeSeed(QStringLiteral("tab_text_reader"), QStringLiteral("utf8"),
              QStringLiteral("ID\tName\tPrice\r\n1\tΨΩΜΙ\t1.85\n2\tWATER\t0.5\r3\t\t\n").toUtf8());
    // The string holds 13 UTF-16 code units, so 26 bytes take all of them and leave out the
    // terminator; FF FE marks the order in front.
    writeSeed(QStringLiteral("tab_text_reader"), QStringLiteral("utf16"),
              QByteArrayLiteral("\xFF\xFE") +
                  QByteArray(reinterpret_cast<const char*>(u"ID\tName\n7\tX\t\n"), 26));
}

// Both files lie under the source root; if either cannot be opened, the throw carries the error
// and the path, and each seed takes its file's name.
void writeLanguage(const QString& sourceRoot) {
    for (const QString& path : {sourceRoot + QStringLiteral("/resources/Ecr.lng"),
                                sourceRoot + QStringLiteral("/tests/fixtures/lang/Sample.lng")}) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw KelvorError(file.errorString() + path);
        writeSeed(QStringLiteral("language_file"), QFileInfo(path).fileName(), file.readAll());
    }
}

}  // namespace

// Run checks the command line and catches KelvorError; the callback sets gOutput before any
// writer, and the writers run in order until the first throw.
int main(int argc, char** argv) {
    return seedfiles::Run(argc, argv, "kelvor_fuzz_seeds", [](const QString& output) {
        gOutput = output;
        writeProbe();
        writeCodec();
        writeRecords();
        writeParameters();
        writeLink();
        writeWholeData();
        writeSDFile();
        writeSettings();
        writeWorkbookAndText();
        writeLanguage(QStringLiteral(KELVOR_SOURCE_DIR));
    });
}
