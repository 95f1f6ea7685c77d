#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Reads tab-separated text, one record a line: from a file or from a text handed over
// directly (a clipboard paste). Lines end in CR, LF or CR LF; cells are split at tabs and
// empty cells are kept, also the empty last cell of a line that ends in a tab.
class TextTableReader {
public:
    // An import text is a table's records: 65,536 records of a PLU table's columns come to
    // under 8 MB of UTF-8, or twice that in UTF-16. Held as lines and cells, a text takes
    // several times its size, so the cap keeps the largest one read well under a second.
    static constexpr qint64 DefaultMaxBytes = 16 * 1024 * 1024;
    // The table a text may hold, so that memory stays proportional to the text: a sheet's
    // rows and a caption line, a sheet's columns, and cells enough for both but not their
    // product.
    static constexpr qsizetype MaxLines = 65536 + 1;
    static constexpr qsizetype MaxCellsPerLine = 256;
    static constexpr qsizetype MaxCells = 1024 * 1024;

    explicit TextTableReader(qint64 maxBytes = DefaultMaxBytes) : m_maxBytes(maxBytes) {}

    // Reads and decodes the whole file (see decode). False with errorString() when the file
    // is missing, unreadable or larger than the cap, or holds more lines or cells than the
    // caps above.
    bool readFile(const QString& path);
    // Takes the text as it is. False when it is longer than the cap or holds more lines or
    // cells than the caps above.
    bool readText(const QString& text);

    // The lines as read (an error message quotes them) and their cells, index for index.
    // An empty line has no cells.
    const QStringList& lines() const { return m_lines; }
    const QList<QStringList>& rows() const { return m_rows; }
    QString errorString() const { return m_error; }

    // A byte-order mark decides (UTF-8, UTF-16 LE or BE); without one, valid UTF-8 is read as
    // UTF-8 and anything else as code page 1253.
    static QString decode(const QByteArray& bytes);
    // A final line break does not start another line.
    static QStringList splitLines(const QString& text);
    static QStringList splitCells(const QString& line);
    // A caption line repeats the first column's caption in its first cell.
    static bool isCaptionLine(const QStringList& cells, const QString& firstCaption);

private:
    // Why the text holds more lines or cells than the caps allow; empty when it does not.
    static QString checkSize(const QString& text);
    bool take(QString text);

    qint64 m_maxBytes;
    QStringList m_lines;
    QList<QStringList> m_rows;
    QString m_error;
};
