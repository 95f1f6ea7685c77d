#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include <QByteArray>
#include <QList>
#include <QString>

#include "Connector.h"
#include "QtPrinters.h"

// A scripted stand-in for the device link. The test keeps the shared state, the connector
// owns the link; every call is recorded. Safe to use from two threads.
struct FakeLinkState {
    struct Request {
        quint16 command = 0;
        qint32 param = 0;
        int timeOut = 0;
        QByteArray data;
    };
    // The answer to one request: the reply, or a failure with the link's error text.
    struct Answer {
        bool ok = true;
        QByteArray reply;
        QString error;    // "E<code>\t<text>"
        int length = -1;  // the count reported back; -1: the reply's size
    };
    using Responder = std::function<Answer(const Request&)>;

    mutable std::mutex lock;
    int openResult = 1;
    int closeResult = 1;
    QString openError = QStringLiteral("E3\tConnection refused");
    QString closeError = QStringLiteral("E8\tClose failed");
    // Runs inside Open with the cancel callback (e.g. to wait until it says give up).
    std::function<void(const TCheckUserCancelCallBack&)> openHook;
    Responder responder;  // none: every request gets an empty reply
    // A responder giving the replies in order, one per request, then empty replies.
    static Responder Replies(QList<QByteArray> replies);

    TCheckUserCancelCallBack cancel;  // what the link was opened with (a responder may ask it)
    int opens = 0;
    int closes = 0;
    TConnMode lastMode = cmSerial;
    QString lastConnText;
    QList<Request> requests;
    QString lastError;

    QList<Request> requestsCopy() const;
    int openCount() const;
    int closeCount() const;
};

class FakeDeviceLink : public IDeviceLink {
public:
    explicit FakeDeviceLink(std::shared_ptr<FakeLinkState> state) : m_state(std::move(state)) {}

    int Open(TConnMode mode, const QString& connText, TCheckUserCancelCallBack cancel) override;
    int SendBuffer(quint16 command, qint32 param, int timeOut, const char* data, int count,
                   char* reply, int replyCapacity) override;
    int Close() override;
    QString LastError() override;

private:
    std::shared_ptr<FakeLinkState> m_state;
};

// A connector over a fresh fake link.
std::unique_ptr<TConnector> MakeFakeConnector(const std::shared_ptr<FakeLinkState>& state);
// A connector over the real link to a register (a simulator) listening on 127.0.0.1:port.
std::unique_ptr<TConnector> MakeLoopbackConnector(quint16 port);
