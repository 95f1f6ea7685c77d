#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include <QByteArray>
#include <QString>

#include "IniConfig.h"
#include "ccsType.h"

// Asked by the link while it waits (connect, reply): 0 means go on, any other value give up.
using TCheckUserCancelCallBack = std::function<qint32()>;

// Largest data of one request and of one reply.
inline constexpr int DeviceBufferSize = 1024;

// The four calls of the device link. The connector talks to the real link through this, so
// that tests can put a fake in its place.
class IDeviceLink {
public:
    virtual ~IDeviceLink() = default;
    // Non-zero on success.
    virtual int Open(TConnMode mode, const QString& connText, TCheckUserCancelCallBack cancel) = 0;
    // Places the reply (at most `replyCapacity` bytes) in `reply`; returns its length, or a
    // negative value on failure.
    virtual int SendBuffer(quint16 command, qint32 param, int timeOut, const char* data, int count,
                           char* reply, int replyCapacity) = 0;
    // Non-zero on success; the link is released either way.
    virtual int Close() = 0;
    // "E<code>\t<text>" as the link words it.
    virtual QString LastError() = 0;
};

class TDeviceLink;
// The program's link layer behind the connector; a link set up beforehand (tests give it a
// fake HID channel) or a fresh one.
std::unique_ptr<IDeviceLink> CreateDeviceLink(std::unique_ptr<TDeviceLink> link = nullptr);

// The settings of gIniConfig (the defaults when there is none), as one consistent copy.
TConfigSnapshot ConfigSnapshotFromIni();
// "host\tport", as the link expects it.
QString ConnectionText(const TConfigSnapshot& settings);
// The operator's part of a link error text: trimmed, and whatever follows the first tab.
QString ConnectorErrorText(const QString& linkText);

// The one door to a register: opens and closes the link, sends one command and returns its
// reply. Every failure is thrown as a KelvorError carrying the link's own text. No lock: the
// detection thread and the transfers take turns (see TEcrDetect::SetAutoCheck).
class TConnector {
public:
    using SettingsSource = std::function<TConfigSnapshot()>;

    // Without a link the program's own link layer is used.
    explicit TConnector(std::unique_ptr<IDeviceLink> link = nullptr);
    ~TConnector();
    TConnector(const TConnector&) = delete;
    TConnector& operator=(const TConnector&) = delete;

    void Open();
    // Releases the link and marks it inactive whatever the link says; throws afterwards when
    // the link reported a failure.
    void Close();
    bool Active() const { return m_active; }

    int DefaultWaitTimeOut() const { return m_defaultWaitTimeOut; }
    void SetDefaultWaitTimeOut(int ms) { m_defaultWaitTimeOut = ms; }

    // Asked by the link whenever it polls while connecting or waiting for a reply; a new
    // callback reaches a link that is already open. Any thread may set it.
    TCheckUserCancelCallBack OnUserCanceld() const;
    void SetOnUserCanceld(TCheckUserCancelCallBack callback);

    // Where Open takes the connection settings from (default: ConfigSnapshotFromIni).
    void SetSettingsSource(SettingsSource source);

    void SendBuffer(quint16 command, const QByteArray& data, QByteArray& reply);
    void SendBuffer(quint16 command, qint32 param, const QByteArray& data, QByteArray& reply);
    void SendBuffer(quint16 command, qint32 param, int timeOut, const QByteArray& data,
                    QByteArray& reply);
    void SendBuffer(quint16 command, qint32 param, int timeOut, const char* data, int reserved,
                    int count, QByteArray& reply);
    void SendBuffer(quint16 command, qint32 param, QByteArray& reply);

    // The link's last error as the operator sees it.
    QString LastErrorText();

private:
    [[noreturn]] void raiseLastError();
    qint32 askUserCancel() const;

    std::unique_ptr<IDeviceLink> m_link;
    std::atomic<bool> m_active{false};
    std::atomic<int> m_defaultWaitTimeOut{5000};
    mutable std::mutex m_lock;  // guards the callback and the settings source
    TCheckUserCancelCallBack m_onUserCanceld;
    SettingsSource m_settingsSource;
};

extern TConnector* gConnector;
