/*
 * FakeProgress installs itself as the global progress while it lives and records each call as a
 * text line while keeping the last value set. SetStatus honours a cancel pressed on another
 * thread, and ProcessEvents can press cancel itself once the position reaches a set point and then
 * run a test hook.
 */
#include "FakeProgress.h"

FakeProgress::FakeProgress() {
    SetProgress(this);
}

// Unregisters only if still installed, so a later FakeProgress is not removed.
FakeProgress::~FakeProgress() {
    if (GetProgress() == this) SetProgress(nullptr);
}

void FakeProgress::SetStatus(bool Error, const QString& str) {
    // A Cancel pressed meanwhile on another thread wins.
    TWorkStatus current = m_workStatus;
    // The compare-exchange retries until it either sets the new status or finds wsClose, in which
    // case nothing is recorded or stored.
    do {
        if (current == wsClose) return;
    } while (!m_workStatus.compare_exchange_weak(current, Error ? wsError : wsRight));
    record((Error ? QStringLiteral("status error: ") : QStringLiteral("status ok: ")) + str);
    status = str;
    statusIsError = Error;
}

void FakeProgress::SetMaximum(int value) {
    record(QStringLiteral("max %1").arg(value));
    maximum = value;
}

void FakeProgress::SetCurPos(int value) {
    record(QStringLiteral("pos %1").arg(value));
    curPos = value;
}

void FakeProgress::SetDataSize(int value) {
    record(QStringLiteral("size %1").arg(value));
    dataSize = value;
}

void FakeProgress::ProcessEvents() {
    record(QStringLiteral("events"));
    ++eventRuns;
    // A negative cancel point disables this; otherwise cancel is pressed once curPos reaches it,
    // before the hook runs.
    if (m_cancelAfter >= 0 && curPos >= m_cancelAfter) pressCancel();
    if (m_hook) m_hook();
}
