/*
 * Implements the shared test helpers: environment overrides undone by a destructor, file reading,
 * writing and ageing, hex parsing, and running one test in a fresh copy of the test program.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include "uUtils.h"

namespace testsupport {

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : m_name(name), m_old(qgetenv(name)), m_hadOld(qEnvironmentVariableIsSet(name)) {
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv() {
    if (m_hadOld)
        qputenv(m_name.constData(), m_old);
    else
        qunsetenv(m_name.constData());
}

void ageBy(const QString& path, qint64 seconds) {
    // Both the access and the modification time become now minus seconds, not the file's old time
    // minus seconds: ageBy(path, 3600) dates the file one hour before the call.
    // AT_SYMLINK_NOFOLLOW ages a link itself rather than its target.
    const timespec then{::time(nullptr) - seconds, 0};
    const timespec times[2] = {then, then};
    ASSERT_EQ(
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A short write counts as a failure, just as a failed open does.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

QByteArray hex(const char* text) {
    QByteArray compact(text);
    compact.replace(' ', "");
    return QByteArray::fromHex(compact);
}

bool InFreshProcess() {
    static const char* const Marker = "KELVOR_FRESH_PROCESS_TEST";
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const QString name =
        QString::fromLatin1(test->test_suite_name()) + u'.' + QLatin1String(test->name());
    // In the copy the marker variable equals this test's "Suite.Name", so the test goes on to do
    // its own work there.
    if (qEnvironmentVariable(Marker) == name) return true;
    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(Marker), name);
    copy.setProcessEnvironment(env);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--gtest_filter=") + name});
    // No bound of its own: the test's time-out covers the copy.
    copy.waitForFinished(-1);
    const QString output = QString::fromLocal8Bit(copy.readAll());
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(copy.exitCode(), 0) << output.toStdString();
    // Exit code 0 alone would also pass a filter that matched no test, so the summary line is
    // checked to prove that exactly one test ran.
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
    return false;
}

long PeakResidentKb() {
    // Not getrusage: its peak outlives exec, so a copy started by a big process would carry
    // that process's peak.
    return long(ProcessStatusKb("VmHWM"));
}

}  // namespace testsupport
