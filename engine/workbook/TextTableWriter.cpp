/*
 * Turns rows into UTF-8 tab-separated bytes with a byte-order mark and CR LF line ends, and saves
 * them through SaveFileSafely.
 */
#include "TextTableWriter.h"

#include "SafeFile.h"

namespace {

QString CellText(QString text) {
    for (QChar& c : text)
        if (c == u'\t' || c == u'\r' || c == u'\n') c = u' ';
    return text;
}

}  // namespace

QByteArray TextTableWriter::encode(const QList<QStringList>& rows) {
    QString text;
    for (const QStringList& row : rows) {
        QStringList cells;
        for (const QString& cell : row) cells << CellText(cell);
        text += cells.join(u'\t') + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

bool TextTableWriter::writeFile(const QString& path, const QList<QStringList>& rows,
                                QString* error) {
    return SaveFileSafely(path, encode(rows), error);
}
