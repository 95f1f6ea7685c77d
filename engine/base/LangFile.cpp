#include "LangFile.h"

#include <QStringDecoder>
#include <QStringList>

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

void TLangFile::LoadFromData(const QByteArray& data) {
    // Lines may end in CR LF, LF or a lone CR.
    QString text = decodeText(data);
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
            current = &m_sections[folded(line.mid(1, line.size() - 2))];
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!current || eq < 0) continue;
        const QString key = folded(line.left(eq));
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

void TLangFile::WriteString(const QString& section, const QString& key, const QString& value) {
    std::lock_guard guard(m_lock);
    m_sections[folded(section)][folded(key)] = value;
}
