/*
 * Sets up a throwaway program folder and engine for each main-window test. SetUp writes the four
 * machine templates and a language file into the program folder. startEngine writes Config.ini,
 * registers the table classes, and builds the globals and then the data module, setting the global
 * pointer to each as it is made; stopEngine hands them to DropProgramEngine, which frees them in
 * reverse. The free helpers open the main window and wait for UpLoad to become enabled, set check
 * states in the navigation tree, select a page, and format simulator requests as text for
 * comparison.
 */
#include "ProgramTest.h"

#include <array>

#include <QDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <QAction>

#include "DbClassRegistry.h"
#include "FakeDetectSettings.h"
#include "IniConfig.h"
#include "MainPages.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "dbDm.h"
#include "uGlobal.h"
#include "uLangStrings.h"
#include "ufrmMain.h"
#include "ufrmProgress.h"

namespace uitest {

namespace {

// Indexed directly by the machine type's value in templatePath, so each name must sit at the
// position of its type.
const char* const TemplateNames[] = {"db.Qendal", "db_MRX2.Qendal", "db_MRX3.Qendal",
                                     "db_MRX5.Qendal"};

}  // namespace

QByteArray TemplateOf(TMachineType type) {
    // One cached template per type, indexed by the type. An empty entry counts as not yet built,
    // so each type is built at most once per test program and then reused by every test.
    static std::array<QByteArray, 4> made;
    if (made[type].isEmpty()) made[type] = BuildTemplateData(type);
    return made[type];
}

// Detection probes once at the start, then pauses past the test's end: no probe of its own
// comes between a command's requests, however slow the machine.
QByteArray SimulatorSettings(quint16 port, TMachineType type) {
    // CheckInterval is the largest interval TIniConfig allows, which keeps a later detection probe
    // from falling inside a test.
    return QStringLiteral(
               "ConnMode=1\nRemoteHost=127.0.0.1\nRemotePort=%1\nCheckInterval=%2\n"
               "MachineType=%3\n")
        .arg(port)
        .arg(TIniConfig::MaxCheckInterval)
        .arg(int(type))
        .toLatin1();
}

std::unique_ptr<TfrmMain> OpenProgramWindow() {
    // Set before the window is made, so the window's construction sees an active application.
    gIniConfig->SetAppActive(true);  // as at a start of the program
    auto window = std::make_unique<TfrmMain>(ProgramPages());
    ShowAndWait(window.get());
    window->activateWindow();
    QAction* upLoad = window->Action(QStringLiteral("actUpLoad"));
    // Detection finds the simulator asynchronously, so events are pumped until UpLoad turns
    // enabled; a window returned earlier would still have its upload commands disabled.
    PumpUntil([upLoad] { return upLoad->isEnabled(); });
    return window;
}

void CloseProgramWindow(std::unique_ptr<TfrmMain>& window) {
    // The progress form is shared and freed only at the end of main, so it is hidden here rather
    // than left visible into the next test.
    GetProgressForm()->hide();
    window.reset();
}

ProgramTest::ProgramTest() = default;
ProgramTest::~ProgramTest() = default;

void ProgramTest::SetUp() {
    ASSERT_TRUE(appDir.isValid() && tempDir.isValid());
    QDir(appDir.path()).mkpath(QStringLiteral("Data"));
    for (int t = mtMRX1; t <= mtMRX5; ++t)
        testsupport::writeFile(templatePath(TMachineType(t)), TemplateOf(TMachineType(t)));
    testsupport::writeFile(appPath(QStringLiteral("Ecr.lng")), "[Other]\n");
}

QString ProgramTest::templatePath(TMachineType type) const {
    return appPath(QStringLiteral("Data/") + QLatin1String(TemplateNames[type]));
}

void ProgramTest::startEngine(const QByteArray& config) {
    // The section header is prepended, so callers pass only the key lines, e.g. "ConnMode=1\n...".
    testsupport::writeFile(appPath(QStringLiteral("Config.ini")), "[Config]\n" + config);
    // Order matters: the table classes before the globals, and the globals (pointer set) before
    // the data module is built over them.
    InitDbClasses();
    global = std::make_unique<TGlobal>(appDir.path(), tempDir.path());
    gGlobal = global.get();
    module = std::make_unique<Tdm>();
    dm = module.get();
}

void CheckOnlyTables(const TfrmMain& window, const QList<TPageOption>& tables) {
    // Only leaf nodes are tables; each leaf's UserRole data is an index into gNoteItems, whose
    // Page names the table.
    for (QTreeWidgetItemIterator it(window.NoteTree()); *it; ++it) {
        if ((*it)->childCount() > 0) continue;
        const TPageOption option = gNoteItems.at((*it)->data(0, Qt::UserRole).toInt()).Page;
        (*it)->setCheckState(0, tables.contains(option) ? Qt::Checked : Qt::Unchecked);
    }
}

void ShowTablePage(TfrmMain& window, TPageOption option) {
    // Matches by the visible title; the assertion fails if no node had that title or if selecting
    // it showed another page.
    for (QTreeWidgetItemIterator it(window.NoteTree()); *it; ++it)
        if ((*it)->text(0) == GetPageTitle(option)) window.NoteTree()->setCurrentItem(*it);
    ASSERT_EQ(window.CurPage(), option);
}

QString RequestText(int command, int block, int length, int timeOut) {
    // The command is padded to four lowercase hex digits, e.g. RequestText(0x1A, 3, 16, 500) gives
    // "001a 3 16 500".
    return QStringLiteral("%1 %2 %3 %4")
        .arg(command, 4, 16, QLatin1Char('0'))
        .arg(block)
        .arg(length)
        .arg(timeOut);
}

void ProgramTest::stopEngine() {
    DropProgramEngine(module, global);
}

}  // namespace uitest
