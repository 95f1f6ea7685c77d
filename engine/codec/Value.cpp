/*
 * Converts the variant held by Value to Boolean, number, text, date-time or list, without locale.
 * A conversion that does not apply gives false, 0, empty text, an invalid date-time or an empty
 * list rather than failing loudly. numberText and parseNumber are the text form of numbers used by
 * toText, toBool and toNumber.
 */
#include "Value.h"

#include <charconv>
#include <cmath>
#include <string>

// Text is trimmed first, so " -1 " is true and "yes" is false. Null, date-times and lists are
// always false.
bool Value::toBool() const {
    switch (kind()) {
        case Kind::Bool:
            return std::get<bool>(m_data);
        case Kind::Number:
            return std::get<double>(m_data) != 0.0;
        case Kind::Text: {
            const QString t = std::get<QString>(m_data).trimmed();
            if (t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) return true;
            double d = 0;
            return parseNumber(t, d) && d != 0.0;
        }
        default:
            return false;
    }
}

// Reached from toNumber for anything but a stored double. Null, date-times and lists fail, and so
// does unparsable text such as "abc"; each returns 0 with *ok false.
double Value::otherToNumber(bool* ok) const {
    double d = 0;
    bool good = true;
    switch (kind()) {
        case Kind::Bool:
            d = std::get<bool>(m_data) ? 1 : 0;
            break;
        case Kind::Number:
            d = std::get<double>(m_data);
            break;
        case Kind::Text:
            good = parseNumber(std::get<QString>(m_data), d);
            break;
        default:
            good = false;
    }
    if (ok) *ok = good;
    return good ? d : 0.0;
}

// Null gives empty text. A list joins its items' own texts with commas, so [1, "a", true] gives
// "1,a,True", and a nested list flattens into the same comma string.
QString Value::toText() const {
    switch (kind()) {
        case Kind::Bool:
            return std::get<bool>(m_data) ? QStringLiteral("True") : QStringLiteral("False");
        case Kind::Number:
            return numberText(std::get<double>(m_data));
        case Kind::Text:
            return std::get<QString>(m_data);
        case Kind::DateTime:
            return std::get<QDateTime>(m_data).toString(Qt::ISODateWithMs);
        case Kind::List: {
            QStringList parts;
            for (const Value& v : std::get<QList<Value>>(m_data)) parts << v.toText();
            return parts.join(QLatin1Char(','));
        }
        default:
            return {};
    }
}

// Only a stored date-time or trimmed ISO text yields a valid result; anything else gives an
// invalid QDateTime with *ok false.
QDateTime Value::toDateTime(bool* ok) const {
    QDateTime dt;
    if (kind() == Kind::DateTime)
        dt = std::get<QDateTime>(m_data);
    else if (kind() == Kind::Text)
        dt = QDateTime::fromString(std::get<QString>(m_data).trimmed(), Qt::ISODateWithMs);
    if (ok) *ok = dt.isValid();
    return dt;
}

QList<Value> Value::toList() const {
    if (kind() == Kind::List) return std::get<QList<Value>>(m_data);
    return {};
}

// 12.0 takes the fixed branch and gives "12"; 2.5 and 1e20 take the shortest form, giving "2.5"
// and "1e+20".
QString Value::numberText(double d) {
    if (std::isnan(d)) return QStringLiteral("NaN");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (d == 0) return QStringLiteral("0");  // also for -0
    char buf[64];
    if (std::trunc(d) == d && std::fabs(d) < 1e17) {
        auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 0);
        return QString::fromLatin1(buf, int(res.ptr - buf));
    }
    auto res = std::to_chars(buf, buf + sizeof buf, d);  // shortest exact round trip
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

// The sign is handled by hand because from_chars takes a leading '-' but not '+'. So "+5" parses
// as 5, while "+" alone is rejected once the plus is skipped. "5x" fails because res.ptr stops
// before the end.
bool Value::parseNumber(const QString& text, double& out) {
    const std::string s = text.trimmed().toStdString();
    if (s.empty()) return false;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (*first == '+' && ++first != last && *first == '-') return false;  // "+-5" is no number
    if (first == last) return false;
    double d = 0;
    auto res = std::from_chars(first, last, d, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != last) return false;
    out = d;
    return true;
}
