#pragma once

#include <QString>

// A display format of numbers as the forms give them: up to three sections "positive;negative;
// zero" of '0' (a digit always shown), '#' (a digit shown when needed), '.' (the decimal point,
// the decimals being the placeholders after it), ',' anywhere before the point (thousands
// separators) and other characters copied as they are. "0.00;-0.00", ",0.00;-,0.00",
// "000000000", "0". A negative number takes the second section with its magnitude, or the first
// with a minus sign; zero takes the third when there is one. An empty format writes the
// shortest text that reads back exactly.
QString FormatNumber(const QString& format, double value);
// The decimals a format shows (-1 for an empty format: as many as needed).
int FormatDecimals(const QString& format);
