#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <QObject>
#include <QString>

#include "Connector.h"
#include "ccsType.h"

// What detection reads of the settings. Snapshot runs on the main thread (creation and Open),
// so the thread works on a consistent copy while a dialog edits the settings; the two flags
// are read at every pass on the detection thread.
class IDetectSettings {
public:
    virtual ~IDetectSettings() = default;
    virtual TConfigSnapshot Snapshot() = 0;
    virtual bool ManualStoped() = 0;
    virtual bool AppActive() = 0;
};
// Over gIniConfig (defaults, active and not stopped, when there is none).
std::unique_ptr<IDetectSettings> IniDetectSettings();

// The pause after an answered probe: 100 ms longer while it is at most 30 s.
int NextDetectInterval(int interval);

// The background watch for a register: at the configured pace it opens the connection when
// needed, sends the probe and reports the register's identity or its loss on the main thread.
// Transfers share its connection: switching AutoCheck off waits until no probe is in flight,
// and none starts until it is switched on again.
class TEcrDetect {
public:
    using TDeviceChanged = std::function<void(const TECRProp& AEcrProp)>;
    using TDeviceDisConencted = std::function<void()>;

    static constexpr int ProbeTimeOut = 500;        // ms
    static constexpr int IntervalStep = 100;        // ms
    static constexpr int IntervalLimit = 30000;     // ms
    static constexpr int SwitchOffPollPeriod = 50;  // ms

    // Created on the main thread (events are delivered to the thread that creates it) and
    // running at once, with checking off. Creates the connection and publishes it as
    // gConnector for the transfers. Without settings gIniConfig is read; without a connector
    // one over the program's link is made.
    explicit TEcrDetect(std::unique_ptr<IDetectSettings> settings = nullptr,
                        std::unique_ptr<TConnector> connector = nullptr);
    // Stops the thread and joins it before freeing the connection; gConnector becomes empty.
    ~TEcrDetect();
    TEcrDetect(const TEcrDetect&) = delete;
    TEcrDetect& operator=(const TEcrDetect&) = delete;

    // Checking on at the configured pace, with fresh settings; wakes a thread in a pause.
    void Open();
    // Checking off (waiting for a probe in flight), then the connection closed; an error of
    // the close reaches the caller.
    void Close();
    // Asks the thread to stop: ends a pause at once and makes the link give up a connect.
    void Terminate();
    // Waits for the thread to end, letting the main thread's events run meanwhile.
    void WaitFor();

    bool AutoCheck() const { return m_autoCheck; }
    // Off returns only once no probe is in flight; it polls every 50 ms and lets events run.
    void SetAutoCheck(bool value);

    TECRProp EcrProp() const;
    void SetOnDeviceChanged(TDeviceChanged handler);
    void SetOnDeviceDisConnected(TDeviceDisConencted handler);
    // Kept for the main window; the thread does not use it.
    QObject* MainWindow() const { return m_mainWindow; }
    void SetMainWindow(QObject* window) { m_mainWindow = window; }

    TConnector* Connector() const { return m_connector.get(); }
    int Interval() const { return m_interval; }
    int BusyCount() const { return m_lockTag; }
    bool Finished() const { return m_finished; }
    // The probe's reply wait (tests shorten it).
    void SetProbeTimeOut(int ms) { m_probeTimeOut = ms; }

private:
    void Execute();
    bool passMayRun();
    void probe();
    void probeFailed(const QString& message);
    bool pause();
    void markIdle();
    // The link's cancel question: -1 (give up) once the program is closing or the thread is
    // told to stop, else 0.
    qint32 checkUserCancel();
    TConfigSnapshot currentSettings() const;
    void postDeviceChanged(const TECRProp& prop);
    void postDeviceDisConnected();

    std::unique_ptr<IDetectSettings> m_settings;
    std::unique_ptr<TConnector> m_connector;
    std::unique_ptr<QObject> m_mainContext;  // lives on the main thread; events go through it

    mutable std::mutex m_lock;
    std::condition_variable m_wakeUp;  // pause between passes
    std::condition_variable m_idle;    // busy count back to 0
    TConfigSnapshot m_snapshot;
    TECRProp m_ecrProp;
    TDeviceChanged m_onDeviceChanged;
    TDeviceDisConencted m_onDeviceDisConnected;
    bool m_wake = false;

    std::atomic<bool> m_terminate{false};
    std::atomic<bool> m_autoCheck{false};
    std::atomic<int> m_lockTag{0};
    std::atomic<int> m_interval{0};
    std::atomic<int> m_probeTimeOut{ProbeTimeOut};
    std::atomic<bool> m_finished{false};
    QObject* m_mainWindow = nullptr;
    std::thread m_thread;
};

extern TEcrDetect* gEcrDetect;
