/*
 * A scripted FakeDeviceLink implements IDeviceLink over a FakeLinkState the test shares with it.
 * Open, SendBuffer and Close each record the call under the state's lock and answer with the
 * results the test set. The open hook and the responder are copied out under the lock and run
 * without it, so they may block or read the state. Two factories build a TConnector over this fake
 * link or over the real link to a loopback port.
 */
#include "FakeDeviceLink.h"

#include <cstring>

#include "DeviceLink.h"
#include "IniConfig.h"

// The position lives in a shared int, so copies of the responder advance together; requests past
// the list get an empty reply.
FakeLinkState::Responder FakeLinkState::Replies(QList<QByteArray> replies) {
    auto next = std::make_shared<int>(0);
    return [replies = std::move(replies), next](const Request&) {
        const int n = (*next)++;
        return Answer{true, n < replies.size() ? replies[n] : QByteArray(), {}, -1};
    };
}

QList<FakeLinkState::Request> FakeLinkState::requestsCopy() const {
    std::lock_guard guard(lock);
    return requests;
}

int FakeLinkState::openCount() const {
    std::lock_guard guard(lock);
    return opens;
}

int FakeLinkState::closeCount() const {
    std::lock_guard guard(lock);
    return closes;
}

// The hook runs outside the lock so it can wait on the cancel callback without blocking other
// calls. A result of 0 means failure and sets lastError to openError.
int FakeDeviceLink::Open(TConnMode mode, const QString& connText, TCheckUserCancelCallBack cancel) {
    std::function<void(const TCheckUserCancelCallBack&)> hook;
    {
        std::lock_guard guard(m_state->lock);
        ++m_state->opens;
        m_state->lastMode = mode;
        m_state->lastConnText = connText;
        m_state->cancel = cancel;
        hook = m_state->openHook;
    }
    if (hook) hook(cancel);
    std::lock_guard guard(m_state->lock);
    if (m_state->openResult == 0) m_state->lastError = m_state->openError;
    return m_state->openResult;
}

int FakeDeviceLink::SendBuffer(quint16 command, qint32 param, int timeOut, const char* data,
                               int count, char* reply, int replyCapacity) {
    // The request is recorded before it is answered, so it shows even when the answer is a
    // failure.
    FakeLinkState::Request request{command, param, timeOut, QByteArray(data, count)};
    FakeLinkState::Responder responder;
    {
        std::lock_guard guard(m_state->lock);
        m_state->requests.append(request);
        responder = m_state->responder;
    }
    // With no responder the default Answer is ok with an empty reply.
    const FakeLinkState::Answer answer = responder ? responder(request) : FakeLinkState::Answer();
    if (!answer.ok) {
        std::lock_guard guard(m_state->lock);
        m_state->lastError = answer.error;
        return -1;
    }
    // At most replyCapacity bytes are copied, but the returned count is the full reply size unless
    // length overrides it; a 10-byte reply into 4 bytes copies 4 and returns 10.
    const int n = int(qMin<qsizetype>(answer.reply.size(), replyCapacity));
    if (n > 0) std::memcpy(reply, answer.reply.constData(), size_t(n));
    return answer.length >= 0 ? answer.length : int(answer.reply.size());
}

// As in Open, a result of 0 is a failure and sets lastError to closeError.
int FakeDeviceLink::Close() {
    std::lock_guard guard(m_state->lock);
    ++m_state->closes;
    if (m_state->closeResult == 0) m_state->lastError = m_state->closeError;
    return m_state->closeResult;
}

QString FakeDeviceLink::LastError() {
    std::lock_guard guard(m_state->lock);
    return m_state->lastError;
}

std::unique_ptr<TConnector> MakeFakeConnector(const std::shared_ptr<FakeLinkState>& state) {
    return std::make_unique<TConnector>(std::make_unique<FakeDeviceLink>(state));
}

std::unique_ptr<TConnector> MakeLoopbackConnector(quint16 port) {
    TConfigSnapshot settings;
    settings.ConnMode = cmEthernet;
    settings.RemoteHost = QStringLiteral("127.0.0.1");
    settings.RemotePort = port;
    auto conn = std::make_unique<TConnector>(CreateDeviceLink(std::make_unique<TDeviceLink>()));
    conn->SetSettingsSource([settings] { return settings; });
    return conn;
}
