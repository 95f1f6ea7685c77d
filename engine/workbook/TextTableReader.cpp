/*
 * Loads tab-separated text as one UTF-16 string plus the start and length of each line. decode
 * picks the encoding; readFile and readText clear the old contents and hand the text to take. take
 * runs checkSize over every line before it records any span. Cells are split only when cells()
 * asks for a line.
 */
#include "TextTableReader.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "Cp1253.h"
#include "uUtils.h"

namespace {

bool startsWith(const QByteArray& bytes, const char* mark, int length) {
    return bytes.size() >= length && memcmp(bytes.constData(), mark, size_t(length)) == 0;
}

QString decodeWith(QStringConverter::Encoding encoding, const QByteArray& bytes, bool* valid) {
    // Stateless: each call decodes the whole buffer on its own, and hasError reports any invalid
    // sequence in it.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    if (valid) *valid = !decoder.hasError();
    return text;
}

// Calls take(start, length) for each line of text until take returns false. Lines end in
// CR, LF or CR LF; a final line break does not start another line.
template <class Take>
void eachLine(const QString& text, Take take) {
    qsizetype start = 0;
    const qsizetype n = text.size();
    const QChar* s = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        // For "a\r\nb", take(0, 1) is called at the CR, the LF is skipped, start becomes 3, and
        // the last line is take(3, 1). For "a\n", start ends equal to n, so no empty last line is
        // added.
        if (s[i] != u'\r' && s[i] != u'\n') continue;
        if (!take(start, i - start)) return;
        if (s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) take(start, n - start);
}

}  // namespace

QString TextTableReader::decode(const QByteArray& bytes) {
    // The mark's bytes are cut off before decoding, so the first cell compares equal to a caption
    // in isCaptionLine.
    if (startsWith(bytes, "\xEF\xBB\xBF", 3))
        return decodeWith(QStringConverter::Utf8, bytes.mid(3), nullptr);
    if (startsWith(bytes, "\xFF\xFE", 2))
        return decodeWith(QStringConverter::Utf16LE, bytes.mid(2), nullptr);
    if (startsWith(bytes, "\xFE\xFF", 2))
        return decodeWith(QStringConverter::Utf16BE, bytes.mid(2), nullptr);
    {
        // Only text that decodes as UTF-8 without error stays UTF-8; ASCII passes this test, so
        // only bytes that are invalid as UTF-8 reach code page 1253.
        bool valid = false;
        QString text = decodeWith(QStringConverter::Utf8, bytes, &valid);
        if (valid) return text;
    }  // freed before the second reading
    return Cp1253::decode(bytes);
}

QString TextTableReader::checkSize(const QString& text) {
    qsizetype lines = 0, cells = 0;
    QString error;
    eachLine(text, [&](qsizetype start, qsizetype length) {
        if (++lines > MaxLines) {
            error = FormatText(QStringLiteral("The text has more than %d lines"),
                               {Value(qint64(MaxLines))});
            return false;
        }
        // A line has its tab count plus one cells, so "a\t\tb" has 3. An empty line counts 0,
        // matching the empty list splitCells gives it.
        const qsizetype inLine =
            length > 0 ? QStringView(text).mid(start, length).count(u'\t') + 1 : 0;
        if (inLine > MaxCellsPerLine) {
            error = FormatText(QStringLiteral("Line %d has more than %d cells"),
                               {Value(qint64(lines)), Value(qint64(MaxCellsPerLine))});
            return false;
        }
        // The running total across lines, checked after each line.
        if ((cells += inLine) > MaxCells) {
            error = FormatText(QStringLiteral("The text has more than %d cells"),
                               {Value(qint64(MaxCells))});
            return false;
        }
        return true;
    });
    return error;
}

QStringList TextTableReader::splitCells(const QString& line) {
    // Without this, split would give one empty cell for an empty line.
    if (line.isEmpty()) return {};
    return line.split(u'\t', Qt::KeepEmptyParts);
}

bool TextTableReader::isCaptionLine(const QStringList& cells, const QString& firstCaption) {
    // An empty line is never a caption line.
    return !cells.isEmpty() && cells.first() == firstCaption;
}

QString TextTableReader::line(qsizetype index) const {
    const LineSpan& span = m_lines.at(index);
    return m_text.mid(span.start, span.length);
}

void TextTableReader::clear() {
    m_text.clear();
    m_lines.clear();
}

bool TextTableReader::readFile(const QString& path) {
    // Cleared first, so a failed read leaves no lines from an earlier read.
    clear();
    QFile file(path);
    if (!file.exists()) {
        m_error = FormatText(QStringLiteral("The file %s does not exist"), {path});
        return false;
    }
    // The size is checked before reading, so a file over the cap is never loaded.
    if (file.size() > m_maxBytes) {
        m_error = FormatText(QStringLiteral("The file %s is larger than %d bytes"),
                             {path, Value(qint64(m_maxBytes))});
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = FormatText(QStringLiteral("Cannot read %s: %s"), {path, file.errorString()});
        return false;
    }
    // Not read(m_maxBytes): that would allocate the whole cap up front. The bytes go before
    // the text is split.
    QString text = decode(file.read(file.size()));
    return take(std::move(text));
}

bool TextTableReader::readText(const QString& text) {
    clear();
    // Here the cap is compared with the count of UTF-16 units, not bytes.
    if (text.size() > m_maxBytes) {
        m_error = FormatText(QStringLiteral("The text is longer than %d characters"),
                             {Value(qint64(m_maxBytes))});
        return false;
    }
    return take(text);
}

bool TextTableReader::take(QString text) {
    // checkSize runs before any span is stored, so a rejected text leaves no lines; on success
    // m_error becomes empty.
    m_error = checkSize(text);
    if (!m_error.isEmpty()) return false;
    eachLine(text, [&](qsizetype start, qsizetype length) {
        m_lines.append({start, length});
        return true;
    });
    // The spans are offsets into this string, so it is kept as m_text after they are recorded.
    m_text = std::move(text);
    return true;
}
