#pragma once

#include <mutex>

#include <QByteArray>
#include <QHash>
#include <QString>

// The language file, read once into memory. Section and key names are compared without
// regard to case. Writes change only the memory copy: the file is never written.
//
// Format: UTF-8 (a byte-order mark is skipped; a UTF-16 mark or bytes that are not UTF-8 are
// read as such, or as the Greek Windows code page); lines trimmed; empty lines and lines starting
// with ';' ignored; "[name]" opens a section; "key=value" inside a section is an entry (first
// of duplicates wins); lines before the first section are ignored.
class TLangFile {
public:
    TLangFile() = default;
    // A missing or unreadable file gives an empty set of keys.
    explicit TLangFile(const QString& fileName);

    void LoadFromData(const QByteArray& data);
    QString FileName() const { return m_fileName; }

    // A key present with an empty value gives the empty text, not def.
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    bool SectionExists(const QString& section) const;
    void WriteString(const QString& section, const QString& key, const QString& value);

    // A translation of every text the program shows is a few hundred lines, tens of
    // kilobytes; a file larger than this is not a language file, and reading one this size
    // stays well under a second.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

private:
    using Section = QHash<QString, QString>;

    mutable std::mutex m_lock;
    QString m_fileName;
    QHash<QString, Section> m_sections;
};

// The language data of the running program, made and freed by TGlobal.
extern TLangFile* gLangIni;
