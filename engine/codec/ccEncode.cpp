#include "ccEncode.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstring>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVarLengthArray>

TccEncode* gEncode = nullptr;

const TccEncode& Encoder() {
    if (gEncode) return *gEncode;
    static const TccEncode fallback;
    return fallback;
}

namespace {

// Every converter sees only its own field: p points at its first byte and len bytes follow.
// A decoder returns its value straight into the caller's result; on failure it clears ok and
// returns the empty result.
using DecodeFn = Value (*)(const uchar* p, int len, int dec, bool cardinal, bool& ok);
using EncodeFn = bool (*)(const Value& v, uchar* p, int len, int dec);

bool fieldInside(const QByteArray& buf, int pos, int len) {
    return pos >= 0 && len >= 0 && qint64(pos) + len <= buf.size();
}

void moveOn(int& pos, int len, bool on) {
    if (!on || len <= 0) return;
    pos = int(qMin<qint64>(qint64(pos) + len, INT_MAX));
}

bool decimalsInRange(int dec) {
    return dec >= 0 && dec <= MaxDecimals;
}

// 10^dec, exact for every count of decimals a field may carry.
double scaleOf(int dec) {
    static constexpr std::array<double, MaxDecimals + 1> exact = {
        1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
        1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    return exact[size_t(dec)];
}

double upscale(double v, int dec) {
    return v * scaleOf(dec);
}
double downscale(double v, int dec) {
    return v / scaleOf(dec);
}

Value emptyResult() {
    return Value(QString());
}

Value failed(bool& ok) {
    ok = false;
    return emptyResult();
}

// 2^n for the limits of number fields.
constexpr std::array<double, 65> makePowersOfTwo() {
    std::array<double, 65> p{};
    double v = 1;
    for (double& x : p) {
        x = v;
        v *= 2;
    }
    return p;
}
constexpr std::array<double, 65> kPowerOfTwo = makePowersOfTwo();

// The text of a value, without a copy when it already is text.
const QString& textOf(const Value& v, QString& scratch) {
    if (const QString* text = v.textIf()) return *text;
    scratch = v.toText();
    return scratch;
}

// ---- hexadecimal and barcode digits ----

// The field's nibbles as upper-case hexadecimal digits into out (2 * len chars).
void hexDigits(const uchar* p, int len, char16_t* out) {
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    for (int i = 0; i < len; ++i) {
        *out++ = digits[p[i] >> 4];
        *out++ = digits[p[i] & 0x0F];
    }
}

QString fromUnits(const char16_t* units, qsizetype n) {
    return n > 0 ? QString(reinterpret_cast<const QChar*>(units), n) : QString();
}

Value decodeHex(const uchar* p, int len, int, bool, bool&) {
    QVarLengthArray<char16_t, 64> digits(qsizetype(len) * 2);
    hexDigits(p, len, digits.data());
    return Value(fromUnits(digits.data(), digits.size()));
}

// Leading zeros of the digit string are padding; leading F nibbles stand for the barcode's
// own leading zeros.
Value decodeBarcode(const uchar* p, int len, int, bool, bool&) {
    QVarLengthArray<char16_t, 64> digits(qsizetype(len) * 2);
    hexDigits(p, len, digits.data());
    char16_t* first = digits.data();
    char16_t* const end = first + digits.size();
    while (first < end && *first == u'0') ++first;
    for (char16_t* c = first; c < end && *c == u'F'; ++c) *c = u'0';
    return Value(fromUnits(first, end - first));
}

// Packs decimal digits from the field's last byte backwards, leading zeros as F nibbles. Bytes
// left of the digits keep what they held. Refuses (writing nothing) anything but digits, and
// more digits than the field holds, rather than drop some.
bool packBarcode(const QChar* text, qsizetype n, uchar* p, int len) {
    if (n > qsizetype(len) * 2) return false;
    for (qsizetype i = 0; i < n; ++i)
        if (text[i].unicode() < u'0' || text[i].unicode() > u'9') return false;
    qsizetype zeros = 0;
    while (zeros < n && text[zeros].unicode() == u'0') ++zeros;
    auto nibble = [&](qsizetype i) { return i < zeros ? 0x0F : text[i].unicode() - u'0'; };
    int byte = len - 1;
    qsizetype i = n;
    while (i > 0) {
        const int low = nibble(--i);
        const int high = i > 0 ? nibble(--i) : 0;
        p[byte--] = uchar(high << 4 | low);
    }
    return true;
}

bool encodeBarcode(const Value& v, uchar* p, int len, int) {
    QString scratch;
    return EncodeBarcode(textOf(v, scratch), p, len);
}

}  // namespace

bool EncodeBarcode(const QString& text, uchar* p, int len) {
    return packBarcode(text.constData(), text.size(), p, len);
}

namespace {

// Blanks and control characters at either end go, as the register's keypad never sends them.
bool encodeTrimmedBarcode(const Value& v, uchar* p, int len, int) {
    QString scratch;
    const QString& text = textOf(v, scratch);
    const QChar* first = text.constData();
    const QChar* last = first + text.size();
    while (first < last && first->unicode() <= 0x20) ++first;
    while (last > first && (last - 1)->unicode() <= 0x20) --last;
    return packBarcode(first, last - first, p, len);
}

// ---- sign-and-magnitude numbers ----

Value decodeBin(const uchar* p, int len, int dec, bool cardinal, bool& ok) {
    if (len < 1 || len > 8) return failed(ok);
    quint64 mag = 0;
    for (int i = 0; i < len; ++i) mag = mag << 8 | p[i];
    if (cardinal || !(p[0] & 0x80)) return Value(downscale(double(mag), dec));
    mag &= ~(quint64(0x80) << (8 * (len - 1)));
    return Value(mag == 0 ? 0.0 : -downscale(double(mag), dec));
}

bool encodeBin(const Value& v, uchar* p, int len, int dec) {
    bool ok = false;
    const double d = v.toNumber(&ok);
    return ok && EncodeNumber(d, p, len, dec);
}

}  // namespace

bool EncodeNumber(double d, uchar* p, int len, int dec) {
    if (!std::isfinite(d) || len < 1 || len > 8 || !decimalsInRange(dec)) return false;
    const bool negative = d < 0;
    // nearbyint rounds half to even in the default rounding mode.
    const double scaled = std::nearbyint(upscale(std::fabs(d), dec));
    const double limit = kPowerOfTwo[size_t(negative ? 8 * len - 1 : 8 * len)];
    if (!std::isfinite(scaled) || scaled >= limit) return false;
    quint64 mag = quint64(scaled);
    for (int i = len - 1; i >= 0; --i, mag >>= 8) p[i] = uchar(mag & 0xFF);
    if (negative) p[0] |= 0x80;
    return true;
}

namespace {

// ---- register text ----

// What each byte of register text reads as; 0 means the byte is dropped.
constexpr std::array<char16_t, 256> makeTextTable() {
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; ++b) t[size_t(b)] = char16_t(b + 0x2D0);
    t[0] = 0;
    t[1] = t[2] = u' ';
    const char16_t tonos[] = {0x0386, 0x0388, 0x0389, 0x038A, 0x038C, 0x038E, 0x038F};
    for (int i = 0; i < 7; ++i) t[size_t(3 + i)] = tonos[i];
    const char16_t capitals[] = {0x0393, 0x0394, 0x0398, 0x039B, 0x039E,
                                 0x03A0, 0x03A3, 0x03A6, 0x03A8, 0x03A9};
    for (int i = 0; i < 10; ++i) t[size_t(0x14 + i)] = capitals[i];
    for (int b = 0x1E; b <= 0x7E; ++b) t[size_t(b)] = char16_t(b);
    t[0x7F] = t[0x80] = t[0xA4] = 0x20AC;
    t[0xA2] = 0x0386;
    t[0xA5] = 0x20AF;
    t[0xAA] = 0x037A;
    return t;
}
constexpr std::array<char16_t, 256> kTextTable = makeTextTable();

// Maps the bytes of a text field. Trailing blanks and control characters go after a full
// read only: a field cut short by the end of the buffer keeps what it read.
Value readText(const uchar* p, int len, bool fullRead) {
    QVarLengthArray<char16_t, 64> chars(len);
    qsizetype n = 0;
    for (int i = 0; i < len; ++i)
        if (const char16_t c = kTextTable[p[i]]) chars[n++] = c;
    if (fullRead)
        while (n > 0 && chars[n - 1] <= 0x20) --n;
    return Value(fromUnits(chars.data(), n));
}

Value decodeText(const uchar* p, int len, int, bool, bool&) {
    return readText(p, len, true);
}

constexpr qint16 kDropChar = -1;
constexpr char16_t kTextTableEnd = 0x03D0;  // no register character lies above, but two signs

// The byte for one UTF-16 unit: the exact inverse of the table above wherever the register
// can produce the character; '?' for characters it cannot show, nothing for control codes.
constexpr qint16 textByteOf(char16_t c) {
    if (c < 0x1E) return kDropChar;
    if (c < 0x7F) return qint16(c);
    if (c == 0x7F || c == 0x80 || c == 0x20AC) return 0xA4;
    if (c < 0xA0) return kDropChar;
    if (c == 0x20AF) return 0xA5;
    if (c >= 0x02DA && c <= 0x02E3) return qint16(c - 0x2D0);
    if (c >= 0x0351 && c < kTextTableEnd && c != 0x0372 && c != 0x0374 && c != 0x0375)
        return qint16(c - 0x2D0);
    return '?';
}

constexpr std::array<qint16, kTextTableEnd> makeByteTable() {
    std::array<qint16, kTextTableEnd> t{};
    for (char16_t c = 0; c < kTextTableEnd; ++c) t[c] = textByteOf(c);
    return t;
}
constexpr std::array<qint16, kTextTableEnd> kByteTable = makeByteTable();

// The byte of the character at s[i], or kDropChar; i moves past a surrogate pair.
qint16 textByteAt(const QChar* s, qsizetype& i, qsizetype size) {
    const char16_t c = s[i].unicode();
    if (c < kTextTableEnd) return kByteTable[c];
    if (QChar::isSurrogate(c)) {
        // One character outside the basic plane, or a stray half: one '?'.
        if (QChar::isHighSurrogate(c) && i + 1 < size && s[i + 1].isLowSurrogate()) ++i;
        return '?';
    }
    return textByteOf(c);
}

bool encodeText(const Value& v, uchar* p, int len, int) {
    QString scratch;
    EncodeText(textOf(v, scratch), p, len);
    return true;
}

}  // namespace

void EncodeText(const QString& text, uchar* p, int len) {
    const QChar* s = text.constData();
    const qsizetype size = text.size();
    int written = 0;
    for (qsizetype i = 0; i < size && written < len; ++i) {
        const qint16 b = textByteAt(s, i, size);
        if (b != kDropChar) p[written++] = uchar(b);
    }
}

namespace {

// ---- dates and times ----

// A packed decimal byte: tens in the high nibble, units in the low one. -1 when not decimal.
int bcdValue(uchar b) {
    const int high = b >> 4, low = b & 0x0F;
    return high > 9 || low > 9 ? -1 : high * 10 + low;
}

bool readBcd(const uchar* p, int count, int* values) {
    for (int i = 0; i < count; ++i)
        if ((values[i] = bcdValue(p[i])) < 0) return false;
    return true;
}

int clampYear(int yy) {
    return qBound(2000, 2000 + yy, 2099);
}

Value decodeDate(const uchar* p, int len, int, bool, bool& ok) {
    int n[3];
    if (len < 3 || !readBcd(p, 3, n)) return failed(ok);
    const QDate d(clampYear(n[0]), n[1], n[2]);
    return d.isValid() ? Value(QDateTime(d, QTime(0, 0))) : emptyResult();
}

Value decodeDateTime(const uchar* p, int len, int, bool, bool& ok) {
    int n[6] = {};
    QDate d;
    QTime t;
    if (len == 5) {
        if (!readBcd(p, 5, n)) return failed(ok);
        d = QDate(clampYear(n[2]), n[1], n[0]);
        t = QTime(n[3], n[4]);
    } else if (len == 6) {
        if (!readBcd(p, 6, n)) return failed(ok);
        d = QDate(clampYear(n[0]), n[1], n[2]);
        t = QTime(n[3], n[4], n[5]);
    }
    if (!d.isValid() || !t.isValid()) {
        d = QDate(2000, 1, 1);
        t = QTime(0, 0);
    }
    return Value(QDateTime(d, t));
}

// Times of day sit on the base date of the register's date arithmetic.
QDate baseDate() {
    return QDate(1899, 12, 30);
}

Value decodeTime(const uchar* p, int len, int, bool, bool& ok) {
    int n[3] = {};
    if (len < 2 || !readBcd(p, len > 2 ? 3 : 2, n)) return failed(ok);
    QTime t(n[0], n[1], n[2]);
    if (!t.isValid()) t = QTime(0, 0);
    return Value(QDateTime(baseDate(), t));
}

bool encodeDateTime(const Value& v, uchar* p, int len, int) {
    bool ok = false;
    const QDateTime dt = v.toDateTime(&ok);
    if (!ok || len < 1 || len > 6) return false;
    const QDate d = dt.date();
    const QTime t = dt.time();
    int yy = d.year() - 2000;
    if (yy < 0 || yy > 99) yy = 0;
    const int n[6] = {yy, d.month(), d.day(), t.hour(), t.minute(), t.second()};
    for (int i = 0; i < len; ++i) p[i] = uchar((n[i] / 10) << 4 | n[i] % 10);
    return true;
}

// ---- doubles and addresses ----

Value decodeDouble(const uchar* p, int len, int dec, bool, bool& ok) {
    if (len != 8) return failed(ok);
    quint64 bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | p[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    d = downscale(d, dec);
    return Value(d == 0 ? 0.0 : d);  // no negative zero
}

bool encodeDouble(const Value& v, uchar* p, int len, int dec) {
    bool ok = false;
    const double d = upscale(v.toNumber(&ok), dec);
    if (!ok || len != 8) return false;
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    for (int i = 7; i >= 0; --i, bits >>= 8) p[i] = uchar(bits & 0xFF);
    return true;
}

Value decodeIp(const uchar* p, int len, int, bool, bool& ok) {
    if (len < 4) return failed(ok);
    char text[16];
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        const int b = p[i];
        if (i) text[n++] = '.';
        if (b >= 100) text[n++] = char('0' + b / 100);
        if (b >= 10) text[n++] = char('0' + b / 10 % 10);
        text[n++] = char('0' + b % 10);
    }
    return Value(QString::fromLatin1(text, n));
}

struct Converter {
    DecodeFn decode;
    EncodeFn encode;  // null: the encoding is read-only
};

// Indexed by TDCDataType.
constexpr Converter kConverters[] = {
    {decodeHex, encodeTrimmedBarcode},      // dtBCD
    {decodeBarcode, encodeBarcode},         // dtBCDE
    {decodeBin, encodeBin},                 // dtBIN
    {decodeText, encodeText},               // dtASC
    {decodeDateTime, encodeDateTime},       // dtDATETIME
    {decodeDate, encodeDateTime},           // dtDATE
    {decodeTime, nullptr},                  // dtTIME
    {decodeDouble, encodeDouble},           // dtDOUBLE
    {decodeBarcode, encodeTrimmedBarcode},  // dtDBCD
    {decodeIp, nullptr},                    // dtIP
    {decodeHex, nullptr},                   // dtHex
};
static_assert(std::size(kConverters) == dtHex + 1);

const Converter* converterOf(TDCDataType t) {
    return t >= dtBCD && t <= dtHex ? &kConverters[t] : nullptr;
}

const uchar* bytesAt(const QByteArray& buf, int pos) {
    return reinterpret_cast<const uchar*>(buf.constData()) + pos;
}

// Decodes a field that lies wholly inside the buffer.
Value decodeWhole(TDCDataType t, const uchar* p, int len, int dec, bool cardinal, bool& ok) {
    const Converter* c = converterOf(t);
    return c && decimalsInRange(dec) ? c->decode(p, len, dec, cardinal, ok) : failed(ok);
}

// The converter that can write the field, or null.
const Converter* encoderFor(TDCDataType t, const QByteArray& buf, int pos, int len, int dec) {
    const Converter* c = converterOf(t);
    return c && c->encode && decimalsInRange(dec) && fieldInside(buf, pos, len) ? c : nullptr;
}

// Text may run short at the buffer's end: it reads what is there, but it must start inside
// (or be empty at the very end).
Value readTextAt(const QByteArray& buf, int pos, int len, bool& ok) {
    if (len < 0 || pos < 0 || pos > buf.size() || (pos == buf.size() && len > 0)) return failed(ok);
    const int available = qMin(len, int(buf.size()) - pos);
    return readText(bytesAt(buf, pos), available, available == len);
}

}  // namespace

Value TccEncode::BufToData(TDCDataType sType, const QByteArray& Buf, int& iStartPos, int iLen,
                           int iDec, bool AIsCardinal, bool* ok) const {
    bool good = true;
    Value out = !decimalsInRange(iDec) ? failed(good)
                : sType == dtASC       ? readTextAt(Buf, iStartPos, iLen, good)
                : fieldInside(Buf, iStartPos, iLen)
                    ? decodeWhole(sType, bytesAt(Buf, iStartPos), iLen, iDec, AIsCardinal, good)
                    : failed(good);
    moveOn(iStartPos, iLen, m_isinclen);
    if (ok) *ok = good;
    return out;
}

bool TccEncode::DataToBuf(TDCDataType sType, const Value& sVal, QByteArray& Buf, int& iStartPos,
                          int iLen, int iDec) const {
    const Converter* c = encoderFor(sType, Buf, iStartPos, iLen, iDec);
    const bool good =
        c && c->encode(sVal, reinterpret_cast<uchar*>(Buf.data()) + iStartPos, iLen, iDec);
    moveOn(iStartPos, iLen, m_isinclen);
    return good;
}

Value TccEncode::BufToDataArr(TDCDataType sType, const QByteArray& Buf, int& iStartPos, int iLen,
                              int iDec, bool* ok) const {
    bool good = true;
    Value out = fieldInside(Buf, iStartPos, iLen)
                    ? decodeWhole(sType, bytesAt(Buf, iStartPos), iLen, iDec, false, good)
                    : failed(good);
    moveOn(iStartPos, iLen, m_isinclen);
    if (ok) *ok = good;
    return out;
}

bool TccEncode::DataToBufArr(TDCDataType sType, const Value& sVal, QByteArray& Buf, int& iStartPos,
                             int iLen, int iDec) const {
    const Converter* c = encoderFor(sType, Buf, iStartPos, iLen, iDec);
    bool good = false;
    if (c) {
        // The whole field is overwritten: zeros wherever the encoder wrote nothing. A failed
        // encoding leaves the field as it was.
        QVarLengthArray<uchar, 64> field(iLen, 0);
        good = c->encode(sVal, field.data(), iLen, iDec);
        if (good) std::memcpy(Buf.data() + iStartPos, field.constData(), size_t(iLen));
    }
    moveOn(iStartPos, iLen, m_isinclen);
    return good;
}

bool RegisterShowsText(const QString& text) {
    const QChar* s = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = s[i];
        if (textByteAt(s, i, size) == '?' && c != u'?') return false;
    }
    return true;
}

QString RegisterTextOf(const QString& text) {
    const QChar* s = text.constData();
    const qsizetype size = text.size();
    QString sent;
    sent.reserve(size);
    for (qsizetype i = 0; i < size; ++i)
        if (const qint16 b = textByteAt(s, i, size); b != kDropChar)
            sent.append(QChar(kTextTable[size_t(b)]));
    return sent;
}

bool AmountFits(double number, int length, int decimals) {
    if (!std::isfinite(number) || length < 1 || length > 8 || !decimalsInRange(decimals))
        return false;
    const double scaled = std::nearbyint(std::fabs(number) * scaleOf(decimals));
    const double limit = kPowerOfTwo[size_t(number < 0 ? 8 * (length - 1) : 8 * length - 1)];
    return scaled < limit;
}
