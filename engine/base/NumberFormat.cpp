/*
 * Turns a number into text by a display format of up to three ';'-separated sections. Each section
 * is parsed into its literal prefix and suffix and its digit counts. The first section's decimals
 * round the value to choose the section, and the chosen section then writes the magnitude with its
 * decimals, zero padding and thousands grouping.
 */
#include "NumberFormat.h"

#include <cmath>

#include <QStringList>

#include "Value.h"

namespace {

// intZeros counts the '0's before the point. decimals counts every '0' and '#' after it, and
// decimalZeros is the position of the last '0' there. So "#,##0.0#" gives intZeros 1, decimals 2
// and decimalZeros 1.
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

// Only the characters outside the first and last placeholder become prefix and suffix; literals
// between placeholders are dropped. A section with no placeholder is all prefix.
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

// Takes digits only, no sign: "1234567" gets a comma before each index whose remaining count is a
// multiple of three, giving "1,234,567".
QString GroupThousands(const QString& digits) {
    QString out;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.append(QLatin1Char(','));
        out.append(digits.at(i));
    }
    return out;
}

// 1234.5 with "#,##0.0#" prints "1234.50", keeps one decimal as decimalZeros is 1, and groups to
// "1,234.5". 0.5 with "#.00" loses its lone "0" and gives ".50".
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
    // The negative section gets the unrounded magnitude. An empty second section falls back to the
    // first section with a minus sign.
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
