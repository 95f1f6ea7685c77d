/*
 * Holds a language file as a table of sections and keys in memory, with names trimmed and
 * case-folded both when stored and when looked up. The constructor reads the file once through
 * LoadFromData, which rebuilds the whole table. All access shares one lock, and WriteString
 * changes only memory.
 */
#include "LangFile.h"

#include <QFile>
#include <QStringList>

TLangFile* gLangIni = nullptr;

namespace {

QString folded(const QString& name) {
    return name.trimmed().toCaseFolded();
}

}  // namespace

TLangFile::TLangFile(const QString& fileName) : m_fileName(fileName) {
    QFile file(fileName);
    // A file over MaxFileSize, or one that cannot be opened, leaves the table empty, so every
    // look-up returns its default.
    if (file.size() > MaxFileSize || !file.open(QIODevice::ReadOnly)) return;
    LoadFromData(file.readAll());
}

void TLangFile::LoadFromData(const QByteArray& data) {
    QByteArray bytes = data;
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    // Lines may end in CR LF, LF or a lone CR.
    QString text = QString::fromUtf8(bytes);
    // CR LF is replaced before lone CRs are, else each CR LF would become two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    std::lock_guard guard(m_lock);
    m_sections.clear();
    Section* current = nullptr;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // "[ Main ]" is stored as "main"; an entry line before any heading has no section and
            // is dropped below.
            current = &m_sections[folded(line.mid(1, line.size() - 2))];
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!current || eq < 0) continue;
        const QString key = folded(line.left(eq));
        // The first of duplicate keys wins; the value is everything after the first '=', trimmed,
        // so "a = b=c" stores "b=c" under "a".
        if (!key.isEmpty() && !current->contains(key))
            current->insert(key, line.mid(eq + 1).trimmed());
    }
}

QString TLangFile::ReadString(const QString& section, const QString& key,
                              const QString& def) const {
    std::lock_guard guard(m_lock);
    const auto s = m_sections.constFind(folded(section));
    if (s == m_sections.cend()) return def;
    const auto v = s->constFind(folded(key));
    return v == s->cend() ? def : *v;
}

bool TLangFile::SectionExists(const QString& section) const {
    std::lock_guard guard(m_lock);
    return m_sections.contains(folded(section));
}

bool TLangFile::ValueExists(const QString& section, const QString& key) const {
    std::lock_guard guard(m_lock);
    const auto s = m_sections.constFind(folded(section));
    return s != m_sections.cend() && s->contains(folded(key));
}

void TLangFile::WriteString(const QString& section, const QString& key, const QString& value) {
    std::lock_guard guard(m_lock);
    m_sections[folded(section)][folded(key)] = value;
}
