// The engine's units working together as the program uses them: a data set opened from a
// model template, its tables packed, sent to a register and fetched back, saved to data and
// SD-card files, exported to a workbook and read back.

#include <algorithm>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Connector.h"
#include "DBManager.h"
#include "DbClassRegistry.h"
#include "DeviceLink.h"
#include "EcrProp.h"
#include "EcrSimulator.h"
#include "FakeProgress.h"
#include "KelvorError.h"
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
#include "uValidators.h"

// Rows print as their values' texts when a comparison fails.
static void PrintTo(const Value& value, std::ostream* os) {
    *os << (value.isNull() ? std::string("null") : '"' + value.toText().toStdString() + '"');
}

using testsupport::readFile;
using testsupport::writeFile;

namespace {

using Rows = QList<QList<Value>>;

QString templateFile(const char* name) {
    return QStringLiteral(KELVOR_RUN_DIR "/Data/") + QLatin1String(name);
}

class RecordingPrompts : public IPrompts {
public:
    void showError(const QString& message) override { errors.append(message); }
    bool confirmYesNo(const QString&) override { return true; }
    QStringList errors;
};

// One row read by column name.
class Row {
public:
    Row(const QStringList& columns, const QList<Value>& values)
        : m_columns(columns), m_values(values) {}
    Value operator[](const char* column) const {
        const int i = int(m_columns.indexOf(QLatin1String(column)));
        EXPECT_GE(i, 0) << column;
        return i < 0 ? Value() : m_values.at(i);
    }
    QString text(const char* column) const { return (*this)[column].toText(); }
    double number(const char* column) const { return (*this)[column].toNumber(); }
    int integer(const char* column) const { return int(number(column)); }
    bool flag(const char* column) const { return (*this)[column].toBool(); }

private:
    QStringList m_columns;
    QList<Value> m_values;
};

// The selected columns of a table in the given order.
Rows select(const QStringList& columns, const char* table, const char* orderBy) {
    QStringList quoted;
    for (const QString& c : columns) quoted.append(QLatin1Char('"') + c + QLatin1Char('"'));
    return dm->Query(QStringLiteral("SELECT ") + quoted.join(QLatin1Char(',')) +
                     QStringLiteral(" FROM \"") + QLatin1String(table) +
                     QStringLiteral("\" ORDER BY ") + QLatin1String(orderBy));
}

QList<Row> rowsOf(TDbTable table, const char* orderBy) {
    const QStringList columns = TableColumns(table);
    QList<Row> out;
    for (const auto& values : select(columns, TableName(table).toLatin1().constData(), orderBy))
        out.append(Row(columns, values));
    return out;
}

// ---- what the grid pages do with their table objects --------------------------------------

const QStringList PluCarried = {
    QStringLiteral("id"),        QStringLiteral("Barcode"),     QStringLiteral("ccName"),
    QStringLiteral("unitPrice"), QStringLiteral("Stock"),       QStringLiteral("depIdx"),
    QStringLiteral("groupIdx"),  QStringLiteral("changeprice"), QStringLiteral("numinput"),
    QStringLiteral("noteprint"), QStringLiteral("PrintMode")};
const QStringList DepartmentCarried = {QStringLiteral("depIdx"),     QStringLiteral("ccName"),
                                       QStringLiteral("taxIdx"),     QStringLiteral("unitPrice"),
                                       QStringLiteral("unitPrice2"), QStringLiteral("limitAmt"),
                                       QStringLiteral("Print"),      QStringLiteral("PrintMode")};
const QStringList GroupCarried = {QStringLiteral("Id"), QStringLiteral("GroupName")};
const QStringList CustomerCarried = {
    QStringLiteral("CustomerID"),  QStringLiteral("CustomerName"),   QStringLiteral("VatNum"),
    QStringLiteral("CompanyName"), QStringLiteral("ProfessionName"), QStringLiteral("Address"),
    QStringLiteral("Town"),        QStringLiteral("TaxOffice"),      QStringLiteral("Telephone")};

bool packPlu(TPLU& plu) {
    plu.Clear();
    for (const Row& r : rowsOf(tbPLU, "id")) {
        plu.Name = r.text("ccName");
        plu.setIsAllFF(plu.Name.trimmed().isEmpty());
        plu.ID = r.integer("id");
        plu.BarCode = r.text("Barcode");
        plu.Price = r.number("unitPrice");
        plu.DepID = r.integer("depIdx");
        plu.FreePrice = r.flag("changeprice");
        plu.InputQty = r.flag("numinput");
        plu.CloseRec = r.flag("noteprint");
        plu.GroupID = r.integer("groupIdx");
        plu.Stock = r.number("Stock");
        plu.PrintMode = quint8(r.integer("PrintMode"));
        plu.TaxID = quint8(r.integer("TaxID"));
        if (!plu.Execute()) return false;
    }
    return true;
}

bool packDepartments(TDepartment& dep) {
    dep.Clear();
    for (const Row& r : rowsOf(tbDepartment, "depIdx")) {
        dep.ID = r.integer("depIdx");
        dep.Name = r.text("ccName");
        dep.TaxID = r.integer("taxIdx");
        dep.CloseRec = r.flag("Print");
        dep.Price = r.number("unitPrice");
        dep.Price2 = r.number("unitPrice2");
        dep.LimitAmt = r.number("limitAmt");
        dep.PrintMode = quint8(r.integer("PrintMode"));
        dep.setIsAllFF(dep.Name.trimmed().isEmpty());
        if (!dep.Execute()) return false;
    }
    return true;
}

bool packGroups(TGroup& group) {
    group.Clear();
    for (const Row& r : rowsOf(tbGroup, "RecID")) {
        group.ID = r.integer("Id");
        group.Name = r.text("GroupName");
        group.setIsAllFF(group.Name.trimmed().isEmpty());
        if (!group.Execute()) return false;
    }
    return true;
}

bool packCustomers(TCustomer& cust) {
    cust.Clear();
    int number = 0;
    for (const Row& r : rowsOf(tbCustomer, "ID")) {
        cust.setIsAllFF(r.text("CustomerName").trimmed().isEmpty());
        cust.CustomerID = QString::number(++number);
        cust.CustomerName = r.text("CustomerName");
        cust.VatNum = r.text("VatNum");
        cust.CompanyName = r.text("CompanyName");
        cust.ProfessionName = r.text("ProfessionName");
        cust.Address = r.text("Address");
        cust.Town = r.text("Town");
        cust.TaxOffice = r.text("TaxOffice");
        cust.Telephone = r.text("Telephone");
        if (!cust.Execute()) return false;
    }
    return true;
}

void insertRow(const char* table, const QStringList& columns, const QList<Value>& values) {
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i) marks.append(QStringLiteral("?"));
    dm->Execute(QStringLiteral("INSERT INTO \"") + QLatin1String(table) + QStringLiteral("\" (") +
                    columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
                    marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                values);
}

// Runs one unpack in a transaction; the rows stored before a refusal stay, as on the pages.
template <class Body>
bool inTransaction(Body body) {
    dm->Execute(QStringLiteral("BEGIN"));
    bool ok = false;
    try {
        ok = body();
    } catch (...) {
        dm->Execute(QStringLiteral("COMMIT"));
        throw;
    }
    dm->Execute(QStringLiteral("COMMIT"));
    return ok;
}

// The records of a stream, each zero-padded to the record length.
QList<QByteArray> records(const QByteArray& stream, int length) {
    QList<QByteArray> out;
    for (qsizetype at = 0; at + length <= stream.size(); at += length)
        out.append(stream.mid(at, length));
    return out;
}

// The PLU page's unpack: a record whose number is already stored is skipped (so the empty
// slots after a parsed record give no rows); each row passes the before-post checks.
bool unpackPlu(TPLU& plu, const QByteArray& stream, QString* refused) {
    return inTransaction([&] {
        dm->Execute(QStringLiteral("Delete from PLU"));
        QSet<int> stored;
        for (const QByteArray& rec : records(stream, plu.DbLength())) {
            if (!plu.UnExecute(rec)) return false;
            if (stored.contains(plu.ID)) continue;
            const bool blank = plu.IsAllFF();
            const QList<Value> values = {blank ? Value() : Value(plu.ID),
                                         blank ? Value(QString()) : Value(plu.BarCode),
                                         blank ? Value(QString()) : Value(plu.Name.left(22)),
                                         blank ? 0.0 : plu.Price,
                                         blank ? 0.0 : plu.Stock,
                                         blank ? 0 : plu.DepID,
                                         blank ? 0 : plu.GroupID,
                                         blank ? false : plu.FreePrice,
                                         blank ? false : plu.InputQty,
                                         blank ? false : plu.CloseRec,
                                         blank ? 0 : int(plu.PrintMode)};
            // Before post: codes 0 to 6 on id, ccName, unitPrice, Stock, depIdx, Barcode,
            // groupIdx; the number and the barcode with the row's key (none yet).
            const Value checked[] = {
                QList<Value>{-1, values[0]}, values[2], values[3], values[4], values[5],
                QList<Value>{-1, values[1]}, values[6]};
            for (int code = 0; code < 7; ++code) {
                QString error;
                if (!ValidatePLU(code, checked[code], error)) {
                    *refused = error;
                    return true;
                }
            }
            insertRow("PLU", PluCarried, values);
            stored.insert(plu.ID);
        }
        return true;
    });
}

bool unpackDepartments(TDepartment& dep, const QByteArray& stream) {
    return inTransaction([&] {
        dm->Execute(QStringLiteral("Delete from Department"));
        int index = 0;
        for (const QByteArray& rec : records(stream, dep.DbLength())) {
            if (!dep.UnExecute(rec)) return false;
            dep.ID = ++index;
            if (index > dep.DbCount() + 1) break;
            const bool blank = dep.IsAllFF();
            insertRow(
                "Department", DepartmentCarried,
                {dep.ID, blank ? QString() : dep.Name.left(22), blank ? 0 : dep.TaxID,
                 blank ? 0.0 : dep.Price, blank ? 0.0 : dep.Price2, blank ? 0.0 : dep.LimitAmt,
                 blank ? false : dep.CloseRec, blank ? 0 : int(dep.PrintMode)});
        }
        return true;
    });
}

bool unpackGroups(TGroup& group, const QByteArray& stream) {
    return inTransaction([&] {
        dm->Execute(QStringLiteral("Delete from ccGroup"));
        int index = 0;
        for (const QByteArray& rec : records(stream, group.DbLength())) {
            if (!group.UnExecute(rec)) return false;
            group.ID = ++index;
            insertRow("ccGroup", GroupCarried,
                      {group.ID, group.IsAllFF() ? QString() : group.Name});
        }
        return true;
    });
}

bool unpackCustomers(TCustomer& cust, const QByteArray& stream, QString* refused) {
    return inTransaction([&] {
        dm->Execute(QStringLiteral("Delete from Customer"));
        int index = 0;
        for (const QByteArray& rec : records(stream, cust.DbLength())) {
            if (!cust.UnExecute(rec)) return false;
            cust.CustomerID = QString::number(++index);
            const bool blank = cust.IsAllFF();
            QList<Value> values;
            for (const QString& text :
                 {cust.CustomerID, cust.CustomerName, cust.VatNum, cust.CompanyName,
                  cust.ProfessionName, cust.Address, cust.Town, cust.TaxOffice, cust.Telephone})
                values.append(blank ? QString() : text);
            // Before post: codes 1 to 8 on CustomerName .. Telephone, the VAT number with
            // the row's key (none yet).
            for (int code = 1; code <= 8; ++code) {
                const Value v = code == 2 ? Value(QList<Value>{-1, values[2]}) : values[code];
                QString error;
                if (!ValidateCustomer(code, v, error)) {
                    *refused = error;
                    return true;
                }
            }
            insertRow("Customer", CustomerCarried, values);
        }
        return true;
    });
}

// ---- the data the operator typed ---------------------------------------------------------

struct TPluRow {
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

const TCustRow CustRows[] = {
    {"ΠΑΠΑΔΟΠΟΥΛΟΣ ΓΙΩΡΓΟΣ", "123456789", "ΑΕ", "ΕΜΠΟΡΟΣ", "ΟΔΟΣ 1", "ΑΘΗΝΑ", "Α' ΑΘΗΝΩΝ",
     "2101234567"},
    {"John Smith", "987654321", "Smith Ltd", "Baker", "1 High Street", "Thessaloniki", "DOY",
     "2310000000"},
    {"Μαρία", "", "", "", "", "", "", ""},
};

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

void fillPlus() {
    Rows rows;
    for (const TPluRow& p : PluRows)
        rows.append({p.id, utf8(p.barcode), utf8(p.name), p.price, p.stock, p.dep, p.group, p.tax,
                     p.freePrice, p.inputQty, p.closeRec, p.printMode, 0});
    dm->StoreTable(tbPLU, rows);
}

void fillDepartments() {
    for (const TDepRow& d : DepRows)
        dm->Execute(
            QStringLiteral("UPDATE Department SET ccName=?, taxIdx=?, unitPrice=?, "
                           "unitPrice2=?, limitAmt=?, Print=?, PrintMode=? WHERE depIdx=?"),
            {utf8(d.name), d.tax, d.price, d.price2, d.limit, d.print, d.printMode, d.depIdx});
}

void fillGroups() {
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
    for (const TCustRow& c : CustRows)
        rows.append({QString::number(++number), utf8(c.name), utf8(c.vat), utf8(c.company),
                     utf8(c.profession), utf8(c.address), utf8(c.town), utf8(c.taxOffice),
                     utf8(c.phone), 0});
    dm->StoreTable(tbCustomer, rows);
}

using FileNamesLogos = std::array<QString, 4>;
FileNamesLogos logoFilesOf(const TFileNames& files) {
    return {files.LogoFile, files.LogoFile1, files.LogoFile2, files.LogoFile3};
}

// ---- the program around the units --------------------------------------------------------

// A program's service objects on a temporary folder, the working copy opened from a model's
// template, and (on demand) a register of some model on the other end of a real link.
class EngineRoads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("app"))));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("tmp"))));
        SetPrompts(&prompts);
        global = std::make_unique<TGlobal>(dir.filePath(QStringLiteral("app")),
                                           dir.filePath(QStringLiteral("tmp")));
        gGlobal = global.get();
        InitDbClasses();
        openDataModule(global->FileNames);
        ASSERT_TRUE(dm->Restore(templateFile("db_MRX5.Qendal")));
        ASSERT_EQ(gDbConfig->PLUCount(), 10000);
    }
    void TearDown() override {
        gConnector = nullptr;
        conn.reset();
        sim.reset();
        dm = nullptr;
        module.reset();
        DoneDbClasses();
        gGlobal = nullptr;
        global.reset();
        SetPrompts(nullptr);
    }

    void openDataModule(const TFileNames& files) {
        dm = nullptr;
        module.reset();
        module = std::make_unique<Tdm>(files, gDbConfig);
        dm = module.get();
    }

    void startRegister(quint8 model) {
        TEcrSimOptions options;
        options.identity.model = model;
        sim = std::make_unique<TEcrSimulator>(options);
        QString error;
        ASSERT_TRUE(sim->startTcp(0, &error)) << error.toStdString();
        TConfigSnapshot settings;
        settings.ConnMode = cmEthernet;
        settings.RemoteHost = QStringLiteral("127.0.0.1");
        settings.RemotePort = sim->tcpPort();
        conn = std::make_unique<TConnector>(CreateDeviceLink(std::make_unique<TDeviceLink>()));
        conn->SetSettingsSource([settings] { return settings; });
        gConnector = conn.get();
    }

    // What the page framework does for an upload and a download of a table.
    bool upload(TDbClass& table, TPageOption page, int blockSize) {
        if (!ProbeDevice()) return false;
        return SendTableToDevice(table.Memory(), QStringLiteral("Upload "),
                                 DeviceCommands(page).UpLoad, blockSize);
    }
    bool download(TDbClass& table, TPageOption page, int recordLength) {
        if (!ProbeDevice()) return false;
        return ReceiveTableFromDevice(table.Memory(), QStringLiteral("Download "),
                                      DeviceCommands(page).DownLoad, 5000,
                                      DownloadByteLimit(page, recordLength, table.DbCount()));
    }

    QString status() const { return progress.status; }

    QTemporaryDir dir;
    RecordingPrompts prompts;
    std::unique_ptr<TGlobal> global;
    std::unique_ptr<Tdm> module;
    std::unique_ptr<TEcrSimulator> sim;
    std::unique_ptr<TConnector> conn;
    FakeProgress progress;
};

// ---- start-up --------------------------------------------------------------------------

// The program's start: the service objects, the table sizes, then the data module, which
// opens the default data file "Data/DB.Qendal" (the MRX1 template's name, whatever its case).
TEST(EngineStart, DataModuleOpensTheDefaultDataFileBesideTheProgram) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString app = dir.filePath(QStringLiteral("app"));
    ASSERT_TRUE(QDir().mkpath(app + QStringLiteral("/Data")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("tmp"))));
    ASSERT_TRUE(QFile::copy(templateFile("db.Qendal"), app + QStringLiteral("/Data/db.Qendal")));
    RecordingPrompts prompts;
    SetPrompts(&prompts);
    {
        TGlobal global(app, dir.filePath(QStringLiteral("tmp")));
        gGlobal = &global;
        InitDbClasses();
        {
            Tdm module;
            dm = &module;
            EXPECT_TRUE(module.Connected());
            EXPECT_EQ(gDbConfig->PLUCount(), 1000);
            EXPECT_EQ(gDbConfig->DepCount(), 16);
            EXPECT_EQ(module.LoadTable(tbGroup).size(), 10);
            EXPECT_TRUE(QFileInfo::exists(global.FileNames.DataBaseFile));
            EXPECT_TRUE(global.FileNames.DataBaseFile.startsWith(global.WorkPath()));
            dm = nullptr;
        }
        DoneDbClasses();
        gGlobal = nullptr;
    }
    SetPrompts(nullptr);
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(QLatin1Char('\n')).toStdString();
}

// ---- templates and registers of each model -----------------------------------------------

struct TModelCase {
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
        ASSERT_TRUE(dm->Restore(templateFile(c.templateName)));
        startRegister(c.model);
        ASSERT_TRUE(ProbeDevice());
        QByteArray reply;
        gConnector->SendBuffer(EcrInfoCommand, 0, QByteArray(), reply);
        TECRProp prop;
        ASSERT_TRUE(ParseECRProp(reply, prop));
        EXPECT_EQ(prop.MachineType, c.machineType);

        const TDbConfig& config = *gDbConfig;
        EXPECT_EQ(sim->slotCount(0x05), config.PLUCount());
        EXPECT_EQ(sim->slotCount(0x06), config.DepCount());
        EXPECT_EQ(sim->slotCount(0x07), config.GroupCount());
        EXPECT_EQ(sim->slotCount(0x1E), config.CustomerCount());
        EXPECT_EQ(sim->recordLength(0x05), config.PLULen());
        EXPECT_EQ(sim->recordLength(0x06), config.DepLen());
        EXPECT_EQ(sim->recordLength(0x07), config.GroupLen());
        EXPECT_EQ(sim->recordLength(0x1E), config.CustomerLen());
        EXPECT_EQ(rowsOf(tbDepartment, "depIdx").size(), config.DepCount());
        EXPECT_EQ(rowsOf(tbGroup, "Id").size(), config.GroupCount());
        EXPECT_TRUE(dm->LoadTable(tbPLU).isEmpty());

        const QByteArray block = readFile(global->FileNames.ParameterFile);
        ASSERT_EQ(block.size(), config.ParameterLen());
        TParameter param;
        param.Page = poAllData;
        ASSERT_TRUE(param.UnExecute(block));
        param.Clear();
        ASSERT_TRUE(param.Execute());
        EXPECT_EQ(param.Memory(), block);

        for (const QString& file : logoFilesOf(global->FileNames)) {
            TLogo logo;
            ASSERT_TRUE(logo.UnExecuteFile(file)) << file.toStdString();
            EXPECT_FALSE(logo.Print);
            ASSERT_TRUE(logo.Execute());
            EXPECT_EQ(logo.Memory(), readFile(file));
        }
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
    const Rows plus = select(PluCarried, "PLU", "id");
    const Rows deps = select(DepartmentCarried, "Department", "depIdx");
    const Rows groups = select(GroupCarried, "ccGroup", "Id");
    const Rows custs = select(CustomerCarried, "Customer", "ID");
    ASSERT_EQ(deps.size(), 99);
    ASSERT_EQ(groups.size(), 50);

    startRegister(5);
    TPLU plu;
    TDepartment dep;
    TGroup group;
    TCustomer cust;
    ASSERT_TRUE(packPlu(plu));
    ASSERT_TRUE(packDepartments(dep));
    ASSERT_TRUE(packGroups(group));
    ASSERT_TRUE(packCustomers(cust));
    ASSERT_EQ(plu.Memory().size(), qsizetype(std::size(PluRows)) * PLURecordLength);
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
    ASSERT_TRUE(download(plu2, poPlu, plu2.DbLength())) << status().toStdString();
    EXPECT_EQ(plu2.Memory().size(), 10000 * PLURecordLength);
    ASSERT_TRUE(unpackPlu(plu2, plu2.Memory(), &refused));
    EXPECT_EQ(refused, QString());
    ASSERT_TRUE(download(dep2, poDepart, dep2.DbLength())) << status().toStdString();
    ASSERT_TRUE(unpackDepartments(dep2, dep2.Memory()));
    ASSERT_TRUE(download(group2, poGroup, group2.DbLength())) << status().toStdString();
    ASSERT_TRUE(unpackGroups(group2, group2.Memory()));
    ASSERT_TRUE(download(cust2, poCustomer, cust2.DbLength())) << status().toStdString();
    ASSERT_TRUE(unpackCustomers(cust2, cust2.Memory(), &refused));
    EXPECT_EQ(refused, QString());

    EXPECT_EQ(select(PluCarried, "PLU", "id"), plus);
    EXPECT_EQ(select(DepartmentCarried, "Department", "depIdx"), deps);
    EXPECT_EQ(select(GroupCarried, "ccGroup", "Id"), groups);
    // The register's empty customer slots come back as blank rows after the stored ones.
    const Rows back = select(CustomerCarried, "Customer", "ID");
    ASSERT_EQ(back.size(), 1000);
    EXPECT_EQ(back.mid(0, custs.size()), custs);
    QList<Value> blank;
    for (int i = 0; i < CustomerCarried.size(); ++i) blank.append(QString());
    for (qsizetype i = custs.size(); i < back.size(); ++i) ASSERT_EQ(back[i], blank) << i;
    // The PLU's tax rate went to the register as the table held it.
    // (PluRows are in PLU number order, the order of the pack.)
    for (qsizetype i = 0; i < qsizetype(std::size(PluRows)); ++i)
        EXPECT_EQ(quint8(sim->table(0x05).at(i * PLURecordLength + 58)), PluRows[i].tax) << i;
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(EngineRoads, BlankNamedRowsLeaveEmptySlotsOnTheRegister) {
    // A department named only with blanks goes out as an empty record and comes back blank.
    dm->Execute(QStringLiteral("UPDATE Department SET ccName='   ', unitPrice=5 WHERE depIdx=3"));
    dm->Execute(QStringLiteral("UPDATE Department SET ccName='Kept' WHERE depIdx=4"));
    startRegister(5);
    TDepartment dep;
    ASSERT_TRUE(packDepartments(dep));
    ASSERT_TRUE(upload(dep, poDepart, dep.DbDownloadSize())) << status().toStdString();
    EXPECT_EQ(sim->table(0x06).mid(2 * DepartmentRecordLength, DepartmentRecordLength),
              QByteArray(DepartmentRecordLength, '\xFF'));
    TDepartment back;
    ASSERT_TRUE(download(back, poDepart, back.DbLength()));
    ASSERT_TRUE(unpackDepartments(back, back.Memory()));
    const QList<Row> rows = rowsOf(tbDepartment, "depIdx");
    ASSERT_EQ(rows.size(), 99);
    EXPECT_EQ(rows[2].text("ccName"), QString());
    EXPECT_EQ(rows[2].number("unitPrice"), 0);
    EXPECT_EQ(rows[3].text("ccName"), QStringLiteral("Kept"));
}

// Cancel stops an upload after a block; the next upload starts the table again from slot 0
// and the register ends up with exactly the table, nothing of the broken attempt.
TEST_F(EngineRoads, CancelledUploadIsRepeatedWhole) {
    Rows plus;
    for (int i = 1; i <= 40; ++i)
        plus.append({i, QString(), QStringLiteral("PLU %1").arg(i), 1.0 * i, 0.0, 1, 1, 1, false,
                     false, false, 0, 0});
    dm->StoreTable(tbPLU, plus);
    const Rows before = select(PluCarried, "PLU", "id");
    startRegister(5);
    TPLU plu;
    ASSERT_TRUE(packPlu(plu));
    progress.cancelAfter(2);
    EXPECT_FALSE(upload(plu, poPlu, plu.DbDownloadSize()));
    const int sent = int(sim->transcript().size());
    EXPECT_LT(sent, 1 + 5);  // the probe and fewer than the five blocks

    FakeProgress again;  // a new transfer, a new progress window
    dm->Execute(QStringLiteral("DELETE FROM PLU WHERE id > 20"));
    ASSERT_TRUE(packPlu(plu));
    ASSERT_TRUE(upload(plu, poPlu, plu.DbDownloadSize())) << again.status.toStdString();
    TPLU back;
    ASSERT_TRUE(download(back, poPlu, back.DbLength())) << again.status.toStdString();
    QString refused;
    ASSERT_TRUE(unpackPlu(back, back.Memory(), &refused));
    EXPECT_EQ(refused, QString());
    EXPECT_EQ(select(PluCarried, "PLU", "id"), before.mid(0, 20));
}

// ---- the parameter block and the logos ----------------------------------------------------

TParameterData editedParameters() {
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
    static_cast<TParameterData&>(all) = data;
    all.Page = poAllData;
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
        ASSERT_EQ(sim->recordLength(pair.UpLoad & 0xFF), length);

        up.Page = page;
        up.Clear();
        ASSERT_TRUE(up.Execute());
        ASSERT_EQ(up.Memory().size(), length);
        ASSERT_TRUE(upload(up, page, length)) << status().toStdString();
        EXPECT_EQ(sim->table(pair.UpLoad & 0xFF), block.mid(ParameterPageOffset(page), length));
    }

    TParameter down;  // starts from the defaults: every table must be fetched to match
    for (int p = poSystemFlags; p <= poOther; ++p) {
        const TPageOption page = TPageOption(p);
        SCOPED_TRACE(p);
        ASSERT_TRUE(download(down, page, ParameterPageLengths[size_t(page)]))
            << status().toStdString();
        down.Page = page;
        ASSERT_TRUE(down.UnExecute(down.Memory()));
    }
    down.Page = poAllData;
    down.Clear();
    ASSERT_TRUE(down.Execute());
    EXPECT_EQ(down.Memory(), block);
}

QByteArray patternedBitmap(int width, int height) {
    QByteArray bmp = BlankBitmap(width, height);
    const int pixels = int(quint8(bmp[10]) | quint8(bmp[11]) << 8);
    for (int i = pixels; i < bmp.size(); i += 3) bmp[i] = char(i * 37);
    return bmp;
}

TEST_F(EngineRoads, LogoTravelsAsPrintFlagAndBitmapBytes) {
    struct Case {
        bool print;
        int width, height;
    };
    const Case cases[] = {{true, 200, 64}, {false, 8, 8}};
    startRegister(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        TLogo logo;
        const QByteArray bmp = patternedBitmap(c.width, c.height);
        ASSERT_TRUE(logo.LoadBitMap(bmp));
        logo.Print = c.print;
        ASSERT_TRUE(logo.Execute());
        ASSERT_TRUE(ProbeDevice());
        ASSERT_TRUE(SendStreamToDevice(logo.Memory(), QStringLiteral("Upload "), 512))
            << status().toStdString();
        QByteArray back;
        ASSERT_TRUE(ReceiveStreamFromDevice(back, QStringLiteral("Download "), QByteArray(), 5000,
                                            DownloadByteLimit(poLogo, 0, 0)))
            << status().toStdString();
        TLogo got;
        ASSERT_TRUE(got.UnExecute(back));
        EXPECT_EQ(got.Print, c.print);
        EXPECT_EQ(got.BitMap, bmp);
    }
}

// ---- data files ---------------------------------------------------------------------------

QByteArray logoRecord(bool print, int width) {
    TLogo logo;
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
    const std::array<QByteArray, 4> logos = {logoRecord(true, 32), logoRecord(false, 40),
                                             logoRecord(true, 48), logoRecord(false, 8)};
    const QString file = dir.filePath(QStringLiteral("saved.Qendal"));
    ASSERT_TRUE(dm->Back(file, param, logos[0], logos[1], logos[2], logos[3]));

    Rows before[DbTableCount];
    const char* order[] = {"RecID", "RecID", "RecID", "ID", "PLUCount"};
    for (int t = 0; t < DbTableCount; ++t)
        before[t] = select(TableColumns(TDbTable(t)), TableName(TDbTable(t)).toLatin1().constData(),
                           order[t]);
    const auto tablesEqualBefore = [&] {
        for (int t = 0; t < DbTableCount; ++t)
            EXPECT_EQ(select(TableColumns(TDbTable(t)),
                             TableName(TDbTable(t)).toLatin1().constData(), order[t]),
                      before[t])
                << t;
    };

    // Save All Data reopens the file it wrote in the same working folder.
    ASSERT_TRUE(dm->Restore(file));
    tablesEqualBefore();
    EXPECT_EQ(readFile(global->FileNames.ParameterFile), param);

    // Another run: a fresh working folder, opened from the MRX1 template first.
    const QString work = dir.filePath(QStringLiteral("fresh"));
    ASSERT_TRUE(QDir().mkpath(work));
    const TFileNames files = WorkingFileNames(work);
    openDataModule(files);
    ASSERT_TRUE(dm->Restore(templateFile("db.Qendal")));
    ASSERT_EQ(gDbConfig->PLUCount(), 1000);
    ASSERT_TRUE(dm->Restore(file));

    EXPECT_EQ(gDbConfig->PLUCount(), 10000);
    tablesEqualBefore();
    EXPECT_EQ(readFile(files.ParameterFile), param);
    const FileNamesLogos logoFiles = logoFilesOf(files);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(readFile(logoFiles[size_t(i)]), logos[size_t(i)]) << i;
        TLogo logo;
        ASSERT_TRUE(logo.UnExecuteFile(logoFiles[size_t(i)])) << i;
        EXPECT_EQ(logo.Print, i % 2 == 0);
    }
}

class EnvGuard {
public:
    EnvGuard(const char* name, const QByteArray& value) : m_name(name), m_old(qgetenv(name)) {
        m_had = qEnvironmentVariableIsSet(name);
        qputenv(name, value);
    }
    ~EnvGuard() {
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
    EnvGuard roots(
        "KELVOR_REMOVABLE_ROOTS",
        (dir.filePath(QStringLiteral("missing")) + QLatin1Char(':') + card).toLocal8Bit());
    const QStringList drives = GetRemovableDrives();
    ASSERT_EQ(drives.size(), 1);

    TPLU plu;
    TDepartment dep;
    TGroup group;
    ASSERT_TRUE(packPlu(plu));
    ASSERT_TRUE(packDepartments(dep));
    ASSERT_TRUE(packGroups(group));
    TMemories out;
    out[mtPLU] = plu.Memory();
    out[mtDep] = dep.Memory();
    out[mtGroup] = group.Memory();
    out[mtParameter] = packWholeBlock(editedParameters());
    const QString file = SDCardFileName(drives.first());
    QString error;
    ASSERT_TRUE(dm->SaveToSDFile(file, out, &error)) << error.toStdString();
    ASSERT_TRUE(file.startsWith(QDir(card).absolutePath()) || file.startsWith(card))
        << file.toStdString();

    TMemories in;
    ASSERT_TRUE(dm->OpenFromSDFile(file, in, &error)) << error.toStdString();
    for (int m = 0; m < MemoryTypeCount; ++m) EXPECT_EQ(in[size_t(m)], out[size_t(m)]) << m;

    // The blocks unpack into the same rows.
    const Rows plus = select(PluCarried, "PLU", "id");
    const Rows deps = select(DepartmentCarried, "Department", "depIdx");
    QString refused;
    ASSERT_TRUE(unpackPlu(plu, in[mtPLU], &refused));
    EXPECT_EQ(refused, QString());
    ASSERT_TRUE(unpackDepartments(dep, in[mtDep]));
    const Rows groups = select(GroupCarried, "ccGroup", "Id");
    ASSERT_TRUE(unpackGroups(group, in[mtGroup]));
    EXPECT_EQ(select(GroupCarried, "ccGroup", "Id"), groups);
    TParameter param;
    param.Page = poAllData;
    ASSERT_TRUE(param.UnExecute(in[mtParameter]));
    param.Clear();
    ASSERT_TRUE(param.Execute());
    EXPECT_EQ(param.Memory(), out[mtParameter]);
    EXPECT_EQ(select(PluCarried, "PLU", "id"), plus);
    EXPECT_EQ(select(DepartmentCarried, "Department", "depIdx"), deps);
}

// ---- workbook export and import -----------------------------------------------------------

// The PLU grid's columns in grid order: the order of export and import.
const QStringList PluGridColumns = {
    QStringLiteral("id"),       QStringLiteral("ccName"),    QStringLiteral("unitPrice"),
    QStringLiteral("Stock"),    QStringLiteral("depIdx"),    QStringLiteral("Barcode"),
    QStringLiteral("groupIdx"), QStringLiteral("TaxID"),     QStringLiteral("changeprice"),
    QStringLiteral("numinput"), QStringLiteral("noteprint"), QStringLiteral("PrintMode")};

TEST_F(EngineRoads, PluTableGoesToAWorkbookAndBack) {
    fillPlus();
    const Rows before = select(PluGridColumns, "PLU", "id");
    XlsWriter::Rows sheet;
    QList<Value> captions;
    for (const QString& c : PluGridColumns) captions.append(c);
    sheet.append(captions);
    sheet.append(before);
    const QString file = dir.filePath(QStringLiteral("plu.xls"));
    QString error;
    ASSERT_TRUE(XlsWriter::writeFile(file, sheet, error)) << error.toStdString();

    XlsReader reader;
    ASSERT_TRUE(reader.open(file)) << reader.errorString().toStdString();
    const int first = reader.cellText(0, 0) == PluGridColumns.first() ? 1 : 0;
    ASSERT_EQ(first, 1);
    dm->Execute(QStringLiteral("Delete from PLU"));
    TPLU plu;
    QStringList errors;
    for (int r = 0; r < plu.DbCount(); ++r) {
        const QStringList cells = reader.rowTexts(r + first);
        if (std::all_of(cells.begin(), cells.end(), [](const QString& c) { return c.isEmpty(); }))
            continue;
        ASSERT_GE(cells.size(), PluGridColumns.size());
        // The record check of the page: codes 0 to 7 on the first eight cells.
        for (int code = 0; code < 8; ++code) {
            const Value v = (code == 0 || code == 5) ? Value(QList<Value>{-1, cells[code]})
                                                     : Value(cells[code]);
            if (!ValidatePLU(code, v, error)) errors.append(error);
        }
        QList<Value> values;
        for (int c = 0; c < PluGridColumns.size(); ++c)
            values.append(StorableValue(tbPLU, PluGridColumns[c], Value(cells[c])));
        insertRow("PLU", PluGridColumns, values);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(select(PluGridColumns, "PLU", "id"), before);
}

// ---- a register of another model ----------------------------------------------------------

struct TMismatchCase {
    const char* name;
    TPageOption page;
    int tableNumber;
    int slotsOnMrx1;
};

TEST_F(EngineRoads, SmallerRegisterRefusesALargerTableAndNothingIsLost) {
    const TMismatchCase cases[] = {
        {"PLU", poPlu, 0x05, 1000},
        {"Department", poDepart, 0x06, 16},
        {"Group", poGroup, 0x07, 10},
        {"Customer", poCustomer, 0x1E, 100},
    };
    // More PLUs and customers than an MRX1 holds; the MRX5 template's 99 departments and
    // 50 groups are too many already.
    Rows plus;
    for (int i = 1; i <= 1010; ++i)
        plus.append({i, QString(), QStringLiteral("PLU %1").arg(i), 1.0, 0.0, 1, 1, 1, false, false,
                     false, 0, 0});
    dm->StoreTable(tbPLU, plus);
    Rows custs;
    for (int i = 1; i <= 101; ++i)
        custs.append({QString::number(i), QStringLiteral("Customer %1").arg(i), QString(),
                      QString(), QString(), QString(), QString(), QString(), QString(), 0});
    dm->StoreTable(tbCustomer, custs);
    Rows before[DbTableCount];
    for (int t = 0; t < DbTableCount; ++t) before[t] = dm->LoadTable(TDbTable(t));
    const QByteArray parameterFile = readFile(global->FileNames.ParameterFile);

    startRegister(1);
    for (const TMismatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(sim->slotCount(c.tableNumber), c.slotsOnMrx1);
        std::unique_ptr<TDbClass> table =
            CreateDbClass(QStringLiteral("T") + QLatin1String(c.name));
        bool packed = false;
        switch (c.page) {
            case poPlu:
                packed = packPlu(static_cast<TPLU&>(*table));
                break;
            case poDepart:
                packed = packDepartments(static_cast<TDepartment&>(*table));
                break;
            case poGroup:
                packed = packGroups(static_cast<TGroup&>(*table));
                break;
            default:
                packed = packCustomers(static_cast<TCustomer&>(*table));
                break;
        }
        ASSERT_TRUE(packed);
        const QByteArray memory = table->Memory();
        const int block = c.page == poCustomer ? table->DbLength() : table->DbDownloadSize();
        sim->clearTranscript();
        EXPECT_FALSE(upload(*table, c.page, block));
        // The refusal comes with the block that passes the register's last slot.
        const QList<TEcrTranscriptEntry> sent = sim->transcript();
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent.last().command, DeviceCommands(c.page).UpLoad);
        EXPECT_EQ(sent.last().parameter, c.slotsOnMrx1 / (block / table->DbLength()));
        EXPECT_NE(sent.last().status, 0);
        EXPECT_TRUE(progress.statusIsError);
        EXPECT_TRUE(status().contains(QStringLiteral("Table full: %1 slots").arg(c.slotsOnMrx1)))
            << status().toStdString();
        // The register kept what fitted; the packed stream and the data set are untouched.
        EXPECT_EQ(table->Memory(), memory);
        for (int t = 0; t < DbTableCount; ++t)
            EXPECT_EQ(dm->LoadTable(TDbTable(t)), before[t]) << t;
        // The next transfer opens the link afresh.
        EXPECT_TRUE(ProbeDevice()) << status().toStdString();
    }
    EXPECT_EQ(readFile(global->FileNames.ParameterFile), parameterFile);
}

}  // namespace
