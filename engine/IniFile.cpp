#include "IniFile.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace {

const QByteArray Bom("\xEF\xBB\xBF");

// The file as lines, with what is needed to write it back the same way.
struct IniText {
    QStringList lines;
    bool bom = false;
    QString eol = QStringLiteral("\n");
};

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// "[name]" -> name; empty when the line is no heading.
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

// Reads the whole file into data. A missing file gives empty data; false when the file
// exists but cannot be read or is too large. Plain system calls: one open, so a rename by a
// writer at the same moment shows either the old or the new file, never none.
bool readWhole(const QString& fileName, QByteArray& data) {
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= TIniFile::MaxFileSize;
    if (ok) data.resize(qsizetype(st.st_size));
    qsizetype done = 0;
    while (ok && done < data.size()) {
        const ssize_t n = ::read(fd, data.data() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    data.truncate(done);
    ::close(fd);
    return ok;
}

// The file as lines; a missing file is an empty one. False when it cannot be read.
bool loadText(const QString& fileName, IniText& text) {
    QByteArray data;
    if (!readWhole(fileName, data)) return false;
    if (data.startsWith(Bom)) {
        text.bom = true;
        data.remove(0, Bom.size());
    }
    if (data.contains("\r\n")) text.eol = QStringLiteral("\r\n");
    QString all = QString::fromUtf8(data);
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.lines = all.split(QLatin1Char('\n'));
    // A final line break leaves an empty last piece that is no line of the file.
    if (!text.lines.isEmpty() && text.lines.last().isEmpty()) text.lines.removeLast();
    return true;
}

// Index of the section's heading line, -1 when missing.
qsizetype findSection(const QStringList& lines, const QString& section) {
    QString name;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (headingName(lines.at(i), name) && sameName(name, section)) return i;
    return -1;
}

// One past the section's last line (the next heading or the end).
qsizetype sectionEnd(const QStringList& lines, qsizetype heading) {
    QString name;
    qsizetype i = heading + 1;
    while (i < lines.size() && !headingName(lines.at(i), name)) ++i;
    return i;
}

// A line break inside a value would start a line of its own (a new key or section).
QString oneLine(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

void setEntry(QStringList& lines, const QString& section, const QString& key,
              const QString& value) {
    const QString line = oneLine(key) + QLatin1Char('=') + oneLine(value);
    qsizetype heading = findSection(lines, section);
    if (heading < 0) {
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines.append(line);
        return;
    }
    const qsizetype end = sectionEnd(lines, heading);
    qsizetype lastEntry = heading;
    QString k, v;
    for (qsizetype i = heading + 1; i < end; ++i) {
        if (!entryParts(lines.at(i), k, v)) continue;
        if (sameName(k, key)) {
            lines[i] = line;
            return;
        }
        lastEntry = i;
    }
    lines.insert(lastEntry + 1, line);
}

// A file nobody may write is read-only for us too, even when running with privileges.
bool readOnlyFile(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.exists()) return false;
    const auto writeBits =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !info.isWritable() || !(info.permissions() & writeBits);
}

bool saveText(const QString& fileName, const IniText& text) {
    if (readOnlyFile(fileName)) return false;
    QByteArray data = text.bom ? Bom : QByteArray();
    for (const QString& line : text.lines) data += (line + text.eol).toUtf8();
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace

TIniFile::TIniFile(QString fileName) : m_fileName(std::move(fileName)) {}

TIniFile::Entries TIniFile::ReadSection(const QString& section) const {
    std::lock_guard guard(m_lock);
    IniText text;
    Entries entries;
    if (!loadText(m_fileName, text)) return entries;
    const qsizetype heading = findSection(text.lines, section);
    if (heading < 0) return entries;
    const qsizetype end = sectionEnd(text.lines, heading);
    QString key, value;
    for (qsizetype i = heading + 1; i < end; ++i) {
        if (!entryParts(text.lines.at(i), key, value)) continue;
        const bool seen = std::any_of(entries.cbegin(), entries.cend(),
                                      [&](const auto& e) { return sameName(e.first, key); });
        if (!seen) entries.append({key, value});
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
    IniText text;
    bool ok = loadText(m_fileName, text);
    if (ok) {
        for (const auto& [key, value] : entries) setEntry(text.lines, section, key, value);
        ok = saveText(m_fileName, text);
    }
    if (!ok && error) *error = QStringLiteral("Unable to write to %1").arg(m_fileName);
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
