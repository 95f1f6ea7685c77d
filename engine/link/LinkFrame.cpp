/*
 * Encodes and decodes the link's binary frames and gathers them from an arriving byte stream.
 * EncodeFrame writes the header, the data and a CRC over every byte after the two magic bytes.
 * DecodeFrame checks the same layout at the front of a buffer and answers wait, frame or skip.
 * TFrameReader keeps received bytes in m_buffer with the read position m_start and decodes from
 * there. Between lineQuiet() and the next append, it may give up a stuck front. SplitIntoReports
 * and ReportPayloadBytes pack frame bytes into 64-byte HID reports behind a count byte and unpack
 * them.
 */
#include "LinkFrame.h"

#include <array>
#include <cstring>

namespace linkframe {

namespace {

// For each top byte, runs eight shift steps of polynomial 0x1021. For i = 1 the bit reaches 0x8000
// after seven shifts, and the eighth step gives table[1] = 0x1021.
constexpr std::array<quint16, 256> makeCrcTable() {
    std::array<quint16, 256> table{};
    for (int i = 0; i < 256; ++i) {
        quint16 crc = static_cast<quint16>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<quint16>((crc << 1) ^ 0x1021)
                                 : static_cast<quint16>(crc << 1);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<quint16, 256> kCrcTable = makeCrcTable();

quint8 byteAt(const char* p, qsizetype i) {
    return static_cast<quint8>(p[i]);
}

quint16 get16(const char* p, qsizetype at) {
    return static_cast<quint16>((byteAt(p, at) << 8) | byteAt(p, at + 1));
}

quint32 get32(const char* p, qsizetype at) {
    return (quint32(byteAt(p, at)) << 24) | (quint32(byteAt(p, at + 1)) << 16) |
           (quint32(byteAt(p, at + 2)) << 8) | quint32(byteAt(p, at + 3));
}

void put16(char* p, quint16 v) {
    p[0] = static_cast<char>(v >> 8);
    p[1] = static_cast<char>(v & 0xFF);
}

void put32(char* p, quint32 v) {
    put16(p, static_cast<quint16>(v >> 16));
    put16(p + 2, static_cast<quint16>(v & 0xFFFF));
}

// Distance to the next byte that could start a frame (the first magic byte), at least 1.
qsizetype skipToNextMagic(const char* data, qsizetype length) {
    // Searching from offset 1 always drops at least the current byte. For 00 11 A5 this returns 2;
    // with no later A5 it returns the whole length.
    const void* hit = length > 1 ? std::memchr(data + 1, Magic0, size_t(length - 1)) : nullptr;
    return hit ? static_cast<const char*>(hit) - data : length;
}

}  // namespace

quint16 Crc16CcittFalse(const char* data, qsizetype length) {
    quint16 crc = 0xFFFF;
    for (qsizetype i = 0; i < length; ++i)
        crc = static_cast<quint16>((crc << 8) ^ kCrcTable[((crc >> 8) ^ byteAt(data, i)) & 0xFF]);
    return crc;
}

bool EncodeFrame(const TLinkFrame& frame, QByteArray* out) {
    const qsizetype n = frame.data.size();
    if (n > MaxData) return false;
    out->resize(HeaderSize + n + CrcSize);
    char* p = out->data();
    p[0] = static_cast<char>(Magic0);
    p[1] = static_cast<char>(Magic1);
    p[2] = static_cast<char>(frame.kind);
    p[3] = static_cast<char>(frame.sequence);
    put16(p + 4, frame.command);
    put32(p + 6, static_cast<quint32>(frame.parameter));
    put16(p + 10, frame.timeoutOrStatus);
    put16(p + 12, static_cast<quint16>(n));
    if (n > 0) std::memcpy(p + HeaderSize, frame.data.constData(), size_t(n));
    // The CRC skips the magic bytes. With 3 data bytes the frame is 19 bytes long, the CRC covers
    // offsets 2 to 16, and it is stored at 17 and 18.
    put16(p + HeaderSize + n, Crc16CcittFalse(p + 2, HeaderSize - 2 + n));
    return true;
}

TDecodeResult DecodeFrame(const char* data, qsizetype length, TLinkFrame* frame,
                          qsizetype* consumed) {
    *consumed = 0;
    if (length < 1) return drNeedMore;
    // A lone A5 at the end is kept, since its 5A may still arrive.
    if (byteAt(data, 0) != Magic0 || (length > 1 && byteAt(data, 1) != Magic1)) {
        *consumed = skipToNextMagic(data, length);
        return drSkip;
    }
    if (length < HeaderSize) return drNeedMore;
    const qsizetype n = get16(data, 12);
    // An N over MaxData is skipped at once rather than waited for, because no valid frame can
    // carry it.
    if (n > MaxData) {
        *consumed = skipToNextMagic(data, length);
        return drSkip;
    }
    const qsizetype total = HeaderSize + n + CrcSize;
    if (length < total) return drNeedMore;
    // After a bad CRC the hunt resumes at the next A5 past the first byte, so a frame that starts
    // inside the rejected bytes is still found.
    if (Crc16CcittFalse(data + 2, HeaderSize - 2 + n) != get16(data, HeaderSize + n)) {
        *consumed = skipToNextMagic(data, length);
        return drSkip;
    }
    frame->kind = byteAt(data, 2);
    frame->sequence = byteAt(data, 3);
    frame->command = get16(data, 4);
    frame->parameter = static_cast<qint32>(get32(data, 6));
    frame->timeoutOrStatus = get16(data, 10);
    frame->data = QByteArray(data + HeaderSize, n);
    *consumed = total;
    return drFrame;
}

void TFrameReader::append(const char* data, qsizetype length) {
    if (length <= 0) return;
    m_quiet = false;
    // Reclaims bytes already read before the buffer grows.
    compact();
    m_buffer.append(data, length);
}

bool TFrameReader::next(TLinkFrame* frame) {
    while (m_start < m_buffer.size()) {
        qsizetype used = 0;
        const TDecodeResult r =
            DecodeFrame(m_buffer.constData() + m_start, m_buffer.size() - m_start, frame, &used);
        // A front that is short of bytes normally ends the call. Only after lineQuiet() and before
        // the next append may a complete frame behind it be taken instead.
        if (r == drNeedMore) return m_quiet && takeFrameBehindFront(frame);
        if (r == drFrame) {
            m_start += used;
            return true;
        }
        drop(used);
    }
    return false;
}

// The front waits for bytes on a quiet line: the first magic behind it that starts a whole
// valid frame wins. The front is shorter than a frame, so this looks at fewer than
// MaxFrameSize bytes.
bool TFrameReader::takeFrameBehindFront(TLinkFrame* frame) {
    const char* data = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    for (qsizetype at = m_start + 1; at + HeaderSize + CrcSize <= size; ++at) {
        const void* hit = std::memchr(data + at, Magic0, size_t(size - at));
        if (!hit) break;
        at = static_cast<const char*>(hit) - data;
        qsizetype used = 0;
        if (byteAt(data, at + 1) != Magic1 ||
            DecodeFrame(data + at, size - at, frame, &used) != drFrame)
            continue;
        // Everything from the abandoned front up to the found frame counts as dropped.
        drop(at - m_start);
        m_start += used;
        return true;
    }
    return false;
}

void TFrameReader::drop(qsizetype count) {
    m_dropped += count;
    m_start += count;
}

void TFrameReader::clear() {
    m_buffer.clear();
    m_start = 0;
    m_quiet = false;
}

// Moves the unread bytes to the front once the consumed part is worth reclaiming.
void TFrameReader::compact() {
    if (m_start == 0) return;
    if (m_start >= m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
        return;
    }
    // Keeps the read part until it reaches 4096 bytes or more than half the buffer. With m_start
    // 100, a 150-byte buffer is trimmed, while a 500-byte buffer is left as it is.
    if (m_start < 4096 && m_start * 2 < m_buffer.size()) return;
    m_buffer.remove(0, m_start);
    m_start = 0;
}

QList<QByteArray> SplitIntoReports(const QByteArray& bytes) {
    QList<QByteArray> reports;
    for (qsizetype at = 0; at < bytes.size(); at += ReportPayload) {
        const qsizetype count = qMin<qsizetype>(ReportPayload, bytes.size() - at);
        QByteArray report(ReportSize, '\0');
        // 100 bytes give two reports counting 63 and 37, each zero-padded to 64 bytes. Empty input
        // gives no report.
        report[0] = static_cast<char>(count);
        std::memcpy(report.data() + 1, bytes.constData() + at, size_t(count));
        reports.append(report);
    }
    return reports;
}

bool ReportPayloadBytes(const char* report, qsizetype length, QByteArray* out) {
    if (length < 1) return false;
    const qsizetype count = static_cast<quint8>(report[0]);
    // Rejects a count of zero, a count over 63, or one beyond the bytes actually received; out is
    // then left unchanged.
    if (count < 1 || count > ReportPayload || count > length - 1) return false;
    out->append(report + 1, count);
    return true;
}

}  // namespace linkframe
