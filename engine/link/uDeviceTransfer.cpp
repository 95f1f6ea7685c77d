#include "uDeviceTransfer.h"

#include <exception>

#include "Connector.h"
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
constexpr qint64 BigTableRecords = 65536;
constexpr qint64 SmallTableRecords = 256;
constexpr qint64 ParameterSlack = 1024;

TTransferTimeOuts currentTimeOuts;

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

// Runs one transfer; any failure is shown in red after the status text and stops it.
template <class Body>
bool guarded(IProgress& progress, const QString& status, Body body) {
    try {
        return body();
    } catch (...) {
        const QString message = ErrorText(std::current_exception());
        progress.SetStatus(
            true, status + QLatin1Char(' ') + ERROR_STRING + QStringLiteral("\r\n") + message);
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
bool blockDone(IProgress& progress, int blocksDone) {
    if (progress.WorkStatus() != wsRight) return false;
    progress.SetCurPos(blocksDone);
    progress.ProcessEvents();
    return true;
}

void sendBlock(quint16 command, int index, int timeOut, const QByteArray& block) {
    QByteArray reply;
    connector().SendBuffer(command, index, timeOut, block.constData(), 0, int(block.size()), reply);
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
// shows past the count of blocks received.
bool receiveBlocks(IProgress& progress, QByteArray& stream, quint16 command,
                   const QByteArray& sendData, int timeOut, qint64 maxBytes, int curPosOffset) {
    QByteArray reply;
    for (qint32 i = 0;; ++i) {
        connector().SendBuffer(command, i, timeOut, sendData, reply);
        if (progress.WorkStatus() != wsRight) return false;
        if (reply.isEmpty()) return true;
        appendReply(stream, reply, maxBytes);
        progress.SetDataSize(int(stream.size()));
        progress.SetCurPos(i + 1 + curPosOffset);
        progress.ProcessEvents();
    }
}

}  // namespace

TDeviceCommands DeviceCommands(TPageOption page) {
    for (const TCommandEntry& entry : CommandTable)
        if (entry.Page == page)
            return {quint16(0xA000 + entry.Table), quint16(0x6000 + entry.Table)};
    return {};
}

qint64 DownloadByteLimit(TPageOption page, int recordLength) {
    const qint64 length = qMax(recordLength, 1);
    switch (page) {
        case poPlu:
        case poCustomer:
            return BigTableRecords * length;
        case poDepart:
        case poGroup:
            return SmallTableRecords * length;
        case poLogo:
            return LogoByteLimit;
        default:
            return length + ParameterSlack;
    }
}

void SetTransferTimeOuts(const TTransferTimeOuts& timeOuts) {
    currentTimeOuts = timeOuts;
}

int IfThen(bool AValue, int ATrue, int AFalse) {
    return AValue ? ATrue : AFalse;
}

bool ProbeDevice() {
    IProgress& progress = *GetProgress();
    progress.SetStatus(false, CONNECTION_ECR_STRING);
    try {
        TConnector& conn = connector();
        if (!conn.Active()) conn.Open();
        QByteArray reply;
        conn.SendBuffer(EcrInfoCommand, 0, reply);
        return true;
    } catch (...) {
        const QString message = ErrorText(std::current_exception());
        progress.SetStatus(true, CONNECTION_ECR_STRING + QLatin1Char(' ') + ERROR_STRING +
                                     QLatin1Char(':') + message);
        releaseLink();
        return false;
    }
}

bool SendTableToDevice(const QByteArray& AStream, const QString& AStatus, quint16 ACommand,
                       int ABlockSize) {
    IProgress& progress = *GetProgress();
    return guarded(progress, AStatus, [&] {
        checkBlockSize(ABlockSize);
        const int blocks = DivCeil(int(AStream.size()), ABlockSize);
        beginUpload(progress, AStatus, blocks, AStream.size());
        for (int i = 0; i < blocks; ++i) {
            const int timeOut =
                IfThen(i == 0, currentTimeOuts.FirstBlock, currentTimeOuts.NextBlock);
            sendBlock(ACommand, i, timeOut, AStream.mid(qsizetype(i) * ABlockSize, ABlockSize));
            if (!blockDone(progress, i + 1)) return false;
        }
        return true;
    });
}

bool ReceiveTableFromDevice(QByteArray& AStream, const QString& AStatus, quint16 ACommand,
                            int ATimeOut, qint64 AMaxBytes) {
    IProgress& progress = *GetProgress();
    AStream.clear();
    return guarded(progress, AStatus, [&] {
        progress.SetStatus(false, AStatus);
        progress.SetDataSize(0);
        progress.SetMaximum(0);
        return receiveBlocks(progress, AStream, ACommand, QByteArray(), ATimeOut, AMaxBytes, 0);
    });
}

bool SendStreamToDevice(const QByteArray& AStream, const QString& AStatus, int ABlockSize) {
    IProgress& progress = *GetProgress();
    return guarded(progress, AStatus, [&] {
        checkBlockSize(ABlockSize);
        const QByteArray bitmap = AStream.mid(1);
        const int blocks = 1 + DivCeil(int(bitmap.size()), ABlockSize);
        beginUpload(progress, AStatus, blocks, AStream.size());
        // Block 0 is the print flag alone.
        const QByteArray flag(1, AStream.isEmpty() ? '\0' : AStream.at(0));
        const int timeOut = connector().DefaultWaitTimeOut();
        sendBlock(LogoUpLoadCommand, 0, timeOut, flag);
        progress.SetCurPos(1);
        for (int i = 1; i < blocks; ++i) {
            sendBlock(LogoUpLoadCommand, i, timeOut,
                      bitmap.mid(qsizetype(i - 1) * ABlockSize, ABlockSize));
            if (!blockDone(progress, i + 1)) return false;
        }
        return true;
    });
}

bool ReceiveStreamFromDevice(QByteArray& AStream, const QString& AStatus,
                             const QByteArray& ASendData, int ATimeOut, qint64 AMaxBytes) {
    IProgress& progress = *GetProgress();
    AStream.clear();
    return guarded(progress, AStatus, [&] {
        progress.SetStatus(false, AStatus);
        progress.SetMaximum(0);
        return receiveBlocks(progress, AStream, LogoDownLoadCommand, ASendData, ATimeOut, AMaxBytes,
                             1);
    });
}
