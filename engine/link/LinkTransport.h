#pragma once

#include <functional>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What every transport of the device link shares: the failure it reports and the byte or
// report channel it offers to the frames above it.

// Error codes of the link; texts have the form "E<code>\t<text>" (see LinkErrorText).
enum TLinkErrorCode {
    leNone = 0,
    leBadMode = 1,        // connection mode not 0, 1 or 2
    leBadConnection = 2,  // connection text does not parse (address, port, device, baud, ids)
    leOpenFailed = 3,     // the system refused the open or connect
    leCancelled = 4,      // the cancel callback asked to give up
    lePermission = 5,     // no permission on the device (dialout group, udev rule)
    leNotOpen = 6,        // send without an open link
    leTimeout = 7,        // no (complete, matching) reply within the time-out
    leWriteFailed = 8,
    leLinkLost = 9,    // the peer closed the link or the device went away
    leRefused = 10,    // the register answered with a non-zero status; text is its own
    leBadRequest = 11  // data longer than 1024 bytes or a negative length
};

struct TLinkFailure {
    int code = leNone;
    QString text;
};

// Asked while the link waits (connect, reply): 0 means go on, anything else give up.
using TLinkCancel = std::function<qint32()>;

// One byte channel under the frames. A transport is used by one thread at a time.
class ILinkTransport {
public:
    virtual ~ILinkTransport() = default;
    // Drops whatever arrived before a request.
    virtual void discardInput() = 0;
    // Writes every byte and returns once they have left (tcdrain on a serial line).
    virtual bool writeAll(const QByteArray& bytes, TLinkFailure* failure) = 0;
    // Waits up to waitMs for input and appends what came; true with nothing appended when
    // the line stayed quiet, false when the link failed.
    virtual bool readSome(QByteArray* into, int waitMs, TLinkFailure* failure) = 0;
    // How long the line must stay without a byte before a reply still short of bytes counts
    // as never coming (a few character times on a serial line). Long enough that the pauses
    // inside one reply on this channel stay shorter.
    virtual int quietIntervalMs() const = 0;
};

// One USB HID report channel: 64-byte reports (the first byte counts the frame bytes).
class IReportChannel {
public:
    virtual ~IReportChannel() = default;
    virtual bool writeReport(const QByteArray& report, TLinkFailure* failure) = 0;
    // One report into `report`: true with an empty array when none came within waitMs.
    virtual bool readReport(QByteArray* report, int waitMs, TLinkFailure* failure) = 0;
};
