/*
 * Tests of the data module's files. The whole-data file holds a tagged parameter chunk, four
 * tagged logo chunks and then the raw SQLite database, and is written by Back and read by Restore
 * through Tdm; the SD-card file holds blocks behind an offset header. Fixtures build databases
 * from the template schema in scratch folders, snapshot folders byte for byte with folderState and
 * force write failures with FileSizeLimit. The restore tests require each damaged, foreign or
 * oversized file to be refused with a telling message. A refusal must leave the working copy, its
 * connection, the known PLU row and the shared TDbConfig as they were. A failure or crash during
 * the swap of working files must never mix old and new.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <functional>
#include <random>

#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DBManager.h"
#include "KelvorError.h"
#include "TestSupport.h"
#include "dbDm.h"
#include "uDbClass.h"

using ::testing::HasSubstr;
using testsupport::hex;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Repeatable filler: byte i is seed + 7*i, wrapping in a char; seed 1 gives 01 08 0F 16 and so on.
QByteArray bytesOf(int size, char seed) {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i) b[i] = char(seed + i * 7);
    return b;
}

// A database of our schema with the given Config row, as file bytes.
QByteArray dataBaseBytes(const std::function<void(const SqliteDb&)>& edit = {}) {
    // The scratch folder is removed on return; the inner block closes the database before its file
    // is read.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.sqlite"));
    {
        SqliteDb db;
        EXPECT_TRUE(db.open(path));
        // Template schema with the default Config of mtMRX1; edit then lets a test build a file
        // that breaks one check.
        CreateTemplateDataBase(db, DefaultConfigValues(mtMRX1));
        if (edit) edit(db);
    }
    return readFile(path);
}

TFileNames namesIn(const QString& folder) {
    return WorkingFileNames(folder, folder + QStringLiteral("/../Data/DB.Qendal"));
}

QStringList workingFiles(const TFileNames& f) {
    // The six working files a restore writes or drops.
    return {f.ParameterFile, f.LogoFile, f.LogoFile1, f.LogoFile2, f.LogoFile3, f.DataBaseFile};
}

// Every file of a folder (hidden ones too) with its bytes.
QMap<QString, QByteArray> folderState(const QString& folder) {
    // Hidden and system files count too, so a left-over temporary or journal file makes two states
    // differ; subfolders are not read here.
    QMap<QString, QByteArray> state;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        state.insert(name, readFile(dir.filePath(name)));
    return state;
}

// Lowers the file-size limit of the process so that writes beyond it fail with EFBIG, as
// on a full disk.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored first, because its default action would end the process instead of
    // letting the write fail. Only the soft limit, rlim_cur, is lowered, and it holds for the
    // whole process.
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lower = m_old;
        lower.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lower), 0);
    }
    ~FileSizeLimit() {
        // Undone in the reverse order of the constructor: limit first, then the signal action.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

class DBManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        files = namesIn(dir.filePath(QStringLiteral("work")));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("work"))));
        // The module keeps a pointer to config and updates it, so tests read the Config values
        // back through this member.
        module = std::make_unique<Tdm>(files, &config);
    }

    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }

    // Opens a data set with a few PLUs, so that a later failure has something to lose.
    void openKnownDataSet() {
        // A 1815-byte parameter block, logos of 3, 1, 0 and 1 bytes, and the template database.
        writeFile(path("known.Qendal"),
                  BuildWholeData(bytesOf(1815, 1), {hex("01 42 4D"), hex("00"), {}, hex("02")},
                                 dataBaseBytes()));
        ASSERT_TRUE(module->Restore(path("known.Qendal")));
        // Added after the open, so it exists only in the live database; expectWorkingCopyUnchanged
        // looks for it.
        module->Execute(QStringLiteral("INSERT INTO PLU (id, Barcode, ccName) VALUES (?, ?, ?)"),
                        {Value(5), Value(QStringLiteral("4001")), Value(QStringLiteral("Milk"))});
    }

    // Restores a data file of these bytes and expects a refusal whose text holds message.
    void expectRestoreRefused(const QByteArray& file, const char* message) {
        writeFile(path("bad.Qendal"), file);
        // A normal return counts as a failure; an exception of another type escapes the test.
        try {
            module->Restore(path("bad.Qendal"));
            ADD_FAILURE() << "accepted";
        } catch (const KelvorError& e) {
            EXPECT_THAT(e.text().toStdString(), HasSubstr(message));
        }
    }

    void expectWorkingCopyUnchanged(const QMap<QString, QByteArray>& before) {
        const QString work = dir.filePath(QStringLiteral("work"));
        EXPECT_EQ(folderState(work), before);
        EXPECT_EQ(QDir(work).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());  // no staging folder left behind
        // Still connected to the old database: its Milk row is there and config holds the old
        // count of 1000 PLUs.
        ASSERT_TRUE(module->Connected());
        EXPECT_EQ(module->Query(QStringLiteral("SELECT ccName FROM PLU WHERE id = ?"), {Value(5)}),
                  QList<QList<Value>>({{Value(QStringLiteral("Milk"))}}));
        EXPECT_EQ(config.PLUCount(), 1000);
    }

    QTemporaryDir dir;
    TFileNames files;
    TDbConfig config;
    std::unique_ptr<Tdm> module;
};

}  // namespace

// ---- whole-data file ----

TEST(WholeDataFormat, ChunksAreLaidOutByteForByte) {
    // Each chunk is a two-byte tag, a four-byte big-endian length and the bytes. An empty logo
    // still gets its header with length 0, and the database follows with no header of its own.
    const QByteArray file =
        BuildWholeData(hex("11 22 33"), {hex("01 42 4D"), hex("00"), {}, hex("02 03")}, hex("DB"));
    EXPECT_EQ(file, hex("AA 55 00000003 112233"
                        "AA 66 00000003 01424D"
                        "AA 67 00000001 00"
                        "AA 68 00000000"
                        "AA 69 00000002 0203"
                        "DB"));
}

TEST(WholeDataFormat, ReadsFilesWithChunksMissing) {
    struct Case {
        const char* name;
        QByteArray file;
        bool hasParameter;
        std::array<bool, 4> hasLogo;
        QByteArray dataBase;
    };
    // Each tag may be missing; whatever follows the last tag found is the database, empty
    // included.
    const Case cases[] = {
        {"all chunks",
         hex("AA55 00000001 77 AA66 00000000 AA67 00000000 AA68 00000000 "
             "AA69 00000001 09 5351"),
         true,
         {true, true, true, true},
         hex("5351")},
        {"starts with a logo",
         hex("AA66 00000001 01 AA67 00000000 5351"),
         false,
         {true, true, false, false},
         hex("5351")},
        {"no logos",
         hex("AA55 00000002 0102 53514C"),
         true,
         {false, false, false, false},
         hex("53514C")},
        {"database only",
         hex("53514C697465"),
         false,
         {false, false, false, false},
         hex("53514C697465")},
        // Tags are looked for in their order only: a logo 1 after logo 2 is database.
        {"logos out of order",
         hex("AA67 00000000 AA66 00000000"),
         false,
         {false, true, false, false},
         hex("AA66 00000000")},
        {"empty file", QByteArray(), false, {false, false, false, false}, QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWholeData data;
        QString error;
        // Missing chunks are no error: every case parses.
        ASSERT_TRUE(ParseWholeData(c.file, data, &error)) << error.toStdString();
        EXPECT_EQ(data.Parameter.has_value(), c.hasParameter);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(data.Logos[i].has_value(), c.hasLogo[i]) << i;
        EXPECT_EQ(data.DataBase, c.dataBase);
    }
}

TEST(WholeDataFormat, RefusesChunksThatRunPastTheEnd) {
    // Chunk sizes: parameter 6 + 1815, logos 1 and 2 are 6 + 2 each, logos 3 and 4 are 6 + 1 each.
    // The offsets below are sums of these.
    const QByteArray good = BuildWholeData(
        bytesOf(1815, 3), {hex("0142"), hex("0042"), hex("00"), hex("01")}, hex("53514C"));
    struct Case {
        const char* name;
        QByteArray file;
        const char* message;
    };
    QByteArray maxLength = good;
    // Byte 2 is where the parameter length field starts.
    maxLength.replace(2, 4, hex("FFFFFFFF"));
    QByteArray maxLogo = good;
    // 6 + 1815 + 8 + 8 is logo 3's tag, and 2 more is its length field.
    maxLogo.replace(6 + 1815 + 8 + 8 + 2, 4, hex("FFFFFFFF"));
    // FFFFFFFF appears in full as 4294967295 bytes, so the needed size does not wrap. "logo 1 cut"
    // keeps logo 1's 6-byte header and 1 of its 2 bytes.
    const Case cases[] = {
        {"parameter cut", good.left(6 + 100), "parameter chunk needs 1815 bytes, only 100 remain"},
        {"parameter header cut", hex("AA 55 00 00"), "parameter chunk header is cut short"},
        {"parameter length FFFFFFFF", maxLength, "parameter chunk needs 4294967295 bytes"},
        {"logo 1 cut", good.left(6 + 1815 + 7), "logo 1 chunk needs 2 bytes, only 1 remain"},
        {"logo 2 cut", good.left(6 + 1815 + 8 + 6 + 1), "logo 2 chunk needs 2 bytes, only 1"},
        {"logo 3 length FFFFFFFF", maxLogo, "logo 3 chunk needs 4294967295 bytes"},
        {"logo 4 header cut", good.left(6 + 1815 + 8 + 8 + 7 + 3), "logo 4 chunk header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWholeData data;
        data.DataBase = hex("01");
        QString error;
        EXPECT_FALSE(ParseWholeData(c.file, data, &error));
        EXPECT_THAT(error.toStdString(), HasSubstr(c.message));
        EXPECT_EQ(data.DataBase, hex("01"));  // untouched
    }
}

TEST_F(DBManagerTest, BackWritesEveryChunkAndASnapshotOfTheLiveDatabase) {
    openKnownDataSet();
    const QByteArray param = bytesOf(1815, 9);
    const std::array<QByteArray, 4> logos = {bytesOf(300, 1), bytesOf(20, 2), QByteArray(),
                                             bytesOf(7, 3)};
    // Logo 3 is empty, to check that an empty chunk comes back as an empty file.
    ASSERT_TRUE(module->Back(path("out.Qendal"), param, logos[0], logos[1], logos[2], logos[3]));
    EXPECT_TRUE(module->Connected());  // the connection was never closed

    const QByteArray file = readFile(path("out.Qendal"));
    TWholeData data;
    ASSERT_TRUE(ParseWholeData(file, data, nullptr));
    const qint64 dbSize = data.DataBase.size();
    // Each of the four logos adds a 6-byte header: 6 + 1815 + 24 + (300 + 20 + 0 + 7) + the
    // database.
    EXPECT_EQ(file.size(), 6 + 1815 + 4 * 6 + 300 + 20 + 0 + 7 + dbSize);
    // Length 0x0717 is 1815, the parameter block's size.
    EXPECT_EQ(file.left(6), hex("AA 55 00 00 07 17"));
    // Skips the parameter chunk and logos 1 and 2 and lands on logo 3's empty header.
    EXPECT_EQ(file.mid(6 + 1815 + 6 + 300 + 6 + 20, 6), hex("AA 68 00 00 00 00"));
    EXPECT_TRUE(HasSqliteHeader(data.DataBase));

    // Opening it elsewhere gives the same data set, the row added after the open included.
    TDbConfig otherConfig;
    const TFileNames other = namesIn(dir.filePath(QStringLiteral("other")));
    // A second module with its own folder and Config restores the file.
    Tdm second(other, &otherConfig);
    ASSERT_TRUE(second.Restore(path("out.Qendal")));
    EXPECT_EQ(readFile(other.ParameterFile), param);
    EXPECT_EQ(readFile(other.LogoFile), logos[0]);
    EXPECT_EQ(readFile(other.LogoFile1), logos[1]);
    EXPECT_TRUE(QFileInfo::exists(other.LogoFile2));
    EXPECT_EQ(readFile(other.LogoFile2), QByteArray());
    EXPECT_EQ(readFile(other.LogoFile3), logos[3]);
    EXPECT_EQ(readFile(other.DataBaseFile), data.DataBase);
    // Equal PLU tables show the snapshot holds the row added after the open.
    EXPECT_EQ(second.LoadTable(poPlu), module->LoadTable(poPlu));
}

TEST_F(DBManagerTest, BackKeepsTheParameterBlockWhole) {
    openKnownDataSet();
    // A block longer than 1815 bytes goes into the chunk uncut.
    const QByteArray longer = bytesOf(2000, 4);
    ASSERT_TRUE(module->Back(path("long.Qendal"), longer, {}, {}, {}, {}));
    TWholeData data;
    ASSERT_TRUE(ParseWholeData(readFile(path("long.Qendal")), data, nullptr));
    EXPECT_EQ(data.Parameter, longer);

    writeFile(path("keep.Qendal"), hex("0102"));
    try {
        // 1814 bytes, one short, are refused with a read error, and the existing file keeps its
        // bytes.
        module->Back(path("keep.Qendal"), bytesOf(1814, 1), {}, {}, {}, {});
        ADD_FAILURE() << "a short parameter block was written";
    } catch (const KelvorError& e) {
        EXPECT_THAT(e.text().toStdString(), HasSubstr("Stream read error"));
    }
    EXPECT_EQ(readFile(path("keep.Qendal")), hex("0102"));
}

TEST_F(DBManagerTest, BackOntoAFullDiskLeavesTheOldFileAsItWas) {
    openKnownDataSet();
    // Two logos of 200 KiB push the whole file over the 150 KiB limit below.
    const QByteArray big = bytesOf(200 * 1024, 5);
    ASSERT_TRUE(module->Back(path("data.Qendal"), bytesOf(1815, 2), {}, {}, {}, {}));
    const QMap<QString, QByteArray> before = folderState(dir.path());
    {
        // Large enough for the database snapshot, too small for the whole file.
        FileSizeLimit limit(150 * 1024);
        try {
            module->Back(path("data.Qendal"), bytesOf(1815, 2), big, big, {}, {});
            ADD_FAILURE() << "a save onto a full disk reported success";
        } catch (const KelvorError& e) {
            EXPECT_THAT(e.text().toStdString(), HasSubstr("Cannot write"));
        }
    }
    EXPECT_EQ(folderState(dir.path()), before);  // old file intact, no temporary file left
    EXPECT_TRUE(module->Connected());
}

// The copy of the database is made in the working folder: when that folder's disk is full (a
// file-size limit here), the message names the working folder and the system's reason, not
// SQLite's text and not the target, whose disk has room.
TEST_F(DBManagerTest, BackWhoseDatabaseCopyCannotBeWrittenNamesTheWorkingFolder) {
    openKnownDataSet();
    ASSERT_TRUE(module->Back(path("data.Qendal"), bytesOf(1815, 2), {}, {}, {}, {}));
    const QMap<QString, QByteArray> before = folderState(dir.path());
    // The folder of the working database, which the message must name.
    const QString work = QFileInfo(files.DataBaseFile).absolutePath();
    {
        // 1024 bytes is too small for the database copy, so the failure comes at the copy, before
        // the target is touched.
        FileSizeLimit limit(1024);
        try {
            module->Back(path("data.Qendal"), bytesOf(1815, 2), {}, {}, {}, {});
            ADD_FAILURE() << "a save whose copy could not be written reported success";
        } catch (const KelvorError& e) {
            EXPECT_THAT(e.text().toStdString(),
                        HasSubstr(QStringLiteral("cannot copy the database into the working "
                                                 "folder %1: File too large")
                                      .arg(work)
                                      .toStdString()));
            EXPECT_THAT(e.text().toStdString(), ::testing::Not(HasSubstr("Statement failed")));
        }
    }
    EXPECT_EQ(folderState(dir.path()), before);
    EXPECT_TRUE(module->Connected());
}

TEST_F(DBManagerTest, BackRefusesAReadOnlyTarget) {
    openKnownDataSet();
    writeFile(path("ro.Qendal"), hex("0102"));
    // Owner and group may read, nobody may write; Back must throw and leave the bytes.
    QFile::setPermissions(path("ro.Qendal"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    EXPECT_THROW(module->Back(path("ro.Qendal"), bytesOf(1815, 2), {}, {}, {}, {}), KelvorError);
    EXPECT_EQ(readFile(path("ro.Qendal")), hex("0102"));
}

TEST_F(DBManagerTest, RestoreDropsWorkingFilesTheNewFileDoesNotCarry) {
    openKnownDataSet();
    ASSERT_TRUE(QFileInfo::exists(files.LogoFile3));
    // A file of a database part only, with no parameter and no logos.
    writeFile(path("bare.Qendal"), dataBaseBytes());
    // A journal a crash left beside the old database must not reach the new one.
    writeFile(files.DataBaseFile + QStringLiteral("-journal"), bytesOf(512, 3));
    ASSERT_TRUE(module->Restore(path("bare.Qendal")));
    for (const QString& f : workingFiles(files))
        EXPECT_EQ(QFileInfo::exists(f), f == files.DataBaseFile) << f.toStdString();
    EXPECT_FALSE(QFileInfo::exists(files.DataBaseFile + QStringLiteral("-journal")));
    EXPECT_TRUE(module->LoadTable(poPlu).isEmpty());
}

TEST_F(DBManagerTest, DamagedFilesAreRefusedAndTheWorkingCopyStays) {
    openKnownDataSet();
    const QByteArray param = bytesOf(1815, 7);
    const std::array<QByteArray, 4> logos = {hex("0142"), hex("0042"), hex("00"), hex("01")};
    const QByteArray db = dataBaseBytes();
    const QByteArray good = BuildWholeData(param, logos, db);
    // Offset where the database part starts in good.
    const qint64 dbAt = good.size() - db.size();
    auto withDb = [&](const QByteArray& part) { return BuildWholeData(param, logos, part); };
    auto editedDb = [&](const char* sql) {
        return withDb(
            dataBaseBytes([sql](const SqliteDb& d) { d.executeScript(QString::fromLatin1(sql)); }));
    };
    // A fixed seed, so the random bytes are the same on each run.
    QByteArray random(4096, '\0');
    std::mt19937 gen(7);
    for (char& c : random) c = char(gen());
    // Files that start with another database format's signature, padded to 2000 bytes; each is
    // named in its own message.
    QByteArray jet = hex("00010000") + QByteArray("Standard Jet DB") + QByteArray(2000, '\0');
    QByteArray ace = hex("00010000") + QByteArray("Standard ACE DB") + QByteArray(2000, '\0');
    // Only the parameter length changes, to FFFFFFFF.
    QByteArray hugeParam = good;
    hugeParam.replace(2, 4, hex("FFFFFFFF"));

    struct Case {
        const char* name;
        QByteArray file;
        const char* message;
    };
    // Table sizes are checked against the file's own Config: the template holds 16 departments and
    // 10 groups, as the messages show.
    const Case cases[] = {
        {"cut in the parameter chunk", good.left(1000), "parameter chunk needs"},
        {"cut in logo 1", good.left(6 + 1815 + 7), "logo 1 chunk"},
        {"cut in logo 4", good.left(dbAt - 1), "logo 4 chunk"},
        {"cut in the database", good.left(dbAt + 5000), "database is damaged"},
        {"length FFFFFFFF", hugeParam, "needs 4294967295 bytes"},
        {"no database part", withDb({}), "holds no database"},
        {"random database part", withDb(random), "not a database"},
        {"SQLite header then noise", withDb(QByteArray("SQLite format 3\0", 16) + random),
         "database is damaged"},
        {"MS Access (Jet)", withDb(jet), "MS Access database"},
        {"MS Access (ACE)", withDb(ace), "MS Access database"},
        {"Config without rows", editedDb("DELETE FROM Config"), "Config table holds no row"},
        {"PLU count out of bounds", editedDb("UPDATE Config SET PLUCount = 70000"), "PLUCount"},
        {"record length too short", editedDb("UPDATE Config SET PLULength = 61"), "PLULength"},
        {"more PLUs than its Config allows",
         editedDb("UPDATE Config SET PLUCount = 2; INSERT INTO PLU (id) VALUES (1), (2), (3)"),
         "The PLU table holds 3 rows; the file's Config allows 2"},
        {"more departments than its Config allows",
         editedDb("INSERT INTO Department (depIdx) VALUES (17)"),
         "The Department table holds 17 rows; the file's Config allows 16"},
        {"more groups than its Config allows", editedDb("UPDATE Config SET GroupCount = 9"),
         "The ccGroup table holds 10 rows; the file's Config allows 9"},
        {"more customers than its Config allows",
         editedDb("UPDATE Config SET CustomerCount = 1; INSERT INTO Customer (ID) VALUES (1), (2)"),
         "The Customer table holds 2 rows; the file's Config allows 1"},
        {"table missing", editedDb("DROP TABLE ccGroup"), "no table ccGroup"},
        {"a view in place of a table",
         editedDb("DROP TABLE PLU; CREATE VIEW PLU AS SELECT 1 AS RecID, 5 AS id, '' AS Barcode, "
                  "'Milk' AS ccName, 0 AS unitPrice, 0 AS Stock, 0 AS depIdx, 0 AS groupIdx, "
                  "0 AS TaxID, 0 AS changeprice, 0 AS numinput, 0 AS noteprint, 0 AS PrintMode, "
                  "0 AS Status"),
         "no table PLU"},
        {"column missing", editedDb("ALTER TABLE Customer DROP COLUMN CheckFlag"),
         "column CheckFlag"},
        {"another program's file", editedDb("PRAGMA application_id = 7"), "another program"},
        {"newer schema", editedDb("PRAGMA user_version = 99"), "newer version"},
    };
    // Taken once: each refusal must leave exactly this state, so a leak from one case also fails
    // the cases after it.
    const QMap<QString, QByteArray> before = folderState(dir.filePath(QStringLiteral("work")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRestoreRefused(c.file, c.message);
        expectWorkingCopyUnchanged(before);
    }
}

// A schema object of a file runs its own SQL on reads and writes: the check reads the schema
// only, refuses anything that is not ours by name, and never evaluates it.
TEST_F(DBManagerTest, SchemaObjectsThatAreNotOursAreRefusedUnrun) {
    openKnownDataSet();
    // A parameter block of the minimum length and four empty logos, so only the database part
    // differs between cases.
    auto editedDb = [](const char* sql) {
        return BuildWholeData(
            bytesOf(MinParameterLength, 7), {},
            dataBaseBytes([sql](const SqliteDb& d) { d.executeScript(QString::fromLatin1(sql)); }));
    };
    // Each message names the object that differs and, for a column, both its declaration and ours.
    const struct {
        const char* name;
        const char* sql;
        const char* message;
    } cases[] = {
        // Evaluated, the expression would take seconds and a gigabyte.
        {"generated column",
         "ALTER TABLE Config ADD COLUMN Slow INTEGER GENERATED ALWAYS AS "
         "(length(printf('%.*c', 1000000000, 'x')))",
         "Table Config has a generated column Slow"},
        {"stored generated column",
         "DROP TABLE ccGroup; CREATE TABLE ccGroup (RecID INTEGER PRIMARY KEY AUTOINCREMENT, "
         "Id INTEGER NOT NULL DEFAULT 0, GroupName VARCHAR(255), Status INTEGER NOT NULL "
         "DEFAULT 0, Twice INTEGER GENERATED ALWAYS AS (Id * 2) STORED)",
         "Table ccGroup has a generated column Twice"},
        {"trigger",
         "CREATE TRIGGER PLU_touch AFTER INSERT ON PLU BEGIN UPDATE Config SET PLUCount = 1; END",
         "trigger PLU_touch"},
        {"view", "CREATE VIEW Cheap AS SELECT * FROM PLU", "view Cheap"},
        {"extra table", "CREATE TABLE Notes (Text VARCHAR(50))", "table Notes"},
        {"extra index", "CREATE INDEX PLU_name ON PLU(ccName)", "index PLU_name"},
        {"our index on other columns", "DROP INDEX PLU_id; CREATE INDEX PLU_id ON PLU(ccName)",
         "index PLU_id is declared differently"},
        {"missing index", "DROP INDEX Customer_VatNum", "no index Customer_VatNum"},
        {"extra column", "ALTER TABLE Config ADD COLUMN Extra INTEGER",
         "Table Config has a column Extra"},
        {"missing column", "ALTER TABLE PLU DROP COLUMN Stock", "Table PLU has no column Stock"},
        {"renamed column", "ALTER TABLE PLU RENAME COLUMN ccName TO Name",
         "Table PLU has no column ccName"},
        {"wrong type",
         "DROP TABLE ccGroup; CREATE TABLE ccGroup (RecID INTEGER PRIMARY KEY AUTOINCREMENT, "
         "Id TEXT, GroupName VARCHAR(255), Status INTEGER NOT NULL DEFAULT 0)",
         "Column ccGroup.Id is declared TEXT; ours is INTEGER NOT NULL DEFAULT 0"},
        {"other default",
         "DROP TABLE ccGroup; CREATE TABLE ccGroup (RecID INTEGER PRIMARY KEY AUTOINCREMENT, "
         "Id INTEGER NOT NULL DEFAULT 0, GroupName VARCHAR(255), Status INTEGER NOT NULL "
         "DEFAULT (random()))",
         "Column ccGroup.Status is declared INTEGER NOT NULL DEFAULT random(); ours is INTEGER NOT "
         "NULL DEFAULT 0"},
        {"a constraint the pragmas do not show",
         "DROP TABLE ccGroup; CREATE TABLE ccGroup (RecID INTEGER PRIMARY KEY AUTOINCREMENT, "
         "Id INTEGER NOT NULL DEFAULT 0, GroupName VARCHAR(255), Status INTEGER NOT NULL "
         "DEFAULT 0 CHECK (length(printf('%.*c', 1000000000, 'x')) > 0))",
         "table ccGroup is declared differently"},
    };
    const QMap<QString, QByteArray> before = folderState(dir.filePath(QStringLiteral("work")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRestoreRefused(editedDb(c.sql), c.message);
        expectWorkingCopyUnchanged(before);
    }
}

// The reproducer kept for the restore fuzz target: our schema at a small page size and a
// Config column that costs seconds and a gigabyte each time it is evaluated. Run with
// KELVOR_REGENERATE_REGRESSIONS=1 to write it again.
TEST_F(DBManagerTest, TheKeptGeneratedColumnReproducerIsRefused) {
    // Peak memory is measured for the whole process, so the check only runs in a fresh one.
    if (!testsupport::InFreshProcess()) return;
    const QString kept = QStringLiteral(KELVOR_FIXTURES
                                        "/../../fuzz/regressions/whole_data_restore/"
                                        "generated-column-in-config.Qendal");
    if (qEnvironmentVariableIsSet("KELVOR_REGENERATE_REGRESSIONS")) {
        QTemporaryDir scratch;
        const QString file = scratch.filePath(QStringLiteral("x.sqlite"));
        {
            SqliteDb db;
            ASSERT_TRUE(db.open(file));
            // A 512-byte page keeps the file under the 16 KiB checked below; SQLite takes the page
            // size only before any table exists.
            db.executeScript(QStringLiteral("PRAGMA page_size = 512"));
            CreateTemplateDataBase(db, DefaultConfigValues(mtMRX1));
            db.executeScript(
                QStringLiteral("ALTER TABLE Config ADD COLUMN Slow INTEGER GENERATED ALWAYS AS "
                               "(length(printf('%.*c', 1000000000, 'x')))"));
        }
        // Empty parameter and logos: the database part alone carries the case.
        writeFile(kept, BuildWholeData({}, {}, readFile(file)));
    }
    const QByteArray bytes = readFile(kept);
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_LT(bytes.size(), 16 * 1024);
    expectRestoreRefused(bytes, "Table Config has a generated column Slow");
    // Refused before the column is evaluated, which alone would write a gigabyte.
    const long peakKb = testsupport::PeakResidentKb();
    // A peak under 512 MiB shows the column was never evaluated.
    EXPECT_LT(peakKb, 512 * 1024) << peakKb << " kB at the peak";
}

TEST_F(DBManagerTest, MissingAndOversizedFilesAreRefusedBeforeAnythingChanges) {
    openKnownDataSet();
    const QMap<QString, QByteArray> before = folderState(dir.filePath(QStringLiteral("work")));
    EXPECT_THROW(module->Restore(path("missing.Qendal")), KelvorError);
    QFile huge(path("huge.Qendal"));
    // A file one byte over MaxDataFileSize; it must be refused on its size alone.
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(MaxDataFileSize + 1));
    huge.close();
    try {
        module->Restore(path("huge.Qendal"));
        ADD_FAILURE() << "accepted";
    } catch (const KelvorError& e) {
        EXPECT_THAT(e.text().toStdString(), HasSubstr("too large"));
    }
    expectWorkingCopyUnchanged(before);
}

TEST_F(DBManagerTest, ARestoreOntoAFullDiskLeavesTheWorkingCopy) {
    openKnownDataSet();
    const QMap<QString, QByteArray> before = folderState(dir.filePath(QStringLiteral("work")));
    // A complete template data file for another model, whose staged database needs more than the
    // limit allows.
    writeFile(path("mrx5.Qendal"), BuildTemplateData(mtMRX5));
    {
        FileSizeLimit limit(4096);  // the staged database does not fit
        try {
            module->Restore(path("mrx5.Qendal"));
            ADD_FAILURE() << "a restore onto a full disk reported success";
        } catch (const KelvorError& e) {
            // What failed, on which file, and why; never the hidden staging folder.
            EXPECT_EQ(e.text(), QStringLiteral("Cannot unpack %1 into the working folder %2: %3")
                                    .arg(path("mrx5.Qendal"), dir.filePath(QStringLiteral("work")),
                                         QString::fromLocal8Bit(strerror(EFBIG))));
        }
    }
    expectWorkingCopyUnchanged(before);
}

// ---- SD-card file ----

TEST(SDFileFormat, HeaderHoldsTheBlockOffsets) {
    const TMemories blocks = {bytesOf(620, 1), bytesOf(560, 2), bytesOf(380, 3), bytesOf(1815, 4)};
    // The header is 128 bytes: five big-endian offsets (PLU, department, group, parameter, end),
    // then zeros. Here they are 128, 128 + 620 = 748, 748 + 560 = 1308, 1308 + 380 = 1688 and 1688
    // + 1815 = 3503, the file size.
    const QByteArray file = BuildSDFile(blocks);
    ASSERT_EQ(file.size(), 3503);
    EXPECT_EQ(file.left(20), hex("00000080 000002EC 0000051C 00000698 00000DAF"));
    EXPECT_EQ(file.mid(20, 108), QByteArray(108, '\0'));
    EXPECT_EQ(file.mid(128, 620), blocks[mtPLU]);
    EXPECT_EQ(file.mid(748, 560), blocks[mtDep]);
    EXPECT_EQ(file.mid(1308, 380), blocks[mtGroup]);
    EXPECT_EQ(file.mid(1688), blocks[mtParameter]);

    TMemories read;
    // Record lengths 62, 56, 38 and 1815: each block must hold whole records, 10 per table here
    // and one parameter block.
    ASSERT_TRUE(ParseSDFile(file, {62, 56, 38, 1815}, read, nullptr));
    EXPECT_EQ(read, blocks);
}

TEST(SDFileFormat, DamagedHeadersAreRefusedBeforeAnyBlockIsTaken) {
    const TMemories blocks = {bytesOf(124, 1), bytesOf(56, 2), QByteArray(), bytesOf(1815, 4)};
    // Offsets 128, 252, 308, 308 and 2123: two PLU records, one department, no groups.
    const QByteArray good = BuildSDFile(blocks);
    // Overwrites the 4-byte header word at byte at.
    auto withWord = [&](int at, const char* word) {
        QByteArray b = good;
        b.replace(at, 4, hex(word));
        return b;
    };
    struct Case {
        const char* name;
        QByteArray file;
        const char* message;
    };
    // An empty message matches any error text. 251 (FB) as the department offset leaves 123 PLU
    // bytes, not whole 62-byte records. 256 departments and 65536 PLUs are each one over the
    // table's limit.
    const Case cases[] = {
        {"header cut short", good.left(100), "header is cut short"},
        {"first offset not 128", withWord(0, "00000081"), "starts at 129"},
        {"offsets out of order", withWord(8, "000000F0"), "out of order"},
        {"parameter block past the end", good.left(good.size() - 1), "ends past the end"},
        {"parameter offset FFFFFFFF", withWord(12, "FFFFFFFF"), "ends past the end"},
        {"PLU block not whole records", withWord(4, "000000FB"), "PLU block"},
        {"group block not whole records", withWord(8, "0000013B"), ""},
        {"more departments than a table holds",
         BuildSDFile({QByteArray(), QByteArray(56 * 256, '\0'), QByteArray(), bytesOf(1815, 4)}),
         "the department block holds 256 records, more than 255"},
        {"more PLUs than a table holds",
         BuildSDFile({QByteArray(62 * 65536, '\0'), QByteArray(), QByteArray(), bytesOf(1815, 4)}),
         "the PLU block holds 65536 records, more than 65535"},
        {"larger than a card file", good + QByteArray(MaxSDFileSize - good.size() + 1, '\0'),
         "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pre-filled, to show a refused file leaves the output as it was.
        TMemories read = {hex("01"), hex("02"), hex("03"), hex("04")};
        const TMemories kept = read;
        QString error;
        EXPECT_FALSE(ParseSDFile(c.file, {62, 56, 38, 1815}, read, &error));
        EXPECT_THAT(error.toStdString(), HasSubstr(c.message));
        EXPECT_EQ(read, kept);
    }
}

TEST_F(DBManagerTest, SDFileRoundTripThroughTheModule) {
    openKnownDataSet();
    // The folders on this path do not exist yet; the save creates them.
    const QString sd = path("card/KXB12345678DAILY/tavrinpara.txt");
    const TMemories blocks = {bytesOf(620, 1), bytesOf(560, 2), bytesOf(380, 3), bytesOf(1815, 4)};
    QString error;
    ASSERT_TRUE(module->SaveToSDFile(sd, blocks, &error)) << error.toStdString();
    EXPECT_EQ(readFile(sd).size(), 3503);
    TMemories read;
    ASSERT_TRUE(module->OpenFromSDFile(sd, read, &error)) << error.toStdString();
    EXPECT_EQ(read, blocks);
}

TEST_F(DBManagerTest, OpenFromSDFileNeedsAnOpenDatabase) {
    const TMemories blocks = {bytesOf(62, 1), bytesOf(56, 2), bytesOf(38, 3), bytesOf(1815, 4)};
    // Saving needs no open database, and none is open before the read below.
    ASSERT_TRUE(module->SaveToSDFile(path("sd.txt"), blocks));
    ASSERT_FALSE(module->Connected());
    TMemories read;
    // Blocks are checked against the open data set, so with none open the read fails and read
    // stays empty.
    EXPECT_FALSE(module->OpenFromSDFile(path("sd.txt"), read));
    EXPECT_EQ(read, TMemories());
}

TEST_F(DBManagerTest, OpenFromSDFileChecksBlocksAgainstTheOpenDataSet) {
    openKnownDataSet();
    // Whole records of 60 bytes are not whole PLU records of 62.
    ASSERT_TRUE(module->SaveToSDFile(path("sd.txt"), {bytesOf(120, 1), {}, {}, bytesOf(1815, 4)}));
    TMemories read;
    QString error;
    EXPECT_FALSE(module->OpenFromSDFile(path("sd.txt"), read, &error));
    EXPECT_THAT(error.toStdString(), HasSubstr("PLU block"));
    // A missing file fails too and leaves read empty.
    EXPECT_FALSE(module->OpenFromSDFile(path("none.txt"), read, &error));
    EXPECT_EQ(read, TMemories());
}

TEST_F(DBManagerTest, SaveToSDFileLeavesReadOnlyAndOldFilesAlone) {
    const TMemories blocks = {bytesOf(62, 1), bytesOf(56, 2), bytesOf(38, 3), bytesOf(1815, 4)};
    writeFile(path("ro.txt"), hex("0102"));
    // Owner read only.
    QFile::setPermissions(path("ro.txt"), QFileDevice::ReadOwner);
    QString error;
    EXPECT_FALSE(module->SaveToSDFile(path("ro.txt"), blocks, &error));
    EXPECT_THAT(error.toStdString(), HasSubstr("read-only"));
    EXPECT_EQ(readFile(path("ro.txt")), hex("0102"));

    writeFile(path("sd.txt"), hex("0304"));
    const QMap<QString, QByteArray> before = folderState(dir.path());
    {
        // 3503 bytes cannot fit in 1000, so the write fails part way; sd.txt must keep its bytes
        // and no other file may appear.
        FileSizeLimit limit(1000);
        EXPECT_FALSE(module->SaveToSDFile(path("sd.txt"), blocks, &error));
    }
    EXPECT_THAT(error.toStdString(), HasSubstr("Cannot write"));
    EXPECT_EQ(folderState(dir.path()), before);
}

TEST_F(DBManagerTest, AFailureAfterTheSwapPutsTheOldWorkingCopyBack) {
    openKnownDataSet();
    const QMap<QString, QByteArray> before = folderState(dir.filePath(QStringLiteral("work")));
    writeFile(path("mrx2.Qendal"), BuildTemplateData(mtMRX2));
    // The new database passes every check, then its connect fails.
    module->DBManager().setAfterConnect([this](SqliteDb& db) {
        TDbConfig read;
        ReadDbConfig(db, read);
        if (read.PLUCount() == 3000) throw KelvorError(QStringLiteral("refused on connect"));
        config = read;
    });
    try {
        module->Restore(path("mrx2.Qendal"));
        ADD_FAILURE() << "accepted";
    } catch (const KelvorError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("refused on connect"));
    }
    expectWorkingCopyUnchanged(before);
}

TEST_F(DBManagerTest, AFailureAtAnyStepOfTheSwapPutsTheOldWorkingCopyBack) {
    openKnownDataSet();
    // An empty journal beside the database, so the swap has a journal step and the state to
    // restore includes it.
    writeFile(files.DataBaseFile + QStringLiteral("-journal"), QByteArray());
    const QMap<QString, QByteArray> before = folderState(dir.filePath(QStringLiteral("work")));
    writeFile(path("mrx2.Qendal"), BuildTemplateData(mtMRX2));
    int steps = 0;
    // Keeps the highest step reached plus one, to count the steps of a whole restore.
    module->DBManager().setSwapStepHook([&steps](int step) { steps = std::max(steps, step + 1); });
    ASSERT_TRUE(module->Restore(path("known.Qendal")));
    ASSERT_EQ(steps, 7);  // the journal, the parameter file, four logos, the database
    // The counting restore replaced the data set and dropped the journal, so both are put back
    // before the loop.
    openKnownDataSet();
    writeFile(files.DataBaseFile + QStringLiteral("-journal"), QByteArray());
    for (int failAt = 0; failAt < steps; ++failAt) {
        SCOPED_TRACE(failAt);
        // Each round fails one step in turn, and all must end in the state from before.
        module->DBManager().setSwapStepHook([failAt](int step) {
            if (step == failAt) throw KelvorError(QStringLiteral("disk gone"));
        });
        EXPECT_THROW(module->Restore(path("mrx2.Qendal")), KelvorError);
        expectWorkingCopyUnchanged(before);
    }
}

// A crash (nothing undone) at any step leaves a whole database, old or new, and never the
// old database's journal beside the new one.
TEST_F(DBManagerTest, ACrashDuringTheSwapNeverMixesADatabaseWithAnotherOnesJournal) {
    openKnownDataSet();
    const QByteArray oldDataBase = readFile(files.DataBaseFile);
    const QByteArray newDataBase = dataBaseBytes(
        [](const SqliteDb& d) { d.execute(QStringLiteral("INSERT INTO PLU (id) VALUES (9)")); });
    ASSERT_NE(newDataBase, oldDataBase);
    writeFile(path("new.Qendal"),
              BuildWholeData(bytesOf(1815, 8), {hex("00"), hex("00"), hex("00"), hex("00")},
                             newDataBase));
    const QString journal = files.DataBaseFile + QStringLiteral("-journal");
    // A type of its own, which the test expects Restore to pass out.
    struct Crash {};
    for (int crashAt = 0; crashAt < 7; ++crashAt) {
        SCOPED_TRACE(crashAt);
        // Each round starts from the old database with a stale journal beside it.
        writeFile(files.DataBaseFile, oldDataBase);
        writeFile(journal, bytesOf(512, 3));
        module->DBManager().setSwapStepHook([&, crashAt](int step) {
            if (step != crashAt) return;
            const QByteArray db = readFile(files.DataBaseFile);
            EXPECT_TRUE(db == oldDataBase || db == newDataBase);
            // Once the new database is in place, the old journal must already be gone.
            if (db == newDataBase) {
                EXPECT_FALSE(QFileInfo::exists(journal));
            }
            throw Crash();
        });
        EXPECT_THROW(module->Restore(path("new.Qendal")), Crash);
    }
    // Clears the hook so later use of the module runs without it.
    module->DBManager().setSwapStepHook({});
}

TEST(SDFileFormat, TheFileLivesInTheRegistersFolderOnTheCard) {
    EXPECT_EQ(SDCardFileName(QStringLiteral("/media/card")),
              QStringLiteral("/media/card/KXB12345678DAILY/tavrinpara.txt"));
    // A trailing slash gives the same path.
    EXPECT_EQ(SDCardFileName(QStringLiteral("/media/card/")),
              QStringLiteral("/media/card/KXB12345678DAILY/tavrinpara.txt"));
}
