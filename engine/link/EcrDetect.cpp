/*
 * Runs a background thread that, while checking is on, keeps the connection to a register open and
 * probes it. Each answer stores the parsed identity and each failure closes the connection; both
 * are told to the main thread through queued calls. The constructor takes a settings snapshot,
 * publishes the connector as gConnector and starts the thread. m_lockTag counts a pass in flight,
 * so SetAutoCheck(false) can wait until the connection is free for transfers. m_lock guards the
 * snapshot, identity, handlers and wake flag, and two condition variables end pauses and report
 * idleness.
 */
#include "EcrDetect.h"

#include <chrono>
#include <exception>

#include <QCoreApplication>
#include <QThread>

#include "EcrProp.h"
#include "IniConfig.h"
#include "KelvorError.h"
#include "Logger.h"
#include "uDeviceTransfer.h"

TEcrDetect* gEcrDetect = nullptr;

namespace {

// When gIniConfig is null, detection counts as active and not stopped.
class TIniDetectSettings : public IDetectSettings {
public:
    TConfigSnapshot Snapshot() override { return ConfigSnapshotFromIni(); }
    bool ManualStoped() override { return gIniConfig && gIniConfig->ManualStoped(); }
    bool AppActive() override { return !gIniConfig || gIniConfig->AppActive(); }
};

// Lets the main thread's queued events run while it waits for the detection thread.
void runPendingEvents() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) QCoreApplication::processEvents();
}

}  // namespace

std::unique_ptr<IDetectSettings> IniDetectSettings() {
    return std::make_unique<TIniDetectSettings>();
}

// Example: 29950 becomes 30050, and 30050 then stays because it exceeds the limit.
int NextDetectInterval(int interval) {
    return interval <= TEcrDetect::IntervalLimit ? interval + TEcrDetect::IntervalStep : interval;
}

TEcrDetect::TEcrDetect(std::unique_ptr<IDetectSettings> settings,
                       std::unique_ptr<TConnector> connector)
    : m_settings(settings ? std::move(settings) : IniDetectSettings()),
      m_connector(connector ? std::move(connector) : std::make_unique<TConnector>()),
      m_mainContext(std::make_unique<QObject>()) {
    m_snapshot = m_settings->Snapshot();
    m_interval = m_snapshot.CheckInterval;
    // The connector reads the snapshot under m_lock, not the settings file, so edits take effect
    // only at the next Open.
    m_connector->SetSettingsSource([this] { return currentSettings(); });
    gConnector = m_connector.get();
    // Started last so every member the thread uses is set. m_autoCheck is still false, so no probe
    // runs before Open.
    m_thread = std::thread([this] { Execute(); });
}

// The thread is joined before Close so no probe uses the connector while it closes. Only
// KelvorError from the close is caught and logged.
TEcrDetect::~TEcrDetect() {
    Terminate();
    if (m_thread.joinable()) m_thread.join();
    try {
        m_connector->Close();
    } catch (const KelvorError& e) {
        WriteLog(e.text());
    }
    if (gConnector == m_connector.get()) gConnector = nullptr;
    if (gEcrDetect == this) gEcrDetect = nullptr;
}

// The snapshot is read outside m_lock. m_wake ends a pause at once, so the first probe follows
// without waiting out the old interval.
void TEcrDetect::Open() {
    const TConfigSnapshot fresh = m_settings->Snapshot();
    {
        std::lock_guard guard(m_lock);
        m_snapshot = fresh;
    }
    SetAutoCheck(true);
    m_interval = fresh.CheckInterval;
    std::lock_guard guard(m_lock);
    m_wake = true;
    m_wakeUp.notify_all();
}

void TEcrDetect::Close() {
    // Waits for a probe in flight first, so the close never cuts a probe short.
    SetAutoCheck(false);
    m_connector->Close();
}

void TEcrDetect::Terminate() {
    std::lock_guard guard(m_lock);
    m_terminate = true;
    m_wakeUp.notify_all();
}

// Queued handlers posted by the thread need the main thread's events to run, so the wait polls
// every 50 ms and lets them through.
void TEcrDetect::WaitFor() {
    if (!m_thread.joinable()) return;
    while (!m_finished) {
        std::unique_lock lock(m_lock);
        m_idle.wait_for(lock, std::chrono::milliseconds(SwitchOffPollPeriod),
                        [this] { return m_finished.load(); });
        lock.unlock();
        runPendingEvents();
    }
    m_thread.join();
}

void TEcrDetect::SetAutoCheck(bool value) {
    // Returns at once when the value is unchanged or when switching on; only on to off waits.
    if (m_autoCheck.exchange(value) == value || value) return;
    // Storing False came first: a pass that marks itself busy from now on sees it and leaves
    // the connection alone, so only a probe already in flight is waited for.
    while (m_lockTag != 0) {
        std::unique_lock lock(m_lock);
        m_idle.wait_for(lock, std::chrono::milliseconds(SwitchOffPollPeriod),
                        [this] { return m_lockTag == 0; });
        lock.unlock();
        runPendingEvents();
    }
    // The handlers of finished probes run before the caller takes the connection, as if each
    // probe had waited for its handler.
    if (QThread::currentThread() == m_mainContext->thread())
        QCoreApplication::sendPostedEvents(m_mainContext.get());
}

TECRProp TEcrDetect::EcrProp() const {
    std::lock_guard guard(m_lock);
    return m_ecrProp;
}

void TEcrDetect::SetOnDeviceChanged(TDeviceChanged handler) {
    std::lock_guard guard(m_lock);
    m_onDeviceChanged = std::move(handler);
}

void TEcrDetect::SetOnDeviceDisConnected(TDeviceDisConencted handler) {
    std::lock_guard guard(m_lock);
    m_onDeviceDisConnected = std::move(handler);
}

TConfigSnapshot TEcrDetect::currentSettings() const {
    std::lock_guard guard(m_lock);
    return m_snapshot;
}

void TEcrDetect::Execute() {
    while (passMayRun()) {
        // Incremented before m_autoCheck is read; SetAutoCheck relies on this order.
        ++m_lockTag;
        if (m_autoCheck) probe();
        markIdle();
        // A program that is closing ends detection now, not after a pause of up to 30 s.
        if (checkUserCancel() != 0) continue;
        // pause returns false once Terminate was called, which ends the loop.
        if (!pause()) break;
    }
    // Set before notifying under the lock, so WaitFor's predicate sees it when woken.
    m_finished = true;
    std::lock_guard guard(m_lock);
    m_idle.notify_all();
}

// m_terminate is checked first, so no settings call is made once stopping.
bool TEcrDetect::passMayRun() {
    if (m_terminate) return false;
    try {
        return m_settings->AppActive() && !m_settings->ManualStoped();
    } catch (...) {
        // An unreadable settings file does not stop detection.
        WriteLog(ErrorText(std::current_exception()));
        return true;
    }
}

void TEcrDetect::probe() {
    try {
        if (!m_connector->Active()) {
            // The cancel question lets a connect give up when the program closes.
            m_connector->SetOnUserCanceld([this] { return checkUserCancel(); });
            m_connector->Open();
        }
        QByteArray reply;
        m_connector->SendBuffer(EcrInfoCommand, 0, m_probeTimeOut, QByteArray(), reply);
        TECRProp prop;
        QString error;
        // A parse failure becomes an exception so it takes the same failure path as a transfer
        // error.
        if (!ParseECRProp(reply, prop, &error)) throw KelvorError(error);
        {
            std::lock_guard guard(m_lock);
            m_ecrProp = prop;
        }
        postDeviceChanged(prop);
        // Each answered probe lengthens the pause by 100 ms.
        m_interval = NextDetectInterval(m_interval);
    } catch (...) {
        probeFailed(ErrorText(std::current_exception()));
    }
}

// Resets the interval to the configured value and reports a loss on every failed probe, even when
// the register was never seen.
void TEcrDetect::probeFailed(const QString& message) {
    m_interval = currentSettings().CheckInterval;
    try {
        m_connector->Close();
    } catch (...) {
        // The link is released and marked closed all the same; the next pass reopens it.
        WriteLog(ErrorText(std::current_exception()));
    }
    postDeviceDisConnected();
    WriteLog(message, 0);
}

// Decremented and notified under m_lock so a waiter checking its predicate under the same lock
// cannot miss it.
void TEcrDetect::markIdle() {
    std::lock_guard guard(m_lock);
    --m_lockTag;
    m_idle.notify_all();
}

// A negative interval acts as 0. Clearing m_wake means one Open ends one pause only.
bool TEcrDetect::pause() {
    std::unique_lock lock(m_lock);
    m_wakeUp.wait_for(lock, std::chrono::milliseconds(qMax(0, m_interval.load())),
                      [this] { return m_terminate || m_wake; });
    m_wake = false;
    return !m_terminate;
}

qint32 TEcrDetect::checkUserCancel() {
    if (m_terminate) return -1;
    return m_settings->AppActive() ? 0 : -1;
}

// The handler is copied under m_lock and called without it, so it may set handlers or call EcrProp
// freely. prop is captured by value.
void TEcrDetect::postDeviceChanged(const TECRProp& prop) {
    QMetaObject::invokeMethod(
        m_mainContext.get(),
        [this, prop] {
            TDeviceChanged handler;
            {
                std::lock_guard guard(m_lock);
                handler = m_onDeviceChanged;
            }
            if (handler) handler(prop);
        },
        Qt::QueuedConnection);
}

// Reads the handler the same way as the identity event.
void TEcrDetect::postDeviceDisConnected() {
    QMetaObject::invokeMethod(
        m_mainContext.get(),
        [this] {
            TDeviceDisConencted handler;
            {
                std::lock_guard guard(m_lock);
                handler = m_onDeviceDisConnected;
            }
            if (handler) handler();
        },
        Qt::QueuedConnection);
}
