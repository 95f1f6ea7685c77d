/*
 * Tests how TGlobal starts and stops, and the free helpers it uses. The constructor takes a
 * program folder, a temporary folder and a clock function. It sweeps stale scratch folders, makes
 * a private work folder named from the clock, sets up the file names, and creates the global
 * services: language ini, ini config, logger, encoder and note items. The destructor frees them
 * again, writing settings before the logger goes. A failed start throws KelvorError and leaves
 * those globals null. GlobalTest gives each test fresh app/ and tmp/ folders, and RemovableTest
 * builds a fake device tree.
 */
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "IniConfig.h"
#include "KelvorError.h"
#include "LangFile.h"
#include "SafeFile.h"
#include "Logger.h"
#include "TestSupport.h"
#include "ccEncode.h"
#include "uGlobal.h"

using testsupport::readFile;
using testsupport::ScopedEnv;
using testsupport::writeFile;

namespace {

// A fixed clock makes the work folder name predictable; nonzero milliseconds show they are part of
// the name.
QDateTime fixedTime() {
    return QDateTime(QDate(2025, 3, 14), QTime(9, 30, 15, 123));
}

// Masking with 07777 keeps the permission and special bits; -1 marks a failed stat and cannot be a
// real mode.
int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

class GlobalTest : public ::testing::Test {
protected:
    // app() and temp() end in a slash, because TGlobal returns its folders with one and the tests
    // compare plain strings.
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(app()));
        ASSERT_TRUE(QDir().mkpath(temp()));
    }
    QString app() const { return dir.path() + QStringLiteral("/app/"); }
    QString temp() const { return dir.path() + QStringLiteral("/tmp/"); }

    QTemporaryDir dir;
};

// The name is two-digit year, month, day, hour, minute and second, then three-digit milliseconds,
// all zero-padded (6 ms becomes 006). An Arabic default locale would use other digits if locale
// formatting were applied; the previous default is restored.
TEST(WorkFolderName, FifteenDigits) {
    EXPECT_EQ(WorkFolderName(fixedTime()), QStringLiteral("250314093015123"));
    EXPECT_EQ(WorkFolderName(QDateTime(QDate(2009, 1, 2), QTime(23, 4, 5, 6))),
              QStringLiteral("090102230405006"));
    // Plain ASCII digits whatever the user's language.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    EXPECT_EQ(WorkFolderName(fixedTime()), QStringLiteral("250314093015123"));
    QLocale::setDefault(before);
}

// The inner block ends TGlobal's life, so the checks after it see the destructor's work. The
// Qendal file is found under the name it has on disk.
TEST_F(GlobalTest, BuildsPathsAndServices) {
    QDir().mkpath(app() + QStringLiteral("Data"));
    writeFile(app() + QStringLiteral("Data/db.Qendal"), "x");
    {
        TGlobal global(app(), temp(), fixedTime);
        const QString work = temp() + QStringLiteral("250314093015123/");
        EXPECT_EQ(global.AppPath(), app());
        EXPECT_EQ(global.WinTempPath(), temp());
        EXPECT_EQ(global.WorkPath(), work);
        EXPECT_TRUE(QFileInfo(work).isDir());
        EXPECT_EQ(modeOf(work), 0700);
        EXPECT_EQ(global.FileNames.DataBaseFile, work + QStringLiteral("db.sqlite"));
        EXPECT_EQ(global.FileNames.ParameterFile, work + QStringLiteral("db.pst"));
        EXPECT_EQ(global.FileNames.LogoFile, work + QStringLiteral("logo.bmp"));
        EXPECT_EQ(global.FileNames.LogoFile1, work + QStringLiteral("logo1.bmp"));
        EXPECT_EQ(global.FileNames.LogoFile2, work + QStringLiteral("logo2.bmp"));
        EXPECT_EQ(global.FileNames.LogoFile3, work + QStringLiteral("logo3.bmp"));
        // Found whatever the case of its name on disk.
        EXPECT_EQ(global.FileNames.TavrinFile, app() + QStringLiteral("Data/db.Qendal"));
        EXPECT_EQ(global.ConfigFile(), app() + QStringLiteral("Config.ini"));
        EXPECT_EQ(global.LogPath(), app() + QStringLiteral("log/"));
        EXPECT_TRUE(global.SDFile().isEmpty());
        ASSERT_NE(gLangIni, nullptr);
        ASSERT_NE(gIniConfig, nullptr);
        ASSERT_NE(gLogger, nullptr);
        ASSERT_NE(gEncode, nullptr);
        EXPECT_EQ(gLogger->logDir(), app() + QStringLiteral("log/"));
        EXPECT_EQ(gNoteItems.size(), NoteItemCount);
        EXPECT_TRUE(gNoteItems[0].Title.isEmpty());
        EXPECT_FALSE(gNoteItems[0].Visible);
        writeFile(global.FileNames.ParameterFile, "kept");
    }
    EXPECT_EQ(gLangIni, nullptr);
    EXPECT_EQ(gIniConfig, nullptr);
    EXPECT_EQ(gLogger, nullptr);
    EXPECT_EQ(gEncode, nullptr);
    EXPECT_TRUE(gNoteItems.isEmpty());
    // Nothing on disk goes; the settings are written although no dialog ever ran.
    EXPECT_EQ(readFile(temp() + QStringLiteral("250314093015123/db.pst")), "kept");
    EXPECT_TRUE(readFile(app() + QStringLiteral("Config.ini")).contains("CheckInterval=3000"));
}

// Making Config.ini read-only makes the shutdown write fail. That must be logged, not thrown, and
// the file must stay unchanged. The log is read by joining every .log file, since its name is not
// fixed.
TEST_F(GlobalTest, RefusedSettingsWriteAtShutdownIsLogged) {
    // The settings go before the log, so the log still takes the refusal.
    const QString config = app() + QStringLiteral("Config.ini");
    writeFile(config, "[Config]\nMachineType=3\n");
    QFile::setPermissions(config, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    EXPECT_NO_THROW({ TGlobal global(app(), temp(), fixedTime); });
    QByteArray logged;
    const QDir logDir(app() + QStringLiteral("log"));
    for (const QString& name : logDir.entryList({QStringLiteral("*.log")}, QDir::Files))
        logged += readFile(logDir.filePath(name));
    EXPECT_TRUE(logged.contains(QFile::encodeName(QStringLiteral("Unable to write to ") + config)))
        << logged.constData();
    EXPECT_EQ(readFile(config), "[Config]\nMachineType=3\n");
}

// A second start in the same millisecond gets the suffix _1, and MakeWorkFolder then hands out _2,
// each made with mode 0700.
TEST_F(GlobalTest, SecondStartInTheSameMillisecondGetsItsOwnFolder) {
    QString first, second;
    {
        TGlobal global(app(), temp(), fixedTime);
        first = global.WorkPath();
    }
    {
        TGlobal global(app(), temp(), fixedTime);
        second = global.WorkPath();
    }
    EXPECT_EQ(first, temp() + QStringLiteral("250314093015123/"));
    EXPECT_EQ(second, temp() + QStringLiteral("250314093015123_1/"));
    EXPECT_EQ(modeOf(second), 0700);
    EXPECT_EQ(MakeWorkFolder(temp(), QStringLiteral("250314093015123")),
              temp() + QStringLiteral("250314093015123_2/"));
}

// A run killed while saving left its scratch folder in its own working folder: a later start
// removes it once it is stale, and nothing else.
TEST_F(GlobalTest, StartSweepsStaleScratchOfEarlierRuns) {
    // Only dot-folders directly inside a timestamp-named work folder, with or without a _n suffix,
    // and older than StaleScratchSeconds are removed. A recent scratch folder, a regular file and
    // a folder under a non-timestamp parent are kept.
    const struct {
        const char* path;
        qint64 age;
        bool removed;
    } cases[] = {
        {"250101000000000/.kelvor-snapshot-Old123", StaleScratchSeconds + 60, true},
        {"250101000000000_1/.kelvor-restore-Old456", StaleScratchSeconds + 60, true},
        {"250101000000000/.kelvor-snapshot-New789", 60, false},  // a save still running
        {"250101000000000/db.sqlite", StaleScratchSeconds + 60, false},
        {"other/.kelvor-snapshot-Old123", StaleScratchSeconds + 60, false},
    };
    for (const auto& c : cases) {
        const QString path = temp() + QLatin1String(c.path);
        // Names starting with a dot become folders and the rest become files, then ageBy moves
        // each one's time back by the case's age.
        if (QFileInfo(path).fileName().startsWith(u'.'))
            ASSERT_TRUE(QDir().mkpath(path));
        else
            writeFile(path, "x");
        testsupport::ageBy(path, c.age);
    }
    TGlobal global(app(), temp(), fixedTime);
    for (const auto& c : cases)
        EXPECT_EQ(QFileInfo::exists(temp() + QLatin1String(c.path)), !c.removed) << c.path;
}

// The temporary path is a file, so no work folder can be made; the start throws before the ini
// config, language file or note items exist.
TEST_F(GlobalTest, WorkingFolderThatCannotBeMadeStopsTheStart) {
    writeFile(dir.path() + QStringLiteral("/plain"), "x");
    EXPECT_THROW(TGlobal(app(), dir.path() + QStringLiteral("/plain"), fixedTime), KelvorError);
    EXPECT_EQ(gIniConfig, nullptr);
    EXPECT_EQ(gLangIni, nullptr);
    EXPECT_TRUE(gNoteItems.isEmpty());
}

// A file named log blocks the log folder; the throw frees everything already created, so no global
// stays set.
TEST_F(GlobalTest, LogFolderThatCannotBeMadeStopsTheStartAndFreesTheRest) {
    writeFile(app() + QStringLiteral("log"), "a file in the way");
    EXPECT_THROW(TGlobal(app(), temp(), fixedTime), KelvorError);
    EXPECT_EQ(gLangIni, nullptr);
    EXPECT_EQ(gIniConfig, nullptr);
    EXPECT_EQ(gLogger, nullptr);
    EXPECT_EQ(gEncode, nullptr);
    EXPECT_TRUE(gNoteItems.isEmpty());
}

// Surrounding whitespace, including the tab, is trimmed and a trailing slash added before the path
// is stored.
TEST_F(GlobalTest, TemporaryFolderIsTrimmed) {
    TGlobal global(app(), QStringLiteral("  ") + dir.path() + QStringLiteral("/tmp\t"), fixedTime);
    EXPECT_EQ(global.WinTempPath(), temp());
}

// When the program folder cannot be written, settings go to XDG_CONFIG_HOME/kelvor-manager and the
// log to XDG_STATE_HOME/kelvor-manager/log. ScopedEnv restores each variable when its scope ends.
TEST_F(GlobalTest, SettingsAndLogFallBackWhenTheProgramFolderIsNotWritable) {
    const QString missing = dir.path() + QStringLiteral("/no/such/app/");
    {
        ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/cfg")));
        ScopedEnv state("XDG_STATE_HOME", QFile::encodeName(dir.path() + QStringLiteral("/state")));
        EXPECT_EQ(ConfigFolderFor(missing), dir.path() + QStringLiteral("/cfg/kelvor-manager/"));
        EXPECT_EQ(LogFolderFor(missing), dir.path() + QStringLiteral("/state/kelvor-manager/log/"));
        TGlobal global(missing, temp(), fixedTime);
        EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/state/kelvor-manager/log")).isDir());
        EXPECT_EQ(gIniConfig->FileName(),
                  dir.path() + QStringLiteral("/cfg/kelvor-manager/Config.ini"));
    }
    // The fallback Config.ini exists only after TGlobal is destroyed, because settings are written
    // at shutdown.
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/cfg/kelvor-manager/Config.ini")));
    {
        // Unset (or relative) variables mean the usual folders under the home folder.
        ScopedEnv home("HOME", QFile::encodeName(dir.path() + QStringLiteral("/home")));
        // A relative or empty variable is treated as unset, giving HOME/.config and
        // HOME/.local/state.
        ScopedEnv config("XDG_CONFIG_HOME", "relative");
        ScopedEnv state("XDG_STATE_HOME", "");
        EXPECT_EQ(ConfigFolderFor(missing),
                  dir.path() + QStringLiteral("/home/.config/kelvor-manager/"));
        EXPECT_EQ(LogFolderFor(missing),
                  dir.path() + QStringLiteral("/home/.local/state/kelvor-manager/log/"));
    }
}

TEST_F(GlobalTest, FindFileNoCase) {
    QDir().mkpath(app() + QStringLiteral("Data"));
    writeFile(app() + QStringLiteral("Data/db.Qendal"), "x");
    writeFile(app() + QStringLiteral("Data/db_MRX2.Qendal"), "x");
    // Each component is matched without regard to case. When nothing matches, the asked path comes
    // back unchanged, and an empty path gives an empty result.
    const QPair<QString, QString> cases[] = {
        {QStringLiteral("Data/DB.Qendal"), QStringLiteral("Data/db.Qendal")},
        {QStringLiteral("data/DB.QENDAL"), QStringLiteral("Data/db.Qendal")},
        {QStringLiteral("Data/DB_mrx2.Qendal"), QStringLiteral("Data/db_MRX2.Qendal")},
        {QStringLiteral("Data/db.Qendal"), QStringLiteral("Data/db.Qendal")},
        {QStringLiteral("Data/DB_MRX3.Qendal"),
         QStringLiteral("Data/DB_MRX3.Qendal")},  // none: as given
        {QStringLiteral("Other/DB.Qendal"), QStringLiteral("Other/DB.Qendal")},
    };
    for (const auto& [asked, found] : cases)
        EXPECT_EQ(FindFileNoCase(app() + asked), app() + found) << asked.toStdString();
    EXPECT_EQ(FindFileNoCase(QString()), QString());
}

// DefaultNoteItems is a mutable global read by GetPageTitle, so renaming an entry changes the
// title. It is reset from EnglishNoteItems so later tests see the defaults; poAllData has no entry
// and gets an empty title.
TEST(NoteItems, TableAndTitles) {
    const QPair<const char*, TPageOption> expected[NoteItemCount] = {
        {"Tables", poNULL},
        {"PLU", poPlu},
        {"Department", poDepart},
        {"Group", poGroup},
        {"Customer", poCustomer},
        {"Logo...", poLogo},
        {"System Flags", poSystemFlags},
        {"Discounts", poDiscounts},
        {"Tickets", poTickets},
        {"Tail Message", poTailMsgs},
        {"Clerks", poClerks},
        {"Advert", poAdvertMsg},
        {"RS232", poRs232},
        {"Ethernet", poEthernet},
        {"ReportServer", poReportServer},
        {"PrintSpeed", poPrintSpeed},
        {"HeadMessages", poHeadMsg},
        {"TaxRates", poTaxRates},
        {"CardDigits", poCardDigit},
        {"Invoice", poInvoice},
        {"Fresh BarCode", poFreshCode},
        {"Email", poEmail},
        {"Other", poOther},
    };
    for (int i = 0; i < NoteItemCount; ++i) {
        EXPECT_EQ(DefaultNoteItems[i].Title, QLatin1String(expected[i].first)) << i;
        EXPECT_EQ(DefaultNoteItems[i].Page, expected[i].second) << i;
        EXPECT_TRUE(DefaultNoteItems[i].Visible) << i;
    }
    EXPECT_EQ(GetPageTitle(poLogo), QStringLiteral("Logo..."));
    EXPECT_EQ(GetPageTitle(poNULL), QStringLiteral("Tables"));
    EXPECT_EQ(GetPageTitle(poAllData), QString());
    DefaultNoteItems[5].Title = QStringLiteral("Logos");
    EXPECT_EQ(GetPageTitle(poLogo), QStringLiteral("Logos"));
    DefaultNoteItems = EnglishNoteItems();
}

class RemovableTest : public ::testing::Test {
protected:
    // A block device entry linking to its place in a fake device tree.
    void device(const QString& name, const QString& devicePath, const char* removable) {
        // Each device is a real folder under devices/, optionally holding a removable file, with a
        // symlink to it under block/.
        const QString real = dir.path() + QStringLiteral("/devices/") + devicePath;
        ASSERT_TRUE(QDir().mkpath(real));
        if (removable) writeFile(real + QStringLiteral("/removable"), removable);
        ASSERT_TRUE(QFile::link(real, block() + name));
    }
    QString root(const char* name) {
        const QString path = dir.path() + QStringLiteral("/media/") + QLatin1String(name);
        QDir().mkpath(path);
        return path;
    }
    QString block() const { return dir.path() + QStringLiteral("/block/"); }

    QTemporaryDir dir;
};

// A partition with no removable file of its own is judged by its parent device's file: sda1 (0) is
// dropped and sdb1 (1) kept. sdc1 and mmcblk0p1 are expected to be kept although their trees hold
// no removable file. The whole disk sdd is kept through its own file.
TEST_F(RemovableTest, KeepsMountedRemovableDevicesOnly) {
    QDir().mkpath(block());
    device(QStringLiteral("sda1"), QStringLiteral("pci0/ata1/block/sda/sda1"), nullptr);
    writeFile(dir.path() + QStringLiteral("/devices/pci0/ata1/block/sda/removable"), "0\n");
    device(QStringLiteral("sdb1"), QStringLiteral("pci0/ehci/block/sdb/sdb1"), nullptr);
    writeFile(dir.path() + QStringLiteral("/devices/pci0/ehci/block/sdb/removable"), "1\n");
    device(QStringLiteral("sdc1"), QStringLiteral("pci0/usb2/2-1/block/sdc/sdc1"), nullptr);
    device(QStringLiteral("mmcblk0p1"),
           QStringLiteral("pci0/mmc_host/mmc0/block/mmcblk0/mmcblk0p1"), nullptr);
    device(QStringLiteral("sdd"), QStringLiteral("pci0/ahci/block/sdd"), "1");

    // A mount point that does not exist, a non-device source and an unknown device are dropped. A
    // repeated mount is listed once, and results follow mount order with a trailing slash.
    const QList<QPair<QString, QString>> mounts = {
        {QStringLiteral("/"), QStringLiteral("/dev/sda1")},
        {root("card"), QStringLiteral("/dev/sdb1")},
        {root("stick"), QStringLiteral("/dev/sdc1")},
        {root("sd"), QStringLiteral("/dev/mmcblk0p1")},
        {root("whole"), QStringLiteral("/dev/sdd")},
        {dir.path() + QStringLiteral("/media/gone"), QStringLiteral("/dev/sdd")},  // no root folder
        {root("ram"), QStringLiteral("tmpfs")},
        {root("unknown"), QStringLiteral("/dev/sdz9")},
        {root("card"), QStringLiteral("/dev/sdb1")},  // mounted twice
    };
    const QString media = dir.path() + QStringLiteral("/media/");
    const QStringList expected = {media + QStringLiteral("card/"), media + QStringLiteral("stick/"),
                                  media + QStringLiteral("sd/"), media + QStringLiteral("whole/")};
    EXPECT_EQ(RemovableRoots(mounts, block()), expected);
}

TEST_F(RemovableTest, EnvironmentReplacesTheList) {
    const QString a = root("a"), b = root("b");
    // The variable is a colon-separated list that replaces detection. Empty entries and missing
    // folders are skipped, and the repeat of a with a leading space adds no third entry.
    ScopedEnv roots("KELVOR_REMOVABLE_ROOTS",
                    QFile::encodeName(a + QStringLiteral("::") + b + QStringLiteral("/:") +
                                      dir.path() + QStringLiteral("/missing: ") + a));
    EXPECT_EQ(GetRemovableDrives(), (QStringList{a + QLatin1Char('/'), b + QLatin1Char('/')}));
    // Set but empty means no removable roots at all, rather than falling back to detection.
    ScopedEnv none("KELVOR_REMOVABLE_ROOTS", "");
    EXPECT_TRUE(GetRemovableDrives().isEmpty());
}

}  // namespace
