// The four grid pages against the register simulator over loopback TCP: each page uploads its
// table through its own UpLoadData and gets it back through DownLoadData, as the register's
// transcript shows it block by block.
#include <gtest/gtest.h>

#include "Connector.h"
#include "DataSet.h"
#include "EcrSimulator.h"
#include "FakeDeviceLink.h"
#include "FakeProgress.h"
#include "GridPageSupport.h"
#include "GridColumns.h"
#include "ScriptedPrompts.h"
#include "uDeviceTransfer.h"
#include "ufrmSingle.h"

using namespace Qt::StringLiterals;

namespace {

// Every column of the table the page stores, the key left out.
QStringList StoredColumns(TPageOption table) {
    QStringList columns;
    for (const TGridColumn& c : AllGridTableColumns(table))
        if (QLatin1String(c.DbColumn) != TableKey(table)) columns << QLatin1String(c.DbColumn);
    return columns;
}

TEST(GridPagesOnTheRegister, EachPageUploadsAndDownloadsItsTable) {
    const struct {
        TPageOption table;
        quint16 up, down;
        QList<int> blocks;  // the upload's block sizes
        int rowsAfter;      // the register's empty customer slots come back as blank rows
    } cases[] = {
        {poPlu, 0xA005, 0x6005, {4 * 62}, 4},
        {poDepart, 0xA006, 0x6006, {9 * 56, 7 * 56}, 16},
        {poGroup, 0xA007, 0x6007, {10 * 38}, 10},
        {poCustomer, 0xA01E, 0x601E, {245, 245}, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(TableName(c.table).toStdString());
        gridtest::GridPageWorld world(DefaultConfigValues(mtMRX1));
        gridtest::FillGreekRows(world.module->SQLConn());
        // The register knows no null: a barcode comes back as a text, empty or not.
        world.execute(u"UPDATE PLU SET Barcode = '' WHERE Barcode IS NULL"_s);
        FakeProgress progress;
        ScriptedPrompts prompts;
        TEcrSimOptions options;
        options.identity.model = 1;  // an MRX1, as the data set
        TEcrSimulator sim(options);
        QString error;
        ASSERT_TRUE(sim.startTcp(0, &error)) << error.toStdString();
        const auto conn = MakeLoopbackConnector(sim.tcpPort());
        gConnector = conn.get();
        ASSERT_TRUE(ProbeDevice()) << progress.status.toStdString();
        sim.clearTranscript();

        const auto page = world.make(c.table);
        ASSERT_TRUE(page);
        const QStringList columns = StoredColumns(c.table);
        const QStringList before = world.rows(c.table, columns);
        ASSERT_TRUE(page->UpLoadData()) << progress.status.toStdString();
        QList<int> blocks;
        for (const TEcrTranscriptEntry& e : sim.transcript()) {
            ASSERT_EQ(e.command, c.up);
            EXPECT_EQ(e.parameter, blocks.size());
            EXPECT_EQ(e.timeoutMs, blocks.isEmpty() ? 10000 : 5000);
            blocks << e.dataLength;
        }
        EXPECT_EQ(blocks, c.blocks);

        // Another data set in the working copy: the download brings the register's back.
        world.execute(u"DELETE FROM "_s + QuotedName(TableName(c.table)));
        ASSERT_TRUE(page->RefreshData());
        page->SetModified(true);
        sim.clearTranscript();
        ASSERT_TRUE(page->DownLoadData()) << progress.status.toStdString();
        for (const TEcrTranscriptEntry& e : sim.transcript()) EXPECT_EQ(e.command, c.down);
        EXPECT_EQ(sim.transcript().last().replyLength, 0);
        const QStringList after = world.rows(c.table, columns);
        ASSERT_EQ(after.size(), c.rowsAfter);
        EXPECT_EQ(after.mid(0, before.size()), before);
        EXPECT_EQ(gridtest::DataSetOf(*page).RecordCount(), c.rowsAfter);
        EXPECT_FALSE(page->Modified()) << "the rows are the register's";
        gConnector = nullptr;
    }
}

}  // namespace
