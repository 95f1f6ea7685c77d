/*
 * Carries one command at a time to a register over a serial, TCP or HID transport and waits for
 * the reply that answers it. DevOpen picks and opens the transport by mode and keeps the cancel
 * callback. DevSendBuffer builds a request frame with the next sequence number. exchange then
 * discards stale input and writes the frame, and awaitReply feeds read bytes to the frame reader
 * until takeMatchingReply finds the reply. Every public call holds m_lock, so the private helpers
 * always run under it. Failures are kept as "E<code>\t<text>" by fail and read back through
 * DevGetLastError or lastError.
 */
#include "DeviceLink.h"

#include <chrono>
#include <cstring>

#include "LinkHid.h"
#include "LinkSerial.h"
#include "LinkTcp.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait for a reply asks the cancel callback: Cancel ends a wait well within 100 ms.
constexpr int kReplyCancelPollMs = 50;
constexpr quint8 kModeSerial = 0;
constexpr quint8 kModeTcp = 1;
constexpr quint8 kModeHid = 2;

// Rounds up, so 0.3 ms left counts as 1 ms rather than 0. A passed deadline gives 0, and the
// result is capped at 1<<30 to fit an int.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(qMin<qint64>(left, 1 << 30)) : 0;
}

// A reply counts only when sequence, command and parameter all equal the request's. The quint8
// sequence wraps after 256 sends, so command and parameter help tell a stale reply from the
// current one.
bool matches(const linkframe::TLinkFrame& reply, const linkframe::TLinkFrame& request) {
    return reply.kind == linkframe::fkReply && reply.sequence == request.sequence &&
           reply.command == request.command && reply.parameter == request.parameter;
}

// Prefers the register's own text carried in the data. When that is blank, the command is shown as
// four hex digits, e.g. 26 becomes "0x001a", together with the status.
QString refusalText(const linkframe::TLinkFrame& reply) {
    const QString text = QString::fromUtf8(reply.data).trimmed();
    if (!text.isEmpty()) return text;
    return QStringLiteral("The register refused command 0x%1 (status %2)")
        .arg(reply.command, 4, 16, QLatin1Char('0'))
        .arg(reply.timeoutOrStatus);
}

}  // namespace

QString LinkErrorText(int code, const QString& text) {
    return QStringLiteral("E%1\t%2").arg(code).arg(text);
}

TDeviceLink::TDeviceLink() = default;

// DevClose takes m_lock itself, so no other call may still hold it here.
TDeviceLink::~TDeviceLink() {
    DevClose();
}

// Any open link is closed first, so a failed open leaves the link closed. The cancel callback is
// stored before opening because the TCP connect asks it.
int TDeviceLink::DevOpen(qint32 /*reserved*/, quint8 mode, const QString& connection,
                         CancelCallback cancel) {
    std::lock_guard<std::mutex> guard(m_lock);
    closeLocked();
    m_cancel = std::move(cancel);
    TLinkFailure failure;
    if (!openByMode(mode, connection, &failure)) {
        fail(failure);
        return 0;
    }
    return 1;
}

// Each branch parses the connection text first, and a parse failure returns with the parser's
// failure. The result is whether m_transport was set, so an opener returning null also fails.
bool TDeviceLink::openByMode(quint8 mode, const QString& connection, TLinkFailure* failure) {
    if (mode == kModeTcp) {
        QString address;
        quint16 port = 0;
        if (!ParseTcpConnection(connection, &address, &port, failure)) return false;
        // The lambda runs inside this call while m_lock is held. cancelled() takes no lock, so
        // asking it here cannot deadlock.
        m_transport = OpenTcpLink(
            address, port, [this] { return cancelled() ? 1 : 0; }, failure);
    } else if (mode == kModeSerial) {
        QString device;
        int baud = 0;
        if (!ParseSerialConnection(connection, &device, &baud, failure)) return false;
        m_transport = OpenSerialLink(device, baud, failure);
    } else if (mode == kModeHid) {
        quint16 product = 0, vendor = 0;
        if (!ParseHidConnection(connection, &product, &vendor, failure)) return false;
        // An opener set with setHidOpener replaces hidraw, which lets tests supply a socket pair.
        std::unique_ptr<IReportChannel> channel = m_hidOpener
                                                      ? m_hidOpener(product, vendor, failure)
                                                      : OpenHidrawChannel(product, vendor, failure);
        if (channel) m_transport = MakeHidTransport(std::move(channel));
    } else {
        *failure = {leBadMode, QStringLiteral("Unknown connection mode %1").arg(mode)};
        return false;
    }
    return m_transport != nullptr;
}

// Same as DevOpen but over a ready transport. A null transport gives 0 without setting an error
// text.
int TDeviceLink::openTransport(std::unique_ptr<ILinkTransport> transport, CancelCallback cancel) {
    std::lock_guard<std::mutex> guard(m_lock);
    closeLocked();
    m_cancel = std::move(cancel);
    m_transport = std::move(transport);
    return m_transport ? 1 : 0;
}

int TDeviceLink::DevSendBuffer(quint16 command, qint32 parameter, qint32 timeoutMs,
                               const void* data, qint32 /*reserved*/, qint32 length, void* reply) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_transport) {
        fail({leNotOpen, QStringLiteral("The link is not open")});
        return -1;
    }
    // Length must lie in 0..MaxData, data may be null only for length 0, and reply is always
    // required.
    if (length < 0 || length > linkframe::MaxData || (length > 0 && !data) || !reply) {
        fail({leBadRequest, QStringLiteral("Cannot send %1 bytes (at most %2)")
                                .arg(length)
                                .arg(linkframe::MaxData)});
        return -1;
    }
    // A negative time-out acts as 0.
    const int waitMs = qMax(timeoutMs, 0);
    linkframe::TLinkFrame request;
    request.kind = linkframe::fkRequest;
    // Pre-increment, so the first request carries 1 and 255 wraps to 0.
    request.sequence = ++m_sequence;
    request.command = command;
    request.parameter = parameter;
    // The frame's field holds 16 bits, so 70000 ms is sent as 65535 while the local wait still
    // lasts 70000 ms.
    request.timeoutOrStatus = static_cast<quint16>(qMin(waitMs, 65535));
    request.data = QByteArray(static_cast<const char*>(data), length);
    QByteArray answer;
    TLinkFailure failure;
    if (!exchange(request, waitMs, &answer, &failure)) {
        fail(failure);
        return -1;
    }
    // The frame reader never hands out more than MaxData bytes; the check keeps it so.
    if (answer.size() > ReplyCapacity) {
        fail({leBadRequest, QStringLiteral("Reply of %1 bytes is too long").arg(answer.size())});
        return -1;
    }
    // An empty reply copies nothing and returns 0, which is still a success.
    if (!answer.isEmpty()) std::memcpy(reply, answer.constData(), size_t(answer.size()));
    return int(answer.size());
}

// The order matters: clearing the reader and the transport's input before writing keeps bytes of
// an earlier, timed-out exchange from being taken. A late reply that arrives after the write is
// still skipped by matches.
bool TDeviceLink::exchange(const linkframe::TLinkFrame& request, int timeoutMs, QByteArray* reply,
                           TLinkFailure* failure) {
    QByteArray bytes;
    linkframe::EncodeFrame(request, &bytes);
    // Anything that arrived before this request belongs to an earlier one.
    m_reader.clear();
    m_transport->discardInput();
    if (!m_transport->writeAll(bytes, failure)) return false;
    return awaitReply(request, timeoutMs, reply, failure);
}

// Reads until the matching reply is whole. A frame still short of bytes at the front of what
// came gives way to a complete frame behind it only once the line has been quiet for the
// transport's interval since the last byte (or the time-out is over), never while bytes keep
// coming; the waits stay short enough for Cancel either way.
bool TDeviceLink::awaitReply(const linkframe::TLinkFrame& request, int timeoutMs, QByteArray* reply,
                             TLinkFailure* failure) {
    // The deadline is fixed once, so reads that return bytes never extend the overall time-out.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto quietInterval = std::chrono::milliseconds(m_transport->quietIntervalMs());
    // Starting at now makes the quiet interval count from the start of the wait when no byte has
    // come yet.
    Clock::time_point lastByte = Clock::now();
    // Set once the reader has been told of a silence, so lineQuiet is sent once per silence. It is
    // reset whenever new bytes arrive.
    bool quietTold = false;
    QByteArray chunk;
    for (;;) {
        // Checked first on every turn, so a reply already whole is taken even when the deadline
        // has just passed.
        const TReplyState state = takeMatchingReply(request, reply, failure);
        if (state != TReplyState::Waiting) return state == TReplyState::Taken;
        const Clock::time_point now = Clock::now();
        const bool stalled = !quietTold && m_reader.pending() > 0;
        // Example: quiet interval 20 ms, last byte at t=100 ms. At t=120 the reader is told the
        // line is quiet, and the loop rescans for a complete frame behind the short one.
        if (stalled && (now - lastByte >= quietInterval || now >= deadline)) {
            m_reader.lineQuiet();
            quietTold = true;
            // Skips the read so that frames freed by lineQuiet are looked at at once.
            continue;
        }
        if (now >= deadline) {
            *failure = {leTimeout, QStringLiteral("No reply within %1 ms").arg(timeoutMs)};
            return false;
        }
        if (cancelled()) {
            *failure = {leCancelled, QStringLiteral("Cancelled while waiting for a reply")};
            return false;
        }
        // Example: with 30 ms left the read waits 30 ms; with 400 ms left it waits 50 ms, so
        // cancel is asked again soon.
        int waitMs = qMin(remainingMs(deadline), kReplyCancelPollMs);
        // While stalled, the read wakes when the quiet interval ends, e.g. 7 ms away gives 7. At
        // least 1 ms keeps a due interval from polling with 0.
        if (stalled) waitMs = qMin(waitMs, qMax(remainingMs(lastByte + quietInterval), 1));
        chunk.clear();
        if (!m_transport->readSome(&chunk, waitMs, failure)) return false;
        // An empty chunk means waitMs passed quietly, and the loop rechecks deadline and cancel.
        if (chunk.isEmpty()) continue;
        lastByte = Clock::now();
        quietTold = false;
        m_reader.append(chunk);
    }
}

// Hands out what the reader has whole; late replies to earlier requests are passed over.
TDeviceLink::TReplyState TDeviceLink::takeMatchingReply(const linkframe::TLinkFrame& request,
                                                        QByteArray* reply, TLinkFailure* failure) {
    // next consumes each frame, so non-matching ones are dropped for good. A matching frame with a
    // non-zero status is a refusal and carries its text.
    linkframe::TLinkFrame frame;
    while (m_reader.next(&frame)) {
        if (!matches(frame, request)) continue;
        if (frame.timeoutOrStatus != 0) {
            *failure = {leRefused, refusalText(frame)};
            return TReplyState::Refused;
        }
        *reply = frame.data;
        return TReplyState::Taken;
    }
    return TReplyState::Waiting;
}

int TDeviceLink::DevClose() {
    std::lock_guard<std::mutex> guard(m_lock);
    closeLocked();
    return 1;
}

// Caller holds m_lock. Clearing the reader keeps a partial frame from carrying over to the next
// link.
void TDeviceLink::closeLocked() {
    m_transport.reset();
    m_reader.clear();
}

// Copies at most ErrorCapacity characters, without terminator. With a null buffer it still returns
// the length, e.g. a 10-character text gives 20.
int TDeviceLink::DevGetLastError(char16_t* buffer) const {
    std::lock_guard<std::mutex> guard(m_lock);
    const qsizetype count = qMin<qsizetype>(m_lastError.size(), ErrorCapacity);
    if (buffer && count > 0) std::memcpy(buffer, m_lastError.utf16(), size_t(count) * 2);
    return int(count * 2);
}

QString TDeviceLink::lastError() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastError;
}

bool TDeviceLink::isOpen() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_transport != nullptr;
}

void TDeviceLink::setHidOpener(HidOpener opener) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_hidOpener = std::move(opener);
}

// Takes no lock, since it is called while m_lock is held. An empty callback never cancels.
bool TDeviceLink::cancelled() const {
    return m_cancel && m_cancel() != 0;
}

// Overwritten on each failure; a success leaves the previous text in place.
void TDeviceLink::fail(const TLinkFailure& failure) {
    m_lastError = LinkErrorText(failure.code, failure.text);
}
