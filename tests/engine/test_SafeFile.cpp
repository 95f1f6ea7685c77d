#include <csignal>
#include <functional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DBManager.h"
#include "IniFile.h"
#include "KelvorError.h"
#include "SafeFile.h"
#include "TestSupport.h"
#include "uUtils.h"
#include "XlsWriter.h"
#include "dbDm.h"
#include "uGlobal.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVOR_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KELVOR_ASAN 1
#endif

using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::ageBy;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Every entry of a folder (hidden ones too) with its bytes; folders as empty entries.
QMap<QString, QByteArray> folderState(const QString& folder) {
    QMap<QString, QByteArray> state;
    const QDir dir(folder);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        state.insert(entry.fileName(), entry.isFile() ? readFile(entry.filePath()) : "<dir>");
    return state;
}

QByteArray bytesOf(int size, char seed) {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i) b[i] = char(seed + i * 7);
    return b;
}

// What a child process reported: its result and text, or the signal that ended it.
struct Outcome {
    bool ok = false;
    QString text;
    int signal = 0;
};

// Runs body in a child process, so that a limit it sets (and a crash that follows) never
// reaches the test program. The child reports through a pipe and ends with _exit.
Outcome inChild(const std::function<void()>& setUp, const std::function<bool(QString&)>& body) {
    int channel[2];
    if (::pipe(channel) != 0) return {false, QStringLiteral("no pipe"), 0};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        setUp();
        QString text;
        bool ok = false;
        try {
            ok = body(text);
        } catch (const KelvorError& e) {
            text = e.text();
        }
        const QByteArray report = (ok ? "1" : "0") + text.toUtf8();
        (void)!::write(channel[1], report.constData(), size_t(report.size()));
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;)
        if (n > 0) report.append(buffer, n);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    Outcome outcome;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.ok = report.startsWith('1');
    outcome.text = QString::fromUtf8(report.mid(1));
    return outcome;
}

// A full disk: writes past `bytes` fail with EFBIG ("File too large"). With crash set, the
// process is killed at that moment instead, as by a power cut in the middle of a save.
std::function<void()> fileSizeLimit(rlim_t bytes, bool crash = false) {
    return [bytes, crash] {
        std::signal(SIGXFSZ, crash ? SIG_DFL : SIG_IGN);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
}

// Below every writer's output here, above the working database a snapshot copies.
constexpr rlim_t FullDiskAt = 256 * 1024;

struct Writer {
    const char* name;
    const char* file;
    std::function<bool(const QString& target, QString& error)> write;
    rlim_t fullDiskAt = FullDiskAt;  // below the writer's output
};

// A data set to save, open in a working folder of its own.
class SavesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(path("out")));
        ASSERT_TRUE(QDir().mkpath(path("work")));
        writeFile(path("template.Qendal"), BuildTemplateData(mtMRX1));
        module = std::make_unique<Tdm>(WorkingFileNames(path("work")), &config);
        ASSERT_TRUE(module->Restore(path("template.Qendal")));
        ASSERT_LT(QFileInfo(module->FileNames().DataBaseFile).size(), qint64(FullDiskAt));
    }

    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QString target(const Writer& w) const { return path("out/") + QString::fromUtf8(w.file); }

    // Every writer of the program, each with more bytes than the full disk takes.
    std::vector<Writer> writers() {
        return {
            // Under the settings file's own cap, so that the next save reads it again.
            {"settings", "Config.ini",
             [](const QString& target, QString& error) {
                 TIniFile ini(target);
                 return ini.WriteString(QStringLiteral("Config"), QStringLiteral("RemoteHost"),
                                        QString(48 * 1024, u'h'), &error);
             },
             32 * 1024},
            {"whole-data file", "saved.Qendal",
             [this](const QString& target, QString&) {
                 const QByteArray logo = bytesOf(100 * 1024, 3);
                 return module->Back(target, bytesOf(1815, 1), logo, logo, logo, logo);
             }},
            {"SD-card file", "tavrinpara.txt",
             [this](const QString& target, QString& error) {
                 const TMemories blocks = {bytesOf(62 * 5000, 1), bytesOf(56 * 99, 2),
                                           bytesOf(38 * 50, 3), bytesOf(1815, 4)};
                 return module->SaveToSDFile(target, blocks, &error);
             }},
            {"workbook", "export.xls",
             [](const QString& target, QString& error) {
                 XlsWriter::Rows rows;
                 for (int r = 0; r < 5000; ++r) rows.append(QList<Value>(8, Value(r * 1.5)));
                 return XlsWriter::writeFile(target, rows, error);
             }},
        };
    }

    // A file the user already has: it must come through every failure byte for byte.
    QByteArray existing(const Writer& w) {
        const QByteArray old = "[Config]\nRemoteHost=kept\n; the old file\n" + bytesOf(640, 9);
        writeFile(target(w), old);
        return old;
    }

    // The writer on its target, for a child process.
    std::function<bool(QString&)> bound(const Writer& w) const {
        return [w, file = target(w)](QString& error) { return w.write(file, error); };
    }

    QTemporaryDir dir;
    TDbConfig config;
    std::unique_ptr<Tdm> module;
};

TEST_F(SavesTest, EveryWriterSavesAndKeepsTheOldFileOnAFullDisk) {
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        const QByteArray old = existing(w);
        const auto before = folderState(path("out"));

        const Outcome full = inChild(fileSizeLimit(w.fullDiskAt), bound(w));
        EXPECT_FALSE(full.ok);
        EXPECT_EQ(full.signal, 0);
        EXPECT_EQ(readFile(target(w)), old);
        EXPECT_EQ(folderState(path("out")), before);  // no temporary file left either
        const std::string text = full.text.toStdString();
        EXPECT_THAT(text, HasSubstr(target(w).toStdString()));
        EXPECT_THAT(text, HasSubstr(SystemErrorText(EFBIG).toStdString()));
        EXPECT_THAT(text, Not(HasSubstr(TempFileMark)));
        EXPECT_THAT(text, Not(HasSubstr("Unknown error")));

        // With room on the disk the same write goes through.
        QString error;
        ASSERT_TRUE(w.write(target(w), error)) << error.toStdString();
        EXPECT_NE(readFile(target(w)), old);
        EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden).size(), before.size());
    }
}

// Root may write any file; the program still leaves a read-only one alone.
TEST_F(SavesTest, EveryWriterRefusesAReadOnlyTarget) {
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        const QByteArray old = existing(w);
        ASSERT_TRUE(QFile::setPermissions(
            target(w), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        const auto before = folderState(path("out"));
        QString error;
        bool written = false;
        try {
            written = w.write(target(w), error);
        } catch (const KelvorError& e) {
            error = e.text();
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(readFile(target(w)), old);
        EXPECT_EQ(folderState(path("out")), before);
        EXPECT_THAT(error.toStdString(), HasSubstr(target(w).toStdString()));
        EXPECT_THAT(error.toStdString(), HasSubstr("read-only"));
    }
}

// A save killed in the middle leaves its temporary file under a name the program knows; the
// next save into that folder removes it once it is stale, and nothing else.
TEST_F(SavesTest, ASaveKilledMidwayLeavesARecognisedFileTheNextSaveRemoves) {
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        const QByteArray old = existing(w);
        const Outcome killed = inChild(fileSizeLimit(w.fullDiskAt, true), bound(w));
        EXPECT_EQ(killed.signal, SIGXFSZ);
        EXPECT_EQ(readFile(target(w)), old);
        const QStringList left = QDir(path("out"))
                                     .entryList({QStringLiteral(".*")},
                                                QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        ASSERT_EQ(left.size(), 1);
        const QRegularExpression ours(
            QStringLiteral("^\\.%1\\.kelvor-tmp-[A-Za-z0-9]{6}$")
                .arg(QRegularExpression::escape(QString::fromUtf8(w.file))));
        EXPECT_TRUE(ours.match(left[0]).hasMatch()) << left[0].toStdString();

        QString error;
        ASSERT_TRUE(w.write(target(w), error)) << error.toStdString();  // a fresh leftover stays
        EXPECT_TRUE(QFile::exists(path("out/") + left[0]));
        ageBy(path("out/") + left[0], StaleScratchSeconds + 60);
        ASSERT_TRUE(w.write(target(w), error)) << error.toStdString();
        EXPECT_FALSE(QFile::exists(path("out/") + left[0]));
    }
}

// The snapshot of the database is taken in the private working folder, never in $TMPDIR.
TEST_F(SavesTest, TheSnapshotStaysInTheWorkingFolderAndItsLeftoversGo) {
    QTemporaryDir shared;
    const testsupport::ScopedEnv tmp("TMPDIR", QFile::encodeName(shared.path()));
    const QString target = path("out/saved.Qendal");
    const Outcome killed = inChild(fileSizeLimit(1024, true), [&](QString&) {
        return module->Back(target, bytesOf(1815, 1), {}, {}, {}, {});
    });
    EXPECT_EQ(killed.signal, SIGXFSZ);
    EXPECT_TRUE(
        QDir(shared.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    const QStringList left =
        QDir(path("work"))
            .entryList({QLatin1String(SnapshotFolderPrefix) + u'*'}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(left.size(), 1);
    const QString snapshot = path("work/") + left[0];
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(snapshot).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_TRUE(module->Back(target, bytesOf(1815, 1), {}, {}, {}, {}));
    EXPECT_TRUE(QFileInfo::exists(snapshot));  // another run's save may still be using it
    ageBy(snapshot, StaleScratchSeconds + 60);
    ASSERT_TRUE(module->Back(target, bytesOf(1815, 1), {}, {}, {}, {}));
    EXPECT_FALSE(QFileInfo::exists(snapshot));
    EXPECT_TRUE(
        QDir(shared.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(SafeFile, RemovesOnlyItsOwnStaleLeftovers) {
    struct Case {
        const char* name;
        bool folder;
        qint64 age;  // seconds
        bool removed;
    };
    const Case cases[] = {
        {".a.xls.kelvor-tmp-Ab12Cd", false, StaleScratchSeconds + 60, true},
        {".a.xls.kelvor-tmp-Fresh1", false, 60, false},
        {".kelvor-snapshot-Old123", true, StaleScratchSeconds + 60, true},
        {".kelvor-restore-Old456", true, StaleScratchSeconds + 60, true},
        {".kelvor-snapshot-New789", true, 60, false},
        {"a.xls.kelvor-tmp-Ab12Cd", false, StaleScratchSeconds + 60, false},  // not hidden
        {".a.xls.kelvor-tmp-Ab12C", false, StaleScratchSeconds + 60, false},  // five letters
        {".a.xls.kelvor-tmp-Ab12Cd.bak", false, StaleScratchSeconds + 60, false},
        {".kelvor-tmp-Ab12Cd", false, StaleScratchSeconds + 60, false},  // names no file
        {".a.xls.Ab12Cd", false, StaleScratchSeconds + 60, false},       // another program's
        {".kelvor-other-Ab12Cd", true, StaleScratchSeconds + 60, false},
        {".a.xls.kelvor-tmp-Folder", true, StaleScratchSeconds + 60, false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QLatin1String(c.name));
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inner")));
            writeFile(path + QStringLiteral("/inner/db.sqlite"), "x");
        } else {
            writeFile(path, "x");
        }
        ageBy(path, c.age);
    }
    // A link to a stale file of ours is not ours to follow.
    const QString link = dir.filePath(QStringLiteral(".b.xls.kelvor-tmp-Link12"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral(".a.xls.kelvor-tmp-Fresh1")), link));
    ageBy(link, StaleScratchSeconds + 60);

    QString error;
    ASSERT_TRUE(SaveFileSafely(dir.filePath(QStringLiteral("a.xls")), "new", &error));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QLatin1String(c.name))), !c.removed);
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST(SafeFile, ModesOwnersAndLinks) {
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh.Qendal"));
    const QString kept = dir.filePath(QStringLiteral("kept.Qendal"));
    writeFile(kept, "0");
    ASSERT_TRUE(QFile::setPermissions(
        kept, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    const mode_t oldMask = ::umask(077);
    const bool written = SaveFileSafely(fresh, "1", nullptr) && SaveFileSafely(kept, "2", nullptr);
    ::umask(oldMask);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(readFile(kept), "2");

    // Root saving a user's file leaves it the user's.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(kept).constData(), 65534, 65534), 0);
        ASSERT_TRUE(SaveFileSafely(kept, "3", nullptr));
        ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }

    // A link is saved through: the file it points to changes, the link stays a link.
    const QString link = dir.filePath(QStringLiteral("link.ini"));
    ASSERT_TRUE(QFile::link(kept, link));
    ASSERT_TRUE(SaveFileSafely(link, "4", nullptr));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(kept), "4");
}

TEST(SafeFile, FailuresNameTheTargetAndTheCause) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("a.xls"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
    struct Case {
        const char* name;
        QString target;
        const char* text;
    };
    const Case cases[] = {
        {"missing folder", dir.filePath(QStringLiteral("none/x.xls")),
         "Cannot write %1: No such file or directory"},
        {"a folder in the way", folder, "Cannot replace %1: Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error, cause;
        EXPECT_FALSE(SaveFileSafely(c.target, "x", &error, &cause));
        EXPECT_EQ(error, QString::fromLatin1(c.text).arg(c.target));
        EXPECT_TRUE(error.endsWith(cause));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("a.xls")});
}

// ---- reading ----

TEST(SafeFile, ReadsWholeFilesUpToTheirCap) {
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small"));
    writeFile(small, bytesOf(1000, 1));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("folder"))));
    struct Case {
        const char* name;
        QString file;
        qint64 cap;
        const char* error;  // nullptr: read
    };
    const Case cases[] = {
        {"under the cap", small, 1001, nullptr},
        {"at the cap", small, 1000, nullptr},
        {"over the cap", small, 999, "is too large (over 999 bytes)"},
        {"a device without a size", QStringLiteral("/dev/zero"), 1024 * 1024, "too large"},
        {"a kernel file of size 0", QStringLiteral("/proc/self/status"), 1024 * 1024, nullptr},
        {"missing", dir.filePath(QStringLiteral("none")), 100, "No such file or directory"},
        {"a folder", dir.filePath(QStringLiteral("folder")), 100, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = "before";
        QString error;
        const bool read = ReadWholeFile(c.file, c.cap, bytes, &error);
        EXPECT_EQ(read, c.error == nullptr);
        if (c.error) {
            EXPECT_THAT(error.toStdString(), HasSubstr(c.error));
            EXPECT_THAT(error.toStdString(), HasSubstr(c.file.toStdString()));
            EXPECT_EQ(bytes, "before");
        } else {
            EXPECT_FALSE(bytes.isEmpty());
        }
    }
}

// The buffer follows the file, not the cap: a small file under a 256 MiB cap costs its size.
TEST(SafeFile, ReadsAllocateByTheFileSize) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("small.Qendal"));
    writeFile(file, bytesOf(1000, 1));
    QByteArray bytes;
    ASSERT_TRUE(ReadWholeFile(file, MaxDataFileSize, bytes, nullptr));
    EXPECT_EQ(bytes, bytesOf(1000, 1));
    EXPECT_LE(bytes.capacity(), 1000 + 64);
}

// The start-up template opens within a modest address space, and where memory does run out
// the engine says so instead of aborting. (AddressSanitizer reserves terabytes of address
// space up front, so a sanitizer build cannot run under an address-space limit.)
TEST(SafeFile, OpeningUnderAnAddressSpaceLimit) {
#ifdef KELVOR_ASAN
    GTEST_SKIP() << "an AddressSanitizer build cannot run under an address-space limit; "
                    "ReadsAllocateByTheFileSize covers the read";
#else
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("db_MRX5.Qendal"));
    writeFile(data, BuildTemplateData(mtMRX5));
    const QString big = dir.filePath(QStringLiteral("big"));
    writeFile(big, QByteArray(64 * 1024 * 1024, 'x'));
    const auto addressSpace = [](rlim_t extra) {
        return [extra] {
            QFile status(QStringLiteral("/proc/self/status"));
            status.open(QIODevice::ReadOnly);
            const QByteArray text = status.readAll();
            const qsizetype at = text.indexOf("VmSize:");
            const rlim_t used = rlim_t(text.mid(at + 7, text.indexOf('\n', at) - at - 7)
                                           .trimmed()
                                           .split(' ')
                                           .first()
                                           .toLongLong()) *
                                1024;
            const rlimit limit{used + extra, RLIM_INFINITY};
            ::setrlimit(RLIMIT_AS, &limit);
        };
    };
    const Outcome opened = inChild(addressSpace(160 * 1024 * 1024), [&](QString& text) {
        TDbConfig config;
        Tdm module(WorkingFileNames(dir.filePath(QStringLiteral("work")), data), &config);
        text = QString::number(config.PLUCount());
        return module.Connected();
    });
    EXPECT_EQ(opened.signal, 0);
    EXPECT_TRUE(opened.ok);
    EXPECT_EQ(opened.text, QStringLiteral("10000"));

    const Outcome tight = inChild(addressSpace(16 * 1024 * 1024), [&](QString& text) {
        QByteArray bytes;
        return ReadWholeFile(big, MaxDataFileSize, bytes, &text);
    });
    EXPECT_EQ(tight.signal, 0);
    EXPECT_FALSE(tight.ok);
    EXPECT_EQ(tight.text, QStringLiteral("Not enough memory to read ") + big);

    // Read whole, but no room for the copies the check makes.
    const QString damaged = dir.filePath(QStringLiteral("large.Qendal"));
    writeFile(damaged, BuildWholeData(bytesOf(1815, 1), {}, QByteArray(12 * 1024 * 1024, 'x')));
    const Outcome restore = inChild(addressSpace(16 * 1024 * 1024), [&](QString&) {
        TDbConfig config;
        Tdm module(WorkingFileNames(dir.filePath(QStringLiteral("work2"))), &config);
        return module.Restore(damaged);
    });
    EXPECT_EQ(restore.signal, 0);
    EXPECT_FALSE(restore.ok);
    EXPECT_EQ(restore.text, QStringLiteral("Not enough memory to open ") + damaged);
#endif
}

TEST(ErrorText, AnAllocationFailureIsNamed) {
    EXPECT_EQ(ErrorText(std::make_exception_ptr(std::bad_alloc())),
              QStringLiteral("Not enough memory"));
    try {
        WithMemoryGuard(QStringLiteral("open x.Qendal"), []() -> int { throw std::bad_alloc(); });
        ADD_FAILURE() << "nothing thrown";
    } catch (const KelvorError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Not enough memory to open x.Qendal"));
    }
}

}  // namespace
