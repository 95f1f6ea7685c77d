#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// The frames every transport of the device link carries, in both directions:
//   A5 5A | kind | sequence | command (2) | parameter (4, signed) | time-out or status (2) |
//   N (2, 0..1024) | data (N) | CRC-16/CCITT-FALSE over kind .. end of data (2)
// All integers are big-endian. These are pure functions, shared by the link and the simulator.
namespace linkframe {

inline constexpr quint8 Magic0 = 0xA5;
inline constexpr quint8 Magic1 = 0x5A;
inline constexpr int HeaderSize = 14;
inline constexpr int CrcSize = 2;
inline constexpr int MaxData = 1024;
inline constexpr int MaxFrameSize = HeaderSize + MaxData + CrcSize;

enum TFrameKind : quint8 { fkRequest = 0x01, fkReply = 0x02 };

struct TLinkFrame {
    quint8 kind = fkRequest;
    quint8 sequence = 0;
    quint16 command = 0;
    qint32 parameter = 0;
    // A request carries the caller's time-out in ms (capped at 65535), a reply its status
    // (0 done, anything else refused; the data then holds the register's UTF-8 text).
    quint16 timeoutOrStatus = 0;
    QByteArray data;
};

// Polynomial 0x1021, initial value 0xFFFF, not reflected, no final XOR.
quint16 Crc16CcittFalse(const char* data, qsizetype length);
inline quint16 Crc16CcittFalse(const QByteArray& bytes) {
    return Crc16CcittFalse(bytes.constData(), bytes.size());
}

// False (and nothing written) when the data is longer than MaxData.
bool EncodeFrame(const TLinkFrame& frame, QByteArray* out);

enum TDecodeResult {
    drNeedMore,  // no complete frame yet; keep the bytes and read on
    drFrame,     // a frame was decoded; `consumed` bytes were used
    drSkip       // garbage, a bad header or a bad CRC; drop `consumed` bytes and hunt again
};

// Looks at the front of the bytes only. On drSkip, `consumed` is the count of bytes before
// the next place a frame may start (at least 1).
TDecodeResult DecodeFrame(const char* data, qsizetype length, TLinkFrame* frame,
                          qsizetype* consumed);

// Collects bytes as they arrive and hands out whole frames, hunting for the magic and
// dropping what does not decode (bytes before a magic, a header whose N is over 1024, a bad
// CRC: the hunt goes on from the next magic).
//
// Frames are read from the front. A front frame that still waits for bytes holds what lies
// behind it, so bytes that arrive at once or in any pieces that follow each other without a
// pause give the same frames: the data of a reply may hold the bytes of a whole valid frame,
// and while the reply is still arriving that inner frame is complete first.
//
// A front that can never complete (noise that starts with A5 5A and announces more bytes than
// ever come) must not hold a reply behind it until the request's time-out. So once the owner
// reports that the line has gone quiet (lineQuiet(): no byte for the transport's quiet
// interval, a few character times on a serial line, tens of milliseconds on TCP and HID), the
// reader gives up a front still short of bytes for the first complete valid frame behind its
// magic and drops everything before that frame. It does so until the next bytes come, never
// while they keep arriving; without a frame behind it, the front keeps waiting.
class TFrameReader {
public:
    // Bytes that arrived; the line is busy again.
    void append(const char* data, qsizetype length);
    void append(const QByteArray& bytes) { append(bytes.constData(), bytes.size()); }
    // True and the next frame when one is complete.
    bool next(TLinkFrame* frame);
    // No byte came for the quiet interval: a front that waits for bytes may now give way to a
    // complete frame behind it (until the next append).
    void lineQuiet() { m_quiet = true; }
    void clear();
    // Bytes kept for the frame at the front (less than MaxFrameSize once next() is false).
    qsizetype pending() const { return m_buffer.size() - m_start; }
    // Bytes dropped while hunting since creation (garbage, bad headers, bad CRCs, a front given
    // up on a quiet line).
    qsizetype droppedBytes() const { return m_dropped; }

private:
    bool takeFrameBehindFront(TLinkFrame* frame);
    void drop(qsizetype count);
    void compact();

    QByteArray m_buffer;
    qsizetype m_start = 0;
    bool m_quiet = false;
    qsizetype m_dropped = 0;
};

// USB HID reports: 64 bytes whose first byte is the count (1..63) of frame bytes that follow;
// a frame may span several reports, the rest of a report is zero.
inline constexpr int ReportSize = 64;
inline constexpr int ReportPayload = ReportSize - 1;

QList<QByteArray> SplitIntoReports(const QByteArray& bytes);
// Appends the frame bytes a report carries. False for a report that is too short or whose
// count is 0 or over 63 (nothing appended).
bool ReportPayloadBytes(const char* report, qsizetype length, QByteArray* out);

}  // namespace linkframe
