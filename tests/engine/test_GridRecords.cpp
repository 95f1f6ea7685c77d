/*
 * Tests TPLU, TDepartment, TGroup and TCustomer in three ways: Execute packs an object's fields
 * into one fixed-length record appended to Memory(), UnExecute parses one record back into the
 * fields, and IsAllFF flags an empty slot. Golden byte records are built with Rec, which places
 * hex bytes or text at given offsets in a zero-filled record of the layout's length. Each test
 * runs in a fixture that installs a shared configuration and a private logger and captures every
 * logged line. Tests that expect an error must take its line with takeLogs, or TearDown fails
 * them.
 */
#include "uGridRecords.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Logger.h"
#include "TestSupport.h"

// gtest finds this overload by argument type and uses it to print QString values in failure
// messages as quoted UTF-8 text.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using testsupport::hex;
using testsupport::Rec;

// Greek test text is written as UTF-8 literals, and fromUtf8 turns it into the characters the
// engine packs.
QString U8(const char* text) {
    return QString::fromUtf8(text);
}
// Amounts are compared as the engine's own number text, so a parsed 12.5 and a packed 12.5 match
// as strings rather than as raw doubles.
QString Num(double d) {
    return Value::numberText(d);
}

QString Describe(const TPLU& p) {
    // Joins every PLU field with '|' in a fixed order (ID, BarCode, Name, Price, Stock, DepID,
    // TaxID, GroupID, PrintMode, then the three flags), so one string equality checks them all.
    // The expected strings in the parse tests use the same order.
    return QStringList{QString::number(p.ID),
                       p.BarCode,
                       p.Name,
                       Num(p.Price),
                       Num(p.Stock),
                       QString::number(p.DepID),
                       QString::number(p.TaxID),
                       QString::number(p.GroupID),
                       QString::number(p.PrintMode),
                       QString::number(p.FreePrice),
                       QString::number(p.InputQty),
                       QString::number(p.CloseRec)}
        .join(QLatin1Char('|'));
}

QString Describe(const TDepartment& d) {
    // The department ID is included even though the record does not carry it, so the round-trip
    // checks also show that parsing leaves ID unchanged.
    return QStringList{QString::number(d.ID),
                       d.Name,
                       QString::number(d.TaxID),
                       QString::number(d.CloseRec),
                       Num(d.Price),
                       Num(d.Price2),
                       Num(d.LimitAmt),
                       QString::number(d.PrintMode)}
        .join(QLatin1Char('|'));
}

QString Describe(const TGroup& g) {
    return QString::number(g.ID) + QLatin1Char('|') + g.Name;
}

QString Describe(const TCustomer& c) {
    // CheckFlag comes first, then the number text and the nine text fields, matching the field
    // order of the expected strings.
    return QStringList{QString::number(c.CheckFlag),
                       c.CustomerID,
                       c.CustomerName,
                       c.VatNum,
                       c.CompanyName,
                       c.ProfessionName,
                       c.Address,
                       c.Town,
                       c.TaxOffice,
                       c.Telephone}
        .join(QLatin1Char('|'));
}

// Packs a filled object into exactly the golden bytes, and parses them back into the same
// fields.
template <class T>
void ExpectGolden(const char* label, const std::function<void(T&)>& fill, const QByteArray& bytes) {
    // Each case gets a fresh object, so its Memory() holds exactly one record.
    T out;
    fill(out);
    ASSERT_TRUE(out.Execute()) << label;
    // Comparing spaced hex instead of raw bytes makes a failure show which byte offset differs.
    EXPECT_EQ(out.Memory().toHex(' '), bytes.toHex(' ')) << label;
    // A separate object is used so that every parsed value comes from the bytes alone and not from
    // fields left over from packing.
    T parsed;
    ASSERT_TRUE(parsed.UnExecute(bytes)) << label;
    // None of the golden records is an empty slot, so parsing one must clear the flag.
    EXPECT_FALSE(parsed.IsAllFF()) << label;
    EXPECT_EQ(Describe(parsed), Describe(out)) << label;
}

// Collects what the engine logs; a test that does not expect a line fails on it. The lines go
// to a log folder of the test's own, not to standard error.
class GridRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Objects that are not given setConfig take their record lengths from gDbConfig. The
        // default values give the layout lengths 62, 56, 38 and 245, as the golden record sizes
        // show.
        ASSERT_TRUE(config.Execute(DefaultConfigValues(mtMRX5)));
        // The previous global is saved so that TearDown can restore it once the fixture's config
        // is destroyed.
        m_saved = gDbConfig;
        gDbConfig = &config;
        m_logger = std::make_unique<TLogger>(m_logDir.path());
        // std::exchange installs the test logger and returns the old one in a single step.
        m_savedLogger = std::exchange(gLogger, m_logger.get());
        SetLogObserver([this](const QString& text, int level) {
            logs << text;
            // Every line must be logged at level 0; any other level fails the test at once, with
            // the text shown.
            EXPECT_EQ(level, 0) << text.toStdString();
        });
    }
    void TearDown() override {
        // The observer is cleared before the logger is restored, because its lambda captures this,
        // and the fixture is about to be destroyed.
        SetLogObserver({});
        gLogger = m_savedLogger;
        gDbConfig = m_saved;
        // Any line still in logs means the engine logged something the test did not take with
        // takeLogs.
        EXPECT_TRUE(logs.isEmpty())
            << "unexpected log: " << logs.join(QLatin1Char('\n')).toStdString();
    }
    // Returns the captured lines and empties the list, so each check sees only the lines logged
    // since the previous call.
    QStringList takeLogs() { return std::exchange(logs, {}); }

    // A configuration whose record lengths are all `length`.
    TDbConfig withLength(int length) {
        // Sets all four record lengths to the same value, so one configuration serves every table.
        // EXPECT is used instead of ASSERT because gtest's ASSERT cannot return from a function
        // that returns a value. Callers must keep the returned config alive while any object
        // points at it through setConfig.
        TConfigValues row = DefaultConfigValues(mtMRX5);
        for (const char* column :
             {"PLULength", "departmentLength", "GroupLength", "CustomerLength"})
            row.set(QLatin1String(column), length);
        TDbConfig c;
        EXPECT_TRUE(c.Execute(row));
        return c;
    }

    // It must outlive every object in a test, because gDbConfig points at it until TearDown.
    TDbConfig config;
    QStringList logs;

private:
    TDbConfig* m_saved = nullptr;
    // It is declared before m_logger, so it is destroyed after the logger and the log folder is
    // removed only once the logger is gone.
    QTemporaryDir m_logDir;
    std::unique_ptr<TLogger> m_logger;
    TLogger* m_savedLogger = nullptr;
};

// ---- golden records -----------------------------------------------------------------

struct PluCase {
    // One golden PLU case: a label for failures, a function that fills the fields, and the exact
    // 62-byte record those fields pack to.
    const char* label;
    std::function<void(TPLU&)> fill;
    QByteArray bytes;
};

const std::vector<PluCase>& PluCases() {
    // Static, so every test shares the same cases; other tests use [0] as the typical record and
    // [1] as the record holding the largest values.
    static const std::vector<PluCase> cases = {
        {"typical",
         [](TPLU& p) {
             // Traced through the bytes: ID 12 is 00 0C big-endian at offset 0. Price 12.5 is 1250
             // cents, 04 E2. Stock -3.5 is 3500 thousandths, 0D AC, with the sign as 80 in the
             // first byte. Then DepID 03, TaxID 02, GroupID C8 (200), PrintMode 01, and para 11
             // (FreePrice bit 0 plus CloseRec bit 4).
             p.ID = 12;
             // The barcode fills seven bytes as 14 digit nibbles aligned to the right. Leading
             // zeros written in the text become F nibbles and unused nibbles stay 0, so 0012 packs
             // as 00 00 00 00 00 FF 12.
             p.BarCode = QStringLiteral("0012");
             p.Name = QStringLiteral("Milk");
             p.Price = 12.5;
             p.Stock = -3.5;
             p.DepID = 3;
             p.TaxID = 2;
             p.GroupID = 200;
             p.PrintMode = 1;
             p.FreePrice = p.CloseRec = true;
         },
         Rec(62)
             .at(0, "00 0C")
             .at(2, "00 00 00 00 00 FF 12")
             .text(9, "Milk")
             .at(47, "00 00 00 04 E2")
             .at(52, "80 00 00 0D AC")
             .at(57, "03 02 C8 01 11")
             .bytes()},
        {"largest values",
         [](TPLU& p) {
             // Every field is at its top value: 65535 is FF FF. The 38-character name fills the
             // name field from offset 9 to 46. Price 42949672.95 is 4294967295 cents, 00 FF FF FF
             // FF. Stock 0.001 is one thousandth, 00 00 00 00 01. Para 13 sets all three flag
             // bits.
             p.ID = 65535;
             p.BarCode = QStringLiteral("12345678901234");
             // Each Greek capital packs as a single byte: C1, C2 and C3 for the three letters.
             p.Name = U8("ΑΒΓ") + QString(35, QLatin1Char('z'));
             p.Price = 42949672.95;
             p.Stock = 0.001;
             p.DepID = p.GroupID = 255;
             p.TaxID = p.PrintMode = 255;
             p.FreePrice = p.InputQty = p.CloseRec = true;
         },
         Rec(62)
             .at(0, "FF FF")
             .at(2, "12 34 56 78 90 12 34")
             .at(9, "C1 C2 C3")
             .text(12, "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz")
             .at(47, "00 FF FF FF FF")
             .at(52, "00 00 00 00 01")
             .at(57, "FF FF FF FF 13")
             .bytes()},
        {"number above 32767 and thirteen zeros",
         [](TPLU& p) {
             p.ID = 40000;
             // Thirteen written zeros become thirteen F nibbles behind one unused 0 nibble.
             // Without them, the barcode would be indistinguishable from an empty one.
             p.BarCode = QStringLiteral("0000000000000");
             p.InputQty = true;
         },
         Rec(62).at(0, "9C 40").at(2, "0F FF FF FF FF FF FF").at(61, "02").bytes()},
        {"nothing but a number", [](TPLU& p) { p.ID = 1; }, Rec(62).at(0, "00 01").bytes()},
    };
    return cases;
}

TEST_F(GridRecordsTest, PluFieldsPackToExactBytesAndBack) {
    // All four golden PLU cases must pack to their bytes and parse back to the same fields.
    for (const PluCase& c : PluCases()) ExpectGolden<TPLU>(c.label, c.fill, c.bytes);
}

TEST_F(GridRecordsTest, PluBytesParseUnsignedWhereTheyAreIdentifiers) {
    // Raw records that packing never produces, each paired with the fields they must parse to, in
    // Describe's order.
    const struct {
        const char* label;
        QByteArray bytes;
        const char* fields;
    } cases[] = {
        {"flag byte with bit 7 keeps its flags", Rec(62).at(61, "93").bytes(),
         "0|||0|0|0|0|0|0|1|1|1"},
        {"flag bits that mean nothing", Rec(62).at(61, "04").bytes(), "0|||0|0|0|0|0|0|0|0|0"},
        {"identifiers with bit 7", Rec(62).at(0, "80 01").at(57, "80 81 82 FE").bytes(),
         "32769|||0|0|128|129|130|254|0|0|0"},
        {"register barcode with leading zero bytes", Rec(62).at(2, "00 00 00 00 01 23 45").bytes(),
         "0|12345||0|0|0|0|0|0|0|0|0"},
        {"negative amounts", Rec(62).at(47, "80 00 00 04 E2").at(52, "80 00 00 00 01").bytes(),
         "0|||-12.5|-0.001|0|0|0|0|0|0|0"},
        {"register's own Greek capital codes", Rec(62).at(9, "14 41 00 20 20").bytes(),
         "0||ΓA|0|0|0|0|0|0|0|0|0"},
    };
    // Expected readings: byte 61 keeps only bits 0, 1 and 4 of 0x93; 80 01 reads unsigned as
    // 32769; bytes 57 to 60 are DepID, TaxID, GroupID and PrintMode, each read unsigned, giving
    // 128, 129, 130 and 254. Barcode zero nibbles are padding (12345). An 80 first byte negates an
    // amount. The name stops at its first zero byte, and the register's byte 14 reads as Γ.
    for (const auto& c : cases) {
        TPLU plu;
        ASSERT_TRUE(plu.UnExecute(c.bytes)) << c.label;
        EXPECT_EQ(Describe(plu), U8(c.fields)) << c.label;
    }
}

TEST_F(GridRecordsTest, PluParaIsTheThreeFlags) {
    // setPara keeps only bit 0 (FreePrice), bit 1 (InputQty) and bit 4 (CloseRec). Para() rebuilds
    // the byte from those flags, so 0xFF comes back as 0x13 and the lone bit 2 of 0x04 comes back
    // as 0.
    const struct {
        quint8 para;
        bool freePrice, inputQty, closeRec;
        quint8 back;
    } cases[] = {{0x13, true, true, true, 0x13},
                 {0x04, false, false, false, 0x00},
                 {0x01, true, false, false, 0x01},
                 {0x10, false, false, true, 0x10},
                 {0xFF, true, true, true, 0x13}};
    for (const auto& c : cases) {
        TPLU plu;
        plu.setPara(c.para);
        EXPECT_EQ(plu.FreePrice, c.freePrice) << int(c.para);
        EXPECT_EQ(plu.InputQty, c.inputQty) << int(c.para);
        EXPECT_EQ(plu.CloseRec, c.closeRec) << int(c.para);
        EXPECT_EQ(plu.Para(), c.back) << int(c.para);
    }
}

TEST_F(GridRecordsTest, DepartmentFieldsPackToExactBytesAndBack) {
    // The department record is a 38-byte name followed, from offset 38, by TaxID, LimitAmt, Price
    // and Price2 as 5-byte amounts, then PrintMode at 54 and the para byte at 55, 56 bytes in all.
    const struct {
        const char* label;
        std::function<void(TDepartment&)> fill;
        QByteArray bytes;
    } cases[] = {
        {"limit before the prices",
         [](TDepartment& d) {
             d.Name = QStringLiteral("Bread");
             d.TaxID = 1;
             // LimitAmt 100 is 10000 cents, 00 00 00 27 10. Price 1234.56 is 123456 cents, 00 00
             // 01 E2 40. Price2 -0.5 is 50 cents with the sign byte, 80 00 00 00 32. This fixes
             // the limit ahead of both prices.
             d.LimitAmt = 100;
             d.Price = 1234.56;
             d.Price2 = -0.5;
             d.PrintMode = 1;
             d.CloseRec = true;
         },
         Rec(56)
             .text(0, "Bread")
             .at(38, "01 00 00 00 27 10 00 00 01 E2 40 80 00 00 00 32 01 01")
             .bytes()},
        {"Greek name and byte-sized numbers",
         [](TDepartment& d) {
             // The accented Greek name packs one byte per letter. PrintMode 200 lands at offset 54
             // as C8, and the para byte after it stays 00.
             d.Name = U8("Άρτος");
             d.TaxID = 255;
             d.PrintMode = 200;
         },
         Rec(56).at(0, "B6 F1 F4 EF F2").at(38, "FF").at(54, "C8 00").bytes()},
    };
    for (const auto& c : cases) ExpectGolden<TDepartment>(c.label, c.fill, c.bytes);
}

TEST_F(GridRecordsTest, DepartmentNumberIsNotInTheRecordAndParaIsBitZero) {
    // ID 9 appears nowhere in the packed bytes, which hold only the name A.
    TDepartment dep;
    dep.ID = 9;
    dep.Name = QStringLiteral("A");
    ASSERT_TRUE(dep.Execute());
    EXPECT_EQ(dep.Memory(), Rec(56).text(0, "A").bytes());
    TDepartment parsed;
    // A parsed record leaves the ID set beforehand, here 4, because the record has no number to
    // read.
    parsed.ID = 4;
    // Byte 55 set to FF turns on CloseRec, yet Para() returns 1, because only bit 0 of that byte
    // counts.
    ASSERT_TRUE(parsed.UnExecute(Rec(56).at(55, "FF").bytes()));
    EXPECT_EQ(parsed.ID, 4);
    EXPECT_TRUE(parsed.CloseRec);
    EXPECT_EQ(parsed.Para(), 1);
    ASSERT_TRUE(parsed.UnExecute(Rec(56).at(55, "FE").bytes()));
    EXPECT_FALSE(parsed.CloseRec);
}

TEST_F(GridRecordsTest, NamesAreCutToTheirField) {
    // A 40-character name keeps only its first 38 characters. In the department record, the 0 at
    // offset 38 is the TaxID, which was never set.
    TDepartment dep;
    dep.Name = QString(40, QLatin1Char('N'));
    ASSERT_TRUE(dep.Execute());
    EXPECT_EQ(dep.Memory().left(39), QByteArray(38, 'N') + '\0');
    TGroup group;
    // The group record is nothing but its 38-byte name, so the cut name is the whole record.
    group.Name = QString(60, QLatin1Char('G'));
    ASSERT_TRUE(group.Execute());
    EXPECT_EQ(group.Memory(), QByteArray(38, 'G'));
}

TEST_F(GridRecordsTest, GroupFieldsPackToExactBytesAndBack) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"Drinks", Rec(38).text(0, "Drinks").bytes()},
        {"", Rec(38).bytes()},
        {"Ποτά", Rec(38).at(0, "D0 EF F4 DC").bytes()},
    };
    // The group ID is set but never written; the empty name packs as 38 zero bytes.
    for (const auto& c : cases) {
        TGroup group;
        group.ID = 3;
        group.Name = U8(c.name);
        ASSERT_TRUE(group.Execute()) << c.name;
        EXPECT_EQ(group.Memory(), c.bytes) << c.name;
        TGroup parsed;
        ASSERT_TRUE(parsed.UnExecute(c.bytes)) << c.name;
        // No label is streamed here; on failure, the name under test shows in the printed values.
        EXPECT_EQ(parsed.Name, U8(c.name));
    }
}

TEST_F(GridRecordsTest, CustomerFieldsPackToExactBytesAndBack) {
    // The customer record is CheckFlag in 4 bytes, the number in 2, VatNum in 9, then names,
    // address and town fields at the offsets below, ending with a 10-byte telephone, 245 bytes in
    // all.
    const struct {
        const char* label;
        std::function<void(TCustomer&)> fill;
        QByteArray bytes;
    } cases[] = {
        {"VAT number before the name",
         [](TCustomer& c) {
             // 0x80000001 packs big-endian as 80 00 00 01, and customer number 17 packs as 00 11.
             c.CheckFlag = 0x80000001u;
             c.CustomerID = QStringLiteral("17");
             c.VatNum = QStringLiteral("123456789");
             c.CustomerName = QStringLiteral("John");
             c.CompanyName = QStringLiteral("ACME");
             c.ProfessionName = QStringLiteral("Baker");
             c.Address = QStringLiteral("Main 1");
             c.Town = QStringLiteral("Athens");
             c.TaxOffice = QStringLiteral("A Athens");
             c.Telephone = QStringLiteral("2101234567");
         },
         Rec(245)
             .at(0, "80 00 00 01 00 11")
             .text(6, "123456789")
             .text(15, "John")
             .text(55, "ACME")
             .text(95, "Baker")
             .text(135, "Main 1")
             .text(175, "Athens")
             .text(205, "A Athens")
             .text(235, "2101234567")
             .bytes()},
        {"largest number, blank texts",
         [](TCustomer& c) {
             // 0xFFFFFFFF and the number 65535 fill the first six bytes with FF while every text
             // stays zero, so the record is not the all-FF empty slot.
             c.CheckFlag = 0xFFFFFFFFu;
             c.CustomerID = QStringLiteral("65535");
         },
         Rec(245).at(0, "FF FF FF FF FF FF").bytes()},
    };
    for (const auto& c : cases) ExpectGolden<TCustomer>(c.label, c.fill, c.bytes);
}

TEST_F(GridRecordsTest, CustomerNumberTextIsPackedAsItsNumber) {
    const struct {
        const char* text;
        const char* bytes;
        const char* back;
    } cases[] = {{"17", "00 11", "17"},
                 {" 42 ", "00 2A", "42"},
                 {"017", "00 11", "17"},
                 {"0", "00 00", "0"}};
    for (const auto& c : cases) {
        TCustomer customer;
        customer.CustomerID = QLatin1String(c.text);
        customer.CustomerName = QStringLiteral("x");  // not the all-zero empty slot
        ASSERT_TRUE(customer.Execute()) << c.text;
        // Bytes 4 and 5 hold the customer number.
        EXPECT_EQ(customer.Memory().mid(4, 2), hex(c.bytes)) << c.text;
        TCustomer parsed;
        ASSERT_TRUE(parsed.UnExecute(customer.Memory()));
        EXPECT_EQ(parsed.CustomerID, QLatin1String(c.back));
    }
}

// ---- round trips of filled objects --------------------------------------------------

TEST_F(GridRecordsTest, FilledObjectsSurviveATableRoundTrip) {
    // One object of each kind packs 40 records, and each Execute appends another record to its
    // Memory().
    TPLU out;
    TCustomer customerOut;
    for (int i = 0; i < 40; ++i) {
        // IDs step by 1637 up to 1 + 39 * 1637 = 63844, below the 65535 limit.
        out.ID = 1 + i * 1637;
        // left(i % 15) gives barcodes of 0 to 14 digits, covering the empty barcode and the full
        // 14-digit one.
        out.BarCode = QString::number(1000000000000LL * (i + 1) + i).left(i % 15);
        out.Name = QString(38, QChar(u'a' + i % 26));
        // Prices alternate in sign, and at i = 39 they reach about 3.9 million, within both the
        // positive and the negative limits.
        out.Price = (i % 2 ? -1 : 1) * (i * 100000.07 + 0.01);
        out.Stock = (i % 3 ? 1 : -1) * i * 1000.125;
        out.DepID = i * 6;
        out.TaxID = quint8(i % 6);
        out.GroupID = 255 - i;
        out.PrintMode = quint8(i % 2);
        // Passing every byte value from 0 to 39 exercises setPara's masking, so flag bits outside
        // the three are dropped before packing.
        out.setPara(quint8(i));
        ASSERT_TRUE(out.Execute()) << i;
        // The unsigned product wraps modulo 2^32, which spreads CheckFlag values across the full
        // 32-bit range.
        customerOut.CheckFlag = quint32(i) * 100000007u;
        customerOut.CustomerID = QString::number(i * 1600);
        // Forty Greek lowercase letters fill the customer name field exactly.
        customerOut.CustomerName = QString(40, QChar(0x03B1 + i % 25));
        customerOut.Telephone = QString::number(2100000000LL + i);
        ASSERT_TRUE(customerOut.Execute()) << i;
    }
    // 40 records of 62 bytes make 2480 bytes.
    ASSERT_EQ(out.Memory().size(), 40 * 62);
    ASSERT_EQ(customerOut.Memory().size(), 40 * 245);
    TPLU in;
    TCustomer customerIn;
    TPLU expected;
    TCustomer expectedCustomer;
    for (int i = 0; i < 40; ++i) {
        // mid cuts the i-th record out of the packed buffer, and it must parse on its own.
        ASSERT_TRUE(in.UnExecute(out.Memory().mid(i * 62, 62)));
        ASSERT_TRUE(expected.UnExecute(out.Memory().mid(i * 62, 62)));
        ASSERT_TRUE(customerIn.UnExecute(customerOut.Memory().mid(i * 245, 245)));
        // Pack the parsed record again: the bytes must not move.
        in.Clear();
        // Clear empties only Memory(), so the following Execute writes exactly one record from the
        // parsed fields.
        ASSERT_TRUE(in.Execute());
        EXPECT_EQ(in.Memory(), out.Memory().mid(i * 62, 62)) << i;
        customerIn.Clear();
        ASSERT_TRUE(customerIn.Execute());
        EXPECT_EQ(customerIn.Memory(), customerOut.Memory().mid(i * 245, 245)) << i;
    }
    // After the loop, the objects hold the fields of the last record, i = 39.
    EXPECT_EQ(in.ID, 1 + 39 * 1637);
    EXPECT_EQ(customerIn.CustomerID, QString::number(39 * 1600));
}

// ---- empty slots --------------------------------------------------------------------

TEST_F(GridRecordsTest, EmptySlotKeepsTheFieldsOfThePreviousRecord) {
    // The typical record comes first, so there are known fields for the empty slot to keep.
    TPLU plu;
    ASSERT_TRUE(plu.UnExecute(PluCases()[0].bytes));
    const QString before = Describe(plu);
    // A record of 62 FF bytes parses successfully, sets IsAllFF, and changes no field.
    ASSERT_TRUE(plu.UnExecute(QByteArray(62, '\xFF')));
    EXPECT_TRUE(plu.IsAllFF());
    EXPECT_EQ(plu.ID, 12);
    EXPECT_EQ(Describe(plu), before);
    // A real record after an empty slot clears the flag and replaces the fields again.
    ASSERT_TRUE(plu.UnExecute(Rec(62).at(0, "00 05").bytes()));
    EXPECT_FALSE(plu.IsAllFF());
    EXPECT_EQ(plu.ID, 5);

    TDepartment dep;
    dep.ID = 3;
    dep.Name = QStringLiteral("Keep");
    // The same rule holds for departments and customers: fields set before the empty slot survive
    // it.
    ASSERT_TRUE(dep.UnExecute(QByteArray(56, '\xFF')));
    EXPECT_TRUE(dep.IsAllFF());
    EXPECT_EQ(dep.Name, QStringLiteral("Keep"));

    TCustomer customer;
    customer.CustomerID = QStringLiteral("8");
    ASSERT_TRUE(customer.UnExecute(QByteArray(245, '\xFF')));
    EXPECT_TRUE(customer.IsAllFF());
    EXPECT_EQ(customer.CustomerID, QStringLiteral("8"));
}

// An empty slot after a parsed record keeps every field of that record, and the object then
// packs as zero bytes, never as the slot's 0xFF; those zero bytes read back as the empty slot
// again, never as a record numbered 0.
template <class T>
void ExpectEmptySlotKeepsEveryField(const char* label, const QByteArray& record) {
    // The same checks run for any record type that has a Describe overload.
    T object;
    ASSERT_TRUE(object.UnExecute(record)) << label;
    const QString before = Describe(object);
    ASSERT_TRUE(object.UnExecute(QByteArray(record.size(), '\xFF'))) << label;
    EXPECT_TRUE(object.IsAllFF()) << label;
    EXPECT_EQ(Describe(object), before) << label;
    // Clear empties only the buffer, so the fields from before remain while the object packs as
    // zeros.
    object.Clear();
    ASSERT_TRUE(object.Execute()) << label;
    EXPECT_EQ(object.Memory(), QByteArray(record.size(), '\0')) << label;
    // The flag is reset first, so the true checked after parsing comes from the zero bytes
    // themselves.
    object.setIsAllFF(false);
    ASSERT_TRUE(object.UnExecute(object.Memory())) << label;
    EXPECT_TRUE(object.IsAllFF()) << label;
    EXPECT_EQ(Describe(object), before) << label;
}

TEST_F(GridRecordsTest, EmptySlotKeepsEveryFieldAndPacksAsZerosThatReadBackEmpty) {
    ExpectEmptySlotKeepsEveryField<TPLU>("PLU", PluCases()[1].bytes);
    ExpectEmptySlotKeepsEveryField<TDepartment>(
        "department", Rec(56).text(0, "Bread").at(38, "01 00 00 00 27 10 00 00 01 E2 40").bytes());
    ExpectEmptySlotKeepsEveryField<TCustomer>(
        "customer", Rec(245).at(0, "80 00 00 01 00 11").text(6, "123").text(15, "John").bytes());
}

// The register's empty slot (0xFF) and the zero bytes a row without a name is packed as.
TEST_F(GridRecordsTest, EmptyGroupSlotClearsNumberAndName) {
    // Unlike the other records, an empty group slot resets the number to 0 and the name to empty.
    // A zero-filled record counts as empty as well as an FF-filled one.
    for (const char empty : {'\xFF', '\0'}) {
        TGroup group;
        group.ID = 4;
        group.Name = QStringLiteral("Old");
        ASSERT_TRUE(group.UnExecute(QByteArray(38, empty)));
        EXPECT_TRUE(group.IsAllFF()) << int(empty);
        EXPECT_EQ(Describe(group), QStringLiteral("0|")) << int(empty);
    }
}

TEST_F(GridRecordsTest, AlmostEmptySlotIsARecord) {
    // A single byte that is not FF, here at offset 30 inside the name, is enough to make the
    // record real.
    QByteArray bytes(62, '\xFF');
    bytes[30] = '\xFE';
    TPLU plu;
    ASSERT_TRUE(plu.UnExecute(bytes));
    EXPECT_FALSE(plu.IsAllFF());
    // The first two bytes are still FF FF, so the number reads as 65535.
    EXPECT_EQ(plu.ID, 65535);
}

TEST_F(GridRecordsTest, EmptyRowPacksToZeroBytesWhateverItsFields) {
    // Checked at both the default length and a configured length of 64.
    const TDbConfig longer = withLength(64);
    const TDbConfig* configs[] = {&config, &longer};
    for (const TDbConfig* sizes : configs) {
        TPLU plu;
        plu.setConfig(sizes);
        PluCases()[1].fill(plu);
        // With the empty flag set, Execute ignores every field and writes zero bytes of the
        // configured length, 62 or 64 for PLU, 38 or 64 for group.
        plu.setIsAllFF(true);
        TGroup group;
        group.setConfig(sizes);
        group.Name = QStringLiteral("x");
        group.setIsAllFF(true);
        ASSERT_TRUE(plu.Execute());
        ASSERT_TRUE(group.Execute());
        EXPECT_EQ(plu.Memory(), QByteArray(sizes->PLULen(), '\0'));
        EXPECT_EQ(group.Memory(), QByteArray(sizes->GroupLen(), '\0'));
    }
}

// ---- configured lengths -------------------------------------------------------------

struct Table {
    // One table under test: layout is the minimum record length. The two prefixes begin the error
    // lines of Execute and UnExecute, and make builds a blank object.
    const char* name;
    int layout;
    std::function<std::unique_ptr<TDbClass>()> make;
    const char* executePrefix;
    const char* unexecutePrefix;
    const char* label;  // how a blank object names itself
};

// Group's prefixes end at the comma with no space, exactly as the expected lines are compared.
const Table kTables[] = {
    {"PLU", 62, [] { return std::make_unique<TPLU>(); }, "PLU.Execute Error, ",
     "PLU.UnExecute Error, ", "PLU 0"},
    {"Department", 56, [] { return std::make_unique<TDepartment>(); }, "Department.Execute Error, ",
     "Department.UnExecute Error, ", "Department 0"},
    {"Group", 38, [] { return std::make_unique<TGroup>(); }, "Group.Execute Error,",
     "Group.UnExecute Error,", "Group 0"},
    {"Customer", 245,
     [] {
         // The customer gets the number 1, because a blank number fails to pack as not a number,
         // and because its label in errors is the number text.
         auto c = std::make_unique<TCustomer>();
         c->CustomerID = QStringLiteral("1");
         return c;
     },
     "Customer.Execute Error, ", "Customer.UnExecute Error, ", "Customer 1"},
};

TEST_F(GridRecordsTest, ConfiguredLengthAboveTheLayoutPadsWithZeros) {
    for (const Table& t : kTables) {
        // Lengths from the layout up to 512 are accepted, and the bytes beyond the layout are
        // zeros.
        for (int length : {t.layout, t.layout + 2, 512}) {
            const TDbConfig sizes = withLength(length);
            auto object = t.make();
            object->setConfig(&sizes);
            ASSERT_TRUE(object->Execute()) << t.name << length;
            ASSERT_EQ(object->Memory().size(), length) << t.name;
            EXPECT_EQ(object->Memory().mid(t.layout), QByteArray(length - t.layout, '\0'));
            ASSERT_TRUE(object->Execute());
            // A second Execute appends a second full-length record and keeps the first.
            EXPECT_EQ(object->Memory().size(), 2 * length) << "records are appended";
            // UnExecute reads the first record of the two-record buffer.
            EXPECT_TRUE(object->UnExecute(object->Memory())) << t.name << length;
        }
    }
}

TEST_F(GridRecordsTest, ConfiguredLengthOutsideTheLayoutIsRefused) {
    for (const Table& t : kTables) {
        // Lengths below the layout, as low as 0 and 1, and just above 512 are refused.
        for (int length : {0, 1, t.layout - 1, 513}) {
            const TDbConfig sizes = withLength(length);
            auto object = t.make();
            object->setConfig(&sizes);
            // A marker byte shows that a refused Execute neither appends to the buffer nor clears
            // it.
            object->setMemory(hex("AB"));
            const QString why =
                length < t.layout
                    ? QStringLiteral("record length %1 is below the layout's %2 bytes")
                          .arg(length)
                          .arg(t.layout)
                    : QStringLiteral("record length 513 is above 512 bytes");
            EXPECT_FALSE(object->Execute()) << t.name << length;
            EXPECT_EQ(object->Memory(), hex("AB")) << t.name << length;
            EXPECT_EQ(takeLogs(), QStringList{QLatin1String(t.executePrefix) +
                                              QLatin1String(t.label) + QStringLiteral(": ") + why});
            // The length is checked even for an empty row, which otherwise packs as zeros without
            // reading any field.
            object->setIsAllFF(true);  // an empty row is refused the same way
            EXPECT_FALSE(object->Execute());
            EXPECT_EQ(takeLogs().size(), 1);
            // 600 bytes is long enough for every table, so the refusal comes from the configured
            // length and not from a short record. The UnExecute line carries no object label.
            EXPECT_FALSE(object->UnExecute(QByteArray(600, '\xFF'))) << t.name << length;
            EXPECT_EQ(takeLogs(), QStringList{QLatin1String(t.unexecutePrefix) + why});
        }
    }
}

// ---- fields that cannot be encoded --------------------------------------------------

TEST_F(GridRecordsTest, PluFieldThatCannotBeEncodedStopsTheRecord) {
    // Each case spoils one field of the typical record and gives the single line its refusal must
    // log.
    const struct {
        std::function<void(TPLU&)> spoil;
        const char* log;
    } cases[] = {
        {[](TPLU& p) { p.BarCode = QStringLiteral("12A4"); },
         "PLU.Execute Error, PLU 12, field BarCode: \"12A4\" is not a barcode of up to 14 digits"},
        {[](TPLU& p) { p.BarCode = QStringLiteral("123456789012345"); },
         "PLU.Execute Error, PLU 12, field BarCode: \"123456789012345\" is not a barcode of up "
         "to 14 digits"},
        {[](TPLU& p) { p.BarCode = QStringLiteral(" 12"); },
         "PLU.Execute Error, PLU 12, field BarCode: \" 12\" is not a barcode of up to 14 digits"},
        {[](TPLU& p) { p.ID = -1; },
         "PLU.Execute Error, PLU -1, field ID: -1 is outside 0 to 65535"},
        {[](TPLU& p) { p.ID = 65536; },
         "PLU.Execute Error, PLU 65536, field ID: 65536 is outside 0 to 65535"},
        {[](TPLU& p) { p.DepID = 256; },
         "PLU.Execute Error, PLU 12, field DepID: 256 is outside 0 to 255"},
        {[](TPLU& p) { p.GroupID = -3; },
         "PLU.Execute Error, PLU 12, field GroupID: -3 is outside 0 to 255"},
        {[](TPLU& p) { p.Price = 1e12; },
         "PLU.Execute Error, PLU 12, field Price: 1000000000000 does not fit the field"},
        {[](TPLU& p) { p.Price = 5497558138.88; },  // 2^39 cents would read back negative
         "PLU.Execute Error, PLU 12, field Price: 5497558138.88 does not fit the field"},
        {[](TPLU& p) { p.Stock = -4294967.296; },  // the sign takes the first byte
         "PLU.Execute Error, PLU 12, field Stock: -4294967.296 does not fit the field"},
    };
    for (const auto& c : cases) {
        TPLU plu;
        // The typical record packs once successfully, so Memory() holds exactly its golden bytes
        // before the spoiled attempt.
        PluCases()[0].fill(plu);
        ASSERT_TRUE(plu.Execute());
        c.spoil(plu);
        EXPECT_FALSE(plu.Execute()) << c.log;
        // A refused record appends nothing; the buffer still holds only the first record.
        EXPECT_EQ(plu.Memory(), PluCases()[0].bytes) << "nothing appended: " << c.log;
        EXPECT_EQ(takeLogs(), QStringList{QLatin1String(c.log)});
    }
}

TEST_F(GridRecordsTest, AmountsAtTheirLimitsStillPack) {
    TPLU plu;
    // Price 5497558138.87 is 2^39 - 1 cents, which fills the 39 bits below the sign bit as 7F FF
    // FF FF FF. Stock -4294967.295 is 2^32 - 1 thousandths behind the 80 sign byte. One more unit
    // in either amount is refused, as the spoil cases show.
    plu.Price = 5497558138.87;
    plu.Stock = -4294967.295;
    ASSERT_TRUE(plu.Execute());
    EXPECT_EQ(plu.Memory().mid(47, 10), hex("7F FF FF FF FF 80 FF FF FF FF"));
    TPLU parsed;
    ASSERT_TRUE(parsed.UnExecute(plu.Memory()));
    EXPECT_EQ(Num(parsed.Price), QStringLiteral("5497558138.87"));
    EXPECT_EQ(Num(parsed.Stock), QStringLiteral("-4294967.295"));
}

TEST_F(GridRecordsTest, NonFiniteAmountIsNotANumber) {
    for (double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        TDepartment dep;
        dep.ID = 2;
        dep.Price2 = bad;
        EXPECT_FALSE(dep.Execute());
        EXPECT_TRUE(dep.Memory().isEmpty());
        const QStringList lines = takeLogs();
        ASSERT_EQ(lines.size(), 1);
        // Only the start and end of the line are checked, so the way the bad value is printed in
        // the middle is not fixed.
        EXPECT_TRUE(lines[0].startsWith(
            QStringLiteral("Department.Execute Error, Department 2, field Price2: ")))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" is not a number")))
            << lines[0].toStdString();
    }
}

TEST_F(GridRecordsTest, CustomerNumberThatIsNotANumberStopsTheRecord) {
    const struct {
        const char* id;
        const char* log;
    } cases[] = {
        {"abc", "Customer.Execute Error, Customer abc, field CustomerID: \"abc\" is not a number"},
        {"", "Customer.Execute Error, Customer , field CustomerID: \"\" is not a number"},
        {"  ", "Customer.Execute Error, Customer   , field CustomerID: \"  \" is not a number"},
        {"17.5",
         "Customer.Execute Error, Customer 17.5, field CustomerID: \"17.5\" is not a "
         "whole number"},
        {"70000",
         "Customer.Execute Error, Customer 70000, field CustomerID: 70000 is outside 0 to 65535"},
        {"-1", "Customer.Execute Error, Customer -1, field CustomerID: -1 is outside 0 to 65535"},
        {"1e9",
         "Customer.Execute Error, Customer 1e9, field CustomerID: 1000000000 is outside 0 "
         "to 65535"},
    };
    for (const auto& c : cases) {
        TCustomer customer;
        customer.CustomerID = QLatin1String(c.id);
        // A name is set so that a failure can come only from the number.
        customer.CustomerName = QStringLiteral("Someone");
        EXPECT_FALSE(customer.Execute()) << c.id;
        EXPECT_TRUE(customer.Memory().isEmpty()) << c.id;
        EXPECT_EQ(takeLogs(), QStringList{QLatin1String(c.log)});
    }
}

// ---- short and truncated records ----------------------------------------------------

TEST_F(GridRecordsTest, EveryTruncationIsRefusedAndLeavesTheFields) {
    // Every length from 0 to layout - 1 is refused for both a packed blank record and an all-FF
    // slot. IsAllFF stays false, so the length is checked before the slot is tested for being
    // empty.
    for (const Table& t : kTables) {
        auto source = t.make();
        ASSERT_TRUE(source->Execute());
        for (const QByteArray& record : {source->Memory(), QByteArray(t.layout, '\xFF')}) {
            for (int n = 0; n < t.layout; ++n) {
                auto target = t.make();
                const QByteArray cut = record.left(n);
                EXPECT_FALSE(target->UnExecute(cut)) << t.name << n;
                EXPECT_FALSE(target->IsAllFF());
                EXPECT_EQ(takeLogs(),
                          QStringList{
                              QLatin1String(t.unexecutePrefix) +
                              QStringLiteral("record of %1 bytes is shorter than its length of %2")
                                  .arg(n)
                                  .arg(t.layout)});
            }
        }
    }
    TPLU plu;
    ASSERT_TRUE(plu.UnExecute(PluCases()[0].bytes));
    // A 61-byte record is refused without touching the fields of the typical record parsed before
    // it.
    EXPECT_FALSE(plu.UnExecute(PluCases()[1].bytes.left(61)));
    EXPECT_EQ(plu.ID, 12) << "a refused record changes no field";
    // The refusal's log line is taken here so that TearDown does not fail on it.
    takeLogs();
}

TEST_F(GridRecordsTest, LongerBufferParsesItsFirstRecord) {
    // Two records back to back, 124 bytes.
    QByteArray two = PluCases()[0].bytes + PluCases()[1].bytes;
    TPLU plu;
    ASSERT_TRUE(plu.UnExecute(two));
    // Only the first record, ID 12, is parsed; the rest of the buffer is ignored.
    EXPECT_EQ(plu.ID, 12);
}

}  // namespace
