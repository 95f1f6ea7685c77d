#include "uDeviceTransfer.h"

#include <atomic>
#include <exception>
#include <optional>

#include <QScopeGuard>

#include "Connector.h"
#include "EcrProp.h"
#include "IProgress.h"
#include "KelvorError.h"
#include "uLangStrings.h"
#include "uUtils.h"

namespace {

struct TCommandEntry {
    TPageOption Page;
    quint8 Table;  // the table's number on the register
};

// Tables the register knows, with their numbers (upload 0xA000 + n, download 0x6000 + n).
constexpr TCommandEntry CommandTable[] = {
    {poLogo, 0x03},        {poPlu, 0x05},       {poDepart, 0x06},       {poGroup, 0x07},
    {poSystemFlags, 0x08}, {poHeadMsg, 0x09},   {poTaxRates, 0x0A},     {poTailMsgs, 0x0B},
    {poDiscounts, 0x0C},   {poTickets, 0x0D},   {poPrintSpeed, 0x0E},   {poAdvertMsg, 0x0F},
    {poClerks, 0x13},      {poOther, 0x14},     {poReportServer, 0x16}, {poEthernet, 0x17},
    {poCardDigit, 0x18},   {poRs232, 0x1C},     {poInvoice, 0x1D},      {poCustomer, 0x1E},
    {poEmail, 0x20},       {poFreshCode, 0x21},
};

constexpr qint64 LogoByteLimit = 4 * 1024 * 1024;
// A download reserves its stream once, up to this much; a larger table grows from there.
constexpr qint64 DownloadReserveCap = 8 * 1024 * 1024;

TTransferTimeOuts currentTimeOuts;
QString lastStop;
TTransferBlocks lastBlocks;

TConnector& connector() {
    if (!gConnector) throw KelvorError(QStringLiteral("No connection to a register"));
    return *gConnector;
}

// After a failure mid-transfer the link may still carry a late reply or be half dead: drop
// it, so that the next probe opens it afresh.
void releaseLink() {
    if (!gConnector) return;
    try {
        gConnector->Close();
    } catch (const KelvorError&) {
        // Released all the same; the transfer's own error is the one shown.
    }
}

// For the length of a transfer the link's waits also end when the user presses Cancel on the
// progress while a block waits for its reply. A block that went out after Cancel was pressed
// (between two blocks, where the routines look) completes as before, and the routine stops
// after it. The connector's own callback (detection's: the program is closing) still counts
// and is put back afterwards.
class TCancelHook {
public:
    TCancelHook(TConnector& conn, const IProgress& progress)
        : m_conn(conn), m_progress(progress), m_saved(conn.OnUserCanceld()) {
        conn.SetOnUserCanceld([this] { return ask(); });
    }
    ~TCancelHook() { m_conn.SetOnUserCanceld(std::move(m_saved)); }
    TCancelHook(const TCancelHook&) = delete;
    TCancelHook& operator=(const TCancelHook&) = delete;

    // Before each request: a Cancel from now on ends its wait.
    void arm() { m_armed = m_progress.WorkStatus() != wsClose; }
    // True once a wait ended because of the progress's Cancel.
    bool fired() const { return m_fired; }

private:
    qint32 ask() {
        if (m_armed && m_progress.WorkStatus() == wsClose) {
            m_fired = true;
            return -1;
        }
        return m_saved ? m_saved() : 0;
    }

    TConnector& m_conn;
    const IProgress& m_progress;
    TCheckUserCancelCallBack m_saved;
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_fired{false};
};

// One transfer under way: its progress, its status text and the blocks answered so far.
struct TTransferRun {
    IProgress& progress;
    const QString& status;
    TConnector* conn = nullptr;
    TCancelHook* hook = nullptr;
    int blocksDone = 0;
    int blocks = 0;  // an upload's count of blocks to send

    void send(quint16 command, qint32 index, int timeOut, const QByteArray& data,
              QByteArray& reply) {
        hook->arm();
        conn->SendBuffer(command, index, timeOut, data, reply);
    }
};

QString cancelText(const TTransferRun& run, bool whileWaiting) {
    const QString text =
        whileWaiting
            ? FormatText(QStringLiteral("Cancelled after block %d, while waiting for the reply "
                                        "to block %d"),
                         {Value(run.blocksDone), Value(run.blocksDone + 1)})
            : FormatText(QStringLiteral("Cancelled after block %d"), {Value(run.blocksDone)});
    return run.status + QLatin1Char(' ') + text;
}

// Runs one transfer; any failure is shown in red after the status text and stops it. A
// Cancel, seen between blocks or while a block waits for its reply, is recorded with the
// count of blocks done (the window shows no status once cancelled).
template <class Body>
bool guarded(IProgress& progress, const QString& status, Body body) {
    TTransferRun run{progress, status};
    lastStop.clear();
    lastBlocks = {};
    // However it ends, what the register answered is known afterwards.
    const auto keepBlocks = qScopeGuard([&run] { lastBlocks = {run.blocksDone, run.blocks}; });
    std::optional<TCancelHook> hook;
    try {
        run.conn = &connector();
        run.hook = &hook.emplace(*run.conn, progress);
        const bool done = body(run);
        if (!done && progress.WorkStatus() == wsClose) lastStop = cancelText(run, false);
        return done;
    } catch (...) {
        const QString message = ErrorText(std::current_exception());
        if (hook && hook->fired()) {
            lastStop = cancelText(run, true);
        } else {
            lastStop = status + QLatin1Char(' ') + ERROR_STRING + QStringLiteral("\r\n") + message;
            progress.SetStatus(true, lastStop);
        }
        hook.reset();
        releaseLink();
        return false;
    }
}

void beginUpload(IProgress& progress, const QString& status, int blocks, qsizetype size) {
    progress.SetStatus(false, status);
    progress.SetMaximum(blocks);
    progress.SetCurPos(0);
    progress.SetDataSize(int(qMin<qsizetype>(size, INT_MAX)));
}

// After a block: false when the user cancelled or an error was shown meanwhile.
bool blockDone(TTransferRun& run, int blocksDone) {
    run.blocksDone = blocksDone;
    if (run.progress.WorkStatus() != wsRight) return false;
    run.progress.SetCurPos(blocksDone);
    run.progress.ProcessEvents();
    return true;
}

void sendBlock(TTransferRun& run, quint16 command, int index, int timeOut,
               const QByteArray& block) {
    QByteArray reply;
    run.send(command, index, timeOut, block, reply);
}

void checkBlockSize(int blockSize) {
    if (blockSize < 1 || blockSize > DeviceBufferSize)
        throw KelvorError(FormatText(QStringLiteral("Block size %d is outside 1 to %d"),
                                     {Value(blockSize), Value(DeviceBufferSize)}));
}

// One reply of a download appended, within the caller's limit.
void appendReply(QByteArray& stream, const QByteArray& reply, qint64 maxBytes) {
    if (qint64(stream.size()) + reply.size() > maxBytes)
        throw KelvorError(FormatText(
            QStringLiteral("The register sent more than %d bytes; the download was stopped"),
            {Value(maxBytes)}));
    stream.append(reply);
}

// Blocks 0, 1, 2 ... of a download until an empty reply. curPosOffset is what the progress
// shows past the count of blocks received. The stream is reserved once for what the limit
// allows (capped), not grown block by block.
bool receiveBlocks(TTransferRun& run, QByteArray& stream, quint16 command,
                   const QByteArray& sendData, int timeOut, qint64 maxBytes, int curPosOffset) {
    IProgress& progress = run.progress;
    stream.reserve(qsizetype(qBound<qint64>(0, maxBytes, DownloadReserveCap)));
    QByteArray reply;
    for (qint32 i = 0;; ++i) {
        run.send(command, i, timeOut, sendData, reply);
        if (progress.WorkStatus() != wsRight) return false;
        if (reply.isEmpty()) break;
        appendReply(stream, reply, maxBytes);
        run.blocksDone = i + 1;
        progress.SetDataSize(int(stream.size()));
        progress.SetCurPos(i + 1 + curPosOffset);
        progress.ProcessEvents();
    }
    // A logo's limit is far above its size: give back what the reservation left unused.
    if (stream.capacity() - stream.size() > DeviceBufferSize) stream.squeeze();
    return true;
}

// The probe; with prop, its reply is parsed into it (a reply that does not parse fails).
bool probe(TECRProp* prop) {
    IProgress& progress = *GetProgress();
    progress.SetStatus(false, CONNECTION_ECR_STRING);
    try {
        TConnector& conn = connector();
        if (!conn.Active()) conn.Open();
        QByteArray reply;
        conn.SendBuffer(EcrInfoCommand, 0, reply);
        QString error;
        if (prop && !ParseECRProp(reply, *prop, &error)) throw KelvorError(error);
        return true;
    } catch (...) {
        const QString message = ErrorText(std::current_exception());
        progress.SetStatus(true, CONNECTION_ECR_STRING + QLatin1Char(' ') + ERROR_STRING +
                                     QLatin1Char(':') + message);
        releaseLink();
        return false;
    }
}

}  // namespace

TDeviceCommands DeviceCommands(TPageOption page) {
    for (const TCommandEntry& entry : CommandTable)
        if (entry.Page == page)
            return {quint16(0xA000 + entry.Table), quint16(0x6000 + entry.Table)};
    return {};
}

qint64 DownloadByteLimit(TPageOption page, int recordLength, int recordCount) {
    if (page == poLogo) return LogoByteLimit;
    return qint64(qMax(recordLength, 1)) * qMax(recordCount, 1) + DeviceBufferSize;
}

QString LastTransferStop() {
    return lastStop;
}

void ClearLastTransferStop() {
    lastStop.clear();
    lastBlocks = {};
}

TTransferBlocks LastTransferBlocks() {
    return lastBlocks;
}

void SetTransferTimeOuts(const TTransferTimeOuts& timeOuts) {
    currentTimeOuts = timeOuts;
}

int IfThen(bool AValue, int ATrue, int AFalse) {
    return AValue ? ATrue : AFalse;
}

bool ProbeDevice() {
    return probe(nullptr);
}

bool ProbeDevice(TECRProp& AEcrProp) {
    return probe(&AEcrProp);
}

bool SendTableToDevice(const QByteArray& AStream, const QString& AStatus, quint16 ACommand,
                       int ABlockSize) {
    IProgress& progress = *GetProgress();
    return guarded(progress, AStatus, [&](TTransferRun& run) {
        checkBlockSize(ABlockSize);
        const int blocks = DivCeil(int(AStream.size()), ABlockSize);
        run.blocks = blocks;
        beginUpload(progress, AStatus, blocks, AStream.size());
        for (int i = 0; i < blocks; ++i) {
            const int timeOut =
                IfThen(i == 0, currentTimeOuts.FirstBlock, currentTimeOuts.NextBlock);
            sendBlock(run, ACommand, i, timeOut,
                      AStream.mid(qsizetype(i) * ABlockSize, ABlockSize));
            if (!blockDone(run, i + 1)) return false;
        }
        return true;
    });
}

bool ReceiveTableFromDevice(QByteArray& AStream, const QString& AStatus, quint16 ACommand,
                            int ATimeOut, qint64 AMaxBytes) {
    IProgress& progress = *GetProgress();
    AStream.clear();
    return guarded(progress, AStatus, [&](TTransferRun& run) {
        progress.SetStatus(false, AStatus);
        progress.SetDataSize(0);
        progress.SetMaximum(0);
        return receiveBlocks(run, AStream, ACommand, QByteArray(), ATimeOut, AMaxBytes, 0);
    });
}

bool SendStreamToDevice(const QByteArray& AStream, const QString& AStatus, int ABlockSize) {
    IProgress& progress = *GetProgress();
    return guarded(progress, AStatus, [&](TTransferRun& run) {
        checkBlockSize(ABlockSize);
        const QByteArray bitmap = AStream.mid(1);
        const int blocks = 1 + DivCeil(int(bitmap.size()), ABlockSize);
        run.blocks = blocks;
        beginUpload(progress, AStatus, blocks, AStream.size());
        // Block 0 is the print flag alone.
        const QByteArray flag(1, AStream.isEmpty() ? '\0' : AStream.at(0));
        const int timeOut = run.conn->DefaultWaitTimeOut();
        sendBlock(run, LogoUpLoadCommand, 0, timeOut, flag);
        run.blocksDone = 1;
        progress.SetCurPos(1);
        for (int i = 1; i < blocks; ++i) {
            sendBlock(run, LogoUpLoadCommand, i, timeOut,
                      bitmap.mid(qsizetype(i - 1) * ABlockSize, ABlockSize));
            if (!blockDone(run, i + 1)) return false;
        }
        return true;
    });
}

bool ReceiveStreamFromDevice(QByteArray& AStream, const QString& AStatus,
                             const QByteArray& ASendData, int ATimeOut, qint64 AMaxBytes) {
    IProgress& progress = *GetProgress();
    AStream.clear();
    return guarded(progress, AStatus, [&](TTransferRun& run) {
        progress.SetStatus(false, AStatus);
        progress.SetMaximum(0);
        return receiveBlocks(run, AStream, LogoDownLoadCommand, ASendData, ATimeOut, AMaxBytes, 1);
    });
}
