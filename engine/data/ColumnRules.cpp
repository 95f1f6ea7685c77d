#include "ColumnRules.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "SqliteDb.h"

namespace {

bool IsTextKind(TColumnKind kind) {
    return kind == TColumnKind::Text50 || kind == TColumnKind::Text255;
}

}  // namespace

Value::Kind StoredKindOf(TColumnKind kind) {
    if (IsTextKind(kind)) return Value::Kind::Text;
    return kind == TColumnKind::Boolean ? Value::Kind::Bool : Value::Kind::Number;
}

QString StoredText(const QString& text) {
    if (text.isValidUtf16()) return text;
    const QByteArray utf8 = text.toUtf8();
    return TextFromUtf8(utf8.constData(), utf8.size());
}

// Number, Boolean and key columns hold numbers only: no value and text that is not a
// number become 0, as the field checks count them; text columns take the value as it is,
// a text as its UTF-8 holds it.
const Value& StorableValueOf(TColumnKind kind, const Value& value, Value& scratch) {
    switch (kind) {
        case TColumnKind::Text50:
        case TColumnKind::Text255:
            if (const QString* text = value.textIf(); text && !text->isValidUtf16()) {
                scratch = Value(StoredText(*text));
                return scratch;
            }
            return value;
        case TColumnKind::Boolean:
            if (value.kind() == Value::Kind::Bool) return value;
            scratch = Value(value.toBool());
            return scratch;
        case TColumnKind::Key:
            if (value.isNull()) return value;  // a new row takes the next key
            [[fallthrough]];
        default: {
            bool ok = false;
            const double d = value.toNumber(&ok);
            if (value.isNumber() && std::isfinite(d)) return value;
            scratch = Value(ok && std::isfinite(d) ? d : 0.0);
            return scratch;
        }
    }
}

const Value* ReadBackValueOf(TColumnKind kind, const Value& bound, Value& scratch) {
    switch (kind) {
        case TColumnKind::Key:
        case TColumnKind::Count:
            return nullptr;
        case TColumnKind::Boolean:  // NUMERIC affinity; declared BOOLEAN, so read as one
            return bound.kind() == Value::Kind::Bool ? &bound : nullptr;
        case TColumnKind::Integer:  // INTEGER affinity
        case TColumnKind::SmallInteger:
        case TColumnKind::Real: {  // REAL affinity: an integer is kept as a REAL of its value
            if (!bound.isNumber()) return nullptr;
            const double d = bound.toNumber();
            if (std::isnan(d)) return nullptr;  // SQLite stores it as NULL
            if (d == 0 && std::signbit(d)) {    // bound as the integer 0
                scratch = Value(0.0);
                return &scratch;
            }
            return &bound;  // a whole number comes back as the same double
        }
        case TColumnKind::Text50:  // TEXT affinity: numbers are stored as their text
        case TColumnKind::Text255:
            switch (bound.kind()) {
                case Value::Kind::Null:
                    return &bound;
                case Value::Kind::Text:
                    if (bound.textIf()->isValidUtf16()) return &bound;
                    scratch = Value(StoredText(*bound.textIf()));
                    return &scratch;
                case Value::Kind::Bool:
                    scratch = Value(bound.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
                    return &scratch;
                case Value::Kind::Number:
                    if (!BindsAsInteger(bound.toNumber())) return nullptr;
                    scratch = Value(QString::number(qint64(bound.toNumber())));
                    return &scratch;
                default:
                    return nullptr;
            }
    }
    return nullptr;
}

const Value* StoredValueOf(TColumnKind kind, const Value& value, Value& scratch) {
    Value stored;
    const Value& bound = StorableValueOf(kind, value, stored);
    const Value* back = ReadBackValueOf(kind, bound, scratch);
    if (back != &stored) return back;
    scratch = std::move(stored);
    return &scratch;
}

namespace {

// A text that SQLite turns into the same number as we do: an optional minus, digits and an
// optional fraction, at most 15 digits in all (so its double is exact).
bool IsPlainDecimal(const QString& text) {
    qsizetype i = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    int digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('.') && !point && digits > 0) {
            point = true;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ++digits;
        } else {
            return false;
        }
    }
    return digits > 0 && digits <= 15 && !text.endsWith(QLatin1Char('.'));
}

}  // namespace

const Value* ComparedValueOf(TColumnKind kind, const Value& value, Value& scratch) {
    if (IsTextKind(kind)) return StoredValueOf(kind, value, scratch);
    switch (value.kind()) {
        case Value::Kind::Null:
            return &value;
        case Value::Kind::Bool:
            scratch = Value(value.toBool() ? 1.0 : 0.0);
            return &scratch;
        case Value::Kind::Number:
            if (!std::isnan(value.toNumber())) return &value;
            scratch = Value();  // bound as NULL
            return &scratch;
        case Value::Kind::Text:
            if (!IsPlainDecimal(*value.textIf())) return nullptr;
            scratch = Value(value.toNumber());
            return &scratch;
        default:
            return nullptr;
    }
}

int CompareAsStored(const Value& a, const Value& b) {
    const auto rank = [](const Value& v) {
        switch (v.kind()) {
            case Value::Kind::Null:
                return 0;
            case Value::Kind::Bool:
            case Value::Kind::Number:
                return 1;
            case Value::Kind::Text:
                return 2;
            default:
                return -1;
        }
    };
    const int ra = rank(a), rb = rank(b);
    if (ra < 0 || rb < 0) return 2;
    if (ra != rb) return ra < rb ? -1 : 1;
    if (ra == 1) {
        const double x = a.toNumber(), y = b.toNumber();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (ra == 0) return 0;
    const QByteArray x = a.textIf()->toUtf8(), y = b.textIf()->toUtf8();
    const int c = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
    if (c != 0) return c < 0 ? -1 : 1;
    return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
}

TColumnValueSet::TColumnValueSet(TColumnKind kind, qsizetype expected) : m_kind(kind) {
    if (IsTextKind(kind))
        m_texts.reserve(expected);
    else
        m_numbers.reserve(expected);
}

bool TColumnValueSet::insert(const Value& value) {
    Value scratch;
    const Value* compared = StoredValueOf(m_kind, value, scratch);
    if (!compared || compared->isNull()) return true;
    if (const QString* text = compared->textIf()) {
        const qsizetype before = m_texts.size();
        m_texts.insert(*text);
        return m_texts.size() != before;
    }
    const qsizetype before = m_numbers.size();
    m_numbers.insert(compared->toNumber());
    return m_numbers.size() != before;
}
