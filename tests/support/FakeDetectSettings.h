#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include <QString>

#include "EcrDetect.h"

// Settings a detection test changes while the thread runs.
struct FakeSettingsState {
    std::atomic<int> checkInterval{20};
    std::atomic<bool> manualStoped{false};
    std::atomic<bool> appActive{true};
    std::atomic<int> throwOnManualStoped{0};  // that many reads fail first
    std::atomic<int> manualStopedReads{0};
    std::mutex lock;  // guards the connection fields
    TConnMode connMode = cmEthernet;
    QString host = QStringLiteral("127.0.0.1");
    int port = 6001;

    void setConnection(TConnMode mode, const QString& h, int p);
};

class FakeDetectSettings : public IDetectSettings {
public:
    explicit FakeDetectSettings(std::shared_ptr<FakeSettingsState> s) : m_s(std::move(s)) {}
    TConfigSnapshot Snapshot() override;
    bool ManualStoped() override;
    bool AppActive() override { return m_s->appActive; }

private:
    std::shared_ptr<FakeSettingsState> m_s;
};

// Lets queued events run until the condition holds; false only when the hang guard
// (testsupport::HangGuardMs) passed first.
bool PumpUntil(const std::function<bool()>& pred);
// A QCoreApplication for the queued detection events (made once per program).
void EnsureCoreApplication();
