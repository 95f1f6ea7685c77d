#pragma once

#include <atomic>
#include <functional>

#include <QString>
#include <QStringList>

#include "IProgress.h"
#include "QtPrinters.h"

// A progress that records every call as a line ("status ok: ...", "max 3", "pos 1",
// "size 1054", "events") and can press Cancel once the current position reaches a count, or
// from any thread.
class FakeProgress : public IProgress {
public:
    // Installs itself as the progress in use for its lifetime.
    FakeProgress();
    ~FakeProgress() override;

    void SetStatus(bool Error, const QString& str) override;
    void SetMaximum(int value) override;
    void SetCurPos(int value) override;
    void SetDataSize(int value) override;
    TWorkStatus WorkStatus() const override {
        ++workStatusReads;
        return m_workStatus;
    }
    // Where a real window would handle a click on Cancel.
    void ProcessEvents() override;

    // Cancel is pressed at the first ProcessEvents after CurPos reached `blocks`.
    void cancelAfter(int blocks) { m_cancelAfter = blocks; }
    void pressCancel() { m_workStatus = wsClose; }
    // Runs at every ProcessEvents (a test's own events).
    void onEvents(std::function<void()> hook) { m_hook = std::move(hook); }

    QStringList calls;
    QString status;  // last status shown
    bool statusIsError = false;
    int maximum = -1;
    int curPos = -1;
    int dataSize = -1;
    int eventRuns = 0;
    // How often the work asked whether to go on (a transfer's link asks between its polls).
    mutable std::atomic<int> workStatusReads{0};

private:
    void record(const QString& line) { calls.append(line); }

    // Cancel may be pressed from another thread while a transfer waits for a reply.
    std::atomic<TWorkStatus> m_workStatus{wsRight};
    int m_cancelAfter = -1;
    std::function<void()> m_hook;
};
