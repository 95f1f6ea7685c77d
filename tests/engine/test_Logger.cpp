/*
 * Checks the day-file logger: each entry goes to a file under the log folder named after the
 * clock's date, the file starts with one UTF-8 byte order mark, and each line is the clock's time
 * to the millisecond, a level tag, the text and CRLF. Every logger is built with a ManualClock, so
 * the tests set the exact timestamp and date. The last test covers the free WriteLog, which writes
 * through gLogger when it is set and reports every call to the registered observer.
 */
#include <thread>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "KelvorError.h"
#include "Logger.h"
#include "TestSupport.h"

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// UTF-8 byte order mark; every expected file content starts with it exactly once.
const QByteArray Bom("\xEF\xBB\xBF");

QDateTime at(int y, int mo, int d, int h, int mi, int s, int ms) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// A clock the test moves by hand.
struct ManualClock {
    QDateTime now = at(2025, 3, 14, 9, 30, 15, 123);
    // The lambda captures this, so the clock must outlive any logger given it, and later changes
    // to now are what the logger reads next.
    TLogger::Clock fn() {
        return [this] { return now; };
    }
};

class LoggerTest : public ::testing::Test {
protected:
    QString dayFile(const char* name) const {
        return dir.path() + QStringLiteral("/log/") + QLatin1String(name);
    }
    QString logDir() const { return dir.path() + QStringLiteral("/log"); }

    QTemporaryDir dir;
    ManualClock clock;
};

TEST_F(LoggerTest, WritesTheDayFileWithMarkAndLineFormat) {
    TLogger log(logDir(), clock.fn());
    log.WriteLog(QStringLiteral("PLU.Execute Error, bad price"));
    EXPECT_EQ(readFile(dayFile("20250314.log")),
              Bom + "[09:30:15.123 <Infor>] PLU.Execute Error, bad price\r\n");
}

TEST_F(LoggerTest, LevelsGiveTheirTags) {
    struct Case {
        int level;
        const char* line;
    };
    // Levels 0 to 3 pick their own tags, any higher level falls back to Infor, and -1 writes
    // nothing, so no file is even created.
    const Case cases[] = {
        {0, "[09:30:15.123 <Infor>] x\r\n"},
        {1, "[09:30:15.123 <Notice>] x\r\n"},
        {2, "[09:30:15.123 <Warning>] x\r\n"},
        {3, "[09:30:15.123 <Error>] x\r\n"},
        {4, "[09:30:15.123 <Infor>] x\r\n"},
        {100, "[09:30:15.123 <Infor>] x\r\n"},
        {-1, ""},
    };
    for (const Case& c : cases) {
        // A folder per case keeps each file holding only that case's line.
        QTemporaryDir own;
        TLogger log(own.path(), clock.fn());
        log.WriteLog(QStringLiteral("x"), c.level);
        const QString file = own.path() + QStringLiteral("/20250314.log");
        if (*c.line == 0) {
            EXPECT_FALSE(QFile::exists(file)) << c.level;
        } else {
            EXPECT_EQ(readFile(file), Bom + c.line) << c.level;
        }
    }
}

TEST_F(LoggerTest, MarkOnlyOncePerFileAcrossRuns) {
    {
        TLogger first(logDir(), clock.fn());
        first.WriteLog(QStringLiteral("one"));
    }
    clock.now = clock.now.addSecs(60);
    // A second logger on a file that already has content appends without a second mark.
    TLogger second(logDir(), clock.fn());
    second.WriteLog(QStringLiteral("two"));
    EXPECT_EQ(readFile(dayFile("20250314.log")),
              Bom + "[09:30:15.123 <Infor>] one\r\n[09:31:15.123 <Infor>] two\r\n");
}

TEST_F(LoggerTest, ExistingEmptyFileGetsTheMark) {
    QDir().mkpath(logDir());
    // The mark depends on the file being empty, not on whether it exists.
    writeFile(dayFile("20250314.log"), QByteArray());
    TLogger log(logDir(), clock.fn());
    log.WriteLog(QStringLiteral("a"));
    EXPECT_EQ(readFile(dayFile("20250314.log")), Bom + "[09:30:15.123 <Infor>] a\r\n");
}

TEST_F(LoggerTest, MidnightChangesTheFile) {
    TLogger log(logDir(), clock.fn());
    // The entry's own timestamp picks the file, so 23:59:59.999 and 00:00:00.000 land in the
    // 14th's and 15th's files.
    clock.now = at(2025, 3, 14, 23, 59, 59, 999);
    log.WriteLog(QStringLiteral("late"));
    clock.now = at(2025, 3, 15, 0, 0, 0, 0);
    log.WriteLog(QStringLiteral("early"));
    EXPECT_EQ(readFile(dayFile("20250314.log")), Bom + "[23:59:59.999 <Infor>] late\r\n");
    EXPECT_EQ(readFile(dayFile("20250315.log")), Bom + "[00:00:00.000 <Infor>] early\r\n");
}

TEST_F(LoggerTest, TextIsWrittenAsPassed) {
    TLogger log(logDir(), clock.fn());
    // Embedded line breaks are kept as they are and non-ASCII text is written as UTF-8.
    log.WriteLog(QStringLiteral("first\r\nsecond \u03A0\u039B\u03A5"));
    EXPECT_EQ(readFile(dayFile("20250314.log")), Bom + "[09:30:15.123 <Infor>] first\r\nsecond " +
                                                     QStringLiteral("\u03A0\u039B\u03A5").toUtf8() +
                                                     "\r\n");
}

TEST_F(LoggerTest, PatternFormFillsPlaceholders) {
    TLogger log(logDir(), clock.fn());
    // %s and %d take the values in order; the third placeholder has no value and comes out empty;
    // level 2 gives Warning.
    log.WriteLog(QStringLiteral("%s has %d records, %s"), {Value(QStringLiteral("PLU")), Value(12)},
                 2);
    EXPECT_EQ(readFile(dayFile("20250314.log")),
              Bom + "[09:30:15.123 <Warning>] PLU has 12 records, \r\n");
}

TEST_F(LoggerTest, UnwritableFileNeverThrowsAndIsRetried) {
    TLogger log(logDir(), clock.fn());
    // A folder in the way of the day file: the entry cannot be written.
    ASSERT_TRUE(QDir().mkpath(dayFile("20250314.log")));
    EXPECT_NO_THROW(log.WriteLog(QStringLiteral("lost")));
    ASSERT_TRUE(QDir(dayFile("20250314.log")).removeRecursively());
    log.WriteLog(QStringLiteral("kept"));
    EXPECT_EQ(readFile(dayFile("20250314.log")), Bom + "[09:30:15.123 <Infor>] kept\r\n");
}

TEST_F(LoggerTest, FolderThatCannotBeMadeIsAnError) {
    writeFile(dir.path() + QStringLiteral("/plain"), "x");
    // The constructor throws when the folder cannot be made because a plain file sits in its path.
    EXPECT_THROW(TLogger(dir.path() + QStringLiteral("/plain/log"), clock.fn()), KelvorError);
}

TEST_F(LoggerTest, MakesMissingParentsAndAddsTheSlash) {
    TLogger log(dir.path() + QStringLiteral("/a/b"), clock.fn());
    EXPECT_EQ(log.logDir(), dir.path() + QStringLiteral("/a/b/"));
    log.WriteLog(QStringLiteral("x"));
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/a/b/20250314.log")));
}

TEST_F(LoggerTest, ThreadsNeverInterleaveLines) {
    TLogger log(logDir(), clock.fn());
    const auto writer = [&log](char tag) {
        for (int i = 0; i < 200; ++i) log.WriteLog(QString(50, QLatin1Char(tag)));
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    // mid(3) skips the mark, and splitting on '\n' leaves the '\r' at the end of each line.
    const QList<QByteArray> lines = readFile(dayFile("20250314.log")).mid(3).split('\n');
    ASSERT_EQ(lines.size(), 401);  // the last piece after the final line break is empty
    for (qsizetype i = 0; i < 400; ++i) {
        // 23 is the length of "[09:30:15.123 <Infor>] ", so body is just the text plus '\r'.
        const QByteArray body = lines[i].mid(23);
        EXPECT_TRUE(body == QByteArray(50, 'a') + '\r' || body == QByteArray(50, 'b') + '\r') << i;
    }
}

TEST(FreeWriteLog, GoesThroughTheLoggerAndTellsTheObserver) {
    QTemporaryDir dir;
    ManualClock clock;
    TLogger log(dir.path(), clock.fn());
    QList<QPair<QString, int>> seen;
    SetLogObserver([&seen](const QString& text, int level) { seen.append({text, level}); });
    gLogger = &log;
    WriteLog(QStringLiteral("probe failed"));
    gLogger = nullptr;
    // With no logger the call still reaches the observer with its level but writes no file.
    WriteLog(QStringLiteral("no logger"), 3);
    SetLogObserver({});
    // With the observer cleared and no logger, this call leaves no trace in either.
    WriteLog(QStringLiteral("unseen"));

    EXPECT_EQ(readFile(dir.path() + QStringLiteral("/20250314.log")),
              Bom + "[09:30:15.123 <Infor>] probe failed\r\n");
    const QList<QPair<QString, int>> expected = {{QStringLiteral("probe failed"), 0},
                                                 {QStringLiteral("no logger"), 3}};
    EXPECT_EQ(seen, expected);
}

}  // namespace
