/*
 * Tests how table objects get their sizes and move record bytes. TDbConfig loads counts and
 * lengths from a config row. Each TDbClass object takes its count, length, size and download size
 * from a config set with setConfig, or else from the global gDbConfig. A probe subclass keeps what
 * UnExecute receives, so the stream and file entry points can be checked for padding and size
 * limits. A global test environment turns any engine log line into a failure. The registry tests
 * call InitDbClasses before and DoneDbClasses after each use, and put gDbConfig back wherever they
 * replace it.
 */
#include "uDbClass.h"

#include <climits>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DbClassRegistry.h"
#include "KelvorError.h"
#include "Logger.h"
#include "TestSupport.h"
#include "uGridRecords.h"
#include "uLogo.h"

// Readable failures.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A table class that records what UnExecute was handed.
class TProbeClass : public TDbClass {
public:
    // The page kind chosen here decides which config values the probe reads: poPlu by default,
    // poAllData for the parameter block, poNULL for a page with no table.
    explicit TProbeClass(TPageOption kind = poPlu) : m_kind(kind) {}
    QString ClassName() const override { return QStringLiteral("TProbe"); }
    TPageOption TablePage() const override { return m_kind; }
    bool Execute() override { return false; }
    // Storing the buffer and counting calls lets a test tell a refused file, where calls stays 0,
    // from one that was handed on.
    bool UnExecute(const QByteArray& Buffer) override {
        received = Buffer;
        ++calls;
        return true;
    }
    // Fills the record buffer as a concrete class would before posting.
    void fill(const QByteArray& bytes) { FBuffer = bytes; }

    // The last buffer UnExecute was given, after any padding by the stream or file form.
    QByteArray received;
    int calls = 0;

private:
    TPageOption m_kind;
};

// Nothing here expects the engine to log: any line fails the test that caused it.
class NoLogEnvironment : public ::testing::Environment {
public:
    // The observer is installed once for the whole run and cleared in TearDown with an empty
    // callable.
    void SetUp() override {
        SetLogObserver([](const QString& text, int) {
            ADD_FAILURE() << "unexpected log: " << text.toStdString();
        });
    }
    void TearDown() override { SetLogObserver({}); }
};
// Registered during static initialisation, so the environment is in place before the first test;
// gtest owns and deletes the environment object.
[[maybe_unused]] const ::testing::Environment* const kNoLogs =
    ::testing::AddGlobalTestEnvironment(new NoLogEnvironment);

// The parameters come PLU first, but the array follows ConfigColumnNames, which starts with the
// department columns, so values[i] lines up with names[i]; all ten entries must match the ten
// names.
TConfigValues Row(int plu, int pluLen, int dep, int depLen, int group, int groupLen, int param,
                  int tax, int cust, int custLen) {
    TConfigValues row;
    const int values[] = {dep, depLen, plu, pluLen, group, groupLen, param, tax, cust, custLen};
    const QStringList names = ConfigColumnNames();
    for (int i = 0; i < names.size(); ++i) row.set(names[i], values[i]);
    return row;
}

// EXPECT rather than ASSERT, because a helper that returns a value cannot use ASSERT; on failure
// the error text is reported and the test goes on with whatever the config holds.
TDbConfig Loaded(const IConfigRow& row) {
    TDbConfig config;
    QString error;
    EXPECT_TRUE(config.Execute(row, &error)) << error.toStdString();
    return config;
}

}  // namespace

// ---- TDbConfig ----------------------------------------------------------------------

TEST(DbConfigTest, ColumnsAreReadInTheirOrder) {
    // Row depends on this exact order to pair its values with column names.
    EXPECT_EQ(ConfigColumnNames(),
              QStringList({QStringLiteral("departmentCount"), QStringLiteral("departmentLength"),
                           QStringLiteral("PLUCount"), QStringLiteral("PLULength"),
                           QStringLiteral("GroupCount"), QStringLiteral("GroupLength"),
                           QStringLiteral("ParameterLength"), QStringLiteral("TaxRateCount"),
                           QStringLiteral("CustomerCount"), QStringLiteral("CustomerLength")}));
}

TEST(DbConfigTest, CreatedEmptyAndLoadsEveryColumn) {
    TDbConfig config;
    EXPECT_EQ(config.PLUCount(), 0);
    EXPECT_EQ(config.TaxRateCnt(), 0);
    EXPECT_EQ(config.PackType(), ptNormal);

    ASSERT_TRUE(config.Execute(Row(3000, 64, 32, 57, 20, 39, 1900, 4, 200, 246)));
    EXPECT_EQ(config.PLUCount(), 3000);
    EXPECT_EQ(config.PLULen(), 64);
    EXPECT_EQ(config.DepCount(), 32);
    EXPECT_EQ(config.DepLen(), 57);
    EXPECT_EQ(config.GroupCount(), 20);
    EXPECT_EQ(config.GroupLen(), 39);
    EXPECT_EQ(config.ParameterLen(), 1900);
    EXPECT_EQ(config.TaxRateCnt(), 4);
    EXPECT_EQ(config.CustomerCount(), 200);
    EXPECT_EQ(config.CustomerLen(), 246);
}

// A result with no row drops the values loaded before it: every count and length becomes 0 except
// the tax-rate count, which becomes 5, so download size and every table size are 0.
TEST(DbConfigTest, TableWithoutRowsGivesZerosAndFiveTaxRates) {
    TDbConfig config;
    ASSERT_TRUE(config.Execute(Row(3000, 62, 32, 56, 20, 38, 1815, 4, 200, 245)));
    TConfigValues empty;
    empty.setHasRow(false);
    ASSERT_TRUE(config.Execute(empty));
    EXPECT_EQ(config.PLUCount(), 0);
    EXPECT_EQ(config.PLULen(), 0);
    EXPECT_EQ(config.CustomerLen(), 0);
    EXPECT_EQ(config.ParameterLen(), 0);
    EXPECT_EQ(config.TaxRateCnt(), 5);
    TPLU plu;
    plu.setConfig(&config);
    EXPECT_EQ(plu.DbDownloadSize(), 0);
    for (TPageOption page : {poPlu, poDepart, poGroup, poCustomer})
        EXPECT_EQ(config.DbSize(page), 0) << page;
}

// Both failures must leave the earlier load untouched: PLUCount stays 1000, GroupLen 38 and
// CustomerCount 100.
TEST(DbConfigTest, MissingOrHugeColumnIsRefusedAndNothingChanges) {
    const TConfigValues good = Row(3000, 62, 32, 56, 20, 38, 1815, 5, 200, 245);
    TConfigValues missing = good;
    missing.remove(QStringLiteral("GroupLength"));
    TConfigValues huge = good;
    // 4294967301 is 2^32 + 5, past any 32-bit range; it must be refused, not cut down to 5.
    huge.set(QStringLiteral("PLUCount"), 4294967301LL);
    const struct {
        const TConfigValues* row;
        const char* error;
    } cases[] = {
        {&missing, "Field 'GroupLength' not found"},
        {&huge, "Config value PLUCount = 4294967301 is out of range"},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh config whose values differ from the bad row's, so an
        // unchanged value can be told apart from one that was overwritten.
        TDbConfig config = Loaded(Row(1000, 62, 16, 56, 10, 38, 1815, 5, 100, 245));
        QString error;
        EXPECT_FALSE(config.Execute(*c.row, &error));
        EXPECT_EQ(error, QLatin1String(c.error));
        EXPECT_EQ(config.PLUCount(), 1000);
        EXPECT_EQ(config.GroupLen(), 38);
        EXPECT_EQ(config.CustomerCount(), 100);
    }
}

TEST(DbConfigTest, ColumnNamesMatchIgnoringCase) {
    TConfigValues row;
    row.set(QStringLiteral("PLUCOUNT"), 7);
    EXPECT_EQ(row.Integer(QStringLiteral("plucount")), 7);
    EXPECT_FALSE(row.Integer(QStringLiteral("PLULength")).has_value());
}

// An object's page picks the columns: a poAllData object counts as one record of ParameterLength
// (1 × 1900), logo and poNULL give zeros, and a null pointer gives the tax-rate count with length
// 0.
TEST(DbConfigTest, CountsLengthsAndSizesByTableObject) {
    const TDbConfig config = Loaded(Row(3000, 64, 32, 56, 20, 38, 1900, 4, 200, 245));
    TPLU plu;
    TDepartment dep;
    TGroup group;
    TCustomer customer;
    TLogo logo;
    TProbeClass parameter(poAllData);
    TProbeClass other(poNULL);
    const struct {
        const TDbClass* e;
        int count, length, size;
    } cases[] = {
        {&plu, 3000, 64, 3000 * 64}, {&dep, 32, 56, 32 * 56},
        {&group, 20, 38, 20 * 38},   {&customer, 200, 245, 200 * 245},
        {&parameter, 1, 1900, 1900}, {&logo, 0, 0, 0},
        {&other, 0, 0, 0},           {nullptr, 4, 0, 0},  // no object: the tax-rate count
    };
    for (const auto& c : cases) {
        const QString name = c.e ? c.e->ClassName() : QStringLiteral("none");
        EXPECT_EQ(config.DbCount(c.e), c.count) << name.toStdString();
        EXPECT_EQ(config.DbLength(c.e), c.length) << name.toStdString();
        EXPECT_EQ(config.DbSize(c.e), c.size) << name.toStdString();
    }
}

// Pages without a table have fixed lengths and one record, so size equals length. poAllData reads
// the shared PageDataLength entry, not the ParameterLength column, so the 1900 loaded here does
// not show.
TEST(DbConfigTest, LengthsAndSizesByPage) {
    const TDbConfig config = Loaded(Row(3000, 64, 32, 56, 20, 38, 1900, 4, 200, 245));
    const struct {
        TPageOption page;
        int length, size;
    } cases[] = {
        {poNULL, 0, 0},
        {poPlu, 64, 3000 * 64},
        {poDepart, 56, 32 * 56},
        {poGroup, 38, 20 * 38},
        {poCustomer, 245, 200 * 245},
        {poLogo, 0, 0},
        {poSystemFlags, 18, 18},
        {poHeadMsg, 266, 266},
        {poCardDigit, 422, 422},
        {poEmail, 195, 195},
        {poOther, 11, 11},
        {poAllData, 1815, 1815},  // the whole block from the start, before any machine type
    };
    for (const auto& c : cases) {
        EXPECT_EQ(config.DbLength(c.page), c.length) << c.page;
        EXPECT_EQ(config.DbSize(c.page), c.size) << c.page;
    }
}

// Products saturate instead of wrapping: INT_MAX × 512 and 70000 × 70000 (4.9e9) both give
// INT_MAX, and a negative count gives 0. Stream padding stops at MaxTableSize, not at the
// saturated size.
TEST(DbConfigTest, SizesOfAnyConfigurationNeverOverflow) {
    const TDbConfig config = Loaded(Row(INT_MAX, 512, -5, 56, 20, 38, 1815, 5, 70000, 70000));
    EXPECT_EQ(config.DbSize(poPlu), INT_MAX);
    EXPECT_EQ(config.DbSize(poDepart), 0);
    EXPECT_EQ(config.DbSize(poCustomer), INT_MAX);
    TProbeClass probe;
    probe.setConfig(&config);
    EXPECT_TRUE(probe.UnExecuteStream(testsupport::hex("01")));
    EXPECT_EQ(probe.received.size(), MaxTableSize);
}

// setMachineType, called on any table object, writes ParameterBlockLength into the shared
// PageDataLength[poAllData]. An unloaded config then reports that value, so the block's length
// does not depend on loaded columns.
TEST(DbConfigTest, WholeParameterBlockLengthFollowsAMachineType) {
    const TDbConfig config;
    PageDataLength[poAllData] = 7;  // whatever it held, a machine type sets the block's sum
    TPLU plu;
    plu.setMachineType(mtMRX5);
    EXPECT_EQ(plu.MachineType(), mtMRX5);
    EXPECT_EQ(config.DbLength(poAllData), ParameterBlockLength);
    EXPECT_EQ(config.DbSize(poAllData), ParameterBlockLength);
}

// Each case changes one column of the MRX2 template. Bounds: PLU and customer counts 1 to 65535,
// department and group counts 1 to 255, tax rates 1 to 5, each table length from its minimum up to
// 512, parameter length 1815 to 4096. The message names the value that broke the bound, and it
// stays empty on success.
TEST(DbConfigTest, BoundsNameTheFirstValueOutside) {
    const struct {
        const char* column;
        qint64 value;
        const char* error;  // null: accepted
    } cases[] = {
        {"PLUCount", 0, "Config value PLUCount = 0 is outside 1 to 65535"},
        {"PLUCount", 65535, nullptr},
        {"PLUCount", 65536, "Config value PLUCount = 65536 is outside 1 to 65535"},
        {"CustomerCount", 65536, "Config value CustomerCount = 65536 is outside 1 to 65535"},
        {"departmentCount", 255, nullptr},
        {"departmentCount", 256, "Config value departmentCount = 256 is outside 1 to 255"},
        {"GroupCount", 0, "Config value GroupCount = 0 is outside 1 to 255"},
        {"TaxRateCount", 6, "Config value TaxRateCount = 6 is outside 1 to 5"},
        {"TaxRateCount", 1, nullptr},
        {"PLULength", 61, "Config value PLULength = 61 is outside 62 to 512"},
        {"PLULength", 512, nullptr},
        {"departmentLength", 55, "Config value departmentLength = 55 is outside 56 to 512"},
        {"GroupLength", 37, "Config value GroupLength = 37 is outside 38 to 512"},
        {"CustomerLength", 513, "Config value CustomerLength = 513 is outside 245 to 512"},
        {"ParameterLength", 1814, "Config value ParameterLength = 1814 is outside 1815 to 4096"},
        {"ParameterLength", 4096, nullptr},
        {"ParameterLength", -1, "Config value ParameterLength = -1 is outside 1815 to 4096"},
    };
    for (const auto& c : cases) {
        // A fresh template row per case means only the tested value is out of bounds.
        TConfigValues row = DefaultConfigValues(mtMRX2);
        row.set(QLatin1String(c.column), c.value);
        const TDbConfig config = Loaded(row);
        QString error;
        EXPECT_EQ(CheckConfigBounds(config, &error), c.error == nullptr) << c.column << c.value;
        EXPECT_EQ(error, c.error ? QLatin1String(c.error) : QString()) << c.column;
    }
    TConfigValues none;
    none.setHasRow(false);
    // An all-zero config from an empty result fails the bounds, since every count must be at least
    // 1.
    EXPECT_FALSE(CheckConfigBounds(Loaded(none)));
}

// The templates differ only in counts; every length sits at its lower bound, and all four
// templates pass CheckConfigBounds.
TEST(DbConfigTest, ModelTemplatesHaveTheirTableSizes) {
    const struct {
        TMachineType model;
        int plu, dep, group, customer;
    } cases[] = {
        {mtMRX1, 1000, 16, 10, 100},
        {mtMRX2, 3000, 32, 20, 200},
        {mtMRX3, 5000, 60, 30, 500},
        {mtMRX5, 10000, 99, 50, 1000},
    };
    for (const auto& c : cases) {
        const TDbConfig config = Loaded(DefaultConfigValues(c.model));
        EXPECT_TRUE(CheckConfigBounds(config)) << c.model;
        EXPECT_EQ(config.PLUCount(), c.plu);
        EXPECT_EQ(config.DepCount(), c.dep);
        EXPECT_EQ(config.GroupCount(), c.group);
        EXPECT_EQ(config.CustomerCount(), c.customer);
        EXPECT_EQ(config.PLULen(), 62);
        EXPECT_EQ(config.DepLen(), 56);
        EXPECT_EQ(config.GroupLen(), 38);
        EXPECT_EQ(config.CustomerLen(), 245);
        EXPECT_EQ(config.ParameterLen(), 1815);
        EXPECT_EQ(config.TaxRateCnt(), 5);
    }
}

// ---- TDbClass -----------------------------------------------------------------------

TEST(DbClassTest, DownloadSizeIsWholeRecordsOfOneBlock) {
    // Download size is the number of whole records that fit one 512-byte block times the length:
    // 62 fits 8, giving 496; 245 fits 2, giving 490; length 1 gives 512; lengths of 0, over 512 or
    // negative give 0.
    const struct {
        int length, size;
    } cases[] = {{62, 496}, {56, 504}, {38, 494}, {245, 490}, {512, 512},
                 {1, 512},  {0, 0},    {513, 0},  {-4, 0}};
    for (const auto& c : cases) {
        TConfigValues row = DefaultConfigValues(mtMRX1);
        row.set(QStringLiteral("PLULength"), c.length);
        const TDbConfig config = Loaded(row);
        TProbeClass probe;
        probe.setConfig(&config);
        EXPECT_EQ(probe.DbDownloadSize(), c.size) << c.length;
    }
}

// Without its own config an object reads gDbConfig each time it is asked, and a null global gives
// length 0. setConfig then takes precedence over the global. The global is saved and put back
// because it is process-wide.
TEST(DbClassTest, ObjectsReadTheGlobalSizesUnlessGivenTheirOwn) {
    TPLU plu;
    TDbConfig* saved = gDbConfig;
    gDbConfig = nullptr;
    EXPECT_EQ(plu.DbLength(), 0);  // no sizes yet: nothing is ever packed past a buffer
    TDbConfig global = Loaded(DefaultConfigValues(mtMRX3));
    gDbConfig = &global;
    EXPECT_EQ(plu.DbCount(), 5000);
    EXPECT_EQ(plu.DbSize(), 5000 * 62);
    const TDbConfig own = Loaded(DefaultConfigValues(mtMRX1));
    plu.setConfig(&own);
    EXPECT_EQ(plu.DbCount(), 1000);
    gDbConfig = saved;
}

// Post(n) appends the first n bytes of the record buffer to Memory. n of 0 succeeds and adds
// nothing. A length past the 3-byte buffer, a negative one or a huge one is refused and leaves
// Memory as it was.
TEST(DbClassTest, PostAppendsAtTheEndAndNeverReadsPastTheBuffer) {
    TProbeClass probe;
    probe.setMemory(testsupport::hex("01 02 03"));
    probe.fill(testsupport::hex("AA BB CC"));
    EXPECT_TRUE(probe.Post(2));
    EXPECT_EQ(probe.Memory(), testsupport::hex("01 02 03 AA BB"));
    EXPECT_TRUE(probe.Post(0));
    for (int len : {4, -1, 1 << 30}) {
        EXPECT_FALSE(probe.Post(len)) << len;
        EXPECT_EQ(probe.Memory(), testsupport::hex("01 02 03 AA BB")) << len;
    }
    probe.Clear();
    EXPECT_TRUE(probe.Memory().isEmpty());
}

// Only the first DbLength bytes (4 here) are compared, so trailing bytes are ignored and a shorter
// input fails. The result is also stored in IsAllFF; priming the flag with the opposite value
// proves it is written every time.
TEST(DbClassTest, AllFFComparesExactlyTheRecordLength) {
    TConfigValues row = DefaultConfigValues(mtMRX1);
    row.set(QStringLiteral("PLULength"), 4);
    const TDbConfig four = Loaded(row);
    const struct {
        const char* bytes;
        bool allFF;
    } cases[] = {
        {"FF FF FF FF", true},
        {"FF FF FF FF 00", true},  // only the record's bytes count
        {"FF FE FF FF", false},
        {"FF FF FF 00", false},
        {"FF FF FF", false},  // shorter than the record
        {"", false},
    };
    for (const auto& c : cases) {
        TProbeClass probe;
        probe.setConfig(&four);
        probe.setIsAllFF(!c.allFF);
        EXPECT_EQ(probe.CheckDataIsAllFF(testsupport::hex(c.bytes)), c.allFF) << c.bytes;
        EXPECT_EQ(probe.IsAllFF(), c.allFF) << c.bytes;
    }
    TConfigValues none;
    none.setHasRow(false);
    const TDbConfig zero = Loaded(none);
    TProbeClass noLength;
    noLength.setConfig(&zero);
    // A record length of 0 gives false, even for input made only of FF bytes.
    EXPECT_FALSE(noLength.CheckDataIsAllFF(testsupport::hex("FF FF")));  // no record to compare
}

// Short input is zero-padded up to DbSize (3 × 62 = 186). Input longer than that (200 bytes) is
// passed on whole, not truncated.
TEST(DbClassTest, StreamIsPaddedToTheTableSize) {
    TConfigValues row = DefaultConfigValues(mtMRX1);
    row.set(QStringLiteral("PLUCount"), 3);
    row.set(QStringLiteral("PLULength"), 62);
    const TDbConfig config = Loaded(row);
    TProbeClass probe;
    probe.setConfig(&config);
    EXPECT_TRUE(probe.UnExecuteStream(testsupport::hex("01 02")));
    ASSERT_EQ(probe.received.size(), 3 * 62);
    EXPECT_EQ(probe.received.left(3), testsupport::hex("01 02 00"));
    const QByteArray longer(200, '\x07');
    EXPECT_TRUE(probe.UnExecuteStream(longer));
    EXPECT_EQ(probe.received, longer);
}

// A missing path and a folder both return false before UnExecute runs. A readable two-byte file is
// padded to the template's DbSize of 1000 × 62 = 62000 bytes.
TEST(DbClassTest, FileFormReadsTheFileAndMissingFileIsFalse) {
    QTemporaryDir dir;
    const TDbConfig config = Loaded(DefaultConfigValues(mtMRX1));
    TProbeClass probe;
    probe.setConfig(&config);
    EXPECT_FALSE(probe.UnExecuteFile(dir.filePath(QStringLiteral("missing.bin"))));
    EXPECT_EQ(probe.calls, 0);
    EXPECT_FALSE(probe.UnExecuteFile(dir.path()));  // a folder cannot be read
    EXPECT_EQ(probe.calls, 0);
    const QString file = dir.filePath(QStringLiteral("table.bin"));
    testsupport::writeFile(file, testsupport::hex("0A 0B"));
    EXPECT_TRUE(probe.UnExecuteFile(file));
    ASSERT_EQ(probe.received.size(), 1000 * 62);
    EXPECT_EQ(probe.received.left(3), testsupport::hex("0A 0B 00"));
}

// A file one byte over MaxTableSize and a device path are both refused without reaching UnExecute.
TEST(DbClassTest, FileFormRefusesWhatIsNoTableFile) {
    QTemporaryDir dir;
    const QString huge = dir.filePath(QStringLiteral("huge.bin"));
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // resize grows the file without writing data, so the oversized case costs no disk.
    ASSERT_TRUE(file.resize(qint64(MaxTableSize) + 1));  // sparse: nothing is written
    file.close();
    const TDbConfig config = Loaded(DefaultConfigValues(mtMRX1));
    for (const QString& path : {huge, QStringLiteral("/dev/null")}) {
        TProbeClass probe;
        probe.setConfig(&config);
        EXPECT_FALSE(probe.UnExecuteFile(path)) << path.toStdString();
        EXPECT_EQ(probe.calls, 0) << path.toStdString();
    }
}

// PLUCount INT_MAX with length 512 saturates DbSize at INT_MAX; the file form pads only up to
// MaxTableSize.
TEST(DbClassTest, FileFormPadsAtMostToTheLargestTable) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("table.bin"));
    testsupport::writeFile(file, testsupport::hex("0A"));
    const TDbConfig config = Loaded(Row(INT_MAX, 512, 16, 56, 10, 38, 1815, 5, 100, 245));
    TProbeClass probe;
    probe.setConfig(&config);
    ASSERT_TRUE(probe.UnExecuteFile(file));
    EXPECT_EQ(probe.received.size(), MaxTableSize);
}

TEST(DbClassTest, IfThenPicksTheByte) {
    const struct {
        bool condition;
        quint8 yes, no, result;
    } cases[] = {
        {true, 1, 0, 1}, {false, 1, 0, 0}, {true, 0xFF, 7, 0xFF}, {false, 0xFF, 0x80, 0x80}};
    // IfThen returns the first byte when the condition holds and the second otherwise, for any
    // byte values.
    for (const auto& c : cases) EXPECT_EQ(IfThen(c.condition, c.yes, c.no), c.result);
}

// ---- class registry -----------------------------------------------------------------

TEST(DbClassRegistryTest, InitCreatesTheSizesAndRegistersTheClassesInOrder) {
    // With gDbConfig null, InitDbClasses creates a zeroed config. The registry then lists
    // department, PLU, group, customer, parameter and logo in that order. DoneDbClasses deletes
    // the config and nulls the pointer, and the saved value is restored afterwards.
    TDbConfig* saved = gDbConfig;
    gDbConfig = nullptr;
    InitDbClasses();
    ASSERT_NE(gDbConfig, nullptr);
    EXPECT_EQ(gDbConfig->TaxRateCnt(), 0);  // all zero until the database connects
    QStringList expected = {QStringLiteral("TDepartment"), QStringLiteral("TPLU"),
                            QStringLiteral("TGroup"),      QStringLiteral("TCustomer"),
                            QStringLiteral("TParameter"),  QStringLiteral("TLogo")};
    EXPECT_EQ(RegisteredDbClassNames(), expected);
    DoneDbClasses();
    EXPECT_EQ(gDbConfig, nullptr);
    gDbConfig = saved;
}

TEST(DbClassRegistryTest, PagesFindTheirClassByName) {
    InitDbClasses();
    const struct {
        const char* name;
        const char* className;
        TPageOption kind;
    } cases[] = {
        {"TPLU", "TPLU", poPlu},
        {"TDepartment", "TDepartment", poDepart},
        {"TGroup", "TGroup", poGroup},
        {"TCustomer", "TCustomer", poCustomer},
        {"TParameter", "TParameter", poAllData},
        {"TLogo", "TLogo", poLogo},
        {"tplu", "TPLU", poPlu},  // class names ignore case
    };
    for (const auto& c : cases) {
        // CreateDbClass returns an owning pointer. Lookup ignores case, but ClassName always
        // reports the registered spelling: "tplu" yields "TPLU".
        const std::unique_ptr<TDbClass> object = CreateDbClass(QLatin1String(c.name));
        ASSERT_NE(object, nullptr) << c.name;
        EXPECT_EQ(object->ClassName(), QLatin1String(c.className));
        EXPECT_EQ(object->TablePage(), c.kind) << c.name;
        EXPECT_TRUE(IsDbClassRegistered(QLatin1String(c.name)));
    }
    DoneDbClasses();
}

TEST(DbClassRegistryTest, UnknownNameIsAnErrorNotANullObject) {
    InitDbClasses();
    // Empty, prefix and extended names are no match either: lookup is exact apart from case, and a
    // miss throws KelvorError rather than returning null.
    for (const char* name : {"TSingle", "", "PLU", "TPLUX"}) {
        EXPECT_FALSE(IsDbClassRegistered(QLatin1String(name)));
        try {
            CreateDbClass(QLatin1String(name));
            ADD_FAILURE() << "no error for " << name;
        } catch (const KelvorError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("Class %1 not found").arg(QLatin1String(name)));
        }
    }
    DoneDbClasses();
}

// Registering names again after InitDbClasses leaves department first and logo last, so the listed
// order does not follow registration order.
TEST(DbClassRegistryTest, OrderIsFixedWhateverTheOrderOfRegistration) {
    InitDbClasses();
    RegisterDbClass(QStringLiteral("TLogo"), [] { return std::unique_ptr<TDbClass>(new TLogo); });
    RegisterDbClass(QStringLiteral("TDepartment"),
                    [] { return std::unique_ptr<TDbClass>(new TDepartment); });
    const QStringList names = RegisteredDbClassNames();
    EXPECT_EQ(names.first(), QStringLiteral("TDepartment"));
    EXPECT_EQ(names.last(), QStringLiteral("TLogo"));
    DoneDbClasses();
}
