#pragma once

#include <QByteArray>
#include <QString>

// Small helpers the engine and UI tests share.
namespace testsupport {

// Sets an environment variable for the lifetime of the object and restores it after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray m_name;
    QByteArray m_old;
    bool m_hadOld;
};

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);
// Sets a file's (or folder's) times back by the given seconds.
void ageBy(const QString& path, qint64 seconds);
// "01 A5 ff" -> bytes; blanks are ignored.
QByteArray hex(const char* text);

// A record of zero bytes that a test fills field by field at the layout's offsets.
class Rec {
public:
    explicit Rec(int length) : m_bytes(length, '\0') {}
    Rec& at(int offset, const char* hexBytes) { return put(offset, hex(hexBytes)); }
    Rec& text(int offset, const char* latin1) { return put(offset, QByteArray(latin1)); }
    QByteArray bytes() const { return m_bytes; }

private:
    Rec& put(int offset, const QByteArray& b) {
        m_bytes.replace(offset, b.size(), b);
        return *this;
    }
    QByteArray m_bytes;
};

}  // namespace testsupport
