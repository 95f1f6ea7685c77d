#include "XlrdReader.h"

#include <QProcess>

#include <gtest/gtest.h>

QStringList ReadWithXlrd(const QString& file, bool* available) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(KELVOR_FIXTURES "/xls/read_with_xlrd.py"), file});
    // Exit code 2: python3 has no xlrd; a missing python3 does not start at all. No bound of
    // its own: the test's time-out covers a reader that hangs.
    *available = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit &&
                 p.exitCode() != 2 && p.error() == QProcess::UnknownError;
    if (!*available) return {};
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (out.endsWith(u'\n')) out.chop(1);
    return out.isEmpty() ? QStringList() : out.split(u'\n');
}
