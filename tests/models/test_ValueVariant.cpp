/*
 * Checks the conversions between Value and QVariant: every Value kind survives ToVariant then
 * FromVariant unchanged, variants of foreign types map to the nearest Value kind, and ToVariant
 * picks a fixed QVariant type per kind.
 */
#include <QDateTime>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "ValueVariant.h"

namespace {

TEST(ValueVariant, EveryKindGoesThereAndBack) {
    const QDateTime when(QDate(2026, 3, 1), QTime(8, 30), Qt::UTC);
    const Value values[] = {
        Value(),          Value(true),
        Value(false),     Value(0),
        Value(12.345),    Value(-1e15),
        Value(QString()), Value(QStringLiteral("Ελιά")),
        Value(when),      Value(QList<Value>{Value(1), Value(QStringLiteral("a")), Value()}),
    };
    for (const Value& value : values)
        EXPECT_EQ(FromVariant(ToVariant(value)), value) << value.toText().toStdString();
}

TEST(ValueVariant, VariantsOfOtherTypes) {
    struct Case {
        QVariant variant;
        Value value;
    };
    // A typed null int gives a null Value, a qlonglong keeps its 64-bit width, a float widens to
    // double, and a QByteArray becomes a string.
    const Case cases[] = {
        {QVariant(), Value()},
        {QVariant(QMetaType::fromType<int>()), Value()},  // a null int
        {QVariant(7), Value(7)},
        {QVariant(qlonglong(10000000000)), Value(qint64(10000000000))},
        {QVariant(2.5f), Value(2.5)},
        {QVariant(QByteArray("abc")), Value(QStringLiteral("abc"))},
    };
    for (const Case& c : cases) EXPECT_EQ(FromVariant(c.variant), c.value) << c.variant.typeName();
}

TEST(ValueVariant, KindsKeepTheirVariantType) {
    EXPECT_FALSE(ToVariant(Value()).isValid());
    EXPECT_EQ(ToVariant(Value(true)).typeId(), QMetaType::Bool);
    // An integer Value comes out as a Double variant, not an Int.
    EXPECT_EQ(ToVariant(Value(3)).typeId(), QMetaType::Double);
    EXPECT_EQ(ToVariant(Value(QString())).typeId(), QMetaType::QString);
}

}  // namespace
