/*
 * A date edit whose minimum day stands for the empty state, shown as a blank special text; value()
 * and setValue() translate between that day and a null Value.
 */
#include "NullableDateEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

// The day that stands for "no date": the edit's minimum, shown as the blank special text.
const QDate NullDate(1900, 1, 1);

}  // namespace

TNullableDateEdit::TNullableDateEdit(QWidget* parent) : QDateEdit(parent) {
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
    setMinimumDate(NullDate);
    setSpecialValueText(QStringLiteral(" "));
    setNull();
}

bool TNullableDateEdit::isNull() const {
    return date() == minimumDate();
}

void TNullableDateEdit::setNull() {
    setDate(minimumDate());
}

::Value TNullableDateEdit::value() const {
    if (isNull()) return {};
    return ::Value(QDateTime(date(), QTime(0, 0)));
}

void TNullableDateEdit::setValue(const ::Value& value) {
    bool ok = false;
    const QDate d = value.isNull() ? QDate() : value.toDateTime(&ok).date();
    // A date at or before the minimum would read back as empty, so it empties the edit instead.
    if (!ok || !d.isValid() || d <= minimumDate()) {
        setNull();
        return;
    }
    setDate(d);
}

void TNullableDateEdit::keyPressEvent(QKeyEvent* event) {
    const bool erase = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    // Erasing a fully selected or already empty text empties the edit instead of removing
    // characters.
    if (erase && (lineEdit()->selectedText() == lineEdit()->text() || isNull())) {
        setNull();
        return;
    }
    QDateEdit::keyPressEvent(event);
}
