#include "IniFile.h"

#include <algorithm>
#include <new>

#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include "Cp1253.h"
#include "SafeFile.h"

namespace {

const QByteArray Bom("\xEF\xBB\xBF");

// One line of the file: its bytes and line end ("\n", "\r\n", or none for a last line without
// one) as they are, so that lines nobody changes are written back byte for byte, and its text.
struct IniLine {
    QByteArray bytes;
    QByteArray end;
    QString text;
};

// The file as lines, with what is needed to write it back the same way.
struct IniText {
    QList<IniLine> lines;
    bool bom = false;
    QByteArray eol = "\n";  // ends the lines we add: the file's first line end
};

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A line as text: UTF-8 when it is valid UTF-8, else the Greek Windows code page that a
// settings file edited on Windows would be in.
QString lineText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? Cp1253::decode(bytes) : text;
}

// "[name]" -> name; false when the line is no heading.
bool headingName(const QString& line, QString& name) {
    const QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
        return false;
    name = t.mid(1, t.size() - 2).trimmed();
    return true;
}

// "key=value" -> key and value, trimmed; false for comments and lines without '='.
bool entryParts(const QString& line, QString& key, QString& value) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) return false;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0) return false;
    key = t.left(eq).trimmed();
    value = t.mid(eq + 1).trimmed();
    return !key.isEmpty();
}

// A value written in matching single or double quotes reads without them, as the Windows INI
// service the settings file comes from reads it.
QString unquoted(const QString& value) {
    const bool quoted = value.size() >= 2 && value.front() == value.back() &&
                        (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''));
    return quoted ? value.mid(1, value.size() - 2) : value;
}

// The file as lines; a missing file is an empty one. False with the reason in *cause when
// it cannot be read. One open: a rename by a writer at the same moment shows either the old
// or the new file, never none.
bool loadText(const QString& fileName, IniText& text, QString* cause = nullptr) {
    QByteArray data;
    if (!ReadWholeFile(fileName, TIniFile::MaxFileSize, data, cause))
        return !QFileInfo::exists(fileName);
    if (data.startsWith(Bom)) {
        text.bom = true;
        data.remove(0, Bom.size());
    }
    // Lines end in LF, CR LF or a lone CR, as in the other files the program reads.
    qsizetype from = 0;
    while (from < data.size()) {
        qsizetype stop = from;
        while (stop < data.size() && data.at(stop) != '\n' && data.at(stop) != '\r') ++stop;
        qsizetype next = stop;
        if (next < data.size() && data.at(next) == '\r') ++next;
        if (next < data.size() && data.at(next) == '\n') ++next;
        IniLine line{data.mid(from, stop - from), data.mid(stop, next - stop), QString()};
        line.text = lineText(line.bytes);
        if (text.lines.isEmpty() && !line.end.isEmpty()) text.eol = line.end;
        text.lines.append(line);
        from = next;
    }
    return true;
}

// Index of the section's heading line, -1 when missing.
qsizetype findSection(const IniText& text, const QString& section) {
    QString name;
    for (qsizetype i = 0; i < text.lines.size(); ++i)
        if (headingName(text.lines.at(i).text, name) && sameName(name, section)) return i;
    return -1;
}

// One past the section's last line (the next heading or the end).
qsizetype sectionEnd(const IniText& text, qsizetype heading) {
    QString name;
    qsizetype i = heading + 1;
    while (i < text.lines.size() && !headingName(text.lines.at(i).text, name)) ++i;
    return i;
}

// A line break inside a value would start a line of its own (a new key or section).
QString oneLine(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

IniLine newLine(const QString& text, const QByteArray& eol) {
    return {text.toUtf8(), eol, text};
}

void setEntry(IniText& text, const QString& section, const QString& key, const QString& value) {
    const QString line = oneLine(key) + QLatin1Char('=') + oneLine(value);
    const qsizetype heading = findSection(text, section);
    if (heading < 0) {
        text.lines.append(newLine(QLatin1Char('[') + section + QLatin1Char(']'), text.eol));
        text.lines.append(newLine(line, text.eol));
        return;
    }
    const qsizetype end = sectionEnd(text, heading);
    qsizetype lastEntry = heading;
    QString k, v;
    for (qsizetype i = heading + 1; i < end; ++i) {
        if (!entryParts(text.lines.at(i).text, k, v)) continue;
        if (sameName(k, key)) {
            text.lines[i] = newLine(line, text.lines.at(i).end);
            return;
        }
        lastEntry = i;
    }
    text.lines.insert(lastEntry + 1, newLine(line, text.eol));
}

QByteArray fileBytes(const IniText& text) {
    QByteArray data = text.bom ? Bom : QByteArray();
    // Only a last line can lack its end; one more line may follow it now.
    for (const IniLine& line : text.lines)
        data += line.bytes + (line.end.isEmpty() ? text.eol : line.end);
    return data;
}

}  // namespace

TIniFile::TIniFile(QString fileName) : m_fileName(std::move(fileName)) {}

TIniFile::Entries TIniFile::ReadSection(const QString& section) const {
    std::lock_guard guard(m_lock);
    IniText text;
    Entries entries;
    if (!loadText(m_fileName, text)) return entries;
    const qsizetype heading = findSection(text, section);
    if (heading < 0) return entries;
    const qsizetype end = sectionEnd(text, heading);
    QString key, value;
    // Names seen so far, case-folded as sameName compares them: one look-up per line keeps a
    // large file linear.
    QSet<QString> seen;
    for (qsizetype i = heading + 1; i < end; ++i) {
        if (!entryParts(text.lines.at(i).text, key, value)) continue;
        const QString folded = key.toCaseFolded();
        if (seen.contains(folded)) continue;
        seen.insert(folded);
        entries.append({key, unquoted(value)});
    }
    return entries;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    for (const auto& [k, v] : ReadSection(section))
        if (sameName(k, key)) return v;
    return def;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    int value = 0;
    return ParseIniInteger(ReadString(section, key, QString()), value) ? value : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::WriteStrings(const QString& section, const Entries& entries, QString* error) {
    std::lock_guard guard(m_lock);
    QString cause;
    bool ok = false;
    try {
        IniText text;
        ok = loadText(m_fileName, text, &cause);
        if (ok) {
            for (const auto& [key, value] : entries) setEntry(text, section, key, value);
            ok = SaveFileSafely(m_fileName, fileBytes(text), nullptr, &cause);
        }
    } catch (const std::bad_alloc&) {
        cause = QStringLiteral("Not enough memory");
    }
    if (!ok && error) *error = QStringLiteral("Unable to write to %1: %2").arg(m_fileName, cause);
    return ok;
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value,
                           QString* error) {
    return WriteStrings(section, {{key, value}}, error);
}

bool ParseIniInteger(const QString& text, int& out) {
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.at(0) == QLatin1Char('-');
        t.remove(0, 1);
    }
    const bool hex = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    if (hex) t.remove(0, 2);
    if (t.isEmpty()) return false;
    // Digits only: no blanks, signs or prefixes after the ones handled above.
    for (QChar c : t)
        if (!(hex ? c.isDigit() || QStringLiteral("abcdefABCDEF").contains(c) : c.isDigit()) ||
            c.unicode() > 127)
            return false;
    bool ok = false;
    const qlonglong magnitude = t.toLongLong(&ok, hex ? 16 : 10);
    if (!ok) return false;
    const qlonglong limit = hex ? 0xFFFFFFFFLL : 0x7FFFFFFFLL + (negative ? 1 : 0);
    if (magnitude > limit) return false;
    const qlonglong value = negative ? -magnitude : magnitude;
    if (value < -0x80000000LL) return false;
    out = int(qint32(quint32(value)));
    return true;
}
