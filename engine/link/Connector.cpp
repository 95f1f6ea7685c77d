/*
 * Puts the library device link behind TConnector and turns every link failure into a KelvorError.
 * TLibraryLink adapts the library's calls to IDeviceLink. TConnector opens it with settings from a
 * source or the ini snapshot, then sends commands with bounds checks on request and reply. Open
 * does nothing while active and Close nothing while inactive, both going by m_active. The cancel
 * callback and the settings source sit behind m_lock, and the link's cancel hook calls back into
 * the connector, so another thread may swap the callback while a link is open.
 */
#include "Connector.h"

#include <QVarLengthArray>

#include "DeviceLink.h"
#include "KelvorError.h"
#include "uUtils.h"

TConnector* gConnector = nullptr;

namespace {

// The link layer under the connector's interface.
class TLibraryLink : public IDeviceLink {
public:
    explicit TLibraryLink(std::unique_ptr<TDeviceLink> link) : m_link(std::move(link)) {}

    int Open(TConnMode mode, const QString& connText, TCheckUserCancelCallBack cancel) override {
        return m_link->DevOpen(-1, quint8(mode), connText, std::move(cancel));
    }
    int SendBuffer(quint16 command, qint32 param, int timeOut, const char* data, int count,
                   char* reply, int replyCapacity) override {
        // DevSendBuffer takes no capacity, so a buffer smaller than TDeviceLink::ReplyCapacity is
        // refused with -1 before the call.
        if (replyCapacity < TDeviceLink::ReplyCapacity) return -1;
        return m_link->DevSendBuffer(command, param, timeOut, data, 0, count, reply);
    }
    int Close() override { return m_link->DevClose(); }
    QString LastError() override {
        QVarLengthArray<char16_t, TDeviceLink::ErrorCapacity> buffer(TDeviceLink::ErrorCapacity);
        const int bytes = m_link->DevGetLastError(buffer.data());
        // The link reports bytes; halving gives UTF-16 units, clamped to the buffer: 24 bytes give
        // 12 characters.
        const int chars = qBound(0, bytes / 2, int(TDeviceLink::ErrorCapacity));
        return QString::fromUtf16(buffer.constData(), chars);
    }

private:
    std::unique_ptr<TDeviceLink> m_link;
};

}  // namespace

std::unique_ptr<IDeviceLink> CreateDeviceLink(std::unique_ptr<TDeviceLink> link) {
    // A null link gets a freshly made TDeviceLink.
    return std::make_unique<TLibraryLink>(link ? std::move(link) : std::make_unique<TDeviceLink>());
}

TConfigSnapshot ConfigSnapshotFromIni() {
    return gIniConfig ? gIniConfig->Snapshot() : TConfigSnapshot();
}

QString ConnectionText(const TConfigSnapshot& settings) {
    // RemoteHost "ecr" and port 5000 give "ecr\t5000".
    return FormatText(QStringLiteral("%s\t%d"),
                      {Value(settings.RemoteHost), Value(settings.RemotePort)});
}

namespace {
bool isBlankOrControl(QChar c) {
    // Space and every control code point up to 0x20.
    return c.unicode() <= 0x20;
}
}  // namespace

// "  E12\tNo reply\r\n" gives "No reply"; a text without a tab is kept whole after trimming.
QString ConnectorErrorText(const QString& linkText) {
    qsizetype begin = 0;
    qsizetype end = linkText.size();
    while (begin < end && isBlankOrControl(linkText.at(begin))) ++begin;
    while (end > begin && isBlankOrControl(linkText.at(end - 1))) --end;
    QString text = linkText.mid(begin, end - begin);
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0) text.remove(0, tab + 1);
    return text;
}

TConnector::TConnector(std::unique_ptr<IDeviceLink> link)
    : m_link(link ? std::move(link) : CreateDeviceLink()) {}

TConnector::~TConnector() {
    // A destructor must not throw, so a failed close is swallowed.
    try {
        Close();
    } catch (const KelvorError&) {
        // The link is released either way; nobody is left to tell.
    }
}

TCheckUserCancelCallBack TConnector::OnUserCanceld() const {
    std::lock_guard guard(m_lock);
    return m_onUserCanceld;
}

void TConnector::SetOnUserCanceld(TCheckUserCancelCallBack callback) {
    std::lock_guard guard(m_lock);
    m_onUserCanceld = std::move(callback);
}

qint32 TConnector::askUserCancel() const {
    // The copy is taken under the lock and called outside it, so the callback may itself call
    // SetOnUserCanceld without deadlocking the non-recursive mutex.
    const TCheckUserCancelCallBack callback = OnUserCanceld();
    return callback ? callback() : 0;
}

void TConnector::SetSettingsSource(SettingsSource source) {
    std::lock_guard guard(m_lock);
    m_settingsSource = std::move(source);
}

void TConnector::Open() {
    if (m_active) return;
    TConfigSnapshot settings;
    {
        std::lock_guard guard(m_lock);
        // Only reading the source holds the lock; the link's Open runs outside it.
        settings = m_settingsSource ? m_settingsSource() : ConfigSnapshotFromIni();
    }
    // The link asks through the connector, so that a callback set later (a transfer's) reaches
    // a link that is already open.
    if (m_link->Open(settings.ConnMode, ConnectionText(settings),
                     [this] { return askUserCancel(); }) == 0)
        raiseLastError();
    // Reached only when Open succeeded; a failure throws first and leaves the connector inactive.
    m_active = true;
}

void TConnector::Close() {
    if (!m_active) return;
    const bool closed = m_link->Close() != 0;
    // A link that failed to close is gone all the same: keeping it marked active would only
    // make every later use fail.
    m_active = false;
    if (!closed) raiseLastError();
}

void TConnector::SendBuffer(quint16 command, const QByteArray& data, QByteArray& reply) {
    SendBuffer(command, 0, data, reply);
}

void TConnector::SendBuffer(quint16 command, qint32 param, const QByteArray& data,
                            QByteArray& reply) {
    SendBuffer(command, param, m_defaultWaitTimeOut, data, reply);
}

void TConnector::SendBuffer(quint16 command, qint32 param, int timeOut, const QByteArray& data,
                            QByteArray& reply) {
    SendBuffer(command, param, timeOut, data.constData(), 0,
               int(qMin<qsizetype>(data.size(), INT_MAX)), reply);
}

void TConnector::SendBuffer(quint16 command, qint32 param, QByteArray& reply) {
    SendBuffer(command, param, m_defaultWaitTimeOut, nullptr, 0, 0, reply);
}

void TConnector::SendBuffer(quint16 command, qint32 param, int timeOut, const char* data,
                            int /*reserved*/, int count, QByteArray& reply) {
    // Refuses a negative count, more than 1024 bytes, or a count without data before anything is
    // sent, leaving reply empty.
    if (count < 0 || count > DeviceBufferSize || (count > 0 && !data)) {
        reply.clear();
        throw KelvorError(
            FormatText(QStringLiteral("Cannot send %d bytes in one command (at most %d)"),
                       {Value(count), Value(DeviceBufferSize)}));
    }
    // The link writes into the full 1024-byte buffer, which is then cut to the length it reports.
    reply.resize(DeviceBufferSize);
    const int got =
        m_link->SendBuffer(command, param, timeOut, data, count, reply.data(), DeviceBufferSize);
    if (got < 0) {
        reply.clear();
        raiseLastError();
    }
    // A reported length beyond the buffer is refused rather than cut, since the bytes past the
    // buffer were never received.
    if (got > DeviceBufferSize) {
        reply.clear();
        throw KelvorError(FormatText(QStringLiteral("Reply of %d bytes is longer than %d bytes"),
                                     {Value(got), Value(DeviceBufferSize)}));
    }
    reply.truncate(got);
}

QString TConnector::LastErrorText() {
    return ConnectorErrorText(m_link->LastError());
}

void TConnector::raiseLastError() {
    throw KelvorError(LastErrorText());
}
