#pragma once

#include <memory>
#include <optional>

#include <QString>

#include "ccsType.h"

class QObject;
class QWidget;

// The main window runs one command at a time. While one runs (a transfer lets the window's
// events run for minutes), every other command and closing the window are refused, and the
// detection reports that arrive are held: the command owns the transfer buttons meanwhile.
// When it ends, the held reports are applied in their effect and the buttons follow the last
// one. Main thread only.
class TBusyState {
public:
    bool Busy() const { return m_busy; }
    // The object name and the caption of the command running (empty when idle).
    QString Name() const { return m_name; }
    QString Caption() const { return m_caption; }
    // What the operator is told when another command, or Close, is refused.
    QString RefusalText() const;

    // A detection report: held while busy (true); when idle false, and the caller applies it.
    bool HoldDeviceChanged(const TECRProp& prop);
    bool HoldDisConnected();

    // The effect of the reports held, in their order: the identity of the last answered
    // probe, and the state the last report left (true: answered).
    struct THeldReports {
        std::optional<TECRProp> LastChanged;
        std::optional<bool> Connected;
    };
    // Gives the held reports back and forgets them.
    THeldReports TakeHeld();

private:
    friend class TBusy;
    bool m_busy = false;
    QString m_name;
    QString m_caption;
    THeldReports m_held;
};

// Marks the state busy for its lifetime (one command). Meanwhile the operator's mouse and
// keys are dropped on the guarded area (the window's tree and pages), so that no page is
// switched or edited under a command that lets events run; other windows (the progress
// window with its Cancel, dialogs) take them as usual.
class TBusy {
public:
    TBusy(TBusyState& state, const QString& name, const QString& caption, QWidget* guarded);
    ~TBusy();
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    TBusyState& m_state;
    std::unique_ptr<QObject> m_inputGuard;
};
