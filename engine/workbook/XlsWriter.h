#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "Value.h"

// Writes a workbook in the BIFF8 format (.xls, Excel 97 and later) with one sheet: one
// spreadsheet row per list of values, cells of text, numbers and Booleans; null values and
// empty texts leave their cell empty.
class XlsWriter {
public:
    using Rows = QList<QList<Value>>;

    static constexpr int MaxRows = 65536;
    static constexpr int MaxColumns = 256;
    static constexpr int MaxTextLength = 32767;

    // The whole file. False with a message when the rows do not fit a sheet.
    static bool build(const Rows& rows, QByteArray& file, QString& error,
                      const QString& sheetName = QStringLiteral("Sheet1"));
    // Saves the file safely (SafeFile.h): a failed write leaves an existing file as it was,
    // and a read-only one is refused. False with "Cannot write <path>: <reason>".
    static bool writeFile(const QString& path, const Rows& rows, QString& error,
                          const QString& sheetName = QStringLiteral("Sheet1"));
    // The Workbook stream alone, padded to at least 4096 bytes.
    static bool workbookStream(const Rows& rows, QByteArray& stream, QString& error,
                               const QString& sheetName = QStringLiteral("Sheet1"));
};
