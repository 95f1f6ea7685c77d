/*
 * Checks and formats numbers typed in a line edit. TNumberValidator judges each text against sign,
 * decimals, length and range. TNumericEdit swaps in a new validator through setup(), reads the
 * text back as a number, and rewrites it in the display format on focus loss or post().
 */
#include "NumericEdit.h"

#include <cmath>
#include <limits>

#include <QLocale>

#include "Value.h"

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
    // A minimum above the maximum means no range; the constructor's default (1, 0) relies on it.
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
    // Example with range 10 to 99: "1" gives 1, below the minimum but not negative, so
    // intermediate; "100" is over the maximum and refused at once. With -99 to -10, "-1" is
    // intermediate and "-100" refused.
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
    // The new validator is installed before the old one is deleted, so the edit never holds a
    // deleted one.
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
    // Example with 2 decimals: 3.14159 times 100 rounds to 314, giving 3.14.
    const double rounded = std::round(value * scale) / scale;
    setText(m_format.isEmpty() ? QString::number(rounded, 'f', m_decimals)
                               : FormatNumber(m_format, rounded));
}

void TNumericEdit::post() {
    // An empty text, or one the parser refuses, gives no number and is left as typed.
    if (const auto v = number()) setValue(*v);
}

void TNumericEdit::focusOutEvent(QFocusEvent* event) {
    post();
    QLineEdit::focusOutEvent(event);
}
