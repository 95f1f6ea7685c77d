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
    static constexpr qint64 DefaultMaxBytes = 32 * 1024 * 1024;

    explicit TextTableReader(qint64 maxBytes = DefaultMaxBytes) : m_maxBytes(maxBytes) {}

    // Reads and decodes the whole file (see decode). False with errorString() when the file
    // is missing, unreadable or larger than the cap.
    bool readFile(const QString& path);
    // Takes the text as it is. False when it is longer than the cap.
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
    void take(const QString& text);

    qint64 m_maxBytes;
    QStringList m_lines;
    QList<QStringList> m_rows;
    QString m_error;
};
