/*
 * Pins Value's text and number conversions, which follow one rule regardless of the locale.
 * numberText drops trailing zeros and the sign of -0, writes 1e15 in full and gives 1/3 to 16
 * digits. toNumber accepts surrounding blanks, one sign and exponents, but refuses a decimal
 * comma, empty text and trailing letters. Boolean, text and list conversions are covered too.
 */
#include "Value.h"

#include <gtest/gtest.h>

TEST(ValueTest, NumberTextUsesOneLocaleFreeRule) {
    const struct {
        double in;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {12, "12"},
        {-5, "-5"},
        {12.5, "12.5"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {1e15, "1000000000000000"},
        {-1234.125, "-1234.125"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Value::numberText(c.in), QString::fromLatin1(c.text)) << c.in;
}

TEST(ValueTest, TextParsesAsNumberWithoutLocale) {
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"12.50", true, 12.5}, {" -3 ", true, -3}, {"+7", true, 7},   {"1e3", true, 1000},
        {"12,5", false, 0},    {"", false, 0},     {"abc", false, 0}, {"5x", false, 0},
        {"+-5", false, 0},     {"+", false, 0},    {"-", false, 0},
    };
    for (const auto& c : cases) {
        bool ok = false;
        // A refused text must also return 0, not just set ok to false, as every failing case
        // expects.
        const double d = Value(QString::fromLatin1(c.text)).toNumber(&ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(d, c.value) << c.text;
    }
}

TEST(ValueTest, KindsConvert) {
    EXPECT_TRUE(Value().isNull());
    EXPECT_EQ(Value(true).toNumber(), 1);
    // True converts to 1 as a number but to "True" as text, unlike XlsReader's cell text rule.
    EXPECT_EQ(Value(true).toText(), QStringLiteral("True"));
    EXPECT_TRUE(Value(QStringLiteral("TRUE")).toBool());
    EXPECT_FALSE(Value(QStringLiteral("0")).toBool());
    EXPECT_EQ(Value(QList<Value>{Value(1), Value(QStringLiteral("a"))}).toList().size(), 2);
}
