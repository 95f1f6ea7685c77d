/*
 * Gives line edits their typing rules: a hand-written check for dotted addresses, and anchored
 * regular-expression validators for patterns, digit counts and hex byte lists, each factory
 * returning a validator owned by the given parent.
 */
#include "InputValidators.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStringList>

QValidator::State TAddressValidator::validate(QString& input, int&) const {
    if (input.isEmpty()) return Intermediate;
    const QStringList parts = input.split(QLatin1Char('.'));
    if (parts.size() > 4) return Invalid;
    bool whole = parts.size() == 4;
    for (const QString& part : parts) {
        if (part.size() > 3) return Invalid;
        for (const QChar c : part)
            if (!c.isDigit() || c.unicode() > '9') return Invalid;
        // An empty part, as in "10..4", only makes the text intermediate; leading zeros pass, so
        // "010" reads as 10.
        if (part.isEmpty()) {
            whole = false;
            continue;
        }
        if (part.toInt() > 255) return Invalid;
    }
    return whole ? Acceptable : Intermediate;
}

QValidator* PatternValidator(const QString& pattern, QObject* parent) {
    return new QRegularExpressionValidator(
        QRegularExpression(QRegularExpression::anchoredPattern(pattern)), parent);
}

QValidator* DigitsValidator(int maxDigits, QObject* parent) {
    return PatternValidator(QStringLiteral("[0-9]{0,%1}").arg(maxDigits), parent);
}

QValidator* HexBytesValidator(QObject* parent) {
    return PatternValidator(QStringLiteral("([0-9A-Fa-f]{2} )*[0-9A-Fa-f]{0,2}"), parent);
}
