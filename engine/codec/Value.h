#pragma once

#include <variant>

#include <QDateTime>
#include <QList>
#include <QString>

// A loosely typed value as it travels between grids, the database, the codec and the
// validators: null, Boolean, number, text, date-time, or a list of values.
class Value {
public:
    enum class Kind { Null, Bool, Number, Text, DateTime, List };

    Value() = default;
    Value(bool b) : m_data(b) {}
    Value(int n) : m_data(double(n)) {}
    Value(unsigned n) : m_data(double(n)) {}
    Value(qint64 n) : m_data(double(n)) {}
    Value(double d) : m_data(d) {}
    Value(const QString& s) : m_data(s) {}
    Value(const QDateTime& dt) : m_data(dt) {}
    Value(const QList<Value>& list) : m_data(list) {}
    Value(const char*) = delete;  // would silently become a Boolean

    Kind kind() const { return Kind(m_data.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isNumber() const { return kind() == Kind::Number; }
    bool isText() const { return kind() == Kind::Text; }

    // Text "1", "-1", "true" (any case) and non-zero numbers are true.
    bool toBool() const;
    // Numbers as they are, Booleans as 1/0, text parsed without regard to the locale
    // ('.' as decimal separator, blanks around it ignored). *ok is false when no number.
    double toNumber(bool* ok = nullptr) const {
        if (const double* d = std::get_if<double>(&m_data)) {  // the common case, inline
            if (ok) *ok = true;
            return *d;
        }
        return otherToNumber(ok);
    }
    // Numbers by numberText(), Booleans as "True"/"False", date-times as ISO text.
    QString toText() const;
    // The text itself when the value holds text, else null: no copy on hot paths.
    const QString* textIf() const { return std::get_if<QString>(&m_data); }
    // The list itself when the value holds one, else null.
    const QList<Value>* listIf() const { return std::get_if<QList<Value>>(&m_data); }
    QDateTime toDateTime(bool* ok = nullptr) const;
    QList<Value> toList() const;

    bool operator==(const Value& other) const = default;

    // Whole numbers without decimals, others in the shortest form that reads back exactly,
    // always with '.' as decimal separator.
    static QString numberText(double d);
    // Locale-independent number parse of a trimmed text; false for empty or trailing junk.
    static bool parseNumber(const QString& text, double& out);

private:
    double otherToNumber(bool* ok) const;

    std::variant<std::monostate, bool, double, QString, QDateTime, QList<Value>> m_data;
};
