/*
 * Tests the byte layout of the parameter block: seventeen fixed-length sub-tables laid end to end
 * in 1815 bytes, each with its own upload and download command. Golden cases fill a few fields on
 * fresh data and fix the exact bytes of one sub-table, checked both by packing and by parsing.
 * Helpers build records from offset-and-bytes pieces and fill every field to its widest value.
 * They compare fields by name through TParameterData::Fields(), so new fields are covered without
 * editing the comparisons. Later tests cover truncated input, refused values and their log lines,
 * fields and flags by name, and the TParameter class.
 */
#include "uParameter.h"

#include <cmath>
#include <functional>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include "DbClassRegistry.h"
#include "Logger.h"
#include "TestSupport.h"
#include "uDbClass.h"

using testsupport::hex;

namespace {

// ---- helpers ----

// A piece of an expected record: bytes given as hex digits, or as plain text.
struct Piece {
    // Byte position of the piece inside the record of one sub-table, or of the whole block.
    int offset;
    QByteArray bytes;
};
// H takes hex digits and T plain text, so a golden record reads as a few nonzero runs.
Piece H(int offset, const char* hexBytes) {
    return {offset, hex(hexBytes)};
}
Piece T(int offset, const char* text) {
    return {offset, QByteArray(text)};
}

// Starts from length zero bytes and overwrites each piece in order, so bytes no piece names stay
// zero; a later piece wins where two overlap.
QByteArray Record(int length, const std::vector<Piece>& pieces) {
    QByteArray rec(length, '\0');
    for (const Piece& p : pieces) rec.replace(p.offset, p.bytes.size(), p.bytes);
    return rec;
}

// Hex with spaces, so a failing comparison shows which byte differs.
std::string Hex(const QByteArray& bytes) {
    return bytes.toHex(' ').toStdString();
}

// Midnight local time, the form service dates take when read back.
Value Date(int y, int m, int d) {
    return Value(QDateTime(QDate(y, m, d), QTime(0, 0)));
}
Value Text(const char* utf8) {
    return Value(QString::fromUtf8(utf8));
}

// Numbers count as equal within a relative tolerance of 1e-9, since amounts pass through decimal
// scaling; every other kind must match exactly.
bool SameValue(const Value& a, const Value& b) {
    if (a.isNumber() && b.isNumber()) {
        const double x = a.toNumber(), y = b.toNumber();
        return x == y || std::fabs(x - y) <= 1e-9 * std::max(std::fabs(x), std::fabs(y));
    }
    return a == b;
}

// Every field of page (all of them for poAllData) has the same value in both.
void ExpectSameFields(const TParameterData& expected, const TParameterData& actual,
                      TPageOption page, const QSet<QString>& skip = {}) {
    // With poAllData every field is checked, otherwise only the fields of the given page; names in
    // skip are ignored.
    for (const TParamFieldInfo& f : TParameterData::Fields()) {
        if ((page != poAllData && f.Page != page) || skip.contains(f.Name)) continue;
        const Value e = expected.FieldValue(f.Name), a = actual.FieldValue(f.Name);
        EXPECT_TRUE(SameValue(e, a))
            << f.Name.toStdString() << ": expected " << e.toText().toStdString() << ", got "
            << a.toText().toStdString();
    }
}

// A failed pack is reported as a test failure with the error text.
QByteArray Pack(const TParameterData& d, TPageOption page, int tableSize = 0) {
    QByteArray rec;
    QString error;
    EXPECT_TRUE(PackParameter(d, page, tableSize, rec, &error)) << error.toStdString();
    return rec;
}

// Text of exactly `length` characters that never ends in a blank, with Greek letters in it.
QString SampleText(int length) {
    // The alphabet has no blank, so no trailing-blank trimming can shorten the text; length 14
    // gives the 11 letters followed by "AΓΔ".
    const QString alphabet = QString::fromUtf8("AΓΔΩ09az-Λ.");
    QString s;
    for (int k = 0; k < length; ++k) s.append(alphabet.at(k % alphabet.size()));
    return s;
}

// The RS232 fields each mode stores.
QSet<QString> Rs232FieldsOf(int mode) {
    // Lists which RS232 fields each mode writes; the displayer and unknown modes store only the
    // mode byte.
    switch (mode) {
        case rmScanner:
            return {QStringLiteral("Rs232.BaudRate"), QStringLiteral("Rs232.ScannerCheckSum"),
                    QStringLiteral("Rs232.ScannerQtyBarcode")};
        case rmScale:
            return {QStringLiteral("Rs232.BaudRate"), QStringLiteral("Rs232.ScaleWayType")};
        case rmCardReader:
            return {QStringLiteral("Rs232.BaudRate")};
        case rmExPrinter:
            return {QStringLiteral("Rs232.BaudRate"), QStringLiteral("Rs232.ExPrinterSpaceLine"),
                    QStringLiteral("Rs232.ExPrinterCommand")};
        default:
            return {};
    }
}

// Joins the field sets of every mode from 0 through rmExPrinter and removes those of the given
// mode, leaving the fields the mode never stores.
QSet<QString> Rs232FieldsNotIn(int mode) {
    QSet<QString> all;
    for (int m = 0; m <= rmExPrinter; ++m) all.unite(Rs232FieldsOf(m));
    return all.subtract(Rs232FieldsOf(mode));
}

// Every field at a value that uses its whole width: longest texts, largest numbers, the most
// negative amounts (whose first byte is left to the sign), every Boolean set.
TParameterData FullyFilled(int rs232Mode = rmExPrinter) {
    TParameterData d;
    int address = 0;
    for (const TParamFieldInfo& f : TParameterData::Fields()) {
        Value v;
        if (f.Name.startsWith(QLatin1String("Ethernet.")) && f.Kind == TParamKind::Text)
            v = Value(QStringLiteral("255.%1.0.1").arg(254 - address++));
        else if (f.Name == QLatin1String("WeightFreshCode"))
            v = Text("21,22,23,24,25,26,27,28,29");
        else if (f.Name == QLatin1String("PriceFreshCode"))
            v = Text("29,21");
        else if (f.Name == QLatin1String("Rs232.Mode"))
            v = Value(rs232Mode);
        else if (f.Name == QLatin1String("Rs232.ScaleWayType"))
            v = Value(2);
        else if (f.Kind == TParamKind::Bool)
            v = Value(true);
        else if (f.Kind == TParamKind::Integer)
            v = Value(std::ldexp(1.0, 8 * f.Length) - 1);
        else if (f.Kind == TParamKind::Number)
            v = Value(-(std::ldexp(1.0, 8 * (f.Length - 1)) - 1) / std::pow(10.0, f.Decimals));
        else if (f.Kind == TParamKind::Text)
            v = Value(SampleText(f.Length));
        else
            v = Date(2099, 12, 31);
        QString error;
        EXPECT_TRUE(d.SetFieldValue(f.Name, v, &error)) << error.toStdString();
    }
    return d;
}

// Fails on anything the engine logs unless the test says it expects a log line.
class ParameterTest : public ::testing::Test {
protected:
    // The observer records the text of every logged line, whatever its level.
    void SetUp() override {
        SetLogObserver([this](const QString& text, int) { logs.append(text); });
    }
    // A test that expects log lines sets logsExpected after its checks; otherwise any line fails
    // it.
    void TearDown() override {
        SetLogObserver({});
        if (!logsExpected) {
            EXPECT_TRUE(logs.isEmpty()) << logs.join(QLatin1Char('\n')).toStdString();
        }
    }
    QStringList logs;
    bool logsExpected = false;
};

// A configuration whose parameter length is `length`.
TDbConfig ConfigWithParameterLength(qint64 length) {
    // Starts from the MRX2 defaults and changes only ParameterLength.
    TConfigValues row = DefaultConfigValues(mtMRX2);
    row.set(QStringLiteral("ParameterLength"), length);
    TDbConfig config;
    QString error;
    EXPECT_TRUE(config.Execute(row, &error)) << error.toStdString();
    return config;
}

}  // namespace

// ---- lengths, places and commands ----

TEST(ParameterLayout, LengthsOffsetsAndCommandsOfEverySubTable) {
    // Each row gives a page's length, its offset in the whole block and its two commands. Offsets
    // are running sums of lengths: 1804 + 11 = 1815 for poOther and the whole block. Invoice
    // (1538) comes before Rs232 (1570), and fresh codes before e-mail. Pages that are not
    // sub-tables have length, offset and commands 0.
    struct Row {
        TPageOption page;
        int length, offset;
        quint16 up, down;
    };
    // The sub-table lengths follow from their fields: 8 header lines of 32 bytes + 1 check byte +
    // 9 VAT digits = 266; 16 clerks of 18 bytes = 288; 3 card records of 140 bytes + 2 digit bytes
    // = 422.
    const Row rows[] = {
        {poSystemFlags, 18, 0, 0xA008, 0x6008},
        {poHeadMsg, 266, 18, 0xA009, 0x6009},
        {poTaxRates, 10, 284, 0xA00A, 0x600A},
        {poTailMsgs, 295, 294, 0xA00B, 0x600B},
        {poDiscounts, 16, 589, 0xA00C, 0x600C},
        {poTickets, 5, 605, 0xA00D, 0x600D},
        {poPrintSpeed, 1, 610, 0xA00E, 0x600E},
        {poAdvertMsg, 65, 611, 0xA00F, 0x600F},
        {poClerks, 288, 676, 0xA013, 0x6013},
        {poReportServer, 131, 964, 0xA016, 0x6016},
        {poEthernet, 21, 1095, 0xA017, 0x6017},
        {poCardDigit, 422, 1116, 0xA018, 0x6018},
        {poInvoice, 32, 1538, 0xA01D, 0x601D},
        {poRs232, 21, 1570, 0xA01C, 0x601C},
        {poFreshCode, 18, 1591, 0xA021, 0x6021},
        {poEmail, 195, 1609, 0xA020, 0x6020},
        {poOther, 11, 1804, 0xA014, 0x6014},
        {poAllData, 1815, 0, 0, 0},
        {poNULL, 0, 0, 0, 0},
        {poPlu, 0, 0, 0, 0},
        {poCustomer, 0, 0, 0, 0},
        {poLogo, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.page));
        EXPECT_EQ(ParameterPageLengths[r.page], r.length);
        EXPECT_EQ(ParameterPageOffset(r.page), r.offset);
        EXPECT_EQ(ParameterCommands(r.page).UpLoad, r.up);
        EXPECT_EQ(ParameterCommands(r.page).DownLoad, r.down);
        EXPECT_EQ(ParameterRecordLength(r.page, 0), r.length);
    }
    // Values past the last page option name no table.
    for (int bad : {PageOptionCount, 31}) {
        // Out-of-range page values must map to zeros rather than index past the tables.
        SCOPED_TRACE(bad);
        EXPECT_EQ(ParameterCommands(TPageOption(bad)).UpLoad, 0);
        EXPECT_EQ(ParameterCommands(TPageOption(bad)).DownLoad, 0);
        EXPECT_EQ(ParameterPageOffset(TPageOption(bad)), 0);
        EXPECT_EQ(ParameterRecordLength(TPageOption(bad), 1815), 0);
    }
}

// The shared length table holds the whole block from the start, before any machine type is
// set, so nothing sizes the block as 0; setting a machine type changes nothing.
TEST(ParameterLayout, SharedLengthTableHoldsTheWholeBlockFromTheStart) {
    // PageDataLength must match ParameterPageLengths for every page, and creating parameters of
    // each machine type must leave the whole-block length at 1815.
    for (int p = 0; p < PageOptionCount; ++p)
        EXPECT_EQ(PageDataLength[p], ParameterPageLengths[p]) << p;
    for (TMachineType m : {mtMRX1, mtMRX2, mtMRX3, mtMRX5}) {
        TParameter parameter;
        parameter.setMachineType(m);
        EXPECT_EQ(PageDataLength[poAllData], 1815);
    }
}

// Every field name is unique and found by HasField, and each field ends inside its page's length.
TEST(ParameterLayout, FieldNamesAreUniqueAndCoverEveryEntry) {
    QSet<QString> names;
    for (const TParamFieldInfo& f : TParameterData::Fields()) {
        EXPECT_FALSE(names.contains(f.Name)) << f.Name.toStdString();
        names.insert(f.Name);
        EXPECT_TRUE(TParameterData::HasField(f.Name));
        EXPECT_LE(f.Offset + f.Length, ParameterPageLengths[f.Page]) << f.Name.toStdString();
    }
    // 4 + 2 + 16 + 1 + 5 + 13 + 4 + 2 + 1 + 2 + 32 + 4 + 6 + 29 + 3 + 7 + 2 + 7 + 4 + 1 (CusVatNum)
    for (const char* name : {"SysFlags[3]", "HeadMsgs[7].Check", "TaxRates[4]", "TailMsgs[5].Data",
                             "Clerks[15].PassWord", "CardDigits[2].Line2Flag", "DigitsTo",
                             "Rs232.ExPrinterCommand", "PriceFreshCode", "Other.LCDDark"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    EXPECT_FALSE(TParameterData::HasField(QStringLiteral("HeadMsgs[8].Data")));
    EXPECT_FALSE(TParameterData::HasField(QStringLiteral("Page")));
}

// ---- golden sub-tables ----

struct GoldenCase {
    // fill sets a few fields on default data; bytes lists the nonzero runs of the page record, and
    // every other byte is zero.
    const char* name;
    TPageOption page;
    std::function<void(TParameterData&)> fill;
    std::vector<Piece> bytes;
};

// Each case pins one sub-table both ways: FieldsPackToExactBytes packs fill into bytes, and
// BytesParseToTheSameFields parses bytes into the same fields.
const std::vector<GoldenCase>& GoldenCases() {
    static const std::vector<GoldenCase> cases = {
        {"system flags",
         poSystemFlags,
         [](TParameterData& d) {
             d.SysFlags = {0x21, 0x00, 0x80, 0x1C};
             d.GeneralFlag = 0x8001;  // bit 15: read back unsigned
             d.SaleQtyDesc = QStringLiteral("QTY");
         },
         {H(0, "21 00 80 1C 80 01"), T(6, "QTY")}},
        {"header lines",
         poHeadMsg,
         [](TParameterData& d) {
             d.HeadMsgs[0] = {QString::fromUtf8("ΑΒΓ SHOP"), true};
             d.HeadMsgs[3].Data = QStringLiteral("ATHENS");
             d.HeadMsgs[7] = {QStringLiteral("BYE"), true};
             d.CusVatNum = QStringLiteral("123456789");
         },
         {H(0, "C1 C2 C3"), T(3, " SHOP"), T(96, "ATHENS"), T(224, "BYE"), H(256, "81"),
          T(257, "123456789")}},
        {"tax rates",
         poTaxRates,
         [](TParameterData& d) {
             d.TaxRates = {24, 13, 6, -1.5, 327.67};
         },
         {H(0, "09 60 05 14 02 58 80 96 7F FF")}},
        {"tail lines",
         poTailMsgs,
         [](TParameterData& d) {
             d.TailSpaceLines = 200;
             const quint8 types[] = {0, 1, 2, 0, 0, 1};
             for (int i = 0; i < TailLineCount; ++i) d.TailMsgs[i].PrintType = types[i];
             d.TailMsgs[0].Data = QStringLiteral("THANK YOU");
             d.TailMsgs[5].Data = QStringLiteral("END");
         },
         {H(0, "C8 00 01 02 00 00 01"), T(7, "THANK YOU"), T(247, "END")}},
        {"discounts",
         poDiscounts,
         [](TParameterData& d) {
             d.DisCounts = {10, 5.5, 1.25, -2};
         },
         {H(0, "00 00 03 E8 00 00 02 26 00 00 00 7D 80 00 00 C8")}},
        {"tickets",
         poTickets,
         [](TParameterData& d) {
             d.Tickets = {2, 12.5};
         },
         {H(0, "02 00 00 04 E2")}},
        {"print speed", poPrintSpeed, [](TParameterData& d) { d.PrintSpeed = 7; }, {H(0, "07")}},
        {"advert",
         poAdvertMsg,
         [](TParameterData& d) {
             d.Advert = {true, QStringLiteral("SALE")};
         },
         {H(0, "01"), T(1, "SALE")}},
        {"clerks",
         poClerks,
         [](TParameterData& d) {
             // Clerk entries are 18 bytes, a 4-byte password then a 14-character name, so clerk 15
             // starts at 15 * 18 = 270. A password above 2^31 shows the field is unsigned.
             d.Clerks[0] = {123456, QStringLiteral("ANNA")};
             d.Clerks[1] = {2147483649u, QStringLiteral("ABCDEFGHIJKLMN")};  // full 14
             d.Clerks[15] = {999999, QStringLiteral("MANAGER")};
         },
         {H(0, "00 01 E2 40"), T(4, "ANNA"), H(18, "80 00 00 01"), T(22, "ABCDEFGHIJKLMN"),
          H(270, "00 0F 42 3F"), T(274, "MANAGER")}},
        {"report server",
         poReportServer,
         [](TParameterData& d) {
             d.ReportServer = {true, 40000, QStringLiteral("http://r.example"),
                               QStringLiteral("K1")};
         },
         {H(0, "01 9C 40"), T(3, "http://r.example"), T(67, "K1")}},
        {"ethernet",
         poEthernet,
         [](TParameterData& d) {
             d.Ethernet = {true,
                           QStringLiteral("192.168.1.100"),
                           QStringLiteral("255.255.255.0"),
                           QStringLiteral("192.168.1.1"),
                           QStringLiteral("8.8.8.8"),
                           QStringLiteral("0.0.0.0")};
         },
         {H(0, "01 C0 A8 01 64 FF FF FF 00 C0 A8 01 01 08 08 08 08 00 00 00 00")}},
        {"card digits",
         poCardDigit,
         [](TParameterData& d) {
             // Card records are 140 bytes, so record 2 starts at 280; the two digit bytes follow
             // the third record at 420.
             TCardDigit& c = d.CardDigits[0];
             c.StartNum = QStringLiteral("4000");
             c.EndNum = QStringLiteral("4999");
             c.CardLine1 = QStringLiteral("VISA");
             c.Line1Flag = 2;
             c.Line2Flag = 1;
             c.DisOrMarkUp = 3;
             c.PerOrValue = 1;
             c.Value = 5.5;
             d.CardDigits[2].StartNum = QStringLiteral("12345678901234567890123456789012");
             d.CardDigits[2].CardLine2 = QStringLiteral("PRINT");
             d.CardDigits[2].Value = -0.01;
             d.CardDigits[2].Line2Flag = 3;
             d.DigitsFrom = 4;
             d.DigitsTo = 12;
         },
         {T(0, "4000"), T(33, "4999"), T(66, "VISA"), H(132, "03 01 00 00 02 26 02 01"),
          T(280, "12345678901234567890123456789012"), T(379, "PRINT"), H(414, "80 00 00 01 00 03"),
          H(420, "04 0C")}},
        {"invoice",
         poInvoice,
         [](TParameterData& d) {
             d.Invoice = {QStringLiteral("A"), 2, QStringLiteral("INVOICE")};
         },
         {T(0, "A"), H(1, "02"), T(2, "INVOICE")}},
        {"rs232 scanner",
         poRs232,
         [](TParameterData& d) {
             // Only the mode and the baud rate have fixed places; the bytes after them depend on
             // the mode, as the five RS232 cases show.
             d.Rs232.Mode = rmScanner;
             d.Rs232.BaudRate = 9600;
             d.Rs232.ScannerCheckSum = 1;
             d.Rs232.ScannerQtyBarcode = 1;
         },
         {H(0, "00 00 00 25 80 01 01")}},
        {"rs232 scale",
         poRs232,
         [](TParameterData& d) {
             d.Rs232.Mode = rmScale;
             d.Rs232.BaudRate = 4800;
             d.Rs232.ScaleWayType = 2;
         },
         {H(0, "01 00 00 12 C0 02")}},
        {"rs232 displayer",
         poRs232,
         [](TParameterData& d) { d.Rs232.Mode = rmDisplayer; },
         {H(0, "02")}},
        {"rs232 card reader",
         poRs232,
         [](TParameterData& d) {
             d.Rs232.Mode = rmCardReader;
             d.Rs232.BaudRate = 115200;
         },
         {H(0, "03 00 01 C2 00")}},
        {"rs232 external printer",
         poRs232,
         [](TParameterData& d) {
             d.Rs232.Mode = rmExPrinter;
             d.Rs232.BaudRate = 19200;
             d.Rs232.ExPrinterSpaceLine = 3;
             d.Rs232.ExPrinterCommand = QStringLiteral("1B 40 1D 56 00");
         },
         {H(0, "04 00 00 4B 00 03"), T(6, "1B 40 1D 56 00")}},
        {"fresh codes",
         poFreshCode,
         [](TParameterData& d) {
             // Each code from 21 to 29 is written as its last digit, weight codes in the first 9
             // characters and price codes in the next 9, blank-padded.
             d.WeightFreshCode = QStringLiteral("21,25,28");
             d.PriceFreshCode = QStringLiteral("29");
         },
         {T(0, "158      9        ")}},
        {"e-mail",
         poEmail,
         [](TParameterData& d) {
             d.Email = {true,
                        QStringLiteral("a@b.gr"),
                        QStringLiteral("c@d.gr"),
                        QStringLiteral("user"),
                        QStringLiteral("pw"),
                        QStringLiteral("smtp.b.gr"),
                        50000};
         },
         {H(0, "01"), T(1, "a@b.gr"), T(33, "c@d.gr"), T(65, "user"), T(97, "pw"),
          T(129, "smtp.b.gr"), H(193, "C3 50")}},
        {"other settings",
         poOther,
         [](TParameterData& d) {
             // The date takes three bytes, the 5-byte receipt limit follows at 3, then the 2-byte
             // ECRID and the LCDDark byte.
             d.Other.ServiceDate = Date(2024, 3, 15);
             d.Other.ReceiptLimit = 1000.5;
             d.Other.ECRID = 42;
             d.Other.LCDDark = 5;
         },
         {H(0, "24 03 15 00 00 01 86 D2 00 2A 05")}},
        {"other settings, negative limit and no date",
         poOther,
         [](TParameterData& d) {
             // Without a date the first three bytes stay zero, and an ECRID above 0x7FFF must not
             // read back negative.
             d.Other.ReceiptLimit = -12.5;
             d.Other.ECRID = 0x8001;
         },
         {H(0, "00 00 00 80 00 00 04 E2 80 01 00")}},
    };
    return cases;
}

// Fresh fields, filled as the case says, pack to the case's bytes.
void ExpectPacksTo(const GoldenCase& c) {
    // Compares hex strings so a mismatch shows the bytes that differ.
    SCOPED_TRACE(c.name);
    TParameterData d;
    c.fill(d);
    EXPECT_EQ(Hex(Pack(d, c.page)), Hex(Record(ParameterPageLengths[c.page], c.bytes)));
}

TEST(ParameterGolden, FieldsPackToExactBytes) {
    for (const GoldenCase& c : GoldenCases()) ExpectPacksTo(c);
}

TEST(ParameterGolden, BytesParseToTheSameFields) {
    for (const GoldenCase& c : GoldenCases()) {
        SCOPED_TRACE(c.name);
        TParameterData expected, actual;
        c.fill(expected);
        QString error;
        ASSERT_TRUE(
            ParseParameter(actual, c.page, Record(ParameterPageLengths[c.page], c.bytes), &error))
            << error.toStdString();
        ExpectSameFields(expected, actual, c.page);
    }
}

// Packing keeps what the register has room for; reading applies the register's own codes.
TEST(ParameterGolden, PackingCutsAndMapsValues) {
    // These cases only pack: cutting and mapping lose information, so parsing the bytes would not
    // give back the same fields.
    const GoldenCase cases[] = {
        {"a 13-character description keeps 12",
         poSystemFlags,
         [](TParameterData& d) { d.SaleQtyDesc = QStringLiteral("ABCDEFGHIJKLM"); },
         {T(6, "ABCDEFGHIJKL")}},
        {"general flag keeps its low two bytes",
         poSystemFlags,
         [](TParameterData& d) { d.GeneralFlag = 0x12345; },
         {H(4, "23 45")}},
        {"a negative general flag keeps its low two bytes",
         poSystemFlags,
         [](TParameterData& d) { d.GeneralFlag = -1; },
         {H(4, "FF FF")}},
        {"flag bytes keep their low byte",
         poCardDigit,
         [](TParameterData& d) {
             d.CardDigits[1].DisOrMarkUp = 0x102;
             d.CardDigits[1].Line1Flag = -1;
         },
         {H(272, "02"), H(278, "FF")}},
        {"invoice series keeps its first character",
         poInvoice,
         [](TParameterData& d) { d.Invoice.Serials = QStringLiteral("AB"); },
         {T(0, "A")}},
        {"displayer stores only its mode",
         poRs232,
         [](TParameterData& d) { d.Rs232 = {rmDisplayer, 9600, 1, 1, 2, 3, QStringLiteral("1B")}; },
         {H(0, "02")}},
        {"scale way 0 is stored as 3",
         poRs232,
         [](TParameterData& d) {
             d.Rs232.Mode = rmScale;
             d.Rs232.BaudRate = 9600;
         },
         {H(0, "01 00 00 25 80 03")}},
        {"an unknown mode stores only its mode",
         poRs232,
         [](TParameterData& d) { d.Rs232 = {9, 9600, 1, 1, 2, 3, QStringLiteral("1B")}; },
         {H(0, "09")}},
        {"a year before 2000 is stored as 0",
         poOther,
         [](TParameterData& d) { d.Other.ServiceDate = Date(1999, 3, 15); },
         {H(0, "00 03 15")}},
        {"a year after 2099 is stored as 0",
         poOther,
         [](TParameterData& d) { d.Other.ServiceDate = Date(2100, 12, 31); },
         {H(0, "00 12 31")}},
        {"a blank address is 0.0.0.0",
         poEthernet,
         [](TParameterData& d) {
             d.Ethernet.IP = QStringLiteral("  ");
             d.Ethernet.GateWay = QStringLiteral(" 10. 0 .0.1 ");
         },
         {H(9, "0A 00 00 01")}},
        {"fresh codes are trimmed, empty items skipped",
         poFreshCode,
         [](TParameterData& d) {
             d.WeightFreshCode = QStringLiteral(" 22 ,,29, ");
             d.PriceFreshCode = QStringLiteral("21,22,23,24,25,26,27,28,29");
         },
         {T(0, "29       123456789")}},
        {"no fresh codes are nine blanks each",
         poFreshCode,
         [](TParameterData&) {},
         {T(0, "                  ")}},
        {"amounts round half to even",
         poTickets,
         [](TParameterData& d) { d.Tickets.Amount = 0.125; },
         {H(1, "00 00 00 0C")}},
    };
    for (const GoldenCase& c : cases) ExpectPacksTo(c);
}

// Identifiers, flags and counts read unsigned; amounts keep the sign; Booleans follow the
// rule of their table.
TEST(ParameterGolden, ReadRules) {
    // Each case parses a zero record with one run set and reads back one field. Booleans differ by
    // table: the advert and Ethernet flags are true only for 01, the report server and e-mail
    // flags for 02 as well, and head-line checks are one bit per line. Scale way 3 or 7 reads as
    // 0. A date with month 13, February 30 or all zeros reads as no date.
    struct Case {
        TPageOption page;
        Piece bytes;
        const char* field;
        Value expected;
    };
    const Case cases[] = {
        {poSystemFlags, H(0, "FF"), "SysFlags[0]", Value(255)},
        {poSystemFlags, H(4, "FF FF"), "GeneralFlag", Value(65535)},
        {poHeadMsg, H(256, "80"), "HeadMsgs[7].Check", Value(true)},
        {poHeadMsg, H(256, "80"), "HeadMsgs[6].Check", Value(false)},
        {poTaxRates, H(8, "80 96"), "TaxRates[4]", Value(-1.5)},
        {poTailMsgs, H(0, "80"), "TailSpaceLines", Value(128)},
        {poTailMsgs, H(6, "81"), "TailMsgs[5].PrintType", Value(129)},
        {poDiscounts, H(12, "80 00 00 64"), "DisCounts.SurCharge", Value(-1.0)},
        {poTickets, H(0, "F0"), "Tickets.Mode", Value(240)},
        {poAdvertMsg, H(0, "01"), "Advert.Display", Value(true)},
        {poAdvertMsg, H(0, "02"), "Advert.Display", Value(false)},
        {poClerks, H(288 - 18, "FF FF FF FF"), "Clerks[15].PassWord", Value(4294967295.0)},
        {poReportServer, H(0, "02"), "ReportServer.Enabled", Value(true)},
        {poReportServer, H(1, "FF FE"), "ReportServer.LastSendZ", Value(65534)},
        {poEthernet, H(0, "02"), "Ethernet.Manual", Value(false)},
        {poEthernet, H(0, "01"), "Ethernet.Manual", Value(true)},
        {poEthernet, H(17, "FF 00 7F 80"), "Ethernet.SecondaryDNS", Text("255.0.127.128")},
        {poCardDigit, H(134, "80 00 00 7B"), "CardDigits[0].Value", Value(-1.23)},
        {poCardDigit, H(138, "FE"), "CardDigits[0].Line1Flag", Value(254)},
        {poCardDigit, H(420, "FF"), "DigitsFrom", Value(255)},
        {poInvoice, H(1, "80"), "Invoice.PriceOption", Value(128)},
        {poRs232, H(0, "00 FF FF FF FF"), "Rs232.BaudRate", Value(4294967295.0)},
        {poRs232, H(0, "00 00 00 00 00 81 82"), "Rs232.ScannerQtyBarcode", Value(130)},
        {poRs232, H(0, "01 00 00 00 00 03"), "Rs232.ScaleWayType", Value(0)},
        {poRs232, H(0, "01 00 00 00 00 07"), "Rs232.ScaleWayType", Value(0)},
        {poRs232, H(0, "01 00 00 00 00 01"), "Rs232.ScaleWayType", Value(1)},
        {poRs232, H(0, "04 00 00 00 00 90"), "Rs232.ExPrinterSpaceLine", Value(144)},
        {poFreshCode, T(0, "9        "), "WeightFreshCode", Text("29")},
        {poFreshCode, T(9, " 1 0 5 x8"), "PriceFreshCode", Text("21,25,28")},
        {poEmail, H(0, "02"), "Email.Enabled", Value(true)},
        {poEmail, H(193, "FF FF"), "Email.Port", Value(65535)},
        {poOther, H(0, "24 13 01"), "Other.ServiceDate", Value()},
        {poOther, H(0, "24 02 30"), "Other.ServiceDate", Value()},
        {poOther, H(0, "00 00 00"), "Other.ServiceDate", Value()},
        {poOther, H(0, "1A 01 09"), "Other.ServiceDate", Date(2000, 1, 9)},
        {poOther, H(0, "99 12 31"), "Other.ServiceDate", Date(2099, 12, 31)},
        {poOther, H(3, "80 00 00 00 01"), "Other.ReceiptLimit", Value(-0.01)},
        {poOther, H(8, "FF FF"), "Other.ECRID", Value(65535)},
        {poOther, H(10, "80"), "Other.LCDDark", Value(128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        TParameterData d;
        ASSERT_TRUE(ParseParameter(d, c.page, Record(ParameterPageLengths[c.page], {c.bytes})));
        const Value v = d.FieldValue(QLatin1String(c.field));
        EXPECT_TRUE(SameValue(v, c.expected)) << v.toText().toStdString();
    }
}

// A mode the register does not know fills only the mode; the other fields keep their values.
TEST(ParameterGolden, UnknownRs232ModeReadsOnlyTheMode) {
    // Only the mode byte is read for mode 7; the 0xFF bytes after it would change the baud rate
    // and scanner fields if they were read.
    TParameterData d;
    d.Rs232 = {rmScanner, 9600, 1, 1, 2, 3, QStringLiteral("1B")};
    ASSERT_TRUE(ParseParameter(d, poRs232, Record(21, {H(0, "07 FF FF FF FF FF FF")})));
    EXPECT_EQ(d.Rs232.Mode, 7);
    EXPECT_EQ(d.Rs232.BaudRate, 9600u);
    EXPECT_EQ(d.Rs232.ScannerCheckSum, 1);
    EXPECT_EQ(d.Rs232.ExPrinterCommand, QStringLiteral("1B"));
}

// ---- the whole block ----

TEST(ParameterBlock, IsTheSeventeenSubTablesEndToEnd) {
    // For each RS232 mode, packing the 17 pages one by one and joining them must equal the whole
    // block. A table size of 2000 appends 185 zero bytes after the 1815.
    for (int mode = rmScanner; mode <= rmExPrinter; ++mode) {
        SCOPED_TRACE(mode);
        const TParameterData d = FullyFilled(mode);
        QByteArray joined;
        for (int p = poSystemFlags; p <= poOther; ++p) joined += Pack(d, TPageOption(p));
        ASSERT_EQ(joined.size(), 1815);
        EXPECT_EQ(Hex(Pack(d, poAllData, 1815)), Hex(joined));

        const QByteArray longer = Pack(d, poAllData, 2000);
        ASSERT_EQ(longer.size(), 2000);
        EXPECT_EQ(longer.left(1815), joined);
        EXPECT_EQ(longer.mid(1815), QByteArray(185, '\0'));
    }
}

// A configured length of 0 or below the layout never shrinks the block.
TEST(ParameterBlock, NeverShorterThanTheLayout) {
    // Any table size below 1815, including negative and 0, still packs and measures the full 1815
    // bytes.
    const TParameterData d = FullyFilled();
    const QByteArray whole = Pack(d, poAllData, 1815);
    for (int tableSize : {-5, 0, 1, 100, 1814}) {
        SCOPED_TRACE(tableSize);
        EXPECT_EQ(ParameterRecordLength(poAllData, tableSize), 1815);
        EXPECT_EQ(Pack(d, poAllData, tableSize), whole);
    }
}

// RS232 fields the mode never stores come back at their default values, not the filled ones; the
// same holds when each page is parsed alone.
TEST(ParameterBlock, FullyFilledRoundTripsEveryField) {
    for (int mode = rmScanner; mode <= rmExPrinter; ++mode) {
        SCOPED_TRACE(mode);
        const TParameterData d = FullyFilled(mode);
        TParameterData back;
        ASSERT_TRUE(ParseParameter(back, poAllData, Pack(d, poAllData, 2048)));
        ExpectSameFields(d, back, poAllData, Rs232FieldsNotIn(mode));
        for (const QString& name : Rs232FieldsNotIn(mode))  // never stored: left as they were
            EXPECT_EQ(back.FieldValue(name), TParameterData().FieldValue(name))
                << name.toStdString();

        for (int p = poSystemFlags; p <= poOther; ++p) {
            TParameterData one;
            ASSERT_TRUE(ParseParameter(one, TPageOption(p), Pack(d, TPageOption(p))));
            ExpectSameFields(d, one, TPageOption(p), Rs232FieldsNotIn(mode));
        }
    }
}

// Every prefix of a record parses without reading past it: fields inside the prefix get their
// values, fields past it read as zero bytes, and the invoice and fresh-code sub-tables that
// the prefix does not reach keep their values. Every sub-table stays at its own place.
TEST(ParameterBlock, EveryTruncationParsesSafely) {
    // Each page is packed from fully filled data and cut at every length, then parsed over the
    // defaults. Fields wholly inside the cut must read their filled values. Fields wholly past it
    // must read like a parse of all zeros. Invoice and fresh codes past the cut keep the defaults.
    // Fields cut in half and RS232 fields past the cut are not checked.
    const TParameterData filled = FullyFilled(rmExPrinter);
    const QSet<QString> notStored = Rs232FieldsNotIn(rmExPrinter);
    const TParameterData before = DefaultParameterData();
    std::vector<TPageOption> pages{poAllData};
    for (int p = poSystemFlags; p <= poOther; ++p) pages.push_back(TPageOption(p));

    for (TPageOption page : pages) {
        SCOPED_TRACE(int(page));
        const QByteArray full = Pack(filled, page, 1815);
        TParameterData zero = before;
        // The value each field takes from an all-zero record of full length, the reference for
        // fields past the cut.
        ASSERT_TRUE(ParseParameter(zero, page, QByteArray(full.size(), '\0')));

        // begin and end are the field's byte range inside the packed record, shifted by its page
        // offset when the whole block is parsed.
        struct Check {
            QString name;
            TPageOption page;
            int begin, end;
            Value whole, zeroed, kept;
        };
        std::vector<Check> checks;
        for (const TParamFieldInfo& f : TParameterData::Fields()) {
            if (page != poAllData && f.Page != page) continue;
            const int begin = (page == poAllData ? ParameterPageOffset(f.Page) : 0) + f.Offset;
            checks.push_back({f.Name, f.Page, begin, begin + f.Length, filled.FieldValue(f.Name),
                              zero.FieldValue(f.Name), before.FieldValue(f.Name)});
        }
        for (int length = 0; length < full.size(); ++length) {
            TParameterData d = before;
            ASSERT_TRUE(ParseParameter(d, page, full.left(length))) << length;
            for (const Check& c : checks) {
                const int start = page == poAllData ? ParameterPageOffset(c.page) : 0;
                // Invoice and fresh-code pages starting at or past the cut are skipped by the
                // parser, and fields the mode never stores keep their values.
                const bool skipped =
                    ((c.page == poInvoice || c.page == poFreshCode) && start >= length) ||
                    notStored.contains(c.name);
                const Value v = d.FieldValue(c.name);
                if (skipped) {
                    EXPECT_EQ(v, c.kept) << c.name.toStdString() << " at " << length;
                } else if (c.end <= length) {
                    EXPECT_TRUE(SameValue(v, c.whole)) << c.name.toStdString() << " at " << length;
                } else if (c.begin >= length && c.page != poRs232) {
                    EXPECT_EQ(v, c.zeroed) << c.name.toStdString() << " at " << length;
                }
            }
        }
    }
}

// A default block cut at the invoice offset, 1538, leaves the invoice and the fresh codes (at
// 1591) as they were, while earlier pages, such as print speed, take the default bytes. Parsing
// the invoice page alone from one byte sets the series and clears the description.
TEST(ParameterBlock, BufferEndingBeforeTheInvoiceLeavesItUnchanged) {
    TParameterData d = FullyFilled();
    const TInvoice invoice = d.Invoice;
    const QString weight = d.WeightFreshCode;
    const QByteArray block = Pack(DefaultParameterData(), poAllData);
    ASSERT_TRUE(ParseParameter(d, poAllData, block.left(ParameterPageOffset(poInvoice))));
    EXPECT_EQ(d.Invoice.Serials, invoice.Serials);
    EXPECT_EQ(d.Invoice.PriceOption, invoice.PriceOption);
    EXPECT_EQ(d.Invoice.Desc, invoice.Desc);
    EXPECT_EQ(d.WeightFreshCode, weight);
    EXPECT_EQ(d.PrintSpeed, 1);  // read from the default block

    TParameterData alone = FullyFilled();
    ASSERT_TRUE(ParseParameter(alone, poInvoice, QByteArray()));
    EXPECT_EQ(alone.Invoice.Desc, invoice.Desc);
    ASSERT_TRUE(ParseParameter(alone, poInvoice, hex("42")));
    EXPECT_EQ(alone.Invoice.Serials, QStringLiteral("B"));
    EXPECT_EQ(alone.Invoice.Desc, QString());
}

// The default block must parse back to DefaultParameterData field by field, and a longer default
// block must begin with the 1815 default bytes.
TEST(ParameterBlock, DefaultBlockReadsBackAsTheDefaults) {
    const QByteArray block = DefaultParameterBlock();
    ASSERT_EQ(block.size(), 1815);
    // The scanner, at the 1200 baud the page stores when no rate is chosen.
    EXPECT_EQ(Hex(block.mid(ParameterPageOffset(poRs232), 21)),
              Hex(Record(21, {H(0, "00 00 00 04 B0")})));
    EXPECT_EQ(Hex(block.mid(ParameterPageOffset(poFreshCode), 18)),
              Hex(Record(18, {T(0, "9        1        ")})));
    EXPECT_EQ(Hex(block.mid(ParameterPageOffset(poOther), 11)), Hex(Record(11, {H(8, "00 01")})));
    TParameterData back;
    ASSERT_TRUE(ParseParameter(back, poAllData, block));
    ExpectSameFields(DefaultParameterData(), back, poAllData);

    const QByteArray longer = DefaultParameterBlock(4096);
    ASSERT_EQ(longer.size(), 4096);
    EXPECT_EQ(longer.left(1815), block);
}

// ---- encoding failures ----

TEST_F(ParameterTest, BadValuesFailThePackNamingTheField) {
    using Fill = std::function<void(TParameterData&)>;
    // Wraps a UTF-8 address into a fill that sets only Ethernet.IP.
    const auto ip = [](const char* text) -> Fill {
        return [=](TParameterData& d) { d.Ethernet.IP = QString::fromUtf8(text); };
    };
    struct Case {
        const char* field;
        TPageOption page;
        Fill fill;
    };
    // IPv4 addresses need exactly four parts of 0 to 255 with no signs, empty parts, four-digit
    // parts or inner blanks. Fresh codes must be 21 to 29, nine at most and without repeats.
    // Amounts must fit their width and be numbers, and ports must fit in 0 to 65535.
    const Case cases[] = {
        {"Ethernet.IP", poEthernet, ip("192.168.1.300")},
        {"Ethernet.IP", poEthernet, ip("a.b.c.d")},
        {"Ethernet.IP", poEthernet, ip("1.2.3")},
        {"Ethernet.IP", poEthernet, ip("1.2.3.4.5")},
        {"Ethernet.IP", poEthernet, ip("-1.0.0.0")},
        {"Ethernet.IP", poEthernet, ip("+1.0.0.0")},
        {"Ethernet.IP", poEthernet, ip("1..2.3")},
        {"Ethernet.IP", poEthernet, ip("0255.0.0.0")},
        {"Ethernet.IP", poEthernet, ip("1.2.3.4 5")},
        {"Ethernet.SecondaryDNS", poEthernet,
         [](TParameterData& d) { d.Ethernet.SecondaryDNS = QStringLiteral("10.0.0.256"); }},
        {"WeightFreshCode", poFreshCode,
         [](TParameterData& d) { d.WeightFreshCode = QStringLiteral("21,20"); }},
        {"WeightFreshCode", poFreshCode,
         [](TParameterData& d) {
             d.WeightFreshCode = QStringLiteral("21,22,23,24,25,26,27,28,29,21");
         }},
        {"PriceFreshCode", poFreshCode,
         [](TParameterData& d) { d.PriceFreshCode = QStringLiteral("2a"); }},
        {"TaxRates[0]", poTaxRates, [](TParameterData& d) { d.TaxRates[0] = 327.68; }},
        {"TaxRates[4]", poTaxRates, [](TParameterData& d) { d.TaxRates[4] = -400; }},
        {"DisCounts.MPRate", poDiscounts,
         [](TParameterData& d) { d.DisCounts.MPRate = std::nan(""); }},
        {"Tickets.Amount", poTickets, [](TParameterData& d) { d.Tickets.Amount = 21474836.48; }},
        {"Email.Port", poEmail, [](TParameterData& d) { d.Email.Port = 65536; }},
        {"Email.Port", poEmail, [](TParameterData& d) { d.Email.Port = -1; }},
    };
    // Each bad value is tried on its own page and on the whole block.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        TParameter parameter;
        c.fill(parameter);
        // A failed Execute must keep the memory bytes set before it and log exactly one line
        // beginning with the error prefix and the field name followed by a colon.
        for (TPageOption p : {c.page, poAllData}) {
            parameter.Page = p;
            parameter.setMemory(hex("AA BB"));
            logs.clear();
            EXPECT_FALSE(parameter.Execute());
            EXPECT_EQ(parameter.Memory(), hex("AA BB"));
            ASSERT_EQ(logs.size(), 1);
            EXPECT_TRUE(logs[0].startsWith(QStringLiteral("Paramter Execute Error,") +
                                           QLatin1String(c.field) + QLatin1Char(':')))
                << logs[0].toStdString();
        }
    }
    logsExpected = true;
}

// An amount follows the grid records' rule: a negative one leaves the whole first byte to
// the sign, as a register may read its magnitude from the bytes after the first.
TEST_F(ParameterTest, NegativeAmountsLeaveTheFirstByteToTheSign) {
    // Four-byte amounts at two decimals run from -167772.15 to 21474836.47; anything outside fails
    // the pack, leaves memory empty and logs the field name.
    const struct {
        double amount;
        const char* bytes;  // the amount's four bytes, null when it is refused
    } cases[] = {
        {21474836.47, "7F FF FF FF"}, {167772.16, "01 00 00 00"}, {-167772.15, "80 FF FF FF"},
        {-0.01, "80 00 00 01"},       {-167772.16, nullptr},      {-21474836.47, nullptr},
        {21474836.48, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        TParameter parameter;
        parameter.Page = poTickets;
        parameter.Tickets.Amount = c.amount;
        logs.clear();
        // Accepted amounts must also read back exactly from the record via UnExecute.
        ASSERT_EQ(parameter.Execute(), c.bytes != nullptr);
        if (!c.bytes) {
            EXPECT_TRUE(parameter.Memory().isEmpty());
            EXPECT_TRUE(logs.value(0).contains(QStringLiteral("Tickets.Amount")));
            continue;
        }
        EXPECT_EQ(parameter.Memory().mid(1, 4), hex(c.bytes));
        TParameter back;
        back.Page = poTickets;
        ASSERT_TRUE(back.UnExecute(parameter.Memory()));
        EXPECT_EQ(back.Tickets.Amount, c.amount);
    }
    logsExpected = true;
}

// Each list is parsed into codes preset to {99}. Success gives the codes in order with no error.
// Failure empties the codes and sets an error, including for a repeated code, codes outside 21 to
// 29, wrong separators, inner blanks and non-ASCII digits.
TEST(ParameterCodes, FreshCodeLists) {
    struct Case {
        const char* list;
        bool ok;
        QList<int> codes;
    };
    const Case cases[] = {
        {"21,25,28", true, {21, 25, 28}},
        {" 21 , 29 ", true, {21, 29}},
        {"", true, {}},
        {" , ,", true, {}},
        {"21,22,23,24,25,26,27,28,29", true, {21, 22, 23, 24, 25, 26, 27, 28, 29}},
        {"21,22,23,24,25,26,27,28,29,21", false, {}},
        {"20", false, {}},
        {"30", false, {}},
        {"2", false, {}},
        {"21;25", false, {}},
        {"2 1", false, {}},
        {"٢١", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // Non-empty start, so a failed parse must clear the list instead of leaving old codes.
        QList<int> codes{99};
        QString error;
        EXPECT_EQ(ParseFreshCodes(QString::fromUtf8(c.list), codes, &error), c.ok);
        // As vectors: comparing two empty QLists passes a null pointer to memcmp.
        EXPECT_EQ(std::vector<int>(codes.begin(), codes.end()),
                  std::vector<int>(c.codes.begin(), c.codes.end()));
        EXPECT_EQ(error.isEmpty(), c.ok);
    }
    // Encoding writes last digits followed by blanks. Decoding ignores blanks, '0' and NUL bytes,
    // so "0 9" reads as just 29.
    EXPECT_EQ(FreshCodeBytes({21, 29}), QByteArray("19       "));
    EXPECT_EQ(FreshCodesFromBytes(QByteArray("0 9\0\0", 5)), QStringLiteral("29"));
}

// Years 2000 to 2099 store their last two digits. An earlier year keeps its month and day with
// year byte 0, and a null value stores all zeros.
TEST(ParameterCodes, ServiceDates) {
    using Bytes = std::array<quint8, 3>;
    EXPECT_EQ(ServiceDateBytes(Date(2024, 3, 15)), (Bytes{0x24, 0x03, 0x15}));
    EXPECT_EQ(ServiceDateBytes(Value()), (Bytes{0, 0, 0}));
    EXPECT_EQ(ServiceDateBytes(Value(QDateTime())), (Bytes{0, 0, 0}));
    EXPECT_EQ(ServiceDateBytes(Date(1999, 12, 31)), (Bytes{0, 0x12, 0x31}));
    // An empty date edit holds a date before year 1: stored as no date at all.
    EXPECT_EQ(ServiceDateBytes(Date(-5, 6, 7)), (Bytes{0, 0, 0}));
    EXPECT_EQ(ServiceDateBytes(Date(1, 6, 7)), (Bytes{0, 0x06, 0x07}));
    EXPECT_EQ(ServiceDateFromBytes({0x24, 0x03, 0x15}), Date(2024, 3, 15));
    EXPECT_EQ(ServiceDateFromBytes({0x00, 0x00, 0x00}), Value());
    // 2023 has no 29 February, so those bytes read as no date, while 2024 accepts it; an invalid
    // month byte also reads as no date.
    EXPECT_EQ(ServiceDateFromBytes({0x23, 0x02, 0x29}), Value());
    EXPECT_EQ(ServiceDateFromBytes({0x24, 0x02, 0x29}), Date(2024, 2, 29));
    EXPECT_EQ(ServiceDateFromBytes({0x24, 0xFF, 0x01}), Value());
}

// ---- access by name ----

TEST(ParameterFields, ValuesByName) {
    // SetFieldValue converts text to the field's kind, as "7" into PrintSpeed and "12.34" into an
    // amount. Empty text clears a date to null.
    TParameterData d;
    QString error;
    EXPECT_TRUE(d.SetFieldValue(QStringLiteral("PrintSpeed"), Text("7"), &error));
    EXPECT_EQ(d.PrintSpeed, 7);
    EXPECT_TRUE(d.SetFieldValue(QStringLiteral("HeadMsgs[2].Check"), Value(true)));
    EXPECT_TRUE(d.HeadMsgs[2].Check);
    EXPECT_TRUE(d.SetFieldValue(QStringLiteral("CardDigits[1].Value"), Text("12.34")));
    EXPECT_EQ(d.CardDigits[1].Value, 12.34);
    EXPECT_TRUE(d.SetFieldValue(QStringLiteral("Clerks[3].Name"), Text("ΝΙΚΟΣ")));
    EXPECT_EQ(d.FieldValue(QStringLiteral("Clerks[3].Name")), Text("ΝΙΚΟΣ"));
    EXPECT_TRUE(d.SetFieldValue(QStringLiteral("Other.ServiceDate"), Date(2025, 1, 2)));
    EXPECT_EQ(d.Other.ServiceDate, Date(2025, 1, 2));
    EXPECT_TRUE(d.SetFieldValue(QStringLiteral("Other.ServiceDate"), Text("")));
    EXPECT_TRUE(d.Other.ServiceDate.isNull());

    struct Bad {
        const char* field;
        Value value;
    };
    const Bad bad[] = {
        {"PrintSpeed", Text("fast")},  {"PrintSpeed", Value(256)},
        {"PrintSpeed", Value(1.5)},    {"PrintSpeed", Value(-1)},
        {"Other.ECRID", Value(65536)}, {"Clerks[0].PassWord", Value(4294967296.0)},
        {"TaxRates[0]", Text("x")},    {"Other.ServiceDate", Text("someday")},
        {"NoSuchField", Value(1)},     {"HeadMsgs[8].Data", Text("x")},
    };
    // Each refused value must return false, start its error with the field name, and leave every
    // field as before.
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.field);
        TParameterData before = d;
        error.clear();
        EXPECT_FALSE(d.SetFieldValue(QLatin1String(b.field), b.value, &error));
        EXPECT_TRUE(error.startsWith(QLatin1String(b.field))) << error.toStdString();
        ExpectSameFields(before, d, poAllData);
    }
    // found starts true, so the check shows that FieldValue clears it for an unknown name.
    bool found = true;
    EXPECT_TRUE(d.FieldValue(QStringLiteral("NoSuchField"), &found).isNull());
    EXPECT_FALSE(found);
}

// Looks up each field's entry in Fields() and checks its kind, page, offset, length and decimals.
TEST(ParameterFields, KindsOfFields) {
    struct Case {
        const char* field;
        TParamKind kind;
        TPageOption page;
        int offset, length, decimals;
    };
    const Case cases[] = {
        {"SysFlags[2]", TParamKind::Integer, poSystemFlags, 2, 1, 0},
        {"HeadMsgs[5].Check", TParamKind::Bool, poHeadMsg, 256, 1, 0},
        {"TaxRates[1]", TParamKind::Number, poTaxRates, 2, 2, 2},
        {"Clerks[2].Name", TParamKind::Text, poClerks, 40, 14, 0},
        {"CardDigits[1].Value", TParamKind::Number, poCardDigit, 274, 4, 2},
        {"Rs232.ExPrinterCommand", TParamKind::Text, poRs232, 6, 15, 0},
        {"Other.ServiceDate", TParamKind::Date, poOther, 0, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const TParamFieldInfo* info = nullptr;
        for (const TParamFieldInfo& f : TParameterData::Fields())
            if (f.Name == QLatin1String(c.field)) info = &f;
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->Kind, c.kind);
        EXPECT_EQ(info->Page, c.page);
        EXPECT_EQ(info->Offset, c.offset);
        EXPECT_EQ(info->Length, c.length);
        EXPECT_EQ(info->Decimals, c.decimals);
    }
}

// Each flag name must map to one byte of SysFlags or to GeneralFlag, with one mask. Setting the
// flag sets exactly that mask, and clearing it brings every flag byte back to zero. An unknown
// name gives null.
TEST(ParameterFields, FlagCheckBoxesMapToTheirBits) {
    struct Case {
        const char* checkBox;
        int sysFlagByte;  // -1: GeneralFlag
        quint32 mask;
    };
    const Case cases[] = {
        {"Flag05", 0, 0x20},   {"Flag32", 3, 0x04},   {"Flag34", 3, 0x10},     {"Flag40", -1, 0x01},
        {"Flag48", -1, 0x100}, {"Flag49", -1, 0x200}, {"Flag414", -1, 0x4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.checkBox);
        const TParamFlag* flag = FindParameterFlag(QLatin1String(c.checkBox));
        ASSERT_NE(flag, nullptr);
        TParameterData d;
        d.SetFlagBit(*flag, true);
        const quint32 bits =
            c.sysFlagByte < 0 ? quint32(d.GeneralFlag) : d.SysFlags[size_t(c.sysFlagByte)];
        EXPECT_EQ(bits, c.mask);
        EXPECT_TRUE(d.FlagBit(*flag));
        d.SetFlagBit(*flag, false);
        EXPECT_FALSE(d.FlagBit(*flag));
        EXPECT_EQ(d.GeneralFlag, 0);
        EXPECT_EQ(d.SysFlags, (std::array<quint8, 4>{}));
    }
    EXPECT_EQ(FindParameterFlag(QStringLiteral("Flag47")), nullptr);
}

// ---- the table class ----

TEST_F(ParameterTest, ExecuteAppendsTheRecordOfThePage) {
    // Execute appends the page's record to memory: two runs of the one-byte print-speed page give
    // "09 09". The whole block takes the configured length of 2000, with print speed at offset
    // 610.
    const TDbConfig config = ConfigWithParameterLength(2000);
    TParameter parameter;
    parameter.setConfig(&config);
    parameter.PrintSpeed = 9;
    parameter.Page = poPrintSpeed;
    ASSERT_TRUE(parameter.Execute());
    ASSERT_TRUE(parameter.Execute());
    EXPECT_EQ(parameter.Memory(), hex("09 09"));

    parameter.Clear();
    parameter.Page = poAllData;
    ASSERT_TRUE(parameter.Execute());
    EXPECT_EQ(parameter.Memory().size(), 2000);
    EXPECT_EQ(parameter.Memory().at(610), 9);

    // Pages with no parameter record succeed and add nothing to memory.
    for (TPageOption p : {poNULL, poPlu, poLogo}) {
        parameter.Clear();
        parameter.Page = p;
        EXPECT_TRUE(parameter.Execute());
        EXPECT_TRUE(parameter.Memory().isEmpty());
    }
}

// Configured lengths of 0, 1000 and 1814 are all below the layout, so the record stays 1815 bytes
// and equals the default block.
TEST_F(ParameterTest, ExecuteNeverPacksTheBlockShort) {
    for (qint64 length : {0, 1000, 1814}) {
        SCOPED_TRACE(length);
        const TDbConfig config = ConfigWithParameterLength(length);
        TParameter parameter;
        parameter.setConfig(&config);
        parameter.LoadDefaults();
        parameter.Page = poAllData;
        EXPECT_EQ(parameter.RecordLength(), 1815);
        ASSERT_TRUE(parameter.Execute());
        EXPECT_EQ(parameter.Memory(), DefaultParameterBlock());
    }
}

// UnExecute reads only the current page's bytes: the sixth byte after the 5-byte tickets page is
// ignored, and PrintSpeed keeps 4. A page with no parameter record accepts any bytes and changes
// nothing.
TEST_F(ParameterTest, UnExecuteParsesThePageOnly) {
    TParameter parameter;
    parameter.Page = poTickets;
    parameter.PrintSpeed = 4;
    ASSERT_TRUE(parameter.UnExecute(hex("03 00 00 27 10 05")));
    EXPECT_EQ(parameter.Tickets.Mode, 3);
    EXPECT_EQ(parameter.Tickets.Amount, 100.0);
    EXPECT_EQ(parameter.PrintSpeed, 4);

    parameter.Page = poLogo;
    EXPECT_TRUE(parameter.UnExecute(hex("01 02 03")));
    EXPECT_EQ(parameter.Tickets.Mode, 3);

    parameter.Page = poAllData;
    ASSERT_TRUE(parameter.UnExecute(DefaultParameterBlock()));
    ExpectSameFields(DefaultParameterData(), parameter, poAllData);
}

// After registration, the factory builds a TParameter by class name. It reports the whole block as
// its page, one record, and a record length equal to the configured ParameterLength.
TEST(ParameterClass, RegisteredByName) {
    RegisterParameterClass();
    std::unique_ptr<TDbClass> object = CreateDbClass(QStringLiteral("TParameter"));
    ASSERT_NE(dynamic_cast<TParameter*>(object.get()), nullptr);
    EXPECT_EQ(object->ClassName(), QStringLiteral("TParameter"));
    EXPECT_EQ(object->TablePage(), poAllData);
    const TDbConfig config = ConfigWithParameterLength(1900);
    object->setConfig(&config);
    EXPECT_EQ(object->DbCount(), 1);
    EXPECT_EQ(object->DbLength(), 1900);
}
