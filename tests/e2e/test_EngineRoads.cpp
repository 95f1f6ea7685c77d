// The engine's units working together as the program uses them: a data set opened from a
// model template, its tables packed, sent to a register and fetched back, saved to data and
// SD-card files, exported to a workbook and read back.

#include <algorithm>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Connector.h"
#include "DBManager.h"
#include "DbClassRegistry.h"
#include "EcrProp.h"
#include "EcrSimulator.h"
#include "FakeDeviceLink.h"
#include "FakeProgress.h"
#include "DataSet.h"
#include "GridColumns.h"
#include "GridPageSetup.h"
#include "GridTables.h"
#include "GridTransfer.h"
#include "KelvorError.h"
#include "ScriptedPrompts.h"
#include "TestSupport.h"
#include "XlsReader.h"
#include "XlsWriter.h"
#include "dbDm.h"
#include "uDbClass.h"
#include "uDeviceTransfer.h"
#include "uGlobal.h"
#include "uGridRecords.h"
#include "uLogo.h"
#include "uParameter.h"
#include "uUtils.h"

// Rows print as their values' texts when a comparison fails.
static void PrintTo(const Value& value, std::ostream* os) {
    *os << (value.isNull() ? std::string("null") : '"' + value.toText().toStdString() + '"');
}

using testsupport::readFile;
using testsupport::writeFile;

namespace {

using Rows = QList<QList<Value>>;

// Joins the compile-time run folder given by KELVOR_RUN_DIR with its Data subfolder and the file
// name, so templateFile("db.Qendal") gives "<run folder>/Data/db.Qendal"; the templates are read
// from there and never written by these tests.
QString templateFile(const char* name) {
    return QStringLiteral(KELVOR_RUN_DIR "/Data/") + QLatin1String(name);
}

// One row read by column name.
class Row {
public:
    // The two lists are parallel: the value at index i belongs to the column at index i, as select
    // returns them.
    Row(const QStringList& columns, const QList<Value>& values)
        : m_columns(columns), m_values(values) {}
    // Looks the column up by exact name; an unknown name records a non-fatal failure naming the
    // column and yields a null Value, so one misspelt column does not stop the rest of the checks.
    Value operator[](const char* column) const {
        const int i = int(m_columns.indexOf(QLatin1String(column)));
        EXPECT_GE(i, 0) << column;
        return i < 0 ? Value() : m_values.at(i);
    }
    QString text(const char* column) const { return (*this)[column].toText(); }
    double number(const char* column) const { return (*this)[column].toNumber(); }
    // The int cast truncates toward zero, so a stored 2.9 reads back as 2.
    int integer(const char* column) const { return int(number(column)); }
    bool flag(const char* column) const { return (*this)[column].toBool(); }

private:
    QStringList m_columns;
    QList<Value> m_values;
};

// The selected columns of a table in the given order.
Rows select(const QStringList& columns, const char* table, const char* orderBy) {
    // Every column name is wrapped in double quotes; the orderBy text is inserted as given,
    // without quotes. For the columns {id, Print} and table PLU the query reads SELECT
    // "id","Print" FROM "PLU" ORDER BY id, and each returned row holds its values in the order of
    // the column list.
    QStringList quoted;
    for (const QString& c : columns) quoted.append(QLatin1Char('"') + c + QLatin1Char('"'));
    return dm->Query(QStringLiteral("SELECT ") + quoted.join(QLatin1Char(',')) +
                     QStringLiteral(" FROM \"") + QLatin1String(table) +
                     QStringLiteral("\" ORDER BY ") + QLatin1String(orderBy));
}

// Uses every column TableColumns lists for the table, in that order, and wraps each result row so
// tests can read values by column name instead of by position.
QList<Row> rowsOf(TPageOption table, const char* orderBy) {
    const QStringList columns = TableColumns(table);
    QList<Row> out;
    // The Latin-1 bytes of the table name only need to last through the select call, which
    // completes before the loop starts.
    for (const auto& values : select(columns, TableName(table).toLatin1().constData(), orderBy))
        out.append(Row(columns, values));
    return out;
}

// ---- what the grid pages do with their table objects --------------------------------------

// The columns the pack and the unpack carry, by their database names.
QStringList carried(TPageOption table) {
    // Walks AllGridTableColumns rather than the grid's shown columns, keeping only those marked
    // Carried, so the comparisons built on it look at exactly the fields a pack and unpack
    // transfer.
    QStringList out;
    for (const TGridColumn& c : AllGridTableColumns(table))
        if (c.Carried()) out.append(QLatin1String(c.DbColumn));
    return out;
}

// The snapshot taken before a round trip and again after it; the two must be equal row for row in
// the given order.
Rows selectCarried(TPageOption table, const char* orderBy) {
    return select(carried(table), TableName(table).toLatin1().constData(), orderBy);
}

// The grid page's data set over the working database, set up as the page sets it up.
std::unique_ptr<TDataSet> pageSet(TPageOption table) {
    // A new data set on each call, over the data module's SQL connection; the page setup is
    // applied before Open so the set opens with the page's query and settings.
    auto set = std::make_unique<TDataSet>(dm->SQLConn(), table);
    ApplyGridPageSetup(*set);
    set->Open();
    return set;
}

// The page's pack: each row in the query's order fills the record's fields through the
// column table; a row with a blank name packs an empty slot.
bool pack(TDbClass& record, TPageOption table) {
    // Clearing first means nothing from an earlier pack of the same object can remain in its
    // memory.
    record.Clear();
    // The data set made by pageSet is a temporary and is destroyed once PackGridTable has
    // returned.
    return PackGridTable(*pageSet(table), record, *GetProgress());
}

void insertRow(const char* table, const QStringList& columns, const QList<Value>& values) {
    QStringList marks;
    // One positional placeholder per column, so three columns give VALUES (?,?,?) and the values
    // bind in the same order; unlike select, the column names are not quoted here.
    for (int i = 0; i < columns.size(); ++i) marks.append(QStringLiteral("?"));
    dm->Execute(QStringLiteral("INSERT INTO \"") + QLatin1String(table) + QStringLiteral("\" (") +
                    columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
                    marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                values);
}

// The page's unpack of a stream: the table replaced in one transaction, each record a row
// through the column table and the checks run before a row is stored. A refused record
// leaves the table as it was; its message goes to *refused.
bool unpack(TDbClass& record, TPageOption table, const QByteArray& stream, QString* refused) {
    // Callers often pass the record's own Memory() back in as the stream; the explicit QByteArray
    // copy gives setMemory a value independent of that argument.
    record.setMemory(QByteArray(stream));
    try {
        // The data set is created here and destroyed once the unpack returns or throws.
        return UnpackGridTable(*pageSet(table), record, *GetProgress());
    } catch (const KelvorError& e) {
        *refused = e.text();
        // A refusal still returns true, so the caller's ASSERT_TRUE passes and the test checks
        // *refused instead; a false result comes only from UnpackGridTable itself. *refused is
        // written only when an exception is thrown, so it keeps whatever the caller put there
        // otherwise.
        return true;
    }
}

// ---- the data the operator typed ---------------------------------------------------------

struct TPluRow {
    // The fields follow the order in which fillPlus lists a PLU row's values.
    int id;
    const char* barcode;
    const char* name;  // UTF-8
    double price;
    double stock;
    int dep;
    int group;
    int tax;
    bool freePrice, inputQty, closeRec;
    int printMode;
};

// Rows chosen for their edges: PLU numbers 1 and 10000, Greek text with accents and diaeresis,
// empty barcodes, a zero price, large prices and stocks, a negative stock and a mix of the three
// flags. They are in ascending PLU number, which the byte check after the round trip depends on.
const TPluRow PluRows[] = {
    {1, "5201234567890", "ΚΑΦΕΣ ΕΛΛΗΝΙΚΟΣ", 2.5, 100, 1, 1, 1, false, false, false, 1},
    {2, "0012345", "Coffee", 0.01, -3.25, 2, 2, 2, true, false, false, 0},
    {7, "", "Ψωμί ολικής", 9999999.99, 999999.999, 99, 50, 5, false, true, false, 1},
    {40, "000000001", "Name of 22 characters.", 0, 0, 5, 3, 0, false, false, true, 0},
    {42, "", "άέήίόύώϊϋΐΰς ΆΈΉΊΌΎΏ", 1, 1, 1, 1, 1, false, false, false, 0},
    {9999, "1", "Τ", 123.45, 0.125, 1, 1, 3, true, true, true, 1},
    {10000, "77", "last PLU", 1.1, 2.2, 3, 4, 4, false, true, true, 0},
};

struct TDepRow {
    int depIdx;
    const char* name;
    int tax;
    double price, price2, limit;
    bool print;
    int printMode;
};

// Each depIdx must already exist in the template, since fillDepartments only updates rows; the
// MRX5 template has 99 departments.
const TDepRow DepRows[] = {
    {1, "ΤΡΟΦΙΜΑ", 1, 0, 0, 100, false, 0},
    {2, "Drinks", 2, 1.5, 2.75, 999.99, true, 1},
    {50, "Όλα μαζί", 5, 999999.99, 999999.99, 9999999.99, true, 1},
    {99, "last department", 3, 0.01, 0.02, 0, false, 0},
};

struct TCustRow {
    const char* name;
    const char* vat;
    const char* company;
    const char* profession;
    const char* address;
    const char* town;
    const char* taxOffice;
    const char* phone;
};

// The third customer has a name and nothing else, to carry empty texts through the round trip.
const TCustRow CustRows[] = {
    {"ΠΑΠΑΔΟΠΟΥΛΟΣ ΓΙΩΡΓΟΣ", "123456789", "ΑΕ", "ΕΜΠΟΡΟΣ", "ΟΔΟΣ 1", "ΑΘΗΝΑ", "Α' ΑΘΗΝΩΝ",
     "2101234567"},
    {"John Smith", "987654321", "Smith Ltd", "Baker", "1 High Street", "Thessaloniki", "DOY",
     "2310000000"},
    {"Μαρία", "", "", "", "", "", "", ""},
};

// The literals in this file are UTF-8, so they are decoded explicitly rather than taken as
// Latin-1.
QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

void fillPlus() {
    Rows rows;
    // Each row holds the twelve struct fields in order plus a final 0, thirteen values in all.
    for (const TPluRow& p : PluRows)
        rows.append({p.id, utf8(p.barcode), utf8(p.name), p.price, p.stock, p.dep, p.group, p.tax,
                     p.freePrice, p.inputQty, p.closeRec, p.printMode, 0});
    // The rows go in through the data module's StoreTable for the PLU page.
    dm->StoreTable(poPlu, rows);
}

void fillDepartments() {
    // Updates existing rows only; a depIdx missing from the table would change nothing and raise
    // no error.
    for (const TDepRow& d : DepRows)
        dm->Execute(
            QStringLiteral("UPDATE Department SET ccName=?, taxIdx=?, unitPrice=?, "
                           "unitPrice2=?, limitAmt=?, Print=?, PrintMode=? WHERE depIdx=?"),
            {utf8(d.name), d.tax, d.price, d.price2, d.limit, d.print, d.printMode, d.depIdx});
}

void fillGroups() {
    // Ids 1, 2 and 50 fall within the 50 groups the MRX5 template holds, which the round-trip test
    // asserts.
    const std::pair<int, QString> names[] = {
        {1, QStringLiteral("Group one")},
        {2, utf8("ΟΜΑΔΑ ΔΥΟ")},
        {50, QString(38, QLatin1Char('G'))},  // a group name fills its 38 bytes
    };
    for (const auto& [id, name] : names)
        dm->Execute(QStringLiteral("UPDATE ccGroup SET GroupName=? WHERE Id=?"), {name, id});
}

void fillCustomers() {
    Rows rows;
    int number = 0;
    // The pre-increment numbers the customers "1", "2", "3", the same numbering the blank slots
    // continue after them on the way back.
    for (const TCustRow& c : CustRows)
        rows.append({QString::number(++number), utf8(c.name), utf8(c.vat), utf8(c.company),
                     utf8(c.profession), utf8(c.address), utf8(c.town), utf8(c.taxOffice),
                     utf8(c.phone), 0});
    dm->StoreTable(poCustomer, rows);
}

using FileNamesLogos = std::array<QString, 4>;
FileNamesLogos logoFilesOf(const TFileNames& files) {
    // The order matters: index i of the array is the file that receives logo i when a data file is
    // saved and restored.
    return {files.LogoFile, files.LogoFile1, files.LogoFile2, files.LogoFile3};
}

// ---- the program around the units --------------------------------------------------------

// A program's service objects on a temporary folder, the working copy opened from a model's
// template, and (on demand) a register of some model on the other end of a real link.
class EngineRoads : public ::testing::Test {
protected:
    // The order matters: the temporary app and tmp folders exist before TGlobal is made, gGlobal
    // is set before InitDbClasses, and the data module is opened only after both. Restoring the
    // MRX5 template then replaces the working copy, and the PLU count of 10000 confirms the
    // configuration was reloaded from it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("app"))));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("tmp"))));
        global = std::make_unique<TGlobal>(dir.filePath(QStringLiteral("app")),
                                           dir.filePath(QStringLiteral("tmp")));
        gGlobal = global.get();
        InitDbClasses();
        openDataModule(global->FileNames);
        ASSERT_TRUE(dm->Restore(templateFile("db_MRX5.Qendal")));
        ASSERT_EQ(gDbConfig->PLUCount(), 10000);
    }
    // Undoes SetUp in reverse: each global pointer (gConnector, dm, gGlobal) is cleared before the
    // object it points to is destroyed, and the database classes are released only after the data
    // module is gone.
    void TearDown() override {
        gConnector = nullptr;
        conn.reset();
        sim.reset();
        dm = nullptr;
        module.reset();
        DoneDbClasses();
        gGlobal = nullptr;
        global.reset();
    }

    // The global dm is cleared before the old module is destroyed and set again only once the new
    // one exists, so it never points at a destroyed module. The new module reads gDbConfig as it
    // stands at this moment.
    void openDataModule(const TFileNames& files) {
        dm = nullptr;
        module.reset();
        module = std::make_unique<Tdm>(files, gDbConfig);
        dm = module.get();
    }

    // Each call replaces any simulator and connector already running; port 0 lets the simulator
    // take a free TCP port, which tcpPort then reports to the loopback connector.
    void startRegister(quint8 model) {
        TEcrSimOptions options;
        options.identity.model = model;
        sim = std::make_unique<TEcrSimulator>(options);
        QString error;
        ASSERT_TRUE(sim->startTcp(0, &error)) << error.toStdString();
        conn = MakeLoopbackConnector(sim->tcpPort());
        gConnector = conn.get();
    }

    // What the page framework does for an upload and a download of a table.
    bool upload(TDbClass& table, TPageOption page, int blockSize) {
        // Every upload probes the register first; if the probe fails nothing is sent. blockSize is
        // the number of bytes sent per block.
        if (!ProbeDevice()) return false;
        return SendTableToDevice(table.Memory(), QStringLiteral("Upload "),
                                 DeviceCommands(page).UpLoad, blockSize);
    }
    bool download(TDbClass& table, TPageOption page, int recordLength) {
        // The byte limit comes from the page, the record length and the record object's DbCount,
        // bounding how much the download may take into the record's memory.
        if (!ProbeDevice()) return false;
        return ReceiveTableFromDevice(table.Memory(), QStringLiteral("Download "),
                                      DeviceCommands(page).DownLoad, 5000,
                                      DownloadByteLimit(page, recordLength, table.DbCount()));
    }

    // The text used in failure messages to show why a transfer stopped.
    QString status() const { return progress.status; }

    QTemporaryDir dir;
    ScriptedPrompts prompts;  // any question not expected fails the test
    // Owns the TGlobal that gGlobal points to during a test.
    std::unique_ptr<TGlobal> global;
    // Owns the data module that the global dm points to; openDataModule replaces it.
    std::unique_ptr<Tdm> module;
    std::unique_ptr<TEcrSimulator> sim;
    std::unique_ptr<TConnector> conn;
    // Holds the status text, the error flag and the cancel point the transfer tests read and set.
    FakeProgress progress;
};

// ---- start-up --------------------------------------------------------------------------

// The program's start: the service objects, the table sizes, then the data module, which
// opens the default data file "Data/DB.Qendal" (the MRX1 template's name, whatever its case).
TEST(EngineStart, DataModuleOpensTheDefaultDataFileBesideTheProgram) {
    // This test builds its own folders and objects rather than using the fixture, because the data
    // module must find its data file itself.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString app = dir.filePath(QStringLiteral("app"));
    ASSERT_TRUE(QDir().mkpath(app + QStringLiteral("/Data")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("tmp"))));
    // The template is copied under a lower-case name into the program's Data folder, where the
    // default-constructed data module looks for it.
    ASSERT_TRUE(QFile::copy(templateFile("db.Qendal"), app + QStringLiteral("/Data/db.Qendal")));
    ScriptedPrompts prompts;  // any question not expected fails the test
    {
        TGlobal global(app, dir.filePath(QStringLiteral("tmp")));
        gGlobal = &global;
        InitDbClasses();
        {
            // Constructed without file names, so it has to locate and open the data file by
            // itself.
            Tdm module;
            dm = &module;
            EXPECT_TRUE(module.Connected());
            // 1000 PLUs, 16 departments and 10 groups are the sizes of the MRX1 template that was
            // copied in.
            EXPECT_EQ(gDbConfig->PLUCount(), 1000);
            EXPECT_EQ(gDbConfig->DepCount(), 16);
            EXPECT_EQ(module.LoadTable(poGroup).size(), 10);
            EXPECT_TRUE(QFileInfo::exists(global.FileNames.DataBaseFile));
            // The database in use lies under the work path, not in the program's Data folder.
            EXPECT_TRUE(global.FileNames.DataBaseFile.startsWith(global.WorkPath()));
            dm = nullptr;
        }
        // The inner scopes make sure the module is destroyed before the database classes are
        // released, and gGlobal is cleared before the TGlobal goes out of scope.
        DoneDbClasses();
        gGlobal = nullptr;
    }
    // Checked only after all scopes have closed, so a question asked while tearing down is caught
    // as well.
    EXPECT_TRUE(prompts.asked.isEmpty()) << prompts.asked.join(QLatin1Char('\n')).toStdString();
}

// ---- templates and registers of each model -----------------------------------------------

struct TModelCase {
    // The template's file name, the model number given to the simulator, and the machine type its
    // info reply must parse to.
    const char* templateName;
    quint8 model;
    TMachineType machineType;
};

// The data set a template opens fits a register of its model slot for slot, and its
// parameter block and logos are ones the pages can read and write back unchanged.
TEST_F(EngineRoads, EachTemplateMatchesARegisterOfItsModel) {
    const TModelCase cases[] = {
        {"db.Qendal", 1, mtMRX1},
        {"db_MRX2.Qendal", 2, mtMRX2},
        {"db_MRX3.Qendal", 3, mtMRX3},
        {"db_MRX5.Qendal", 5, mtMRX5},
    };
    for (const TModelCase& c : cases) {
        SCOPED_TRACE(c.templateName);
        // Each case replaces the working copy with another template, and gDbConfig follows it.
        ASSERT_TRUE(dm->Restore(templateFile(c.templateName)));
        // A new simulator of the case's model for each case; the one from the previous case has
        // been reset at the end of the loop.
        startRegister(c.model);
        ASSERT_TRUE(ProbeDevice());
        QByteArray reply;
        // The send's own result is not checked; ParseECRProp on the reply is the check.
        gConnector->SendBuffer(EcrInfoCommand, 0, QByteArray(), reply);
        TECRProp prop;
        ASSERT_TRUE(ParseECRProp(reply, prop));
        EXPECT_EQ(prop.MachineType, c.machineType);

        const TDbConfig& config = *gDbConfig;
        // The simulator's tables 0x05, 0x06, 0x07 and 0x1E are compared with the template's PLU,
        // department, group and customer sizes, both in slots and in record length.
        EXPECT_EQ(sim->slotCount(0x05), config.PLUCount());
        EXPECT_EQ(sim->slotCount(0x06), config.DepCount());
        EXPECT_EQ(sim->slotCount(0x07), config.GroupCount());
        EXPECT_EQ(sim->slotCount(0x1E), config.CustomerCount());
        EXPECT_EQ(sim->recordLength(0x05), config.PLULen());
        EXPECT_EQ(sim->recordLength(0x06), config.DepLen());
        EXPECT_EQ(sim->recordLength(0x07), config.GroupLen());
        EXPECT_EQ(sim->recordLength(0x1E), config.CustomerLen());
        EXPECT_EQ(rowsOf(poDepart, "depIdx").size(), config.DepCount());
        EXPECT_EQ(rowsOf(poGroup, "Id").size(), config.GroupCount());
        // The templates ship with no PLU rows.
        EXPECT_TRUE(dm->LoadTable(poPlu).isEmpty());

        // The parameter file the restore left in the working folder must have exactly the
        // configured length.
        const QByteArray block = readFile(global->FileNames.ParameterFile);
        ASSERT_EQ(block.size(), config.ParameterLen());
        TParameter param;
        param.Page = poAllData;
        // UnExecute parses the block into the fields; Clear drops the packed bytes so that Execute
        // must rebuild them from those fields, and equal bytes show every field of every template
        // reads and writes back without loss.
        ASSERT_TRUE(param.UnExecute(block));
        param.Clear();
        ASSERT_TRUE(param.Execute());
        EXPECT_EQ(param.Memory(), block);

        // Each template's four logo files parse, have printing off and pack back to the same
        // bytes.
        for (const QString& file : logoFilesOf(global->FileNames)) {
            TLogo logo;
            ASSERT_TRUE(logo.UnExecuteFile(file)) << file.toStdString();
            EXPECT_FALSE(logo.Print);
            ASSERT_TRUE(logo.Execute());
            EXPECT_EQ(logo.Memory(), readFile(file));
        }
        // The connector global is cleared before the connector it points to is destroyed, as in
        // TearDown.
        gConnector = nullptr;
        conn.reset();
        sim.reset();
    }
}

// ---- grid tables to a register and back ---------------------------------------------------

TEST_F(EngineRoads, GridTablesComeBackFromTheRegisterAsTheyWent) {
    fillPlus();
    fillDepartments();
    fillGroups();
    fillCustomers();
    // Snapshots of the carried columns taken before any transfer, to compare with the tables after
    // the round trip.
    const Rows plus = selectCarried(poPlu, "id");
    const Rows deps = selectCarried(poDepart, "depIdx");
    const Rows groups = selectCarried(poGroup, "Id");
    const Rows custs = selectCarried(poCustomer, "ID");
    // 99 departments and 50 groups are the MRX5 template's full tables, all rows present even
    // where unnamed.
    ASSERT_EQ(deps.size(), 99);
    ASSERT_EQ(groups.size(), 50);

    startRegister(5);
    TPLU plu;
    TDepartment dep;
    TGroup group;
    TCustomer cust;
    ASSERT_TRUE(pack(plu, poPlu));
    ASSERT_TRUE(pack(dep, poDepart));
    ASSERT_TRUE(pack(group, poGroup));
    ASSERT_TRUE(pack(cust, poCustomer));
    // The pack stops after the seven stored PLUs, seven records long, while the download further
    // down brings back all 10000 slots.
    ASSERT_EQ(plu.Memory().size(), qsizetype(std::size(PluRows)) * PLURecordLength);
    // PLUs, departments and groups go in blocks of DbDownloadSize bytes; customers go one record
    // per block.
    ASSERT_TRUE(upload(plu, poPlu, plu.DbDownloadSize())) << status().toStdString();
    ASSERT_TRUE(upload(dep, poDepart, dep.DbDownloadSize())) << status().toStdString();
    ASSERT_TRUE(upload(group, poGroup, group.DbDownloadSize())) << status().toStdString();
    ASSERT_TRUE(upload(cust, poCustomer, cust.DbLength())) << status().toStdString();

    // Whatever the objects held from packing must not help the way back.
    TPLU plu2;
    TDepartment dep2;
    TGroup group2;
    TCustomer cust2;
    QString refused;
    // The record length passed for the download's byte limit is the class's DbLength.
    ASSERT_TRUE(download(plu2, poPlu, plu2.DbLength())) << status().toStdString();
    EXPECT_EQ(plu2.Memory().size(), 10000 * PLURecordLength);
    // Unpacking replaces the PLU table with the 10000 records, of which only the seven named ones
    // become the stored rows compared below.
    ASSERT_TRUE(unpack(plu2, poPlu, plu2.Memory(), &refused));
    EXPECT_EQ(refused, QString());
    ASSERT_TRUE(download(dep2, poDepart, dep2.DbLength())) << status().toStdString();
    ASSERT_TRUE(unpack(dep2, poDepart, dep2.Memory(), &refused));
    ASSERT_TRUE(download(group2, poGroup, group2.DbLength())) << status().toStdString();
    ASSERT_TRUE(unpack(group2, poGroup, group2.Memory(), &refused));
    ASSERT_TRUE(download(cust2, poCustomer, cust2.DbLength())) << status().toStdString();
    ASSERT_TRUE(unpack(cust2, poCustomer, cust2.Memory(), &refused));
    EXPECT_EQ(refused, QString());

    EXPECT_EQ(selectCarried(poPlu, "id"), plus);
    EXPECT_EQ(selectCarried(poDepart, "depIdx"), deps);
    EXPECT_EQ(selectCarried(poGroup, "Id"), groups);
    // The register's empty customer slots come back as blank rows after the stored ones.
    const Rows back = selectCarried(poCustomer, "ID");
    // The MRX5 register has 1000 customer slots: the three stored customers come back first, then
    // 997 blank ones.
    ASSERT_EQ(back.size(), 1000);
    EXPECT_EQ(back.mid(0, custs.size()), custs);
    // They keep their position as the customer's number.
    const QStringList columns = carried(poCustomer);
    // Each blank row has its slot's number as CustomerID text, 0 in CheckFlag and empty strings
    // elsewhere, so the fourth slot, i = 3, must read CustomerID "4".
    for (qsizetype i = custs.size(); i < back.size(); ++i) {
        QList<Value> blank;
        for (const QString& c : columns)
            blank.append(c == QLatin1String("CustomerID")  ? Value(QString::number(i + 1))
                         : c == QLatin1String("CheckFlag") ? Value(0)
                                                           : Value(QString()));
        ASSERT_EQ(back[i], blank) << i;
    }
    // The PLU's tax rate went to the register as the table held it, and came back with the
    // rows above. (PluRows are in PLU number order, the order of the pack.)
    for (qsizetype i = 0; i < qsizetype(std::size(PluRows)); ++i)
        EXPECT_EQ(quint8(sim->table(0x05).at(i * PLURecordLength + 58)), PluRows[i].tax) << i;
    EXPECT_TRUE(prompts.asked.isEmpty()) << prompts.asked.join(QLatin1Char('\n')).toStdString();
}

TEST_F(EngineRoads, BlankNamedRowsLeaveEmptySlotsOnTheRegister) {
    // A department named only with blanks goes out as an empty record and comes back blank.
    dm->Execute(QStringLiteral("UPDATE Department SET ccName='   ', unitPrice=5 WHERE depIdx=3"));
    dm->Execute(QStringLiteral("UPDATE Department SET ccName='Kept' WHERE depIdx=4"));
    startRegister(5);
    TDepartment dep;
    ASSERT_TRUE(pack(dep, poDepart));
    ASSERT_TRUE(upload(dep, poDepart, dep.DbDownloadSize())) << status().toStdString();
    // depIdx 3 is the third record, index 2, and the register holds it as a record of 0xFF bytes
    // only.
    EXPECT_EQ(sim->table(0x06).mid(2 * DepartmentRecordLength, DepartmentRecordLength),
              QByteArray(DepartmentRecordLength, '\xFF'));
    TDepartment back;
    ASSERT_TRUE(download(back, poDepart, back.DbLength()));
    QString refused;
    ASSERT_TRUE(unpack(back, poDepart, back.Memory(), &refused));
    EXPECT_EQ(refused, QString());
    // After the unpack the table still has all 99 departments, the empty one included.
    const QList<Row> rows = rowsOf(poDepart, "depIdx");
    ASSERT_EQ(rows.size(), 99);
    EXPECT_EQ(rows[2].text("ccName"), QString());
    // The price of 5 did not survive: the empty slot comes back with price 0.
    EXPECT_EQ(rows[2].number("unitPrice"), 0);
    // The neighbouring department with a real name is unaffected by the empty slot before it.
    EXPECT_EQ(rows[3].text("ccName"), QStringLiteral("Kept"));
}

// Cancel stops an upload after a block; the next upload starts the table again from slot 0
// and the register ends up with exactly the table, nothing of the broken attempt.
TEST_F(EngineRoads, CancelledUploadIsRepeatedWhole) {
    Rows plus;
    // Forty PLUs whose price equals their number, so any record out of place would show up in the
    // comparison.
    for (int i = 1; i <= 40; ++i)
        plus.append({i, QString(), QStringLiteral("PLU %1").arg(i), 1.0 * i, 0.0, 1, 1, 1, false,
                     false, false, 0, 0});
    dm->StoreTable(poPlu, plus);
    const Rows before = selectCarried(poPlu, "id");
    startRegister(5);
    TPLU plu;
    ASSERT_TRUE(pack(plu, poPlu));
    // The progress cancels after two steps, stopping the upload part way.
    progress.cancelAfter(2);
    EXPECT_FALSE(upload(plu, poPlu, plu.DbDownloadSize()));
    const int sent = int(sim->transcript().size());
    // The transcript counts the probe and every block sent; the 40 packed records make five
    // blocks, so a full upload would reach six entries.
    EXPECT_LT(sent, 1 + 5);  // the probe and fewer than the five blocks

    FakeProgress again;  // a new transfer, a new progress window
    // Halving the table to PLUs 1 to 20 means any record the broken attempt left in slots 21 to 40
    // would come back in the download and spoil the comparison.
    dm->Execute(QStringLiteral("DELETE FROM PLU WHERE id > 20"));
    ASSERT_TRUE(pack(plu, poPlu));
    ASSERT_TRUE(upload(plu, poPlu, plu.DbDownloadSize())) << again.status.toStdString();
    TPLU back;
    ASSERT_TRUE(download(back, poPlu, back.DbLength())) << again.status.toStdString();
    QString refused;
    ASSERT_TRUE(unpack(back, poPlu, back.Memory(), &refused));
    EXPECT_EQ(refused, QString());
    // Only the first 20 rows of the original snapshot may come back; every later slot must be
    // blank after the whole second upload.
    EXPECT_EQ(selectCarried(poPlu, "id"), before.mid(0, 20));
}

// ---- the parameter block and the logos ----------------------------------------------------

TParameterData editedParameters() {
    // Starts from the defaults and changes fields spread over the parameter pages, including the
    // first and a later index of the header, tail and clerk arrays, so that a field lost or
    // shifted by any page's pack shows up in a byte comparison of the whole block.
    TParameterData p = DefaultParameterData();
    p.SysFlags = {0x21, 0x00, 0x80, 0x1C};
    p.GeneralFlag = 0x7FFF;
    p.SaleQtyDesc = QStringLiteral("TEMAXIA");
    p.CusVatNum = QStringLiteral("123456789");
    p.HeadMsgs[0] = {utf8("ΚΑΛΩΣ ΗΡΘΑΤΕ"), true};
    p.HeadMsgs[7] = {QStringLiteral("last header line"), false};
    p.TaxRates = {6, 13, 24, 0, 17.5};
    p.TailSpaceLines = 3;
    p.TailMsgs[5] = {utf8("ΕΥΧΑΡΙΣΤΟΥΜΕ"), 2};
    p.DisCounts = {10, 5.5, 1.25, 2};
    p.Tickets = {2, 12.5};
    p.PrintSpeed = 7;
    p.Advert = {true, QStringLiteral("Advert")};
    p.Clerks[0] = {123456, utf8("ΔΙΑΧΕΙΡΙΣΤΗΣ")};
    p.Clerks[15] = {1, QStringLiteral("Last")};
    p.ReportServer = {true, 4321, QStringLiteral("https://reports.example/z"),
                      QStringLiteral("00112233445566778899AABBCCDDEEFF")};
    p.Ethernet = {true,
                  QStringLiteral("192.168.1.100"),
                  QStringLiteral("255.255.255.0"),
                  QStringLiteral("192.168.1.1"),
                  QStringLiteral("8.8.8.8"),
                  QStringLiteral("1.1.1.1")};
    p.DigitsFrom = 2;
    p.DigitsTo = 16;
    p.CardDigits[1].StartNum = QStringLiteral("1000");
    p.CardDigits[1].EndNum = QStringLiteral("1999");
    p.CardDigits[1].Line1Flag = 2;
    p.CardDigits[1].CardLine1 = QStringLiteral("Member");
    p.CardDigits[1].Value = 7.5;
    p.Invoice.Serials = QStringLiteral("B");
    p.Invoice.PriceOption = 2;
    p.Invoice.Desc = QStringLiteral("Invoice");
    p.Rs232.Mode = rmScale;
    p.Rs232.BaudRate = 9600;
    p.Rs232.ScaleWayType = 2;
    p.Email = {true,
               QStringLiteral("till@example.gr"),
               QStringLiteral("office@example.gr"),
               QStringLiteral("user"),
               QStringLiteral("secret"),
               QStringLiteral("smtp.example.gr"),
               587};
    p.Other.ReceiptLimit = 500;
    p.Other.ECRID = 42;
    p.Other.LCDDark = 9;
    p.WeightFreshCode = QStringLiteral("21,25,28");
    p.PriceFreshCode = QStringLiteral("22");
    return p;
}

QByteArray packWholeBlock(const TParameterData& data) {
    TParameter all;
    // The assignment through the TParameterData base copies only the data fields into the
    // parameter object; setting poAllData makes Execute pack every page into one block.
    static_cast<TParameterData&>(all) = data;
    all.Page = poAllData;
    // EXPECT rather than ASSERT, because a function returning a value cannot use ASSERT; a failed
    // pack still marks the test failed.
    EXPECT_TRUE(all.Execute());
    return all.Memory();
}

TEST_F(EngineRoads, EveryParameterTableTravelsThroughItsOwnCommandPair) {
    const QByteArray block = packWholeBlock(editedParameters());
    ASSERT_EQ(block.size(), ParameterBlockLength);
    startRegister(5);

    TParameter up;
    up.Page = poAllData;
    ASSERT_TRUE(up.UnExecute(block));
    // Walks every page from poSystemFlags to poOther in enum order, each sent through its own
    // upload command.
    for (int p = poSystemFlags; p <= poOther; ++p) {
        const TPageOption page = TPageOption(p);
        SCOPED_TRACE(p);
        // The transfer unit, the parameter unit, the table sizes and the register agree on
        // the command pair and the length.
        const TParamCommandPair pair = ParameterCommands(page);
        ASSERT_EQ(DeviceCommands(page).UpLoad, pair.UpLoad);
        ASSERT_EQ(DeviceCommands(page).DownLoad, pair.DownLoad);
        const int length = ParameterPageLengths[size_t(page)];
        ASSERT_EQ(PageDataLength[size_t(page)], length);
        // The low byte of the upload command is used as the register's table number when asking
        // its record length.
        ASSERT_EQ(sim->recordLength(pair.UpLoad & 0xFF), length);

        // Switching Page and clearing the memory makes Execute pack just this page from the fields
        // parsed from the whole block.
        up.Page = page;
        up.Clear();
        ASSERT_TRUE(up.Execute());
        ASSERT_EQ(up.Memory().size(), length);
        ASSERT_TRUE(upload(up, page, length)) << status().toStdString();
        // The register's table must hold exactly this page's slice of the whole block, starting at
        // the page's offset.
        EXPECT_EQ(sim->table(pair.UpLoad & 0xFF), block.mid(ParameterPageOffset(page), length));
    }

    TParameter down;  // starts from the defaults: every table must be fetched to match
    for (int p = poSystemFlags; p <= poOther; ++p) {
        const TPageOption page = TPageOption(p);
        SCOPED_TRACE(p);
        // The download fills down's memory with this page's bytes, and UnExecute parses them into
        // the fields of this page only.
        ASSERT_TRUE(download(down, page, ParameterPageLengths[size_t(page)]))
            << status().toStdString();
        down.Page = page;
        ASSERT_TRUE(down.UnExecute(down.Memory()));
    }
    down.Page = poAllData;
    down.Clear();
    // With every page fetched, packing the whole block again must give the original bytes.
    ASSERT_TRUE(down.Execute());
    EXPECT_EQ(down.Memory(), block);
}

QByteArray patternedBitmap(int width, int height) {
    // Bytes 10 and 11 of a BMP header are read as the low half of the offset where the pixel data
    // starts.
    QByteArray bmp = BlankBitmap(width, height);
    const int pixels = int(quint8(bmp[10]) | quint8(bmp[11]) << 8);
    // Every third pixel byte is set to the low byte of i * 37, so the data is not uniform; at i =
    // 100 that is 3700 mod 256 = 116.
    for (int i = pixels; i < bmp.size(); i += 3) bmp[i] = char(i * 37);
    return bmp;
}

TEST_F(EngineRoads, LogoTravelsAsPrintFlagAndBitmapBytes) {
    struct Case {
        bool print;
        int width, height;
    };
    // A printed 200 by 64 logo and an unprinted 8 by 8 one, to cover both states of the flag and
    // two sizes.
    const Case cases[] = {{true, 200, 64}, {false, 8, 8}};
    startRegister(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        TLogo logo;
        const QByteArray bmp = patternedBitmap(c.width, c.height);
        ASSERT_TRUE(logo.LoadBitMap(bmp));
        logo.Print = c.print;
        ASSERT_TRUE(logo.Execute());
        // The link is probed before each upload, as the page framework does.
        ASSERT_TRUE(ProbeDevice());
        // The logo goes as one stream in 512-byte blocks rather than as a table of records.
        ASSERT_TRUE(SendStreamToDevice(logo.Memory(), QStringLiteral("Upload "), 512))
            << status().toStdString();
        QByteArray back;
        // Record length and count are 0 for the logo's byte limit, which is set by the page alone.
        ASSERT_TRUE(ReceiveStreamFromDevice(back, QStringLiteral("Download "), QByteArray(), 5000,
                                            DownloadByteLimit(poLogo, 0, 0)))
            << status().toStdString();
        TLogo got;
        ASSERT_TRUE(got.UnExecute(back));
        // The print flag and the bitmap's bytes both come back exactly as sent.
        EXPECT_EQ(got.Print, c.print);
        EXPECT_EQ(got.BitMap, bmp);
    }
}

// ---- data files ---------------------------------------------------------------------------

QByteArray logoRecord(bool print, int width) {
    TLogo logo;
    // The height is fixed at 16 and the width varies, so each of the four records differs.
    EXPECT_TRUE(logo.LoadBitMap(patternedBitmap(width, 16)));
    logo.Print = print;
    EXPECT_TRUE(logo.Execute());
    return logo.Memory();
}

TEST_F(EngineRoads, WholeDataFileRestoresIntoAFreshWorkingFolder) {
    fillPlus();
    fillDepartments();
    fillGroups();
    fillCustomers();
    const QByteArray param = packWholeBlock(editedParameters());
    // Print is on for logos 0 and 2 and off for 1 and 3, which the check after the restore depends
    // on.
    const std::array<QByteArray, 4> logos = {logoRecord(true, 32), logoRecord(false, 40),
                                             logoRecord(true, 48), logoRecord(false, 8)};
    const QString file = dir.filePath(QStringLiteral("saved.Qendal"));
    // Back writes the working tables together with the parameter block and the four logo records
    // into one data file.
    ASSERT_TRUE(dm->Back(file, param, logos[0], logos[1], logos[2], logos[3]));

    // Every table of the working database, Config last.
    struct TTable {
        // Each table is read with its own columns and ordered by its key.
        QStringList columns;
        QByteArray name;
        const char* order;
    };
    QList<TTable> tables;
    for (const TGridTable& t : GridTables())
        tables.append({TableColumns(t.Page), QByteArray(t.Table), t.Key});
    // Config is added last and ordered by its PLUCount column.
    tables.append({ConfigColumnNames(), ConfigTableName.toLatin1(), "PLUCount"});
    QList<Rows> before;
    for (const TTable& t : tables) before.append(select(t.columns, t.name.constData(), t.order));
    // Reports the index of any table that differs, so a failure names which table changed.
    const auto tablesEqualBefore = [&] {
        for (qsizetype t = 0; t < tables.size(); ++t)
            EXPECT_EQ(select(tables[t].columns, tables[t].name.constData(), tables[t].order),
                      before[t])
                << t;
    };

    // Save All Data reopens the file it wrote in the same working folder.
    ASSERT_TRUE(dm->Restore(file));
    // Restoring into the same working folder must leave every table and the parameter file as they
    // were before the save.
    tablesEqualBefore();
    EXPECT_EQ(readFile(global->FileNames.ParameterFile), param);

    // Another run: a fresh working folder, opened from the MRX1 template first.
    const QString work = dir.filePath(QStringLiteral("fresh"));
    ASSERT_TRUE(QDir().mkpath(work));
    // File names for a second, empty working folder, so nothing of the first run's working copy
    // can help the restore.
    const TFileNames files = WorkingFileNames(work);
    openDataModule(files);
    // The MRX1 template is opened first, giving 1000 PLUs, so the restore has to bring back the
    // saved configuration as well as the rows.
    ASSERT_TRUE(dm->Restore(templateFile("db.Qendal")));
    ASSERT_EQ(gDbConfig->PLUCount(), 1000);
    ASSERT_TRUE(dm->Restore(file));

    // 10000 PLUs again, taken from the saved file's Config table.
    EXPECT_EQ(gDbConfig->PLUCount(), 10000);
    tablesEqualBefore();
    EXPECT_EQ(readFile(files.ParameterFile), param);
    const FileNamesLogos logoFiles = logoFilesOf(files);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(readFile(logoFiles[size_t(i)]), logos[size_t(i)]) << i;
        TLogo logo;
        ASSERT_TRUE(logo.UnExecuteFile(logoFiles[size_t(i)])) << i;
        // Logos 0 and 2 were saved with printing on and logos 1 and 3 with it off.
        EXPECT_EQ(logo.Print, i % 2 == 0);
    }
}

class EnvGuard {
public:
    // Remembers whether the variable was set and its old value before replacing it.
    EnvGuard(const char* name, const QByteArray& value) : m_name(name), m_old(qgetenv(name)) {
        m_had = qEnvironmentVariableIsSet(name);
        qputenv(name, value);
    }
    ~EnvGuard() {
        // Restores the old value, or unsets the variable if it was not set before, so it does not
        // stay behind as an empty value; the name pointer must outlive the guard, as a string
        // literal does.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had = false;
};

TEST_F(EngineRoads, SDCardFileOnARemovableDriveGivesTheBlocksBack) {
    fillPlus();
    fillDepartments();
    fillGroups();
    const QString card = dir.filePath(QStringLiteral("card"));
    ASSERT_TRUE(QDir().mkpath(card));
    // Two roots joined by ':': a folder that does not exist and the card folder that does.
    EnvGuard roots(
        "KELVOR_REMOVABLE_ROOTS",
        (dir.filePath(QStringLiteral("missing")) + QLatin1Char(':') + card).toLocal8Bit());
    const QStringList drives = GetRemovableDrives();
    // Only the existing card folder is reported as a drive.
    ASSERT_EQ(drives.size(), 1);

    TPLU plu;
    TDepartment dep;
    TGroup group;
    ASSERT_TRUE(pack(plu, poPlu));
    ASSERT_TRUE(pack(dep, poDepart));
    ASSERT_TRUE(pack(group, poGroup));
    // Only four memory slots are filled; the others stay empty and are compared as empty after the
    // file is read back.
    TMemories out;
    out[mtPLU] = plu.Memory();
    out[mtDep] = dep.Memory();
    out[mtGroup] = group.Memory();
    out[mtParameter] = packWholeBlock(editedParameters());
    const QString file = SDCardFileName(drives.first());
    QString error;
    // The error text is filled only when the save fails, and is printed with the failure.
    ASSERT_TRUE(dm->SaveToSDFile(file, out, &error)) << error.toStdString();
    // The file must lie on the card, whether its path is given in absolute form or as the card
    // path was given.
    ASSERT_TRUE(file.startsWith(QDir(card).absolutePath()) || file.startsWith(card))
        << file.toStdString();

    TMemories in;
    ASSERT_TRUE(dm->OpenFromSDFile(file, in, &error)) << error.toStdString();
    // Every memory type is compared, the empty ones included.
    for (int m = 0; m < MemoryTypeCount; ++m) EXPECT_EQ(in[size_t(m)], out[size_t(m)]) << m;

    // The blocks unpack into the same rows.
    const Rows plus = selectCarried(poPlu, "id");
    const Rows deps = selectCarried(poDepart, "depIdx");
    QString refused;
    ASSERT_TRUE(unpack(plu, poPlu, in[mtPLU], &refused));
    EXPECT_EQ(refused, QString());
    ASSERT_TRUE(unpack(dep, poDepart, in[mtDep], &refused));
    const Rows groups = selectCarried(poGroup, "Id");
    ASSERT_TRUE(unpack(group, poGroup, in[mtGroup], &refused));
    EXPECT_EQ(selectCarried(poGroup, "Id"), groups);
    TParameter param;
    param.Page = poAllData;
    // The parameter block read from the card must parse and pack back to the bytes that were
    // saved.
    ASSERT_TRUE(param.UnExecute(in[mtParameter]));
    param.Clear();
    ASSERT_TRUE(param.Execute());
    EXPECT_EQ(param.Memory(), out[mtParameter]);
    EXPECT_EQ(selectCarried(poPlu, "id"), plus);
    EXPECT_EQ(selectCarried(poDepart, "depIdx"), deps);
}

// ---- workbook export and import -----------------------------------------------------------

// The grid's columns by database name, in grid order: the order of export and import.
QStringList gridColumnNames(TPageOption table) {
    QStringList out;
    for (const TGridColumn& c : GridColumns(table)) out.append(QLatin1String(c.DbColumn));
    return out;
}

TEST_F(EngineRoads, PluTableGoesToAWorkbookAndBack) {
    fillPlus();
    const QStringList columns = gridColumnNames(poPlu);
    // The PLU rows in grid column order, the body of the sheet and the reference for the
    // comparison after import.
    const Rows before = select(columns, "PLU", "id");
    XlsWriter::Rows sheet;
    QList<Value> captions;
    // The first sheet row holds the columns' captions, as an export writes them.
    for (const TGridColumn& c : GridColumns(poPlu)) captions.append(QString::fromLatin1(c.Caption));
    sheet.append(captions);
    sheet.append(before);
    const QString file = dir.filePath(QStringLiteral("plu.xls"));
    QString error;
    ASSERT_TRUE(XlsWriter::writeFile(file, sheet, error)) << error.toStdString();

    XlsReader reader;
    ASSERT_TRUE(reader.open(file)) << reader.errorString().toStdString();
    // The data start at row 1 when the first cell matches the first caption, otherwise at row 0;
    // the assertion requires the header row.
    const int first = reader.cellText(0, 0) == captions.first().toText() ? 1 : 0;
    ASSERT_EQ(first, 1);
    // The table is emptied so that only the rows read from the workbook are present afterwards.
    dm->Execute(QStringLiteral("Delete from PLU"));
    TPLU plu;
    QStringList errors;
    // Reads at most as many rows as the PLU class has slots; a row whose cells are all empty is
    // skipped instead of stored.
    for (int r = 0; r < plu.DbCount(); ++r) {
        const QStringList cells = reader.rowTexts(r + first);
        if (std::all_of(cells.begin(), cells.end(), [](const QString& c) { return c.isEmpty(); }))
            continue;
        ASSERT_GE(cells.size(), columns.size());
        // The page's check of a record's texts; the row is a new one.
        const auto valueOf = [&](QLatin1String name) {
            return name == TableKey(poPlu) ? Value(-1)
                                           : Value(cells[columns.indexOf(QString(name))]);
        };
        // Only columns whose check runs on a record's texts are checked here; every message is
        // collected so all failures are reported together at the end.
        for (const TGridColumn& c : GridColumns(poPlu))
            if ((c.CheckWhen & ckRecordText) && !CheckColumn(poPlu, c, valueOf, error))
                errors.append(error);
        QList<Value> values;
        for (int c = 0; c < columns.size(); ++c)
            values.append(StorableValue(poPlu, columns[c], Value(cells[c])));
        insertRow("PLU", columns, values);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(select(columns, "PLU", "id"), before);
}

// ---- a register of another model ----------------------------------------------------------

struct TMismatchCase {
    // The register's table number and how many slots the MRX1 register has in that table.
    const char* name;
    TPageOption table;
    TPageOption page;
    int tableNumber;
    int slotsOnMrx1;
};

TEST_F(EngineRoads, SmallerRegisterRefusesALargerTableAndNothingIsLost) {
    const TMismatchCase cases[] = {
        {"PLU", poPlu, poPlu, 0x05, 1000},
        {"Department", poDepart, poDepart, 0x06, 16},
        {"Group", poGroup, poGroup, 0x07, 10},
        {"Customer", poCustomer, poCustomer, 0x1E, 100},
    };
    // More PLUs and customers than an MRX1 holds; the MRX5 template's 99 departments and
    // 50 groups are too many already.
    Rows plus;
    // 1010 PLUs and 101 customers, each just past the MRX1 register's 1000 and 100 slots.
    for (int i = 1; i <= 1010; ++i)
        plus.append({i, QString(), QStringLiteral("PLU %1").arg(i), 1.0, 0.0, 1, 1, 1, false, false,
                     false, 0, 0});
    dm->StoreTable(poPlu, plus);
    Rows custs;
    for (int i = 1; i <= 101; ++i)
        custs.append({QString::number(i), QStringLiteral("Customer %1").arg(i), QString(),
                      QString(), QString(), QString(), QString(), QString(), QString(), 0});
    dm->StoreTable(poCustomer, custs);
    // Every grid table through the data module, plus the Config table read with a plain query, to
    // prove the failed uploads change nothing.
    const auto allRows = [] {
        QList<Rows> rows;
        for (const TGridTable& t : GridTables()) rows.append(dm->LoadTable(t.Page));
        rows.append(dm->SQLConn().query(QStringLiteral("SELECT * FROM ") + ConfigTableName));
        return rows;
    };
    const QList<Rows> before = allRows();
    const QByteArray parameterFile = readFile(global->FileNames.ParameterFile);

    // An MRX1 register, smaller in all four tables than the MRX5 data set.
    startRegister(1);
    for (const TMismatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(sim->slotCount(c.tableNumber), c.slotsOnMrx1);
        // The record class is created by its name with a leading T, so "PLU" gives "TPLU".
        std::unique_ptr<TDbClass> table =
            CreateDbClass(QStringLiteral("T") + QLatin1String(c.name));
        const bool packed = pack(*table, c.table);
        ASSERT_TRUE(packed);
        const QByteArray memory = table->Memory();
        // Customers go one record per block, the others in blocks of DbDownloadSize bytes.
        const int block = c.page == poCustomer ? table->DbLength() : table->DbDownloadSize();
        sim->clearTranscript();
        EXPECT_FALSE(upload(*table, c.page, block));
        // The refusal comes with the block that passes the register's last slot.
        const QList<TEcrTranscriptEntry> sent = sim->transcript();
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent.last().command, DeviceCommands(c.page).UpLoad);
        // The block index of the refused block is the slot count divided by the records per block;
        // with one customer record per block that is 100 / 1 = 100.
        EXPECT_EQ(sent.last().parameter, c.slotsOnMrx1 / (block / table->DbLength()));
        EXPECT_NE(sent.last().status, 0);
        EXPECT_TRUE(progress.statusIsError);
        EXPECT_TRUE(status().contains(QStringLiteral("Table full: %1 slots").arg(c.slotsOnMrx1)))
            << status().toStdString();
        // The register kept what fitted; the packed stream and the data set are untouched.
        EXPECT_EQ(table->Memory(), memory);
        EXPECT_EQ(allRows(), before);
        // The next transfer opens the link afresh.
        EXPECT_TRUE(ProbeDevice()) << status().toStdString();
    }
    // No transfer in the loop wrote to the parameter file.
    EXPECT_EQ(readFile(global->FileNames.ParameterFile), parameterFile);
}

}  // namespace
