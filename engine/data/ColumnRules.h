#pragma once

#include <QSet>
#include <QString>

#include "Value.h"

// How a column of the working database stores a value, gives it back, compares it and orders
// it, by the column's kind: SQLite's type affinity of the schema's declaration, the BOOLEAN
// declaration SqliteStatement::column() reads, and the way SqliteStatement::bind() writes a
// value (whole numbers as INTEGER, texts as their UTF-8). The schema, the data set's posts
// and uniqueness look-ups and the grid transfer all ask these rules; none has rules of its own.

// What a database column holds: it gives the column's SQL type and constraint and what a
// stored value becomes.
enum class TColumnKind { Key, Integer, SmallInteger, Real, Boolean, Text50, Text255, Count };

// What a column of the kind stores: Text for the text columns, Bool for the Boolean one,
// Number for the others.
Value::Kind StoredKindOf(TColumnKind kind);

// The text as a text column holds it: its UTF-8, so each half of a surrogate pair that has no
// other half becomes '?' (QString::toUtf8()); a leading U+FEFF is kept. The text itself when
// it is valid UTF-16.
QString StoredText(const QString& text);

// The value as a column of that kind stores it: in a number or Boolean column no value, and
// text that is not a number, become 0 (the field checks count them as 0); a text column keeps
// the value, a text as StoredText() makes it. `value` itself when the column keeps it as it
// is, else `scratch`, filled with the stored form.
const Value& StorableValueOf(TColumnKind kind, const Value& value, Value& scratch);

// What reading the column gives back for a value bound into it (a value StorableValueOf()
// made, bound as SqliteStatement::bind() binds it, read as SqliteStatement::column() reads
// it). `bound` itself when that is what comes back, else `scratch` filled with it; null where
// it is not certain without reading: a fraction, a date or a list in a text column, a NaN,
// the key.
const Value* ReadBackValueOf(TColumnKind kind, const Value& bound, Value& scratch);

// What a column of the kind gives back once the value is stored in it: the read-back rule
// applied to the storable form. `value` itself or `scratch`; null where it is not certain.
const Value* StoredValueOf(TColumnKind kind, const Value& value, Value& scratch);

// What "column = ?" compares the bound value with in a column of the kind, against values as
// StoredValueOf() gives them: a text column applies its affinity (the value's stored form), a
// number or Boolean column takes a number, a Boolean and a plain decimal text as their number.
// A null result value equals nothing. `value` itself or `scratch`; null where SQLite's own
// conversion decides (other texts, dates, lists).
const Value* ComparedValueOf(TColumnKind kind, const Value& value, Value& scratch);

// SQLite's order of values as columns give them back: NULL, then numbers (Booleans as 0 and
// 1), then texts by their UTF-8 bytes. -1, 0 or 1; 2 for a value of a kind no column gives
// back.
int CompareAsStored(const Value& a, const Value& b);

// The values one column of a table takes, met one after another, as the column compares them.
class TColumnValueSet {
public:
    explicit TColumnValueSet(TColumnKind kind, qsizetype expected = 0);
    // False when a value that the column stores equal to this one was met before; a value
    // that equals nothing (null), or whose stored form is not certain, was never met before.
    bool insert(const Value& value);

private:
    TColumnKind m_kind;
    QSet<double> m_numbers;
    QSet<QString> m_texts;
};
