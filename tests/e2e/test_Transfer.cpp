/*
 * End-to-end tests of the device transfer functions against a simulated register, run over TCP, a
 * pseudo-terminal and an HID channel. TransferFixture starts the simulator on the chosen transport
 * and builds a connector over a real device link whose settings point at it. It publishes that
 * connector in gConnector, the only connector the argument-less transfer functions are given here,
 * and its destructor clears the pointer and the time-out override so each test starts alike. A
 * test probes first, then sends or receives through the transfer functions. It checks the
 * simulator's transcript of requests (parameter, data length, wait, status) and what the recording
 * progress saw.
 */
#include "uDeviceTransfer.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Connector.h"
#include "DeviceLink.h"
#include "EcrProp.h"
#include "EcrSimulator.h"
#include "FakeProgress.h"
#include "LinkHid.h"
#include "TestSupport.h"

namespace {

enum Transport { OverTcp, OverPty, OverHid };

const char* transportName(Transport t) {
    // transportName indexes this array by the Transport value, so its order must match the enum's:
    // OverTcp 0, OverPty 1, OverHid 2.
    static const char* const names[] = {"Tcp", "Pty", "Hid"};
    return names[t];
}

constexpr quint16 PluUp = 0xA005;
constexpr quint16 PluDown = 0x6005;
// Bytes in one PLU record; pluRecords, the block size below and the download size checks all rest
// on it.
constexpr int PluLength = 62;
constexpr int PluBlock = 496;  // the most whole PLU records in 512 bytes
// Status prefix handed to every transfer; failure checks expect it followed by " Error\r\n" and
// the reason.
const QString Status = QStringLiteral("Upload \"PLU\" ");

// Byte i of record r is 1 + (r*7 + i) % 250, so every byte lies in 1..250, never 0 and never 0xFF.
// That lets the round trip tell uploaded records from the 0xFF filler of empty slots. Record 0
// starts 1, 2, 3 and record 1 starts 8, 9, 10.
QByteArray pluRecords(int count) {
    QByteArray out;
    for (int r = 0; r < count; ++r) {
        QByteArray rec(PluLength, '\0');
        for (int i = 0; i < PluLength; ++i) rec[i] = char(1 + (r * 7 + i) % 250);
        out += rec;
    }
    return out;
}

// Register identity that ProbeReportsTheRegistersIdentity reads back: model 1 (expected as
// mtMRX1), this fisCode and machine id 42.
TEcrSimOptions mrx1() {
    TEcrSimOptions o;
    o.identity.model = 1;
    o.identity.fisCode = QStringLiteral("KLV00001234");
    o.identity.machineId = 42;
    return o;
}

// A register, a connector over the real link to it and a recording progress.
class TransferFixture {
public:
    // A failed simulator start is only an EXPECT, so construction goes on and the test fails with
    // the simulator's error text.
    explicit TransferFixture(Transport transport) : sim(mrx1()) {
        QString error;
        TConfigSnapshot settings;
        auto link = std::make_unique<TDeviceLink>();
        switch (transport) {
            case OverTcp:
                // Port 0 lets the simulator take a free port; tcpPort() reads back the one it got.
                EXPECT_TRUE(sim.startTcp(0, &error)) << error.toStdString();
                settings.ConnMode = cmEthernet;
                settings.RemoteHost = QStringLiteral("127.0.0.1");
                settings.RemotePort = sim.tcpPort();
                break;
            case OverPty:
                EXPECT_TRUE(sim.startPty(QString(), &error)) << error.toStdString();
                // In serial mode the host field carries the pseudo-terminal's device name.
                settings.ConnMode = cmSerial;
                settings.RemoteHost = sim.ptyName();
                settings.RemotePort = 115200;
                break;
            case OverHid:
                // These are the host and port texts the connector falls back to without settings.
                // The opener ignores the ids it is given and returns a channel to the simulator's
                // HID peer, so no real device is opened.
                settings.ConnMode = cmHID;
                settings.RemoteHost = QStringLiteral("22352");
                settings.RemotePort = 1155;
                link->setHidOpener([this](quint16, quint16, TLinkFailure*) {
                    return MakeSocketReportChannel(sim.openHidPeer());
                });
                break;
        }
        // The link is moved into the connector, which owns it from here on.
        conn = std::make_unique<TConnector>(CreateDeviceLink(std::move(link)));
        // The snapshot is captured by value, so each call of the source returns these settings.
        conn->SetSettingsSource([settings] { return settings; });
        // The destructor resets this pointer in its body, before the members (conn among them) are
        // destroyed.
        gConnector = conn.get();
    }
    ~TransferFixture() {
        gConnector = nullptr;
        // Drops any override a test set with SetTransferTimeOuts, so the next test uses the
        // default waits.
        SetTransferTimeOuts({});
    }

    // The requests of one command, in order.
    QList<TEcrTranscriptEntry> requestsOf(quint16 command) const {
        // The whole transcript is filtered, so the probe's requests are left out when a transfer
        // command is asked for.
        QList<TEcrTranscriptEntry> out;
        for (const auto& e : sim.transcript())
            if (e.command == command) out.append(e);
        return out;
    }

    // Declared first: built before the constructor body uses it and destroyed after conn, so the
    // link never outlives its peer.
    TEcrSimulator sim;
    std::unique_ptr<TConnector> conn;
    FakeProgress progress;
};

class TransferOverLink : public ::testing::TestWithParam<Transport> {
protected:
    // Built from the test parameter, so each TransferOverLink test gets a fresh simulator and
    // connector for its transport.
    TransferFixture f{GetParam()};
};

TEST_P(TransferOverLink, ProbeReportsTheRegistersIdentity) {
    ASSERT_TRUE(ProbeDevice()) << f.progress.status.toStdString();
    QByteArray reply;
    // After the probe, the raw identity command answers with the properties set in mrx1().
    f.conn->SendBuffer(EcrInfoCommand, 0, reply);
    TECRProp prop;
    ASSERT_TRUE(ParseECRProp(reply, prop));
    EXPECT_EQ(prop.FisCode, QStringLiteral("KLV00001234"));
    EXPECT_EQ(prop.MachineID, 42);
    EXPECT_EQ(prop.MachineType, mtMRX1);
}

TEST_P(TransferOverLink, PluTableGoesUpAndComesBack) {
    // 17 records of 62 bytes go up in blocks of 496, 496 and 62 with parameters 0, 1 and 2. Block
    // 0 waits 10000 ms and the others 5000 ms, and the progress maximum equals the block count, 3.
    const QByteArray plus = pluRecords(17);  // 1054 bytes
    ASSERT_TRUE(ProbeDevice());
    ASSERT_TRUE(SendTableToDevice(plus, Status, PluUp, PluBlock))
        << f.progress.status.toStdString();
    const auto up = f.requestsOf(PluUp);
    ASSERT_EQ(up.size(), 3);
    const int sizes[] = {496, 496, 62};
    const int waits[] = {10000, 5000, 5000};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(up[i].parameter, i);
        EXPECT_EQ(up[i].dataLength, sizes[i]);
        EXPECT_EQ(up[i].timeoutMs, waits[i]);
        EXPECT_EQ(up[i].status, 0);
    }
    EXPECT_EQ(f.progress.maximum, 3);

    QByteArray back;
    ASSERT_TRUE(ReceiveTableFromDevice(back, Status, PluDown, 5000,
                                       DownloadByteLimit(poPlu, PluLength, f.sim.slotCount(0x05))));
    // The register hands back every slot: the 17 uploaded records, then 0xFF filler for each slot
    // never written.
    const int slots = f.sim.slotCount(0x05);
    ASSERT_EQ(back.size(), slots * PluLength);
    EXPECT_EQ(back.left(plus.size()), plus);
    EXPECT_EQ(back.mid(plus.size()), QByteArray(back.size() - plus.size(), '\xFF'));
    const auto down = f.requestsOf(PluDown);
    // One request per full block, one for a partial block, and one whose empty reply ends the
    // download. For example, 20 slots give 1240 bytes: 2 full blocks, one of 248 and the empty
    // one, 4 in all.
    EXPECT_EQ(down.size(),
              slots * PluLength / PluBlock + 1 + (slots * PluLength % PluBlock ? 1 : 0));
    EXPECT_EQ(down.last().replyLength, 0);
    EXPECT_EQ(f.progress.dataSize, back.size());
}

TEST_P(TransferOverLink, LogoGoesUpAsFlagAndBitmapAndComesBack) {
    // One flag byte and 1124 bitmap bytes. The flag goes up alone and the bitmap in pieces of 512,
    // 512 and 100, four requests each waiting 5000 ms.
    QByteArray logo(1 + 1024 + 100, 'b');
    logo[0] = '\x01';
    ASSERT_TRUE(ProbeDevice());
    ASSERT_TRUE(SendStreamToDevice(logo, Status, 512)) << f.progress.status.toStdString();
    const auto up = f.requestsOf(LogoUpLoadCommand);
    ASSERT_EQ(up.size(), 4);
    EXPECT_EQ(up[0].dataLength, 1);
    EXPECT_EQ(up[1].dataLength, 512);
    EXPECT_EQ(up[3].dataLength, 100);
    for (const auto& e : up) EXPECT_EQ(e.timeoutMs, 5000);

    QByteArray back;
    ASSERT_TRUE(ReceiveStreamFromDevice(back, Status, {}, 5000, DownloadByteLimit(poLogo, 0, 0)));
    // The stream comes back whole, flag byte included.
    EXPECT_EQ(back, logo);
}

TEST_P(TransferOverLink, ParameterSubTableGoesUpWholeAndComesBack) {
    const TDeviceCommands cmd = DeviceCommands(poHeadMsg);
    // The sub-table goes up as a single block of its whole record length, which the simulator
    // reports for the low byte of the upload command.
    const int length = f.sim.recordLength(cmd.UpLoad & 0xFF);
    ASSERT_GT(length, 0);
    QByteArray table(length, 'h');
    ASSERT_TRUE(ProbeDevice());
    ASSERT_TRUE(SendTableToDevice(table, Status, cmd.UpLoad, length));
    QByteArray back;
    ASSERT_TRUE(ReceiveTableFromDevice(back, Status, cmd.DownLoad, 5000,
                                       DownloadByteLimit(poHeadMsg, length, 1)));
    EXPECT_EQ(back, table);
}

TEST_P(TransferOverLink, GarbageBeforeAReplyIsSkipped) {
    TEcrFault garbage;
    garbage.kind = TEcrFault::fkGarbage;
    garbage.command = PluUp;
    garbage.parameter = 1;
    // Garbage is injected before the reply to block 1 only; the upload must still succeed.
    f.sim.addFault(garbage);
    ASSERT_TRUE(ProbeDevice());
    EXPECT_TRUE(SendTableToDevice(pluRecords(17), Status, PluUp, PluBlock))
        << f.progress.status.toStdString();
}

TEST_P(TransferOverLink, ReplyWithBadCrcIsDroppedAndTimesOut) {
    // Block 0 waits 2000 ms and later blocks 300 ms (the order FirstBlockWaitsLongerThanTheOthers
    // shows), so the dropped reply to block 1 fails the upload after 300 ms.
    SetTransferTimeOuts({2000, 300});
    TEcrFault bad;
    bad.kind = TEcrFault::fkBadCrc;
    bad.command = PluUp;
    bad.parameter = 1;
    f.sim.addFault(bad);
    ASSERT_TRUE(ProbeDevice());
    EXPECT_FALSE(SendTableToDevice(pluRecords(17), Status, PluUp, PluBlock));
    EXPECT_TRUE(f.progress.statusIsError);
    EXPECT_TRUE(f.progress.status.startsWith(Status + QStringLiteral(" Error\r\n")));
    // Blocks 0 and 1 went out; the block whose reply was dropped is not sent again.
    EXPECT_EQ(f.requestsOf(PluUp).size(), 2);
    // The link was dropped; the next probe opens it afresh and works.
    EXPECT_FALSE(f.conn->Active());
    EXPECT_TRUE(ProbeDevice());
}

// The name generator makes each instance end in Tcp, Pty or Hid.
INSTANTIATE_TEST_SUITE_P(Links, TransferOverLink, ::testing::Values(OverTcp, OverPty, OverHid),
                         [](const auto& info) { return std::string(transportName(info.param)); });

class TransferFaults : public ::testing::Test {
protected:
    // f is a member and so is built before SetUp; the probe runs against a fresh TCP simulator and
    // opens the link for the test.
    void SetUp() override { ASSERT_TRUE(ProbeDevice()); }
    TEcrFault fault(TEcrFault::Kind kind, quint16 command, std::optional<qint32> param) {
        TEcrFault x;
        x.kind = kind;
        x.command = command;
        x.parameter = param;
        return x;
    }
    // Fault tests run over TCP only.
    TransferFixture f{OverTcp};
};

TEST_F(TransferFaults, RefusalAtBlockKStopsThereWithTheRegistersText) {
    // k is the refused block of the three that 17 records make: the first, the middle or the last.
    for (qint32 k : {0, 1, 2}) {
        SCOPED_TRACE(k);
        // Each round clears the transcript, the faults and the progress status, so counts and
        // texts see only this round.
        f.sim.clearTranscript();
        f.sim.clearFaults();
        f.progress.SetStatus(false, QString());
        ASSERT_TRUE(ProbeDevice());  // the failure before released the link
        TEcrFault refuse = fault(TEcrFault::fkRefuse, PluUp, k);
        refuse.text = QStringLiteral("Memory full");
        f.sim.addFault(refuse);
        EXPECT_FALSE(SendTableToDevice(pluRecords(17), Status, PluUp, PluBlock));
        // The register's own refusal text follows the error line.
        EXPECT_EQ(f.progress.status, Status + QStringLiteral(" Error\r\nMemory full"));
        // Blocks 0 to k were sent and nothing after the refusal.
        EXPECT_EQ(f.requestsOf(PluUp).size(), k + 1);
        EXPECT_FALSE(f.conn->Active());
    }
}

TEST_F(TransferFaults, FirstBlockWaitsLongerThanTheOthers) {
    SetTransferTimeOuts({1000, 150});
    TEcrFault slow = fault(TEcrFault::fkDelay, PluUp, std::nullopt);
    slow.count = 0;
    slow.delayMs = 400;
    f.sim.addFault(slow);
    // 400 ms is within block 0's wait but not within block 1's.
    EXPECT_FALSE(SendTableToDevice(pluRecords(17), Status, PluUp, PluBlock));
    // The failure names the 150 ms wait of the block that ran out, not block 0's 1000 ms.
    EXPECT_EQ(f.progress.status, Status + QStringLiteral(" Error\r\nNo reply within 150 ms"));
    const auto up = f.requestsOf(PluUp);
    ASSERT_GE(up.size(), 1);
    // Block 0 was answered within its longer wait.
    EXPECT_EQ(up[0].status, 0);
    EXPECT_EQ(up[0].timeoutMs, 1000);

    // A block-0 time-out fails at once.
    f.sim.clearFaults();
    f.sim.clearTranscript();
    f.sim.addFault(fault(TEcrFault::fkNoReply, PluUp, 0));
    ASSERT_TRUE(ProbeDevice());
    EXPECT_FALSE(SendTableToDevice(pluRecords(17), Status, PluUp, PluBlock));
    // With block 0 unanswered, the message names its 1000 ms wait and no further block is tried.
    EXPECT_EQ(f.progress.status, Status + QStringLiteral(" Error\r\nNo reply within 1000 ms"));
    EXPECT_EQ(f.requestsOf(PluUp).size(), 1);
}

TEST_F(TransferFaults, LateReplyIsNeverTakenForTheNextCommands) {
    TEcrFault slow = fault(TEcrFault::fkDelay, EcrInfoCommand, std::nullopt);
    slow.delayMs = 300;
    f.sim.addFault(slow);
    QByteArray reply;
    // A 100 ms wait is shorter than the 300 ms delay, so the identity request throws while its
    // reply is still on the way.
    EXPECT_THROW(f.conn->SendBuffer(EcrInfoCommand, 0, 100, QByteArray(), reply), std::exception);
    // The same link, at once: the probe's late identity must not answer the download.
    f.conn->SendBuffer(PluDown, 0, 2000, QByteArray(), reply);
    // The answer must be the download's first block, 496 bytes of 0xFF from the empty PLU table,
    // and not the identity reply arriving late on the same link.
    EXPECT_EQ(reply.size(), PluBlock);
    EXPECT_EQ(reply, QByteArray(PluBlock, '\xFF'));
}

TEST_F(TransferFaults, CancelAfterNBlocksStopsTheUpload) {
    f.progress.cancelAfter(3);
    // 160 records are 9920 bytes, 20 blocks of 496.
    EXPECT_FALSE(SendTableToDevice(pluRecords(160), Status, PluUp, PluBlock));  // 20 blocks
    // Four requests reached the register while the progress stands at 3.
    EXPECT_EQ(f.requestsOf(PluUp).size(), 4);
    EXPECT_EQ(f.progress.curPos, 3);
    // A cancel between blocks keeps the link open, unlike a cancel during a wait, further below.
    EXPECT_TRUE(f.conn->Active());
}

TEST_F(TransferFaults, CancelAfterNBlocksStopsTheDownload) {
    f.progress.cancelAfter(2);
    QByteArray back;
    EXPECT_FALSE(ReceiveTableFromDevice(
        back, Status, PluDown, 5000, DownloadByteLimit(poPlu, PluLength, f.sim.slotCount(0x05))));
    // Three requests went out, but only the first two blocks are kept: 992 bytes.
    EXPECT_EQ(f.requestsOf(PluDown).size(), 3);
    EXPECT_EQ(back.size(), 2 * PluBlock);
}

// Cancel pressed (from the window's thread) while a block waits for a register that never
// answers ends the wait at the link's next poll, not at the block's time-out.
TEST_F(TransferFaults, CancelEndsABlockWaitingForASlowRegister) {
    TEcrFault slow = fault(TEcrFault::fkDelay, PluUp, 2);
    // Block 2 is never answered, so only Cancel can end its wait before the time-out.
    slow.delayMs = testsupport::NeverMs;
    f.sim.addFault(slow);
    // Polls of the work status counted at the press; -1 until the user thread sets it.
    std::atomic<int> readsAtPress{-1};
    std::thread user([&] {
        // The probe of SetUp and blocks 0 to 2 have arrived; block 2 now waits.
        if (f.sim.waitForRequests(4, testsupport::HangGuardMs))
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Pressed even if the request count was not reached in time, so the transfer ends either
        // way and join returns.
        f.progress.pressCancel();
        readsAtPress = f.progress.workStatusReads.load();
    });
    EXPECT_FALSE(SendTableToDevice(pluRecords(160), Status, PluUp, PluBlock));
    user.join();
    // The poll that sees Cancel, and the transfer's own looks as it stops.
    EXPECT_LE(f.progress.workStatusReads - readsAtPress, 3);
    // Blocks 0, 1 and 2 were sent and two completed. The stop text counts from one, so the
    // unanswered block 2 is called block 3.
    EXPECT_EQ(f.requestsOf(PluUp).size(), 3);
    EXPECT_EQ(f.progress.curPos, 2);
    EXPECT_EQ(LastTransferStop(), Status + QStringLiteral(" Cancelled after block 2, while waiting "
                                                          "for the reply to block 3"));
    // The link was let go; the register is reached afresh.
    EXPECT_FALSE(f.conn->Active());
    EXPECT_TRUE(ProbeDevice());
}

TEST_F(TransferFaults, DisconnectMidTransferIsToldAndTheNextProbeReconnects) {
    TEcrFault cut;
    cut.kind = TEcrFault::fkDisconnect;
    cut.afterFrames = 3;  // the probe and blocks 0 and 1 are answered
    f.sim.addFault(cut);
    // 100 records are 6200 bytes, 13 blocks, so the cut after block 1 falls well before the end.
    EXPECT_FALSE(SendTableToDevice(pluRecords(100), Status, PluUp, PluBlock));
    // Told by the lost link, not found by a block's time-out.
    EXPECT_TRUE(f.progress.statusIsError);
    EXPECT_TRUE(f.progress.status.contains(QStringLiteral("The register closed the link")))
        << f.progress.status.toStdString();
    EXPECT_FALSE(f.conn->Active());
    // Clears the error so that, if the probe fails, its own status is what gets printed.
    f.progress.SetStatus(false, QString());
    EXPECT_TRUE(ProbeDevice()) << f.progress.status.toStdString();
}

TEST_F(TransferFaults, NeverEndingDownloadStopsAtTheLimit) {
    TEcrFault endless = fault(TEcrFault::fkEndlessDownload, 0x6006, std::nullopt);
    endless.count = 0;
    f.sim.addFault(endless);
    // With this fault the download never ends by itself; the transfer must stop at the byte limit
    // of the department table.
    const qint64 limit = DownloadByteLimit(poDepart, 56, f.sim.slotCount(0x06));
    QByteArray back;
    EXPECT_FALSE(ReceiveTableFromDevice(back, Status, 0x6006, 5000, limit));
    EXPECT_TRUE(f.progress.statusIsError);
    EXPECT_LE(back.size(), limit);
    // The received bytes stay within one 512-byte block below the limit and never pass it.
    EXPECT_GT(back.size(), limit - 512);
    // Stopping at the limit drops the link.
    EXPECT_FALSE(f.conn->Active());
}

TEST_F(TransferFaults, EmptyTablesDownloadAsEmptyStreams) {
    // A non-empty buffer shows that the download replaces its contents; an empty logo table is a
    // success and leaves no error status.
    QByteArray logo("old");
    EXPECT_TRUE(ReceiveStreamFromDevice(logo, Status, {}, 5000, DownloadByteLimit(poLogo, 0, 0)));
    EXPECT_TRUE(logo.isEmpty());
    EXPECT_FALSE(f.progress.statusIsError);
}

}  // namespace
