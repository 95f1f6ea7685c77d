/*
 * Tests for the data module Tdm and the free schema helpers beside it. DataModuleTest gives each
 * test a fresh temporary tree and working file names, and captures log lines. Its tests open the
 * default data file, restore model templates, store and load grid tables, and save and restore the
 * working copy. SDCardTest adds registered table classes, a module restored from the MRX2
 * template, and a matching set of SD-card blocks; its tests read, write and apply card files. The
 * Schema tests bypass Tdm and check that CreateSchema yields the fixed tables, column types and
 * exact statement text.
 */
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DBManager.h"
#include "DbClassRegistry.h"
#include "KelvorError.h"
#include "Logger.h"
#include "ScriptedPrompts.h"
#include "TestSupport.h"
#include "dbDm.h"
#include "uDbClass.h"
#include "uParameter.h"
#include "uUtils.h"

using ::testing::StartsWith;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Each test starts from an empty Data folder and an empty work folder, so the only data file a
// test sees is one it writes itself.
class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Data"))));
        const QString work = dir.filePath(QStringLiteral("work"));
        ASSERT_TRUE(QDir().mkpath(work));
        files = WorkingFileNames(work, dir.filePath(QStringLiteral("Data/DB.Qendal")));
        // The observer is installed last so that every line the module logs during the test lands
        // in logged.
        SetLogObserver([this](const QString& text, int) { logged.append(text); });
    }
    // The observer lambda captures this, so it is cleared before the fixture is destroyed.
    void TearDown() override { SetLogObserver({}); }

    // The template is built once per model and test directory and is then reused from disk, so two
    // Restores of the same model read the same bytes.
    QString templateFile(TMachineType model) {
        const QString path = dir.filePath(QStringLiteral("t%1.Qendal").arg(int(model)));
        if (!QFileInfo::exists(path)) writeFile(path, BuildTemplateData(model));
        return path;
    }

    QTemporaryDir dir;
    TFileNames files;
    // Each file the module opens writes its table sizes here, and the tests read them back through
    // this object.
    TDbConfig config;
    ScriptedPrompts prompts;  // any question not expected fails the test
    // Log text in arrival order, compared with the prompts in the damaged-file test.
    QStringList logged;
};

}  // namespace

// The file on disk is named db.Qendal while files.TavrinFile ends in DB.Qendal, so it is found
// only by a lookup that ignores case.
TEST_F(DataModuleTest, CreateOpensTheDefaultDataFileFoundWithoutRegardToCase) {
    // The MRX1 template is "db.Qendal"; the default file is named "DB.Qendal".
    writeFile(dir.filePath(QStringLiteral("Data/db.Qendal")), BuildTemplateData(mtMRX5));
    Tdm module(files, &config);
    ASSERT_TRUE(module.Connected());
    // Connecting produces every working file: the database, the parameter block and all four logo
    // files.
    for (const QString& f : {files.DataBaseFile, files.ParameterFile, files.LogoFile,
                             files.LogoFile1, files.LogoFile2, files.LogoFile3})
        EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
    // These sizes come from the Config table that BuildTemplateData wrote for this model.
    EXPECT_EQ(config.PLUCount(), 10000);
    EXPECT_EQ(config.DepCount(), 99);
    EXPECT_EQ(config.CustomerLen(), 245);
    // The default file opens without asking the user anything.
    EXPECT_TRUE(prompts.asked.isEmpty());
}

// With no default file the module stays closed, and a table load throws instead of returning an
// empty list.
TEST_F(DataModuleTest, CreateWithoutADefaultFileStaysClosed) {
    Tdm module(files, &config);
    EXPECT_FALSE(module.Connected());
    EXPECT_TRUE(prompts.asked.isEmpty());
    EXPECT_THROW(module.LoadTable(poPlu), KelvorError);
}

// The default file exists but holds garbage, so connecting fails with exactly one error prompt.
TEST_F(DataModuleTest, ADamagedDefaultFileIsReportedAndTheProgramGoesOn) {
    writeFile(files.TavrinFile, QByteArray("AA this is no data file at all"));
    prompts.expectError();
    Tdm module(files, &config);
    EXPECT_FALSE(module.Connected());
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_THAT(prompts.asked[0].toStdString(), StartsWith("error: Connect DB Fail,"));
    // The prompt is the log line with "error: " in front, so stripping those 7 characters must
    // give a line that was logged.
    EXPECT_TRUE(logged.contains(prompts.asked[0].mid(int(qstrlen("error: ")))));
    // The main window opens the model's template next.
    ASSERT_TRUE(module.Restore(templateFile(mtMRX2)));
    EXPECT_TRUE(module.Connected());
    // The size now comes from the MRX2 template, which has 3000 PLUs.
    EXPECT_EQ(config.PLUCount(), 3000);
}

// The group count follows each restore: 10 for MRX1, then 30 for MRX3, and the table itself holds
// 30 rows.
TEST_F(DataModuleTest, EveryRestoreRereadsTheTableSizes) {
    Tdm module(files, &config);
    ASSERT_TRUE(module.Restore(templateFile(mtMRX1)));
    EXPECT_EQ(config.GroupCount(), 10);
    ASSERT_TRUE(module.Restore(templateFile(mtMRX3)));
    EXPECT_EQ(config.GroupCount(), 30);
    EXPECT_EQ(module.LoadTable(poGroup).size(), 30);
}

TEST_F(DataModuleTest, TablesLoadAndStoreWithTheirTypes) {
    Tdm module(files, &config);
    ASSERT_TRUE(module.Restore(templateFile(mtMRX1)));
    // Quotes, a semicolon and SQL words must round-trip as plain text.
    const QString quote = QStringLiteral("O'Brien \"x\"; DROP TABLE PLU");
    // id, Barcode, ccName, unitPrice, Stock, depIdx, groupIdx, TaxID, changeprice, numinput,
    // noteprint, PrintMode, Status
    const QList<QList<Value>> rows = {
        {Value(1), Value(QStringLiteral("0012")), Value(quote), Value(1.25), Value(-3.5), Value(2),
         Value(3), Value(1), Value(true), Value(false), Value(true), Value(1), Value(0)},
        {Value(2), Value(), Value(QStringLiteral("Ψωμί")), Value(0), Value(0), Value(1), Value(1),
         Value(0), Value(false), Value(true), Value(false), Value(0), Value(0)},
    };
    module.StoreTable(poPlu, rows);
    const QList<QList<Value>> read = module.LoadTable(poPlu);
    ASSERT_EQ(read.size(), 2);
    // Loaded rows start with the RecID key, which the stored rows lack, so mid(1) lines them up.
    for (int r = 0; r < 2; ++r) EXPECT_EQ(read[r].mid(1), rows[r]) << r;
    // Read index 9 is changeprice, a BOOLEAN column, which must come back as Bool rather than as a
    // number.
    EXPECT_EQ(read[0][9].kind(), Value::Kind::Bool);

    // Keys are never reused, and a failing store leaves the table as it was.
    const double firstKey = read[0][0].toNumber();
    module.StoreTable(poPlu, rows);
    // The first store used at least keys firstKey and firstKey+1, so a replacement that never
    // reuses keys starts above firstKey+1.
    EXPECT_GT(module.LoadTable(poPlu)[0][0].toNumber(), firstKey + 1);
    const QList<QList<Value>> before = module.LoadTable(poPlu);
    // The second row is one value short, so the store throws; the first row was valid, yet it must
    // not remain either.
    EXPECT_THROW(module.StoreTable(poPlu, {rows[0], rows[1].mid(1)}), KelvorError);
    EXPECT_EQ(module.LoadTable(poPlu), before);
}

// The round trip checks that Back writes everything Restore needs to bring back the edited data.
TEST_F(DataModuleTest, ASaveOfTheWorkingCopyRestoresToTheSameData) {
    Tdm module(files, &config);
    ASSERT_TRUE(module.Restore(templateFile(mtMRX1)));
    // The new name is passed as a bound value together with the department index 3.
    module.Execute(QStringLiteral("UPDATE Department SET ccName = ? WHERE depIdx = ?"),
                   {Value(QStringLiteral("Bakery")), Value(3)});
    const QString out = dir.filePath(QStringLiteral("saved.Qendal"));
    // Back takes the parameter block and all four logos as bytes, read here from the working
    // files.
    ASSERT_TRUE(module.Back(out, readFile(files.ParameterFile), readFile(files.LogoFile),
                            readFile(files.LogoFile1), readFile(files.LogoFile2),
                            readFile(files.LogoFile3)));
    const QList<QList<Value>> departments = module.LoadTable(poDepart);
    // Restoring the plain template first means the last comparison can pass only if the saved file
    // itself carries "Bakery".
    ASSERT_TRUE(module.Restore(templateFile(mtMRX1)));
    ASSERT_TRUE(module.Restore(out));
    EXPECT_EQ(module.LoadTable(poDepart), departments);
    EXPECT_EQ(module.Query(QStringLiteral("SELECT ccName FROM Department WHERE depIdx = 3")),
              QList<QList<Value>>({{Value(QStringLiteral("Bakery"))}}));
}

// ---- the SD card ----

// A data module on the MRX2 template with the table classes registered, and an SD-card file
// that fits it: no grid records and the default parameter block.
class SDCardTest : public DataModuleTest {
protected:
    // Classes are registered before the module is made, and sizes are read through gDbConfig after
    // the MRX2 restore.
    void SetUp() override {
        DataModuleTest::SetUp();
        InitDbClasses();
        module = std::make_unique<Tdm>(files);
        ASSERT_TRUE(module->Restore(templateFile(mtMRX2)));
        // Only the parameter block is set, so the grid blocks are absent; this fitting file has no
        // records.
        fitting[mtParameter] = DefaultParameterBlock(gDbConfig->ParameterLen());
        card = dir.filePath(QStringLiteral("tavrinpara.txt"));
    }
    void TearDown() override {
        // The module is released before DoneDbClasses, reversing the order of SetUp.
        module.reset();
        DoneDbClasses();
        DataModuleTest::TearDown();
    }

    // Every grid table and the keys the next rows get.
    QList<QList<QList<Value>>> everyTable() const {
        // sqlite_sequence is included so that a rollback which left the next keys raised would
        // show up as a difference.
        return {
            module->LoadTable(poPlu), module->LoadTable(poDepart), module->LoadTable(poGroup),
            module->LoadTable(poCustomer),
            module->Query(QStringLiteral("SELECT name, seq FROM sqlite_sequence ORDER BY name"))};
    }

    std::unique_ptr<Tdm> module;
    TMemories fitting;
    QString card;
};

// Each case changes one block of the fitting set, writes it as a card file and reads it back.
TEST_F(SDCardTest, ReadingChecksTheWholeFileAgainstTheDataSet) {
    const int pluLength = gDbConfig->PLULen();
    const int pluCount = gDbConfig->PLUCount();
    const struct {
        const char* what;
        TMemoryType block;
        QByteArray bytes;
        const char* cause;  // empty: the file is read
    } cases[] = {
        {"a file that fits", mtPLU, QByteArray(pluLength * 2, '\xFF'), ""},
        {"part records", mtPLU, QByteArray(pluLength + 1, '\0'), "not made of whole records"},
        {"more PLUs than the table holds", mtPLU, QByteArray(pluLength * (pluCount + 1), '\xFF'),
         "The PLU block of the file does not fit the MRX2: it holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMemories blocks = fitting;
        blocks[c.block] = c.bytes;
        writeFile(card, BuildSDFile(blocks));
        TMemories read;
        QString error;
        // An empty cause means the read must succeed; any other cause means it must fail.
        EXPECT_EQ(module->ReadSDCard(card, read, &error), !*c.cause);
        // An empty cause is contained in any text, so for the passing case this check holds
        // whatever error says.
        EXPECT_TRUE(error.contains(QLatin1String(c.cause))) << error.toStdString();
        if (!*c.cause) {
            // A good read hands back exactly the blocks that were written, absent blocks included.
            EXPECT_EQ(read, blocks);
        }
    }
    // Five bytes cannot hold the file's framing, so the read reports damage rather than a size
    // mismatch.
    writeFile(card, "short");
    TMemories read;
    QString error;
    EXPECT_FALSE(module->ReadSDCard(card, read, &error));
    EXPECT_THAT(error.toStdString(), StartsWith("The SD-card file is damaged"));
}

// Save To reports success only for a file that Open From reads back as it was written.
TEST_F(SDCardTest, WritingChecksTheFileWithTheReadersChecks) {
    const int pluLength = gDbConfig->PLULen();
    const QByteArray parameter = fitting[mtParameter];
    const struct {
        const char* what;
        TMemoryType block;
        QByteArray bytes;
        const char* cause;  // empty: the file is written and reads back
    } cases[] = {
        {"a file that fits", mtPLU, QByteArray(pluLength * 2, '\0'), ""},
        {"part records", mtPLU, QByteArray(pluLength + 1, '\0'), "not made of whole records"},
        {"a parameter block longer than the reader takes", mtParameter, parameter + "x",
         "its parameter block reads back otherwise"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMemories blocks = fitting;
        blocks[c.block] = c.bytes;
        QString error;
        EXPECT_EQ(module->WriteSDCard(card, blocks, &error), !*c.cause);
        EXPECT_TRUE(error.contains(QLatin1String(c.cause))) << error.toStdString();
        // Every refusal also says that the reader would not read the file back.
        if (*c.cause) {
            EXPECT_TRUE(error.contains(QLatin1String("would not read it back")))
                << error.toStdString();
        }
        TMemories read;
        QString reason;
        // The file reads back equal to the blocks only in the case the writer accepted.
        EXPECT_EQ(module->ReadSDCard(card, read, &reason) && read == blocks, !*c.cause);
    }
}

// The blocks are handed over in file order in one transaction: a block refused (or an error)
// after others were applied leaves every table exactly as it was, keys included.
TEST_F(SDCardTest, ApplyingTheBlocksIsAllOrNothing) {
    // The array is indexed by memory type, so mtPLU, mtDep and mtGroup must be ordinals 0 to 2 in
    // that order.
    const TPageOption tables[] = {poPlu, poDepart, poGroup};
    // A grid block stores its table's rows again, as an unpack does: under new keys.
    const auto storeAgain = [&](TMemoryType block) {
        // Dropping the key and storing again gives the same rows new keys and raises
        // sqlite_sequence, so a missing rollback would show.
        QList<QList<Value>> rows = module->LoadTable(tables[block]);
        for (QList<Value>& row : rows) row.removeFirst();
        module->StoreTable(tables[block], rows);
    };
    const QList<QList<QList<Value>>> before = everyTable();
    // The departments must be non-empty so that the final inequality can detect new keys.
    ASSERT_FALSE(before[1].isEmpty());
    const struct {
        TMemoryType failing;
        bool throws;
    } failures[] = {{mtGroup, false}, {mtParameter, true}};
    for (const auto& f : failures) {
        SCOPED_TRACE(int(f.failing));
        QList<TMemoryType> handed;
        const auto apply = [&](TMemoryType block, const QByteArray& bytes) {
            handed << block;
            EXPECT_EQ(bytes, fitting[block]);
            if (block == f.failing && f.throws) throw KelvorError(QStringLiteral("unpack failed"));
            if (block == f.failing) return false;
            if (block != mtParameter) storeAgain(block);
            return true;
        };
        if (f.throws)
            EXPECT_THROW(module->ApplySDBlocks(fitting, apply), KelvorError);
        else
            EXPECT_FALSE(module->ApplySDBlocks(fitting, apply));
        // Blocks arrive in order and stop at the failing one: mtGroup (2) gives 3 calls,
        // mtParameter (3) gives 4.
        EXPECT_EQ(handed.size(), f.failing + 1);
        // Although earlier blocks were stored again, every table and every sequence value must
        // equal the earlier snapshot.
        EXPECT_EQ(everyTable(), before);
    }

    QList<TMemoryType> handed;
    EXPECT_TRUE(module->ApplySDBlocks(fitting, [&](TMemoryType block, const QByteArray&) {
        handed << block;
        if (block != mtParameter) storeAgain(block);
        return true;
    }));
    // When every block succeeds, all four arrive in file order and the changes are kept.
    EXPECT_EQ(handed, (QList<TMemoryType>{mtPLU, mtDep, mtGroup, mtParameter}));
    // The department rows are the same apart from their keys, so a difference proves the new keys
    // were committed.
    EXPECT_NE(module->LoadTable(poDepart), before[1]);
}

// Number columns hold numbers only: what the field checks count as 0 is stored as 0.
TEST_F(DataModuleTest, NumberColumnsStoreNumbersOnly) {
    // Text and empty values go into number and boolean columns through StoreTable.
    Tdm module(files, &config);
    ASSERT_TRUE(module.Restore(templateFile(mtMRX1)));
    // depIdx, ccName, taxIdx, unitPrice, unitPrice2, limitAmt, Print, PrintMode, Status
    module.StoreTable(poDepart,
                      {{Value(1), Value(QStringLiteral("Bread")), Value(QStringLiteral("x")),
                        Value(QStringLiteral("abc")), Value(), Value(QStringLiteral(" 12.5 ")),
                        Value(QStringLiteral("True")), Value(QStringLiteral("1")), Value()}});
    // "x", "abc" and empty values become 0; " 12.5 " is trimmed to 12.5; "True" becomes true; "1"
    // becomes 1.
    EXPECT_EQ(module.LoadTable(poDepart).value(0).mid(1),
              QList<Value>({Value(1), Value(QStringLiteral("Bread")), Value(0), Value(0), Value(0),
                            Value(12.5), Value(true), Value(1), Value(0)}));
    // SQLite's typeof confirms the values were stored as numbers, not as numeric-looking text.
    EXPECT_EQ(
        module.Query(QStringLiteral("SELECT typeof(unitPrice), typeof(taxIdx) FROM "
                                    "Department")),
        QList<QList<Value>>({{Value(QStringLiteral("real")), Value(QStringLiteral("integer"))}}));

    struct Case {
        TPageOption table;
        const char* column;
        Value in;
        Value out;
    };
    // StorableValue is checked directly, one table, column and input at a time.
    const Case cases[] = {
        {poPlu, "unitPrice", Value(QStringLiteral("ten")), Value(0)},
        {poPlu, "Stock", Value(QStringLiteral("-1.5")), Value(-1.5)},
        {poPlu, "id", Value(QStringLiteral("nan")), Value(0)},
        {poPlu, "changeprice", Value(QStringLiteral("false")), Value(false)},
        {poPlu, "Barcode", Value(QStringLiteral("0012")), Value(QStringLiteral("0012"))},
        {poPlu, "Barcode", Value(), Value()},
        {poCustomer, "CustomerID", Value(7), Value(7)},
        {poCustomer, "checkflag", Value(), Value(0)},
        {poPlu, "NoSuchColumn", Value(QStringLiteral("x")), Value(QStringLiteral("x"))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StorableValue(c.table, QLatin1String(c.column), c.in), c.out) << c.column;
}

// Only the four grid pages have tables; asking for the key or columns of another page throws.
TEST(Schema, TablesAndKeysComeFromTheFixedList) {
    const QStringList names = {QStringLiteral("PLU"), QStringLiteral("Department"),
                               QStringLiteral("ccGroup"), QStringLiteral("Customer")};
    const TPageOption pages[] = {poPlu, poDepart, poGroup, poCustomer};
    for (int t = 0; t < 4; ++t) EXPECT_EQ(TableName(pages[t]), names[t]);
    EXPECT_EQ(ConfigTableName, QStringLiteral("Config"));
    EXPECT_EQ(TableKey(poPlu), QStringLiteral("RecID"));
    EXPECT_EQ(TableKey(poGroup), QStringLiteral("RecID"));
    EXPECT_EQ(TableKey(poCustomer), QStringLiteral("ID"));
    EXPECT_THROW(TableKey(poLogo), KelvorError);
    // Column lists put the key first.
    EXPECT_EQ(TableColumns(poGroup),
              QStringList({QStringLiteral("RecID"), QStringLiteral("Id"),
                           QStringLiteral("GroupName"), QStringLiteral("Status")}));
    EXPECT_THROW(TableColumns(poHeadMsg), KelvorError);
    SqliteDb db;
    ASSERT_TRUE(db.open(QStringLiteral(":memory:")));
    CreateSchema(db);
    QStringList config;
    for (const QList<Value>& row :
         db.query(QStringLiteral("SELECT name FROM pragma_table_info('Config')")))
        config.append(row.value(0).toText());
    // The Config table created by CreateSchema has exactly the columns ConfigColumnNames reports,
    // in the same order.
    EXPECT_EQ(config, ConfigColumnNames());
    // Customer has 11 columns, and the false flag drops the ID key, leaving 10.
    EXPECT_EQ(TableColumns(poCustomer, false).size(), 10);
}

// The schema is created in a file rather than in memory, and each column's declared type, NOT NULL
// flag and key flag are checked.
TEST(Schema, ColumnsCarryTheirTypes) {
    QTemporaryDir dir;
    SqliteDb db;
    ASSERT_TRUE(db.open(dir.filePath(QStringLiteral("s.sqlite"))));
    CreateSchema(db);
    struct Case {
        const char* table;
        const char* column;
        const char* type;
        bool notNull;
        bool key;
    };
    const Case cases[] = {
        {"PLU", "RecID", "INTEGER", false, true},
        {"PLU", "id", "INTEGER", true, false},
        {"PLU", "Barcode", "VARCHAR(50)", false, false},
        {"PLU", "unitPrice", "DOUBLE", true, false},
        {"PLU", "changeprice", "BOOLEAN", true, false},
        {"Department", "PrintMode", "SMALLINT", true, false},
        {"ccGroup", "GroupName", "VARCHAR(255)", false, false},
        {"Customer", "ID", "INTEGER", false, true},
        {"Customer", "CheckFlag", "INTEGER", true, false},
        {"Config", "ParameterLength", "INTEGER", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const auto rows = db.query(
            QStringLiteral("SELECT type, \"notnull\", pk FROM pragma_table_info(?) WHERE name = ?"),
            {Value(QLatin1String(c.table)), Value(QLatin1String(c.column))});
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0], QList<Value>({Value(QLatin1String(c.type)), Value(c.notNull ? 1 : 0),
                                         Value(c.key ? 1 : 0)}));
    }
    // The schema alone puts no rows in sqlite_sequence; a table's counter appears only with its
    // first insert.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_sequence")), Value(0));
}

// Data files and templates made by earlier versions are checked against the schema's own text:
// every statement stays as it was, word for word.
TEST(Schema, TheCreatedSchemaIsTheOneEarlierFilesCarry) {
    struct Object {
        const char* name;
        const char* sql;
    };
    const Object expected[] = {
        {"PLU",
         "CREATE TABLE \"PLU\" (\"RecID\" INTEGER PRIMARY KEY AUTOINCREMENT, "
         "\"id\" INTEGER NOT NULL DEFAULT 0, \"Barcode\" VARCHAR(50), "
         "\"ccName\" VARCHAR(50), \"unitPrice\" DOUBLE NOT NULL DEFAULT 0, "
         "\"Stock\" DOUBLE NOT NULL DEFAULT 0, \"depIdx\" INTEGER NOT NULL DEFAULT 0, "
         "\"groupIdx\" INTEGER NOT NULL DEFAULT 0, "
         "\"TaxID\" INTEGER NOT NULL DEFAULT 0, "
         "\"changeprice\" BOOLEAN NOT NULL DEFAULT 0, "
         "\"numinput\" BOOLEAN NOT NULL DEFAULT 0, "
         "\"noteprint\" BOOLEAN NOT NULL DEFAULT 0, "
         "\"PrintMode\" SMALLINT NOT NULL DEFAULT 0, "
         "\"Status\" INTEGER NOT NULL DEFAULT 0)"},
        {"sqlite_sequence", "CREATE TABLE sqlite_sequence(name,seq)"},
        {"Department",
         "CREATE TABLE \"Department\" (\"RecID\" INTEGER PRIMARY KEY AUTOINCREMENT, "
         "\"depIdx\" INTEGER NOT NULL DEFAULT 0, \"ccName\" VARCHAR(50), "
         "\"taxIdx\" INTEGER NOT NULL DEFAULT 0, "
         "\"unitPrice\" DOUBLE NOT NULL DEFAULT 0, "
         "\"unitPrice2\" DOUBLE NOT NULL DEFAULT 0, "
         "\"limitAmt\" DOUBLE NOT NULL DEFAULT 0, \"Print\" BOOLEAN NOT NULL DEFAULT 0, "
         "\"PrintMode\" SMALLINT NOT NULL DEFAULT 0, "
         "\"Status\" INTEGER NOT NULL DEFAULT 0)"},
        {"ccGroup",
         "CREATE TABLE \"ccGroup\" (\"RecID\" INTEGER PRIMARY KEY AUTOINCREMENT, "
         "\"Id\" INTEGER NOT NULL DEFAULT 0, \"GroupName\" VARCHAR(255), "
         "\"Status\" INTEGER NOT NULL DEFAULT 0)"},
        {"Customer",
         "CREATE TABLE \"Customer\" (\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT, "
         "\"CustomerID\" VARCHAR(255), \"CustomerName\" VARCHAR(255), "
         "\"VatNum\" VARCHAR(255), \"CompanyName\" VARCHAR(255), "
         "\"ProfessionName\" VARCHAR(255), \"Address\" VARCHAR(255), "
         "\"Town\" VARCHAR(255), \"TaxOffice\" VARCHAR(255), "
         "\"Telephone\" VARCHAR(255), \"CheckFlag\" INTEGER NOT NULL DEFAULT 0)"},
        {"Config",
         "CREATE TABLE \"Config\" (\"departmentCount\" INTEGER NOT NULL DEFAULT 0, "
         "\"departmentLength\" INTEGER NOT NULL DEFAULT 0, "
         "\"PLUCount\" INTEGER NOT NULL DEFAULT 0, "
         "\"PLULength\" INTEGER NOT NULL DEFAULT 0, "
         "\"GroupCount\" INTEGER NOT NULL DEFAULT 0, "
         "\"GroupLength\" INTEGER NOT NULL DEFAULT 0, "
         "\"ParameterLength\" INTEGER NOT NULL DEFAULT 0, "
         "\"TaxRateCount\" INTEGER NOT NULL DEFAULT 0, "
         "\"CustomerCount\" INTEGER NOT NULL DEFAULT 0, "
         "\"CustomerLength\" INTEGER NOT NULL DEFAULT 0)"},
        {"PLU_id", "CREATE INDEX PLU_id ON PLU(id)"},
        {"PLU_Barcode", "CREATE INDEX PLU_Barcode ON PLU(Barcode)"},
        {"Customer_CustomerID", "CREATE INDEX Customer_CustomerID ON Customer(CustomerID)"},
        {"Customer_VatNum", "CREATE INDEX Customer_VatNum ON Customer(VatNum)"},
    };
    SqliteDb db;
    ASSERT_TRUE(db.open(QStringLiteral(":memory:")));
    CreateSchema(db);
    const auto rows =
        db.query(QStringLiteral("SELECT name, sql FROM sqlite_schema ORDER BY rowid"));
    // Equal counts ensure that no extra table or index exists beyond the listed ones.
    ASSERT_EQ(rows.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].value(0).toText(), QLatin1String(expected[i].name));
        // The stored statement text must match byte for byte, including quoting and spacing.
        EXPECT_EQ(rows[i].value(1).toText(), QLatin1String(expected[i].sql));
    }
}
