/*
 * Tests the register field codec in both directions. BufToData and BufToDataArr turn raw bytes
 * into a Value; DataToBuf, DataToBufArr and the direct EncodeNumber, EncodeBarcode and EncodeText
 * write a Value into a field. AmountFits and RegisterShowsText are also tested. Most tests are
 * case tables run by checkDecode or checkEncode, which place the field between guard bytes and
 * require pos to move on by the field length even when a call fails. Round-trip tests and bounds
 * tests sweep types, lengths, start positions and values. Encoder() hands out the codec under
 * test, and the last test shows it switching between a fallback and gEncode.
 */
#include "ccEncode.h"

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

#include "TestSupport.h"

using testsupport::hex;

namespace {

// Builds a text Value from UTF-8 so the Greek, currency and emoji literals in the tables reach the
// codec as those characters.
Value text(const char* utf8) {
    return Value(QString::fromUtf8(utf8));
}
// Builds a datetime Value; the time defaults to midnight, so when(2000, 1, 1) is the fallback date
// the decoder returns for unreadable fields.
Value when(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return Value(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
}
// A Value holding a null QString; the tables expect it wherever a decode or encode is refused.
const Value kEmpty{QString()};

// Prefixes the kind so a failure message tells the text "12" apart from the number 12, which
// otherwise print the same.
std::string show(const Value& v) {
    return std::string(v.kind() == Value::Kind::Text ? "text " : "value ") +
           v.toText().toStdString();
}

// One decode row: bytes is the field in hex, len and dec go straight to BufToData, cardinal asks
// for an unsigned read, and ok is the flag the decoder must report.
struct DecodeCase {
    const char* name;
    TDCDataType type;
    const char* bytes;
    int len;
    int dec;
    bool cardinal;
    Value expected;
    bool ok;
};

// Each field sits between two guard bytes, so a decoder that strays shows up in its value.
void checkDecode(const DecodeCase& c) {
    SCOPED_TRACE(c.name);
    // The field is wrapped in EE guard bytes so a decoder reading one byte too many or too few
    // gets a visibly wrong value.
    const QByteArray buf = hex("EE") + hex(c.bytes) + hex("EE");
    // Starts after the first guard byte, so a correct decoder ends at 1 + len.
    int pos = 1;
    // Starts the flag at the opposite of the expected result, so the check only passes if the
    // decoder actually writes it.
    bool ok = !c.ok;
    const Value v = Encoder().BufToData(c.type, buf, pos, c.len, c.dec, c.cardinal, &ok);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(v, c.expected) << show(v);
    // The position must advance by exactly the field length, whatever the outcome, so the
    // following fields of a record stay aligned.
    EXPECT_EQ(pos, 1 + c.len);
}

}  // namespace

// In the barcode form an F nibble stands for a leading zero and 0 nibbles are padding that is
// dropped. For example "00 00 00 00 00 FF 12" loses its five zero bytes, FF gives "00" and 12
// gives "12", so the result is "0012". Plain BCD keeps every nibble, even A.
TEST(ccEncodeDecode, DigitStrings) {
    const DecodeCase cases[] = {
        {"bcd keeps every nibble", dtBCD, "05 2A", 2, 0, false, text("052A"), true},
        {"hex keeps filler", dtHex, "FF 12", 2, 0, false, text("FF12"), true},
        {"barcode with F zeros", dtBCDE, "00 00 00 00 00 FF 12", 7, 0, false, text("0012"), true},
        {"barcode plain", dtBCDE, "00 00 00 00 01 23 45", 7, 0, false, text("12345"), true},
        {"barcode 13 zeros", dtBCDE, "0F FF FF FF FF FF FF", 7, 0, false, text("0000000000000"),
         true},
        {"barcode empty", dtBCDE, "00 00 00 00 00 00 00", 7, 0, false, text(""), true},
        {"dbcd reads as barcode", dtDBCD, "00 0F 12", 3, 0, false, text("012"), true},
        {"zero-length digits", dtBCD, "", 0, 0, false, text(""), true},
    };
    for (const auto& c : cases) checkDecode(c);
}

// Binary fields are big-endian and the top bit is the sign unless cardinal. For example 04 E2 is
// 1250, and 2 decimals divide it to 12.5; with 80 in front the result is -12.5. In "81 00" only
// the sign bit is cleared, leaving 0x0100, so the result is -256. Doubles are 8 big-endian IEEE
// bytes that the decimals also divide.
TEST(ccEncodeDecode, Numbers) {
    const DecodeCase cases[] = {
        {"price", dtBIN, "00 00 00 04 E2", 5, 2, false, Value(12.5), true},
        {"negative price", dtBIN, "80 00 00 04 E2", 5, 2, false, Value(-12.5), true},
        {"cardinal reads all bits", dtBIN, "80 00 00 04 E2", 5, 2, true,
         Value((std::ldexp(1.0, 39) + 1250) / 100), true},
        {"one signed byte", dtBIN, "85", 1, 0, false, Value(-5.0), true},
        {"magnitude from every byte", dtBIN, "81 00", 2, 0, false, Value(-256.0), true},
        {"port read unsigned", dtBIN, "C3 50", 2, 0, true, Value(50000.0), true},
        {"eight unsigned bytes", dtBIN, "FF FF FF FF FF FF FF FF", 8, 0, true,
         Value(18446744073709551615.0), true},
        {"negative decimals are refused", dtBIN, "07", 1, -2, false, kEmpty, false},
        {"eighteen decimals", dtBIN, "07", 1, 18, false, Value(7e-18), true},
        {"nine bytes are too many", dtBIN, "00 00 00 00 00 00 00 00 01", 9, 0, false, kEmpty,
         false},
        {"no bytes", dtBIN, "", 0, 0, false, kEmpty, false},
        {"double", dtDOUBLE, "40 29 00 00 00 00 00 00", 8, 0, false, Value(12.5), true},
        {"double with decimals", dtDOUBLE, "40 29 00 00 00 00 00 00", 8, 2, false, Value(0.125),
         true},
        {"double needs eight bytes", dtDOUBLE, "40 29 00 00", 4, 0, false, kEmpty, false},
        {"ip", dtIP, "C0 A8 01 0A", 4, 0, false, text("192.168.1.10"), true},
        {"ip needs four bytes", dtIP, "C0 A8 01", 3, 0, false, kEmpty, false},
    };
    for (const auto& c : cases) checkDecode(c);
}

// A sign bit over a zero magnitude must give +0. signbit catches -0, which would pass the equality
// check on its own.
TEST(ccEncodeDecode, NegativeZeroReadsAsZero) {
    const struct {
        TDCDataType type;
        const char* bytes;
        int len;
    } cases[] = {{dtBIN, "80 00", 2}, {dtBIN, "80", 1}, {dtDOUBLE, "80 00 00 00 00 00 00 00", 8}};
    for (const auto& c : cases) {
        int pos = 0;
        const Value v = Encoder().BufToData(c.type, hex(c.bytes), pos, c.len, 2);
        EXPECT_EQ(v, Value(0.0)) << c.bytes;
        EXPECT_FALSE(std::signbit(v.toNumber())) << c.bytes;
    }
}

// Register text maps bytes to Greek. C1 to C3 give Α to Γ, and 14 gives Γ. The bytes 01, 02 and 1F
// read as blanks. Zero bytes are dropped and trailing blanks are trimmed. In the last table row
// each byte maps to itself plus 0x2D0: 0x0A gives U+02DA and 0xFF gives U+03CF, which also matches
// 0xC1 giving U+0391.
TEST(ccEncodeDecode, RegisterText) {
    const DecodeCase cases[] = {
        {"low gamma then latin", dtASC, "14 41 00 20 20", 5, 0, false, text("ΓA"), true},
        {"iso capitals", dtASC, "C1 C2 C3", 3, 0, false, text("ΑΒΓ"), true},
        {"low codes as blanks, trailing trimmed", dtASC, "01 41 02 1F", 4, 0, false, text(" A"),
         true},
        {"capitals with tonos", dtASC, "03 04 05 06 07 08 09", 7, 0, false, text("ΆΈΉΊΌΎΏ"), true},
        {"register capitals", dtASC, "15 16 17 18 19 1A 1B 1C 1D", 9, 0, false, text("ΔΘΛΞΠΣΦΨΩ"),
         true},
        {"currency and special codes", dtASC, "7F 80 A4 A5 AA A2", 6, 0, false, text("€€€₯ͺΆ"),
         true},
        {"zero bytes inside dropped", dtASC, "41 00 42", 3, 0, false, text("AB"), true},
        {"remaining codes by offset", dtASC, "0A 81 FF", 3, 0, false,
         Value(QString(QChar(0x02DA)) + QChar(0x0351) + QChar(0x03CF)), true},
        {"all blank", dtASC, "20 20 00", 3, 0, false, text(""), true},
    };
    for (const auto& c : cases) checkDecode(c);
}

// Date bytes are BCD. Five bytes are day, month, year, hour and minute; six bytes are year, month,
// day, hour, minute and second, with years read as 2000 onwards. A valid but impossible value
// falls back to 2000-01-01 and still reports success, while a non-decimal nibble is refused. A
// time is placed on 1899-12-30, and a bad time gives midnight on that day.
TEST(ccEncodeDecode, DatesAndTimes) {
    const DecodeCase cases[] = {
        {"five bytes day first", dtDATETIME, "31 12 21 23 59", 5, 0, false,
         when(2021, 12, 31, 23, 59), true},
        {"five zero bytes", dtDATETIME, "00 00 00 00 00", 5, 0, false, when(2000, 1, 1), true},
        {"six bytes year first", dtDATETIME, "21 12 31 23 59 58", 6, 0, false,
         when(2021, 12, 31, 23, 59, 58), true},
        {"bad month falls back", dtDATETIME, "21 13 31 23 59 58", 6, 0, false, when(2000, 1, 1),
         true},
        {"bad hour falls back", dtDATETIME, "01 01 21 24 00", 5, 0, false, when(2000, 1, 1), true},
        {"other length reads nothing", dtDATETIME, "21 12 31 23", 4, 0, false, when(2000, 1, 1),
         true},
        {"non-decimal digit", dtDATETIME, "3A 12 21 23 59", 5, 0, false, kEmpty, false},
        {"date", dtDATE, "21 02 28", 3, 0, false, when(2021, 2, 28), true},
        {"invalid date is empty", dtDATE, "21 02 30", 3, 0, false, kEmpty, true},
        {"date reads three of a longer field", dtDATE, "99 12 31 55", 4, 0, false,
         when(2099, 12, 31), true},
        {"date with non-decimal", dtDATE, "2F 01 01", 3, 0, false, kEmpty, false},
        {"date too short", dtDATE, "21 02", 2, 0, false, kEmpty, false},
        {"time", dtTIME, "23 59", 2, 0, false, when(1899, 12, 30, 23, 59), true},
        {"time with seconds", dtTIME, "23 59 30", 3, 0, false, when(1899, 12, 30, 23, 59, 30),
         true},
        {"invalid time is midnight", dtTIME, "25 00", 2, 0, false, when(1899, 12, 30), true},
        {"time too short", dtTIME, "23", 1, 0, false, kEmpty, false},
    };
    for (const auto& c : cases) checkDecode(c);
}

// A field that runs off the buffer is refused, yet pos still advances by len. Plain text is the
// one exception: it reads what is there, so "C" comes from a 4-byte field at position 2.
TEST(ccEncodeDecode, FieldOutsideBufferFailsAndMovesOn) {
    const QByteArray buf = hex("41 42 43");
    const struct {
        TDCDataType type;
        int pos;
        int len;
        bool ok;
        Value expected;
    } cases[] = {
        {dtBIN, 2, 2, false, kEmpty},   {dtBCDE, 1, 3, false, kEmpty},
        {dtIP, 0, 4, false, kEmpty},    {dtDOUBLE, 0, 8, false, kEmpty},
        {dtBIN, -1, 1, false, kEmpty},  {dtDATETIME, 0, 5, false, kEmpty},
        {dtASC, 2, 4, true, text("C")},  // text reads up to the end
        {dtASC, 3, 2, false, kEmpty},   {dtASC, -1, 2, false, kEmpty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " at " << c.pos << " len " << c.len);
        int pos = c.pos;
        // The flag starts at the opposite of the expected result, as in checkDecode.
        bool ok = !c.ok;
        EXPECT_EQ(Encoder().BufToData(c.type, buf, pos, c.len, 0, false, &ok), c.expected);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(pos, c.pos + c.len);
        // The array form is checked at the same place and refuses every row, including the partly
        // readable text field.
        pos = c.pos;
        ok = true;
        EXPECT_EQ(Encoder().BufToDataArr(c.type, buf, pos, c.len, 0, &ok), kEmpty);
        EXPECT_FALSE(ok);
        EXPECT_EQ(pos, c.pos + c.len);
    }
}

// Trailing blanks are trimmed only when the whole field was inside the buffer. With len 3 the 01
// reads as a blank and is trimmed, giving "A". With len 5 the read stops at the end and both
// blanks stay, giving "A  ". With len 2 the blank is trimmed.
TEST(ccEncodeDecode, TextTrimsTrailingBlanksOnlyAfterAFullRead) {
    const QByteArray buf = hex("41 20 01");
    const struct {
        int len;
        Value expected;
    } cases[] = {{3, text("A")}, {5, text("A  ")}, {2, text("A")}};
    for (const auto& c : cases) {
        int pos = 0;
        bool ok = false;
        EXPECT_EQ(Encoder().BufToData(dtASC, buf, pos, c.len, 0, false, &ok), c.expected) << c.len;
        EXPECT_TRUE(ok);
        EXPECT_EQ(pos, c.len);
    }
}

// Uses one codec across three fields: 00 2A reads as 42, the datetime fails on 3A but still
// consumes its 5 bytes, and 48 49 reads as "HI" from position 7.
TEST(ccEncodeDecode, RecordParsedByOnePositionStaysAlignedAfterBadField) {
    // A bad date in the middle must not shift the fields after it.
    const QByteArray rec = hex("00 2A  3A 12 21 23 59  48 49");
    const TccEncode codec;
    int pos = 0;
    bool ok = false;
    EXPECT_EQ(codec.BufToData(dtBIN, rec, pos, 2, 0, false, &ok), Value(42.0));
    EXPECT_TRUE(ok);
    EXPECT_EQ(codec.BufToData(dtDATETIME, rec, pos, 5, 0, false, &ok), kEmpty);
    EXPECT_FALSE(ok);
    EXPECT_EQ(codec.BufToData(dtASC, rec, pos, 2, 0, false, &ok), text("HI"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(pos, rec.size());
}

// The array form takes no cardinal flag; the top bit here is read as a sign.
TEST(ccEncodeDecode, ArrayFormReadsSigned) {
    int pos = 0;
    EXPECT_EQ(Encoder().BufToDataArr(dtBIN, hex("80 00 00 04 E2"), pos, 5, 2), Value(-12.5));
    EXPECT_EQ(pos, 5);
}

// Decimals outside 0 to 18 would scale by powers the codec cannot hold (INT_MIN is
// undefined behaviour): every call refuses them, writes nothing and still moves on.
TEST(ccEncodeDecimals, OutsideZeroToEighteenAreRefused) {
    // Each bad decimal count goes to every entry point for several types. Each call must fail, pos
    // must still move to 8, and the buffer must stay unchanged.
    for (const int dec : {-1, 19, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(dec);
        for (const TDCDataType type : {dtBIN, dtDOUBLE, dtASC, dtBCDE}) {
            const QByteArray bytes = hex("00 00 00 00 00 00 01 02");
            int pos = 0;
            bool ok = true;
            EXPECT_EQ(Encoder().BufToData(type, bytes, pos, 8, dec, false, &ok), kEmpty);
            EXPECT_FALSE(ok);
            EXPECT_EQ(pos, 8);
            pos = 0;
            ok = true;
            EXPECT_EQ(Encoder().BufToDataArr(type, bytes, pos, 8, dec, &ok), kEmpty);
            EXPECT_FALSE(ok);
            QByteArray buf = bytes;
            pos = 0;
            EXPECT_FALSE(Encoder().DataToBuf(type, Value(1), buf, pos, 8, dec));
            EXPECT_EQ(pos, 8);
            pos = 0;
            EXPECT_FALSE(Encoder().DataToBufArr(type, Value(1), buf, pos, 8, dec));
            EXPECT_EQ(buf, bytes);
        }
    }
    // Eighteen decimals are still allowed: 1e-18 times 10^18 is 1, so only the last byte is set.
    int pos = 0;
    QByteArray buf(8, '\0');
    EXPECT_TRUE(Encoder().DataToBuf(dtBIN, Value(0.000000000000000001), buf, pos, 8, 18));
    EXPECT_EQ(buf, hex("00 00 00 00 00 00 00 01"));
}

// The amount rule: a positive magnitude below the sign bit, a negative one below the first
// byte.
TEST(ccEncodeAmounts, NegativeAmountsLeaveTheFirstByteToTheSign) {
    // Worked cases follow. 327.67 with 2 decimals is 32767, or 0x7FFF, which stays below the sign
    // bit in 2 bytes, while 327.68 needs it. -2.55 is 255, which fits in the second byte, while
    // -2.56 needs the first. A one-byte negative amount has room only for zero. Eight bytes leave
    // 7 bytes of magnitude, so 2^55 fits but 2^56 does not.
    const struct {
        double number;
        int length;
        int decimals;
        bool fits;
    } cases[] = {
        {327.67, 2, 2, true},
        {327.68, 2, 2, false},
        {-2.55, 2, 2, true},
        {-2.56, 2, 2, false},
        {-2.554, 2, 2, true},  // rounds to 255
        {-0.0, 1, 0, true},
        {-1, 1, 0, false},
        {127, 1, 0, true},
        {128, 1, 0, false},
        {-36028797018963968.0, 8, 0, true},   // 2^55
        {-72057594037927936.0, 8, 0, false},  // 2^56
        {1, 0, 0, false},
        {1, 9, 0, false},
        {1, 4, 19, false},
        {1, 4, -1, false},
        {std::nan(""), 4, 2, false},
        {-HUGE_VAL, 4, 2, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AmountFits(c.number, c.length, c.decimals), c.fits)
            << c.number << " in " << c.length << " bytes, " << c.decimals << " decimals";
}

// With isinclen off, no call moves pos. Both encodes write 00 01 at position 1, which leaves 00 00
// 01 00.
TEST(ccEncodeDecode, IsinclenOffKeepsPosition) {
    TccEncode codec;
    codec.setIsinclen(false);
    QByteArray buf(4, '\0');
    int pos = 1;
    codec.BufToData(dtBIN, buf, pos, 2, 0);
    codec.BufToDataArr(dtBIN, buf, pos, 2, 0);
    codec.DataToBuf(dtBIN, Value(1), buf, pos, 2, 0);
    codec.DataToBufArr(dtBIN, Value(1), buf, pos, 2, 0);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(buf, hex("00 00 01 00"));
}

namespace {

// One encode row: bytes is the expected field after the call, and fill is what each field byte
// held before it.
struct EncodeCase {
    const char* name;
    TDCDataType type;
    Value value;
    int len;
    int dec;
    const char* bytes;  // the field afterwards
    bool ok;
    char fill = 0;  // what the field held before
};

// The field sits between guard bytes; nothing outside it may change.
void checkEncode(const EncodeCase& c) {
    SCOPED_TRACE(c.name);
    // Each row runs once through DataToBuf and once through DataToBufArr.
    for (const bool arrayForm : {false, true}) {
        SCOPED_TRACE(arrayForm ? "array form" : "plain form");
        // The field is filled with fill and framed by EE guards so writes outside it show up.
        QByteArray buf = hex("EE") + QByteArray(c.len, c.fill) + hex("EE");
        int pos = 1;
        const bool ok = arrayForm ? Encoder().DataToBufArr(c.type, c.value, buf, pos, c.len, c.dec)
                                  : Encoder().DataToBuf(c.type, c.value, buf, pos, c.len, c.dec);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(pos, 1 + c.len);
        QByteArray field = hex(c.bytes);
        // The array form clears what the encoder left alone; a failure writes nothing.
        if (arrayForm && c.ok && c.fill) field.replace(c.fill, '\0');
        // Compares the bytes as spaced hex so a failure prints a readable byte-by-byte difference.
        EXPECT_EQ(buf.toHex(' '), (hex("EE") + field + hex("EE")).toHex(' '));
    }
    // The direct forms the record packer uses, where the value is already of their type,
    // write the plain form's bytes with its outcome.
    QByteArray buf = hex("EE") + QByteArray(c.len, c.fill) + hex("EE");
    // Points the direct encoders just past the first guard byte.
    uchar* const at = reinterpret_cast<uchar*>(buf.data()) + 1;
    // Stays empty when no direct encoder matches the row's type and value kind; such rows end
    // after the two forms.
    std::optional<bool> ok;
    if (c.type == dtBIN && c.value.isNumber())
        ok = EncodeNumber(c.value.toNumber(), at, c.len, c.dec);
    if (c.type == dtBCDE && c.value.isText()) ok = EncodeBarcode(*c.value.textIf(), at, c.len);
    // EncodeText reports nothing, so the row counts as a success for it.
    if (c.type == dtASC && c.value.isText()) {
        EncodeText(*c.value.textIf(), at, c.len);
        ok = true;
    }
    if (!ok) return;
    SCOPED_TRACE("direct form");
    EXPECT_EQ(*ok, c.ok);
    // The direct forms are compared against the plain form's bytes, with fill bytes left as they
    // were.
    EXPECT_EQ(buf.toHex(' '), (hex("EE") + hex(c.bytes) + hex("EE")).toHex(' '));
}

}  // namespace

// Barcodes encode right-aligned. Leading zeros become F nibbles and an odd count gets a 0 pad
// nibble, so "012" becomes 0F 12. Seven bytes hold at most 14 digits. The plain form leaves bytes
// to the left as they were. The barcode form refuses blanks, while BCD and DBCD trim blanks and
// controls first.
TEST(ccEncodeEncode, Barcodes) {
    const EncodeCase cases[] = {
        {"leading zeros as F", dtBCDE, text("0012"), 7, 0, "00 00 00 00 00 FF 12", true},
        {"odd count", dtBCDE, text("012"), 7, 0, "00 00 00 00 00 0F 12", true},
        {"13 zeros", dtBCDE, text("0000000000000"), 7, 0, "0F FF FF FF FF FF FF", true},
        {"fourteen digits fill the field", dtBCDE, text("12345678901234"), 7, 0,
         "12 34 56 78 90 12 34", true},
        {"a number's text", dtBCDE, Value(12345), 7, 0, "00 00 00 00 01 23 45", true},
        {"single zero", dtBCDE, text("0"), 1, 0, "0F", true},
        {"left bytes keep their content", dtBCDE, text("012"), 3, 0, "55 0F 12", true, 0x55},
        {"empty leaves the field", dtBCDE, text(""), 3, 0, "55 55 55", true, 0x55},
        {"more digits than fit", dtBCDE, text("123456789012345"), 7, 0, "00 00 00 00 00 00 00",
         false},
        {"letter", dtBCDE, text("12A4"), 3, 0, "00 00 00", false},
        {"F is not a digit", dtBCDE, text("F12"), 3, 0, "00 00 00", false},
        {"barcode is not trimmed", dtBCDE, text(" 123"), 3, 0, "00 00 00", false},
        {"bcd trims blanks and controls", dtBCD, text(" 0012\t"), 3, 0, "00 FF 12", true},
        {"bcd refuses letters", dtBCD, text("12x"), 2, 0, "00 00", false},
        {"dbcd trims", dtDBCD, text("  12 "), 2, 0, "00 12", true},
    };
    for (const auto& c : cases) checkEncode(c);
}

TEST(ccEncodeEncode, Numbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const EncodeCase cases[] = {
        {"price", dtBIN, Value(12.5), 5, 2, "00 00 00 04 E2", true},
        {"negative price", dtBIN, Value(-12.5), 5, 2, "80 00 00 04 E2", true},
        {"zero", dtBIN, Value(0), 5, 2, "00 00 00 00 00", true},
        {"small negative keeps its sign", dtBIN, Value(-0.001), 5, 2, "80 00 00 00 00", true},
        {"tie down to even", dtBIN, Value(0.125), 2, 2, "00 0C", true},
        {"tie up to even", dtBIN, Value(0.375), 2, 2, "00 26", true},
        {"whole tie", dtBIN, Value(2.5), 1, 0, "02", true},
        {"text number", dtBIN, text("12.50"), 5, 2, "00 00 00 04 E2", true},
        {"text with blanks", dtBIN, text(" 7 "), 1, 0, "07", true},
        {"comma is no decimal point", dtBIN, text("12,5"), 2, 0, "00 00", false},
        {"not a number", dtBIN, text("abc"), 2, 0, "00 00", false},
        {"null", dtBIN, Value(), 2, 0, "00 00", false},
        {"nan", dtBIN, Value(nan), 2, 0, "00 00", false},
        {"infinity", dtBIN, Value(inf), 2, 0, "00 00", false},
        {"byte max", dtBIN, Value(255), 1, 0, "FF", true},
        {"byte overflow", dtBIN, Value(256), 1, 0, "00", false},
        {"overflow after rounding", dtBIN, Value(255.5), 1, 0, "00", false},
        {"negative byte max", dtBIN, Value(-127), 1, 0, "FF", true},
        {"negative byte overflow", dtBIN, Value(-128), 1, 0, "00", false},
        {"flag word bit 15", dtBIN, Value(32768), 2, 0, "80 00", true},
        {"port", dtBIN, Value(50000), 2, 0, "C3 50", true},
        {"word max", dtBIN, Value(65535), 2, 0, "FF FF", true},
        {"word overflow", dtBIN, Value(65536), 2, 0, "00 00", false},
        {"negative word max", dtBIN, Value(-32767), 2, 0, "FF FF", true},
        {"negative word overflow", dtBIN, Value(-32768), 2, 0, "00 00", false},
        {"scaled overflow", dtBIN, Value(655.36), 2, 2, "00 00", false},
        {"eight bytes top bit", dtBIN, Value(std::ldexp(1.0, 63)), 8, 0, "80 00 00 00 00 00 00 00",
         true},
        {"eight bytes overflow", dtBIN, Value(std::ldexp(1.0, 64)), 8, 0, "00 00 00 00 00 00 00 00",
         false},
        {"zero length", dtBIN, Value(0), 0, 0, "", false},
        {"nine bytes", dtBIN, Value(1), 9, 0, "00 00 00 00 00 00 00 00 00", false},
        {"double", dtDOUBLE, Value(12.5), 8, 0, "40 29 00 00 00 00 00 00", true},
        {"double scaled", dtDOUBLE, text("0.125"), 8, 2, "40 29 00 00 00 00 00 00", true},
        {"double needs eight bytes", dtDOUBLE, Value(12.5), 4, 0, "00 00 00 00", false},
        {"double of no number", dtDOUBLE, text("x"), 8, 0, "00 00 00 00 00 00 00 00", false},
    };
    for (const auto& c : cases) checkEncode(c);
}

// Greek and the listed currency signs map to single bytes. Every other character becomes 3F, and a
// surrogate pair counts as one character. Tab, CR and LF are dropped rather than replaced, so
// later characters move left, and a short text leaves the rest of the field as it was. U+007F and
// U+0080 go out as A4 and U+0085 is dropped.
TEST(ccEncodeEncode, RegisterText) {
    const EncodeCase cases[] = {
        {"greek capitals", dtASC, text("ΑΒΓ"), 3, 0, "C1 C2 C3", true},
        {"greek small", dtASC, text("αωά"), 3, 0, "E1 F9 DC", true},
        {"currency", dtASC, text("€₯ͺ"), 3, 0, "A4 A5 AA", true},
        {"cut at field length", dtASC, text("ABCDEF"), 3, 0, "41 42 43", true},
        {"short text leaves the rest", dtASC, text("AB"), 4, 0, "41 42 55 55", true, 0x55},
        {"accented latin", dtASC, text("é"), 1, 0, "3F", true},
        {"cyrillic", dtASC, text("Ж"), 1, 0, "3F", true},
        {"outside the basic plane is one character", dtASC, text("A😀B"), 3, 0, "41 3F 42", true},
        {"pair never cut", dtASC, text("A😀B"), 2, 0, "41 3F", true},
        {"lone surrogate", dtASC, Value(QString(QChar(0xD800)) + QLatin1Char('A')), 2, 0, "3F 41",
         true},
        {"tabs and line breaks removed", dtASC, text("A\tB\r\nC"), 4, 0, "41 42 43 00", true},
        {"delete and C1", dtASC, Value(QString(QChar(0x7F)) + QChar(0x80) + QChar(0x85)), 3, 0,
         "A4 A4 00", true},
        {"number", dtASC, Value(12), 3, 0, "31 32 00", true},
        {"empty", dtASC, text(""), 2, 0, "55 55", true, 0x55},
    };
    for (const auto& c : cases) checkEncode(c);
}

// The texts a register shows are exactly those that go out without a '?' for a character.
TEST(ccEncodeEncode, RegisterShowsTextWhenNoCharacterBecomesAQuestionMark) {
    const struct {
        const char* utf8;
        bool shown;
    } cases[] = {
        {"", true},      {"ΓΑΛΑ 1lt", true}, {"αωά €₯", true},
        {"What?", true}, {"A\tB\r\n", true},  // control characters are left out, not replaced
        {"café", false}, {"Ж", false},       {"A😀", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        const QString t = QString::fromUtf8(c.utf8);
        EXPECT_EQ(RegisterShowsText(t), c.shown);
        // The field has one byte per UTF-16 unit, so every character fits and nothing is cut.
        QByteArray field(t.size(), 0);
        int pos = 0;
        ASSERT_TRUE(Encoder().DataToBuf(dtASC, Value(t), field, pos, int(field.size()), 0));
        // Question marks already in the text are subtracted out, so only characters replaced by
        // '?' change the count.
        const qsizetype asked = t.count(u'?');
        EXPECT_EQ(field.count('?') == asked, c.shown);
    }
}

// Dates encode year first in BCD and the field length cuts the sequence: 5 bytes drop the seconds
// and 1 byte writes only the year. A year before 2000 writes 00 while the month and day are still
// written. ISO text is parsed. TIME, IP and Hex fields have no encoder and fail.
TEST(ccEncodeEncode, DatesAndReadOnlyKinds) {
    const EncodeCase cases[] = {
        {"six bytes", dtDATETIME, when(2021, 12, 31, 23, 59, 58), 6, 0, "21 12 31 23 59 58", true},
        {"five bytes year first", dtDATETIME, when(2021, 12, 31, 23, 59), 5, 0, "21 12 31 23 59",
         true},
        {"date", dtDATE, when(2021, 2, 8), 3, 0, "21 02 08", true},
        {"one byte", dtDATE, when(2021, 2, 8), 1, 0, "21", true},
        {"year out of range", dtDATE, when(1999, 12, 31), 3, 0, "00 12 31", true},
        {"iso text", dtDATETIME, text("2021-12-31T23:59:58"), 6, 0, "21 12 31 23 59 58", true},
        {"not a date", dtDATE, text("tomorrow"), 3, 0, "00 00 00", false},
        {"too long", dtDATETIME, when(2021, 1, 1), 7, 0, "00 00 00 00 00 00 00", false},
        {"time has no encoder", dtTIME, when(1899, 12, 30, 1, 2, 3), 3, 0, "00 00 00", false},
        {"ip has no encoder", dtIP, text("1.2.3.4"), 4, 0, "00 00 00 00", false},
        {"hex has no encoder", dtHex, text("12"), 1, 0, "00", false},
    };
    for (const auto& c : cases) checkEncode(c);
}

// Unlike decoding, a text field that only partly fits is refused. In every row the buffer is
// unchanged and pos still advances.
TEST(ccEncodeEncode, FieldOutsideBufferWritesNothing) {
    const QByteArray before = hex("11 22 33");
    const struct {
        TDCDataType type;
        Value value;
        int pos;
        int len;
    } cases[] = {
        {dtBIN, Value(1), 2, 2},  {dtASC, text("ABCD"), 1, 4}, {dtBCDE, text("12"), 3, 1},
        {dtBIN, Value(1), -1, 1}, {dtDOUBLE, Value(1), 0, 8},  {dtDATE, when(2021, 1, 1), 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " at " << c.pos << " len " << c.len);
        for (const bool arrayForm : {false, true}) {
            QByteArray buf = before;
            int pos = c.pos;
            EXPECT_FALSE(arrayForm ? Encoder().DataToBufArr(c.type, c.value, buf, pos, c.len, 0)
                                   : Encoder().DataToBuf(c.type, c.value, buf, pos, c.len, 0));
            EXPECT_EQ(buf, before);
            EXPECT_EQ(pos, c.pos + c.len);
        }
    }
}

// Sweeps every count of leading zeros with every body length up to 14 digits. The body starts with
// 9, so the leading zeros are exactly the counted ones.
TEST(ccEncodeRoundTrip, BarcodeDigits) {
    for (int zeros = 0; zeros <= 14; ++zeros) {
        for (int body = 0; zeros + body <= 14; ++body) {
            const QString digits =
                QString(zeros, QLatin1Char('0')) + QStringLiteral("98765432112345").left(body);
            QByteArray buf(7, '\0');
            int pos = 0;
            ASSERT_TRUE(Encoder().DataToBuf(dtBCDE, Value(digits), buf, pos, 7, 0))
                << digits.toStdString();
            pos = 0;
            EXPECT_EQ(Encoder().BufToData(dtBCDE, buf, pos, 7, 0), Value(digits))
                << digits.toStdString();
        }
    }
}

TEST(ccEncodeRoundTrip, GreekAlphabet) {
    QString all;
    // Adds U+0391 to U+03A9 and U+03AA to U+03CE, then the capitals with tonos and ΐ.
    for (char16_t c = 0x0391; c <= 0x03A9; ++c) all += QChar(c);
    for (char16_t c = 0x03AA; c <= 0x03CE; ++c) all += QChar(c);
    all += QStringLiteral("ΆΈΉΊΌΎΏΐ");
    // The buffer holds exactly one byte per character, so nothing is cut or padded.
    QByteArray buf(all.size(), '\0');
    int pos = 0;
    ASSERT_TRUE(Encoder().DataToBuf(dtASC, Value(all), buf, pos, int(all.size()), 0));
    pos = 0;
    EXPECT_EQ(Encoder().BufToData(dtASC, buf, pos, int(buf.size()), 0).toText(), all);
}

TEST(ccEncodeRoundTrip, EveryUnambiguousByteUploadsUnchanged) {
    // Several bytes read as the same character; the rest must go back to the register as
    // they came, or a downloaded table would change on its next upload.
    auto manyToOne = [](int b) {
        // The 10 bytes 00 to 09, the 10 bytes 14 to 1D, and 7F, 80 and A2 make 23 bytes that share
        // a character with other bytes.
        return b <= 0x09 || (b >= 0x14 && b <= 0x1D) || b == 0x7F || b == 0x80 || b == 0xA2;
    };
    int checked = 0;
    for (int b = 0; b < 256; ++b) {
        if (manyToOne(b)) continue;
        // The trailing 'A' keeps a byte that reads as a blank from being trimmed as trailing.
        const QByteArray field = QByteArray(1, char(b)) + 'A';  // a blank only survives inside
        int pos = 0;
        const Value v = Encoder().BufToData(dtASC, field, pos, 2, 0);
        QByteArray back(2, '\0');
        pos = 0;
        ASSERT_TRUE(Encoder().DataToBuf(dtASC, v, back, pos, 2, 0));
        EXPECT_EQ(back.toHex(), field.toHex()) << "byte " << b;
        ++checked;
    }
    // 256 - 23 = 233 bytes must each go back unchanged.
    EXPECT_EQ(checked, 256 - 23);
}

TEST(ccEncodeRoundTrip, NumbersInRange) {
    for (int len = 1; len <= 6; ++len) {
        const double top = std::ldexp(1.0, 8 * len);
        const double half = std::ldexp(1.0, 8 * len - 1);
        for (int dec = 0; dec <= 3; ++dec) {
            // For each width, the magnitudes take in both sides of the sign bit and the largest
            // unsigned value.
            for (const double magnitude : {0.0, 1.0, 2.0, 127.0, 128.0, 255.0, half - 1, top - 1}) {
                for (const double sign : {1.0, -1.0}) {
                    // A negative magnitude needs the top bit free for the sign, so those at or
                    // above half are skipped.
                    if (sign < 0 && magnitude >= half) continue;
                    const double v = sign * magnitude / std::pow(10.0, dec);
                    QByteArray buf(len, '\0');
                    int pos = 0;
                    ASSERT_TRUE(Encoder().DataToBuf(dtBIN, Value(v), buf, pos, len, dec))
                        << v << " in " << len << " bytes";
                    // Values with the top bit in use are counts and flags, read unsigned.
                    const bool cardinal = magnitude >= half;
                    pos = 0;
                    EXPECT_EQ(Encoder().BufToData(dtBIN, buf, pos, len, dec, cardinal).toNumber(),
                              v)
                        << v << " in " << len << " bytes, " << dec << " decimals";
                }
            }
        }
    }
}

// Covers the first and last years the two-digit year holds, plus a leap day, in the 6-byte form.
TEST(ccEncodeRoundTrip, DateTimes) {
    for (const Value& v :
         {when(2000, 1, 1), when(2024, 2, 29, 12, 30, 45), when(2099, 12, 31, 23, 59, 59)}) {
        QByteArray buf(6, '\0');
        int pos = 0;
        ASSERT_TRUE(Encoder().DataToBuf(dtDATETIME, v, buf, pos, 6, 0));
        pos = 0;
        EXPECT_EQ(Encoder().BufToData(dtDATETIME, buf, pos, 6, 0), v) << show(v);
    }
}

TEST(ccEncodeBounds, EveryDecoderEveryLengthStaysInsideBuffer) {
    // Buffers of exactly n bytes, so the sanitizer sees any read past them.
    const uchar pattern[] = {0x80, 0xFF, 0x21, 0x12, 0x9A, 0x00,
                             0x59, 0x3F, 0xC1, 0x14, 0x7F, 0x05};
    for (int n = 0; n <= 12; ++n) {
        // fromRawData wraps this exact allocation without adding a terminator, so any read past n
        // bytes leaves the allocation.
        std::unique_ptr<char[]> raw(new char[size_t(n)]);
        for (int i = 0; i < n; ++i) raw[size_t(i)] = char(pattern[i]);
        const QByteArray buf = QByteArray::fromRawData(raw.get(), n);
        // Every type value from dtBCD to dtHex is tried, including starts past the end and lengths
        // up to 9. Results are ignored; only the position rule is checked.
        for (int t = dtBCD; t <= dtHex; ++t) {
            for (int start = 0; start <= n + 1; ++start) {
                for (int len = 0; len <= 9; ++len) {
                    for (const bool cardinal : {false, true}) {
                        int pos = start;
                        Encoder().BufToData(TDCDataType(t), buf, pos, len, 2, cardinal);
                        EXPECT_EQ(pos, start + len);
                    }
                    int pos = start;
                    Encoder().BufToDataArr(TDCDataType(t), buf, pos, len, 2);
                }
            }
        }
    }
}

TEST(ccEncodeBounds, EveryEncoderWritesOnlyItsField) {
    const Value values[] = {text("0012"),  Value(-12.5),
                            text("ΑΒΓ😀€"), when(2021, 12, 31, 23, 59, 58),
                            Value(1e30),   Value()};
    for (int n = 0; n <= 10; ++n) {
        for (int t = dtBCD; t <= dtHex; ++t) {
            // Start positions go from one before the buffer to one past its end.
            for (int start = -1; start <= n + 1; ++start) {
                for (int len = 0; len <= 9; ++len) {
                    for (const Value& v : values) {
                        for (const bool arrayForm : {false, true}) {
                            // Filled with EE so any byte written outside the field, or written on
                            // a failure, is detected.
                            QByteArray buf(n, char(0xEE));
                            int pos = start;
                            const bool ok =
                                arrayForm
                                    ? Encoder().DataToBufArr(TDCDataType(t), v, buf, pos, len, 1)
                                    : Encoder().DataToBuf(TDCDataType(t), v, buf, pos, len, 1);
                            // The encoder must never grow the buffer to fit a field.
                            ASSERT_EQ(buf.size(), n);
                            for (int i = 0; i < n; ++i) {
                                // Only a successful call may touch the bytes from start to start +
                                // len.
                                if (ok && i >= start && i < start + len) continue;
                                ASSERT_EQ(uchar(buf[i]), 0xEE)
                                    << "type " << t << " start " << start << " len " << len;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(ccEncodeShared, EncoderFallsBackUntilTheSharedCodecIsSet) {
    // The other tests rely on gEncode being null, so the fallback is asserted first.
    ASSERT_EQ(gEncode, nullptr);
    const TccEncode* fallback = &Encoder();
    // The fallback is one object, returned on each call.
    EXPECT_EQ(&Encoder(), fallback);
    TccEncode shared;
    gEncode = &shared;
    EXPECT_EQ(&Encoder(), &shared);
    // Cleared again so later tests see the fallback.
    gEncode = nullptr;
    EXPECT_EQ(&Encoder(), fallback);
}
