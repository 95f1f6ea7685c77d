// The main window's data commands: whole-data files, the SD-card file, export and import,
// the machine-type and connection dialogs, and the question before unsaved data is replaced.
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "DBManager.h"
#include "DataSet.h"
#include "DbClassRegistry.h"
#include "EcrDetect.h"
#include "FakeDetectSettings.h"
#include "FakeDeviceLink.h"
#include "GridPageSupport.h"
#include "IniConfig.h"
#include "ParameterPageSupport.h"
#include "PopupComboBox.h"
#include "Ribbon.h"
#include "ScriptedPrompts.h"
#include "TestSupport.h"
#include "dbDm.h"
#include "uGlobal.h"
#include "uLangStrings.h"
#include "ufrmConnSetting.h"
#include "ufrmLogo.h"
#include "ufrmMachineType.h"
#include "ProgramTest.h"
#include "UiTestSupport.h"
#include "ufrmMain.h"
#include "ufrmParameter.h"
#include "ufrmProgress.h"
#include "ufrmSelectSDCard.h"
#include "ufrmGroup.h"

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// The program's group page, whose unpack can be told to fail (Open From's put-back).
class TGroupPageFailingUnpack : public TfrmGroup {
public:
    // Static, so it is shared by every group page and outlives the fixture. The test that sets it
    // must set it back to false, or later tests would get failing unpacks too.
    static inline bool unpackFails = false;

protected:
    // When told to fail, it writes a message to the progress form's status and returns false
    // without unpacking. The Open From command then sees one failed block partway through applying
    // the file.
    bool DoUnPackData() override {
        if (!unpackFails) return TfrmGroup::DoUnPackData();
        GetProgress()->SetStatus(true, QStringLiteral("unpack failed"));
        return false;
    }
};

// The program's pages, the group page able to fail its unpack.
TPageTable testPages() {
    // Only the group page's maker is replaced, so every other page is the program's own.
    TPageTable pages = ProgramPages();
    pages[poGroup].Make = PageMakerOf<TGroupPageFailingUnpack>();
    return pages;
}

// SetUp indexes this by machine-type value, from mtMRX1 to mtMRX5, so the entries follow that
// order.
const char* const TemplateNames[] = {"db.Qendal", "db_MRX2.Qendal", "db_MRX3.Qendal",
                                     "db_MRX5.Qendal"};
// Non-Latin text checks that characters survive saving, opening, the SD-card file and the tables
// without being changed.
const QString GreekHeader = QStringLiteral("ΚΑΛΗΜΕΡΑ ΣΑΣ");
const QString GreekName = QStringLiteral("ΨΩΜΙ");

class MainFilesTest : public ::testing::Test {
public:
    // The app folder needs the Data templates, the language file and the config file before
    // TGlobal is built over it. The database classes are registered before the global, data module
    // and window exist. gGlobal and dm are set as the program's globals before the window is made.
    void SetUp() override {
        ASSERT_TRUE(appDir.isValid() && tempDir.isValid() && files.isValid());
        QDir(appDir.path()).mkpath(QStringLiteral("Data"));
        for (int t = mtMRX1; t <= mtMRX5; ++t)
            writeFile(appDir.filePath(QStringLiteral("Data/") + QLatin1String(TemplateNames[t])),
                      BuildTemplateData(TMachineType(t)));
        writeFile(appDir.filePath(QStringLiteral("Ecr.lng")), "[Other]\n");
        writeFile(appDir.filePath(QStringLiteral("Config.ini")), "[Config]\nMachineType=1\n");
        InitDbClasses();
        global = std::make_unique<TGlobal>(appDir.path(), tempDir.path());
        gGlobal = global.get();
        module = std::make_unique<Tdm>();
        dm = module.get();
        link = std::make_shared<FakeLinkState>();
        settings = std::make_shared<FakeSettingsState>();
        makeWindow();
        progress = GetProgressForm();
        qunsetenv("KELVOR_REMOVABLE_ROOTS");
    }
    // The progress form is shared and outlives the window, so it is hidden here. The window is
    // destroyed before the data module and global it was built over are dropped.
    void TearDown() override {
        qunsetenv("KELVOR_REMOVABLE_ROOTS");
        progress->hide();
        window.reset();
        uitest::DropProgramEngine(module, global);
    }

    // The old window is destroyed before its replacement is built. The factory makes each detector
    // over fake settings and a fake connector that share the fixture's link and settings states,
    // so tests can steer them.
    void makeWindow() {
        window.reset();
        window = std::make_unique<TfrmMain>(testPages(), [this] {
            return std::make_unique<TEcrDetect>(std::make_unique<FakeDetectSettings>(settings),
                                                MakeFakeConnector(link));
        });
    }
    TfrmParameter& parameter() const {
        return *qobject_cast<TfrmParameter*>(window->Page(poAllData));
    }
    TfrmLogo& logo() const { return *qobject_cast<TfrmLogo*>(window->Page(poLogo)); }
    // Found by object name. It can be null if the parameter page has no such control, which the
    // first test asserts before it is used.
    QLineEdit* header() const {
        return qobject_cast<QLineEdit*>(parameter().Control(QStringLiteral("edtHeadMsg1")));
    }
    QString path(const QString& name) const { return files.filePath(name); }
    // Triggers the action synchronously, so any modal window it opens must already be answered, by
    // a queued ScriptedPrompts answer or a pending zero-delay timer.
    void run(const char* action) const { window->Action(QString::fromLatin1(action))->trigger(); }
    QString status() const {
        return progress->findChild<QLineEdit*>(QStringLiteral("bedtStatus"))->text();
    }

    // The PLU rows as "number name".
    QStringList plus() const {
        // Reads straight from the PLU table through dm, not from the grid, so it shows what is
        // stored. For example, ids 7 and 9 come out as "7 ΨΩΜΙ", "9 MILK".
        QStringList rows;
        for (const QList<Value>& r :
             dm->Query(QStringLiteral("SELECT id, ccName FROM PLU ORDER BY id")))
            rows << r[0].toText() + QLatin1Char(' ') + r[1].toText();
        return rows;
    }
    // Replaces every PLU row, giving each the same price, department and group. It then refreshes
    // the PLU page so the grid matches the table.
    void setPlus(const QList<std::pair<int, QString>>& rows) const {
        dm->Execute(QStringLiteral("DELETE FROM PLU"));
        for (const auto& [id, name] : rows)
            dm->Execute(QStringLiteral("INSERT INTO PLU (id, ccName, unitPrice, depIdx, groupIdx) "
                                       "VALUES (?, ?, 1.5, 1, 1)"),
                        {Value(id), Value(name)});
        window->Page(poPlu)->RefreshData();
    }
    // A 1-bit bitmap of the width, opened into logo 1 by its button.
    void openLogo(int width) {
        // The bitmap is 8 rows high. The file answer is queued before the button is pressed so the
        // open prompt the button raises returns this file.
        const QString file = path(QStringLiteral("logo%1.bmp").arg(width));
        writeFile(file, BlankBitmap(width, 8));
        prompts.expectOpenFile(file);
        logo().btnOpenClick(0);
    }
    // Selects the tree node of a page.
    void showPage(TPageOption option) const { uitest::ShowTablePage(*window, option); }
    // Fake removable drives: the folders, made under the test's folder.
    QStringList useCards(const QStringList& names) const {
        // Each name becomes a folder created under the test's folder, and the list is joined with
        // ':'. An empty list points at a "nothing" path that is never created, so no drive exists.
        QStringList roots;
        for (const QString& name : names) {
            roots << path(name);
            QDir().mkpath(roots.last());
        }
        qputenv("KELVOR_REMOVABLE_ROOTS",
                (roots.isEmpty() ? path(QStringLiteral("nothing")) : roots.join(QLatin1Char(':')))
                    .toLocal8Bit());
        return roots;
    }
    // Answers the SD-card picker with the drive at index (-1: Cancel) when it opens.
    static void pickCard(int index) {
        // The zero-delay timer runs only once the picker's exec spins its loop. It runs the
        // combo's popup-init handler before choosing an index. The ASSERT only leaves the lambda;
        // it cannot stop the test.
        QTimer::singleShot(0, [index] {
            auto* d = qobject_cast<TfrmSelectSDCard*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            d->cbbSDCardPropertiesInitPopup();
            if (index < 0) {
                d->btnCancel->click();
                return;
            }
            d->cbbSDCard->setCurrentIndex(index);
            d->btnOK->click();
        });
    }

    // appDir holds the templates and config files, tempDir is TGlobal's second folder, and files
    // holds the data files and the fake cards.
    QTemporaryDir appDir, tempDir, files;
    ScriptedPrompts prompts;
    std::unique_ptr<TGlobal> global;
    std::unique_ptr<Tdm> module;
    std::shared_ptr<FakeLinkState> link;
    std::shared_ptr<FakeSettingsState> settings;
    std::unique_ptr<TfrmMain> window;
    // Not owned: it points at the shared progress form.
    TfrmProgress* progress = nullptr;
};

// ---- whole-data files ----

TEST_F(MainFilesTest, WholeDataRoundTripKeepsGreekTextLogosAndTables) {
    ASSERT_TRUE(header());
    // A typed key marks the page as changed by the operator. The text is then replaced with the
    // Greek header that the round trip checks.
    QTest::keyClicks(header(), QStringLiteral("X"));
    header()->setText(GreekHeader);
    openLogo(16);
    setPlus({{7, GreekName}, {9, QStringLiteral("MILK")}});
    // The logo record from the 16-pixel bitmap, to compare against after the 24-pixel one is
    // opened and the file is reopened.
    const QByteArray logoRecord = logo().Memory1();
    ASSERT_TRUE(parameter().Modified() && logo().Modified());

    // A name with another extension is saved with the data file's.
    prompts.expectSaveFile(path(QStringLiteral("shop.bak")));
    run("actSaveAllData");
    // "shop.bak" typed in the dialog is written as "shop.Qendal".
    const QString saved = path(QStringLiteral("shop.Qendal"));
    ASSERT_TRUE(QFileInfo::exists(saved));
    // A successful save names the file in the database pane and in the global file names, and
    // clears every page's changed flag.
    EXPECT_EQ(window->StatusText(TfrmMain::spDataBase), saved);
    EXPECT_EQ(gGlobal->FileNames.TavrinFile, saved);
    EXPECT_FALSE(window->AnyPageModified());

    // Everything changed, then the file opened again (the changes are dropped on No).
    header()->setText(QStringLiteral("OTHER"));
    openLogo(24);
    setPlus({{1, QStringLiteral("X")}});
    // Queued in the order asked: first the unsaved-changes question, answered No to drop the
    // changes, then the open dialog.
    prompts.expectYesNoCancel(paNo);
    prompts.expectOpenFile(saved);
    run("actOpenAllData");
    EXPECT_EQ(header()->text(), GreekHeader);
    EXPECT_EQ(logo().Memory1(), logoRecord);
    EXPECT_EQ(plus(), (QStringList{QStringLiteral("7 ") + GreekName, QStringLiteral("9 MILK")}));
    EXPECT_FALSE(window->AnyPageModified());

    // The working copy matches the saved file: a refresh shows the same.
    ASSERT_TRUE(parameter().RefreshData() && logo().RefreshData());
    EXPECT_EQ(header()->text(), GreekHeader);
    EXPECT_EQ(logo().Memory1(), logoRecord);
}

TEST_F(MainFilesTest, SaveAllDataAsksBeforeReplacingAFileAndNamesTheCauseOfAFailure) {
    // Any write would replace the "old" content, so an unchanged file shows nothing was written.
    const QString file = path(QStringLiteral("old.Qendal"));
    writeFile(file, "old");
    prompts.expectSaveFile(file);
    // Answering No to the replace question leaves the file untouched.
    prompts.expectYesNo(false);
    run("actSaveAllData");
    EXPECT_EQ(readFile(file), QByteArray("old"));
    EXPECT_TRUE(prompts.asked.last().contains(QStringLiteral("already exists")));
    // Our question names the file written; the dialog is told not to ask as well.
    EXPECT_FALSE(prompts.lastFileQuestion.DialogConfirmsOverwrite);

    prompts.expectSaveFile(file);
    prompts.expectYesNo(true);
    run("actSaveAllData");
    EXPECT_NE(readFile(file), QByteArray("old"));
    EXPECT_EQ(window->StatusText(TfrmMain::spDataBase), file);

    // A read-only file: the old one stays and the message names the file and the cause.
    const QString locked = path(QStringLiteral("locked.Qendal"));
    writeFile(locked, "locked");
    // Owner read only, so the write fails.
    QFile::setPermissions(locked, QFile::ReadOwner);
    prompts.expectSaveFile(locked);
    prompts.expectYesNo(true);
    prompts.expectError();
    run("actSaveAllData");
    EXPECT_EQ(readFile(locked), QByteArray("locked"));
    // The message names the file twice, once in the failure line and once with the cause.
    EXPECT_EQ(prompts.asked.last(), QStringLiteral("error: Save File(%1) Fail!\nCannot write %1: "
                                                   "the file is read-only")
                                        .arg(locked));
    // The pane still names the last file saved successfully, not the one that failed.
    EXPECT_EQ(window->StatusText(TfrmMain::spDataBase), file);

    // A cancelled dialog does nothing.
    prompts.expectSaveFile(QString());
    run("actSaveAllData");
}

// ---- the question before unsaved data is replaced ----

TEST_F(MainFilesTest, ReplacingCommandsAskOnlyWhenThereAreUnsavedChanges) {
    // The card file must exist first, or Open From would have nothing to open.
    useCards({QStringLiteral("card")});
    run("actSaveToSD");  // a card file to open
    const QString dataFile = path(QStringLiteral("base.Qendal"));
    prompts.expectSaveFile(dataFile);
    run("actSaveAllData");
    ASSERT_TRUE(QFileInfo::exists(dataFile));

    enum Command { OpenAllData, OpenFrom, MachineType, Close };
    // Runs the command; true when it replaced the data (or closed the window).
    const auto runCommand = [&](Command command) {
        switch (command) {
            case OpenAllData:
                window->SetStatusText(TfrmMain::spDataBase, QString());
                run("actOpenAllData");
                return window->StatusText(TfrmMain::spDataBase) == dataFile;
            case OpenFrom:
                run("actFromSD");
                return !window->AnyPageModified();
            case MachineType: {
                bool accepted = false;
                // Picks item 2 and presses OK. If the dialog was not accepted it is cancelled, so
                // exec always returns.
                QTimer::singleShot(0, [&] {
                    auto* d = qobject_cast<TfrmMachineType*>(QApplication::activeModalWidget());
                    ASSERT_TRUE(d);
                    d->Items[2]->click();
                    d->btnOKClick();
                    accepted = d->result() == QDialog::Accepted;
                    if (!accepted) d->btnCancel->click();
                });
                run("actSetMachine");
                // The machine type is set back to mtMRX2 so the next case starts from the same
                // type.
                if (accepted) window->ApplyMachineType(mtMRX2);  // back for the next case
                return accepted;
            }
            case Close:
                return window->close();
        }
        return false;
    };
    const char* const names[] = {"Open All Data", "Open From", "Machine Type", "Close"};
    enum Answer { Untouched, Yes, No, Cancel };
    const char* const answers[] = {"untouched", "yes", "no", "cancel"};
    // Four commands by four answers gives 16 cases. The trace names each one, such as "Close,
    // cancel".
    for (const Command command : {OpenAllData, OpenFrom, MachineType, Close})
        for (const Answer answer : {Untouched, Yes, No, Cancel}) {
            SCOPED_TRACE(testing::Message() << names[command] << ", " << answers[answer]);
            // A closed window is not reused, so Close gets a fresh window for each answer.
            if (command == Close) makeWindow();  // a window closes once
            window->ClearModified();
            // Only a changed page raises the question. "Untouched" queues no answer, so a question
            // there would go unanswered.
            if (answer != Untouched) {
                parameter().SetModified(true);
                prompts.expectYesNoCancel(answer == Yes ? paYes : answer == No ? paNo : paCancel);
            }
            const QString saved =
                path(QStringLiteral("saved%1%2.Qendal").arg(int(command)).arg(int(answer)));
            if (answer == Yes) prompts.expectSaveFile(saved);
            // Open All Data still asks for a file after Yes or No, and after no question at all.
            // Only Cancel stops it before the dialog.
            if (command == OpenAllData && answer != Cancel) prompts.expectOpenFile(dataFile);
            EXPECT_EQ(runCommand(command), answer != Cancel);
            EXPECT_EQ(QFileInfo::exists(saved), answer == Yes);
            // Every queued answer was used.
            EXPECT_EQ(prompts.pending(), 0);
            // After Close the window is gone from view, so its changed flags are not checked.
            if (command != Close) {
                EXPECT_EQ(window->AnyPageModified(), answer == Cancel);
            }
        }
}

TEST_F(MainFilesTest, MachineTypeFailureKeepsTheOldType) {
    // With the MRX5 template gone, choosing item 3 cannot open its data.
    QFile::remove(appDir.filePath(QStringLiteral("Data/db_MRX5.Qendal")));
    const QString pane = window->StatusText(TfrmMain::spMachine);
    const QString data = window->StatusText(TfrmMain::spDataBase);
    prompts.expectError();
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<TfrmMachineType*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        d->Items[3]->click();
        // OK fails on the missing template: the error prompt is shown and the dialog stays open
        // until it is cancelled.
        d->btnOKClick();
        EXPECT_NE(d->result(), QDialog::Accepted);
        d->btnCancel->click();
    });
    run("actSetMachine");
    // The stored type, the machine pane and the data pane all keep their earlier values.
    EXPECT_EQ(gIniConfig->MachineType(), mtMRX2);
    EXPECT_EQ(window->StatusText(TfrmMain::spMachine), pane);
    EXPECT_EQ(window->StatusText(TfrmMain::spDataBase), data);

    // A type whose template opens is stored and its data shown, without a question.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<TfrmMachineType*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        d->Items[2]->click();
        d->btnOKClick();
    });
    run("actSetMachine");
    EXPECT_EQ(gIniConfig->MachineType(), mtMRX3);
    EXPECT_TRUE(window->StatusText(TfrmMain::spDataBase).endsWith(QLatin1String("db_MRX3.Qendal")));
}

// ---- the SD card ----

TEST_F(MainFilesTest, CardChoiceForSavingAndOpening) {
    const struct {
        const char* what;
        const char* cards;
        // Comma-separated letters, such as "a,c" for cards a and c.
        const char* holding;  // cards that hold the SD-card file
        int pick;             // the picker's answer, when it is asked (-2: not asked)
        const char* save;     // the card written, "" none
        const char* open;     // the card read, "" none
    } cases[] = {
        {"no card", "", "", -2, "", ""},
        {"one card without the file", "a", "", -2, "a", ""},
        {"one card with the file", "a", "a", -2, "a", "a"},
        {"two cards, one with the file", "a,b", "b", -2, "b", "b"},
        {"two cards without the file", "a,b", "", 1, "b", ""},
        {"two cards without the file, none picked", "a,b", "", -1, "", ""},
        {"three cards, two with the file", "a,b,c", "a,c", 2, "c", "c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList cards = QString::fromLatin1(c.cards).split(u',', Qt::SkipEmptyParts);
        const QStringList holding = QString::fromLatin1(c.holding).split(u',', Qt::SkipEmptyParts);
        // Cards left by the previous case are removed before this case's cards are made.
        QDir(path(QStringLiteral("cards"))).removeRecursively();
        QStringList names;
        for (const QString& card : cards) names << QStringLiteral("cards/") + card;
        const QStringList roots = useCards(names);
        for (const QString& card : holding) {
            // The SD-card file path for a card folder. Its parent folders are created so the file
            // can be written.
            const QString file = SDCardFileName(path(QStringLiteral("cards/") + card));
            QDir().mkpath(QFileInfo(file).path());
            writeFile(file, "x");
        }
        // The path the command should choose. The trailing '/' is harmless because both sides go
        // through cleanPath before they are compared.
        const auto expect = [&](const char* card) {
            return QString::fromLatin1(card).isEmpty()
                       ? QString()
                       : SDCardFileName(path(QStringLiteral("cards/") + QLatin1String(card) +
                                             QLatin1Char('/')));
        };
        for (const bool save : {true, false}) {
            // Cleared before each attempt so the previous choice cannot make a later check pass.
            gGlobal->SetSDFile(QString());
            const QString wanted = expect(save ? c.save : c.open);
            // The picker is asked only if the case expects it and there is something to choose.
            // For example, in "two cards without the file" the save asks and the answer is b, but
            // the open has no card holding the file, so it shows information instead.
            const bool asks = c.pick != -2 && (save || !holding.isEmpty());
            if (asks) pickCard(c.pick);
            // An information prompt comes up when there is no card, or when opening with no card
            // holding the file.
            if (cards.isEmpty() || (!save && holding.isEmpty())) prompts.expectInformation();
            const bool chosen = save ? window->SelectCardForSave() : window->SelectCardForOpen();
            EXPECT_EQ(chosen, !wanted.isEmpty()) << (save ? "save" : "open");
            EXPECT_EQ(QDir::cleanPath(gGlobal->SDFile()), QDir::cleanPath(wanted));
            EXPECT_EQ(prompts.pending(), 0);
        }
        if (cards.isEmpty()) {
            EXPECT_EQ(prompts.asked.last(), QStringLiteral("information: ") + INPUT_SDCARD_STRING);
        }
    }
}

TEST_F(MainFilesTest, SDCardFileRoundTripAndRefusals) {
    const QStringList roots = useCards({QStringLiteral("card")});
    header()->setText(GreekHeader);
    setPlus({{3, GreekName}});
    run("actSaveToSD");
    const QString file = SDCardFileName(roots[0]);
    ASSERT_TRUE(QFileInfo::exists(file)) << status().toStdString();
    // A successful save leaves the progress window hidden; on an error it stays shown.
    EXPECT_FALSE(progress->isVisible());

    header()->setText(QStringLiteral("OTHER"));
    setPlus({{4, QStringLiteral("B")}});
    run("actFromSD");
    EXPECT_EQ(header()->text(), GreekHeader);
    EXPECT_EQ(plus(), QStringList{QStringLiteral("3 ") + GreekName});
    EXPECT_FALSE(progress->isVisible());

    // Files that do not fit: refused whole, nothing changes.
    TMemories memories;
    // Reads back the saved blocks so the refusals below change only one block each.
    ASSERT_TRUE(dm->OpenFromSDFile(file, memories));
    const int pluLength = window->Page(poPlu)->DBClass()->DbLength();
    const int pluCount = window->Page(poPlu)->DBClass()->DbCount();
    // Each refusal rebuilds the file with one bad PLU block. If the record length were 40, the
    // first gives 41 bytes, which is not whole records. The second gives one record more than the
    // type holds.
    const struct {
        const char* what;
        TMemoryType block;
        QByteArray bytes;
        const char* cause;
    } refusals[] = {
        {"a PLU block of part records", mtPLU, QByteArray(pluLength + 1, '\0'), "whole records"},
        {"more PLUs than the type holds", mtPLU, QByteArray(pluLength * (pluCount + 1), '\xFF'),
         "does not fit"},
    };
    // Values that must survive every refused open.
    header()->setText(QStringLiteral("KEPT"));
    setPlus({{5, QStringLiteral("KEPT")}});
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        TMemories bad = memories;
        bad[r.block] = r.bytes;
        writeFile(file, BuildSDFile(bad));
        run("actFromSD");
        // The status line starts with the Open SD text and the error text, then gives the cause.
        EXPECT_TRUE(status().startsWith(OpenSD_STRING + QLatin1Char(' ') + ERROR_STRING));
        EXPECT_TRUE(status().contains(QLatin1String(r.cause))) << status().toStdString();
        EXPECT_EQ(progress->WorkStatus(), wsError);
        EXPECT_EQ(header()->text(), QStringLiteral("KEPT"));
        EXPECT_EQ(plus(), QStringList{QStringLiteral("5 KEPT")});
    }
}

// A block that fails while it is applied leaves every table exactly as it was, keys
// included, and the pages show it.
TEST_F(MainFilesTest, OpenFromAppliesAllBlocksOrNone) {
    useCards({QStringLiteral("card")});
    // The card file holds one PLU, so a wrongly applied file would be easy to see.
    setPlus({{3, GreekName}});
    run("actSaveToSD");
    ASSERT_FALSE(progress->isVisible()) << status().toStdString();
    setPlus({{5, QStringLiteral("KEPT")}, {6, QStringLiteral("ALSO")}});
    header()->setText(QStringLiteral("KEPT"));
    // Snapshots the PLU, department and group tables as stored, keys included.
    const auto gridTables = [] {
        return QList<QList<QList<Value>>>{dm->LoadTable(poPlu), dm->LoadTable(poDepart),
                                          dm->LoadTable(poGroup)};
    };
    const auto before = gridTables();
    // Only this one command runs with the failing group unpack. The flag is reset at once because
    // it is static.
    TGroupPageFailingUnpack::unpackFails = true;
    run("actFromSD");
    TGroupPageFailingUnpack::unpackFails = false;
    EXPECT_EQ(progress->WorkStatus(), wsError);
    // On an error the progress window stays shown, with the error state.
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(gridTables(), before);
    EXPECT_EQ(plus(), (QStringList{QStringLiteral("5 KEPT"), QStringLiteral("6 ALSO")}));
    // The PLU grid was reloaded too, not just the table: it shows the two kept rows.
    EXPECT_EQ(gridtest::DataSetOf(*window->Page(poPlu)).RecordCount(), 2);
    EXPECT_EQ(header()->text(), QStringLiteral("KEPT"));
}

TEST_F(MainFilesTest, SaveToAReadOnlyCardShowsTheCause) {
    const QStringList roots = useCards({QStringLiteral("card")});
    // The folder can be read and entered but not written, so the SD-card file cannot be created.
    QFile::setPermissions(roots[0], QFile::ReadOwner | QFile::ExeOwner);
    run("actSaveToSD");
    // Write permission is restored so the temporary folder can be removed afterwards.
    QFile::setPermissions(roots[0], QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(QFileInfo::exists(SDCardFileName(roots[0])));
    EXPECT_TRUE(status().startsWith(SaveSD_STRING + QLatin1Char(' ') + ERROR_STRING +
                                    QStringLiteral(",Cannot write")))
        << status().toStdString();
    EXPECT_TRUE(status().contains(QLatin1String("read-only")));
    EXPECT_EQ(progress->WorkStatus(), wsError);
}

// ---- export and import, the page shown ----

TEST_F(MainFilesTest, ExportThenImportThroughTheCommands) {
    setPlus({{1, GreekName}, {2, QStringLiteral("MILK")}});
    showPage(poPlu);
    const QStringList before = plus();
    // The default filter writes a workbook; a name keeps its own extension.
    for (const auto& [typed, written] :
         {std::pair{"plu.txt", "plu.txt"}, std::pair{"plu", "plu.xls"}}) {
        SCOPED_TRACE(typed);
        const QString workbook = path(QLatin1String(written));
        // Removed first, so the existence check proves this run wrote the file.
        QFile::remove(workbook);
        prompts.expectSaveFile(path(QLatin1String(typed)));
        run("actExport");
        ASSERT_TRUE(QFileInfo::exists(workbook));
        // The rows are replaced and the flag cleared, so the import's effect shows in both the
        // rows and the flag.
        setPlus({{9, QStringLiteral("X")}});
        window->Page(poPlu)->SetModified(false);
        prompts.expectOpenFile(workbook);
        run("actImport");
        EXPECT_EQ(plus(), before) << status().toStdString();
        // Imported rows are not in any data file, so the page is marked as changed.
        EXPECT_TRUE(window->Page(poPlu)->Modified());
    }
    // Cancelled dialogs do nothing. The imported rows are in no data file: the import asks
    // before it replaces them.
    prompts.expectSaveFile(QString());
    run("actExport");
    // The import asks first because the page is changed. The answer No lets it go on to the open
    // dialog, which is then cancelled.
    prompts.expectYesNoCancel(paNo);
    prompts.expectOpenFile(QString());
    run("actImport");
    EXPECT_EQ(plus(), before);
    EXPECT_EQ(prompts.pending(), 0);
}

TEST_F(MainFilesTest, RefreshShowsTheTableOfThePageShown) {
    setPlus({{1, QStringLiteral("A")}});
    showPage(poPlu);
    const TDataSet& grid = gridtest::DataSetOf(*window->Page(poPlu));
    const int rows = grid.RowCount();
    // Inserted behind the page's back, so only a refresh can show the new row.
    dm->Execute(
        QStringLiteral("INSERT INTO PLU (id, ccName, unitPrice, depIdx) "
                       "VALUES (2, 'B', 1, 1)"));
    run("actRefresh");
    EXPECT_EQ(grid.RowCount(), rows + 1);
    // Saving the refreshed grid keeps both rows.
    run("actSave");
    EXPECT_EQ(plus(), (QStringList{QStringLiteral("1 A"), QStringLiteral("2 B")}));
}

// ---- the changed-data flag of the parameter and logo pages ----

TEST_F(MainFilesTest, OperatorChangesMarkTheParameterAndLogoPages) {
    window->ClearModified();
    ASSERT_TRUE(parameter().RefreshData());  // filling the controls is no change
    EXPECT_FALSE(parameter().Modified());
    QTest::keyClicks(header(), QStringLiteral("A"));
    EXPECT_TRUE(parameter().Modified());

    EXPECT_FALSE(logo().Modified());
    // Toggling the print check box counts as a change.
    logo().chkPrint->click();
    EXPECT_TRUE(logo().Modified());
    // Cleared so the flag seen next comes from opening the bitmap.
    logo().SetModified(false);
    openLogo(16);
    EXPECT_TRUE(logo().Modified());
}

// ---- the connection settings ----

TEST_F(MainFilesTest, SettingRestartsDetectionOnlyAfterOk) {
    // Cancel is tried first, then OK, each after a device has been seen.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        // A seen device with a fiscal code, which enables the upload command.
        TECRProp seen;
        seen.FisCode = QStringLiteral("KLV1");
        window->EcrDetectDeviceChanged(seen);
        const QString pane = window->StatusText(TfrmMain::spConnect);
        // The dialog is switched to Ethernet with an address and port, then closed with OK or
        // Cancel.
        QTimer::singleShot(0, [ok] {
            auto* d = qobject_cast<TfrmConnSetting*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            d->rbEthernet->click();
            d->meIPAddress->setText(QStringLiteral("10.0.0.9"));
            d->cePort->setValue(6100);
            (ok ? d->btnOK : d->btnCancel)->click();
        });
        run("actSetting");
        if (ok) {
            // After OK the pane shows "address:port", the seen device is dropped, upload is
            // disabled and automatic detection is on again.
            EXPECT_EQ(window->StatusText(TfrmMain::spConnect), QStringLiteral("10.0.0.9:6100"));
            EXPECT_EQ(window->ECRProp().FisCode, QString());
            EXPECT_FALSE(window->Action(QStringLiteral("actUpLoad"))->isEnabled());
            EXPECT_TRUE(window->Detect()->AutoCheck());
        } else {
            EXPECT_EQ(window->StatusText(TfrmMain::spConnect), pane);
            EXPECT_EQ(window->ECRProp().FisCode, QStringLiteral("KLV1"));
            EXPECT_TRUE(window->Action(QStringLiteral("actUpLoad"))->isEnabled());
        }
    }
}

TEST_F(MainFilesTest, DataGroupOffersTheSDCardCommandsAfterOpenAllData) {
    // Collects the object names of the buttons in the data group that carry an action, in their
    // order.
    QStringList buttons;
    for (auto* button : window->Group(QStringLiteral("barData"))->Buttons())
        if (button->defaultAction()) buttons << button->defaultAction()->objectName();
    EXPECT_EQ(buttons,
              (QStringList{QStringLiteral("actSaveAllData"), QStringLiteral("actOpenAllData"),
                           QStringLiteral("actSaveToSD"), QStringLiteral("actFromSD")}));
}

}  // namespace
