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
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    if (valid) *valid = !decoder.hasError();
    return text;
}

}  // namespace

QString TextTableReader::decode(const QByteArray& bytes) {
    if (startsWith(bytes, "\xEF\xBB\xBF", 3))
        return decodeWith(QStringConverter::Utf8, bytes.mid(3), nullptr);
    if (startsWith(bytes, "\xFF\xFE", 2))
        return decodeWith(QStringConverter::Utf16LE, bytes.mid(2), nullptr);
    if (startsWith(bytes, "\xFE\xFF", 2))
        return decodeWith(QStringConverter::Utf16BE, bytes.mid(2), nullptr);
    bool valid = false;
    const QString text = decodeWith(QStringConverter::Utf8, bytes, &valid);
    return valid ? text : Cp1253::decode(bytes);
}

QStringList TextTableReader::splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n') continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) lines << text.mid(start);
    return lines;
}

QStringList TextTableReader::splitCells(const QString& line) {
    if (line.isEmpty()) return {};
    return line.split(u'\t', Qt::KeepEmptyParts);
}

bool TextTableReader::isCaptionLine(const QStringList& cells, const QString& firstCaption) {
    return !cells.isEmpty() && cells.first() == firstCaption;
}

bool TextTableReader::readFile(const QString& path) {
    m_lines.clear();
    m_rows.clear();
    QFile file(path);
    if (!file.exists()) {
        m_error = FormatText(QStringLiteral("The file %s does not exist"), {path});
        return false;
    }
    if (file.size() > m_maxBytes) {
        m_error = FormatText(QStringLiteral("The file %s is larger than %d bytes"),
                             {path, Value(qint64(m_maxBytes))});
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = FormatText(QStringLiteral("Cannot read %s: %s"), {path, file.errorString()});
        return false;
    }
    // Not read(m_maxBytes): that would allocate the whole cap up front.
    const QByteArray bytes = file.read(file.size());
    take(decode(bytes));
    return true;
}

bool TextTableReader::readText(const QString& text) {
    m_lines.clear();
    m_rows.clear();
    if (text.size() > m_maxBytes) {
        m_error = FormatText(QStringLiteral("The text is longer than %d characters"),
                             {Value(qint64(m_maxBytes))});
        return false;
    }
    take(text);
    return true;
}

void TextTableReader::take(const QString& text) {
    m_error.clear();
    m_lines = splitLines(text);
    m_rows.reserve(m_lines.size());
    for (const QString& line : m_lines) m_rows << splitCells(line);
}
