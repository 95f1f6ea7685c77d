// Link budgets: a 10,000-record PLU table (62-byte records in 496-byte blocks) up to and down
// from the simulator over loopback TCP, through the transfer routines and through the bare
// link, and the cost of our layer per block without a socket.

#include <benchmark/benchmark.h>

#include "Connector.h"
#include "DeviceLink.h"
#include "EcrSimulator.h"
#include "uDeviceTransfer.h"

namespace {

constexpr int kRecords = 10000;
constexpr int kRecordLength = 62;
constexpr int kBlock = 496;  // 8 records: the most that fit in 512 bytes

QByteArray pluTable() {
    QByteArray bytes(kRecords * kRecordLength, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(1 + (i % 251));
    return bytes;
}

struct TSimLink {
    TEcrSimulator sim;
    TDeviceLink link;
    explicit TSimLink(const TEcrSimOptions& options) : sim(options) {
        sim.startTcp();
        link.DevOpen(-1, 1, QStringLiteral("127.0.0.1\t%1").arg(sim.tcpPort()), nullptr);
    }
};

TEcrSimOptions mrx5() {
    TEcrSimOptions options;
    options.identity.model = 5;
    return options;
}

// Each iteration uploads the whole table in block order, passing the block index as the second
// argument. The first block gets 10000 in the third argument and every later block gets 5000. Here
// 620,000 bytes split into exactly 1,250 blocks of 496, so the qMin clamp never shortens the last
// one.
void BM_PluUpload10k(benchmark::State& state) {
    TSimLink s(mrx5());
    const QByteArray table = pluTable();
    char reply[TDeviceLink::ReplyCapacity];
    int blocks = 0;
    for (auto _ : state) {
        blocks = 0;
        for (qsizetype at = 0; at < table.size(); at += kBlock, ++blocks) {
            const int len = int(qMin<qsizetype>(kBlock, table.size() - at));
            if (s.link.DevSendBuffer(0xA005, blocks, blocks == 0 ? 10000 : 5000,
                                     table.constData() + at, 0, len, reply) != 0)
                state.SkipWithError(qPrintable(s.link.lastError()));
        }
    }
    state.counters["blocks"] = blocks;
}
BENCHMARK(BM_PluUpload10k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The second argument asks for a block by index. The loop runs until a call returns 0, which ends
// the table, or a negative value, which is an error. When it ends, blocks equals the index of the
// call that returned 0 and bytes totals what was read.
void BM_PluDownload10k(benchmark::State& state) {
    TSimLink s(mrx5());
    s.sim.setTable(0x05, pluTable());
    char reply[TDeviceLink::ReplyCapacity];
    int blocks = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (blocks = 0;; ++blocks) {
            const int n = s.link.DevSendBuffer(0x6005, blocks, 5000, nullptr, 0, 0, reply);
            if (n < 0) state.SkipWithError(qPrintable(s.link.lastError()));
            if (n <= 0) break;
            bytes += n;
        }
    }
    // The simulator was given 10,000 records of 62 bytes, so a full download totals 620,000 bytes.
    if (bytes != kRecords * kRecordLength) state.SkipWithError("short download");
    state.counters["blocks"] = blocks;
}
BENCHMARK(BM_PluDownload10k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole path a page's upload and download take: transfer routines, connector, link.
struct TSimConnector {
    TEcrSimulator sim;
    TConnector conn{CreateDeviceLink()};
    explicit TSimConnector(const TEcrSimOptions& options) : sim(options) {
        sim.startTcp();
        TConfigSnapshot settings;
        settings.ConnMode = cmEthernet;
        settings.RemoteHost = QStringLiteral("127.0.0.1");
        settings.RemotePort = sim.tcpPort();
        // The settings are captured by value, so the lambda does not depend on the constructor's
        // local variable.
        conn.SetSettingsSource([settings] { return settings; });
        conn.Open();
        gConnector = &conn;
    }
    ~TSimConnector() { gConnector = nullptr; }
};

void BM_SendTableToDevice10k(benchmark::State& state) {
    TSimConnector s(mrx5());
    const QByteArray table = pluTable();
    for (auto _ : state)
        if (!SendTableToDevice(table, QStringLiteral("Upload"), 0xA005, kBlock))
            state.SkipWithError("upload failed");
    // This is the number of blocks rounded up: (620000 + 495) / 496 = 1250.
    state.counters["blocks"] = double((table.size() + kBlock - 1) / kBlock);
}
BENCHMARK(BM_SendTableToDevice10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReceiveTableFromDevice10k(benchmark::State& state) {
    TSimConnector s(mrx5());
    s.sim.setTable(0x05, pluTable());
    QByteArray back;
    for (auto _ : state)
        if (!ReceiveTableFromDevice(back, QStringLiteral("Download"), 0x6005, 5000,
                                    DownloadByteLimit(poPlu, kRecordLength, kRecords)))
            state.SkipWithError("download failed");
    // pluTable() is deterministic, so a fresh copy is a valid reference for the bytes that came
    // back.
    if (back != pluTable()) state.SkipWithError("download differs");
    // This is one more than the number of full blocks: 620000 / 496 + 1 = 1251.
    state.counters["blocks"] = double(back.size() / kBlock + 1);
}
BENCHMARK(BM_ReceiveTableFromDevice10k)->Unit(benchmark::kMillisecond)->UseRealTime();

// Our layer alone: a transport that answers in memory, so what is timed is framing, CRC,
// matching and copying of one 496-byte block each way.
class TInstantTransport : public ILinkTransport {
public:
    void discardInput() override {}
    // Parses the frame the link just wrote and turns it into a status-0 reply. A request that
    // carries data, as an upload does, gets an empty reply. An empty request, as a download sends,
    // gets one 496-byte block. Bytes that hold no complete frame fail the write.
    bool writeAll(const QByteArray& bytes, TLinkFailure*) override {
        linkframe::TFrameReader reader;
        reader.append(bytes);
        linkframe::TLinkFrame f;
        if (!reader.next(&f)) return false;
        f.kind = linkframe::fkReply;
        f.timeoutOrStatus = 0;
        if (f.data.isEmpty())
            f.data = QByteArray(kBlock, 'r');
        else
            f.data.clear();
        return linkframe::EncodeFrame(f, &m_reply);
    }
    // Hands over the encoded reply once and clears it, so a second read returns nothing new.
    bool readSome(QByteArray* into, int, TLinkFailure*) override {
        into->append(m_reply);
        m_reply.clear();
        return true;
    }
    int quietIntervalMs() const override { return 50; }

private:
    QByteArray m_reply;
};

void BM_LinkLayerPerBlock(benchmark::State& state) {
    TDeviceLink link;
    link.openTransport(std::make_unique<TInstantTransport>(), nullptr);
    const QByteArray block(kBlock, 'u');
    char reply[TDeviceLink::ReplyCapacity];
    // Arg(1) times an upload of one block and Arg(0) times a download of one block.
    const bool upload = state.range(0) != 0;
    for (auto _ : state) {
        const int n = upload
                          ? link.DevSendBuffer(0xA005, 1, 5000, block.constData(), 0, kBlock, reply)
                          : link.DevSendBuffer(0x6005, 1, 5000, nullptr, 0, 0, reply);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_LinkLayerPerBlock)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
