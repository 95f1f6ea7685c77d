#pragma once

#include <mutex>

#include <QList>
#include <QPair>
#include <QString>

// A small INI file: "[section]" headings and "key=value" lines, names compared without
// regard to case. Every read looks at the file as it is now; every write re-reads it, changes
// only the lines it names (all other lines stay exactly as they are) and saves it at once
// with SaveFileSafely (SafeFile.h). Lines end in LF, CR LF or a lone CR. Safe to use from
// several threads.
class TIniFile {
public:
    using Entries = QList<QPair<QString, QString>>;

    explicit TIniFile(QString fileName);

    QString FileName() const { return m_fileName; }

    // The keys and values of one section as they are in the file (first of duplicates wins;
    // a value in matching quotes without them).
    Entries ReadSection(const QString& section) const;
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // Any non-zero number is true; missing or non-numeric gives def.
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    // Writes the keys in order in one save; false with "Unable to write to <file>: <reason>"
    // in *error when the file cannot be read back, is read-only or cannot be saved (a full
    // disk). The file is then left as it was, byte for byte.
    bool WriteStrings(const QString& section, const Entries& entries, QString* error = nullptr);
    bool WriteString(const QString& section, const QString& key, const QString& value,
                     QString* error = nullptr);

    // Files larger than this are not read: settings are a few hundred bytes, and a file held
    // as lines takes up to a few hundred bytes a line (13 MB for 64 KiB of line feeds).
    static constexpr qint64 MaxFileSize = 64 * 1024;

private:
    mutable std::mutex m_lock;
    QString m_fileName;
};

// Decimal, or hexadecimal after "0x"/"0X", with an optional sign and surrounding blanks;
// false for an empty, non-numeric or out-of-range text. Hexadecimal up to FFFFFFFF wraps
// to a 32-bit signed number.
bool ParseIniInteger(const QString& text, int& out);
