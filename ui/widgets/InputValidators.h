#pragma once

#include <QString>
#include <QValidator>

// Restrictions on typing that hold for pasted text as well.

// A dotted address: up to four parts of one to three digits, each 0 to 255. Four parts are
// acceptable, fewer (or an empty part) intermediate; the empty text is intermediate.
class TAddressValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// Only the texts the whole-text pattern matches (anchored at both ends).
QValidator* PatternValidator(const QString& pattern, QObject* parent);
// Up to maxDigits digits; leading zeros stay.
QValidator* DigitsValidator(int maxDigits, QObject* parent);
// Command bytes typed as two hexadecimal digits each, separated by single blanks ("1B 40").
QValidator* HexBytesValidator(QObject* parent);
