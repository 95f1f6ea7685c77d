#pragma once

#include <QString>
#include <QStringView>

// Spreadsheets keep dates and times as numbers (days since the start of their date system, the
// time as the day's fraction) and show them as dates through the cell's number format. The
// workbook reader gives such cells as the texts "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" and
// "HH:MM:SS", the texts libfreexl gave for them.
enum class DateForm : quint8 { None, Date, DateTime, Time };

namespace SerialDate {

// The form of the built-in number formats 14 to 22 and 45 to 47; None for the others.
DateForm builtInForm(int formatIndex);
// The form of a custom number format code, judged by the letters it holds as libfreexl
// judges it: y, m, d and h make a date and time; y and m, or m and d, a date; h and m, or m
// and s, a time.
DateForm codeForm(QStringView code);
// The text of a serial in the 1900 date system (day 1 is 1900-01-01, day 60 the 1900-02-29
// spreadsheets show) or the 1904 one (day 1 is 1904-01-02); days before day 1 read as day 1,
// seconds are rounded. Null for a serial beyond the 32-bit day counts, which no date shows.
QString text(double serial, DateForm form, bool system1904);

}  // namespace SerialDate
