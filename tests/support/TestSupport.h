#pragma once

#include <QByteArray>
#include <QString>

// Small helpers the engine and UI tests share.
namespace testsupport {

// A test's wait for something that must come (a reply, a signal, a program's end) gives up
// only after HangGuardMs: a guard against a hang, never a measure. It is more than ten times
// the slowest such wait seen with the machine kept busy by twice as many busy loops as it
// has cores. What a test shows must not be waited for (a late reply, a long pause, a connect
// that never ends) takes NeverMs, far past the guard, so that waiting for it fails the guard.
inline constexpr int HangGuardMs = 120000;
inline constexpr int NeverMs = 10 * HangGuardMs;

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

// Memory rules are measured in a process of their own, never after other tests: true in a
// fresh copy of the test program started to run only the calling test (which then does its
// work and measures); otherwise starts that copy, fails the calling test with the copy's
// output when the copy fails, and returns false.
bool InFreshProcess();
// The peak resident size of this process so far, in KiB (since its last exec).
long PeakResidentKb();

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
