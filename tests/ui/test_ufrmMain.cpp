/*
 * Tests the main window with a page table of fake pages that log every request into gPageLog, so
 * the order of refresh, check, save, type and sub-table calls can be compared as plain string
 * lists. MainWindowTest gets a fresh program folder per test from ProgramTest. Each test starts
 * the engine with chosen settings text, then constructs TfrmMain with a page table and an optional
 * detection factory. Tests that need a live register point the settings at a simulator on loopback
 * TCP; quietDetect gives detection that only the test feeds. The tests cover startup per machine
 * type, layout, the ribbon and the tree, save-before-leave when switching pages, detection
 * reports, recovery from startup errors, data files, language captions and every keyboard path to
 * the commands.
 */
#include "ufrmMain.h"

#include <functional>

#include <QAction>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSet>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include "DBManager.h"
#include "DbClassRegistry.h"
#include "EcrDetect.h"
#include "EcrSimulator.h"
#include "FakeDetectSettings.h"
#include "GridPageSupport.h"
#include "FakeDeviceLink.h"
#include "GridView.h"
#include "IniConfig.h"
#include "KelvorError.h"
#include "LangFile.h"
#include "ProgramTest.h"
#include "Ribbon.h"
#include "ScriptedPrompts.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "dbDm.h"
#include "uGlobal.h"
#include "uLangStrings.h"
#include "uParameter.h"

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// What the fake pages did, in order ("refresh frmPLU", "save frmGroup", "check frmPLU",
// "type frmParameter 3", "sub-table 8").
QStringList gPageLog;

// A page of the main window without a table editor: it logs what the window asks of it.
// The parameter and logo pages read their working files, as the real ones do, so that a
// data set without them shows.
class TFakePage : public TfrmBase {
public:
    // The page name serves as both object name and title; DoAction and the log entries tell pages
    // apart by objectName.
    explicit TFakePage(const QString& name) : TfrmBase(name) { setWindowTitle(name); }
    using TfrmBase::Fail;
    // What refresh, save and check return; tests set one to false to make a page refuse.
    bool refreshOk = true;
    bool saveOk = true;
    bool checkOk = true;
    // Runs inside each refresh (the window is busy with the command meanwhile).
    std::function<void()> duringRefresh;

    // What the grid pages and the parameter page answer the main window.
    bool CheckInputData() {
        // Logs before answering, so a refused check still shows in the log.
        gPageLog << QStringLiteral("check ") + objectName();
        return checkOk;
    }
    // Logs the type as its integer value, the form the startup and machine-type tests compare
    // against.
    void SetMachineTyppe(TMachineType type) {
        gPageLog << QStringLiteral("type %1").arg(int(type));
    }
    // Logs the option as its integer, so a node without its own page shows as, for example,
    // "sub-table 14" when Clerks is chosen.
    void SetPageOption(TPageOption option) {
        gPageLog << QStringLiteral("sub-table %1").arg(int(option));
    }
    void ChangeTabPage() { gPageLog << QStringLiteral("tab page"); }

protected:
    // Answers the refresh and save codes itself and passes every other code to TfrmBase. The
    // parameter and logo pages fail a refresh when their working file is missing, so a data set
    // lacking them shows up as a failed refresh.
    bool DoAction(int code) override {
        const QString name = objectName();
        if (code == acRefreshData) {
            gPageLog << QStringLiteral("refresh ") + name;
            // The hook runs in the middle of the refresh, while the window is still busy with the
            // command, so a test can press another command's key at that moment.
            if (duringRefresh) duringRefresh();
            if (name == QLatin1String("frmParameter"))
                return refreshOk && QFileInfo::exists(gGlobal->FileNames.ParameterFile);
            if (name == QLatin1String("frmLogo"))
                return refreshOk && QFileInfo::exists(gGlobal->FileNames.LogoFile);
            return refreshOk;
        }
        if (code == acSaveData) {
            gPageLog << QStringLiteral("save ") + name;
            return saveOk;
        }
        return TfrmBase::DoAction(code);
    }
};

// Holds only for pages made by fakePages, where every page is a TFakePage.
TFakePage& fake(TfrmBase& page) {
    return static_cast<TFakePage&>(page);
}

// The page table of the tests: every page a fake, with hooks that log.
TPageTable fakePages() {
    // One factory per main page, each making a fake under that page's real name. The four grid
    // pages get the grid hooks, and poAllData gets the parameter hooks, so the window's hook calls
    // reach the fake's logging methods.
    TPageTable pages;
    for (const TPageOption page : MainPages) {
        const QString name = MainPageName(page);
        pages[page].Make = [name](QString* error) -> std::unique_ptr<TfrmBase> {
            // Make reports a failure through error, which the startup-error test relies on when it
            // swaps in a page name that has no class.
            return TfrmBase::Make<TFakePage>(error, name);
        };
    }
    for (TPageOption grid : {poPlu, poDepart, poGroup, poCustomer})
        pages[grid].Hooks = GridPageHooksOf<TFakePage>();
    pages[poAllData].Hooks = ParameterPageHooksOf<TFakePage>();
    return pages;
}

using uitest::TemplateOf;

// A fresh program folder and working folder per test (ProgramTest), fake pages and scripted
// prompts.
class MainWindowTest : public uitest::ProgramTest {
public:
    void SetUp() override {
        // gPageLog is global, so it is cleared before setup, leaving nothing logged by a previous
        // test.
        gPageLog.clear();
        ProgramTest::SetUp();
    }
    void TearDown() override {
        // The window is destroyed before ProgramTest tears down the folder and engine it was built
        // on.
        window.reset();
        ProgramTest::TearDown();
    }

    // An empty detect factory is passed on as it is; tests that must not probe pass quietDetect.
    void openWindow(const TPageTable& pages = fakePages(), TfrmMain::TMakeDetect detect = {}) {
        window = std::make_unique<TfrmMain>(pages, std::move(detect));
    }
    // Detection that never probes: the test alone says whether a register answers.
    static TfrmMain::TMakeDetect quietDetect() {
        // Each call gives a detector whose settings state has manualStoped set and whose link has
        // no register behind it, so device reports come only from the test itself.
        return [] {
            auto settings = std::make_shared<FakeSettingsState>();
            settings->manualStoped = true;
            return std::make_unique<TEcrDetect>(
                std::make_unique<FakeDetectSettings>(settings),
                MakeFakeConnector(std::make_shared<FakeLinkState>()));
        };
    }
    // The window shown and active, ready for the keyboard.
    void showActive() {
        // Keyboard tests need the window active, since keys go to the focus widget of the active
        // window.
        uitest::ShowAndWait(window.get());
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // The engine and the window with the settings pointing at a simulator on loopback.
    void startWithSimulator(int checkInterval, TEcrSimOptions options = {},
                            const TPageTable& pages = fakePages()) {
        sim = std::make_unique<TEcrSimulator>(options);
        QString error;
        // Port 0 lets the system pick a free port; tcpPort then gives the chosen one for the
        // settings.
        ASSERT_TRUE(sim->startTcp(0, &error)) << error.toStdString();
        // ConnMode=1 selects the network link; CheckInterval sets detection's pause between
        // checks, and a small value keeps reconnect tests quick.
        startEngine(QStringLiteral("ConnMode=1\nRemoteHost=127.0.0.1\nRemotePort=%1\n"
                                   "CheckInterval=%2\n")
                        .arg(sim->tcpPort())
                        .arg(checkInterval)
                        .toLatin1());
        openWindow(pages);
    }

    TFakePage& page(TPageOption which) const { return fake(*window->Page(which)); }
    // Searches every level by exact title and returns the first match or null, so a test can also
    // assert that a hidden entry is gone.
    QTreeWidgetItem* node(const QString& title) const {
        const auto found =
            window->NoteTree()->findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // isVisibleTo the window ignores whether the window itself is shown, so it works before
    // ShowAndWait too.
    bool groupShown(const char* name) const {
        return window->Group(QString::fromLatin1(name))->isVisibleTo(window.get());
    }
    // The first page form under the owner panel that is visible relative to the window, or null
    // when none is.
    QWidget* pageShown() const {
        for (auto* form : window->OwnerPanel()->findChildren<TfrmBase*>())
            if (form->isVisibleTo(window.get())) return form;
        return nullptr;
    }
    bool actionEnabled(const char* name) const {
        return window->Action(QString::fromLatin1(name))->isEnabled();
    }

    ScriptedPrompts prompts;
    std::unique_ptr<TEcrSimulator> sim;
    std::unique_ptr<TfrmMain> window;
};

TEST_F(MainWindowTest, StartsOnTheTemplateOfEachMachineType) {
    // Each model brings its own template and PLU count; for example mtMRX5 opens its template with
    // 10000 PLUs and shows "MRX5" in the machine pane.
    const struct {
        TMachineType type;
        int plus;
        const char* caption;
    } cases[] = {{mtMRX1, 1000, "MRX1"},
                 {mtMRX2, 3000, "MRX2"},
                 {mtMRX3, 5000, "MRX3"},
                 {mtMRX5, 10000, "MRX5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        // TearDown then SetUp gives each model a fresh program folder and an empty log within one
        // test.
        TearDown();
        SetUp();
        startEngine("MachineType=" + QByteArray::number(int(c.type)) + "\n");
        openWindow();
        EXPECT_EQ(window->StatusText(TfrmMain::spDataBase), templatePath(c.type));
        EXPECT_EQ(gGlobal->FileNames.TavrinFile, templatePath(c.type));
        EXPECT_EQ(window->StatusText(TfrmMain::spMachine), QLatin1String(c.caption));
        EXPECT_EQ(gDbConfig->PLUCount(), c.plus);
        EXPECT_EQ(gIniConfig->MachineType(), c.type);
        // The parameter page learns the type first; every page is refreshed, in this order.
        const QStringList expected = {
            QStringLiteral("type %1").arg(int(c.type)), QStringLiteral("refresh frmPLU"),
            QStringLiteral("refresh frmGroup"),         QStringLiteral("refresh frmParameter"),
            QStringLiteral("refresh frmCustomer"),      QStringLiteral("refresh frmDepartment"),
            QStringLiteral("refresh frmLogo")};
        // Only the refreshes and the type call appear: startup checks and saves nothing.
        EXPECT_EQ(gPageLog, expected);
        EXPECT_EQ(pageShown(), window->Page(poPlu));
        EXPECT_EQ(window->CurPage(), poPlu);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("PC MANAGER"));
        EXPECT_EQ(window->StatusText(TfrmMain::spConnect), QString());  // until shown
    }
}

TEST_F(MainWindowTest, WindowTakesEightyPercentOfTheScreenAndThePaneWidths) {
    startEngine();
    openWindow();
    // Expected size is 80% of each screen dimension, truncated to int, then grown to the minimum
    // size; a 1920x1080 screen gives 1536x864.
    const QSize screen = window->screen()->size();
    // On a screen too small for it, the window keeps the least size its parts need.
    EXPECT_EQ(window->size(), QSize(int(screen.width() * 0.8), int(screen.height() * 0.8))
                                  .expandedTo(window->minimumSize()));
    const char* const panes[] = {"spConnect", "spMachine", "spFicalCode"};
    for (int i = 0; i < 3; ++i) {
        auto* pane = window->findChild<QLabel*>(QString::fromLatin1(panes[i]));
        ASSERT_TRUE(pane);
        // Each labelled pane has the fixed width at its index in StatusPaneWidths.
        EXPECT_EQ(pane->width(), TfrmMain::StatusPaneWidths[size_t(i)]) << panes[i];
    }
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("pnlLeft"))->width(), 225);
    // The hidden focus field sits far above the visible area, so it never shows.
    EXPECT_LT(window->FocusSink()->y(), -900);
    // A long data file path does not widen the window.
    window->SetStatusText(TfrmMain::spDataBase, QStringLiteral("/deep").repeated(300));
    EXPECT_LT(window->minimumSizeHint().width(), 1200);
}

// Each program page carries its own name, the one its language-file section and record class
// are found by; an option that is no page has none.
TEST_F(MainWindowTest, EveryProgramPageCarriesItsOwnName) {
    startEngine();
    // ProgramPages gives the program's own pages, so the names come from the pages themselves and
    // not from the fake factory.
    openWindow(ProgramPages());
    QStringList names;
    for (const TPageOption page : MainPages) {
        ASSERT_TRUE(window->Page(page));
        EXPECT_EQ(window->Page(page)->objectName(), MainPageName(page));
        names.append(MainPageName(page));
    }
    EXPECT_EQ(names, QStringList({QStringLiteral("frmPLU"), QStringLiteral("frmLogo"),
                                  QStringLiteral("frmParameter"), QStringLiteral("frmCustomer"),
                                  QStringLiteral("frmDepartment"), QStringLiteral("frmGroup")}));
    // poNULL is no page, so asking its name throws.
    EXPECT_THROW(MainPageName(poNULL), KelvorError);
}

// The keyboard walks the window as a user does: Tab between widgets, Ctrl+Tab out of the
// grid (whose Tab moves from cell to cell); the hidden focus field is never reached, and the
// commands can still put the focus there.
TEST_F(MainWindowTest, TheKeyboardLeavesTheGridAndNeverReachesTheHiddenFocusField) {
    startEngine();
    openWindow(ProgramPages());
    uitest::ShowAndWait(window.get());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Focus on the PLU grid view or any of its children counts as being in the grid.
    const QWidget* grid = &gridtest::ViewOf(*window->Page(poPlu));
    window->NoteTree()->setFocus();
    bool inGrid = false, leftGrid = false;
    // At most 40 presses: Tab outside the grid, Ctrl+Tab inside it, stopping once the focus has
    // entered the grid and then left it. Every step checks that the focus sink never holds the
    // focus.
    for (int step = 0; step < 40 && !leftGrid; ++step) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        ASSERT_NE(focus, window->FocusSink()) << "step " << step;
        const bool here = focus == grid || grid->isAncestorOf(focus);
        // leftGrid turns true only on the first step outside after at least one step inside.
        leftGrid = inGrid && !here;
        inGrid = inGrid || here;
        QTest::keyClick(focus, Qt::Key_Tab, here ? Qt::ControlModifier : Qt::NoModifier);
    }
    EXPECT_TRUE(inGrid) << "Tab reaches the grid";
    EXPECT_TRUE(leftGrid) << "Ctrl+Tab leaves it";
    // Although the keyboard never reaches it, FocusHiddenEdit can still move the focus there and
    // reports success.
    EXPECT_TRUE(window->FocusHiddenEdit());
    EXPECT_EQ(QApplication::focusWidget(), window->FocusSink());
}

TEST_F(MainWindowTest, RibbonHasItsGroupsButtonsAndApplicationMenu) {
    startEngine();
    openWindow();
    TRibbon* ribbon = window->Ribbon();
    ASSERT_EQ(ribbon->TabCount(), 1);
    EXPECT_EQ(ribbon->TabCaption(0), QStringLiteral("Control"));
    const struct {
        const char* group;
        const char* caption;
        QStringList buttons;
    } groups[] = {
        {"barExcel", "Excel", {QStringLiteral("Import"), QStringLiteral("Export")}},
        {"barDataControl", "DataControl", {QStringLiteral("Refresh"), QStringLiteral("Save")}},
        {"barCommand", "Commands", {QStringLiteral("DownLoad"), QStringLiteral("UpLoad")}},
        {"barData",
         "Data",
         {QStringLiteral("Save All Data"), QStringLiteral("Open All Data"),
          QStringLiteral("Save To"), QStringLiteral("Open From"), QStringLiteral("Personalize")}},
    };
    // Groups come back in ribbon order, compared one by one against the table above, together with
    // each button's caption, 32x32 icon size and non-null icon.
    const QList<TRibbonGroup*> shown = ribbon->Groups(0);
    ASSERT_EQ(shown.size(), 4);
    for (int g = 0; g < 4; ++g) {
        SCOPED_TRACE(groups[g].group);
        EXPECT_EQ(shown[g]->objectName(), QLatin1String(groups[g].group));
        EXPECT_EQ(shown[g]->Caption(), QLatin1String(groups[g].caption));
        QStringList captions;
        for (QToolButton* b : shown[g]->Buttons()) {
            captions << b->text();
            EXPECT_EQ(b->iconSize(), QSize(32, 32));
            EXPECT_FALSE(b->icon().isNull());
        }
        EXPECT_EQ(captions, groups[g].buttons);
    }
    QStringList menu;
    // The application menu holds exactly these four entries, in order.
    for (QAction* a : ribbon->ApplicationMenu()->actions()) menu << a->text();
    EXPECT_EQ(menu, (QStringList{QStringLiteral("Machine Type"), QStringLiteral("Setting"),
                                 QStringLiteral("About"), QStringLiteral("Close")}));
    // Bound to their actions: a disabled action disables its button.
    window->SetConnectState(1);
    EXPECT_FALSE(window->findChild<QToolButton*>(QStringLiteral("btnUpLoad"))->isEnabled());
    // Personalize starts hidden; only the Ctrl+Alt right-click tested below shows it.
    EXPECT_TRUE(window->PersonalizeButton()->isHidden());
}

TEST_F(MainWindowTest, AboutShowsTheAboutBoxAndCloseClosesTheWindow) {
    startEngine();
    openWindow();
    uitest::ShowAndWait(window.get());
    QString shown;
    // The about box is modal, so the check runs from the event loop while it is up, recording its
    // class name and closing it; with no modal widget, shown stays empty and the comparison fails.
    QTimer::singleShot(0, [&shown] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        shown = QString::fromLatin1(box->metaObject()->className());
        box->close();
    });
    window->Action(QStringLiteral("actAbout"))->trigger();
    EXPECT_EQ(shown, QStringLiteral("TFrmAbout"));

    // Close hides the window and clears the active flag in the settings; PumpUntil then waits
    // until detection reports it has finished.
    window->Action(QStringLiteral("actClose"))->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(gIniConfig->AppActive());
    EXPECT_TRUE(PumpUntil([&] { return window->Detect()->Finished(); }));
}

TEST_F(MainWindowTest, TreeListsTheTablesAllCheckedAndSwitchesPagesAndGroups) {
    startEngine();
    openWindow();
    QTreeWidget* tree = window->NoteTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* tables = tree->topLevelItem(0);
    EXPECT_EQ(tables->text(0), QStringLiteral("Tables"));
    // One group node with 22 entries, 23 nodes in all; every node starts checked and every parent
    // expanded.
    EXPECT_EQ(tables->childCount(), 22);
    int nodes = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it, ++nodes) {
        EXPECT_EQ((*it)->checkState(0), Qt::Checked) << (*it)->text(0).toStdString();
        EXPECT_TRUE((*it)->isExpanded() || (*it)->childCount() == 0);
    }
    EXPECT_EQ(nodes, 23);
    EXPECT_EQ(tree->currentItem(), node(QStringLiteral("PLU")));
    EXPECT_TRUE(groupShown("barExcel"));
    EXPECT_TRUE(groupShown("barDataControl"));

    // Nodes without a page of their own (TaxRates, Email) show the parameter page and pass it
    // their option as a sub-table. Only the grid pages (Department, Customer, Group here) show the
    // Excel and DataControl groups.
    const struct {
        const char* title;
        TPageOption option;
        TPageOption page;
        bool gridGroups;
    } cases[] = {
        {"Logo...", poLogo, poLogo, false},         {"Department", poDepart, poDepart, true},
        {"TaxRates", poTaxRates, poAllData, false}, {"Customer", poCustomer, poCustomer, true},
        {"Email", poEmail, poAllData, false},       {"Group", poGroup, poGroup, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        gPageLog.clear();
        tree->setCurrentItem(node(QString::fromLatin1(c.title)));
        EXPECT_EQ(window->CurPage(), c.option);
        EXPECT_EQ(window->CurNoteItem().Page, c.option);
        EXPECT_EQ(pageShown(), window->Page(c.page));
        EXPECT_EQ(groupShown("barExcel"), c.gridGroups);
        EXPECT_EQ(groupShown("barDataControl"), c.gridGroups);
        if (c.page == poAllData) {
            EXPECT_TRUE(gPageLog.contains(QStringLiteral("sub-table %1").arg(int(c.option))));
        }
    }
    // The group node leaves the page shown.
    tree->setCurrentItem(tables);
    EXPECT_EQ(pageShown(), window->Page(poGroup));
    EXPECT_EQ(window->CurPage(), poGroup);
}

TEST_F(MainWindowTest, LeavingAPageSavesItFirst) {
    startEngine();
    openWindow();
    QTreeWidget* tree = window->NoteTree();
    // The cases run as one path, PLU to Group to Logo to Clerks and back to PLU, each starting
    // where the last ended. A log lists the leaving page's check and save, then anything the new
    // node needs: Clerks also gets its sub-table and a tab-page change. Arriving on PLU refreshes
    // nothing.
    const struct {
        const char* from;
        const char* to;
        QStringList log;
    } cases[] = {
        {"PLU", "Group", {QStringLiteral("check frmPLU"), QStringLiteral("save frmPLU")}},
        {"Group", "Logo...", {QStringLiteral("check frmGroup"), QStringLiteral("save frmGroup")}},
        // Every other page saves through the parameter page.
        {"Logo...",
         "Clerks",
         {QStringLiteral("save frmParameter"), QStringLiteral("sub-table 14"),
          QStringLiteral("tab page")}},
        {"Clerks", "PLU", {QStringLiteral("save frmParameter")}},
    };
    // Fixes the starting node, so that the first case's from holds.
    tree->setCurrentItem(node(QStringLiteral("PLU")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        ASSERT_EQ(tree->currentItem(), node(QString::fromLatin1(c.from)));
        gPageLog.clear();
        tree->setCurrentItem(node(QString::fromLatin1(c.to)));
        EXPECT_EQ(gPageLog, c.log);
    }
}

TEST_F(MainWindowTest, APageThatRefusesToLetGoKeepsTheSelection) {
    startEngine();
    openWindow();
    uitest::ShowAndWait(window.get());
    QTreeWidget* tree = window->NoteTree();
    const struct {
        const char* what;
        bool checkOk;
        bool saveOk;
        QStringList log;
    } cases[] = {
        {"input error", false, true, {QStringLiteral("check frmPLU")}},
        {"save fails",
         true,
         false,
         {QStringLiteral("check frmPLU"), QStringLiteral("save frmPLU")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A failed check stops before the save; a failed save logs both, as the cases spell out.
        page(poPlu).checkOk = c.checkOk;
        page(poPlu).saveOk = c.saveOk;
        // By code, by the keyboard and by the mouse: the page is asked once each time.
        gPageLog.clear();
        tree->setCurrentItem(node(QStringLiteral("Group")));
        EXPECT_EQ(gPageLog, c.log);

        gPageLog.clear();
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_Down);
        EXPECT_EQ(gPageLog, c.log);

        gPageLog.clear();
        // Clicks the centre of the Customer row in viewport coordinates, the way a user's click
        // arrives.
        const QRect target = tree->visualItemRect(node(QStringLiteral("Customer")));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, target.center());
        QCoreApplication::processEvents();
        EXPECT_EQ(gPageLog, c.log);

        // After all three tries, selection, current item, shown page and current option are still
        // PLU: a refused leave puts the tree back completely.
        EXPECT_EQ(tree->currentItem(), node(QStringLiteral("PLU")));
        EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{node(QStringLiteral("PLU"))});
        EXPECT_EQ(pageShown(), window->Page(poPlu));
        EXPECT_EQ(window->CurPage(), poPlu);
    }
    // Once the page lets go, the same click moves on.
    page(poPlu).checkOk = page(poPlu).saveOk = true;
    const QRect target = tree->visualItemRect(node(QStringLiteral("Customer")));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, target.center());
    EXPECT_EQ(tree->currentItem(), node(QStringLiteral("Customer")));
    EXPECT_EQ(pageShown(), window->Page(poCustomer));
}

TEST_F(MainWindowTest, ATableIsCheckedAgainWhenSelectedAndHiddenEntriesStayOut) {
    startEngine();
    openWindow();
    QTreeWidget* tree = window->NoteTree();
    // Unchecking two entries makes the group node partially checked, and CheckedNoteItems then
    // lists only the remaining 20.
    node(QStringLiteral("Customer"))->setCheckState(0, Qt::Unchecked);
    node(QStringLiteral("Clerks"))->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(tree->topLevelItem(0)->checkState(0), Qt::PartiallyChecked);
    QStringList checked;
    for (const TNoteItem& item : window->CheckedNoteItems()) checked << item.Title;
    EXPECT_FALSE(checked.contains(QStringLiteral("Customer")));
    EXPECT_EQ(checked.size(), 20);
    // Selecting an entry checks it again; other unchecked entries keep their state.
    tree->setCurrentItem(node(QStringLiteral("Customer")));
    EXPECT_EQ(node(QStringLiteral("Customer"))->checkState(0), Qt::Checked);
    EXPECT_EQ(node(QStringLiteral("Clerks"))->checkState(0), Qt::Unchecked);

    // Index 3 of gNoteItems is Group; after a rebuild the tree has 21 entries and no Group node.
    gNoteItems[3].Visible = false;  // Group
    window->BuildNoteTree();
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 21);
    EXPECT_EQ(node(QStringLiteral("Group")), nullptr);
    // Entries take their place under the last group node before them.
    gNoteItems.insert(5, TNoteItem{QStringLiteral("More"), true, poNULL});
    window->BuildNoteTree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("More"));
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), QStringLiteral("Logo..."));
}

TEST_F(MainWindowTest, DetectionReportsReachThePanesAndTheTransferButtons) {
    // A check interval of 100 keeps the loss and return of the register quick to notice.
    startWithSimulator(100);
    uitest::ShowAndWait(window.get());
    // The connection pane shows host:port from the settings as soon as the window is shown.
    EXPECT_EQ(window->StatusText(TfrmMain::spConnect),
              QStringLiteral("127.0.0.1:%1").arg(sim->tcpPort()));
    EXPECT_EQ(gEcrDetect, window->Detect());
    EXPECT_EQ(window->Detect()->MainWindow(), window.get());
    // Transfers turn on once the simulator's report arrives; the fiscal pane then shows the fiscal
    // code with the model in brackets.
    ASSERT_TRUE(PumpUntil([&] { return actionEnabled("actUpLoad"); }));
    EXPECT_TRUE(actionEnabled("actDownLoad"));
    EXPECT_EQ(window->StatusText(TfrmMain::spFicalCode), QStringLiteral("KLV00000001[MRX2]"));
    EXPECT_EQ(window->ECRProp().FisCode, QStringLiteral("KLV00000001"));

    // Collects both transfer buttons' tooltips, so the off state can be compared against the on
    // state.
    const auto offReasons = [&] {
        QStringList tips;
        for (const char* name : {"btnDownLoad", "btnUpLoad"})
            tips << window->Ribbon()->findChild<QToolButton*>(QLatin1String(name))->toolTip();
        return tips;
    };
    const QStringList onTips = offReasons();

    const quint16 port = sim->tcpPort();
    // Destroying the simulator closes its port, so the window's next check finds no register.
    sim.reset();  // unplugged
    ASSERT_TRUE(PumpUntil([&] { return !actionEnabled("actUpLoad"); }));
    EXPECT_FALSE(actionEnabled("actDownLoad"));
    // The status bar says that none answers where the settings point, the buttons why they
    // are off; the last register is still known.
    const QString noRegister = QStringLiteral("No register answers at 127.0.0.1:%1").arg(port);
    EXPECT_EQ(window->StatusText(TfrmMain::spFicalCode), QStringLiteral("No register answers"));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("spFicalCode"))->toolTip(),
              noRegister + QStringLiteral("; last seen: KLV00000001[MRX2]"));
    EXPECT_EQ(offReasons(),
              (QStringList{onTips[0] + u'\n' + noRegister, onTips[1] + u'\n' + noRegister}));
    EXPECT_EQ(window->ECRProp().FisCode, QStringLiteral("KLV00000001"));

    // Plugged in again: shown again, the buttons as they were.
    sim = std::make_unique<TEcrSimulator>();
    QString error;
    ASSERT_TRUE(sim->startTcp(port, &error)) << error.toStdString();
    ASSERT_TRUE(PumpUntil([&] { return actionEnabled("actUpLoad"); }));
    EXPECT_EQ(window->StatusText(TfrmMain::spFicalCode), QStringLiteral("KLV00000001[MRX2]"));
    // The pane's tooltip is empty again once the register answers.
    EXPECT_TRUE(window->findChild<QLabel*>(QStringLiteral("spFicalCode"))->toolTip().isEmpty());
    EXPECT_EQ(offReasons(), onTips);
}

TEST_F(MainWindowTest, AnEqualReportLeavesThePaneAndStillEnablesTransfers) {
    startEngine();
    openWindow();
    TECRProp prop;
    prop.FisCode = QStringLiteral("KLV12345678");
    prop.MachineType = mtMRX5;
    // A first report fills the pane. An equal second report leaves the pane as it is, so the
    // overwritten text "marked" survives.
    window->EcrDetectDeviceChanged(prop);
    EXPECT_EQ(window->StatusText(TfrmMain::spFicalCode), QStringLiteral("KLV12345678[MRX5]"));
    window->SetStatusText(TfrmMain::spFicalCode, QStringLiteral("marked"));
    window->EcrDetectDeviceChanged(prop);
    EXPECT_EQ(window->StatusText(TfrmMain::spFicalCode), QStringLiteral("marked"));
    window->EcrDetectDeviceDisConnected();
    EXPECT_FALSE(actionEnabled("actUpLoad"));
    // The same register answering again after it was lost is shown again.
    window->EcrDetectDeviceChanged(prop);
    EXPECT_EQ(window->StatusText(TfrmMain::spFicalCode), QStringLiteral("KLV12345678[MRX5]"));
    EXPECT_TRUE(actionEnabled("actUpLoad"));
    EXPECT_TRUE(actionEnabled("actDownLoad"));
}

TEST_F(MainWindowTest, ConnectionSettingsRestartDetectionEvenWhenTheOldLinkFailsToClose) {
    startEngine();
    auto link = std::make_shared<FakeLinkState>();
    auto settings = std::make_shared<FakeSettingsState>();
    // The factory captures the link and settings states, so the test can set the link's close
    // result before changing the settings.
    openWindow(fakePages(), [&] {
        return std::make_unique<TEcrDetect>(std::make_unique<FakeDetectSettings>(settings),
                                            MakeFakeConnector(link));
    });
    gConnector->Open();
    link->closeResult = 0;  // the old link refuses to close
    const struct {
        TConnMode mode;
        const char* host;
        int port;
        const char* pane;
    } cases[] = {{cmHID, "22352", 1155, "USB"},
                 {cmEthernet, "10.0.0.7", 6001, "10.0.0.7:6001"},
                 {cmSerial, "ttyUSB0", 115200, "ttyUSB0:115200"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pane);
        gIniConfig->SetConnMode(c.mode);
        gIniConfig->SetRemoteHost(QString::fromLatin1(c.host));
        gIniConfig->SetRemotePort(c.port);
        TECRProp seen;
        seen.FisCode = QStringLiteral("KLV1");
        // A register is reported first, so the test can see ApplyConnSetting forget it.
        window->EcrDetectDeviceChanged(seen);
        // Even with the old link's close returning 0, applying turns the transfers off, restarts
        // automatic checking and shows the new link in the pane.
        window->ApplyConnSetting();
        EXPECT_EQ(window->StatusText(TfrmMain::spConnect), QLatin1String(c.pane));
        EXPECT_FALSE(actionEnabled("actUpLoad"));
        EXPECT_TRUE(window->Detect()->AutoCheck());
        EXPECT_EQ(window->ECRProp().FisCode, QString());  // the last register is forgotten
    }
}

// Detection's pause lasts ten minutes, far past the hang guard: closing does not wait it out.
TEST_F(MainWindowTest, ShutdownDuringALongPauseDoesNotWaitItOut) {
    // The interval is at least five guard periods, so a close that waited out the pause would miss
    // the guard by far.
    static_assert(TIniConfig::MaxCheckInterval >= 5 * testsupport::HangGuardMs);
    startWithSimulator(TIniConfig::MaxCheckInterval);
    uitest::ShowAndWait(window.get());
    ASSERT_TRUE(PumpUntil([&] { return actionEnabled("actUpLoad"); }));
    QElapsedTimer clock;
    clock.start();
    window->close();
    // Destroying the window clears gEcrDetect, gConnector and frmMain and the active flag; the
    // whole close must take less than HangGuardMs.
    window.reset();
    EXPECT_LT(clock.elapsed(), testsupport::HangGuardMs);
    EXPECT_EQ(gEcrDetect, nullptr);
    EXPECT_EQ(gConnector, nullptr);
    EXPECT_EQ(frmMain, nullptr);
    EXPECT_FALSE(gIniConfig->AppActive());
}

TEST_F(MainWindowTest, PersonalizeTogglesOnlyWithCtrlAltRightClickWhenAllowed) {
    const struct {
        const char* what;
        QByteArray config;
        Qt::MouseButton button;
        Qt::KeyboardModifiers keys;
        bool toggles;
    } cases[] = {
        {"allowed", "Personable=1\n", Qt::RightButton, Qt::ControlModifier | Qt::AltModifier, true},
        {"not allowed", "Personable=0\n", Qt::RightButton, Qt::ControlModifier | Qt::AltModifier,
         false},
        {"left click", "Personable=1\n", Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier,
         false},
        {"no Alt", "Personable=1\n", Qt::RightButton, Qt::ControlModifier, false},
        {"no Ctrl", "Personable=1\n", Qt::RightButton, Qt::AltModifier, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        startEngine(c.config);
        openWindow();
        uitest::ShowAndWait(window.get());
        QToolButton* button = window->PersonalizeButton();
        ASSERT_TRUE(button->isHidden());
        // Over the ribbon's free space, and over one of its buttons.
        QTest::mouseClick(window->Ribbon(), c.button, c.keys,
                          QPoint(window->Ribbon()->width() - 5, 40));
        EXPECT_EQ(!button->isHidden(), c.toggles);
        auto* refresh = window->findChild<QToolButton*>(QStringLiteral("btnRefresh"));
        QTest::mouseClick(refresh, c.button, c.keys);
        EXPECT_TRUE(button->isHidden());
    }
    // Its click runs the settings command.
    QSignalSpy settings(window->Action(QStringLiteral("actSetting")), &QAction::triggered);
    // The settings dialog is modal, so a queued closer shuts it; the spy counts one trigger of
    // actSetting.
    QTimer::singleShot(0, [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
    });
    window->PersonalizeButton()->click();
    EXPECT_EQ(settings.count(), 1);
}

TEST_F(MainWindowTest, StartUpErrorsAreShownAndTheWindowStillOpensUsable) {
    const struct {
        const char* what;
        std::function<void(MainWindowTest&, TPageTable&)> spoil;
        const char* error;
        const char* dataFilePane;  // empty: none opened
    } cases[] = {
        {"template missing",
         [](MainWindowTest& t, TPageTable&) { QFile::remove(t.templatePath(mtMRX2)); }, "", ""},
        {"template damaged",
         [](MainWindowTest& t, TPageTable&) {
             // A six-byte run that does not parse as a data file.
             writeFile(t.templatePath(mtMRX2), QByteArray("\xAA\x55\x00\x00\x10\x00", 6));
         },
         "", ""},
        {"a page cannot refresh",
         [](MainWindowTest&, TPageTable& pages) {
             auto make = pages[poGroup].Make;
             // Wraps the factory: the Group page is made as usual but its refresh fails.
             pages[poGroup].Make = [make](QString* error) {
                 auto page = make(error);
                 fake(*page).refreshOk = false;
                 return page;
             };
         },
         "Open All Data Error", "db_MRX2.Qendal"},
        {"a page is missing",
         [](MainWindowTest&, TPageTable& pages) { pages[poLogo].Make = nullptr; },
         "Class TfrmLogo not found", "db_MRX2.Qendal"},
        {"a page cannot be made",
         [](MainWindowTest&, TPageTable& pages) {
             // A page whose name matches no class; the error text names TNoSuch.
             pages[poCustomer].Make = [](QString* error) {
                 return TfrmBase::Make<TFakePage>(error, QStringLiteral("frmNoSuch"));
             };
         },
         "Class TNoSuch not found", "db_MRX2.Qendal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        TPageTable pages = fakePages();
        c.spoil(*this, pages);
        startEngine();
        // One error prompt is queued; pending() at 0 afterwards shows it was shown.
        prompts.expectError();
        openWindow(pages);
        ASSERT_EQ(prompts.pending(), 0);
        if (*c.error) {
            EXPECT_EQ(prompts.asked.last(), QStringLiteral("error: ") + QLatin1String(c.error));
        }
        const QString pane = window->StatusText(TfrmMain::spDataBase);
        // QFileInfo of an empty pane gives an empty file name, matching the cases with no data
        // file.
        EXPECT_EQ(QFileInfo(pane).fileName(), QLatin1String(c.dataFilePane));
        // Usable: the tree, a page node selected, the detection thread, the commands.
        EXPECT_EQ(window->NoteTree()->topLevelItem(0)->childCount(), 22);
        EXPECT_EQ(window->NoteTree()->currentItem(), node(QStringLiteral("PLU")));
        ASSERT_TRUE(window->Detect());
        EXPECT_EQ(gEcrDetect, window->Detect());
        uitest::ShowAndWait(window.get());
        EXPECT_TRUE(window->Detect()->AutoCheck());
        // Page switches still run after a startup error; the walk must end on PLU.
        for (const char* title : {"Logo...", "Customer", "Other", "PLU"})
            window->NoteTree()->setCurrentItem(node(QString::fromLatin1(title)));
        EXPECT_EQ(window->NoteTree()->currentItem(), node(QStringLiteral("PLU")));
        window->close();
        window.reset();
        EXPECT_EQ(gEcrDetect, nullptr);
    }
}

TEST_F(MainWindowTest, ADataFileWithoutParameterOrLogosOpensWithDefaults) {
    startEngine();
    openWindow();
    // A data set with a printed logo 1, then one that carries only its database.
    TWholeData full;
    QString error;
    ASSERT_TRUE(ParseWholeData(TemplateOf(mtMRX2), full, &error));
    // Logo records start blank; setting byte 0 to 1 gives the printed variant, written into all
    // four slots.
    QByteArray printed = BlankLogoRecord();
    printed[0] = 1;
    const QString withLogo = tempDir.filePath(QStringLiteral("logo.Qendal"));
    writeFile(withLogo, BuildWholeData(DefaultParameterBlock(),
                                       {printed, printed, printed, printed}, full.DataBase));
    const QString bare = tempDir.filePath(QStringLiteral("bare.Qendal"));
    // bare holds only the database part, with no parameter block and no logos.
    writeFile(bare, full.DataBase);

    window->OpenAllDataFile(withLogo);
    EXPECT_EQ(readFile(gGlobal->FileNames.LogoFile), printed);
    gPageLog.clear();
    // Opening bare must not throw. It refreshes six pages and writes a default parameter block and
    // a blank logo to every working file.
    EXPECT_NO_THROW(window->OpenAllDataFile(bare));
    EXPECT_EQ(gPageLog.size(), 6);
    EXPECT_EQ(window->StatusText(TfrmMain::spDataBase), bare);
    EXPECT_EQ(readFile(gGlobal->FileNames.ParameterFile), DefaultParameterBlock());
    for (const QString& logo : {gGlobal->FileNames.LogoFile, gGlobal->FileNames.LogoFile1,
                                gGlobal->FileNames.LogoFile2, gGlobal->FileNames.LogoFile3})
        EXPECT_EQ(readFile(logo), BlankLogoRecord()) << logo.toStdString();

    // A file that cannot be restored changes nothing.
    gPageLog.clear();
    // A missing file throws and leaves the pane, the data file name and the log as they were.
    EXPECT_ANY_THROW(window->OpenAllDataFile(tempDir.filePath(QStringLiteral("none.Qendal"))));
    EXPECT_EQ(window->StatusText(TfrmMain::spDataBase), bare);
    EXPECT_EQ(gGlobal->FileNames.TavrinFile, bare);
    EXPECT_TRUE(gPageLog.isEmpty());
}

TEST_F(MainWindowTest, AMachineTypeIsStoredOnlyOnceItsTemplateIsOpen) {
    startEngine();
    openWindow();
    // Spoils MRX5's template so that switching to it fails.
    writeFile(templatePath(mtMRX5), "not a data file");
    window->NoteTree()->setCurrentItem(node(QStringLiteral("Department")));
    gPageLog.clear();
    // The failed switch logs "type 3" then "type 1": the parameter page is told the new type, then
    // the old one again. Settings, PLU count, both panes and the selected node stay as they were.
    EXPECT_ANY_THROW(window->ApplyMachineType(mtMRX5));
    EXPECT_EQ(gIniConfig->MachineType(), mtMRX2);
    EXPECT_EQ(gDbConfig->PLUCount(), 3000);
    EXPECT_EQ(window->StatusText(TfrmMain::spMachine), QStringLiteral("MRX2"));
    EXPECT_EQ(window->StatusText(TfrmMain::spDataBase), templatePath(mtMRX2));
    EXPECT_EQ(gPageLog, (QStringList{QStringLiteral("type 3"), QStringLiteral("type 1")}));
    EXPECT_EQ(window->NoteTree()->currentItem(), node(QStringLiteral("Department")));

    // A successful switch stores the type, loads its template and PLU count, and moves the
    // selection back to PLU.
    window->ApplyMachineType(mtMRX3);
    EXPECT_EQ(gIniConfig->MachineType(), mtMRX3);
    EXPECT_EQ(gDbConfig->PLUCount(), 5000);
    EXPECT_EQ(window->StatusText(TfrmMain::spMachine), QStringLiteral("MRX3"));
    EXPECT_EQ(window->StatusText(TfrmMain::spDataBase), templatePath(mtMRX3));
    EXPECT_EQ(window->NoteTree()->currentItem(), node(QStringLiteral("PLU")));
}

// Save All Data reaches the pages through the page table, as the other commands do, and names
// the reason the parameter page gave for refusing its pack.
TEST_F(MainWindowTest, SaveAllDataNamesThePagesReasonForARefusedPack) {
    startEngine();
    TPageTable pages = fakePages();
    // The parameter page's pack hook refuses with a reason; the window's error must carry that
    // reason on the line after its own.
    pages[poAllData].Hooks.PackAllData = [](TfrmBase& parameter) {
        return fake(parameter).Fail(QStringLiteral("Pack \"Parameter\" Error,rate out of range"));
    };
    pages[poLogo].Hooks.LogoMemories = [](const TfrmBase&) { return std::array<QByteArray, 4>{}; };
    openWindow(pages);
    const QString file = tempDir.filePath(QStringLiteral("shop.Qendal"));
    // The save dialog answers with file and an error follows; afterwards the file must not exist
    // and no prompt may be left.
    prompts.expectSaveFile(file);
    prompts.expectError();
    window->Action(QStringLiteral("actSaveAllData"))->trigger();
    EXPECT_EQ(prompts.asked.last(),
              QStringLiteral("error: Save File(%1) Fail!\nPack \"Parameter\" Error,rate out of "
                             "range")
                  .arg(file));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(prompts.pending(), 0);
}

TEST_F(MainWindowTest, CaptionsComeFromTheLanguageFileAndDefaultsAreKeptInMemoryOnly) {
    // Written before startup so the window reads it. Items1 names the first tree entry, and
    // MachineItem3 names the model that MachineType=3 selects for the machine pane.
    const QByteArray translated =
        "[frmMain]\nCaption=Diacheirisi\ntbtControl=Elegchos\nactDownLoad=Lipsi\n"
        "[NoteItems]\nItems1=Eidi\n"
        "[frmMachineType]\nMachineItem3=Megali\n"
        "[Other]\nERROR_STRING=Sfalma\n";
    writeFile(appPath(QStringLiteral("Ecr.lng")), translated);
    startEngine("MachineType=3\n");
    openWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Diacheirisi"));
    EXPECT_EQ(window->Ribbon()->TabCaption(0), QStringLiteral("Elegchos"));
    EXPECT_EQ(window->findChild<QToolButton*>(QStringLiteral("btnDownLoad"))->text(),
              QStringLiteral("Lipsi"));
    // The tooltip is the translated caption followed by the command's key in parentheses.
    EXPECT_EQ(window->findChild<QToolButton*>(QStringLiteral("btnDownLoad"))->toolTip(),
              QStringLiteral("Lipsi (Alt+D)"));
    EXPECT_EQ(window->NoteTree()->currentItem()->text(0), QStringLiteral("Eidi"));
    EXPECT_EQ(window->StatusText(TfrmMain::spMachine), QStringLiteral("Megali"));
    EXPECT_EQ(ERROR_STRING, QStringLiteral("Sfalma"));
    window.reset();

    // Without a section of the window, closing writes the defaults into memory only.
    TearDown();
    SetUp();
    startEngine();
    openWindow();
    // No frmMain section exists before the window closes; after destruction it exists in memory
    // with English defaults, while the file on disk holds only the Other section.
    EXPECT_FALSE(LangSectionExists(QStringLiteral("frmMain")));
    window.reset();
    EXPECT_TRUE(LangSectionExists(QStringLiteral("frmMain")));
    EXPECT_EQ(LoadCaption(QStringLiteral("frmMain"), QStringLiteral("actUpLoad"), {}),
              QStringLiteral("UpLoad"));
    // Entries are numbered from 1, so Items22 is the last entry, Other.
    EXPECT_EQ(LoadCaption(QStringLiteral("NoteItems"), QStringLiteral("Items22"), {}),
              QStringLiteral("Other"));
    EXPECT_EQ(readFile(appPath(QStringLiteral("Ecr.lng"))), QByteArray("[Other]\n"));
}

// The window as the operator sees it: the program's own pages.
TEST_F(MainWindowTest, Rendering) {
    startWithSimulator(100, {}, ProgramPages());
    // A fixed size, so the picture does not depend on the screen.
    window->resize(1280, 800);
    uitest::ShowAndWait(window.get());
    ASSERT_TRUE(PumpUntil([&] { return actionEnabled("actUpLoad"); }));
    QTest::mouseMove(window->statusBar());  // no node under the mouse
    QCoreApplication::processEvents();
    uitest::Render(window.get(), QStringLiteral("main_window"));
    // The selected node on its own colour, the others on the tree's.
    QTreeWidget* tree = window->NoteTree();
    const QRect selected = tree->visualItemRect(node(QStringLiteral("PLU")));
    const QPoint inTree = tree->viewport()->mapTo(window.get(), selected.topLeft());
    // A point 4 pixels in from the right end of the PLU row and 3 down must have the selection
    // colour; the same point on the Other row must have the tree's colour.
    EXPECT_EQ(uitest::PixelOf(window.get(), inTree + QPoint(selected.width() - 4, 3)),
              QColor(166, 202, 240));
    const QRect other = tree->visualItemRect(node(QStringLiteral("Other")));
    EXPECT_EQ(uitest::PixelOf(window.get(), tree->viewport()->mapTo(window.get(), other.topLeft()) +
                                                QPoint(other.width() - 4, 3)),
              QColor(98, 155, 141));
    for (const char* title : {"Logo...", "System Flags"}) {
        tree->setCurrentItem(node(QString::fromLatin1(title)));
        QCoreApplication::processEvents();  // the ribbon closes the gap of hidden groups
        // Once the grid-only groups are hidden, barCommand starts where barExcel stood.
        EXPECT_EQ(window->Group(QStringLiteral("barCommand"))->x(),
                  window->Group(QStringLiteral("barExcel"))->x());
        // The title gives the picture's name: "Logo..." becomes main_window_logo and "System
        // Flags" main_window_system_flags.
        uitest::Render(window.get(), QStringLiteral("main_window_") +
                                         QString::fromLatin1(title)
                                             .remove(QLatin1Char('.'))
                                             .replace(QLatin1Char(' '), QLatin1Char('_'))
                                             .toLower());
    }
}

// The window cannot be made smaller than what its parts need: at its smallest the ribbon's
// buttons neither overlap nor cut their captions, and every page shows each of its controls
// whole, inside the page.
TEST_F(MainWindowTest, AtItsSmallestNothingOverlapsOrIsCut) {
    // The program's own language file replaces the test's, so the captions are as long as the
    // operator sees them.
    QFile::remove(appPath(QStringLiteral("Ecr.lng")));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(KELVOR_LANGUAGE_FILE), appPath(QStringLiteral("Ecr.lng"))));
    startEngine();
    openWindow(ProgramPages());
    uitest::ShowAndWait(window.get());
    // A size below the minimum is raised to it, and that minimum is wider than 500.
    window->resize(500, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), window->minimumSize());
    EXPECT_GT(window->width(), 500);
    QList<TPageOption> tables;
    // Every visible entry with a page, in tree order; a page behind several entries is checked
    // once per entry.
    for (const TNoteItem& item : gNoteItems)
        if (item.Page != poNULL && item.Visible) tables << item.Page;
    for (const TPageOption table : tables) {
        SCOPED_TRACE(int(table));
        uitest::ShowTablePage(*window, table);
        QCoreApplication::processEvents();
        QList<QRect> taken;
        for (QToolButton* button : window->Ribbon()->findChildren<QToolButton*>()) {
            // Hidden buttons and the application button are left out of the overlap check.
            if (!button->isVisibleTo(window.get()) || button->objectName() == u"appButton")
                continue;
            const QRect at(button->mapTo(window.get(), QPoint()), button->size());
            // No narrower than its size hint (caption not cut) and no overlap with any button
            // placed before it.
            EXPECT_GE(button->width(), button->sizeHint().width())
                << button->objectName().toStdString();
            for (const QRect& other : taken)
                EXPECT_FALSE(at.intersects(other)) << button->objectName().toStdString();
            taken << at;
        }
        QWidget* page = pageShown();
        ASSERT_TRUE(page);
        for (QWidget* control : page->findChildren<QWidget*>()) {
            // Only leaf controls are checked; containers, unnamed widgets and Qt's internal
            // children (the qt_ prefix) are skipped.
            const bool leaf =
                qobject_cast<QLabel*>(control) || qobject_cast<QAbstractButton*>(control) ||
                qobject_cast<QLineEdit*>(control) || qobject_cast<QComboBox*>(control) ||
                qobject_cast<QGroupBox*>(control);
            if (!leaf || !control->isVisibleTo(page) || control->objectName().isEmpty() ||
                control->objectName().startsWith(u"qt_"))
                continue;
            const QRect at(control->mapTo(page, QPoint()), control->size());
            EXPECT_TRUE(page->rect().contains(at)) << control->objectName().toStdString();
            EXPECT_GE(control->width(), control->minimumSizeHint().width())
                << control->objectName().toStdString();
            EXPECT_GE(control->height(), control->minimumSizeHint().height())
                << control->objectName().toStdString();
        }
        // Pictures only for the PLU and Clerks pages.
        if (table == poPlu || table == poClerks)
            uitest::Render(
                window.get(),
                QStringLiteral("main_window_smallest_%1").arg(table == poPlu ? u"plu" : u"clerks"));
    }
}

// The window with the program's own pages, the PLU page showing a few Greek rows, under
// the program's own language file (the picture of the README).
TEST_F(MainWindowTest, RenderingWithTheProgramsPages) {
    sim = std::make_unique<TEcrSimulator>();
    QString error;
    ASSERT_TRUE(sim->startTcp(0, &error)) << error.toStdString();
    QFile::remove(appPath(QStringLiteral("Ecr.lng")));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(KELVOR_LANGUAGE_FILE), appPath(QStringLiteral("Ecr.lng"))));
    startEngine(
        QStringLiteral("ConnMode=1\nRemoteHost=127.0.0.1\nRemotePort=%1\nCheckInterval=100\n")
            .arg(sim->tcpPort())
            .toLatin1());
    openWindow(ProgramPages());
    // The Greek rows go straight into the database, and the PLU page is refreshed so that they
    // show.
    gridtest::FillGreekRows(dm->SQLConn());
    ASSERT_TRUE(window->Page(poPlu));
    ASSERT_TRUE(window->Page(poPlu)->RefreshData());
    window->resize(1280, 800);
    uitest::ShowAndWait(window.get());
    ASSERT_TRUE(PumpUntil([&] { return actionEnabled("actUpLoad"); }));
    QTest::mouseMove(window->statusBar());
    QCoreApplication::processEvents();
    EXPECT_EQ(pageShown(), window->Page(poPlu));
    // The picture shows the pane as an operator's copy shows it, not the test's scratch folder.
    EXPECT_TRUE(window->StatusText(TfrmMain::spDataBase).startsWith(appDir.path()));
    // A fixed path replaces the scratch one, so the picture does not depend on the temporary
    // folder.
    window->SetStatusText(TfrmMain::spDataBase,
                          QStringLiteral("/home/shop/Kelvor Manager/Data/db_MRX2.Qendal"));
    uitest::Render(window.get(), QStringLiteral("main_window_pages"));
}

// ---- the keyboard ----

// Removable drives for the time of a test: none.
struct NoRemovableDrives {
    // An empty root list means no removable drive, so the SD commands report that no card is in.
    NoRemovableDrives() { qputenv("KELVOR_REMOVABLE_ROOTS", ""); }
    ~NoRemovableDrives() { qunsetenv("KELVOR_REMOVABLE_ROOTS"); }
};

// What the keys of a test ran: the commands whose action fired, and the modal windows that
// opened meanwhile (each closed at once).
struct CommandWatch {
    // Records each action's object name as it triggers; using the action as context ends the
    // connection when the action goes.
    explicit CommandWatch(TfrmMain& window) : m_window(window) {
        for (QAction* action : window.Actions())
            QObject::connect(action, &QAction::triggered, action,
                             [this, action] { fired << action->objectName(); });
    }
    // Presses the keys on the widget with the focus of the active window.
    void press(const QKeySequence& keys) {
        // A 10 ms timer closes any modal that opens while the keys are handled and records its
        // class name; the dialog's own event loop runs the timer. The timer lives only for this
        // call.
        QTimer closer;
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, [this] { closeModal(); });
        closer.start();
        QWidget* focus = QApplication::focusWidget();
        // Falls back to the window when no widget has the focus.
        QTest::keySequence(focus ? focus : &m_window, keys);
        QCoreApplication::processEvents();
    }
    void closeModal() {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            dialogs << QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        }
    }
    QStringList fired;
    QStringList dialogs;

private:
    TfrmMain& m_window;
};

// Every command runs from its key through the same dispatch as a click on its button: what
// the command does first shows (its question, the page's work, its dialog).
TEST_F(MainWindowTest, EveryCommandRunsFromItsKey) {
    const NoRemovableDrives noDrives;
    // A register of another model answers: the transfers are offered and stop at the check.
    TEcrSimOptions other;
    // The simulator reports a model other than the configured MRX2, so the transfers are offered
    // but stop at the model check.
    other.identity.model = 5;
    startWithSimulator(100, other);
    showActive();
    ASSERT_TRUE(PumpUntil([&] { return actionEnabled("actUpLoad"); }));
    // The message names both models after its own text.
    const QString mismatch = QStringLiteral("information: ") + SMachineNotMatch +
                             QStringLiteral("\nMachine Type: MRX2, register: MRX5");
    // The PLUs alone are ticked: with every table ticked the template's blank header would stop
    // an upload at its checks, before the probe.
    uitest::CheckOnlyTables(*window, {poPlu});
    const QString noCard = QStringLiteral("information: ") + INPUT_SDCARD_STRING;
    // aOpen and aSave queue an open or save answer with an empty path, and aInformation queues one
    // information prompt.
    enum TAnswer { aNone, aOpen, aSave, aInformation };
    const struct {
        const char* keys;
        const char* command;
        TAnswer answer;
        // Each case lists questions, then page work, then dialogs; for example Alt+U shows the
        // mismatch, saves PLU and opens the machine-type dialog.
        QStringList done;  // questions asked (up to the first '|'), pages saved or refreshed,
                           // dialogs
    } cases[] = {
        {"Ctrl+Shift+I", "actImport", aOpen, {QStringLiteral("open: Import")}},
        {"Ctrl+Shift+E",
         "actExport",
         aSave,
         {QStringLiteral("save: Export"), QStringLiteral("save frmPLU")}},
        {"F5", "actRefresh", aNone, {QStringLiteral("refresh frmPLU")}},
        {"Ctrl+S", "actSave", aNone, {QStringLiteral("save frmPLU")}},
        {"Alt+D", "actDownLoad", aInformation, {mismatch, QStringLiteral("TfrmMachineType")}},
        {"Alt+U",
         "actUpLoad",
         aInformation,
         {mismatch, QStringLiteral("save frmPLU"), QStringLiteral("TfrmMachineType")}},
        {"Ctrl+Shift+S",
         "actSaveAllData",
         aSave,
         {QStringLiteral("save: Save All Data"), QStringLiteral("save frmPLU")}},
        {"Ctrl+O", "actOpenAllData", aOpen, {QStringLiteral("open: Open All Data")}},
        {"Ctrl+Shift+T", "actSaveToSD", aInformation, {noCard}},
        {"Ctrl+Shift+F", "actFromSD", aInformation, {noCard}},
        {"Ctrl+Shift+M", "actSetMachine", aNone, {QStringLiteral("TfrmMachineType")}},
        {"Ctrl+Shift+C", "actSetting", aNone, {QStringLiteral("TfrmConnSetting")}},
        {"F1", "actAbout", aNone, {QStringLiteral("TFrmAbout")}},
    };
    CommandWatch watch(*window);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        watch.fired.clear();
        watch.dialogs.clear();
        prompts.asked.clear();
        gPageLog.clear();
        if (c.answer == aOpen) prompts.expectOpenFile(QString());
        if (c.answer == aSave) prompts.expectSaveFile(QString());
        if (c.answer == aInformation) prompts.expectInformation();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->NoteTree()->setFocus();
        watch.press(QKeySequence(QString::fromLatin1(c.keys)));
        // Exactly one action fires per key, the one named in the case.
        EXPECT_EQ(watch.fired, QStringList{QString::fromLatin1(c.command)});
        QStringList done;
        for (const QString& asked : std::as_const(prompts.asked))
            done << asked.section(QLatin1Char('|'), 0, 0);
        for (const QString& work : std::as_const(gPageLog))
            if (!work.startsWith(u"check ")) done << work;  // the checks before the work vary
        done << watch.dialogs;
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(prompts.pending(), 0);
        EXPECT_EQ(window->focusWidget(), window->NoteTree()) << "the keyboard is where it was";
    }
    watch.fired.clear();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Pressed last, since Close hides the window.
    watch.press(QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(watch.fired, QStringList{QStringLiteral("actClose")});
    EXPECT_FALSE(window->isVisible());
}

// A command that is off (no register), not offered (its group hidden with the page) or
// refused (another command runs) does nothing from its key, as from its button.
TEST_F(MainWindowTest, AKeyOfACommandThatIsOffDoesNothing) {
    startEngine();
    openWindow(fakePages(), quietDetect());
    showActive();
    CommandWatch watch(*window);
    window->NoteTree()->setFocus();
    // With quiet detection no register answers, so the transfer actions are off and their keys
    // fire nothing.
    ASSERT_FALSE(actionEnabled("actUpLoad"));
    for (const char* keys : {"Alt+U", "Alt+D"})
        watch.press(QKeySequence(QString::fromLatin1(keys)));
    EXPECT_EQ(watch.fired, QStringList());

    // The logo page hides the grid groups, so their four keys fire nothing, log nothing and ask
    // nothing.
    window->NoteTree()->setCurrentItem(node(QStringLiteral("Logo...")));
    ASSERT_FALSE(groupShown("barExcel"));
    gPageLog.clear();
    for (const char* keys : {"Ctrl+Shift+I", "Ctrl+Shift+E", "F5", "Ctrl+S"})
        watch.press(QKeySequence(QString::fromLatin1(keys)));
    EXPECT_EQ(watch.fired, QStringList());
    EXPECT_EQ(gPageLog, QStringList());
    EXPECT_EQ(prompts.asked, QStringList());

    // While Refresh runs, Save's key is refused with the notice, and Save does not run.
    window->NoteTree()->setCurrentItem(node(QStringLiteral("PLU")));
    window->NoteTree()->setFocus();
    // Save's key is pressed from inside the refresh. Both actions fire (sorted, as their order
    // varies), but only the refresh work is logged, and the busy notice names Refresh.
    page(poPlu).duringRefresh = [&] { watch.press(QKeySequence(QStringLiteral("Ctrl+S"))); };
    gPageLog.clear();
    watch.press(QKeySequence(QStringLiteral("F5")));
    page(poPlu).duringRefresh = nullptr;
    watch.fired.sort();
    EXPECT_EQ(watch.fired, (QStringList{QStringLiteral("actRefresh"), QStringLiteral("actSave")}));
    EXPECT_EQ(gPageLog, QStringList{QStringLiteral("refresh frmPLU")});
    auto* notice = window->findChild<QMessageBox*>(QStringLiteral("msgBusy"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->text().contains(QStringLiteral("\"Refresh\"")));
}

// Each button's tooltip names its key; no command takes a key that a grid or a cell editor
// uses on any desktop, and no two commands share one (Qt would then run neither).
TEST_F(MainWindowTest, CommandKeysShowInTheTooltipsAndLeaveEditingKeysAlone) {
    startEngine();
    openWindow();
    const struct {
        const char* button;
        const char* tip;
    } tips[] = {
        {"barImport", "Import (Ctrl+Shift+I)"},
        {"barExport", "Export (Ctrl+Shift+E)"},
        {"btnRefresh", "Refresh (F5)"},
        {"btnSave", "Save (Ctrl+S)"},
        {"btnDownLoad", "DownLoad (Alt+D)"},
        {"btnUpLoad", "UpLoad (Alt+U)"},
        {"btnSaveAllData", "Save All Data (Ctrl+Shift+S)"},
        {"btnOpenAllData", "Open All Data (Ctrl+O)"},
        {"btnSaveToSD", "Save To (Ctrl+Shift+T)"},
        {"btnFromSD", "Open From (Ctrl+Shift+F)"},
    };
    // Each tooltip is the caption followed by the key in parentheses.
    for (const auto& t : tips)
        EXPECT_EQ(window->findChild<QToolButton*>(QString::fromLatin1(t.button))->toolTip(),
                  QString::fromLatin1(t.tip));

    // The editing keys of this platform, and those of the X11 desktops (Qt's bindings there,
    // and the input method's Unicode entry), which this test may not run under.
    QList<QKeySequence> editing;
    for (const auto key :
         {QKeySequence::Cut, QKeySequence::Copy, QKeySequence::Paste, QKeySequence::Undo,
          QKeySequence::Redo, QKeySequence::Delete, QKeySequence::SelectAll, QKeySequence::Deselect,
          QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
          QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine,
          QKeySequence::MoveToStartOfLine, QKeySequence::MoveToEndOfLine,
          QKeySequence::InsertParagraphSeparator, QKeySequence::Cancel, QKeySequence::Backspace,
          QKeySequence::NextChild, QKeySequence::PreviousChild})
        editing << QKeySequence::keyBindings(key);
    // Fixed sequences given as text, added to the platform bindings above.
    for (const char* key : {"Ctrl+D", "Ctrl+U", "Ctrl+E", "Ctrl+K", "Ctrl+Shift+A", "Ctrl+Shift+U",
                            "Ctrl+Shift+Ins", "F2", "Tab", "Ins"})
        editing << QKeySequence(QString::fromLatin1(key));
    // Maps each key to the first action that holds it, so a second claim is reported with the
    // other action's name.
    QHash<QKeySequence, QString> taken;
    for (const QAction* action : window->Actions()) {
        SCOPED_TRACE(action->objectName().toStdString());
        for (const QKeySequence& key : action->shortcuts()) {
            EXPECT_FALSE(editing.contains(key)) << key.toString().toStdString();
            EXPECT_FALSE(taken.contains(key))
                << key.toString().toStdString() << " also runs " << taken.value(key).toStdString();
            taken.insert(key, action->objectName());
        }
    }
}

// Tab and Shift+Tab reach the application button and every ribbon button shown (Ctrl+Tab
// leaves the grid); the button with the focus looks so, and Space and Enter press it.
TEST_F(MainWindowTest, TabReachesEveryRibbonButtonAndSpaceOrEnterPressesIt) {
    startEngine();
    openWindow(ProgramPages(), quietDetect());
    showActive();
    TECRProp same;
    same.MachineType = mtMRX2;
    // The same model as the settings, so there is no mismatch and the transfer buttons are on.
    window->EcrDetectDeviceChanged(same);  // the transfer buttons take the focus too
    QList<QToolButton*> buttons;
    for (QToolButton* button : window->Ribbon()->findChildren<QToolButton*>())
        if (button->isVisibleTo(window.get())) buttons << button;
    ASSERT_EQ(buttons.size(), 11);  // the application button and ten large buttons
    EXPECT_EQ(QApplication::focusWidget(), window->NoteTree()) << "the window starts there";
    const QWidget* grid = &gridtest::ViewOf(*window->Page(poPlu));
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
        window->NoteTree()->setFocus();
        QSet<QWidget*> reached;
        // 60 presses each way, with Ctrl added inside the grid so that the focus leaves it; every
        // visible ribbon button must be reached at some step.
        for (int step = 0; step < 60; ++step) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_TRUE(focus);
            reached << focus;
            const bool inGrid = focus == grid || grid->isAncestorOf(focus);
            // Shift+Tab arrives as Backtab with Shift, Ctrl joins only while the focus is in the
            // grid.
            const Qt::KeyboardModifiers keys = (forward ? Qt::NoModifier : Qt::ShiftModifier) |
                                               (inGrid ? Qt::ControlModifier : Qt::NoModifier);
            QTest::keyClick(focus, forward ? Qt::Key_Tab : Qt::Key_Backtab, keys);
        }
        for (QToolButton* button : buttons)
            EXPECT_TRUE(reached.contains(button)) << button->objectName().toStdString();
    }

    QToolButton* refresh = window->findChild<QToolButton*>(QStringLiteral("btnRefresh"));
    // Grabs before and after focusing must differ, showing that the focus is drawn.
    const QImage unfocused = uitest::Grab(refresh);
    refresh->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(refresh->hasFocus());
    EXPECT_NE(uitest::Grab(refresh), unfocused) << "the focus shows";
    CommandWatch watch(*window);
    // Space, Return and keypad Enter each trigger Refresh once, three in all.
    QTest::keyClick(refresh, Qt::Key_Space);
    QTest::keyClick(refresh, Qt::Key_Return);
    QTest::keyClick(refresh, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(watch.fired, QStringList(3, QStringLiteral("actRefresh")));
}

// F10, or Alt pressed and released alone, opens the application menu with its first entry
// active; the arrows move in it, Enter runs the entry, Escape closes it and the focus is back.
TEST_F(MainWindowTest, F10OrAltAloneOpensTheApplicationMenu) {
    startEngine();
    openWindow(fakePages(), quietDetect());
    showActive();
    QMenu* menu = window->Ribbon()->ApplicationMenu();
    QTreeWidget* tree = window->NoteTree();
    // Keys and clicks reach the window as the platform gives them, then the focus widget.
    QWindow* platform = window->windowHandle();
    // The menu counts as open only if it is visible and is the active popup.
    const auto open = [&](const std::function<void()>& keys) {
        tree->setFocus();
        keys();
        QCoreApplication::processEvents();
        return menu->isVisible() && QApplication::activePopupWidget() == menu;
    };
    const std::function<void()> f10 = [&] { QTest::keyClick(platform, Qt::Key_F10); };
    const std::function<void()> alt = [&] { QTest::keyClick(platform, Qt::Key_Alt); };
    for (const auto& keys : {f10, alt}) {
        ASSERT_TRUE(open(keys));
        ASSERT_TRUE(menu->activeAction());
        // Machine Type is the active entry on opening, and Down moves to Setting; Escape then
        // returns the focus to the tree.
        EXPECT_EQ(menu->activeAction()->objectName(), QStringLiteral("actSetMachine"));
        QTest::keyClick(menu, Qt::Key_Down);
        EXPECT_EQ(menu->activeAction()->objectName(), QStringLiteral("actSetting"));
        QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_FALSE(menu->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), tree);
    }
    // Alt held with another key, or with a mouse button, is no menu key.
    EXPECT_FALSE(open([&] {
        QTest::keyPress(platform, Qt::Key_Alt);
        QTest::keyClick(platform, Qt::Key_X, Qt::AltModifier);
        QTest::keyRelease(platform, Qt::Key_Alt, Qt::AltModifier);
    }));
    EXPECT_FALSE(open([&] {
        QTest::keyPress(platform, Qt::Key_Alt);
        QTest::mouseClick(platform, Qt::LeftButton, Qt::AltModifier,
                          tree->viewport()->mapTo(window.get(), QPoint(5, 5)));
        QTest::keyRelease(platform, Qt::Key_Alt, Qt::AltModifier);
    }));

    CommandWatch watch(*window);
    ASSERT_TRUE(open(f10));
    // Two Downs from Machine Type reach About; Return runs it, and the queued closer shuts the
    // about box.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTimer::singleShot(0, [&watch] { watch.closeModal(); });
    QTest::keyClick(menu, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(watch.fired, QStringList{QStringLiteral("actAbout")});
    EXPECT_EQ(watch.dialogs, QStringList{QStringLiteral("TFrmAbout")});
}

}  // namespace
