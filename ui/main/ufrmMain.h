#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include "MainBusy.h"
#include "MainPages.h"
#include "ccsType.h"

class QAction;
class QLabel;
class QLineEdit;
class QMessageBox;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TEcrDetect;
class Tdm;
class TRibbon;
class TRibbonGroup;
class TTransferSession;
class TfrmProgress;
class TVetoSelectionModel;

// The main window: the ribbon with the commands, the navigation tree of the register's tables
// on the left, the selected table's page in the client area and the status panes
// (connection, configured machine type, detected register, open data file).
//
// Creating it sizes it to 80% of the screen, loads its captions, makes the six pages from the
// page table, starts the detection thread (checking off), opens the template of the configured
// machine type and refreshes the pages; an error on the way is shown and the window opens all
// the same. Showing it starts detection; closing it stops the thread, and destroying it waits
// for the thread's end before the pages go. Main thread only.
class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    // The status panes, left to right.
    enum TStatusPane { spConnect, spMachine, spFicalCode, spDataBase };
    static constexpr int StatusPaneCount = spDataBase + 1;
    static constexpr std::array<int, 3> StatusPaneWidths = {137, 128, 200};
    static constexpr int NoteTreeWidth = 225;
    static constexpr int NoteTreeIndent = 19;
    // The least the data-file pane and the tree keep when the window is at its smallest.
    static constexpr int MinDataPaneWidth = 160;
    static constexpr int MinSummaryPaneWidth = 160;
    static constexpr int MinTreeHeight = 200;

    using TMakeDetect = std::function<std::unique_ptr<TEcrDetect>()>;

    // pages: the page table (ProgramPages() in the program); makeDetect: the detection thread
    // (default: over the settings and the program's link).
    explicit TfrmMain(const TPageTable& pages = ProgramPages(), TMakeDetect makeDetect = {},
                      QWidget* parent = nullptr);
    ~TfrmMain() override;

    // ---- used by the commands ----
    // Hides every page in the client area, then shows the given one (none: nothing shown).
    void ShowPage(TfrmBase* page);
    // Refreshes the six pages; throws KelvorError "<Open All Data> <Error>" on the first
    // that fails.
    void RefreshAllPages();
    // Restores a whole-data file into the working copy and refreshes the pages; a part the
    // file does not carry (parameter block, logos) starts from its default. Throws
    // KelvorError; a failed restore leaves the working copy as it was.
    void OpenAllDataFile(const QString& AFileName);
    // Opens the template of the machine type and, once it is open, stores the type in the
    // settings (memory), shows it and rebuilds the tree with the PLU table selected. Throws
    // KelvorError; then the type, the data and the panes stay as they were. keepOpenCopy:
    // a working copy just restored from that very template is used as it is (at start,
    // where the data module has opened the default file, so the data is read once).
    void ApplyMachineType(TMachineType type, bool keepOpenCopy = false);
    void BuildNoteTree();
    // Checks and saves the edits of the page shown; false when the page refused.
    bool SaveCurrentPage();
    void SetStatusText(int pane, const QString& text);
    QString StatusText(int pane) const;
    // 0 connected (upload and download enabled), 1 disconnected.
    void SetConnectState(int state);
    // Shows the configured connection, marks it disconnected and restarts detection with the
    // current settings (also when the old link fails to close).
    void ApplyConnSetting();
    static QString GetMachineCaption(TMachineType AType);
    void LoadIni();
    void SaveIni();

    // ---- parts ----
    // The page that shows the option (poAllData or a sub-table: the parameter page); null for
    // none, or for a page the program lacks.
    TfrmBase* Page(TPageOption option) const {
        return MainPageOf(option) == poNULL ? nullptr : m_pages[option].get();
    }
    QAction* Action(const QString& name) const;
    QList<QAction*> Actions() const { return m_actions; }
    TRibbon* Ribbon() const { return dxRibbon; }
    TRibbonGroup* Group(const QString& name) const;
    QToolButton* PersonalizeButton() const { return btnPersonalize; }
    QTreeWidget* NoteTree() const { return m_noteTree; }
    QWidget* OwnerPanel() const { return m_ownerPanel; }
    QLineEdit* FocusSink() const { return edtForcus; }
    TEcrDetect* Detect() const { return m_detect.get(); }
    // The checked navigation entries (tables to send or fetch), in tree order.
    QList<TNoteItem> CheckedNoteItems() const;

    TPageOption CurPage() const { return FCurPage; }
    TNoteItem CurNoteItem() const { return FCurNoteItem; }
    TECRProp ECRProp() const { return FECRProp; }

    // Runs before the selection of the tree moves to node (which may be null): false keeps
    // the selection where it is.
    bool NoteTreeChanging(QTreeWidgetItem* node);
    void dxRibbonMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void EcrDetectDeviceChanged(const TECRProp& AEcrProp);
    void EcrDetectDeviceDisConnected();

public Q_SLOTS:
    // The ribbon's commands; each action's trigger runs its handler.
    void actImportExecute();
    void actExportExecute();
    void actRefreshExecute();
    void actSaveExecute();
    void actDownLoadExecute();
    void actUpLoadExecute();
    void actSaveAllDataExecute();
    void actOpenAllDataExecute();
    void actSaveToSDExecute();
    void actFromSDExecute();
    void actSetMachineExecute();
    void actSettingExecute();
    void actAboutExecute();
    void actCloseExecute();

public:
    // ---- data files, SD card, export and import (ufrmMainFiles.cpp) ----
    // Every page.
    static inline const QList<TPageOption> AllMainPages = {MainPages.begin(), MainPages.end()};
    // Whether one of the pages holds changes that are in no data file yet: changes stored in
    // the working copy, or a row being edited or typed into.
    bool AnyPageModified(const QList<TPageOption>& pages = AllMainPages) const;
    void ClearModified(const QList<TPageOption>& pages = AllMainPages);
    // Before the pages' data is replaced (or the window closes): an open cell editor gives
    // its value to its row first (a refused value stops here). When the pages then hold
    // unsaved changes the operator is asked (the question, or the general one when empty) to
    // save them first (Yes stores the rows being edited and runs Save All Data), to drop them
    // (No: rows being edited lose their changes) or to stop (Cancel). True when the data may
    // be replaced.
    bool ConfirmReplaceData(const QList<TPageOption>& pages = AllMainPages,
                            const QString& question = {});
    // Moves the focus to the hidden edit, so that an open cell editor gives up its value;
    // false when an editor of a page kept the focus.
    bool FocusHiddenEdit();
    // Save All Data: asks for the file (and before replacing one), writes it from the pages
    // and the working database, shows it as the open data file. False when it did not save.
    bool SaveAllData();
    // The removable drive to open the SD-card file from, or to write it to; sets the file in
    // gGlobal. False when there is none or the operator chose none.
    bool SelectCardForOpen();
    bool SelectCardForSave();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildActions();
    void buildRibbon();
    void buildClient();
    void buildStatusBar();
    void FormCreate(const TPageTable& pages, const TMakeDetect& makeDetect);
    void createPages(const TPageTable& pages);
    void createDetect(const TMakeDetect& makeDetect);
    // The smallest window in which the ribbon's buttons, the tree, every page and the status
    // panes fit without overlapping or being cut.
    void applyMinimumSize();
    void FormShow();
    void FormClose();
    void FormDestroy();
    void freePages();
    void showNoteItemPage(const TNoteItem& item);
    void setGridGroupsVisible(bool visible);
    QString templateFile(TMachineType type) const;
    int entryOf(const QTreeWidgetItem* node) const;
    // The program's data module; throws KelvorError when there is none.
    static Tdm& dataModule();

    // ---- busy state and transfers (MainBusy, ufrmMainCommands.cpp, ufrmMainTransfer.cpp) ----
public:
    // True while a command runs; another command or Close is then refused.
    bool Busy() const { return m_busy.Busy(); }

private:
    enum TTransferKind { tkDownLoad, tkUpLoad };
    // How a transfer of the checked tables ended.
    enum TTransferEnd { teDone, teStopped, teCancelled, teMachineMismatch };
    // Runs the action's handler as the one command running; errors it raises are shown.
    void runCommand(QAction* action, void (TfrmMain::*handler)());
    // Tells the operator that a command is running (a notice that does not wait).
    void refuseBusy();
    // After a command: the focus back on the first shown widget of the path (the widget that
    // had it, then those around it) when the command left it on the hidden field.
    void returnFocus(const QList<QPointer<QWidget>>& path);
    // The detection reports held during a command, then the transfer buttons as the last
    // report says.
    void applyHeldReports();
    void transferCheckedTables(TTransferKind kind);
    TTransferEnd transferSteps(TTransferKind kind, const QList<TNoteItem>& items,
                               TTransferSession& session);
    bool transferTable(TTransferKind kind, const TNoteItem& item);
    // Says that no table is ticked (false) instead of running the command for nothing.
    bool refuseNoTableTicked(const QList<TNoteItem>& items, const QString& actionName);
    // An upload stopped midway: the register's state of the table being sent, in the status
    // bar and with the reason (the Cancel message, or the progress window's list).
    void reportUploadStop(const QList<TNoteItem>& items, TTransferEnd end);
    // The machine-type dialog with the model preselected (none: the configured one).
    void chooseMachineType(std::optional<TMachineType> preselect);
    // Asks before a download replaces pages with changes; true to go on.
    bool confirmReplacing(const QList<TNoteItem>& items);
    // Every ticked table's own checks, those that need no register, before anything is sent:
    // teDone when all passed; teStopped after a refusal, shown on the progress window with
    // its page (showRefused); teCancelled after Cancel.
    TTransferEnd checkBeforeUpLoad(const QList<TNoteItem>& items);
    bool checkTableBeforeUpLoad(const TNoteItem& item);
    // Shows the table's page after one of its checks refused, the refused row or field
    // current.
    void showRefused(TPageOption table);
    // The pages' open cell editors committed (false: a value was refused, and shown).
    bool commitCellEditors(const QList<TPageOption>& pages);
    // The rows the pages are editing stored (false: a page refused, and said why) or dropped.
    bool storePendingEdits(const QList<TPageOption>& pages);
    void dropPendingEdits(const QList<TPageOption>& pages);

    TBusyState m_busy;
    QPointer<QMessageBox> m_busyNotice;
    // What the last detection report said: 0 answered, 1 not (SetConnectState).
    int m_connectState = 1;
    // The transfer's text after Cancel (which table, after which block).
    QString m_cancelText;
    // The texts the register could not show, gathered from the tables a command packed.
    QStringList m_sentAsNotices;
    void gatherSentAsNotices(const TfrmBase& page);
    // Ends a command that went well: the progress window goes, or stays with the texts sent
    // with "?" for the operator to read.
    void endWithSentAsNotices(TfrmProgress* progress);
    // ---- end of busy state and transfers ----

    // ---- what the operator is told (ufrmMainSummary.cpp) ----
public:
    // The summary of the last command that ended, as the status bar shows it.
    QString SummaryText() const;

private:
    void buildSummaryPane();
    // Shows "<command> done: <tables> (<time>)" in the status bar, with the file when given.
    void showDoneSummary(const QString& actionName, const QList<TNoteItem>& items, bool upload,
                         const QString& file = {});
    void showSummary(const QString& text);
    // Each table with its count of records (a grid table's named rows) or its title; an empty
    // grid table that an upload sent nothing of says the register keeps its own.
    QString tablesSummary(const QList<TNoteItem>& items, bool upload) const;
    // The navigation entries of these pages (a parameter page: every sub-table), in order.
    static QList<TNoteItem> noteItemsOf(const QList<TPageOption>& pages);
    // What an upload stopped midway left on the register: the table being sent and its blocks.
    QString uploadStopState(const TNoteItem& item) const;
    void showUploadStopped(const QList<TNoteItem>& sent, const QString& state);
    // The register's pane and the transfer buttons' tooltips as the last report says: the
    // register seen, or that none answers at the configured connection.
    void showRegisterState();
    // Appends why the action is off to its tooltip (empty: takes the last reason away).
    static void setOffReason(QAction* action, const QString& reason);
    QString connectionText() const;
    // The mismatch message with the configured model and the register's after it.
    static QString machineMismatchText(TMachineType reported);

    QLabel* m_summaryPane = nullptr;
    // Detection has reported that no register answers (since the last register seen).
    bool m_registerLost = false;
    // The model of the register that the last transfer's probe found not to match.
    TMachineType m_probedMachineType = mtMRX1;
    // ---- end of what the operator is told ----

    // ---- data files (ufrmMainFiles.cpp) ----
    // Packs the parameter page and has the data module write the whole-data file and bring
    // the working parameter and logo files in line with it; throws KelvorError with the
    // cause (a pack's is the page's LastError).
    void WriteAllData(const QString& AFileName);
    // The grid page shown (null for any other page), and the hooks of the page shown.
    TfrmBase* ShownGridPage() const;
    const TPageHooks& ShownPageHooks() const;
    // The export's or import's file and its type by the filter entry it matches.
    bool AskExchangeFile(bool save, TFileType& AFileType, QString& AFileName);
    QString SDFileName() const;
    // The page that packs and unpacks a block of the SD-card file: a grid page its table, the
    // parameter page the whole parameter block (Page null when the program lacks it).
    struct TSDBlockPage {
        TfrmBase* Page = nullptr;
        std::function<bool(TfrmBase&)> Pack;
        std::function<bool(TfrmBase&)> UnPack;
    };
    TSDBlockPage SDBlockPage(TMemoryType block) const;
    // Which page of the SD-card blocks the program lacks (empty: none).
    QString MissingSDBlockPage() const;
    // Unpacks the blocks into the pages in the data module's one transaction; on a failure
    // every table is as it was and the grid pages show it again. False on a failure (shown on
    // the progress window).
    bool ApplySDBlocks(const TMemories& blocks);

    TByMainPage<std::unique_ptr<TfrmBase>> m_pages;
    TByMainPage<TPageHooks> m_hooks;
    std::unique_ptr<TEcrDetect> m_detect;

    QList<QAction*> m_actions;
    TRibbon* dxRibbon = nullptr;
    QToolButton* btnPersonalize = nullptr;
    QTreeWidget* m_noteTree = nullptr;
    TVetoSelectionModel* m_treeSelection = nullptr;
    QWidget* m_ownerPanel = nullptr;
    QLineEdit* edtForcus = nullptr;
    std::array<QLabel*, StatusPaneCount> m_panes{};

    TPageOption FCurPage = poNULL;
    TNoteItem FCurNoteItem;
    TECRProp FECRProp;
    bool m_shown = false;
    bool m_closed = false;
    bool m_destroyed = false;
};

// The main window of the program.
extern TfrmMain* frmMain;
