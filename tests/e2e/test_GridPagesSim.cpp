// The four grid tables go to the register simulator and come back through the engine's block
// transfers, packed and unpacked as the grid pages do it.

#include <memory>

#include <gtest/gtest.h>

#include "Connector.h"
#include "DeviceLink.h"
#include "EcrSimulator.h"
#include "FakeProgress.h"
#include "GridPageDb.h"
#include "GridPageSetup.h"
#include "GridTransfer.h"
#include "QtPrinters.h"
#include "uDeviceTransfer.h"
#include "uLangStrings.h"

using namespace Qt::StringLiterals;

namespace {

quint8 ModelNumber(TMachineType model) {
    const quint8 numbers[] = {1, 2, 3, 5};
    return numbers[int(model)];
}

// A register of one model on loopback TCP, the connector over the real link to it, and a data
// set of the same or another model.
class RegisterFixture {
public:
    RegisterFixture(TMachineType registerModel, TMachineType dataSetModel)
        : sim(options(registerModel)), work(dataSetModel) {
        QString error;
        EXPECT_TRUE(sim.startTcp(0, &error)) << error.toStdString();
        TConfigSnapshot settings;
        settings.ConnMode = cmEthernet;
        settings.RemoteHost = u"127.0.0.1"_s;
        settings.RemotePort = sim.tcpPort();
        conn = std::make_unique<TConnector>(CreateDeviceLink(std::make_unique<TDeviceLink>()));
        conn->SetSettingsSource([settings] { return settings; });
        gConnector = conn.get();
    }
    ~RegisterFixture() { gConnector = nullptr; }

    static TEcrSimOptions options(TMachineType model) {
        TEcrSimOptions o;
        o.identity.model = ModelNumber(model);
        return o;
    }

    // The page's upload: pack, then the blocks of the page's size.
    bool upload(TPageOption table) {
        const auto set = work.page(table);
        const auto record = work.record(table);
        if (!PackGridTable(*set, *record, progress)) return false;
        return SendTableToDevice(record->Memory(), UPLOAD_STRING, GridPageCommands(table).UpLoad,
                                 GridPackSize(*record));
    }
    // The page's download: the blocks until the empty reply, then the unpack.
    bool download(TPageOption table) {
        const auto set = work.page(table);
        const auto record = work.record(table);
        const qint64 limit = DownloadByteLimit(table, record->DbLength(), record->DbCount());
        if (!ReceiveTableFromDevice(record->Memory(), DOWNLOAD_STRING,
                                    GridPageCommands(table).DownLoad, TfrmBaseDownLoadTimeOut,
                                    limit))
            return false;
        return UnpackGridTable(*set, *record, progress);
    }

    QList<TEcrTranscriptEntry> requestsOf(quint16 command) const {
        QList<TEcrTranscriptEntry> out;
        for (const auto& e : sim.transcript())
            if (e.command == command) out.append(e);
        return out;
    }

    static constexpr int TfrmBaseDownLoadTimeOut = 5000;

    TEcrSimulator sim;
    GridPageDb work;
    std::unique_ptr<TConnector> conn;
    FakeProgress progress;
};

// One page's table, what it holds and how it travels.
struct PageCase {
    TPageOption table;
    QStringList columns;  // the columns the round trip compares
    std::function<void(const GridPageDb&)> fill;
    QList<int> blockSizes;  // the upload's blocks in order
    int storedRows;         // rows after the download
};

const QStringList PluColumns = {u"id"_s,          u"Barcode"_s,  u"ccName"_s,    u"unitPrice"_s,
                                u"Stock"_s,       u"depIdx"_s,   u"groupIdx"_s,  u"TaxID"_s,
                                u"changeprice"_s, u"numinput"_s, u"noteprint"_s, u"PrintMode"_s};

std::vector<PageCase> PageCases() {
    return {
        {poPlu,
         PluColumns,
         [](const GridPageDb& w) {
             // 17 PLUs: 1054 bytes in blocks of 8 records.
             for (int i = 1; i <= 17; ++i)
                 w.insert(poPlu, PluColumns,
                          {i * 50, QString::number(5201234567000LL + i),
                           u"ΚΑΦΕΣ ΕΛΛΗΝΙΚΟΣ %1"_s.arg(i), 2.5 * i, -1.125 * i, 1 + i % 16,
                           1 + i % 10, i % 6, i % 2 == 0, i % 3 == 0, i % 5 == 0, i % 2});
         },
         {496, 496, 62},
         17},
        {poDepart,
         {u"depIdx"_s, u"ccName"_s, u"taxIdx"_s, u"unitPrice"_s, u"unitPrice2"_s, u"limitAmt"_s,
          u"Print"_s, u"PrintMode"_s},
         [](const GridPageDb& w) {
             w.db.execute(
                 u"UPDATE Department SET ccName='ΨΩΜΙ', taxIdx=1, unitPrice=1.2, "
                 "unitPrice2=0.9, limitAmt=50, Print=1, PrintMode=1 WHERE depIdx=1"_s);
             w.db.execute(
                 u"UPDATE Department SET ccName='ΓΑΛΑ ' || depIdx, taxIdx=2, "
                 "limitAmt=9999999.99 WHERE depIdx IN (3, 16)"_s);
         },
         {504, 392},  // 16 departments of 56 bytes, 9 to a block
         16},
        {poGroup,
         {u"Id"_s, u"GroupName"_s},
         [](const GridPageDb& w) {
             w.db.execute(u"UPDATE ccGroup SET GroupName='ΠΟΤΑ' WHERE Id=1"_s);
             w.db.execute(u"UPDATE ccGroup SET GroupName='Φαγητά και γλυκά' WHERE Id=10"_s);
         },
         {380},
         10},
        {poCustomer,
         {u"CustomerID"_s, u"CustomerName"_s, u"VatNum"_s, u"CompanyName"_s, u"Town"_s,
          u"Telephone"_s, u"CheckFlag"_s},
         [](const GridPageDb& w) {
             const QStringList columns = {u"CustomerID"_s,  u"CustomerName"_s, u"VatNum"_s,
                                          u"CompanyName"_s, u"Town"_s,         u"Telephone"_s,
                                          u"CheckFlag"_s};
             w.insert(poCustomer, columns,
                      {u"1"_s, u"ΝΙΚΟΣ ΠΑΠΑΔΟΠΟΥΛΟΣ"_s, u"123456789"_s, u"ΑΦΟΙ Π. ΟΕ"_s, u"ΑΘΗΝΑ"_s,
                       u"2101234567"_s, 1});
             w.insert(poCustomer, columns,
                      {u"2"_s, u"MARIA"_s, u"987654321"_s, u""_s, u"ΠΑΤΡΑ"_s, u""_s, 0});
             w.insert(poCustomer, columns, {u"3"_s, u"ΕΛΕΝΗ"_s, u""_s, u""_s, u""_s, u""_s, 65537});
         },
         {245, 245, 245},  // one customer a block
         100},             // the register's empty slots come back as blank rows
    };
}

TEST(GridPagesOnTheRegister, EachTableGoesUpAndComesBack) {
    for (const PageCase& c : PageCases()) {
        SCOPED_TRACE(TableName(c.table).toStdString());
        RegisterFixture f(mtMRX1, mtMRX1);
        c.fill(f.work);
        const QStringList before = f.work.rows(c.table, c.columns);
        ASSERT_TRUE(ProbeDevice());
        ASSERT_TRUE(f.upload(c.table)) << f.progress.status.toStdString();

        const TDeviceCommands commands = GridPageCommands(c.table);
        const auto up = f.requestsOf(commands.UpLoad);
        ASSERT_EQ(up.size(), c.blockSizes.size());
        for (int i = 0; i < up.size(); ++i) {
            EXPECT_EQ(up[i].parameter, i);
            EXPECT_EQ(up[i].dataLength, c.blockSizes[i]);
            EXPECT_EQ(up[i].timeoutMs, i == 0 ? 10000 : 5000);
            EXPECT_EQ(up[i].status, 0);
        }

        f.work.db.execute(u"DELETE FROM "_s + QuotedName(TableName(c.table)));
        ASSERT_TRUE(f.download(c.table)) << f.progress.status.toStdString();
        const auto down = f.requestsOf(commands.DownLoad);
        ASSERT_FALSE(down.isEmpty());
        for (int i = 0; i < down.size(); ++i) {
            EXPECT_EQ(down[i].parameter, i);
            EXPECT_EQ(down[i].timeoutMs, 5000);
        }
        EXPECT_EQ(down.last().replyLength, 0) << "the register ends with an empty reply";

        const QStringList after = f.work.rows(c.table, c.columns);
        ASSERT_EQ(after.size(), c.storedRows);
        EXPECT_EQ(after.mid(0, before.size()), before);
        // Blank rows for the register's empty slots, numbered by position.
        for (int i = int(before.size()); i < after.size(); ++i)
            EXPECT_EQ(after[i], QString::number(i + 1) + u"||||||0"_s);
    }
}

// The register keeps what it was sent: an empty row's slot is empty again after an upload.
TEST(GridPagesOnTheRegister, BlankRowsEmptyTheirSlots) {
    RegisterFixture f(mtMRX1, mtMRX1);
    QByteArray old(f.sim.slotCount(0x07) * 38, 'x');
    ASSERT_TRUE(f.sim.setTable(0x07, old));
    f.work.db.execute(u"UPDATE ccGroup SET GroupName='A' WHERE Id=2"_s);
    ASSERT_TRUE(ProbeDevice());
    ASSERT_TRUE(f.upload(poGroup));
    const QByteArray stored = f.sim.table(0x07);
    EXPECT_EQ(stored.left(38), QByteArray(38, '\xFF'));
    EXPECT_EQ(stored.mid(38, 1), "A");
    EXPECT_EQ(stored.mid(2 * 38, 38), QByteArray(38, '\xFF'));
}

// Registers whose tables hold more or fewer slots than the data set.
TEST(GridPagesOnTheRegister, DownloadFromARegisterOfAnotherSize) {
    {
        SCOPED_TRACE("a register with 32 departments, a data set of 16");
        RegisterFixture f(mtMRX2, mtMRX1);
        QByteArray departments;
        for (int i = 1; i <= f.sim.slotCount(0x06); ++i) {
            QByteArray record(56, '\0');
            record.replace(0, 4, QByteArray("D") + QByteArray::number(i).rightJustified(3, '0'));
            departments += record;
        }
        ASSERT_EQ(f.sim.slotCount(0x06), 32);
        ASSERT_TRUE(f.sim.setTable(0x06, departments));
        ASSERT_TRUE(ProbeDevice());
        ASSERT_TRUE(f.download(poDepart));
        const QStringList rows = f.work.rows(poDepart, {u"depIdx"_s, u"ccName"_s});
        ASSERT_EQ(rows.size(), 16);
        EXPECT_EQ(rows.first(), u"1|D001"_s);
        EXPECT_EQ(rows.last(), u"16|D016"_s);
    }
    {
        SCOPED_TRACE("a register with 16 departments, a data set of 32");
        RegisterFixture f(mtMRX1, mtMRX2);
        ASSERT_EQ(f.work.rows(poDepart, {u"depIdx"_s}).size(), 32);
        ASSERT_TRUE(ProbeDevice());
        ASSERT_TRUE(f.download(poDepart));
        EXPECT_EQ(f.work.rows(poDepart, {u"depIdx"_s}).size(), 16);
    }
    {
        SCOPED_TRACE("a register with 3000 PLU slots, a data set of 1000");
        RegisterFixture f(mtMRX2, mtMRX1);
        f.work.insert(poPlu, {u"id"_s, u"ccName"_s, u"depIdx"_s, u"groupIdx"_s},
                      {7, u"OLD"_s, 1, 1});
        ASSERT_TRUE(ProbeDevice());
        // More bytes than the data set can hold stop the transfer before anything is stored.
        EXPECT_FALSE(f.download(poPlu));
        EXPECT_TRUE(f.progress.statusIsError) << f.progress.status.toStdString();
        EXPECT_EQ(f.work.rows(poPlu, {u"id"_s, u"ccName"_s}), QStringList{u"7|OLD"_s});
    }
}

// A register PLU whose number the data set cannot hold is refused, and the table is kept.
TEST(GridPagesOnTheRegister, PluNumberBeyondTheDataSetIsRefused) {
    RegisterFixture f(mtMRX1, mtMRX1);
    f.work.insert(poPlu, {u"id"_s, u"ccName"_s, u"depIdx"_s, u"groupIdx"_s}, {7, u"OLD"_s, 1, 1});
    QByteArray plus = f.sim.table(0x05);
    QByteArray record(62, '\0');
    record[0] = char(2000 >> 8);
    record[1] = char(2000 & 0xFF);
    record.replace(9, 3, "FAR");
    record[57] = 1;
    record[59] = 1;
    plus.replace(62, 62, record);  // the second slot; the first stays empty
    ASSERT_TRUE(f.sim.setTable(0x05, plus));
    ASSERT_TRUE(ProbeDevice());
    try {
        f.download(poPlu);
        ADD_FAILURE() << "stored";
    } catch (const KelvorError& e) {
        EXPECT_EQ(e.text(), u"Record 2: PLU No. in [1-1000]"_s);
    }
    EXPECT_EQ(f.work.rows(poPlu, {u"id"_s, u"ccName"_s}), QStringList{u"7|OLD"_s});
}

}  // namespace
