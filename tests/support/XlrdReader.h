#pragma once

#include <QString>
#include <QStringList>

// The cells of a workbook's first sheet as an independent reader (python3-xlrd) sees them, one
// line per row as tests/fixtures/xls/read_with_xlrd.py writes them ("t:text", "n:1.0", "b:1",
// "e:"). *available is false (and the list empty) when python3 or its xlrd is missing.
QStringList ReadWithXlrd(const QString& file, bool* available);

// The cells that hold something on a sheet (counted among the worksheets from 0), one line
// each: row, column and the cell as above ("x:42" an error cell), separated by tabs. When
// xlrd refuses the file, *refusal says why and the list is empty.
QStringList ReadCellsWithXlrd(const QString& file, int sheet, bool* available, QString* refusal);
