/*
 * Tests the ECR simulator at four levels. The first is TEcrMemory's tables: slot counts and record
 * lengths per model, upload order and refusals, download pieces, the logo, echo and endless modes.
 * The second is the fault-script and identity checks. The third is a TEcrSimulator reached through
 * TDeviceLink over TCP or a pty link, covering the probe reply bytes, the transcript, overlap
 * flags, faults and the data folder. The fourth is the ecrsim program run as a separate process.
 * As these tests use them, upload commands are 0xA0 and download commands 0x60 followed by the
 * table number in the low byte, and 0xE0FF is the probe.
 */
#include "EcrSimulator.h"

#include <thread>

#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DeviceLink.h"
#include "EcrMemory.h"
#include "TestSupport.h"

using namespace std::chrono_literals;

namespace {

// Table numbers as used in the low byte of upload and download commands.
constexpr int kLogo = 0x03, kPlu = 0x05, kDept = 0x06, kGroup = 0x07, kCustomer = 0x1E;
constexpr int kSysFlags = 0x08, kHeadMsg = 0x09, kOther = 0x14;

// Records whose bytes say which record they are.
QByteArray records(int count, int length, int first = 1) {
    // For example, records(3, 56, 1) gives 56 bytes of 0x01, then 56 of 0x02, then 56 of 0x03.
    QByteArray bytes;
    for (int r = 0; r < count; ++r) bytes += QByteArray(length, char(first + r));
    return bytes;
}

// Asks for block 0, 1, ... until an empty reply, which ends the table; the 100000 cap only stops a
// table that never ends, and every piece must come with status 0.
QByteArray allDownloads(const TEcrMemory& memory, int table, QList<int>* sizes = nullptr) {
    QByteArray all;
    for (int block = 0; block < 100000; ++block) {
        const TEcrAnswer a = memory.download(table, block);
        EXPECT_EQ(a.status, 0);
        if (a.data.isEmpty()) break;
        if (sizes) sizes->append(int(a.data.size()));
        all += a.data;
    }
    return all;
}

// Sends the probe with no data and returns the reply bytes, or an empty array when the link
// returns a negative count.
QByteArray probe(TDeviceLink& link, int timeoutMs = 1000) {
    QByteArray reply(TDeviceLink::ReplyCapacity, '\0');
    const int n = link.DevSendBuffer(0xE0FF, 0, timeoutMs, nullptr, 0, 0, reply.data());
    return n < 0 ? QByteArray() : reply.left(n);
}

}  // namespace

// ---- Register memory ---------------------------------------------------------------------------

TEST(EcrMemoryTest, SlotsAndRecordLengthsFollowTheModel) {
    const struct {
        int model;
        int plus, departments, groups, customers;
    } cases[] = {
        {1, 1000, 16, 10, 100},   {2, 3000, 32, 20, 200}, {3, 5000, 60, 30, 500},
        {5, 10000, 99, 50, 1000}, {4, 3000, 32, 20, 200},  // unknown plays MRX2
    };
    for (const auto& c : cases) {
        // The third argument 0 keeps the default download piece size.
        TEcrMemory m(c.model, false, 0);
        const int tables[][3] = {{kPlu, c.plus, 62},
                                 {kDept, c.departments, 56},
                                 {kGroup, c.groups, 38},
                                 {kCustomer, c.customers, 245}};
        for (const auto& t : tables) {
            EXPECT_EQ(m.slotCount(t[0]), t[1]) << c.model << " table " << t[0];
            EXPECT_EQ(m.recordLength(t[0]), t[2]);
            // A table with no records has every slot filled with 0xFF bytes.
            EXPECT_EQ(m.table(t[0]), QByteArray(t[1] * t[2], '\xFF'));  // empty at start
        }
        EXPECT_TRUE(m.table(kLogo).isEmpty());
    }
}

// Each parameter sub-table is one record of its own fixed length; the 17 of them make the
// 1815-byte block.
TEST(EcrMemoryTest, ParameterSubTablesAddUpToTheWholeBlock) {
    TEcrMemory m(2, false, 0);
    int total = 0, count = 0;
    for (const TEcrTableSpec& s : EcrTableSpecs()) {
        if (s.kind != tkParameter) continue;
        total += s.recordLength;
        ++count;
        EXPECT_EQ(m.table(s.number), QByteArray(s.recordLength, '\xFF'));
    }
    EXPECT_EQ(count, 17);
    EXPECT_EQ(total, 1815);
}

// Blocks 0, 1 and 2 carry 8 + 8 + 1 = 17 records into slots 0..16; sending block 0 again starts
// the table over.
TEST(EcrMemoryTest, UploadFillsSlotsInOrderAndBlockZeroStartsAgain) {
    TEcrMemory m(1, false, 0);
    ASSERT_EQ(m.upload(kPlu, 0, records(8, 62, 1)).status, 0);
    ASSERT_EQ(m.upload(kPlu, 1, records(8, 62, 9)).status, 0);
    ASSERT_EQ(m.upload(kPlu, 2, records(1, 62, 17)).status, 0);
    EXPECT_EQ(m.table(kPlu).left(17 * 62), records(17, 62, 1));
    ASSERT_EQ(m.upload(kPlu, 0, records(1, 62, 99)).status, 0);
    const QByteArray after = m.table(kPlu);
    EXPECT_EQ(after.left(62), records(1, 62, 99));
    // A new upload replaces the table: nothing of the old one stays.
    EXPECT_EQ(after.mid(62), QByteArray((1000 - 1) * 62, '\xFF'));
}

TEST(EcrMemoryTest, RefusedBlockZeroLeavesTheTable) {
    TEcrMemory m(1, false, 0);
    ASSERT_EQ(m.upload(kDept, 0, records(3, 56, 1)).status, 0);
    const QByteArray before = m.table(kDept);
    // 17 records of 56 bytes make 952 bytes, while 55 bytes is not a whole record; both are
    // refused with the table kept as it was.
    EXPECT_NE(m.upload(kDept, 0, records(17, 56, 9)).status, 0);  // over 512 bytes
    EXPECT_NE(m.upload(kDept, 0, QByteArray(55, '\x01')).status, 0);
    EXPECT_EQ(m.table(kDept), before);
    ASSERT_EQ(m.upload(kGroup, 0, records(2, 38, 1)).status, 0);
    // 11 records of 38 bytes make only 418 bytes, within 512, but an MRX1 has just 10 group slots.
    EXPECT_NE(m.upload(kGroup, 0, records(11, 38, 5)).status, 0);  // 10 slots on an MRX1
    EXPECT_EQ(m.table(kGroup).left(2 * 38), records(2, 38, 1));
}

// Slot 1 is sent as 56 zero bytes and comes back as 0xFF, the empty-slot value, while slots 0 and
// 2 keep their records.
TEST(EcrMemoryTest, AllZeroRecordEmptiesItsSlot) {
    TEcrMemory m(1, false, 0);
    ASSERT_EQ(m.upload(kDept, 0, records(3, 56, 1)).status, 0);
    QByteArray block = records(3, 56, 1);
    block.replace(56, 56, QByteArray(56, '\0'));
    ASSERT_EQ(m.upload(kDept, 0, block).status, 0);
    EXPECT_EQ(m.table(kDept).left(3 * 56),
              records(1, 56, 1) + QByteArray(56, '\xFF') + records(1, 56, 3));
}

TEST(EcrMemoryTest, RefusesWhatARegisterRefuses) {
    const struct {
        const char* name;
        int table;
        qint32 block;
        QByteArray data;
        quint16 status;
        const char* text;
    } cases[] = {
        {"block 1 first", kDept, 1, records(1, 62), erOutOfOrder,
         "Block 1 out of order (expected 0)"},
        {"PLU block skipped", kPlu, 2, records(1, 62), erOutOfOrder, "expected 1"},
        {"PLU negative block", kPlu, -1, records(1, 62), erOutOfOrder, "out of order"},
        {"PLU part record", kPlu, 1, QByteArray(61, 'x'), erBadLength, "not whole records of 62"},
        {"PLU empty block", kPlu, 1, QByteArray(), erBadLength, "not whole records"},
        {"PLU over 512 bytes", kPlu, 1, records(9, 62), erTooLarge, "exceeds 512"},
        {"group past its slots", kGroup, 1, records(10, 38), erTableFull, "Table full: 10 slots"},
        {"customer two records", kCustomer, 0, records(2, 245), erBadLength, "one record of 245"},
        {"customer short", kCustomer, 0, QByteArray(244, 'c'), erBadLength, "one record"},
        {"system flags short", kSysFlags, 0, QByteArray(17, 's'), erBadLength,
         "takes 18 bytes, not 17"},
        {"system flags long", kSysFlags, 0, QByteArray(19, 's'), erBadLength, "not 19"},
        {"header block 1", kHeadMsg, 1, QByteArray(266, 'h'), erOutOfOrder, "out of order"},
        {"logo flag of 2 bytes", kLogo, 0, QByteArray(2, '\1'), erBadLength, "one-byte print flag"},
        {"logo flag missing", kLogo, 0, QByteArray(), erBadLength, "one-byte print flag"},
        {"logo piece before flag", kLogo, 1, QByteArray(10, 'B'), erOutOfOrder, "out of order"},
        {"unknown table", 0x04, 0, QByteArray(1, 'x'), erUnknownCommand, "Unknown table 0x04"},
    };
    // Each case starts from PLU and group tables whose block 0 was accepted, so block 1 is next
    // for them; departments had no block 0, so its block 1 is out of order. The group case thus
    // fails on 1 + 10 = 11 records against 10 slots, and the PLU case on 9 × 62 = 558 bytes.
    for (const auto& c : cases) {
        TEcrMemory m(1, false, 0);
        ASSERT_EQ(m.upload(kPlu, 0, records(1, 62)).status, 0);
        ASSERT_EQ(m.upload(kGroup, 0, records(1, 38)).status, 0);
        const QByteArray before = m.table(c.table);
        const TEcrAnswer a = m.upload(c.table, c.block, c.data);
        EXPECT_EQ(a.status, c.status) << c.name;
        EXPECT_TRUE(QString::fromUtf8(a.data).contains(QLatin1String(c.text)))
            << c.name << ": " << a.data.constData();
        // A refused upload leaves the table exactly as it was.
        EXPECT_EQ(m.table(c.table), before) << c.name << " changed the table";
    }
}

TEST(EcrMemoryTest, DownloadGivesWholeRecordPiecesThenAnEmptyReply) {
    const struct {
        int model;
        int pieceSize;
        int table;
        int piece;
        int blocks;
    } cases[] = {
        {2, 0, kPlu, 496, 375},     {1, 0, kDept, 504, 2},    {1, 0, kGroup, 494, 1},
        {1, 0, kCustomer, 490, 50}, {1, 0, kSysFlags, 18, 1}, {1, 0, kOther, 11, 1},
        {1, 100, kPlu, 62, 1000},   {1, 1024, kPlu, 992, 63}, {1, 10, kCustomer, 245, 100},
        {1, 4096, kPlu, 992, 63},  // never more than one reply frame holds
    };
    // With piece size 0 a piece is the most whole records within 512 bytes: 8 × 62 = 496, 9 × 56 =
    // 504, 13 × 38 = 494, 2 × 245 = 490. A larger piece size is capped by the frame, so 4096 gives
    // 16 × 62 = 992. A size below one record still sends one record, so 10 gives 245.
    for (const auto& c : cases) {
        TEcrMemory m(c.model, false, c.pieceSize);
        ASSERT_EQ(m.upload(c.table, 0, QByteArray(m.recordLength(c.table), 'r')).status, 0);
        QList<int> sizes;
        const QByteArray all = allDownloads(m, c.table, &sizes);
        EXPECT_EQ(all, m.table(c.table)) << c.table;
        // Block counts follow from table size: 3000 PLUs of an MRX2 in 8-record pieces take 375
        // blocks, and 1000 PLUs in 16-record pieces take 63.
        ASSERT_EQ(sizes.size(), c.blocks) << c.table << " piece " << c.pieceSize;
        // A table smaller than one piece comes as a single shorter piece: MRX1's 10 groups are 380
        // bytes, below 494.
        EXPECT_EQ(sizes.first(), qMin<int>(c.piece, int(all.size())));
        for (int s : sizes) EXPECT_EQ(s % m.recordLength(c.table), 0);
        // Blocks past the end also give an empty reply.
        EXPECT_TRUE(m.download(c.table, c.blocks + 5).data.isEmpty());
    }
}

// Block 0 carries the one-byte print flag and blocks 1.. carry the bitmap. Downloads return flag
// and bitmap together, 1 + 1102 = 1103 bytes, cut as 512 + 512 + 79 regardless of how they were
// uploaded.
TEST(EcrMemoryTest, LogoIsPrintFlagThenBitmap) {
    TEcrMemory m(2, false, 0);
    EXPECT_TRUE(m.download(kLogo, 0).data.isEmpty());  // no logo yet
    const QByteArray bitmap = QByteArray("BM") + QByteArray(1100, 'p');
    ASSERT_EQ(m.upload(kLogo, 0, QByteArray(1, '\1')).status, 0);
    for (int i = 0; i * 512 < bitmap.size(); ++i)
        ASSERT_EQ(m.upload(kLogo, i + 1, bitmap.mid(i * 512, 512)).status, 0);
    QList<int> sizes;
    EXPECT_EQ(allDownloads(m, kLogo, &sizes), QByteArray(1, '\1') + bitmap);
    EXPECT_EQ(sizes, QList<int>({512, 512, 79}));
    ASSERT_EQ(m.upload(kLogo, 0, QByteArray(1, '\0')).status, 0);  // a new logo replaces it
    EXPECT_EQ(m.table(kLogo), QByteArray(1, '\0'));
}

// Only the print flag's size is fixed: bitmap pieces may fill a whole frame.
TEST(EcrMemoryTest, LogoPiecesUpToOneFrame) {
    // With piece size 4096 the download stops at one frame of 1024 bytes, so 1 + 1324 bytes come
    // back as 1024 + 301.
    TEcrMemory m(2, false, 4096);
    const QByteArray bitmap(1024 + 300, 'p');
    ASSERT_EQ(m.upload(kLogo, 0, QByteArray(1, '\1')).status, 0);
    ASSERT_EQ(m.upload(kLogo, 1, bitmap.left(1024)).status, 0);
    ASSERT_EQ(m.upload(kLogo, 2, bitmap.mid(1024)).status, 0);
    QList<int> sizes;
    EXPECT_EQ(allDownloads(m, kLogo, &sizes), QByteArray(1, '\1') + bitmap);
    EXPECT_EQ(sizes, QList<int>({1024, 301}));
}

// In echo mode the blocks come back as sent, whatever their size or record length; ordering still
// applies, so block 5 after blocks 0..2 is refused.
TEST(EcrMemoryTest, EchoModeReturnsExactlyTheBlocksUploaded) {
    TEcrMemory m(2, true, 0);
    const QList<QByteArray> blocks = {QByteArray(7, 'a'), QByteArray(1024, 'b'),
                                      QByteArray(1, 'c')};
    for (int i = 0; i < blocks.size(); ++i) ASSERT_EQ(m.upload(kCustomer, i, blocks[i]).status, 0);
    for (int i = 0; i < blocks.size(); ++i) EXPECT_EQ(m.download(kCustomer, i).data, blocks[i]);
    EXPECT_TRUE(m.download(kCustomer, 3).data.isEmpty());
    EXPECT_EQ(m.upload(kCustomer, 5, blocks[0]).status, erOutOfOrder);
}

// The last argument turns on endless mode: past the end a table returns one 0xFF record, and the
// logo, which has no records, a 512-byte piece. Without it, group block 1 of an MRX1 is empty,
// since 380 bytes fit in block 0.
TEST(EcrMemoryTest, EndlessDownloadNeverSendsTheEmptyReply) {
    TEcrMemory m(1, false, 0);
    EXPECT_TRUE(m.download(kGroup, 1).data.isEmpty());
    EXPECT_EQ(m.download(kGroup, 1, true).data, QByteArray(38, '\xFF'));
    EXPECT_EQ(m.download(kGroup, 100000, true).data.size(), 38);
    EXPECT_EQ(m.download(kLogo, 0, true).data.size(), 512);
}

// Records fill the first slots and the rest stay 0xFF. A part record, more records than the 10
// slots, or an unknown table return false and leave the table unchanged.
TEST(EcrMemoryTest, SetTableTakesWholeRecordsOnly) {
    TEcrMemory m(1, false, 0);
    EXPECT_TRUE(m.setTable(kGroup, records(2, 38)));
    EXPECT_EQ(m.table(kGroup), records(2, 38) + QByteArray(8 * 38, '\xFF'));
    EXPECT_FALSE(m.setTable(kGroup, QByteArray(37, 'x')));
    EXPECT_FALSE(m.setTable(kGroup, records(11, 38)));
    EXPECT_FALSE(m.setTable(0x04, QByteArray()));
    EXPECT_EQ(m.table(kGroup), records(2, 38) + QByteArray(8 * 38, '\xFF'));
}

// ---- Fault script ------------------------------------------------------------------------------

TEST(EcrFaultScriptTest, LinesParse) {
    TEcrFault f;
    QString error;
    // A line is the fault kind, then key=value pairs; cmd takes hex.
    ASSERT_TRUE(
        ParseFaultLine(QStringLiteral("delay cmd=0xA005 param=2 ms=300 count=3"), &f, &error));
    EXPECT_EQ(f.kind, TEcrFault::fkDelay);
    EXPECT_EQ(f.command, std::optional<quint16>(0xA005));
    EXPECT_EQ(f.parameter, std::optional<qint32>(2));
    EXPECT_EQ(f.delayMs, 300);
    EXPECT_EQ(f.count, 3);
    // text= takes the rest of the line, spaces included.
    ASSERT_TRUE(ParseFaultLine(QStringLiteral("refuse status=3 text=Memory full now"), &f, &error));
    EXPECT_EQ(f.kind, TEcrFault::fkRefuse);
    EXPECT_EQ(f.status, 3);
    EXPECT_EQ(f.text, QStringLiteral("Memory full now"));
    EXPECT_FALSE(f.command.has_value());
    // bytes= is hex, two digits per byte.
    ASSERT_TRUE(ParseFaultLine(QStringLiteral("garbage bytes=00ff11"), &f, &error));
    EXPECT_EQ(f.garbage, QByteArray("\x00\xff\x11", 3));
    ASSERT_TRUE(ParseFaultLine(QStringLiteral("disconnect after=5"), &f, &error));
    EXPECT_EQ(f.afterFrames, 5);
    // Without count= the count is 0.
    ASSERT_TRUE(ParseFaultLine(QStringLiteral("endless cmd=0x6005"), &f, &error));
    EXPECT_EQ(f.kind, TEcrFault::fkEndlessDownload);
    EXPECT_EQ(f.count, 0);
    // Refused are empty lines, unknown kinds or keys, missing or non-numeric values, values past
    // 16 bits, negative values, non-hex digits and an odd number of hex digits.
    const char* bad[] = {"",
                         "explode",
                         "delay ms=abc",
                         "delay speed=3",
                         "noreply cmd",
                         "refuse status=0",  // a status of 0 is an answer, not a refusal
                         "refuse status=65536",
                         "delay cmd=0x10000",
                         "delay ms=-1",
                         "delay count=-1",
                         "garbage bytes=xyz",
                         "garbage bytes=a55"};
    for (const char* line : bad)
        EXPECT_FALSE(ParseFaultLine(QString::fromLatin1(line), &f, &error)) << line;
}

// What the probe reply cannot carry is refused, never cut to fit.
TEST(EcrSimIdentityTest, FieldsThatDoNotFitAreRefused) {
    // The fiscal code must fit the probe's field of 11 Latin-1 characters, and the IP must be four
    // dot-separated numbers from 0 to 255.
    const struct {
        const char* fisCode;
        const char* ip;
        bool ok;
    } cases[] = {
        {"KLV00000001", "127.0.0.1", true},
        {"", "0.0.0.0", true},
        {"KLV000000012", "127.0.0.1", false},   // 12 characters
        {"KLV0000\u20ac", "127.0.0.1", false},  // not Latin-1
        {"KLV", "10.1.2.256", false},
        {"KLV", "300.1.2.3", false},
        {"KLV", "10.1.2", false},
        {"KLV", "10.1.2.3.4", false},
        {"KLV", "10.1.2.-3", false},
        {"KLV", "10.1..3", false},
        {"KLV", "host", false},
    };
    // CheckIdentity's result and its error text agree, and startTcp refuses exactly the identities
    // it refuses.
    for (const auto& c : cases) {
        TEcrIdentity id;
        id.fisCode = QString::fromUtf8(c.fisCode);
        id.ip = QString::fromLatin1(c.ip);
        QString error;
        EXPECT_EQ(CheckIdentity(id, &error), c.ok) << c.fisCode << " " << c.ip;
        EXPECT_EQ(error.isEmpty(), c.ok) << qPrintable(error);
        TEcrSimOptions o;
        o.identity = id;
        TEcrSimulator sim(o);
        EXPECT_EQ(sim.startTcp(0, &error), c.ok) << c.fisCode << " " << c.ip;
    }
}

TEST(EcrSimStartTest, TranscriptThatCannotBeWrittenStopsTheStart) {
    QTemporaryDir dir;
    TEcrSimOptions o;
    o.transcriptPath = dir.filePath(QStringLiteral("missing/transcript.jsonl"));
    TEcrSimulator sim(o);
    // The error is found when the simulator is constructed and names the path; every start then
    // fails with that same message.
    EXPECT_TRUE(sim.startError().contains(o.transcriptPath)) << qPrintable(sim.startError());
    QString error;
    EXPECT_FALSE(sim.startTcp(0, &error));
    EXPECT_EQ(error, sim.startError());
    EXPECT_FALSE(sim.startPty(QString(), &error));

    o.transcriptPath = dir.filePath(QStringLiteral("transcript.jsonl"));
    TEcrSimulator good(o);
    EXPECT_EQ(good.startError(), QString());
    EXPECT_TRUE(good.startTcp(0, &error)) << qPrintable(error);
}

// A second simulator on the same link path refuses instead of taking the link over, and the
// first keeps its link when the second goes; a link left dangling by a dead one is replaced.
TEST(EcrSimStartTest, PtyLinkBelongsToOneSimulator) {
    QTemporaryDir dir;
    const QString linkPath = dir.filePath(QStringLiteral("ecr"));
    TEcrSimulator first;
    QString error;
    // startPty makes linkPath a symbolic link to the pty it opened.
    ASSERT_TRUE(first.startPty(linkPath, &error)) << qPrintable(error);
    {
        TEcrSimulator second;
        EXPECT_FALSE(second.startPty(linkPath, &error));
        EXPECT_TRUE(error.contains(linkPath)) << qPrintable(error);
    }
    // After the second simulator is destroyed, the link still points at the first one's pty.
    EXPECT_EQ(QFileInfo(linkPath).symLinkTarget(), first.ptyName());
    TDeviceLink link;
    // The connection string is the path, a tab, then the baud rate; DevOpen returns 1 once the
    // link is open.
    ASSERT_EQ(link.DevOpen(-1, 0, linkPath + QStringLiteral("\t115200"), nullptr), 1)
        << qPrintable(link.lastError());
    EXPECT_EQ(probe(link).size(), 28);
    link.DevClose();
    first.stop();
    // Stopping the simulator removes its link.
    EXPECT_FALSE(QFileInfo(linkPath).isSymLink());

    // A link to a missing file is what a simulator that died leaves behind; startPty replaces it
    // instead of refusing.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), linkPath));
    TEcrSimulator third;
    EXPECT_TRUE(third.startPty(linkPath, &error)) << qPrintable(error);
    EXPECT_EQ(QFileInfo(linkPath).symLinkTarget(), third.ptyName());
}

// ---- The simulator over the link ---------------------------------------------------------------

class EcrSimulatorTest : public ::testing::Test {
protected:
    void start(TEcrSimOptions options = {}) {
        sim = std::make_unique<TEcrSimulator>(options);
        // With no arguments startTcp takes a free port, which connection() reads back.
        ASSERT_TRUE(sim->startTcp());
        ASSERT_EQ(link.DevOpen(-1, 1, connection(), nullptr), 1);
    }
    QString connection() const { return QStringLiteral("127.0.0.1\t%1").arg(sim->tcpPort()); }
    // Returns the link's count: negative on failure, otherwise the reply length, so 0 means an
    // empty reply. out receives the reply, or an empty array on failure.
    int sendBlock(TDeviceLink& l, quint16 cmd, qint32 block, const QByteArray& data,
                  QByteArray* out, int timeoutMs = 1000) {
        QByteArray reply(TDeviceLink::ReplyCapacity, '\0');
        const int n = l.DevSendBuffer(cmd, block, timeoutMs, data.constData(), 0, int(data.size()),
                                      reply.data());
        if (out) *out = n >= 0 ? reply.left(n) : QByteArray();
        return n;
    }

    std::unique_ptr<TEcrSimulator> sim;
    TDeviceLink link;
};

TEST_F(EcrSimulatorTest, ProbeReplyIsBuiltFromTheOptions) {
    TEcrSimOptions o;
    // The fields set here are fiscal code, machine id, clerk, password, IP, status, port, model,
    // dining flag and line width. The port is 0, so the reply carries the listening port instead.
    o.identity = {QStringLiteral("XY123456789"),
                  0x1234,
                  7,
                  0x89ABCDEF,
                  QStringLiteral("10.1.2.250"),
                  0x42,
                  0,
                  5,
                  true,
                  48};
    start(o);
    const QByteArray r = probe(link);
    // The reply is 11 + 2 + 1 + 4 + 4 + 1 + 2 + 1 + 1 + 1 = 28 bytes, with numbers sent
    // big-endian.
    ASSERT_EQ(r.size(), 28);
    QByteArray expected("XY123456789");                 // fiscal code, the whole field
    expected += QByteArray("\x12\x34\x07", 3);          // machine id, clerk
    expected += QByteArray("\x89\xAB\xCD\xEF", 4);      // password
    expected += QByteArray("\x0A\x01\x02\xFA\x42", 5);  // IP, status
    expected += char(sim->tcpPort() >> 8);              // port: the listening one
    expected += char(sim->tcpPort() & 0xFF);
    expected += QByteArray("\x05\x01\x30", 3);  // model, dining, line width
    // Comparing hex text makes a mismatch readable byte by byte.
    EXPECT_EQ(r.toHex(' '), expected.toHex(' '));
}

TEST_F(EcrSimulatorTest, ShortFiscalCodeIsZeroPadded) {
    TEcrSimOptions o;
    o.identity.fisCode = QStringLiteral("AB");
    o.identity.port = 2000;
    start(o);
    const QByteArray r = probe(link);
    EXPECT_EQ(r.left(11), QByteArray("AB\0\0\0\0\0\0\0\0\0", 11));
    // Bytes 23 and 24 hold a port that was set, big-endian: 2000 = 0x07D0.
    EXPECT_EQ(r.mid(23, 2), QByteArray("\x07\xD0", 2));
    EXPECT_EQ(quint8(r[25]), 2);  // MRX2 by default
}

TEST_F(EcrSimulatorTest, TranscriptRecordsEveryRequest) {
    QTemporaryDir dir;
    TEcrSimOptions o;
    o.transcriptPath = dir.filePath(QStringLiteral("t.jsonl"));
    start(o);
    TEcrFault refuse;
    refuse.kind = TEcrFault::fkRefuse;
    refuse.command = 0xA006;
    refuse.status = 9;
    // Refuses every 0xA006 request with status 9.
    sim->addFault(refuse);
    probe(link, 700);
    sendBlock(link, 0xA006, 0, records(2, 56), nullptr);
    sendBlock(link, 0x6005, 0, QByteArray(), nullptr);
    // Waits until the simulator has logged three requests, so the file holds them all before it is
    // read.
    ASSERT_TRUE(sim->waitForRequests(3, testsupport::HangGuardMs));
    const QStringList lines = QString::fromUtf8(testsupport::readFile(o.transcriptPath))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The transcript file and the simulator's in-memory lines match.
    ASSERT_EQ(lines, sim->transcriptLines());
    // The probe records the 700 ms the caller passed. The refused upload carries 2 × 56 = 112
    // bytes and gets a 7-byte refusal. Download block 0 of the PLUs gives 8 × 62 = 496 bytes.
    const struct {
        int command, parameter, dataLength, timeout, status, replyLength;
        const char* fault;
    } expected[] = {
        {0xE0FF, 0, 0, 700, 0, 28, ""},
        {0xA006, 0, 112, 1000, 9, 7, "refuse"},
        {0x6005, 0, 0, 1000, 0, 496, ""},
    };
    for (int i = 0; i < 3; ++i) {
        const QJsonObject o = QJsonDocument::fromJson(lines[i].toUtf8()).object();
        EXPECT_EQ(o[QStringLiteral("command")].toInt(), expected[i].command);
        EXPECT_EQ(o[QStringLiteral("parameter")].toInt(), expected[i].parameter);
        EXPECT_EQ(o[QStringLiteral("data_length")].toInt(), expected[i].dataLength);
        EXPECT_EQ(o[QStringLiteral("timeout_ms")].toInt(), expected[i].timeout);
        EXPECT_EQ(o[QStringLiteral("status")].toInt(), expected[i].status);
        EXPECT_EQ(o[QStringLiteral("reply_length")].toInt(), expected[i].replyLength);
        EXPECT_EQ(o[QStringLiteral("fault")].toString(), QLatin1String(expected[i].fault));
        EXPECT_FALSE(o[QStringLiteral("overlap")].toBool());
        EXPECT_TRUE(o.contains(QStringLiteral("time_ms")));
        EXPECT_TRUE(o.contains(QStringLiteral("sequence")));
    }
}

// Two links with requests in flight at once are flagged; one after the other are not.
TEST_F(EcrSimulatorTest, OverlappingRequestsAreFlagged) {
    start();
    TDeviceLink other;
    ASSERT_EQ(other.DevOpen(-1, 1, connection(), nullptr), 1);
    // Requests on two links, one after another, are not flagged.
    probe(link);
    probe(other);
    probe(link);
    EXPECT_EQ(sim->overlapCount(), 0);

    TEcrFault slow;
    slow.kind = TEcrFault::fkDelay;
    // Long enough for the other link's probe to come in while it waits, on a busy machine too.
    slow.delayMs = 3000;
    // Having no command set, the delay fault hits the next request of any command.
    sim->addFault(slow);
    std::thread first([this] { EXPECT_EQ(probe(link, testsupport::HangGuardMs).size(), 28); });
    // Three probes are logged so far, so the fourth request is the slow one.
    ASSERT_TRUE(sim->waitForRequests(4, testsupport::HangGuardMs));  // the slow one has arrived
    EXPECT_EQ(probe(other).size(), 28);
    first.join();
    EXPECT_EQ(sim->overlapCount(), 1);
    const QList<TEcrTranscriptEntry> log = sim->transcript();
    ASSERT_EQ(log.size(), 5);
    EXPECT_FALSE(log[3].overlap);  // the slow one
    EXPECT_TRUE(log[4].overlap);   // the second link's probe while the slow one is in flight
}

TEST_F(EcrSimulatorTest, UnansweredRequestCountsInFlightUntilItsTimeOut) {
    start();
    TDeviceLink other;
    ASSERT_EQ(other.DevOpen(-1, 1, connection(), nullptr), 1);
    TEcrFault mute;
    mute.kind = TEcrFault::fkNoReply;
    sim->addFault(mute);
    // A time-out long enough for the other link's probe to come inside it on a busy machine.
    std::thread waiting([this] { EXPECT_TRUE(probe(link, 3000).isEmpty()); });
    // The muted probe has reached the simulator, so the other link's probe comes while it is still
    // waiting.
    ASSERT_TRUE(sim->waitForRequests(1, testsupport::HangGuardMs));
    EXPECT_EQ(probe(other).size(), 28);  // inside the first caller's time-out: flagged
    waiting.join();
    std::this_thread::sleep_for(500ms);  // the simulator may have read the request late
    EXPECT_EQ(probe(other).size(), 28);  // after it: not
    // Only the probe inside the first caller's 3000 ms time-out is counted.
    EXPECT_EQ(sim->overlapCount(), 1);
}

TEST_F(EcrSimulatorTest, EndlessDownloadKeepsSendingUntilTheCallerStops) {
    start();
    TEcrFault endless;
    endless.kind = TEcrFault::fkEndlessDownload;
    endless.command = 0x6007;
    endless.count = 0;
    sim->addFault(endless);
    QByteArray reply;
    for (int block = 0; block < 50; ++block) {
        // Group block 2 and later would be empty on an MRX2 (20 × 38 = 760 bytes fit in two
        // pieces), yet each of the 50 blocks returns data.
        ASSERT_GT(sendBlock(link, 0x6007, block, QByteArray(), &reply), 0) << block;
    }
    // An MRX2's departments, 32 × 56 = 1792 bytes, come as four 504-byte pieces, so block 4
    // returns the empty reply.
    EXPECT_EQ(sendBlock(link, 0x6006, 4, QByteArray(), &reply), 0);  // other tables still end
}

TEST_F(EcrSimulatorTest, TablesGoToTheDataFolderAndComeBack) {
    QTemporaryDir dir;
    TEcrSimOptions o;
    o.dataDir = dir.path();
    start(o);
    // An accepted upload gets an empty reply, so the count is 0.
    ASSERT_EQ(sendBlock(link, 0xA005, 0, records(8, 62), nullptr), 0);
    ASSERT_EQ(sendBlock(link, 0xA008, 0, QByteArray(18, 's'), nullptr), 0);
    ASSERT_EQ(sendBlock(link, 0xA003, 0, QByteArray(1, '\1'), nullptr), 0);
    ASSERT_EQ(sendBlock(link, 0xA003, 1, QByteArray("BMxx"), nullptr), 0);
    QString error;
    // An empty path saves to the options' data folder. Customers were never uploaded, yet
    // table_1e.bin exists, so untouched tables are saved too, under table_ plus the table number
    // in two hex digits.
    ASSERT_TRUE(sim->saveData(QString(), &error)) << qPrintable(error);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("table_05.bin"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("table_1e.bin"))));

    // A new simulator with the same options reads the folder back at construction.
    TEcrSimulator again(o);
    for (int t : {kPlu, kSysFlags, kLogo, kCustomer}) EXPECT_EQ(again.table(t), sim->table(t)) << t;
    // The logo comes back as its print flag followed by the bitmap bytes.
    EXPECT_EQ(again.table(kLogo), QByteArray("\1BMxx"));

    // 37 bytes are not whole group records of 38, so loading fails and the error names the file.
    QFile broken(dir.filePath(QStringLiteral("table_07.bin")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(37, 'g'));
    broken.close();
    EXPECT_FALSE(again.loadData(dir.path(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("table_07.bin"))) << qPrintable(error);
}

TEST_F(EcrSimulatorTest, UnknownCommandIsRefused) {
    start();
    EXPECT_LT(sendBlock(link, 0x1234, 0, QByteArray(), nullptr), 0);
    // The last error carries the refusal status after E, then a tab and the text.
    EXPECT_EQ(link.lastError(), QStringLiteral("E10\tUnknown command 0x1234"));
}

// ---- The program -------------------------------------------------------------------------------

TEST(EcrSimProgramTest, ListensOnAFreeLoopbackPortAndAnswers) {
    QProcess proc;
    // Port 0 makes the program choose a free port; it reports the chosen address on its first line
    // of output.
    proc.start(
        QStringLiteral(ECRSIM_PATH),
        {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--model"),
         QStringLiteral("3"), QStringLiteral("--fiscal-code"), QStringLiteral("PRG00000001")});
    ASSERT_TRUE(proc.waitForStarted(testsupport::HangGuardMs));
    ASSERT_TRUE(proc.waitForReadyRead(testsupport::HangGuardMs));
    const QString line = QString::fromUtf8(proc.readLine()).trimmed();
    ASSERT_TRUE(line.startsWith(QStringLiteral("ecrsim: listening on 127.0.0.1:")))
        << qPrintable(line);
    // The port is taken from after the last colon of that line.
    const QString port = line.section(QLatin1Char(':'), -1);
    TDeviceLink link;
    ASSERT_EQ(link.DevOpen(-1, 1, QStringLiteral("127.0.0.1\t") + port, nullptr), 1);
    const QByteArray r = probe(link);
    ASSERT_EQ(r.size(), 28);
    EXPECT_EQ(r.left(11), QByteArray("PRG00000001"));
    EXPECT_EQ(quint8(r[25]), 3);
    proc.terminate();
    EXPECT_TRUE(proc.waitForFinished(testsupport::HangGuardMs));
}

// Saving the tables past the file-size limit fails with its message and keeps the old
// files; the signal the system sends for it does not end the simulator.
TEST(EcrSimProgramTest, SavingPastTheFileSizeLimitFailsAndKeepsTheTables) {
    QTemporaryDir dir;
    const QStringList args = {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"),
                              QStringLiteral("--data"), dir.path()};
    const auto run = [&](rlim_t limit) {
        QProcess proc;
        // Runs in the child before the program starts, so only the simulator gets the limit on
        // file size.
        proc.setChildProcessModifier([limit] {
            const rlimit small{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &small);
        });
        proc.start(QStringLiteral(ECRSIM_PATH), args);
        EXPECT_TRUE(proc.waitForStarted(testsupport::HangGuardMs));
        EXPECT_TRUE(proc.waitForReadyRead(testsupport::HangGuardMs));  // listening
        // The terminate request is what makes the program save its tables.
        proc.terminate();  // saves the tables, then ends
        EXPECT_TRUE(proc.waitForFinished(testsupport::HangGuardMs));
        EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
        return QString::fromUtf8(proc.readAllStandardError());
    };
    // Without a limit the save writes nothing to standard error.
    EXPECT_EQ(run(RLIM_INFINITY), QString());
    const QString table = dir.filePath(QStringLiteral("table_05.bin"));
    const QByteArray saved = testsupport::readFile(table);
    // The saved table is larger than 16 bytes, so the 16-byte limit must be hit on the next run.
    ASSERT_GT(saved.size(), 16);
    EXPECT_TRUE(run(16).contains(QStringLiteral("File too large")));
    // The failed save leaves the earlier file exactly as it was.
    EXPECT_EQ(testsupport::readFile(table), saved);
}

TEST(EcrSimProgramTest, RefusesBadOptions) {
    // Refused: a listening address other than loopback, model 4 (which TEcrMemory itself plays as
    // MRX2), a bad or zero-status fault, a bad IP, a 12-character fiscal code, a transcript in a
    // missing folder, and no arguments at all.
    const QStringList cases[] = {
        {QStringLiteral("--tcp"), QStringLiteral("0.0.0.0:0")},
        {QStringLiteral("--tcp"), QStringLiteral("192.168.1.5:4000")},
        {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--model"),
         QStringLiteral("4")},
        {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--fault"),
         QStringLiteral("boom")},
        {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--fault"),
         QStringLiteral("refuse status=0")},
        {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--ip"),
         QStringLiteral("10.0.0.256")},
        {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--fiscal-code"),
         QStringLiteral("KLV000000012")},
        {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--transcript"),
         QStringLiteral("/nonexistent-folder/transcript.jsonl")},
        {},
    };
    for (const QStringList& args : cases) {
        QProcess proc;
        proc.start(QStringLiteral(ECRSIM_PATH), args);
        ASSERT_TRUE(proc.waitForFinished(testsupport::HangGuardMs))
            << qPrintable(args.join(QLatin1Char(' ')));
        // Each bad set of options ends the program with exit code 2.
        EXPECT_EQ(proc.exitCode(), 2) << qPrintable(args.join(QLatin1Char(' ')));
    }
    QProcess help;
    help.start(QStringLiteral(ECRSIM_PATH), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(testsupport::HangGuardMs));
    // --help exits with 0 and prints usage that lists --pty.
    EXPECT_EQ(help.exitCode(), 0);
    EXPECT_TRUE(help.readAllStandardOutput().contains("--pty"));
}
