/*
 * Turns spreadsheet serial numbers into date and time texts, and decides from a number format
 * whether a serial is shown as a date at all. builtInForm and codeForm pick a DateForm; text
 * splits the serial into whole days and the day's fraction and passes them to dateText and
 * timeText.
 */
#include "SerialDate.h"

#include <cmath>

#include <QDate>

namespace SerialDate {

namespace {

// Calendar days: day 61 on of the 1900 system, and every day of the 1904 one, follow the
// Gregorian calendar; the 1900 system's first days keep the 1900-02-29 every spreadsheet shows.
QString dateText(qint64 day, bool system1904) {
    // In the 1900 system, days 1 to 59 count from 1899-12-31, so day 1 is 1900-01-01. Day 60 is
    // the non-Gregorian 1900-02-29. Later days count from 1899-12-30 to step over it, so day 61 is
    // 1900-03-01. In the 1904 system, day 1 is 1904-01-02.
    day = qMax<qint64>(day, 1);
    if (!system1904 && day == 60) return QStringLiteral("1900-02-29");
    QDate date;
    if (system1904)
        date = QDate(1904, 1, 1).addDays(day);
    else
        date = (day < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30)).addDays(day);
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

QString timeText(double dayFraction) {
    // Rounds to whole seconds, so a fraction of 0.5 gives 43200 seconds, which is 12:00:00.
    const long seconds = std::lround(86400.0 * dayFraction);
    return QString::asprintf("%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

}  // namespace

DateForm builtInForm(int formatIndex) {
    if (formatIndex >= 14 && formatIndex <= 17) return DateForm::Date;
    if ((formatIndex >= 18 && formatIndex <= 21) || (formatIndex >= 45 && formatIndex <= 47))
        return DateForm::Time;
    return formatIndex == 22 ? DateForm::DateTime : DateForm::None;
}

DateForm codeForm(QStringView code) {
    bool y = false, m = false, d = false, h = false, s = false;
    for (QChar c : code) {
        switch (c.unicode()) {
            case 'Y':
            case 'y':
                y = true;
                break;
            case 'M':
            case 'm':
                m = true;
                break;
            case 'D':
            case 'd':
                d = true;
                break;
            case 'H':
            case 'h':
                h = true;
                break;
            case 'S':
            case 's':
                s = true;
                break;
            default:
                break;
        }
    }
    // DateTime is tested first because a date-and-time code also holds the Date letters:
    // "dd/mm/yyyy hh:mm" is DateTime, "mm:ss" is Time.
    if (y && m && d && h) return DateForm::DateTime;
    if ((y && m) || (m && d)) return DateForm::Date;
    return (h && m) || (m && s) ? DateForm::Time : DateForm::None;
}

QString text(double serial, DateForm form, bool system1904) {
    // Both comparisons are false for NaN, and the bounds keep the day inside the 32-bit count
    // before it is converted to qint64.
    if (!(serial >= -2147483648.0 && serial < 2147483648.0)) return {};  // NaN too
    // floor keeps the fraction in [0, 1) for negative serials too. For -0.25 the day is -1 and the
    // time is 18:00:00, and the day is then raised to day 1.
    const double day = std::floor(serial);
    switch (form) {
        case DateForm::Date:
            return dateText(qint64(day), system1904);
        case DateForm::DateTime:
            return dateText(qint64(day), system1904) + QLatin1Char(' ') + timeText(serial - day);
        case DateForm::Time:
            return timeText(serial - day);
        default:
            return {};
    }
}

}  // namespace SerialDate
