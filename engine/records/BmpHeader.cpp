/*
 * Checks that bytes in memory hold a Windows BMP without decoding any pixels. ParseBmpHeader
 * checks the 'BM' signature and the info-header size. ReadInfo then reads width, height, bit count
 * and compression from either the 12-byte core form or a larger form, and tests them against the
 * allowed sets. Finally the pixel offset, and for uncompressed or bit-field data the whole pixel
 * area, must lie inside the data. The first failing check sets the reason through Fail.
 */
#include "BmpHeader.h"

#include <QtEndian>

namespace {

constexpr int kMaxSide = 65535;
constexpr quint32 kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

// No bounds check here: ParseBmpHeader's two size checks ensure that every offset ReadInfo reads
// lies inside d (at most byte 26 for the core form, byte 34 for the others).
quint16 U16(QByteArrayView d, qsizetype at) {
    return qFromLittleEndian<quint16>(d.data() + at);
}
quint32 U32(QByteArrayView d, qsizetype at) {
    return qFromLittleEndian<quint32>(d.data() + at);
}

bool Fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

bool KnownInfoSize(quint32 size) {
    for (quint32 known : {12u, 40u, 52u, 56u, 108u, 124u})
        if (size == known) return true;
    return false;
}

// core is the 12-byte header form, which allows only 1, 4, 8 and 24 bits per pixel.
bool KnownBitCount(int bits, bool core) {
    switch (bits) {
        case 1:
        case 4:
        case 8:
        case 24:
            return true;
        case 16:
        case 32:
            return !core;
        default:
            return false;
    }
}

// Compression methods a register bitmap may use, each with the bit counts it allows.
bool KnownCompression(quint32 method, int bits) {
    switch (method) {
        case kRgb:
            return true;
        case kRle8:
            return bits == 8;
        case kRle4:
            return bits == 4;
        case kBitFields:
            return bits == 16 || bits == 32;
        default:
            return false;
    }
}

// Reads width, height, bit count and compression of either info-header form.
bool ReadInfo(QByteArrayView d, TBmpHeader& h, QString* error) {
    // The info header starts at byte 14 with its own 4-byte size, so its fields start at byte 18.
    const qsizetype at = BmpFileHeaderSize + 4;
    if (h.InfoSize == 12) {
        h.Width = U16(d, at);
        h.Height = U16(d, at + 2);
        h.BitCount = U16(d, at + 6);
        h.Compression = kRgb;
    } else {
        // A negative height marks top-down rows; INT32_MIN has no positive counterpart, so it
        // becomes 0 and then fails the height check.
        const qint32 height = qint32(U32(d, at + 4));
        h.Width = qint32(U32(d, at));
        h.TopDown = height < 0;
        h.Height = height == INT32_MIN ? 0 : qAbs(height);
        h.BitCount = U16(d, at + 10);
        h.Compression = U32(d, at + 12);
    }
    if (h.Width < 1 || h.Width > kMaxSide)
        return Fail(error, QStringLiteral("bitmap width %1 is not valid").arg(h.Width));
    if (h.Height < 1 || h.Height > kMaxSide)
        return Fail(error, QStringLiteral("bitmap height %1 is not valid").arg(h.Height));
    if (!KnownBitCount(h.BitCount, h.InfoSize == 12))
        return Fail(error, QStringLiteral("bitmap bit count %1 is not valid").arg(h.BitCount));
    // Run-length coding is refused for top-down rows, whatever the bit count.
    if (!KnownCompression(h.Compression, h.BitCount) ||
        (h.TopDown && h.Compression != kRgb && h.Compression != kBitFields))
        return Fail(error,
                    QStringLiteral("bitmap compression %1 is not supported").arg(h.Compression));
    return true;
}

}  // namespace

bool ParseBmpHeader(QByteArrayView d, TBmpHeader& header, QString* error) {
    if (d.size() < BmpFileHeaderSize + 4 || d[0] != 'B' || d[1] != 'M')
        return Fail(error, QStringLiteral("not a bitmap file"));
    TBmpHeader h;
    h.FileSize = U32(d, 2);
    h.PixelOffset = U32(d, 10);
    h.InfoSize = U32(d, BmpFileHeaderSize);
    if (!KnownInfoSize(h.InfoSize))
        return Fail(error, QStringLiteral("bitmap header size %1 is not valid").arg(h.InfoSize));
    if (d.size() < BmpFileHeaderSize + qsizetype(h.InfoSize))
        return Fail(error, QStringLiteral("bitmap header is cut short"));
    if (!ReadInfo(d, h, error)) return false;
    if (h.PixelOffset < BmpFileHeaderSize + h.InfoSize || h.PixelOffset >= quint64(d.size()))
        return Fail(
            error, QStringLiteral("bitmap pixel offset %1 is outside the data").arg(h.PixelOffset));
    if (h.Compression == kRgb || h.Compression == kBitFields) {
        // Rows are padded to whole 32-bit words: width 100 at 24 bits gives (2400 + 31) / 32 * 4 =
        // 300 bytes per row. Run-length data has no fixed size, so only these two methods are
        // checked against the data's end; with sides of at most 65535 the 64-bit product cannot
        // overflow.
        const quint64 row = (quint64(h.Width) * quint64(h.BitCount) + 31) / 32 * 4;
        if (h.PixelOffset + row * quint64(h.Height) > quint64(d.size()))
            return Fail(error, QStringLiteral("bitmap pixels are cut short"));
    }
    header = h;
    return true;
}
