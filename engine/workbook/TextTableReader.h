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
    // under 8 MB of UTF-8, or twice that in UTF-16. The reader keeps the text once, in UTF-16,
    // and where each line lies; a line's cells are split when they are asked for. So a text
    // at the cap takes its bytes and twice their size while it is decoded, then the text.
    static constexpr qint64 DefaultMaxBytes = 16 * 1024 * 1024;
    // The table a text may hold: a sheet's rows and a caption line, a sheet's columns, and
    // cells enough for both but not their product.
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

    qsizetype lineCount() const { return m_lines.size(); }
    // A line as read (an error message quotes it) and its cells. An empty line has no cells.
    QString line(qsizetype index) const;
    QStringList cells(qsizetype index) const { return splitCells(line(index)); }
    QString errorString() const { return m_error; }

    // A byte-order mark decides (UTF-8, UTF-16 LE or BE); without one, valid UTF-8 is read as
    // UTF-8 and anything else as code page 1253.
    static QString decode(const QByteArray& bytes);
    static QStringList splitCells(const QString& line);
    // A caption line repeats the first column's caption in its first cell.
    static bool isCaptionLine(const QStringList& cells, const QString& firstCaption);

private:
    struct LineSpan {
        qsizetype start;
        qsizetype length;
    };
    // Why the text holds more lines or cells than the caps allow; empty when it does not.
    static QString checkSize(const QString& text);
    bool take(QString text);
    void clear();

    qint64 m_maxBytes;
    QString m_text;
    QList<LineSpan> m_lines;
    QString m_error;
};
