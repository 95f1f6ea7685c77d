#pragma once

#include <QString>
#include <QStringList>

// The cells of a workbook's first sheet as an independent reader (python3-xlrd) sees them, one
// line per row as tests/fixtures/xls/read_with_xlrd.py writes them ("t:text", "n:1.0", "b:1",
// "e:"). *available is false (and the list empty) when python3 or its xlrd is missing.
QStringList ReadWithXlrd(const QString& file, bool* available);
