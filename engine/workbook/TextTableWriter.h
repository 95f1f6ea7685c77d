#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Writes tab-separated text as TextTableReader reads it back: UTF-8 with a byte-order mark,
// one record a line, each line ending in CR LF, cells joined by tabs. A tab or line break
// inside a cell would split the record, so it becomes a blank.
class TextTableWriter {
public:
    static QByteArray encode(const QList<QStringList>& rows);
    // Writes the file through a temporary file and a rename (an old file stays whole on a
    // failure). False with the reason in *error.
    static bool writeFile(const QString& path, const QList<QStringList>& rows, QString* error);
};
