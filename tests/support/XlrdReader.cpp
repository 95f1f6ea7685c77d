#include "XlrdReader.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Exit code 2: python3 has no xlrd; a missing python3 does not start at all. Exit code 3:
// xlrd refused the file.
QStringList runXlrd(const QStringList& arguments, bool* available, QString* refusal) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral(KELVOR_FIXTURES "/xls/read_with_xlrd.py")} + arguments);
    // No bound of its own: the test's time-out covers a reader that hangs.
    *available = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit &&
                 p.exitCode() != 2 && p.error() == QProcess::UnknownError;
    if (!*available) return {};
    const QString errors = QString::fromUtf8(p.readAllStandardError());
    if (refusal && p.exitCode() == 3) {
        *refusal = errors.trimmed().section(u'\n', -1);
        return {};
    }
    EXPECT_EQ(p.exitCode(), 0) << errors.toStdString();
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (out.endsWith(u'\n')) out.chop(1);
    return out.isEmpty() ? QStringList() : out.split(u'\n');
}

}  // namespace

QStringList ReadWithXlrd(const QString& file, bool* available) {
    return runXlrd({file}, available, nullptr);
}

QStringList ReadCellsWithXlrd(const QString& file, int sheet, bool* available, QString* refusal) {
    refusal->clear();
    return runXlrd({file, QString::number(sheet), QStringLiteral("--cells")}, available, refusal);
}
