/*
 * Converts between Value and QVariant kind by kind, recursing into lists item by item so that
 * nested lists convert as well.
 */
#include "ValueVariant.h"

#include <QDateTime>

// Null becomes an invalid QVariant, which FromVariant turns back into a null Value.
QVariant ToVariant(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Null:
            return {};
        case Value::Kind::Bool:
            return value.toBool();
        case Value::Kind::Number:
            return value.toNumber();
        case Value::Kind::Text:
            return *value.textIf();
        case Value::Kind::DateTime:
            return value.toDateTime();
        case Value::Kind::List: {
            QVariantList list;
            for (const Value& item : value.toList()) list.append(ToVariant(item));
            return list;
        }
    }
    // Reached only for a kind outside the listed cases.
    return {};
}

// An invalid variant gives a null Value before any type test. Every integer width and float
// collapses to a double; a qlonglong 42, for example, becomes the number 42.
Value FromVariant(const QVariant& variant) {
    if (variant.isNull()) return {};
    switch (variant.typeId()) {
        case QMetaType::Bool:
            return variant.toBool();
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return variant.toDouble();
        case QMetaType::QString:
            return variant.toString();
        case QMetaType::QDateTime:
            return variant.toDateTime();
        case QMetaType::QVariantList: {
            QList<Value> list;
            for (const QVariant& item : variant.toList()) list.append(FromVariant(item));
            return list;
        }
        default:
            break;
    }
    // Other types fall back to text when QVariant can convert them to a string, such as a QDate or
    // a QByteArray; anything else becomes null.
    if (variant.canConvert<QString>()) return variant.toString();
    return {};
}
