#include "NumericEdit.h"

#include <cmath>
#include <limits>

#include <QLocale>

#include "Value.h"

namespace {

struct FormatSection {
    QString prefix;  // literal characters before the first placeholder
    QString suffix;  // after the last one
    int intZeros = 0;
    int decimals = 0;
    int decimalZeros = 0;
    bool thousands = false;
};

bool IsPlaceholder(QChar c) {
    return c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.') ||
           c == QLatin1Char(',');
}

FormatSection ParseSection(const QString& s) {
    FormatSection f;
    int first = 0;
    while (first < s.size() && !IsPlaceholder(s.at(first))) ++first;
    int last = int(s.size()) - 1;
    while (last >= first && !IsPlaceholder(s.at(last))) --last;
    f.prefix = s.left(first);
    f.suffix = s.mid(last + 1);
    bool afterPoint = false;
    for (int i = first; i <= last; ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('.')) {
            afterPoint = true;
        } else if (c == QLatin1Char(',')) {
            f.thousands = f.thousands || !afterPoint;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (afterPoint) {
                ++f.decimals;
                if (c == QLatin1Char('0')) f.decimalZeros = f.decimals;
            } else if (c == QLatin1Char('0')) {
                ++f.intZeros;
            }
        }
    }
    return f;
}

QString GroupThousands(const QString& digits) {
    QString out;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.append(QLatin1Char(','));
        out.append(digits.at(i));
    }
    return out;
}

QString FormatMagnitude(const FormatSection& f, double magnitude) {
    QString text = QString::number(magnitude, 'f', f.decimals);
    QString intPart = text.section(QLatin1Char('.'), 0, 0);
    QString frac = text.section(QLatin1Char('.'), 1);
    // Optional decimals ('#') drop their trailing zeros.
    while (frac.size() > f.decimalZeros && frac.endsWith(QLatin1Char('0'))) frac.chop(1);
    if (intPart == QLatin1String("0") && f.intZeros == 0) intPart.clear();
    while (intPart.size() < f.intZeros) intPart.prepend(QLatin1Char('0'));
    if (f.thousands) intPart = GroupThousands(intPart);
    return frac.isEmpty() ? intPart : intPart + QLatin1Char('.') + frac;
}

}  // namespace

QString FormatNumber(const QString& format, double value) {
    if (format.isEmpty()) return Value::numberText(value);
    const QStringList sections = format.split(QLatin1Char(';'));
    const FormatSection first = ParseSection(sections.at(0));
    // Rounded to what the first section shows, so -0.001 with two decimals counts as zero.
    const double scale = std::pow(10.0, first.decimals);
    const double rounded = std::round(value * scale) / scale;
    if (rounded == 0 && sections.size() > 2 && !sections.at(2).isEmpty()) {
        const FormatSection zero = ParseSection(sections.at(2));
        return zero.prefix + FormatMagnitude(zero, 0) + zero.suffix;
    }
    if (rounded < 0 && sections.size() > 1 && !sections.at(1).isEmpty()) {
        const FormatSection neg = ParseSection(sections.at(1));
        return neg.prefix + FormatMagnitude(neg, -value) + neg.suffix;
    }
    const QString sign = rounded < 0 ? QStringLiteral("-") : QString();
    return sign + first.prefix + FormatMagnitude(first, std::fabs(value)) + first.suffix;
}

int FormatDecimals(const QString& format) {
    if (format.isEmpty()) return -1;
    return ParseSection(format.section(QLatin1Char(';'), 0, 0)).decimals;
}

// ---- TNumberValidator ----

TNumberValidator::TNumberValidator(double minimum, double maximum, int decimals, int maxChars,
                                   QObject* parent)
    : QValidator(parent),
      m_min(minimum),
      m_max(maximum),
      m_decimals(decimals),
      m_maxChars(maxChars) {}

QValidator::State TNumberValidator::validate(QString& input, int&) const {
    QString raw = input.trimmed();
    raw.remove(QLatin1Char(','));
    if (raw.isEmpty()) return Acceptable;
    if (m_maxChars > 0 && raw.size() > m_maxChars) return Invalid;
    const bool limited = m_min <= m_max;
    const bool negative = raw.startsWith(QLatin1Char('-'));
    if (negative && limited && m_min >= 0) return Invalid;
    const QString body = negative ? raw.mid(1) : raw;
    const int point = int(body.indexOf(QLatin1Char('.')));
    if (point >= 0 && (m_decimals == 0 || body.indexOf(QLatin1Char('.'), point + 1) >= 0))
        return Invalid;
    for (const QChar c : body)
        if (!c.isDigit() && c != QLatin1Char('.')) return Invalid;
    if (point >= 0 && m_decimals > 0 && body.size() - point - 1 > m_decimals) return Invalid;
    if (body.isEmpty() || body == QLatin1String(".")) return Intermediate;
    if (!limited) return Acceptable;
    const double v = QLocale::c().toDouble(negative ? QLatin1Char('-') + body : body);
    // More digits only make the magnitude larger: past the outer bound there is no way back.
    if (v > m_max && !negative) return m_max >= 0 ? Invalid : Intermediate;
    if (v < m_min && negative) return m_min <= 0 ? Invalid : Intermediate;
    return v >= m_min && v <= m_max ? Acceptable : Intermediate;
}

// ---- TNumericEdit ----

TNumericEdit::TNumericEdit(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_validator = new TNumberValidator(1, 0, -1, 0, this);
    setValidator(m_validator);
}

void TNumericEdit::setup(const QString& displayFormat, int decimals, double minimum, double maximum,
                         int maxChars) {
    m_format = displayFormat;
    m_decimals = decimals >= 0 ? decimals : std::max(FormatDecimals(displayFormat), 0);
    auto* validator = new TNumberValidator(minimum, maximum, m_decimals, maxChars, this);
    setValidator(validator);
    delete m_validator;
    m_validator = validator;
}

std::optional<double> TNumericEdit::number() const {
    QString raw = text().trimmed();
    raw.remove(QLatin1Char(','));
    double v = 0;
    if (!Value::parseNumber(raw, v)) return std::nullopt;
    return v;
}

double TNumericEdit::value() const {
    return number().value_or(m_emptyValue);
}

void TNumericEdit::setValue(double value) {
    const double scale = std::pow(10.0, m_decimals);
    const double rounded = std::round(value * scale) / scale;
    setText(m_format.isEmpty() ? QString::number(rounded, 'f', m_decimals)
                               : FormatNumber(m_format, rounded));
}

void TNumericEdit::post() {
    if (const auto v = number()) setValue(*v);
}

void TNumericEdit::focusOutEvent(QFocusEvent* event) {
    post();
    QLineEdit::focusOutEvent(event);
}
