/*
 * Tests the device transfer routines against a fake link whose shared state records each request
 * and answers through a replaceable responder. The fixture opens the fake connector and publishes
 * it in gConnector, which every routine here goes through. Results are read from three places: the
 * recorded requests, the FakeProgress member and the link's Active state. The cases cover block
 * splitting, download limits, cancel, failure handling, the probe, and the table-to-command
 * mapping.
 */
#include "uDeviceTransfer.h"

#include <gtest/gtest.h>

#include "Connector.h"
#include "FakeDeviceLink.h"
#include "FakeProgress.h"

namespace {

// Prefix that each expected progress message and stop message begins with.
const QString Status = QStringLiteral("Upload \"PLU\" ");
// Link error text in the form code, tab, message; the tests expect only "Memory full" to reach the
// progress status.
const QString Failure = QStringLiteral("E10\tMemory full");

class TransferTest : public ::testing::Test {
protected:
    // The link state is shared with the connector, so a test can swap the responder or read
    // requests after the connector exists; the link is opened so each routine starts on an active
    // link.
    void SetUp() override {
        state = std::make_shared<FakeLinkState>();
        conn = MakeFakeConnector(state);
        gConnector = conn.get();
        conn->Open();
    }
    // TearDown runs before the fixture's members are destroyed, so gConnector is cleared before
    // the connector it points at goes away.
    void TearDown() override { gConnector = nullptr; }

    // The request for this parameter fails with the link's text; the others succeed.
    void failAt(qint32 param) {
        // Captures param by value; the failing answer carries no data and the Failure text.
        state->responder = [param](const FakeLinkState::Request& r) {
            if (r.param == param) return FakeLinkState::Answer{false, {}, Failure, -1};
            return FakeLinkState::Answer();
        };
    }

    std::shared_ptr<FakeLinkState> state;
    std::unique_ptr<TConnector> conn;
    FakeProgress progress;
};

// One expected request: the block number sent as param, the byte count of its data and its wait in
// ms.
struct Block {
    qint32 param;
    int size;
    int timeOut;
};

// The ASSERT on the count returns early on a mismatch, so the loop never indexes past the recorded
// requests; the streamed index names the failing block.
void expectBlocks(const QList<FakeLinkState::Request>& requests, quint16 command,
                  const std::vector<Block>& blocks) {
    ASSERT_EQ(requests.size(), qsizetype(blocks.size()));
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(requests[i].command, command) << i;
        EXPECT_EQ(requests[i].param, blocks[i].param) << i;
        EXPECT_EQ(requests[i].data.size(), blocks[i].size) << i;
        EXPECT_EQ(requests[i].timeOut, blocks[i].timeOut) << i;
    }
}

// For example, 1054 bytes in 496-byte blocks gives 496 + 496 + 62 as blocks 0, 1 and 2, with the
// first wait 10000 and the rest 5000. A block size of 1024 splits 1815 bytes into 1024 and 791. An
// empty table sends no request at all.
TEST_F(TransferTest, TableGoesOutInNumberedBlocksWithLongerFirstWait) {
    const struct {
        int size;
        int blockSize;
        std::vector<Block> blocks;
    } cases[] = {
        {1054, 496, {{0, 496, 10000}, {1, 496, 5000}, {2, 62, 5000}}},
        {992, 496, {{0, 496, 10000}, {1, 496, 5000}}},
        {245, 245, {{0, 245, 10000}}},
        {1815, 1815 - 791, {{0, 1024, 10000}, {1, 791, 5000}}},
        {0, 496, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // The requests are cleared between cases because the link state outlives each loop pass.
        state->requests.clear();
        QByteArray stream(c.size, '\0');
        // The i % 251 pattern never lines up with a block size, so a block sent out of order or
        // twice changes the joined bytes.
        for (int i = 0; i < c.size; ++i) stream[i] = char(i % 251);
        ASSERT_TRUE(SendTableToDevice(stream, Status, 0xA005, c.blockSize));
        const auto requests = state->requestsCopy();
        expectBlocks(requests, 0xA005, c.blocks);
        EXPECT_EQ(requests.isEmpty() ? QByteArray() : requests.constFirst().data,
                  stream.left(c.blockSize));
        QByteArray sent;
        for (const auto& r : requests) sent += r.data;
        EXPECT_EQ(sent, stream);
        // The bar's maximum and final position both equal the block count, and dataSize is the
        // table length.
        EXPECT_EQ(progress.maximum, int(c.blocks.size()));
        EXPECT_EQ(progress.curPos, int(c.blocks.size()));
        EXPECT_EQ(progress.dataSize, c.size);
        EXPECT_EQ(progress.status, Status);
    }
}

TEST_F(TransferTest, CancelStopsAfterTheBlockInFlight) {
    // Cancel is reported after three blocks. The block already sent still completes, so four
    // requests go out. The stop message counts four blocks while curPos stays at 3.
    progress.cancelAfter(3);
    EXPECT_FALSE(SendTableToDevice(QByteArray(4960, 'p'), Status, 0xA005, 496));
    EXPECT_EQ(state->requestsCopy().size(), 4);  // blocks 0 to 3; block 3 still completes
    EXPECT_EQ(progress.curPos, 3);
    EXPECT_EQ(progress.WorkStatus(), wsClose);
    EXPECT_TRUE(conn->Active());  // a cancel leaves a healthy link alone
    EXPECT_EQ(LastTransferStop(), Status + QStringLiteral(" Cancelled after block 4"));
}

// While a block waits, the link's cancel question is the progress's Cancel (and still the
// connector's own callback); afterwards the connector's callback is back.
TEST_F(TransferTest, CancelWhileABlockWaitsEndsTheWaitAndTheHookIsPutBack) {
    // ownAsked counts calls to the connector's own cancel callback.
    int ownAsked = 0;
    conn->SetOnUserCanceld([&ownAsked] {
        ++ownAsked;
        return qint32(0);
    });
    // The link opened before the transfer asks through the connector at every poll.
    const TCheckUserCancelCallBack linkAsks = state->cancel;
    ASSERT_TRUE(linkAsks);
    // Blocks 0 and 1 succeed. Block 2 asks the link's cancel question before and after pressing
    // Cancel. It reports the link's cancellation error only if the second question answers
    // nonzero.
    state->responder = [&](const FakeLinkState::Request& r) {
        if (r.param < 2) return FakeLinkState::Answer{true, {}, {}, -1};
        // Block 2 waits: the register is slow, the user presses Cancel meanwhile.
        EXPECT_EQ(linkAsks(), 0);
        progress.pressCancel();
        if (linkAsks() == 0) return FakeLinkState::Answer();
        return FakeLinkState::Answer{
            false, {}, QStringLiteral("E4\tCancelled while waiting for a reply"), -1};
    };
    // Three requests went out; the message names block 3 as the one whose reply was pending.
    EXPECT_FALSE(SendTableToDevice(QByteArray(4960, 'p'), Status, 0xA005, 496));
    EXPECT_EQ(state->requestsCopy().size(), 3);
    EXPECT_EQ(LastTransferStop(),
              Status + QStringLiteral(" Cancelled after block 2, while waiting for the reply to "
                                      "block 3"));
    EXPECT_EQ(progress.curPos, 2);
    EXPECT_FALSE(progress.statusIsError);  // nothing shown after Cancel
    EXPECT_FALSE(conn->Active());          // the block's outcome is unknown: start afresh
    // A positive count shows the connector's own callback was still asked during the wait.
    EXPECT_GT(ownAsked, 0);
    // The connector's own callback is in place again, on the open link too.
    const int before = ownAsked;
    EXPECT_EQ(linkAsks(), 0);
    EXPECT_EQ(ownAsked, before + 1);
}

// A callback returning 7 is installed. All four routines then run, the last one failing, and both
// the connector's accessor and the callback held by the link must still return 7.
TEST_F(TransferTest, EveryRoutinePutsTheConnectorsCallbackBack) {
    const auto own = [] { return qint32(7); };
    conn->SetOnUserCanceld(own);
    QByteArray stream;
    state->responder = FakeLinkState::Replies({QByteArray(10, 'a')});
    EXPECT_TRUE(ReceiveTableFromDevice(stream, Status, 0x6005, 5000, 1 << 20));
    EXPECT_TRUE(SendTableToDevice(QByteArray(10, 'x'), Status, 0xA005, 10));
    EXPECT_TRUE(SendStreamToDevice(QByteArray(10, 'x'), Status, 512));
    failAt(0);
    EXPECT_FALSE(ReceiveStreamFromDevice(stream, Status, {}, 5000, 100));
    EXPECT_EQ(conn->OnUserCanceld()(), 7);
    EXPECT_EQ(state->cancel(), 7);
}

// k = 0 fails on the first block, and k = 2 fails mid-transfer. In both cases k + 1 requests show
// nothing is sent after the failing block. Each pass reopens the link and clears the status, since
// the previous failure closed and marked them.
TEST_F(TransferTest, LinkFailureShowsStatusErrorAndMessageAndReleasesTheLink) {
    for (qint32 k : {0, 2}) {
        SCOPED_TRACE(k);
        state->requests.clear();
        conn->Open();
        progress.SetStatus(false, QString());
        failAt(k);
        EXPECT_FALSE(SendTableToDevice(QByteArray(4960, 'p'), Status, 0xA005, 496));
        EXPECT_EQ(state->requestsCopy().size(), k + 1);
        EXPECT_TRUE(progress.statusIsError);
        EXPECT_EQ(progress.status, Status + QStringLiteral(" Error\r\nMemory full"));
        EXPECT_EQ(progress.WorkStatus(), wsError);
        EXPECT_FALSE(conn->Active());
    }
}

// A size of 1025 is one above the 1024-byte block the table case accepts; no request goes out for
// any of these sizes.
TEST_F(TransferTest, BadBlockSizeIsAnErrorNotACrash) {
    for (int blockSize : {0, -1, 1025}) {
        progress.SetStatus(false, QString());
        EXPECT_FALSE(SendTableToDevice(QByteArray(10, 'x'), Status, 0xA005, blockSize))
            << blockSize;
        EXPECT_TRUE(progress.statusIsError);
        EXPECT_FALSE(SendStreamToDevice(QByteArray(10, 'x'), Status, blockSize)) << blockSize;
    }
    EXPECT_TRUE(state->requestsCopy().isEmpty());
}

// Download requests are numbered from 0, carry no data and wait 5000 ms each. The fourth request
// gets an empty reply, which ends the transfer. The old contents are replaced, curPos counts the
// three non-empty replies, and maximum stays 0.
TEST_F(TransferTest, DownloadCollectsRepliesUntilAnEmptyOne) {
    state->responder =
        FakeLinkState::Replies({QByteArray(496, 'a'), QByteArray(496, 'b'), QByteArray(62, 'c')});
    QByteArray stream("old contents");
    ASSERT_TRUE(ReceiveTableFromDevice(stream, Status, 0x6005, 5000, 1 << 20));
    EXPECT_EQ(stream, QByteArray(496, 'a') + QByteArray(496, 'b') + QByteArray(62, 'c'));
    expectBlocks(state->requestsCopy(), 0x6005,
                 {{0, 0, 5000}, {1, 0, 5000}, {2, 0, 5000}, {3, 0, 5000}});
    EXPECT_EQ(progress.dataSize, 1054);
    EXPECT_EQ(progress.curPos, 3);
    EXPECT_EQ(progress.maximum, 0);
}

// The default responder gives an empty first reply, so the download succeeds with nothing.
TEST_F(TransferTest, EmptyDownloadSucceedsWithAnEmptyStream) {
    QByteArray stream("old");
    EXPECT_TRUE(ReceiveTableFromDevice(stream, Status, 0x6006, 5000, 256 * 56));
    EXPECT_TRUE(stream.isEmpty());
    EXPECT_FALSE(progress.statusIsError);
}

// With 512-byte replies and a 4096-byte limit, eight replies fill the limit exactly. The ninth
// request's reply would pass it, so the call fails, keeping the first 4096 bytes and releasing the
// link.
TEST_F(TransferTest, NeverEndingDownloadStopsAtTheCallersLimit) {
    state->responder = [](const FakeLinkState::Request&) {
        return FakeLinkState::Answer{true, QByteArray(512, 'x'), {}, -1};
    };
    QByteArray stream;
    EXPECT_FALSE(ReceiveTableFromDevice(stream, Status, 0x6005, 5000, 4096));
    EXPECT_EQ(stream.size(), 4096);  // what came within the limit
    EXPECT_EQ(state->requestsCopy().size(), 9);
    EXPECT_TRUE(progress.statusIsError);
    EXPECT_TRUE(progress.status.startsWith(Status + QStringLiteral(" Error\r\n")));
    EXPECT_FALSE(conn->Active());
}

// The failure on block 1 keeps block 0's 10 bytes. The second part reopens and clears the status
// before testing cancel.
TEST_F(TransferTest, DownloadFailureAndCancelStop) {
    state->responder = [](const FakeLinkState::Request& r) {
        if (r.param == 1) return FakeLinkState::Answer{false, {}, Failure, -1};
        return FakeLinkState::Answer{true, QByteArray(10, 'a'), {}, -1};
    };
    QByteArray stream;
    EXPECT_FALSE(ReceiveTableFromDevice(stream, Status, 0x6005, 5000, 1 << 20));
    EXPECT_EQ(progress.status, Status + QStringLiteral(" Error\r\nMemory full"));
    EXPECT_EQ(stream, QByteArray(10, 'a'));  // the blocks received so far

    conn->Open();
    progress.SetStatus(false, QString());
    state->requests.clear();
    state->responder = [](const FakeLinkState::Request&) {
        return FakeLinkState::Answer{true, QByteArray(62, 'p'), {}, -1};
    };
    progress.cancelAfter(2);
    EXPECT_FALSE(ReceiveTableFromDevice(stream, Status, 0x6005, 5000, 1 << 20));
    // Cancel after two replies: a third request is answered, but its 62 bytes are dropped.
    EXPECT_EQ(state->requestsCopy().size(), 3);
    EXPECT_EQ(stream.size(), 2 * 62);  // the block answered after Cancel is not kept
}

// The first request carries one byte taken from logo[0], or 0 for an empty logo. The rest go in
// 512-byte pieces, all waiting 5000 ms, with no longer first wait. For example, 601 bytes gives 1
// + 512 + 88.
TEST_F(TransferTest, LogoGoesOutAsPrintFlagThenBitmapPieces) {
    const struct {
        int size;
        std::vector<Block> blocks;
    } cases[] = {
        {0, {{0, 1, 5000}}},
        {1, {{0, 1, 5000}}},
        {1 + 1024, {{0, 1, 5000}, {1, 512, 5000}, {2, 512, 5000}}},
        {1 + 600, {{0, 1, 5000}, {1, 512, 5000}, {2, 88, 5000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        state->requests.clear();
        QByteArray logo(c.size, 'b');
        if (c.size > 0) logo[0] = '\x01';
        ASSERT_TRUE(SendStreamToDevice(logo, Status, 512));
        const auto requests = state->requestsCopy();
        expectBlocks(requests, LogoUpLoadCommand, c.blocks);
        EXPECT_EQ(requests[0].data, QByteArray(1, c.size > 0 ? '\x01' : '\0'));
        EXPECT_EQ(progress.maximum, int(c.blocks.size()));
        EXPECT_EQ(progress.curPos, int(c.blocks.size()));
    }
}

// Every request repeats the "q" data. Two replies plus the empty end make three requests, and
// curPos reaches 3, counting the empty one too.
TEST_F(TransferTest, LogoDownloadSendsItsDataAndCountsAhead) {
    state->responder = FakeLinkState::Replies({QByteArray(512, 'a'), QByteArray(100, 'b')});
    QByteArray stream;
    ASSERT_TRUE(ReceiveStreamFromDevice(stream, Status, QByteArray("q"), 5000, 4 << 20));
    EXPECT_EQ(stream.size(), 612);
    const auto requests = state->requestsCopy();
    ASSERT_EQ(requests.size(), 3);
    for (const auto& r : requests) {
        EXPECT_EQ(r.command, LogoDownLoadCommand);
        EXPECT_EQ(r.data, QByteArray("q"));
    }
    EXPECT_EQ(progress.curPos, 3);
}

// The probe opens a closed link and sends one EcrInfoCommand, with param 0 and no data, using the
// connector's default wait.
TEST_F(TransferTest, ProbeOpensWhenClosedAndSendsTheIdentityCommand) {
    conn->Close();
    conn->SetDefaultWaitTimeOut(2000);
    ASSERT_TRUE(ProbeDevice());
    EXPECT_TRUE(conn->Active());
    expectBlocks(state->requestsCopy(), EcrInfoCommand, {{0, 0, 2000}});
    EXPECT_EQ(progress.status, QStringLiteral("Connect ECR"));
}

// Only the text after the tab follows "Connect ECR Error:", with no space. A refused open
// (openResult 0) is reported in the same form as a failed request.
TEST_F(TransferTest, FailedProbeShowsConnectErrorAndReleasesTheLink) {
    state->responder = [](const FakeLinkState::Request&) {
        return FakeLinkState::Answer{false, {}, QStringLiteral("E7\tNo reply within 5000 ms"), -1};
    };
    EXPECT_FALSE(ProbeDevice());
    EXPECT_EQ(progress.status, QStringLiteral("Connect ECR Error:No reply within 5000 ms"));
    EXPECT_TRUE(progress.statusIsError);
    EXPECT_FALSE(conn->Active());

    state->openResult = 0;
    state->openError = QStringLiteral("E3\tConnection refused");
    EXPECT_FALSE(ProbeDevice());
    EXPECT_EQ(progress.status, QStringLiteral("Connect ECR Error:Connection refused"));
}

// The parameterless probe ignores the reply. The overload that fills a TECRProp rejects the
// five-byte reply, leaves prop untouched and releases the link.
TEST_F(TransferTest, AProbeForTheIdentityFailsOnAReplyThatDoesNotParse) {
    state->responder = [](const FakeLinkState::Request&) {
        return FakeLinkState::Answer{true, QByteArray(5, '\x01'), {}, 5};
    };
    TECRProp prop;
    prop.FisCode = QStringLiteral("kept");
    EXPECT_TRUE(ProbeDevice());  // the reply itself is not looked at
    EXPECT_FALSE(ProbeDevice(prop));
    EXPECT_TRUE(progress.statusIsError);
    EXPECT_TRUE(progress.status.startsWith(QStringLiteral("Connect ECR Error:")))
        << progress.status.toStdString();
    EXPECT_GT(progress.status.size(), QStringLiteral("Connect ECR Error:").size());
    EXPECT_EQ(prop.FisCode, QStringLiteral("kept"));
    EXPECT_FALSE(conn->Active());
}

// With no connector published, each routine returns false and the status is marked as an error.
TEST_F(TransferTest, WithoutAConnectionEveryRoutineFailsQuietly) {
    gConnector = nullptr;
    QByteArray stream;
    EXPECT_FALSE(ProbeDevice());
    EXPECT_FALSE(SendTableToDevice(QByteArray(10, 'x'), Status, 0xA005, 10));
    EXPECT_FALSE(ReceiveTableFromDevice(stream, Status, 0x6005, 5000, 100));
    EXPECT_FALSE(SendStreamToDevice(QByteArray(10, 'x'), Status, 512));
    EXPECT_FALSE(ReceiveStreamFromDevice(stream, Status, {}, 5000, 100));
    EXPECT_TRUE(progress.statusIsError);
}

// An upload command is 0xA000 plus the table number, and its download is 0x6000 plus the same
// number; poNULL and poAllData map to 0.
TEST(DeviceCommandsTest, PairsFollowTheTableNumbers) {
    const struct {
        TPageOption page;
        quint16 up;
        quint16 down;
    } cases[] = {
        {poLogo, 0xA003, 0x6003},
        {poPlu, 0xA005, 0x6005},
        {poDepart, 0xA006, 0x6006},
        {poGroup, 0xA007, 0x6007},
        {poSystemFlags, 0xA008, 0x6008},
        {poHeadMsg, 0xA009, 0x6009},
        {poTaxRates, 0xA00A, 0x600A},
        {poTailMsgs, 0xA00B, 0x600B},
        {poDiscounts, 0xA00C, 0x600C},
        {poTickets, 0xA00D, 0x600D},
        {poPrintSpeed, 0xA00E, 0x600E},
        {poAdvertMsg, 0xA00F, 0x600F},
        {poClerks, 0xA013, 0x6013},
        {poOther, 0xA014, 0x6014},
        {poReportServer, 0xA016, 0x6016},
        {poEthernet, 0xA017, 0x6017},
        {poCardDigit, 0xA018, 0x6018},
        {poRs232, 0xA01C, 0x601C},
        {poInvoice, 0xA01D, 0x601D},
        {poCustomer, 0xA01E, 0x601E},
        {poEmail, 0xA020, 0x6020},
        {poFreshCode, 0xA021, 0x6021},
        {poNULL, 0, 0},
        {poAllData, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceCommands(c.page).UpLoad, c.up) << c.page;
        EXPECT_EQ(DeviceCommands(c.page).DownLoad, c.down) << c.page;
    }
    // Every parameter table has a pair of its own.
    QList<quint16> seen;
    // The loop relies on poSystemFlags through poOther being a contiguous enum range; each must
    // map to a nonzero, unrepeated command.
    for (int p = poSystemFlags; p <= poOther; ++p) {
        const quint16 up = DeviceCommands(TPageOption(p)).UpLoad;
        EXPECT_NE(up, 0) << p;
        EXPECT_FALSE(seen.contains(up)) << p;
        seen.append(up);
    }
}

// What the data set holds plus one block, whatever the table; a logo a fixed 4 MiB.
TEST(DeviceCommandsTest, DownloadLimitsFollowTheDataSet) {
    // For example, 1000 PLU records of 62 bytes give 62000 + 1024 = 63024. A zero length and count
    // still give 1025. A logo is always 4 << 20 = 4194304.
    const struct {
        TPageOption page;
        int length;
        int count;
        qint64 limit;
    } cases[] = {
        {poPlu, 62, 1000, 1000 * 62 + 1024},
        {poPlu, 62, 10000, 10000 * 62 + 1024},
        {poCustomer, 245, 65535, 65535LL * 245 + 1024},
        {poDepart, 56, 99, 99 * 56 + 1024},
        {poGroup, 38, 10, 10 * 38 + 1024},
        {poHeadMsg, 384, 1, 384 + 1024},
        {poLogo, 0, 0, 4 << 20},
        {poLogo, 62, 10000, 4 << 20},
        {poPlu, 0, 0, 1 + 1024},  // a broken configuration still gives a limit
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadByteLimit(c.page, c.length, c.count), c.limit)
            << c.page << " " << c.count;
}

}  // namespace
