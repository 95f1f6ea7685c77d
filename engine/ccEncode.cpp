#include "ccEncode.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstring>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

TccEncode* gEncode = nullptr;

const TccEncode& Encoder() {
    if (gEncode) return *gEncode;
    static const TccEncode fallback;
    return fallback;
}

namespace {

// Every converter sees only its own field: p points at its first byte and len bytes follow.
using DecodeFn = bool (*)(const uchar* p, int len, int dec, bool cardinal, Value& out);
using EncodeFn = bool (*)(const Value& v, uchar* p, int len, int dec);

bool fieldInside(const QByteArray& buf, int pos, int len) {
    return pos >= 0 && len >= 0 && qint64(pos) + len <= buf.size();
}

void moveOn(int& pos, int len, bool on) {
    if (!on || len <= 0) return;
    pos = int(qMin<qint64>(qint64(pos) + len, INT_MAX));
}

// 10^dec, exact for the decimals records use.
double scaleOf(int dec) {
    static constexpr std::array<double, 19> exact = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                                     1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                                     1e14, 1e15, 1e16, 1e17, 1e18};
    if (dec >= 0 && dec < int(exact.size())) return exact[size_t(dec)];
    return std::pow(10.0, dec);
}

double upscale(double v, int dec) {
    return dec >= 0 ? v * scaleOf(dec) : v / scaleOf(-dec);
}
double downscale(double v, int dec) {
    return dec >= 0 ? v / scaleOf(dec) : v * scaleOf(-dec);
}

Value emptyResult() {
    return Value(QString());
}

// ---- hexadecimal and barcode digits ----

QString hexText(const uchar* p, int len) {
    static constexpr char digits[] = "0123456789ABCDEF";
    QString s(len * 2, Qt::Uninitialized);
    QChar* out = s.data();
    for (int i = 0; i < len; ++i) {
        *out++ = QLatin1Char(digits[p[i] >> 4]);
        *out++ = QLatin1Char(digits[p[i] & 0x0F]);
    }
    return s;
}

// Leading zeros of the digit string are padding; leading F nibbles stand for the barcode's
// own leading zeros.
QString barcodeText(const uchar* p, int len) {
    QString s = hexText(p, len);
    qsizetype start = 0;
    while (start < s.size() && s.at(start) == QLatin1Char('0')) ++start;
    s.remove(0, start);
    for (qsizetype i = 0; i < s.size() && s.at(i) == QLatin1Char('F'); ++i) s[i] = QLatin1Char('0');
    return s;
}

bool decodeHex(const uchar* p, int len, int, bool, Value& out) {
    out = Value(hexText(p, len));
    return true;
}

bool decodeBarcode(const uchar* p, int len, int, bool, Value& out) {
    out = Value(barcodeText(p, len));
    return true;
}

bool allDigits(const QString& s) {
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// Packs decimal digits from the field's last byte backwards, leading zeros as F nibbles. Bytes
// left of the digits keep what they held. Refuses (writing nothing) anything but digits, and
// more digits than the field holds, rather than drop some.
bool packBarcode(const QString& text, uchar* p, int len) {
    if (!allDigits(text) || text.size() > qsizetype(len) * 2) return false;
    qsizetype zeros = 0;
    while (zeros < text.size() && text.at(zeros) == QLatin1Char('0')) ++zeros;
    auto nibble = [&](qsizetype i) { return i < zeros ? 0x0F : text.at(i).unicode() - '0'; };
    int byte = len - 1;
    qsizetype i = text.size();
    while (i > 0) {
        const int low = nibble(--i);
        const int high = i > 0 ? nibble(--i) : 0;
        p[byte--] = uchar(high << 4 | low);
    }
    return true;
}

// Blanks and control characters at either end go, as the register's keypad never sends them.
QString trimControls(const QString& s) {
    qsizetype first = 0, last = s.size();
    while (first < last && s.at(first).unicode() <= 0x20) ++first;
    while (last > first && s.at(last - 1).unicode() <= 0x20) --last;
    return s.mid(first, last - first);
}

bool encodeBarcode(const Value& v, uchar* p, int len, int) {
    return packBarcode(v.toText(), p, len);
}

bool encodeTrimmedBarcode(const Value& v, uchar* p, int len, int) {
    return packBarcode(trimControls(v.toText()), p, len);
}

// ---- sign-and-magnitude numbers ----

bool decodeBin(const uchar* p, int len, int dec, bool cardinal, Value& out) {
    if (len < 1 || len > 8) return false;
    quint64 mag = 0;
    for (int i = 0; i < len; ++i) mag = mag << 8 | p[i];
    if (cardinal || !(p[0] & 0x80)) {
        out = Value(downscale(double(mag), dec));
        return true;
    }
    mag &= ~(quint64(0x80) << (8 * (len - 1)));
    out = Value(mag == 0 ? 0.0 : -downscale(double(mag), dec));
    return true;
}

bool encodeBin(const Value& v, uchar* p, int len, int dec) {
    bool ok = false;
    const double d = v.toNumber(&ok);
    if (!ok || !std::isfinite(d) || len < 1 || len > 8) return false;
    const bool negative = d < 0;
    // nearbyint rounds half to even in the default rounding mode.
    const double scaled = std::nearbyint(upscale(std::fabs(d), dec));
    const double limit = std::ldexp(1.0, negative ? 8 * len - 1 : 8 * len);
    if (!std::isfinite(scaled) || scaled >= limit) return false;
    quint64 mag = quint64(scaled);
    for (int i = len - 1; i >= 0; --i, mag >>= 8) p[i] = uchar(mag & 0xFF);
    if (negative) p[0] |= 0x80;
    return true;
}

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

bool decodeText(const uchar* p, int len, int, bool, Value& out) {
    QString s(len, Qt::Uninitialized);
    char16_t* chars = reinterpret_cast<char16_t*>(s.data());
    qsizetype n = 0;
    for (int i = 0; i < len; ++i)
        if (const char16_t c = kTextTable[p[i]]) chars[n++] = c;
    while (n > 0 && chars[n - 1] <= 0x20) --n;
    s.truncate(n);
    out = Value(s);
    return true;
}

constexpr int kDropChar = -1;

// The byte for one UTF-16 unit: the exact inverse of the table above wherever the register
// can produce the character; '?' for characters it cannot show, nothing for control codes.
int textByte(char16_t c) {
    if (c < 0x1E) return kDropChar;
    if (c < 0x7F) return c;
    if (c == 0x7F || c == 0x80 || c == 0x20AC) return 0xA4;
    if (c < 0xA0) return kDropChar;
    if (c == 0x20AF) return 0xA5;
    if (c >= 0x02DA && c <= 0x02E3) return c - 0x2D0;
    if (c >= 0x0351 && c <= 0x03CF && c != 0x0372 && c != 0x0374 && c != 0x0375) return c - 0x2D0;
    return '?';
}

bool encodeText(const Value& v, uchar* p, int len, int) {
    const QString s = v.toText();
    int written = 0;
    for (qsizetype i = 0; i < s.size() && written < len; ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) ++i;
        const int b = c.isSurrogate() ? '?' : textByte(c.unicode());
        if (b != kDropChar) p[written++] = uchar(b);
    }
    return true;
}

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

bool decodeDate(const uchar* p, int len, int, bool, Value& out) {
    int n[3];
    if (len < 3 || !readBcd(p, 3, n)) return false;
    const QDate d(clampYear(n[0]), n[1], n[2]);
    out = d.isValid() ? Value(QDateTime(d, QTime(0, 0))) : emptyResult();
    return true;
}

bool decodeDateTime(const uchar* p, int len, int, bool, Value& out) {
    int n[6] = {};
    QDate d;
    QTime t;
    if (len == 5) {
        if (!readBcd(p, 5, n)) return false;
        d = QDate(clampYear(n[2]), n[1], n[0]);
        t = QTime(n[3], n[4]);
    } else if (len == 6) {
        if (!readBcd(p, 6, n)) return false;
        d = QDate(clampYear(n[0]), n[1], n[2]);
        t = QTime(n[3], n[4], n[5]);
    }
    if (!d.isValid() || !t.isValid()) {
        d = QDate(2000, 1, 1);
        t = QTime(0, 0);
    }
    out = Value(QDateTime(d, t));
    return true;
}

// Times of day sit on the base date of the register's date arithmetic.
QDate baseDate() {
    return QDate(1899, 12, 30);
}

bool decodeTime(const uchar* p, int len, int, bool, Value& out) {
    int n[3] = {};
    if (len < 2 || !readBcd(p, len > 2 ? 3 : 2, n)) return false;
    QTime t(n[0], n[1], n[2]);
    if (!t.isValid()) t = QTime(0, 0);
    out = Value(QDateTime(baseDate(), t));
    return true;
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

bool decodeDouble(const uchar* p, int len, int dec, bool, Value& out) {
    if (len != 8) return false;
    quint64 bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | p[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    d = downscale(d, dec);
    out = Value(d == 0 ? 0.0 : d);  // no negative zero
    return true;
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

bool decodeIp(const uchar* p, int len, int, bool, Value& out) {
    if (len < 4) return false;
    char text[16];
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        const int b = p[i];
        if (i) text[n++] = '.';
        if (b >= 100) text[n++] = char('0' + b / 100);
        if (b >= 10) text[n++] = char('0' + b / 10 % 10);
        text[n++] = char('0' + b % 10);
    }
    out = Value(QString::fromLatin1(text, n));
    return true;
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

// Decodes a field already known to start inside buf; len is what may be read.
Value decodeField(TDCDataType t, const QByteArray& buf, int pos, int len, int dec, bool cardinal,
                  bool& ok) {
    const Converter* c = converterOf(t);
    Value out = emptyResult();
    ok = c && c->decode(bytesAt(buf, pos), len, dec, cardinal, out);
    if (!ok) out = emptyResult();
    return out;
}

}  // namespace

Value TccEncode::BufToData(TDCDataType sType, const QByteArray& Buf, int& iStartPos, int iLen,
                           int iDec, bool AIsCardinal, bool* ok) const {
    bool good = false;
    Value out = emptyResult();
    if (sType == dtASC && iLen >= 0 && iStartPos >= 0 && iStartPos < Buf.size()) {
        // Text may run short at the buffer's end: it reads what is there.
        out = decodeField(sType, Buf, iStartPos, qMin(iLen, int(Buf.size()) - iStartPos), iDec,
                          AIsCardinal, good);
    } else if (sType != dtASC && fieldInside(Buf, iStartPos, iLen)) {
        out = decodeField(sType, Buf, iStartPos, iLen, iDec, AIsCardinal, good);
    } else if (sType == dtASC && iLen == 0 && iStartPos == Buf.size()) {
        good = true;  // an empty text field at the very end
    }
    moveOn(iStartPos, iLen, m_isinclen);
    if (ok) *ok = good;
    return out;
}

bool TccEncode::DataToBuf(TDCDataType sType, const Value& sVal, QByteArray& Buf, int& iStartPos,
                          int iLen, int iDec) const {
    const Converter* c = converterOf(sType);
    bool good = false;
    if (c && c->encode && fieldInside(Buf, iStartPos, iLen))
        good = c->encode(sVal, reinterpret_cast<uchar*>(Buf.data()) + iStartPos, iLen, iDec);
    moveOn(iStartPos, iLen, m_isinclen);
    return good;
}

Value TccEncode::BufToDataArr(TDCDataType sType, const QByteArray& Buf, int& iStartPos, int iLen,
                              int iDec, bool* ok) const {
    bool good = false;
    Value out = emptyResult();
    if (fieldInside(Buf, iStartPos, iLen))
        out = decodeField(sType, Buf, iStartPos, iLen, iDec, false, good);
    moveOn(iStartPos, iLen, m_isinclen);
    if (ok) *ok = good;
    return out;
}

bool TccEncode::DataToBufArr(TDCDataType sType, const Value& sVal, QByteArray& Buf, int& iStartPos,
                             int iLen, int iDec) const {
    const Converter* c = converterOf(sType);
    bool good = false;
    if (c && c->encode && fieldInside(Buf, iStartPos, iLen)) {
        // The whole field is overwritten: zeros wherever the encoder wrote nothing. A failed
        // encoding leaves the field as it was.
        QByteArray field(iLen, '\0');
        good = c->encode(sVal, reinterpret_cast<uchar*>(field.data()), iLen, iDec);
        if (good) std::memcpy(Buf.data() + iStartPos, field.constData(), size_t(iLen));
    }
    moveOn(iStartPos, iLen, m_isinclen);
    return good;
}
