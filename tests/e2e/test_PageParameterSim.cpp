// The parameter page against the register simulator over loopback TCP: what goes up and
// comes down, block by block, as the register's transcript shows it.
#include <QLineEdit>

#include <gtest/gtest.h>

#include "Connector.h"
#include "DbClassRegistry.h"
#include "DeviceLink.h"
#include "EcrSimulator.h"
#include "FakeProgress.h"
#include "LangFile.h"
#include "ParameterPageSupport.h"
#include "ScriptedPrompts.h"
#include "uDeviceTransfer.h"
#include "uLangStrings.h"
#include "uParameter.h"
#include "ufrmParameter.h"

using paramtest::ControlText;
using paramtest::SetControlText;

namespace {

constexpr int HeadTable = 0x09;
constexpr int TaxTable = 0x0A;
constexpr int ClerkTable = 0x13;

class ParameterPageOnRegister : public ::testing::Test {
protected:
    // Puts the fixture's own language file in place of the global one, and TearDown puts the old
    // one back. It then starts the simulator on port 0 so the system picks a free port. The
    // connector's settings source always returns this fixed copy, which points at that port.
    void SetUp() override {
        InitDbClasses();
        ResetLanguageStrings();
        oldLang = gLangIni;
        gLangIni = &lang;
        QString error;
        ASSERT_TRUE(sim.startTcp(0, &error)) << error.toStdString();
        TConfigSnapshot settings;
        settings.ConnMode = cmEthernet;
        settings.RemoteHost = QStringLiteral("127.0.0.1");
        settings.RemotePort = sim.tcpPort();
        conn = std::make_unique<TConnector>(CreateDeviceLink(std::make_unique<TDeviceLink>()));
        conn->SetSettingsSource([settings] { return settings; });
        gConnector = conn.get();
        // The main window probes the register before every transfer.
        ASSERT_TRUE(ProbeDevice()) << progress.status.toStdString();
        // Clearing after the probe leaves only the page's own requests in requests().
        sim.clearTranscript();
        page = paramtest::MakePage();
    }
    // Tears down in reverse order of SetUp. gConnector is nulled before conn is destroyed, so the
    // global never points at a deleted connector.
    void TearDown() override {
        page.reset();
        gConnector = nullptr;
        conn.reset();
        gLangIni = oldLang;
        DoneDbClasses();
    }
    void set(TfrmParameter& p, const char* name, const char* text) {
        SetControlText(p.Control(QLatin1String(name)), QString::fromUtf8(text));
    }
    // The requests as (command, block, data length) lines.
    QStringList requests() const {
        QStringList out;
        for (const TEcrTranscriptEntry& e : sim.transcript())
            out << QStringLiteral("%1 %2 %3")
                       .arg(e.command, 4, 16, QLatin1Char('0'))
                       .arg(e.parameter)
                       .arg(e.dataLength);
        return out;
    }
    // What the page packs for a sub-table now.
    QByteArray packed(TPageOption option) {
        // This leaves the page on `option`, and the next UpLoadData in a test relies on that.
        // EXPECT is used instead of ASSERT because the helper returns a value.
        page->SetPageOption(option);
        EXPECT_TRUE(page->PackData());
        return page->Memory();
    }

    TLangFile lang;
    TLangFile* oldLang = nullptr;
    TEcrSimulator sim;
    std::unique_ptr<TConnector> conn;
    FakeProgress progress;
    ScriptedPrompts prompts;
    std::unique_ptr<TfrmParameter> page;
};

// Clerks go up in a single 288-byte block. A second, fresh page then downloads them in blocks 0
// and 1 (the last is answered empty) and must show the same text, including non-Latin names.
TEST_F(ParameterPageOnRegister, SubTableGoesUpAndComesBackIntoTheControls) {
    set(*page, "edtClerk1", "ΑΝΝΑ");
    set(*page, "cePassWord1", "4321");
    set(*page, "edtClerk16", "MANAGER");
    // The upload command's low byte is the table number: 0xA013 writes table 0x13, and 0x6013
    // reads it back.
    page->SetPageOption(poClerks);
    ASSERT_TRUE(page->UpLoadData()) << progress.status.toStdString();
    EXPECT_EQ(requests(), QStringList{QStringLiteral("a013 0 288")});
    EXPECT_EQ(sim.table(ClerkTable), page->Memory());

    sim.clearTranscript();
    auto other = paramtest::MakePage();
    other->SetPageOption(poClerks);
    ASSERT_TRUE(other->DownLoadData()) << progress.status.toStdString();
    // Block 1 comes back empty, which ends the download.
    EXPECT_EQ(requests(), (QStringList{QStringLiteral("6013 0 0"), QStringLiteral("6013 1 0")}));
    EXPECT_EQ(ControlText(other->Control(QStringLiteral("edtClerk1"))), QStringLiteral("ΑΝΝΑ"));
    EXPECT_EQ(ControlText(other->Control(QStringLiteral("cePassWord1"))), QStringLiteral("4321"));
    EXPECT_EQ(ControlText(other->Control(QStringLiteral("edtClerk16"))), QStringLiteral("MANAGER"));
}

// For these two sub-tables an upload first reads the register's table back through blocks 0 and 1.
// It sends the single block only when the bytes it read differ from what the page packs.
TEST_F(ParameterPageOnRegister, HeaderAndTaxRatesAreSentOnlyWhenTheRegisterHoldsOtherBytes) {
    set(*page, "edtHeadMsg1", "ΚΑΤΑΣΤΗΜΑ");
    set(*page, "ceTaxRate1", "24.00");
    const struct {
        TPageOption option;
        int table;
        const char* up;
        const char* down;
        int length;
    } cases[] = {
        {poHeadMsg, HeadTable, "a009", "6009", 266},
        {poTaxRates, TaxTable, "a00a", "600a", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.up);
        // packed() also leaves the page on c.option for the UpLoadData calls that follow.
        const QByteArray bytes = packed(c.option);
        const QString readBack[] = {QStringLiteral("%1 0 0").arg(QLatin1String(c.down)),
                                    QStringLiteral("%1 1 0").arg(QLatin1String(c.down))};
        // The same bytes: read back, nothing sent.
        ASSERT_TRUE(sim.setTable(c.table, bytes));
        sim.clearTranscript();
        ASSERT_TRUE(page->UpLoadData()) << progress.status.toStdString();
        EXPECT_EQ(requests(), (QStringList{readBack[0], readBack[1]}));
        // Other bytes (the register's empty table): one block.
        ASSERT_TRUE(sim.setTable(c.table, QByteArray(c.length, '\xFF')));
        sim.clearTranscript();
        ASSERT_TRUE(page->UpLoadData()) << progress.status.toStdString();
        EXPECT_EQ(requests(),
                  (QStringList{readBack[0], readBack[1],
                               QStringLiteral("%1 0 %2").arg(QLatin1String(c.up)).arg(c.length)}));
        EXPECT_EQ(sim.table(c.table), bytes);
    }
}

// A blank header line makes UpLoadData fail before any request goes out. The error status is built
// from the upload text, the page title, the error text and "Header is Blank".
TEST_F(ParameterPageOnRegister, ABlankHeaderIsRefusedBeforeAnythingIsSent) {
    set(*page, "cecusVatNum", "123456789");
    set(*page, "edtHeadMsg5", "");
    page->SetPageOption(poHeadMsg);
    EXPECT_FALSE(page->UpLoadData());
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_TRUE(progress.statusIsError);
    EXPECT_EQ(progress.status, UPLOAD_STRING + QStringLiteral(" \"") + page->Title() +
                                   QStringLiteral("\"  ") + ERROR_STRING +
                                   QStringLiteral("\r\nHeader is Blank"));
    // A line of blanks is not empty.
    set(*page, "edtHeadMsg5", " ");
    EXPECT_TRUE(page->UpLoadData()) << progress.status.toStdString();
}

// Only block 1 of the tax-rate read-back (0x600A) is refused, with status 7 and a text. Both
// read-back requests reach the register, no upload block is sent, and the refusal text reaches the
// progress status.
TEST_F(ParameterPageOnRegister, AFailedReadBackShowsItsCauseAndSendsNothing) {
    TEcrFault refuse;
    refuse.kind = TEcrFault::fkRefuse;
    refuse.command = 0x600A;
    refuse.parameter = 1;
    refuse.status = 7;
    refuse.text = QStringLiteral("Busy printing");
    sim.addFault(refuse);
    set(*page, "ceTaxRate2", "13.00");
    page->SetPageOption(poTaxRates);
    EXPECT_FALSE(page->UpLoadData());
    EXPECT_EQ(requests(), (QStringList{QStringLiteral("600a 0 0"), QStringLiteral("600a 1 0")}));
    EXPECT_TRUE(progress.statusIsError);
    EXPECT_TRUE(progress.status.contains(QStringLiteral("Busy printing")))
        << progress.status.toStdString();
    // After the error the link is released; the next upload (after the main window's probe)
    // starts from a fresh read-back and sends the rates once.
    sim.clearFaults();
    // The probe stands in for the one the main window runs before each transfer. After it, the
    // upload makes three requests: the two read-back blocks, then one 10-byte upload of the rates.
    ASSERT_TRUE(ProbeDevice());
    sim.clearTranscript();
    ASSERT_TRUE(page->UpLoadData()) << progress.status.toStdString();
    EXPECT_EQ(requests().last(), QStringLiteral("a00a 0 10"));
    EXPECT_EQ(requests().size(), 3);
}

}  // namespace
