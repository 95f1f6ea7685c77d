/*
 * Drives ValidatePLU, ValidateDepartment and ValidateCustomer through one table of cases against
 * an MRX1 SQLite data set, checking each verdict and the exact text left in the error string. Each
 * validator takes a field code, a value, an error text and a context holding the database and
 * configuration. Where a uniqueness look-up is involved, the value is a pair of the edited row and
 * the new value. Other tests show that messages come from the language strings, and that look-ups
 * throw KelvorError without a database while other checks still run. The last test shows how
 * VarToTextDef and StripLeadingZeros treat empty and numeric values.
 */
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "KelvorError.h"
#include "SqliteDb.h"
#include "dbDm.h"
#include "uDbClass.h"
#include "uLangStrings.h"
#include "uValidators.h"

namespace {

using Validator = bool (*)(int, const Value&, QString&, const TValidatorContext&);

// Look-up fields take a two-element list: the row being edited, or -1 when there is none (as in an
// import), then the new value. The check leaves that row out, so pair(1, 5) passes for PLU 5 while
// pair(-1, 5) and pair(2, 5) are refused.
Value pair(const Value& a, const Value& b) {
    return Value(QList<Value>{a, b});
}
// Department field 5 takes a three-element list; the cases here vary only its last element against
// the price limit.
Value triple(const Value& a, const Value& b, const Value& c) {
    return Value(QList<Value>{a, b, c});
}
// Decodes the literal as UTF-8, so Greek letters, no-break blanks and Arabic-Indic digits reach
// the validators as the characters written.
Value text(const char* t) {
    return Value(QString::fromUtf8(t));
}

// An MRX1 data set (1000 PLUs, 16 departments, 10 groups, 100 customers, 5 tax rates) with
// PLU 5 (barcode 4001, row 1), PLU 6 (barcode 0077, row 2), customer 7 (VAT 123456789, row 1).
class ValidatorTest : public ::testing::Test {
protected:
    // The template tables must exist before the rows are inserted. config must then hold the MRX1
    // limits (1000 PLUs, 16 departments, 10 groups, 100 customers, 5 tax rates) that the range
    // messages quote.
    void SetUp() override {
        ASSERT_TRUE(db.open(dir.filePath(QStringLiteral("v.sqlite"))));
        CreateTemplateDataBase(db, DefaultConfigValues(mtMRX1));
        ASSERT_TRUE(config.Execute(DefaultConfigValues(mtMRX1)));
        // Barcode '77' is stored without the leading zeros that the "0077" case sends. A match
        // there therefore shows that the zeros are dropped before the look-up, and the message
        // quotes "77".
        db.execute(QStringLiteral("INSERT INTO PLU (id, Barcode) VALUES (5, '4001'), (6, '77')"));
        // Customer 8 holds an empty VAT number, so an empty VAT in the cases would be refused if
        // it were looked up as empty text; the cases expect it to pass.
        db.execute(QStringLiteral(
            "INSERT INTO Customer (CustomerID, VatNum) VALUES ('7', '123456789'), ('8', '')"));
        // The context only points at db and config, so it stays usable while the fixture lives.
        ctx = {&db, &config};
    }

    // Declared first so that it is destroyed last, after db has closed the file inside the folder.
    QTemporaryDir dir;
    SqliteDb db;
    TDbConfig config;
    TValidatorContext ctx;
};

// One table row: the validator and field code to call, the value, the expected verdict, and the
// exact error text expected afterwards. That text is empty when the value passes or when the field
// code is unknown.
struct Case {
    const char* name;
    Validator check;
    int code;
    Value value;
    bool accepted;
    QString message;
};

}  // namespace

TEST_F(ValidatorTest, EveryFieldCodeGivesItsResultAndMessage) {
    // Puts every message back to its default text, so the English texts below hold whatever ran
    // before.
    ResetLanguageStrings();
    const Validator plu = ValidatePLU;
    const Validator dep = ValidateDepartment;
    const Validator cus = ValidateCustomer;
    // The upper bounds quoted in these messages come from the MRX1 configuration: 1000 PLUs here
    // and 100 customers in cusRange.
    const QString pluRange = QStringLiteral("PLU No. in [1-1000]");
    const QString limit = QStringLiteral("Limit [0.00 ~ 9999999.99]");
    const QString limit2 = QStringLiteral("Limit [0.00 ~ 999999.999]");
    const QString length22 = QStringLiteral("PLU max length 22!");
    const QString inputError = QStringLiteral("Data input error!");
    const QString cusRange = QStringLiteral("Customer No. in [1-100]");
    const QString barcodeDigits = QStringLiteral("Barcode: digits 0-9 only, at most 14!");
    // An empty text is what a passing check, or a call with an unknown field code, must leave in
    // the error string.
    const QString none;
    // All cases run in order against the same database. None of them may write to it, which the
    // row count after the loop confirms.
    const Case cases[] = {
        // PLU number: range, whole numbers, uniqueness with the edited row excluded
        {"PLU no. empty", plu, 0, pair(Value(-1), Value()), false, pluRange},
        {"PLU no. empty text", plu, 0, pair(Value(-1), text("")), false, pluRange},
        {"PLU no. 0", plu, 0, pair(Value(-1), Value(0)), false, pluRange},
        {"PLU no. 1", plu, 0, pair(Value(-1), Value(1)), true, none},
        {"PLU no. = count", plu, 0, pair(Value(-1), Value(1000)), true, none},
        {"PLU no. = count + 1", plu, 0, pair(Value(-1), Value(1001)), false, pluRange},
        {"PLU no. as text", plu, 0, pair(Value(-1), text("12")), true, none},
        {"PLU no. not a number", plu, 0, pair(Value(-1), text("12a")), false, pluRange},
        {"PLU no. fraction", plu, 0, pair(Value(-1), Value(2.5)), false, pluRange},
        {"PLU no. kept by its row", plu, 0, pair(Value(1), Value(5)), true, none},
        {"PLU no. taken (import)", plu, 0, pair(Value(-1), Value(5)), false,
         QStringLiteral("PLU No. 5 is exists,please change!")},
        {"PLU no. taken by another row", plu, 0, pair(Value(2), text("5")), false,
         QStringLiteral("PLU No. 5 is exists,please change!")},
        {"PLU no. with quote", plu, 0, pair(text("1' OR '1'='1"), Value(5)), false,
         QStringLiteral("PLU No. 5 is exists,please change!")},
        // PLU name, price, stock
        {"PLU name 22", plu, 1, text("abcdefghijklmnopqrstuv"), true, none},
        {"PLU name 23", plu, 1, text("abcdefghijklmnopqrstuvw"), false, length22},
        {"PLU name Greek 22", plu, 1, text("ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧ"), true, none},
        {"price max", plu, 2, Value(9999999.99), true, none},
        {"price over max", plu, 2, Value(9999999.991), false, limit},
        {"price negative", plu, 2, Value(-0.01), false, limit},
        {"price empty is 0", plu, 2, Value(), true, none},
        {"price not a number", plu, 2, text("ten"), false, limit},
        {"stock negative", plu, 3, Value(-50), true, none},
        {"stock max", plu, 3, text("999999.999"), true, none},
        {"stock over", plu, 3, Value(1000000), false, QStringLiteral("Stock max 999999.999")},
        {"stock not a number", plu, 3, text("1,5"), false, QStringLiteral("Stock max 999999.999")},
        // PLU department and group indexes
        {"dep 1", plu, 4, Value(1), true, none},
        {"dep 16", plu, 4, Value(16), true, none},
        {"dep 17", plu, 4, Value(17), false, QStringLiteral("Department index in [1-16]!")},
        {"dep 0", plu, 4, Value(0), false, QStringLiteral("Department index in [1-16]!")},
        {"dep 1.5", plu, 4, Value(1.5), false, QStringLiteral("Department index in [1-16]!")},
        {"group 10", plu, 6, Value(10), true, none},
        {"group 11", plu, 6, Value(11), false, QStringLiteral("Group Index in [1-10]")},
        {"group text", plu, 6, text("x"), false, QStringLiteral("Group Index in [1-10]")},
        {"tax any", plu, 7, text("anything"), true, none},
        {"PLU code 8", plu, 8, Value(1), false, none},
        {"PLU code -1", plu, -1, Value(1), false, none},
        // Barcodes: zeros pass without a look-up, leading zeros are dropped for it
        {"barcode 0", plu, 5, pair(Value(-1), text("0")), true, none},
        {"barcode zeros", plu, 5, pair(Value(-1), text("0000")), true, none},
        {"barcode empty", plu, 5, pair(Value(-1), text("")), true, none},
        {"barcode null", plu, 5, pair(Value(-1), Value()), true, none},
        {"barcode free", plu, 5, pair(Value(-1), text("4002")), true, none},
        {"barcode taken", plu, 5, pair(Value(-1), text("4001")), false,
         QStringLiteral("barcode 4001 is exists,please change!")},
        {"barcode taken, leading zeros", plu, 5, pair(Value(-1), text("0077")), false,
         QStringLiteral("barcode 77 is exists,please change!")},
        {"barcode own row", plu, 5, pair(Value(1), text("4001")), true, none},
        // Only what the pack takes: digits, at most 14 (two a byte of the record's field)
        {"barcode with quote", plu, 5, pair(Value(-1), text("40'01")), false, barcodeDigits},
        {"barcode 14 digits", plu, 5, pair(Value(-1), text("52012345678901")), true, none},
        {"barcode 15 digits", plu, 5, pair(Value(-1), text("520123456789012")), false,
         barcodeDigits},
        {"barcode 14 with leading zeros", plu, 5, pair(Value(-1), text("00000000000012")), true,
         none},
        {"barcode 15 with leading zeros", plu, 5, pair(Value(-1), text("000000000000012")), false,
         barcodeDigits},
        {"barcode leading blank", plu, 5, pair(Value(-1), text(" 5201234567890")), false,
         barcodeDigits},
        {"barcode trailing blank", plu, 5, pair(Value(-1), text("5201234567890 ")), false,
         barcodeDigits},
        {"barcode of blanks", plu, 5, pair(Value(-1), text("   ")), false, barcodeDigits},
        {"barcode letter", plu, 5, pair(Value(-1), text("52012G4567890")), false, barcodeDigits},
        {"barcode sign", plu, 5, pair(Value(-1), text("-4002")), false, barcodeDigits},
        {"barcode Arabic-Indic digits", plu, 5, pair(Value(-1), text("\u0664\u0660\u0660\u0662")),
         false, barcodeDigits},
        {"barcode number", plu, 5, pair(Value(-1), Value(5201234567890.0)), true, none},
        {"barcode fraction", plu, 5, pair(Value(-1), Value(4002.5)), false, barcodeDigits},
        {"barcode taken, checked after its digits", plu, 5, pair(Value(-1), Value(4001)), false,
         QStringLiteral("barcode 4001 is exists,please change!")},
        // Departments
        {"dep name 22", dep, 1, text("abcdefghijklmnopqrstuv"), true, none},
        {"dep name 23", dep, 1, text("abcdefghijklmnopqrstuvw"), false, length22},
        {"dep tax, no name", dep, 2, pair(text(""), Value(99)), true, none},
        // A name the pack sends as an empty record needs no index; any other name does
        {"dep tax, name of blanks", dep, 2, pair(text("  \t "), Value(99)), true, none},
        {"dep tax, name of no-break blanks", dep, 2, pair(text("\u00A0\u3000"), Value(99)), false,
         QStringLiteral("TaxRate Index in [1-5]")},
        {"dep tax, name of a thin blank", dep, 2, pair(text("\u2009"), Value(6)), false,
         QStringLiteral("TaxRate Index in [1-5]")},
        {"dep tax 0", dep, 2, pair(text("Bread"), Value(0)), true, none},
        {"dep tax 5", dep, 2, pair(text("Bread"), Value(5)), true, none},
        {"dep tax 6", dep, 2, pair(text("Bread"), Value(6)), false,
         QStringLiteral("TaxRate Index in [1-5]")},
        {"dep tax negative", dep, 2, pair(text("Bread"), Value(-1)), false,
         QStringLiteral("TaxRate Index in [1-5]")},
        {"dep tax fraction", dep, 2, pair(text("Bread"), text("2.5")), false,
         QStringLiteral("TaxRate Index in [1-5]")},
        {"dep tax not a number is 0", dep, 2, pair(text("Bread"), text("x")), true, none},
        {"dep tax nan is 0", dep, 2, pair(text("Bread"), text("nan")), true, none},
        {"dep price max", dep, 3, pair(Value(9999999.99), Value(0)), true, none},
        {"dep price rounds to max", dep, 3, pair(Value(9999999.99004), Value(0)), true, none},
        {"dep price over", dep, 3, pair(Value(9999999.991), Value(0)), false, limit},
        {"dep price negative", dep, 3, pair(Value(-1), Value(0)), false, limit},
        {"dep price not a number", dep, 3, pair(text("abc"), Value(0)), true, none},
        {"dep price2 max", dep, 4, pair(Value(999999.999), Value(0)), true, none},
        {"dep price2 over", dep, 4, pair(Value(1000000), Value(0)), false, limit2},
        {"dep limit max", dep, 5, triple(Value(0), Value(0), Value(9999999.99)), true, none},
        {"dep limit over", dep, 5, triple(Value(0), Value(0), Value(10000000)), false, limit},
        {"dep code 0", dep, 0, text("x"), false, none},
        {"dep code 6", dep, 6, text("x"), false, none},
        // Customers
        {"customer no. 0", cus, 0, pair(Value(-1), Value(0)), false, cusRange},
        {"customer no. 100", cus, 0, pair(Value(-1), Value(100)), true, none},
        {"customer no. 101", cus, 0, pair(Value(-1), Value(101)), false, cusRange},
        {"customer no. not a number", cus, 0, pair(Value(-1), text("7x")), false, cusRange},
        {"customer no. fraction", cus, 0, pair(Value(-1), text("7.5")), false, cusRange},
        {"customer no. taken", cus, 0, pair(Value(-1), Value(7)), false,
         QStringLiteral("Customer No. 7 is exists,please change!")},
        {"customer no. own row", cus, 0, pair(Value(1), text("7")), true, none},
        {"customer name 40", cus, 1, Value(QString(40, QLatin1Char('n'))), true, none},
        {"customer name 41", cus, 1, Value(QString(41, QLatin1Char('n'))), false,
         QStringLiteral("Data max length 40!")},
        {"company 41", cus, 3, Value(QString(41, QLatin1Char('n'))), false,
         QStringLiteral("Data max length 40!")},
        {"profession 41", cus, 4, Value(QString(41, QLatin1Char('n'))), false,
         QStringLiteral("Data max length 40!")},
        {"address 40", cus, 5, Value(QString(40, QLatin1Char('n'))), true, none},
        {"town 31", cus, 6, Value(QString(31, QLatin1Char('n'))), false,
         QStringLiteral("Data max length 30!")},
        {"tax office 30", cus, 7, Value(QString(30, QLatin1Char('n'))), true, none},
        {"VAT empty passes as 0", cus, 2, pair(Value(-1), text("")), true, none},
        {"VAT null passes as 0", cus, 2, pair(Value(-1), Value()), true, none},
        {"VAT 9 with a letter", cus, 2, pair(Value(-1), text("12345678A")), false, inputError},
        {"VAT 10 digits", cus, 2, pair(Value(-1), text("1234567890")), false,
         QStringLiteral("Data max length 9!")},
        {"VAT taken", cus, 2, pair(Value(-1), text("123456789")), false,
         QStringLiteral("Customer VatNum. 123456789 is exists,please change!")},
        {"VAT own row", cus, 2, pair(Value(1), text("123456789")), true, none},
        {"telephone empty", cus, 8, text(""), true, none},
        {"telephone 10", cus, 8, text("2101234567"), true, none},
        {"telephone 11", cus, 8, text("21012345678"), false, QStringLiteral("Data max length 10!")},
        {"telephone blank inside", cus, 8, text("210 123"), false, inputError},
        {"customer code 9", cus, 9, text(""), false, none},
    };
    for (const Case& c : cases) {
        // Names the failing case in each assertion message, since every case shares this one loop.
        SCOPED_TRACE(c.name);
        // Preset to a non-empty text, so a validator that returns without clearing it fails the
        // message check. For example, "PLU no. 1" must leave it empty.
        QString error = QStringLiteral("left over");
        EXPECT_EQ(c.check(c.code, c.value, error, ctx), c.accepted);
        EXPECT_EQ(error, c.message);
    }
    // Validation must only read: the two PLUs inserted in SetUp are still the only rows, even
    // after the case that carries a quote in its row value.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM PLU")).toNumber(), 2);
}

TEST_F(ValidatorTest, MessagesComeFromTheLanguageStrings) {
    // PLEASE_ID_LIM_STRING is a global format text with a %d placeholder. Once it is replaced, the
    // failing "PLU no. 0" check fills in 1000 from the configuration.
    PLEASE_ID_LIM_STRING = QStringLiteral("PLU %d max");
    QString error;
    EXPECT_FALSE(ValidatePLU(0, pair(Value(-1), Value(0)), error, ctx));
    // Reset before the assertion, so a failing assertion cannot leave the changed text for later
    // tests; the error text has already been built by then.
    ResetLanguageStrings();
    EXPECT_EQ(error, QStringLiteral("PLU 1000 max"));
}

TEST_F(ValidatorTest, ALookUpWithoutADatabaseThrows) {
    QString error;
    // A null database with a valid configuration: range checks can still run, look-ups cannot.
    const TValidatorContext closed{nullptr, &config};
    // PLU 3 is in range and a whole number, so the check gets as far as the uniqueness look-up and
    // throws instead of returning false.
    EXPECT_THROW(ValidatePLU(0, pair(Value(-1), Value(3)), error, closed), KelvorError);
    // VAT "1" is valid digits, so it too reaches the look-up.
    EXPECT_THROW(ValidateCustomer(2, pair(Value(-1), text("1")), error, closed), KelvorError);
    // Checks that need no look-up still work.
    EXPECT_FALSE(ValidatePLU(0, pair(Value(-1), Value(0)), error, closed));
    // A barcode of zeros only passes without any look-up, as the case table shows, so the missing
    // database is never touched.
    EXPECT_TRUE(ValidatePLU(5, pair(Value(-1), text("000")), error, closed));
}

TEST(TextHelpers, VarToTextDefAndStripLeadingZeros) {
    EXPECT_EQ(VarToTextDef(Value(), QStringLiteral("0")), QStringLiteral("0"));
    EXPECT_EQ(VarToTextDef(Value(QString()), QStringLiteral("0")), QStringLiteral("0"));
    // An empty text gives the "0" default but not the "x" one, so it is not handled like a null
    // value.
    EXPECT_EQ(VarToTextDef(Value(QString()), QStringLiteral("x")), QString());
    EXPECT_EQ(VarToTextDef(Value(), QString()), QString());
    EXPECT_EQ(VarToTextDef(Value(2.5), QString()), QStringLiteral("2.5"));
    EXPECT_EQ(VarToTextDef(Value(12), QString()), QStringLiteral("12"));
    EXPECT_EQ(StripLeadingZeros(QStringLiteral("00120")), QStringLiteral("120"));
    EXPECT_EQ(StripLeadingZeros(QStringLiteral("000")), QString());
    // Only '0' characters at the very start are removed: "000" leaves an empty text, and a leading
    // blank stops the stripping at once.
    EXPECT_EQ(StripLeadingZeros(QStringLiteral(" 01")), QStringLiteral(" 01"));
}
