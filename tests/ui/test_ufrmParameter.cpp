/*
 * Tests for the parameter page. The page shows the device's parameter block across seventeen tabs,
 * packs one sub-table or the whole block into bytes, and unpacks bytes back into its controls.
 * Each test builds a fresh page through the fixture, drives its controls by name through the
 * shared text helpers, and packs or unpacks. The test then compares controls, bytes or device
 * commands. Tables of cases cover the round trip of every sub-table, the special packing rules,
 * input filtering, captions read from and saved to the language file, and file refresh and save.
 * Every tab is rendered at the end.
 */
#include "ufrmParameter.h"

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "CheckListCombo.h"
#include "Connector.h"
#include "DbClassRegistry.h"
#include "FakeDeviceLink.h"
#include "FakeProgress.h"
#include "LangFile.h"
#include "Logger.h"
#include "NumericEdit.h"
#include "ParameterControls.h"
#include "ParameterPageSupport.h"
#include "RadioGroup.h"
#include "ScriptedPrompts.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "uGlobal.h"
#include "uLangStrings.h"
#include "uParameter.h"
#include "uUtils.h"

using paramtest::ControlText;
using paramtest::SetControlText;

namespace {

// Turns a list of UTF-8 literals into a QStringList, so that Greek control names and items can be
// written inline in the case tables.
QStringList L(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* item : items) out << QString::fromUtf8(item);
    return out;
}

// Lowercase hex with a space between bytes, so a failed byte comparison prints readable bytes.
// Expected strings are therefore written in lowercase.
std::string Hex(const QByteArray& bytes) {
    return bytes.toHex(' ').toStdString();
}

// A fresh page over the default configuration, with empty language data, a recording progress
// and scripted prompts; a test fails on anything the engine logs unless it expects it.
class ParameterPageTest : public ::testing::Test {
protected:
    // The log observer is installed before the page is made, so anything logged while the page is
    // built also fails the test. The fixture's language file is installed before MakePage, so the
    // page reads its captions from that file.
    void SetUp() override {
        InitDbClasses();
        ResetLanguageStrings();
        SetLogObserver([this](const QString& text, int) { logs << text; });
        oldLang = gLangIni;
        gLangIni = &lang;
        page = paramtest::MakePage();
    }
    // The page is destroyed while the fixture's language file is still installed. Logs are checked
    // only after that, so messages from the page's teardown count too. The database classes go
    // last because the page uses them until it is gone.
    void TearDown() override {
        page.reset();
        gLangIni = oldLang;
        SetLogObserver({});
        EXPECT_TRUE(logs.isEmpty()) << logs.join(QLatin1Char('\n')).toStdString();
        DoneDbClasses();
    }
    // A name that matches no control is reported with that name. A null pointer is still returned,
    // so the caller's next use of it fails as well.
    QWidget* control(const QString& name) const {
        QWidget* c = page->Control(name);
        EXPECT_TRUE(c) << name.toStdString();
        return c;
    }
    QString text(const char* name) const { return ControlText(control(QLatin1String(name))); }
    void set(const char* name, const QString& value) {
        SetControlText(control(QLatin1String(name)), value);
    }
    void set(const char* name, const char* value) { set(name, QString::fromUtf8(value)); }
    // Packs the page's sub-table and returns its bytes.
    QByteArray pack(TPageOption option) {
        page->SetPageOption(option);
        EXPECT_TRUE(page->PackData()) << progress.status.toStdString();
        return page->Memory();
    }
    // A new page that shows the given bytes of one sub-table (or the whole block).
    std::unique_ptr<TfrmParameter> pageShowing(TPageOption option, const QByteArray& bytes) {
        auto p = paramtest::MakePage();
        p->SetPageOption(option);
        p->SetMemory(bytes);
        EXPECT_TRUE(option == poAllData ? p->UnPackAllData() : p->UnPackData());
        return p;
    }

    TLangFile lang;
    TLangFile* oldLang = nullptr;
    FakeProgress progress;
    ScriptedPrompts prompts;
    QStringList logs;
    std::unique_ptr<TfrmParameter> page;
};

// ---- the round trip over every sub-table ----

struct RoundTripCase {
    // Sub-table that the case fills, packs and reads back.
    TPageOption page;
    // Text is given exactly as ControlText returns it, for example "1" for a checked box, so the
    // same string serves for setting and comparing.
    std::vector<std::pair<const char*, const char*>> values;  // control, text
};

// The case list is built once and returned by reference to a function-local static. It holds one
// case per sub-table, from poSystemFlags to poOther, in that order.
const std::vector<RoundTripCase>& RoundTripCases() {
    static const std::vector<RoundTripCase> cases = {
        {poSystemFlags,
         {{"Flag05", "1"},
          {"Flag33", "1"},
          {"Flag410", "1"},
          {"Flag414", "1"},
          {"edtsaleQtyDesc", "ΠΟΣΟΤΗΤΑ"}}},
        {poHeadMsg,
         {{"edtHeadMsg1", "ΚΑΤΑΣΤΗΜΑ ΑΘΗΝΑ"},
          {"edtHeadMsg8", "ΤΕΛΟΣ"},
          {"chkHeadCheck3", "1"},
          {"cecusVatNum", "000000018"}}},
        {poTaxRates,
         {{"ceTaxRate1", "24.00"},
          {"ceTaxRate2", "13.00"},
          {"ceTaxRate3", "-2.50"},
          {"ceTaxRate4", "0.25"}}},
        {poTailMsgs,
         {{"edtTailMsg1", "ΕΥΧΑΡΙΣΤΟΥΜΕ"},
          {"edtTailMsg6", "BYE"},
          {"cbbtailDisType1", "DOUBLE HIGH"},
          {"cbbtailDisType6", "PRINT"},
          {"cbbtailSpaceLine", "20"}}},
        {poDiscounts,
         {{"cemPRate", "10.00"},
          {"cepPRate", "5.50"},
          {"ceDiscount", "1.25"},
          {"ceSurcharge", "-2.00"}}},
        {poTickets, {{"ceTicketPrice", "12.50"}, {"grpTicketPara", "2"}}},
        {poPrintSpeed, {{"cbbPrintSpeed", "9"}}},
        {poAdvertMsg, {{"edtAdvermsg", "ΠΡΟΣΦΟΡΑ"}, {"chkDisplay", "1"}}},
        {poClerks,
         {{"edtClerk1", "ANNA"},
          {"cePassWord1", "123456"},
          {"edtClerk16", "ΜΑΡΙΑ"},
          {"cePassWord16", "7"}}},
        {poReportServer,
         {{"cbServerEnabled", "1"},
          {"ceLastSendZ", "40000"},
          {"edtServerURL", "http://r.example"},
          {"edtAESKey", "K1"}}},
        {poEthernet,
         {{"rbManual", "1"},
          {"rbDHCP", "0"},
          {"meIP", "192.168.1.100"},
          {"meNetMask", "255.255.255.0"},
          {"meGateWay", "192.168.1.1"},
          {"mePrimaryDNS", "8.8.8.8"},
          {"meSecondaryDns", "8.8.4.4"}}},
        {poCardDigit,
         {{"cbbDigitsFrom", "4"},
          {"cbbDigitsTo", "12"},
          {"ceCardStartNum1", "4000"},
          {"ceCardEndNum3", "4999"},
          {"cbbLineFlag11", "PRINT"},
          {"edtCardLine12", "VISA"},
          {"cbbDisOrMarkUpFlag2", "Item-"},
          {"cbbPerValue3", "Amount"},
          {"cePerValue1", "1,234.50"}}},
        {poInvoice,
         {{"edtSerials", "A"}, {"cbbPriceOption", "Tax Price"}, {"edtInvoiceDescp", "ΤΙΜΟΛΟΓΙΟ"}}},
        {poRs232,
         {{"cbbUseType", "ExPrinter"},
          {"cbbBaudRate", "19200"},
          {"ceSpaceLines", "3"},
          {"edtCommand", "1B 40"}}},
        {poFreshCode, {{"ccbWeightFreshCode", "21,25"}, {"ccbPriceFreshCode", "28"}}},
        {poEmail,
         {{"cbEmailEnabled", "1"},
          {"edtEAddrFrom", "a@b.gr"},
          {"edtEAddrTo", "c@d.gr"},
          {"edtEUserName", "user"},
          {"edtEPasswd", "pw"},
          {"edtEmailURL", "smtp.b.gr"},
          {"ceEPort", "587"}}},
        {poOther,
         {{"deServiceDate", "2024-03-15"},
          {"ceRcptLimit", "1,000.50"},
          {"cbbEcrID", "42"},
          {"cbblcdDrak", "5"}}},
    };
    return cases;
}

TEST_F(ParameterPageTest, EverySubTableGoesThroughItsBytesAndBackToTheSameControls) {
    // Every TPageOption from poSystemFlags to poOther must have a case. A new sub-table added to
    // that range without a case fails here instead of being skipped quietly.
    ASSERT_EQ(RoundTripCases().size(), size_t(poOther - poSystemFlags + 1));
    for (const RoundTripCase& c : RoundTripCases()) {
        // The tab name is indexed by c.page - poSystemFlags, which assumes ParameterTabs lists the
        // tabs in page order starting at the system flags.
        SCOPED_TRACE(ParameterTabs().at(c.page - poSystemFlags).Name);
        for (const auto& [name, value] : c.values) {
            set(name, value);
            // Checking the control right after setting it separates a text the control refuses
            // from a value that is lost in the bytes.
            ASSERT_EQ(text(name), QString::fromUtf8(value)) << name;  // the control took it
        }
        const QByteArray bytes = pack(c.page);
        // The packed length must equal the sub-table's fixed length, so a wrong field width fails
        // before any value is compared.
        ASSERT_EQ(bytes.size(), ParameterPageLengths[c.page]);
        auto shown = pageShowing(c.page, bytes);
        for (const auto& [name, value] : c.values)
            EXPECT_EQ(ControlText(shown->Control(QLatin1String(name))), QString::fromUtf8(value))
                << name;
    }
}

// Unpacks a recorded whole block, checks sample controls from every tab, then packs it back and
// requires the same bytes. Each sub-table packed alone must also match its recorded slice.
TEST_F(ParameterPageTest, RecordedBlockIsShownAndPackedBackByteForByte) {
    const QByteArray block = paramtest::RecordedBlock();
    auto shown = pageShowing(poAllData, block);
    // The shown page replaces the fixture's page, so text() and pack() below act on it.
    page = std::move(shown);
    const struct {
        const char* control;
        const char* text;
    } shownValues[] = {
        {"Flag05", "1"},
        {"Flag32", "1"},
        {"Flag40", "1"},
        {"Flag41", "0"},
        {"edtHeadMsg1", "ΑΒΓ SHOP"},
        {"cecusVatNum", "012345678"},
        {"chkHeadCheck8", "1"},
        {"ceTaxRate4", "-1.50"},
        {"cbbtailSpaceLine", "12"},
        {"ceSurcharge", "-2.00"},
        {"grpTicketPara", "1"},
        {"cbbPrintSpeed", "7"},
        {"edtClerk2", "ΝΙΚΟΣ"},
        {"cePassWord2", "7"},
        {"ceLastSendZ", "40000"},
        {"meIP", "192.168.1.100"},
        {"rbManual", "1"},
        {"cbbLineFlag31", ""},
        {"cePerValue3", "-0.01"},
        {"cbbDisOrMarkUpFlag2", "Sub+"},
        {"edtSerials", "A"},
        {"cbbUseType", "ExPrinter"},
        {"edtCommand", "1B 40 1D 56 00"},
        {"ccbWeightFreshCode", "21,25,28"},
        {"ccbPriceFreshCode", "29"},
        {"ceEPort", "50000"},
        {"deServiceDate", "2024-03-15"},
        {"cbbEcrID", "42"},
    };
    for (const auto& v : shownValues)
        EXPECT_EQ(text(v.control), QString::fromUtf8(v.text)) << v.control;
    // The whole block is packed first and then each sub-table. Any field that unpacking drops or
    // alters shows up as a byte difference.
    ASSERT_TRUE(page->PackAllData());
    EXPECT_EQ(Hex(page->Memory()), Hex(block));
    // Sub-table by sub-table too.
    for (int p = poSystemFlags; p <= poOther; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(Hex(pack(TPageOption(p))), Hex(paramtest::RecordedSubTable(p)));
    }
}

// ---- the page's sub-table ----

TEST_F(ParameterPageTest, PageOptionSetsLengthsCommandsTitleAndTab) {
    // Each row gives a sub-table's pack length and its two device commands. Command(0) and
    // Command(1) differ only in their high byte (0xA0 against 0x60), and each row also gives the
    // tab the page must switch to.
    const struct {
        TPageOption option;
        int packSize;
        quint16 up, down;
        const char* tab;
    } cases[] = {
        {poClerks, 288, 0xA013, 0x6013, "tsClerk"},
        {poSystemFlags, 18, 0xA008, 0x6008, "tsSysFlags"},
        {poRs232, 21, 0xA01C, 0x601C, "tsRS232"},
        {poOther, 11, 0xA014, 0x6014, "tsOtherSet"},
        {poFreshCode, 18, 0xA021, 0x6021, "tsFreshBarCode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        page->SetPageOption(c.option);
        page->ChangeTabPage();
        EXPECT_EQ(page->GetPackSize(), c.packSize);
        EXPECT_EQ(page->GetDataSize(), c.packSize);
        EXPECT_EQ(page->Command(0), c.up);
        EXPECT_EQ(page->Command(1), c.down);
        EXPECT_EQ(page->Title(), GetPageTitle(c.option));
        EXPECT_EQ(page->Parameter().Page, c.option);
        EXPECT_EQ(page->Pages()->currentWidget()->objectName(), QLatin1String(c.tab));
    }
    // The whole block keeps the commands and the tab.
    page->SetPageOption(poAllData);
    page->ChangeTabPage();
    EXPECT_EQ(page->GetPackSize(), 1815);
    EXPECT_EQ(page->GetDataSize(), page->Parameter().DbSize());
    EXPECT_EQ(page->Command(0), 0xA021);
    EXPECT_EQ(page->Pages()->currentWidget()->objectName(), QStringLiteral("tsFreshBarCode"));
}

TEST_F(ParameterPageTest, MachineTypePassesToTheTableObject) {
    // The machine type is passed on to the table object, which reports it back. The length check
    // below is unrelated to the machine type.
    page->SetMachineTyppe(mtMRX5);
    EXPECT_EQ(page->MachineTyppe(), mtMRX5);
    EXPECT_EQ(page->DBClass()->MachineType(), mtMRX5);
    EXPECT_EQ(PageDataLength[poAllData], ParameterBlockLength);
}

// UpLoadData reads the device's copy of the tax rates and writes them only when that copy differs.
// A reply of another length, longer, shorter or empty, counts as different.
TEST_F(ParameterPageTest, ReadBackOfAnotherLengthCountsAsDifferent) {
    auto state = std::make_shared<FakeLinkState>();
    auto conn = MakeFakeConnector(state);
    gConnector = conn.get();
    conn->Open();
    set("ceTaxRate1", "24.00");
    // The tax-rates sub-table is 10 bytes. rates.left(9) is therefore one byte short, and
    // appending a zero byte makes it one byte long.
    const QByteArray rates = pack(poTaxRates);
    const struct {
        const char* what;
        QByteArray registerCopy;
        bool sent;
    } cases[] = {
        {"the same bytes", rates, false},
        {"one byte more", rates + QByteArray(1, '\0'), true},
        {"one byte less", rates.left(9), true},
        {"nothing", QByteArray(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // Requests are cleared under the link state's lock, so that each case sees only its
            // own commands.
            std::lock_guard<std::mutex> hold(state->lock);
            state->requests.clear();
        }
        state->responder = FakeLinkState::Replies({c.registerCopy});
        ASSERT_TRUE(page->UpLoadData()) << progress.status.toStdString();
        QList<quint16> commands;
        for (const auto& r : state->requestsCopy()) commands << r.command;
        // An empty reply leads to a single 0x600A read and any other reply to two. The 0xA00A
        // write follows only when the copy differs.
        QList<quint16> expected =
            c.registerCopy.isEmpty() ? QList<quint16>{0x600A} : QList<quint16>{0x600A, 0x600A};
        if (c.sent) expected << 0xA00A;
        EXPECT_EQ(commands, expected);
    }
    gConnector = nullptr;
}

// Packing the whole block borrows the block's option and commands. Afterwards the page's option,
// its commands and the table object's page are back on the sub-table chosen before, here poClerks.
TEST_F(ParameterPageTest, PackAllDataPacksTheBlockAndRestoresTheSubTable) {
    page->SetPageOption(poClerks);
    ASSERT_TRUE(page->PackAllData());
    // The memory is at least ParameterBlockLength and can be longer if the table object's length
    // is larger.
    EXPECT_EQ(page->Memory().size(), std::max(page->Parameter().DbLength(), ParameterBlockLength));
    EXPECT_EQ(page->PageOption(), poClerks);
    EXPECT_EQ(page->Command(0), 0xA013);
    EXPECT_EQ(page->Parameter().Page, poClerks);
}

TEST_F(ParameterPageTest, TabsAreSeventeenUnderTheirNamesWithoutATabStrip) {
    // The tabs live in a QStackedWidget named pcPara with no QTabBar, so only the page option
    // chooses what is shown. Their order must match ParameterTabs.
    QStackedWidget* pages = page->findChild<QStackedWidget*>(QStringLiteral("pcPara"));
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->count(), 17);
    for (int i = 0; i < pages->count(); ++i)
        EXPECT_EQ(pages->widget(i)->objectName(), QLatin1String(ParameterTabs().at(i).Name));
    EXPECT_FALSE(page->findChild<QTabBar*>());
    // Every tab fits the page's design size: nothing is cut off.
    const QSize least = page->minimumSizeHint();
    EXPECT_LE(least.width(), TfrmBase::DesignWidth);
    EXPECT_LE(least.height(), TfrmBase::DesignHeight);
}

// ---- the special rules ----

TEST_F(ParameterPageTest, FlagBitsWithoutACheckBoxKeepWhatTheRegisterHolds) {
    // Every byte of the register starts as 0xFF, so any bit the page clears shows up as a zero in
    // the packed bytes.
    auto shown = pageShowing(poSystemFlags, testsupport::hex("FF FF FF FF FF FF"));
    page = std::move(shown);
    for (const TParamFlag& flag : ParameterFlags) set(flag.CheckBox, "0");
    // Byte 0 loses bit 5, byte 3 bits 2 to 4; the general flags keep bits 7 and 15 only.
    EXPECT_EQ(Hex(pack(poSystemFlags).left(6)), "df ff ff e3 80 80");
}

TEST_F(ParameterPageTest, RateEIsNeverShownAndWrittenBackAsRead) {
    // Rate five's two bytes (7F FF) come from the device and pass through the pack unchanged, even
    // though its edit and label stay hidden.
    auto shown = pageShowing(poTaxRates, testsupport::hex("00 00 00 00 00 00 00 00 7F FF"));
    page = std::move(shown);
    EXPECT_TRUE(control(QStringLiteral("ceTaxRate5"))->isHidden());
    EXPECT_TRUE(control(QStringLiteral("lbTaxRate5"))->isHidden());
    set("ceTaxRate1", "6.00");
    // Rate 1 set to 6.00 is stored as 600, that is 0x0258, in the first two bytes. The rates in
    // between stay zero.
    EXPECT_EQ(Hex(pack(poTaxRates)), "02 58 00 00 00 00 00 00 7f ff");
}

TEST_F(ParameterPageTest, Rs232TakesOnlyTheChosenDevicesFields) {
    // Every device field is set once before the loop. Each device's packed bytes then carry only
    // the fields that device uses, so the other fields stay zero whatever their controls hold.
    const struct {
        const char* device;
        const char* baud;
        const char* bytes;
    } cases[] = {
        {"Displayer", "9600", "02"},
        {"Scanner", "", "00 00 00 04 b0 01 01"},  // no rate chosen: 1200
        {"Scale", "4800", "01 00 00 12 c0 02"},
        {"Card Reader", "115200", "03 00 01 c2 00"},
        {"ExPrinter", "2400", "04 00 00 09 60 05 31 42 20 34 30"},
    };
    set("ceWayType", "2");
    set("cbCheckSum", "1");
    set("cbQtyBarcode", "1");
    set("ceSpaceLines", "5");
    set("edtCommand", "1B 40");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        set("cbbUseType", c.device);
        set("cbbBaudRate", c.baud);
        QByteArray expected = testsupport::hex(c.bytes);
        // Expected bytes are padded with zeros to 21, the poRs232 pack length.
        expected.append(QByteArray(21 - expected.size(), '\0'));
        EXPECT_EQ(Hex(pack(poRs232)), Hex(expected));
    }
}

TEST_F(ParameterPageTest, DeviceChoiceEnablesItsControls) {
    // All the device-dependent controls. For each device, exactly the listed ones are enabled and
    // the rest are disabled.
    const QStringList all =
        L({"lbBaudRate", "cbbBaudRate", "lbWayType", "ceWayType", "cbCheckSum", "cbQtyBarcode",
           "lbSpaceLines", "ceSpaceLines", "lbCommand", "edtCommand"});
    const struct {
        const char* device;
        QStringList enabled;
    } cases[] = {
        {"Displayer", {}},
        {"Card Reader", L({"lbBaudRate", "cbbBaudRate"})},
        {"Scale", L({"lbBaudRate", "cbbBaudRate", "lbWayType", "ceWayType"})},
        {"Scanner", L({"lbBaudRate", "cbbBaudRate", "cbCheckSum", "cbQtyBarcode"})},
        {"ExPrinter", L({"lbBaudRate", "cbbBaudRate", "lbSpaceLines", "ceSpaceLines", "lbCommand",
                         "edtCommand"})},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        set("cbbUseType", c.device);
        for (const QString& name : all)
            EXPECT_EQ(control(name)->isEnabled(), c.enabled.contains(name)) << name.toStdString();
    }
}

TEST_F(ParameterPageTest, SwitchesEnableTheirControlsAndALoadSetsThemToo) {
    const struct {
        const char* box;
        QStringList controls;
    } cases[] = {
        {"cbEmailEnabled",
         L({"edtEAddrFrom", "edtEAddrTo", "edtEUserName", "edtEPasswd", "edtEmailURL", "ceEPort"})},
        {"cbServerEnabled", L({"ceLastSendZ", "edtServerURL", "edtAESKey"})},
        {"rbManual", L({"meIP", "meNetMask", "meGateWay", "mePrimaryDNS", "meSecondaryDns"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        // On a fresh page over the default configuration each group starts disabled. Checking its
        // switch enables the whole group.
        for (const QString& name : c.controls) EXPECT_FALSE(control(name)->isEnabled());
        set(c.box, "1");
        for (const QString& name : c.controls) EXPECT_TRUE(control(name)->isEnabled());
    }
    set("rbDHCP", "1");
    EXPECT_FALSE(control(QStringLiteral("meIP"))->isEnabled());
    // A load of the recorded block turns all three on.
    auto shown = pageShowing(poAllData, paramtest::RecordedBlock());
    for (const auto& c : cases)
        for (const QString& name : c.controls)
            EXPECT_TRUE(shown->Control(name)->isEnabled()) << name.toStdString();
}

// The range is stored with the smaller number first, whatever order the two lists were set in.
// From 12 and To 4 are stored as 04 0c at offset 420.
TEST_F(ParameterPageTest, DigitRangeIsStoredInOrder) {
    set("cbbDigitsFrom", "12");
    set("cbbDigitsTo", "4");
    const QByteArray bytes = pack(poCardDigit);
    EXPECT_EQ(Hex(bytes.mid(420)), "04 0c");
}

TEST_F(ParameterPageTest, PriceOptionWithoutChoiceIsOneAndAStoredZeroShowsTheFirstItem) {
    set("cbbPriceOption", "");
    // With no item chosen, the price option packs as 1 at byte 1.
    EXPECT_EQ(Hex(pack(poInvoice).mid(1, 1)), "01");
    // A stored zero selects the list's first item, No Tax Price, instead of leaving the list
    // empty.
    auto shown = pageShowing(poInvoice, QByteArray(32, '\0'));
    EXPECT_EQ(ControlText(shown->Control(QStringLiteral("cbbPriceOption"))),
              QStringLiteral("No Tax Price"));
}

TEST_F(ParameterPageTest, ListsReadByTextFallBackToTheirDefaults) {
    // An EcrID and an LCD darkness that no item names; a stored speed no item has stays.
    auto shown = pageShowing(poOther, testsupport::hex("00 00 00 00 00 00 00 00 00 00 00"));
    page = std::move(shown);
    EXPECT_EQ(text("cbbEcrID"), QString());
    EXPECT_EQ(text("cbblcdDrak"), QStringLiteral("0"));
    set("cbblcdDrak", "");
    EXPECT_EQ(Hex(pack(poOther).mid(8)), "00 01 01");
}

// ---- the fresh-produce codes ----

TEST_F(ParameterPageTest, FreshCodesAreCheckedWhenTheirTableOrTheBlockIsPacked) {
    // Each case sets both fresh-code lists and packs one option. A rejected pack shows an
    // information prompt with the message, switches to the fresh-code tab and focuses the named
    // list. Only poFreshCode and poAllData are checked.
    const struct {
        const char* what;
        const char* weight;
        const char* price;
        TPageOption option;
        const char* message;  // empty: accepted
        const char* focus;
    } cases[] = {
        {"no weight code", "", "21", poFreshCode, "Weight Data input Empty!", "ccbWeightFreshCode"},
        {"no price code", "29", "", poAllData, "Price Data input Empty!", "ccbPriceFreshCode"},
        {"a code in both", "21,25", "25,28", poFreshCode, "Price Exists this value",
         "ccbWeightFreshCode"},
        {"accepted", "21,25", "28", poFreshCode, "", ""},
        {"another table is not checked", "", "", poTaxRates, "", ""},
    };
    // The page is shown so that focusWidget reports the list the check focused.
    uitest::ShowAndWait(page.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Going back to the first tab each time lets the test see whether the check itself
        // switched to tsFreshBarCode.
        page->Pages()->setCurrentIndex(0);
        set("ccbWeightFreshCode", c.weight);
        set("ccbPriceFreshCode", c.price);
        page->SetPageOption(c.option);
        // An empty message means the pack must succeed without any prompt.
        if (*c.message == 0) {
            EXPECT_TRUE(page->PackData());
            continue;
        }
        // The scripted prompt has to be expected first, or the information prompt would fail the
        // test.
        prompts.expectInformation();
        EXPECT_FALSE(page->PackData());
        EXPECT_EQ(prompts.asked.last(), QStringLiteral("information: ") + QLatin1String(c.message));
        EXPECT_EQ(page->Pages()->currentWidget()->objectName(), QStringLiteral("tsFreshBarCode"));
        EXPECT_EQ(page->focusWidget(), page->Control(QLatin1String(c.focus)));
    }
    // The last case packed another table with both lists empty, and the table object then holds an
    // empty weight code. A successful fresh-code pack afterwards stores both lists' text.
    EXPECT_EQ(page->Parameter().WeightFreshCode, QStringLiteral(""));
    set("ccbWeightFreshCode", "21,25");
    set("ccbPriceFreshCode", "28");
    page->SetPageOption(poFreshCode);
    ASSERT_TRUE(page->PackData());
    EXPECT_EQ(page->Parameter().WeightFreshCode, QStringLiteral("21,25"));
    EXPECT_EQ(page->Parameter().PriceFreshCode, QStringLiteral("28"));
}

TEST_F(ParameterPageTest, WeightCodesHaveTheirDisabledItemsAndTheFormsChoices) {
    auto* weight = qobject_cast<TCheckListCombo*>(control(QStringLiteral("ccbWeightFreshCode")));
    auto* price = qobject_cast<TCheckListCombo*>(control(QStringLiteral("ccbPriceFreshCode")));
    // Of the first nine items, weight items 5, 6 and 8 are disabled and every price item is
    // enabled. Without a load, the lists' checked values are 29 and 21.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(weight->isItemEnabled(i), i != 5 && i != 6 && i != 8) << i;
        EXPECT_TRUE(price->isItemEnabled(i));
    }
    EXPECT_EQ(weight->checkedText(), QStringLiteral("29"));
    EXPECT_EQ(price->checkedText(), QStringLiteral("21"));
}

// ---- typing ----

TEST_F(ParameterPageTest, TypingIsRestrictedAndPastingCannotGetAround) {
    // Each row clears the edit, types the keys and gives the text left afterwards. Refused keys
    // are dropped one by one. For example, "12.345" keeps two decimals as "12.34", "25" in the
    // space-lines edit stops at "2", and the minus in "-5" is dropped for the last Z.
    const struct {
        const char* control;
        const char* typed;
        const char* text;  // what the edit holds afterwards
    } typing[] = {
        {"edtCommand", "1B 40", "1B 40"},
        {"edtCommand", "1BG 4x0", "1B 40"},
        {"edtCommand", " 1B", "1B"},
        {"ceWayType", "3", ""},
        {"ceWayType", "2", "2"},
        {"cePassWord1", "007", "007"},
        {"cePassWord1", "12a3456789", "123456"},
        {"cecusVatNum", "0012345678", "001234567"},
        {"meIP", "192.168.300.1", "192.168.30.1"},
        {"ceCardStartNum1", "12ab34", "1234"},
        {"ceSpaceLines", "25", "2"},
        {"ceTaxRate1", "12.345", "12.34"},
        {"ceTicketPrice", "-1.5", "-1.5"},
        {"ceLastSendZ", "-5", "5"},
    };
    for (const auto& t : typing) {
        SCOPED_TRACE(std::string(t.control) + " <- " + t.typed);
        auto* edit = qobject_cast<QLineEdit*>(control(QLatin1String(t.control)));
        // The edit is enabled first because several of these edits start disabled, and a disabled
        // edit takes no keys.
        edit->setEnabled(true);
        // Each row starts from an empty edit, so one row's leftover text cannot affect the next.
        edit->clear();
        QTest::keyClicks(edit, QLatin1String(t.typed));
        EXPECT_EQ(edit->text(), QLatin1String(t.text));
    }
    // A paste that would break a rule is refused as a whole, so each edit stays empty instead of
    // keeping the valid part.
    const struct {
        const char* control;
        const char* pasted;
    } pasting[] = {
        {"meIP", "192.168.1.300"}, {"meIP", "1.2.3.4.5"},  {"edtCommand", "1B4G"},
        {"ceWayType", "7"},        {"cePassWord1", "12x"}, {"ceCardEndNum1", "12-34"},
    };
    for (const auto& p : pasting) {
        SCOPED_TRACE(std::string(p.control) + " <- " + p.pasted);
        auto* edit = qobject_cast<QLineEdit*>(control(QLatin1String(p.control)));
        edit->setEnabled(true);
        edit->clear();
        QApplication::clipboard()->setText(QLatin1String(p.pasted));
        edit->paste();
        EXPECT_EQ(edit->text(), QString());
    }
}

TEST_F(ParameterPageTest, PasswordsKeepTheirLeadingZerosWhileEdited) {
    set("cePassWord1", "000042");
    // "000042" packs as the number 42 in four bytes, and the edit still shows the leading zeros
    // afterwards.
    EXPECT_EQ(Hex(pack(poClerks).left(4)), "00 00 00 2a");
    EXPECT_EQ(text("cePassWord1"), QStringLiteral("000042"));
}

TEST_F(ParameterPageTest, VatButtonDrawsANineDigitCheckCode) {
    auto* edit = qobject_cast<QLineEdit*>(control(QStringLiteral("cecusVatNum")));
    // The code is random, so twenty draws are checked. Each must be nine digits, and its last
    // digit must be the check digit CheckCodeFromDigits gives for the first eight.
    for (int draw = 0; draw < 20; ++draw) {
        page->cecusVatNumPropertiesButtonClick();
        const QString code = edit->text();
        ASSERT_EQ(code.size(), 9) << code.toStdString();
        EXPECT_EQ(CheckCodeFromDigits(code.left(8)), code);
    }
}

// ---- captions ----

TEST_F(ParameterPageTest, CaptionsAndListsComeFromTheLanguageFile) {
    // The language data is loaded before the page is made, because the page reads its captions and
    // lists when it is built.
    lang.LoadFromData(QStringLiteral("[frmParameter]\n"
                                     "lbHeadMsg1=Επικεφαλίδα 1\n"
                                     "Flag05=ΖΥΓΑΡΙΑ\n"
                                     "grpCardDigit1=Κάρτα 1\n"
                                     "cbbPriceOption=Χωρίς ΦΠΑ,Με ΦΠΑ\n"
                                     "cbbUseType=ignored,list\n"
                                     "TicketPara2=Σταθερό\n"
                                     "tsSysFlags=Σημαίες\n"
                                     "tsFreshBarCode=Φρέσκα\n"
                                     "[Other]\n"
                                     "PerValueFlag_Items=Ποσοστό,Ποσό\n"
                                     "PRINT_STRING=ΕΚΤΥΠΩΣΗ\n")
                          .toUtf8());
    LoadLanguageStrings(&lang);
    // The fixture's page was made before this language data was loaded, so a new page is needed to
    // pick it up.
    page = paramtest::MakePage();
    EXPECT_EQ(qobject_cast<QLabel*>(control(QStringLiteral("lbHeadMsg1")))->text(),
              QStringLiteral("Επικεφαλίδα 1"));
    EXPECT_EQ(qobject_cast<QCheckBox*>(control(QStringLiteral("Flag05")))->text(),
              QStringLiteral("ΖΥΓΑΡΙΑ"));
    EXPECT_EQ(qobject_cast<QGroupBox*>(control(QStringLiteral("grpCardDigit1")))->title(),
              QStringLiteral("Κάρτα 1"));
    auto items = [&](const char* name) {
        auto* combo = qobject_cast<QComboBox*>(control(QLatin1String(name)));
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
        return out;
    };
    EXPECT_EQ(items("cbbPriceOption"), L({"Χωρίς ΦΠΑ", "Με ΦΠΑ"}));
    // The use-type list ignores its key and keeps its own items.
    EXPECT_EQ(items("cbbUseType"),
              L({"Displayer", "Card Reader", "Scale", "Scanner", "ExPrinter"}));
    EXPECT_EQ(items("cbbPerValue2"), L({"Ποσοστό", "Ποσό"}));
    EXPECT_EQ(items("cbbLineFlag31"), L({"NO PRINT", "ΕΚΤΥΠΩΣΗ", "DOUBLE HIGH"}));
    EXPECT_EQ(items("cbbDisOrMarkUpFlag1"), L({"Sub-", "Sub+", "Item-", "Item+"}));
    auto* ticket = qobject_cast<TRadioGroup*>(control(QStringLiteral("grpTicketPara")));
    // TicketPara1 has no key and keeps its default caption, while TicketPara2 is translated.
    EXPECT_EQ(ticket->itemCaption(0), QStringLiteral("Deable"));
    EXPECT_EQ(ticket->itemCaption(1), QStringLiteral("Σταθερό"));
    // The tabs' captions too, like any other caption of the page.
    EXPECT_EQ(control(QStringLiteral("tsSysFlags"))->windowTitle(), QStringLiteral("Σημαίες"));
    EXPECT_EQ(control(QStringLiteral("tsFreshBarCode"))->windowTitle(), QStringLiteral("Φρέσκα"));
    // A tab with no key keeps a default caption equal to its name without the "ts" prefix.
    EXPECT_EQ(control(QStringLiteral("tsHeadMsg"))->windowTitle(), QStringLiteral("HeadMsg"));
    // Translated items keep their codes.
    set("cbbPriceOption", "Με ΦΠΑ");
    EXPECT_EQ(Hex(pack(poInvoice).mid(1, 1)), "02");
    // Resets the language strings so the Greek values set here do not reach later tests.
    ResetLanguageStrings();
}

TEST_F(ParameterPageTest, CaptionsAreSavedWhenTheLanguageDataHasNoSection) {
    page->FormDestroy();
    const QString section = QStringLiteral("frmParameter");
    const struct {
        const char* key;
        const char* value;
    } cases[] = {
        {"lbHeadMsg1", "HeadMsg1"},
        {"Flag414", "CUT PAPER"},
        {"lbtailDisType1", "tailDisType1"},
        {"lbtailDisType2", "TailDisType2"},
        {"lbClerkPassWord", "PassWord"},
        {"cbbBaudRate", "1200,2400,4800,9600,19200,38400,57600,115200,230400"},
        {"cbbPriceOption", "No Tax Price,Tax Price"},
        {"TicketPara3", "Free"},
        {"grpTicketPara", "Para"},
        {"lbCommandFmt", "Format(00 00...)"},
        {"tsSysFlags", "SysFlags"},
        {"tsReportServer", "Report Server"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lang.ReadString(section, QLatin1String(c.key), QStringLiteral("<none>")),
                  QString::fromUtf8(c.value))
            << c.key;
}

// ---- refresh and save ----

TEST_F(ParameterPageTest, RefreshReadsTheWorkingParameterFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("app")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("tmp")));
    {
        // The global object points file names at the temporary folders. gGlobal is cleared before
        // the object's scope ends, so nothing is left pointing at it.
        TGlobal global(dir.filePath(QStringLiteral("app")), dir.filePath(QStringLiteral("tmp")));
        gGlobal = &global;
        page->SetPageOption(poClerks);
        set("edtClerk1", "KEPT");
        // Without the parameter file the refresh fails and the page keeps what was typed.
        EXPECT_FALSE(page->RefreshData());  // no file yet
        EXPECT_EQ(text("edtClerk1"), QStringLiteral("KEPT"));
        testsupport::writeFile(global.FileNames.ParameterFile, paramtest::RecordedBlock());
        // A refresh loads the whole block into every tab, not only the chosen sub-table, and keeps
        // the page option.
        EXPECT_TRUE(page->RefreshData());
        EXPECT_EQ(text("edtClerk1"), QStringLiteral("ANNA"));
        EXPECT_EQ(text("edtHeadMsg1"), QStringLiteral("ΑΒΓ SHOP"));
        EXPECT_EQ(page->Parameter().Page, poClerks);
        EXPECT_EQ(page->PageOption(), poClerks);
        gGlobal = nullptr;
    }
    // Sets the language pointer back to the fixture's file after the global object is gone, for
    // TearDown.
    gLangIni = &lang;
}

TEST_F(ParameterPageTest, SaveWritesOutTheNumberBeingEdited) {
    // The edit keeps focus while SaveData runs, so the typed "6.5" is still being edited. The save
    // has to take that text, and afterwards the edit shows the formatted value "6.50".
    uitest::ShowAndWait(page.get());
    page->SetPageOption(poTaxRates);
    page->ChangeTabPage();
    auto* rate = qobject_cast<TNumericEdit*>(control(QStringLiteral("ceTaxRate1")));
    rate->setFocus();
    rate->clear();
    QTest::keyClicks(rate, QStringLiteral("6.5"));
    EXPECT_TRUE(page->SaveData());
    EXPECT_EQ(rate->text(), QStringLiteral("6.50"));
}

// ---- renderings ----

TEST_F(ParameterPageTest, RenderingOfEveryTabFilled) {
    // Every tab is rendered over the recorded block so each one shows filled values.
    auto shown = pageShowing(poAllData, paramtest::RecordedBlock());
    uitest::ShowAndWait(shown.get());
    for (const TParamTab& tab : ParameterTabs()) {
        shown->SetPageOption(tab.Page);
        shown->ChangeTabPage();
        // Drops the two-letter tab prefix, so tsSysFlags renders as param_SysFlags.
        const QString name = QString::fromLatin1(tab.Name).mid(2);
        EXPECT_FALSE(uitest::Render(shown.get(), QStringLiteral("param_") + name).isEmpty());
    }
}

}  // namespace
