#include "LangFile.h"

#include <QStringDecoder>

#include "Cp1253.h"
#include "SafeFile.h"

TLangFile* gLangIni = nullptr;

namespace {

QString folded(const QString& name) {
    return name.trimmed().toCaseFolded();
}

// The file as text: by its byte-order mark when it has one (UTF-8, UTF-16, UTF-32; the mark
// is dropped); else UTF-8 when it is valid UTF-8, else the Greek Windows code page that
// translations made with Windows tools are saved in.
QString decodeText(const QByteArray& data) {
    if (const auto marked = QStringConverter::encodingForData(data)) {
        QStringDecoder decoder(*marked);
        return decoder(data);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(data);
    return utf8.hasError() ? Cp1253::decode(data) : text;
}

}  // namespace

TLangFile::TLangFile(const QString& fileName) : m_fileName(fileName) {
    // A missing, unreadable or oversized file leaves the built-in texts.
    QByteArray data;
    if (ReadWholeFile(fileName, MaxFileSize, data, nullptr)) LoadFromData(data);
}

QString TLangFile::entryKey(const QString& section, const QString& key) {
    return folded(section) + u'\n' + folded(key);  // no name holds a line break
}

void TLangFile::LoadFromData(const QByteArray& data) {
    const QString text = decodeText(data);
    std::lock_guard guard(m_lock);
    m_sections.clear();
    m_entries.clear();
    QString section;  // folded
    bool inSection = false;
    const auto takeLine = [&](QStringView line) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';')) return;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = folded(line.mid(1, line.size() - 2).toString());
            inSection = true;
            m_sections.insert(section);
            return;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inSection || eq < 0) return;
        const QString key = folded(line.left(eq).toString());
        if (key.isEmpty()) return;
        const QString entry = entryKey(section, key);
        if (!m_entries.contains(entry))
            m_entries.insert(entry, line.mid(eq + 1).trimmed().toString());
    };
    // Lines end in CR LF, LF or a lone CR; the empty line between CR and LF is skipped.
    const QStringView all(text);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= all.size(); ++i) {
        if (i < all.size() && all[i] != u'\r' && all[i] != u'\n') continue;
        takeLine(all.mid(start, i - start));
        start = i + 1;
    }
}

QString TLangFile::ReadString(const QString& section, const QString& key,
                              const QString& def) const {
    std::lock_guard guard(m_lock);
    const auto v = m_entries.constFind(entryKey(section, key));
    return v == m_entries.cend() ? def : *v;
}

bool TLangFile::SectionExists(const QString& section) const {
    std::lock_guard guard(m_lock);
    return m_sections.contains(folded(section));
}

void TLangFile::WriteString(const QString& section, const QString& key, const QString& value) {
    std::lock_guard guard(m_lock);
    m_sections.insert(folded(section));
    m_entries.insert(entryKey(section, key), value);
}
