#pragma once

#include <QString>

#include "ccsType.h"

// What the transfer routines and the pack loops need of the progress window. The window
// implements it; tests use a recording fake.
class IProgress {
public:
    virtual ~IProgress() = default;

    // A normal status resets the work status to wsRight, an error status sets wsError; both
    // are ignored once the user has cancelled (wsClose).
    virtual void SetStatus(bool Error, const QString& str) = 0;
    // Number of blocks, 0 while not known.
    virtual void SetMaximum(int value) = 0;
    virtual void SetCurPos(int value) = 0;
    // Bytes of the transfer.
    virtual void SetDataSize(int value) = 0;
    // Also asked by the link while a transfer's block waits for its reply, on the thread that
    // runs the transfer, while Cancel may be pressed on another: keep it safe to read from
    // any thread (an atomic).
    virtual TWorkStatus WorkStatus() const = 0;
    // Lets pending events run, so that Cancel is seen during a long loop.
    virtual void ProcessEvents() = 0;
};

// The progress in use (the window sets itself here). Without one, GetProgress returns a
// silent stand-in that only keeps the work status.
void SetProgress(IProgress* progress);
IProgress* GetProgress();
