#pragma once

#include <mutex>

#include <QByteArray>
#include <QHash>
#include <QSet>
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
    // kilobytes; a file larger than this is not a language file. One this size is read in
    // well under a second and a few tens of megabytes, whatever its lines.
    static constexpr qint64 MaxFileSize = 256 * 1024;

private:
    // Section and key, case-folded, as one key: a hash per section would cost a few
    // kilobytes for each of a file's sections however small.
    static QString entryKey(const QString& section, const QString& key);

    mutable std::mutex m_lock;
    QString m_fileName;
    QSet<QString> m_sections;
    QHash<QString, QString> m_entries;
};

// The language data of the running program, made and freed by TGlobal.
extern TLangFile* gLangIni;
