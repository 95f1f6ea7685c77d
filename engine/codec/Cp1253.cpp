/*
 * Converts between bytes and text in a single-byte code page. Bytes below 0x80 are ASCII, and the
 * upper half is given by kHigh. decode maps each byte to one UTF-16 unit. encode looks each unit
 * up in reverse, writes '?' for a unit without a byte, and reports through ok whether every unit
 * had one. isDefined tells whether a byte has a character at all.
 */
#include "Cp1253.h"

#include <array>

namespace {

// decode passes this through for bytes without a character. byteOf never matches it, so encoding
// U+FFFD gives '?'.
constexpr char16_t Undefined = 0xFFFD;

// Characters of the bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kHigh = {
    // 0x80
    0x20AC,
    Undefined,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,  //
    Undefined,
    0x2030,
    Undefined,
    0x2039,
    Undefined,
    Undefined,
    Undefined,
    Undefined,
    // 0x90
    Undefined,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,  //
    Undefined,
    0x2122,
    Undefined,
    0x203A,
    Undefined,
    Undefined,
    Undefined,
    Undefined,
    // 0xA0
    0x00A0,
    0x0385,
    0x0386,
    0x00A3,
    0x00A4,
    0x00A5,
    0x00A6,
    0x00A7,  //
    0x00A8,
    0x00A9,
    Undefined,
    0x00AB,
    0x00AC,
    0x00AD,
    0x00AE,
    0x2015,
    // 0xB0
    0x00B0,
    0x00B1,
    0x00B2,
    0x00B3,
    0x0384,
    0x00B5,
    0x00B6,
    0x00B7,  //
    0x0388,
    0x0389,
    0x038A,
    0x00BB,
    0x038C,
    0x00BD,
    0x038E,
    0x038F,
    // 0xC0
    0x0390,
    0x0391,
    0x0392,
    0x0393,
    0x0394,
    0x0395,
    0x0396,
    0x0397,  //
    0x0398,
    0x0399,
    0x039A,
    0x039B,
    0x039C,
    0x039D,
    0x039E,
    0x039F,
    // 0xD0
    0x03A0,
    0x03A1,
    Undefined,
    0x03A3,
    0x03A4,
    0x03A5,
    0x03A6,
    0x03A7,  //
    0x03A8,
    0x03A9,
    0x03AA,
    0x03AB,
    0x03AC,
    0x03AD,
    0x03AE,
    0x03AF,
    // 0xE0
    0x03B0,
    0x03B1,
    0x03B2,
    0x03B3,
    0x03B4,
    0x03B5,
    0x03B6,
    0x03B7,  //
    0x03B8,
    0x03B9,
    0x03BA,
    0x03BB,
    0x03BC,
    0x03BD,
    0x03BE,
    0x03BF,
    // 0xF0
    0x03C0,
    0x03C1,
    0x03C2,
    0x03C3,
    0x03C4,
    0x03C5,
    0x03C6,
    0x03C7,  //
    0x03C8,
    0x03C9,
    0x03CA,
    0x03CB,
    0x03CC,
    0x03CD,
    0x03CE,
    Undefined,
};

// Linear search of the 128 upper entries, for example U+20AC found at index 0 gives 0x80. The
// Undefined check keeps U+FFFD from matching the first undefined slot and coming back as 0x81.
int byteOf(char16_t c) {
    if (c < 0x80) return c;
    for (int i = 0; i < int(kHigh.size()); ++i)
        if (kHigh[i] == c && c != Undefined) return 0x80 + i;
    return -1;
}

}  // namespace

namespace Cp1253 {

// The output has exactly one unit per byte. Undefined bytes become U+FFFD, so they do not survive
// a decode followed by an encode.
QString decode(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        out.append(QChar(u < 0x80 ? char16_t(u) : kHigh[u - 0x80]));
    }
    return out;
}

bool isDefined(quint8 byte) {
    return byte < 0x80 || kHigh[byte - 0x80] != Undefined;
}

// Works per UTF-16 unit, so the output is always text.size() bytes, and a surrogate pair becomes
// two '?'. A failure clears ok but encoding goes on to the end.
QByteArray encode(const QString& text, bool* ok) {
    QByteArray out;
    out.reserve(text.size());
    bool good = true;
    for (QChar c : text) {
        const int b = byteOf(c.unicode());
        good = good && b >= 0;
        out.append(char(b >= 0 ? b : '?'));
    }
    if (ok) *ok = good;
    return out;
}

}  // namespace Cp1253
