// The main window's DownLoad and UpLoad against the register simulator over loopback TCP:
// the program's logo and parameter pages (and grid pages that log, until the program has its
// own), the busy state every command runs in, and what the register's transcript shows.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "Connector.h"
#include "DbClassRegistry.h"
#include "EcrDetect.h"
#include "EcrSimulator.h"
#include "FakeDetectSettings.h"
#include "IniConfig.h"
#include "ParameterPageSupport.h"
#include "ProgramTest.h"
#include "ScriptedPrompts.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "dbDm.h"
#include "uDeviceTransfer.h"
#include "uGlobal.h"
#include "uLangStrings.h"
#include "uParameter.h"
#include "ufrmLogo.h"
#include "ufrmMachineType.h"
#include "ufrmMain.h"
#include "ufrmParameter.h"
#include "ufrmProgress.h"

namespace {

using testsupport::writeFile;

constexpr int PluTable = 0x05;
constexpr int LogoTable = 0x03;
constexpr int ProbeWait = 5000;  // the connector's default reply wait

// What the grid pages did, in order ("check frmPLU", "save frmDepartment").
QStringList gGridLog;

TPageOption gridOption(const QString& name) {
    static const QHash<QString, TPageOption> options = {
        {QStringLiteral("frmPLU"), poPlu},
        {QStringLiteral("frmDepartment"), poDepart},
        {QStringLiteral("frmGroup"), poGroup},
        {QStringLiteral("frmCustomer"), poCustomer}};
    return options.value(name, poNULL);
}

// A grid page with the table's commands and block size whose pack gives `records` and whose
// unpack keeps what came down; its checks and saves are logged.
class TLoggingGridPage : public TfrmBase {
public:
    explicit TLoggingGridPage(const QString& name) : TfrmBase(name) {}
    QByteArray records;
    QByteArray received;
    bool checkOk = true;
    bool cancelInPack = false;  // Cancel pressed while the records are packed

    bool CheckInputData() {
        gGridLog << QStringLiteral("check ") + objectName();
        return checkOk;
    }

protected:
    void FormCreate() override {
        TfrmBase::FormCreate();
        const TDeviceCommands commands = DeviceCommands(gridOption(objectName()));
        SetCommand(0, commands.UpLoad);
        SetCommand(1, commands.DownLoad);
        SetTitle(objectName().mid(3));
    }
    bool DoAction(int code) override {
        if (code == acSaveData) gGridLog << QStringLiteral("save ") + objectName();
        return TfrmBase::DoAction(code);
    }
    bool DoPackData() override {
        if (cancelInPack) {
            GetProgressForm()->SetWorkStatus(wsClose);
            return false;
        }
        SetMemory(records);
        return true;
    }
    bool DoUnPackData() override {
        received = Memory();
        return true;
    }
};

// The program's pages, with logging grid pages in place of the grid tables.
TPageTable transferPages() {
    TPageTable pages = ProgramPages();
    for (TPageOption grid : {poPlu, poDepart, poGroup, poCustomer}) {
        const QString name = MainPageName(grid);
        pages[grid].Make = [name](QString* error) -> std::unique_ptr<TfrmBase> {
            return TfrmBase::Make<TLoggingGridPage>(error, name);
        };
        pages[grid].Hooks = GridPageHooksOf<TLoggingGridPage>();
    }
    return pages;
}

// n PLU records of 62 bytes, each a different pattern.
QByteArray pluRecords(int n) {
    QByteArray out;
    for (int i = 0; i < n; ++i) out += QByteArray(62, char(0x10 + i % 200));
    return out;
}

// Closes the next modal dialog that a command opens (the machine-type dialog), after `look`
// saw it; gives up after the hang guard.
void closeModalDialogsSoon(std::function<void(QWidget*)> look = {}) {
    auto* timer = new QTimer(qApp);
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, look] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && look) look(modal);
        if (modal) modal->close();
        if (modal || clock->elapsed() > testsupport::HangGuardMs) {
            timer->stop();
            timer->deleteLater();
            delete clock;
        }
    });
    timer->start(50);
}

class MainTransferTest : public uitest::ProgramTest {
public:
    void SetUp() override {
        gGridLog.clear();
        ProgramTest::SetUp();
    }
    void TearDown() override {
        window.reset();
        ProgramTest::TearDown();
        sim.reset();
    }

    // The simulator, the engine over fresh folders with the settings pointing at it, and the
    // window shown; waits for detection's first report unless detection is stopped.
    void start(TEcrSimOptions options = {}, const QByteArray& config = {}) {
        sim = std::make_unique<TEcrSimulator>(options);
        QString error;
        ASSERT_TRUE(sim->startTcp(0, &error)) << error.toStdString();
        // Detection probes once at the start, then pauses past the test's end: no probe of its
        // own comes between a command's requests, however slow the machine.
        startEngine(QStringLiteral("ConnMode=1\nRemoteHost=127.0.0.1\nRemotePort=%1\n"
                                   "CheckInterval=%2\n")
                        .arg(sim->tcpPort())
                        .arg(TIniConfig::MaxCheckInterval)
                        .toLatin1() +
                    config);
        window = std::make_unique<TfrmMain>(transferPages());
        uitest::ShowAndWait(window.get());
        if (!config.contains("ManualStoped=1")) {
            ASSERT_TRUE(PumpUntil([&] { return action("actUpLoad")->isEnabled(); }));
        }
        sim->clearTranscript();
    }

    QAction* action(const char* name) const { return window->Action(QString::fromLatin1(name)); }
    template <class T>
    T& page(TPageOption which) const {
        return static_cast<T&>(*window->Page(which));
    }
    // Checks the tree's nodes of these tables and no other.
    void checkOnly(const QList<TPageOption>& tables) { uitest::CheckOnlyTables(*window, tables); }
    // The requests as "command block length time-out".
    QStringList requests() const { return uitest::RequestTexts(sim->transcript()); }
    static QString request(int command, int block, int length, int timeOut) {
        return uitest::RequestText(command, block, length, timeOut);
    }
    // A download of the table as the register answers it: blocks 0, 1, ... each with the
    // reply wait of a download, the last answered empty; their replies make up `bytes`.
    void expectDownloadOf(int command, qsizetype bytes, int firstEntry = 1) const {
        const QList<TEcrTranscriptEntry> entries = sim->transcript();
        ASSERT_GT(entries.size(), firstEntry);
        qsizetype received = 0;
        for (int i = firstEntry; i < entries.size(); ++i) {
            const TEcrTranscriptEntry& e = entries[i];
            EXPECT_EQ(request(e.command, e.parameter, e.dataLength, e.timeoutMs),
                      request(command, i - firstEntry, 0, TfrmBase::DownLoadTimeOut));
            received += e.replyLength;
        }
        EXPECT_EQ(entries.last().replyLength, 0);
        EXPECT_EQ(received, bytes);
    }
    // Runs the command; once `requestsFirst` requests reached the register and the window
    // has run its events for 15 more looks while the last waits, runs `during` and clicks
    // Cancel on the progress window. Returns the ms from the click to the end of the command
    // (-1: no click).
    qint64 runAndCancel(const char* command, int requestsFirst,
                        const std::function<void()>& during = {}) {
        int looksWaiting = 0;
        QElapsedTimer sinceClick;
        bool clicked = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (clicked || requests().size() < requestsFirst) return;
            if (++looksWaiting < 15) return;
            clicked = true;
            if (during) during();
            sinceClick.start();
            QTest::mouseClick(
                GetProgressForm()->findChild<QPushButton*>(QStringLiteral("btnCancel")),
                Qt::LeftButton);
        });
        poll.start(10);
        action(command)->trigger();
        return sinceClick.isValid() ? sinceClick.elapsed() : -1;
    }

    QString progressStatus() const {
        return GetProgressForm()->findChild<QLineEdit*>(QStringLiteral("bedtStatus"))->text();
    }
    QMessageBox* busyNotice() const {
        return window->findChild<QMessageBox*>(QStringLiteral("msgBusy"));
    }

    ScriptedPrompts prompts;
    std::unique_ptr<TEcrSimulator> sim;
    std::unique_ptr<TfrmMain> window;
};

TEST_F(MainTransferTest, EachParameterSubTableComesDownAndGoesUpByItsCommands) {
    start();
    auto& parameter = page<TfrmParameter>(poAllData);
    for (int p = poSystemFlags; p <= poOther; ++p) {
        const auto option = TPageOption(p);
        SCOPED_TRACE(p);
        const TParamCommandPair commands = ParameterCommands(option);
        const int table = commands.UpLoad & 0xFF;
        const QByteArray recorded = paramtest::RecordedSubTable(p);
        ASSERT_TRUE(sim->setTable(table, recorded));
        checkOnly({option});
        sim->clearTranscript();
        action("actDownLoad")->trigger();
        EXPECT_EQ(requests().value(0), request(EcrInfoCommand, 0, 0, ProbeWait));
        expectDownloadOf(commands.DownLoad, recorded.size());
        EXPECT_EQ(parameter.PageOption(), option);
        EXPECT_FALSE(GetProgressForm()->isVisible());

        // Up again into a register whose table is empty: the same bytes, one block.
        ASSERT_TRUE(sim->setTable(table, QByteArray(recorded.size(), '\xFF')));
        sim->clearTranscript();
        action("actUpLoad")->trigger();
        QStringList expected = {request(EcrInfoCommand, 0, 0, ProbeWait)};
        if (option == poHeadMsg || option == poTaxRates)  // read back first
            expected << request(commands.DownLoad, 0, 0, TfrmBase::DownLoadTimeOut)
                     << request(commands.DownLoad, 1, 0, TfrmBase::DownLoadTimeOut);
        expected << request(commands.UpLoad, 0, int(recorded.size()), FirstBlockTimeOut);
        EXPECT_EQ(requests(), expected);
        EXPECT_EQ(sim->table(table), recorded);
        EXPECT_FALSE(GetProgressForm()->isVisible());
    }
    EXPECT_EQ(prompts.pending(), 0);
}

// A table the register never wrote is all FF bytes: as amounts they would not pack again, so
// the download refuses it by table and field, the page keeps its values, and the data can
// still go up and be saved.
TEST_F(MainTransferTest, AnUnwrittenTableIsRefusedAndTheDataStaysUploadableAndSaveable) {
    start();
    auto& parameter = page<TfrmParameter>(poAllData);
    const TParameterData before = parameter.Parameter();
    const int table = ParameterCommands(poDiscounts).UpLoad & 0xFF;
    ASSERT_EQ(sim->table(table), QByteArray(16, '\xFF'));
    checkOnly({poSystemFlags, poDiscounts});
    action("actDownLoad")->trigger();
    EXPECT_TRUE(GetProgressForm()->isVisible());
    EXPECT_TRUE(progressStatus().contains(QStringLiteral("\"Discounts\"")));
    EXPECT_TRUE(progressStatus().contains(QStringLiteral("DisCounts.MPRate")));
    EXPECT_EQ(parameter.Parameter().DisCounts.MPRate, before.DisCounts.MPRate);
    EXPECT_EQ(parameter.Parameter().DisCounts.Discount, before.DisCounts.Discount);

    checkOnly({poDiscounts});
    action("actUpLoad")->trigger();
    EXPECT_FALSE(GetProgressForm()->isVisible()) << progressStatus().toStdString();
    QByteArray packed;
    ASSERT_TRUE(PackParameter(parameter.Parameter(), poDiscounts, 0, packed));
    EXPECT_EQ(sim->table(table), packed);

    // The whole block packs, and its status names the page.
    EXPECT_TRUE(parameter.PackAllData());
    EXPECT_TRUE(progressStatus().contains(QStringLiteral("\"Parameter\"")))
        << progressStatus().toStdString();
    EXPECT_EQ(prompts.pending(), 0);
}

TEST_F(MainTransferTest, TheLogoGoesUpAsItsFlagThenTheBitmapAndComesBack) {
    start();
    auto& logo = page<TfrmLogo>(poLogo);
    checkOnly({poLogo});
    const QByteArray record = logo.GetLogoMemory(1);
    ASSERT_GT(record.size(), 1);
    action("actUpLoad")->trigger();
    QStringList expected = {request(EcrInfoCommand, 0, 0, ProbeWait),
                            request(LogoUpLoadCommand, 0, 1, ProbeWait)};
    const qsizetype bitmap = record.size() - 1;
    for (qsizetype at = 0, block = 1; at < bitmap; at += TfrmLogo::LogoPackSize, ++block)
        expected << request(LogoUpLoadCommand, int(block),
                            int(qMin<qsizetype>(TfrmLogo::LogoPackSize, bitmap - at)), ProbeWait);
    EXPECT_EQ(requests(), expected);
    EXPECT_EQ(sim->table(LogoTable), record);

    // The register's logo, printed, comes down into logo 1.
    QByteArray printed = record;
    printed[0] = 1;
    ASSERT_TRUE(sim->setTable(LogoTable, printed));
    sim->clearTranscript();
    action("actDownLoad")->trigger();
    expectDownloadOf(LogoDownLoadCommand, printed.size());
    EXPECT_TRUE(logo.LogoPrint(0));
    EXPECT_EQ(logo.GetLogoMemory(1), printed);
    EXPECT_EQ(prompts.pending(), 0);
}

TEST_F(MainTransferTest, GridTablesGoInTreeOrderCheckedAndSavedAndStopAtAnInputError) {
    start();
    auto& plu = page<TLoggingGridPage>(poPlu);
    auto& department = page<TLoggingGridPage>(poDepart);
    plu.records = pluRecords(20);  // 1240 bytes: blocks of 8 records (496 bytes)
    department.records = QByteArray(56 * 3, 'D');
    checkOnly({poDepart, poPlu});
    action("actUpLoad")->trigger();
    // Every table is checked and saved before the first block goes, and again as it goes.
    const QStringList checks = {QStringLiteral("check frmPLU"), QStringLiteral("save frmPLU"),
                                QStringLiteral("check frmDepartment"),
                                QStringLiteral("save frmDepartment")};
    EXPECT_EQ(gGridLog, checks + checks);
    EXPECT_EQ(requests(), (QStringList{request(EcrInfoCommand, 0, 0, ProbeWait),
                                       request(0xA005, 0, 496, FirstBlockTimeOut),
                                       request(0xA005, 1, 496, NextBlockTimeOut),
                                       request(0xA005, 2, 248, NextBlockTimeOut),
                                       request(0xA006, 0, 168, FirstBlockTimeOut)}));
    EXPECT_EQ(sim->table(PluTable).left(plu.records.size()), plu.records);

    // An input error on the department page: nothing is sent, not even the PLUs before it,
    // and the department page is shown.
    department.checkOk = false;
    sim->clearTranscript();
    action("actUpLoad")->trigger();
    EXPECT_EQ(requests(), QStringList());
    EXPECT_EQ(window->CurPage(), poDepart);
    EXPECT_TRUE(GetProgressForm()->isVisible());  // stays open after a failure
    EXPECT_TRUE(GetProgressForm()
                    ->findChild<QLineEdit*>(QStringLiteral("bedtStatus"))
                    ->text()
                    .contains(QStringLiteral("\"Department\"")));
    GetProgressForm()->hide();

    // Down: the register's whole PLU table.
    checkOnly({poPlu});
    sim->clearTranscript();
    action("actDownLoad")->trigger();
    expectDownloadOf(0x6005, sim->table(PluTable).size());
    EXPECT_EQ(plu.received, sim->table(PluTable));
    EXPECT_EQ(prompts.pending(), 0);
}

TEST_F(MainTransferTest, ADownloadCommitsTheCellBeingEditedFirst) {
    start();
    auto& plu = page<TLoggingGridPage>(poPlu);
    checkOnly({poPlu, poSystemFlags});
    plu.checkOk = false;  // the edit is refused: nothing happens
    action("actDownLoad")->trigger();
    EXPECT_EQ(gGridLog, QStringList{QStringLiteral("check frmPLU")});
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_TRUE(action("actDownLoad")->isEnabled());
}

TEST_F(MainTransferTest, ADownloadAsksBeforeReplacingChangedPagesOnly) {
    QTemporaryDir files;
    const struct {
        const char* what;
        bool modified;
        std::optional<TPromptAnswer> answer;  // none: no question
        bool transfers;
    } cases[] = {
        {"untouched", false, std::nullopt, true},
        {"changed, Cancel", true, paCancel, false},
        {"changed, No: dropped", true, paNo, true},
        {"changed, Yes: saved to a data file first", true, paYes, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        start();
        auto& logo = page<TfrmLogo>(poLogo);
        logo.SetModified(c.modified);
        checkOnly({poLogo, poPlu});
        const QString saved = files.filePath(QStringLiteral("saved.Qendal"));
        if (c.answer) prompts.expectYesNoCancel(*c.answer);
        if (c.answer == paYes) prompts.expectSaveFile(saved);
        action("actDownLoad")->trigger();
        EXPECT_EQ(prompts.pending(), 0);
        EXPECT_EQ(QFile::remove(saved), c.answer == paYes);
        if (c.answer) {  // the question names the changed table
            const QString question =
                prompts.asked.value(prompts.asked.size() - (c.answer == paYes ? 2 : 1));
            EXPECT_TRUE(question.contains(QStringLiteral("Logo..."))) << question.toStdString();
        }
        EXPECT_EQ(!requests().isEmpty(), c.transfers);
        // Replaced by the register's logo, or kept with its changes.
        EXPECT_EQ(logo.Modified(), !c.transfers);
    }
}

// Each parameter table keeps its own changed state: a download asks only about the tables
// it replaces that the operator changed, and names only those; a field typed back to what
// was loaded is no change.
TEST_F(MainTransferTest, ADownloadAsksOnlyAboutTheParameterTablesThatChanged) {
    start();
    auto& parameter = page<TfrmParameter>(poAllData);
    auto* header = qobject_cast<QLineEdit*>(parameter.Control(QStringLiteral("edtHeadMsg1")));
    ASSERT_TRUE(header);
    const QString loaded = header->text();
    QTest::keyClicks(header, QStringLiteral("SHOP"));
    ASSERT_TRUE(parameter.Modified());

    // Other tables than the header: no question, and the header keeps what was typed.
    checkOnly({poSystemFlags, poDiscounts});
    action("actDownLoad")->trigger();
    EXPECT_TRUE(prompts.asked.isEmpty()) << prompts.asked.join(u'\n').toStdString();
    EXPECT_FALSE(requests().isEmpty());
    EXPECT_EQ(header->text(), loaded + QStringLiteral("SHOP"));
    EXPECT_TRUE(parameter.Modified());

    // With the header among them: the question names the header alone.
    checkOnly({poSystemFlags, poHeadMsg, poTaxRates});
    sim->clearTranscript();
    prompts.expectYesNoCancel(paCancel);
    action("actDownLoad")->trigger();
    EXPECT_EQ(prompts.pending(), 0);
    const QString question = prompts.asked.value(0);
    EXPECT_TRUE(question.contains(QStringLiteral("The changes to HeadMessages are not saved")))
        << question.toStdString();
    EXPECT_TRUE(requests().isEmpty());

    // Typed back to what was loaded: nothing changed.
    for (int i = 0; i < 4; ++i) QTest::keyClick(header, Qt::Key_Backspace);
    ASSERT_EQ(header->text(), loaded);
    EXPECT_FALSE(parameter.Modified());
    prompts.asked.clear();
    action("actDownLoad")->trigger();
    EXPECT_TRUE(prompts.asked.isEmpty()) << prompts.asked.join(u'\n').toStdString();
    EXPECT_FALSE(requests().isEmpty());
}

TEST_F(MainTransferTest, TheMachineTypeIsCheckedAgainstTheFreshProbe) {
    const struct {
        const char* what;
        quint8 model;
        bool mismatch;
    } cases[] = {{"the configured MRX2", 2, false}, {"an MRX5", 5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        TEcrSimOptions options;
        options.identity.model = c.model;
        // No detection report ever comes: the window knows no register but the probe's.
        start(options, "ManualStoped=1\n");
        ASSERT_EQ(window->ECRProp().MachineType, mtMRX1);
        window->SetConnectState(0);
        page<TLoggingGridPage>(poPlu).records = pluRecords(1);
        checkOnly({poPlu});
        std::optional<TMachineType> offered;
        if (c.mismatch) {
            prompts.expectInformation();
            closeModalDialogsSoon([&offered](QWidget* modal) {
                if (auto* dialog = qobject_cast<TfrmMachineType*>(modal))
                    offered = dialog->SelectedMachineType();
            });
        }
        action("actUpLoad")->trigger();
        EXPECT_EQ(prompts.pending(), 0);
        if (c.mismatch) {
            // The message names both models; the dialog offers the register's.
            EXPECT_EQ(prompts.asked.last(),
                      QStringLiteral("information: The setting of the machine  is not matched "
                                     "with the real Machine\nMachine Type: MRX2, register: MRX5"));
            EXPECT_EQ(offered, std::optional<TMachineType>(mtMRX5));
            EXPECT_EQ(ConfiguredMachineType(), mtMRX2) << "closed: nothing changes";
        }
        EXPECT_EQ(requests().size(), c.mismatch ? 1 : 2);  // the probe, then the PLU block
        EXPECT_EQ(window->ECRProp().MachineType, TMachineType(c.model == 5 ? mtMRX5 : mtMRX2));
        EXPECT_EQ(
            window->StatusText(TfrmMain::spFicalCode),
            QStringLiteral("KLV00000001[%1]").arg(QLatin1String(c.model == 5 ? "MRX5" : "MRX2")));
        EXPECT_FALSE(GetProgressForm()->isVisible());
    }
}

TEST_F(MainTransferTest, AFailedProbeKeepsItsCauseOnBothRoads) {
    for (const char* command : {"actDownLoad", "actUpLoad"}) {
        SCOPED_TRACE(command);
        TearDown();
        SetUp();
        start();
        TEcrFault refuse;
        refuse.kind = TEcrFault::fkRefuse;
        refuse.command = EcrInfoCommand;
        refuse.text = QStringLiteral("Printer cover open");
        sim->addFault(refuse);
        checkOnly({poLogo});
        action(command)->trigger();
        EXPECT_EQ(requests().size(), 1);
        EXPECT_TRUE(GetProgressForm()->isVisible());
        EXPECT_TRUE(progressStatus().startsWith(QStringLiteral("Connect ECR Error:")))
            << progressStatus().toStdString();
        EXPECT_TRUE(progressStatus().contains(QStringLiteral("Printer cover open")))
            << progressStatus().toStdString();
        // The register did not answer: the transfers wait for detection to see it again.
        EXPECT_FALSE(action("actUpLoad")->isEnabled());
        EXPECT_TRUE(window->Detect()->AutoCheck());
        GetProgressForm()->hide();
    }
}

TEST_F(MainTransferTest, CancelEndsAProbeThatWaitsForASlowRegister) {
    start();
    TEcrFault slow;
    slow.kind = TEcrFault::fkDelay;
    slow.command = EcrInfoCommand;
    slow.delayMs = testsupport::NeverMs;
    sim->addFault(slow);
    checkOnly({poLogo});
    prompts.expectInformation();
    const qint64 afterClick = runAndCancel("actDownLoad", 1);
    EXPECT_GE(afterClick, 0);
    // A guard: the reply never comes; that Cancel, not a time-out, ended it is the message.
    EXPECT_LT(afterClick, testsupport::HangGuardMs);
    EXPECT_EQ(requests().size(), 1);
    EXPECT_EQ(prompts.asked.last(), QStringLiteral("information: Connect ECR Cancel"));
    // A cancelled probe says nothing about the register.
    EXPECT_TRUE(action("actDownLoad")->isEnabled());
}

// A PLU upload of 20 blocks whose block 2 waits for a register that never answers: Cancel is
// clicked while it waits.
class SlowUploadTest : public MainTransferTest {
public:
    void SetUp() override {
        MainTransferTest::SetUp();
        start();
        page<TLoggingGridPage>(poPlu).records = pluRecords(160);
        TEcrFault slow;
        slow.kind = TEcrFault::fkDelay;
        slow.command = 0xA005;
        slow.parameter = 2;
        slow.delayMs = testsupport::NeverMs;
        sim->addFault(slow);
        checkOnly({poPlu});
    }
    // The probe and blocks 0 to 2 first.
    qint64 uploadAndCancel(const std::function<void()>& during = {}) {
        return runAndCancel("actUpLoad", 4, during);
    }
};

TEST_F(SlowUploadTest, CancelEndsAWaitingBlockAtOnceAndSaysWhereItStopped) {
    // Ticks of a timer while block 2 waits, up to the click.
    int ticks = 0;
    int ticksWaiting = -1;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticks += requests().size() >= 4; });
    ticker.start(20);
    prompts.expectInformation();
    QString buttonTextWhileWaiting;
    const qint64 afterClick = uploadAndCancel([&] {
        ticksWaiting = ticks;
        buttonTextWhileWaiting =
            GetProgressForm()->findChild<QPushButton*>(QStringLiteral("btnCancel"))->text();
    });
    ticker.stop();
    EXPECT_GE(afterClick, 0);
    // A guard: the reply never comes; that Cancel, not a time-out, ended it is the message.
    EXPECT_LT(afterClick, testsupport::HangGuardMs);
    EXPECT_GE(ticksWaiting, 2);  // the window's events ran while the block waited
    // Nothing was sent after the block that waited.
    EXPECT_EQ(requests().size(), 4);
    EXPECT_EQ(requests().last(), request(0xA005, 2, 496, NextBlockTimeOut));
    // What the register holds of the table: the blocks it answered.
    EXPECT_EQ(prompts.asked.last(),
              QStringLiteral("information: Upload \"PLU\"  Cancelled after block 2, while "
                             "waiting for the reply to block 3\nPLU was being sent when the "
                             "upload stopped; the register holds the new data in its first 2 of "
                             "20 blocks; the rest of that table is not the PC's data; send it "
                             "again."));
    EXPECT_TRUE(window->SummaryText().startsWith(
        QStringLiteral("UpLoad stopped: PLU was being sent when the upload stopped; the register "
                       "holds the new data in its first 2 of 20 blocks;")))
        << window->SummaryText().toStdString();
    EXPECT_EQ(buttonTextWhileWaiting, Cancel_String);
    EXPECT_TRUE(window->Detect()->AutoCheck());
    EXPECT_TRUE(action("actUpLoad")->isEnabled());

    // Cancel before the first block of a table: the message names the table alone, not the
    // stop of the upload before. The tables are packed before the register is asked: nothing
    // is sent.
    sim->clearTranscript();
    prompts.expectInformation();
    page<TLoggingGridPage>(poPlu).cancelInPack = true;
    action("actUpLoad")->trigger();
    EXPECT_EQ(requests(), QStringList());
    EXPECT_EQ(prompts.asked.last(), QStringLiteral("information: Upload \"PLU\" Cancel"));
}

TEST_F(SlowUploadTest, OtherCommandsAndCloseAreRefusedWhileItRunsAndReportsWait) {
    prompts.expectInformation();
    bool closedMeanwhile = true;
    QString notice;
    uploadAndCancel([&] {
        EXPECT_TRUE(window->Busy());
        action("actSaveAllData")->trigger();
        ASSERT_TRUE(busyNotice());
        EXPECT_TRUE(busyNotice()->isVisible());
        // Seen: on top like the progress window, and not under it.
        EXPECT_TRUE(busyNotice()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_FALSE(busyNotice()->frameGeometry().intersects(GetProgressForm()->frameGeometry()));
        notice = busyNotice()->text();
        busyNotice()->hide();
        window->close();
        closedMeanwhile = !window->isVisible();
        EXPECT_TRUE(busyNotice()->isVisible());
        // The tree takes no clicks: the page shown stays.
        QTreeWidget* tree = window->NoteTree();
        QTreeWidgetItem* logo =
            tree->findItems(QStringLiteral("Logo..."), Qt::MatchExactly | Qt::MatchRecursive)
                .value(0);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(logo).center());
        EXPECT_EQ(window->CurPage(), poPlu);
        // Detection loses the register meanwhile: held until the upload ends.
        window->EcrDetectDeviceDisConnected();
    });
    EXPECT_EQ(notice, QStringLiteral("Please wait: \"UpLoad\" is still running."));
    // The notice goes with the command it told of.
    EXPECT_FALSE(busyNotice()->isVisible());
    EXPECT_FALSE(closedMeanwhile);
    EXPECT_FALSE(window->Busy());
    // The last report said the register is gone: the transfers stay off until it is back.
    EXPECT_FALSE(action("actUpLoad")->isEnabled());
    EXPECT_FALSE(action("actDownLoad")->isEnabled());
    window->EcrDetectDeviceChanged(window->ECRProp());
    EXPECT_TRUE(action("actUpLoad")->isEnabled());

    // Once it ended, commands run (the file question is answered with Cancel) and the window
    // closes.
    prompts.expectSaveFile(QString());
    action("actSaveAllData")->trigger();
    EXPECT_EQ(prompts.pending(), 0);
    EXPECT_FALSE(busyNotice()->isVisible());
    action("actClose")->trigger();
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
