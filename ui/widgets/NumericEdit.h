#pragma once

#include <optional>

#include <QLineEdit>
#include <QString>
#include <QValidator>

#include "NumberFormat.h"

// Accepts what a numeric edit may hold while it is typed: an optional minus (only when the
// range allows negatives), digits, thousands separators, one point and at most `decimals`
// decimals (-1: any), at most maxChars characters without the separators (0: any), and a value
// whose magnitude stays within the range. A value inside the range is acceptable; one that
// could still get there by typing is intermediate; the empty text is acceptable.
class TNumberValidator : public QValidator {
public:
    TNumberValidator(double minimum, double maximum, int decimals, int maxChars,
                     QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;

    double minimum() const { return m_min; }
    double maximum() const { return m_max; }

private:
    double m_min;
    double m_max;
    int m_decimals;
    int m_maxChars;
};

// A single-line edit of a number: its display format, decimals, range and the value an empty
// edit stands for. Typing is checked by a TNumberValidator (pasting too); the text is
// rewritten in the display format when the edit is left or posted. The range only limits what
// is typed: a value set by the program is shown as it is.
class TNumericEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TNumericEdit(QWidget* parent = nullptr);

    // Decimals: -1 takes them from the format (none without one). Range: min > max is no
    // limit. maxChars: 0 is no limit.
    void setup(const QString& displayFormat, int decimals, double minimum, double maximum,
               int maxChars);
    QString displayFormat() const { return m_format; }
    int decimals() const { return m_decimals; }
    double minimum() const { return m_validator->minimum(); }
    double maximum() const { return m_validator->maximum(); }

    // The number the text holds; the empty value for an empty text (or one that is no number).
    double value() const;
    std::optional<double> number() const;
    bool isEmpty() const { return text().trimmed().isEmpty(); }
    // Shows the value in the display format, rounded to the decimals.
    void setValue(double value);
    void setEmptyValue(double value) { m_emptyValue = value; }
    // Rewrites the typed text in the display format (an empty text stays empty).
    void post();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString m_format;
    int m_decimals = -1;
    double m_emptyValue = 0;
    TNumberValidator* m_validator = nullptr;
};
