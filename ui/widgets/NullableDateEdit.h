#pragma once

#include <QDateEdit>

#include "Value.h"

// A date edit (date only) that can be empty: the empty state shows no text. Delete or
// Backspace with the whole text selected empties it; choosing or typing a date fills it.
class TNullableDateEdit : public QDateEdit {
    Q_OBJECT

public:
    explicit TNullableDateEdit(QWidget* parent = nullptr);

    bool isNull() const;
    void setNull();
    // The date at midnight, or null when empty.
    ::Value value() const;
    // A null value (or one that is no date) empties the edit.
    void setValue(const ::Value& value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
