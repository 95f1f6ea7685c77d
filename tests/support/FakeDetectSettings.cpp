/*
 * Settings fakes and event helpers for detection tests. FakeDetectSettings reads a
 * FakeSettingsState it shares with the test, so the test can change settings while the detection
 * thread reads them. The connection mode, host and port are written and read together under the
 * state's mutex; the other settings are atomics read one at a time.
 */
#include "FakeDetectSettings.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "TestSupport.h"

void FakeSettingsState::setConnection(TConnMode mode, const QString& h, int p) {
    std::lock_guard guard(lock);
    connMode = mode;
    host = h;
    port = p;
}

// Holding the lock makes mode, host and port come from the same setConnection call.
TConfigSnapshot FakeDetectSettings::Snapshot() {
    TConfigSnapshot snap;
    std::lock_guard guard(m_s->lock);
    snap.ConnMode = m_s->connMode;
    snap.RemoteHost = m_s->host;
    snap.RemotePort = m_s->port;
    snap.CheckInterval = m_s->checkInterval;
    return snap;
}

// Each read is counted. While throwOnManualStoped is positive a read throws and lowers it by one,
// so with 2 the first two reads fail and the third returns the flag.
bool FakeDetectSettings::ManualStoped() {
    ++m_s->manualStopedReads;
    if (m_s->throwOnManualStoped > 0) {
        --m_s->throwOnManualStoped;
        throw std::runtime_error("settings file unreadable");
    }
    return m_s->manualStoped;
}

// The condition is checked before each round of pumping, so one that already holds returns true at
// once; rounds are 2 ms apart.
bool PumpUntil(const std::function<bool()>& pred) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > testsupport::HangGuardMs) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// argc and argv are static because QCoreApplication keeps references to them for its whole life;
// the app is made only when none exists yet.
void EnsureCoreApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "kelvor-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}
