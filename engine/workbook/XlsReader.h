#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "CellTable.h"
#include "Value.h"

// Reads the active sheet of a workbook file in the BIFF5 or BIFF8 format (.xls, Excel 95 to
// 2003). The active sheet is the one the WINDOW1 record of the workbook names; the first sheet
// when the file does not say. Cells come back as numbers, texts or null; Booleans as the
// numbers 1 and 0, error cells as their text ("#N/A"), formula cells as their last computed
// value (an empty text too), numbers a date format shows as their dates' texts. A position
// written more than once holds the last cell written there.
class XlsReader {
public:
    // An import workbook is a table's records: a PLU table of 65,535 records exported with
    // all its columns takes about 16 MB. The reader holds the file (or its workbook stream
    // when the stream lies in pieces) and 16 bytes for each cell that exists, a shared text
    // once: a file at the cap is read in well under a second and 256 MB.
    static constexpr qint64 DefaultMaxBytes = 32 * 1024 * 1024;

    explicit XlsReader(qint64 maxBytes = DefaultMaxBytes) : m_maxBytes(maxBytes) {}

    // False with errorString() when the file is missing, too large, not a workbook, damaged
    // or holds no sheet.
    bool open(const QString& path);
    QString errorString() const { return m_error; }

    // The sheet's used range, counted from row 0 and column 0: up to the last row and column
    // that hold a cell (an empty text counts, a DIMENSIONS record does not).
    int rowCount() const { return m_rowCount; }
    int columnCount() const { return m_columnCount; }
    // Null outside the used range and for empty cells.
    Value cell(int row, int column) const;
    // The cell's value as text by valueText().
    QString cellText(int row, int column) const { return valueText(cell(row, column)); }
    // The texts of columns 0 to columnCount() - 1 of a row, also of a row past the used range.
    QStringList rowTexts(int row) const;

    QString sheetName() const { return m_sheetName; }
    // Counted among the worksheets: chart and macro sheets are left out.
    int activeSheet() const { return m_activeSheet; }
    int sheetCount() const { return m_sheetCount; }
    // 5 or 8.
    int biffVersion() const { return m_biffVersion; }

    // Empty for null; whole numbers without decimals, other numbers in the shortest form
    // that reads back exactly, '.' as decimal separator; texts as they are.
    static QString valueText(const Value& value);

private:
    bool fail(const QString& text);
    bool readWorkbook(const QString& path);

    qint64 m_maxBytes;
    QString m_error;
    CellTable m_cells;
    int m_rowCount = 0;
    int m_columnCount = 0;
    QString m_sheetName;
    int m_activeSheet = 0;
    int m_sheetCount = 0;
    int m_biffVersion = 0;
};
