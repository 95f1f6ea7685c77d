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
// "01 A5 ff" -> bytes; blanks are ignored.
QByteArray hex(const char* text);

}  // namespace testsupport
