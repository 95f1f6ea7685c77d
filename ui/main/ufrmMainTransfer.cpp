// DownLoad and UpLoad: the checked tables of the tree, in tree order, between the PC and the
// register.
#include <atomic>

#include <QAction>
#include <QApplication>
#include <QThread>

#include "Connector.h"
#include "EcrDetect.h"
#include "IProgress.h"
#include "IniConfig.h"
#include "uDeviceTransfer.h"
#include "uLangStrings.h"
#include "uParameter.h"
#include "uUtils.h"
#include "ufrmMain.h"
#include "ufrmProgress.h"

// For the length of a transfer: the wait cursor, both transfer commands off, detection paused
// (no probe in flight from here on, and none starting), and the link's waits letting the
// window's events run, so that it paints and Cancel is seen while a block waits for a slow
// register. The link stays the transfer's alone: every other command is refused meanwhile.
// Undone in reverse however the transfer ends.
class TTransferSession {
public:
    TTransferSession(TEcrDetect* detect, QAction* downLoad, QAction* upLoad) : m_detect(detect) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        downLoad->setEnabled(false);
        upLoad->setEnabled(false);
        if (m_detect) m_detect->SetAutoCheck(false);
        m_conn = gConnector;
        if (!m_conn) return;
        m_saved = m_conn->OnUserCanceld();
        m_conn->SetOnUserCanceld([this] { return askCancel(); });
    }
    ~TTransferSession() {
        if (m_conn && gConnector == m_conn) m_conn->SetOnUserCanceld(std::move(m_saved));
        if (m_detect) m_detect->SetAutoCheck(true);
        QApplication::restoreOverrideCursor();
    }
    TTransferSession(const TTransferSession&) = delete;
    TTransferSession& operator=(const TTransferSession&) = delete;

    // While set, Cancel on the progress also ends a wait of the link (the probe's); the
    // transfer routines watch Cancel themselves and finish a block sent after it.
    void SetCancelEndsWait(bool value) { m_cancelEndsWait = value; }

private:
    // Asked by the link at every poll of a wait (about every 50 ms).
    qint32 askCancel() {
        IProgress* progress = GetProgress();
        if (QThread::currentThread() == qApp->thread()) progress->ProcessEvents();
        if (m_cancelEndsWait && progress->WorkStatus() == wsClose) return -1;
        return m_saved ? m_saved() : 0;
    }

    TEcrDetect* m_detect;
    TConnector* m_conn = nullptr;
    TCheckUserCancelCallBack m_saved;
    std::atomic<bool> m_cancelEndsWait{false};
};

void TfrmMain::actDownLoadExecute() {
    transferCheckedTables(tkDownLoad);
}

void TfrmMain::actUpLoadExecute() {
    transferCheckedTables(tkUpLoad);
}

void TfrmMain::transferCheckedTables(TTransferKind kind) {
    const QList<TNoteItem> items = CheckedNoteItems();
    const QString actionName =
        kind == tkDownLoad ? QStringLiteral("actDownLoad") : QStringLiteral("actUpLoad");
    if (!refuseNoTableTicked(items, actionName)) return;
    if (kind == tkDownLoad && !confirmReplacing(items)) return;
    m_cancelText.clear();
    TTransferEnd end = teStopped;
    {
        TTransferSession session(Detect(), Action(QStringLiteral("actDownLoad")),
                                 Action(QStringLiteral("actUpLoad")));
        end = transferSteps(kind, items, session);
    }
    // A later table failed: the tables sent before it went with their "?" all the same.
    if (end == teStopped && !m_sentAsNotices.isEmpty()) {
        GetProgressForm()->ShowDetails(m_sentAsNotices);
        m_sentAsNotices.clear();
    }
    if (kind == tkUpLoad && (end == teStopped || end == teCancelled)) reportUploadStop(items, end);
    if (end == teDone) showDoneSummary(actionName, items, kind == tkUpLoad);
    if (end == teMachineMismatch) {
        ShowInformation(machineMismatchText(m_probedMachineType));
        chooseMachineType(m_probedMachineType);
    } else if (end == teCancelled) {
        ShowInformation(m_cancelText);
    }
}

bool TfrmMain::refuseNoTableTicked(const QList<TNoteItem>& items, const QString& actionName) {
    for (const TNoteItem& item : items)
        if (item.Page != poNULL) return true;
    ShowInformation(FormatText(SNoTableTicked, {Value(Action(actionName)->text())}));
    return false;
}

void TfrmMain::reportUploadStop(const QList<TNoteItem>& items, TTransferEnd end) {
    const QString state = uploadStopState(FCurNoteItem);
    if (state.isEmpty()) return;
    QList<TNoteItem> sent;
    for (const TNoteItem& item : items) {
        if (item.Page == FCurNoteItem.Page) break;
        sent << item;
    }
    showUploadStopped(sent, state);
    if (end == teCancelled) {
        m_cancelText += QLatin1Char('\n') + state;
        return;
    }
    // The window keeps the error; the register's state goes above the texts sent with "?",
    // a part a line, so that the list shows it without scrolling.
    TfrmProgress* progress = GetProgressForm();
    progress->ShowDetails(state.split(QStringLiteral("; ")) + progress->Details());
}

TfrmMain::TTransferEnd TfrmMain::transferSteps(TTransferKind kind, const QList<TNoteItem>& items,
                                               TTransferSession& session) {
    m_sentAsNotices.clear();
    ClearLastTransferStop();  // a stop below is this command's
    TfrmProgress* progress = GetProgressForm();
    progress->SetProgKind(pkLoad);
    progress->InitData();
    progress->SetStatus(false, CONNECTION_ECR_STRING);
    progress->show();
    progress->ProcessEvents();

    if (kind == tkUpLoad)
        if (const TTransferEnd checked = checkBeforeUpLoad(items); checked != teDone)
            return checked;

    // The register as it answers now decides, not a detection report that may be stale.
    TECRProp prop;
    session.SetCancelEndsWait(true);
    const bool answered = ProbeDevice(prop);
    session.SetCancelEndsWait(false);
    if (progress->WorkStatus() == wsClose) {
        m_cancelText = CONNECTION_ECR_STRING + QLatin1Char(' ') + Cancel_String;
        return teCancelled;
    }
    if (!answered) {
        // The window keeps "Connect ECR Error:" with the cause.
        EcrDetectDeviceDisConnected();
        return teStopped;
    }
    EcrDetectDeviceChanged(prop);
    if (prop.MachineType != ConfiguredMachineType()) {
        m_probedMachineType = prop.MachineType;
        progress->hide();
        return teMachineMismatch;
    }

    for (const TNoteItem& item : items) {
        FCurNoteItem = item;
        ClearLastTransferStop();
        if (transferTable(kind, item)) continue;
        if (progress->WorkStatus() != wsClose) return teStopped;  // the window shows why
        m_cancelText = LastTransferStop();
        if (m_cancelText.isEmpty())  // Cancel before its blocks
            m_cancelText = FormatText(QStringLiteral("%s \"%s\" %s"),
                                      {Value(kind == tkDownLoad ? DOWNLOAD_STRING : UPLOAD_STRING),
                                       Value(item.Title), Value(Cancel_String)});
        return teCancelled;
    }
    endWithSentAsNotices(progress);
    return teDone;
}

bool TfrmMain::transferTable(TTransferKind kind, const TNoteItem& item) {
    TfrmBase* page = Page(item.Page);
    if (!page) return true;  // the root, or a page the program lacks
    const TPageHooks& hooks = m_hooks[item.Page];
    const bool parameter = IsParameterPage(item.Page);
    if (parameter) {
        if (!hooks.SetPageOption) return true;
        hooks.SetPageOption(*page, item.Page);
    }
    if (kind == tkDownLoad) {
        if (!page->DownLoadData()) return false;
        // The register's table replaced the page's; a parameter sub-table is only a part of
        // its page, whose other changes stay.
        if (!parameter) page->SetModified(false);
        return true;
    }
    if (IsGridPage(item.Page)) {
        if (hooks.CheckInputData && !hooks.CheckInputData(*page)) return false;
        if (!page->SaveData() || !page->UpLoadData()) return false;
        gatherSentAsNotices(*page);
        return true;
    }
    if (parameter) return page->SaveData() && page->UpLoadData();
    return page->UpLoadData();  // the logo goes as it is shown
}

// A refusal the register could tell only after the tables before it had gone would leave it
// half updated: the checks come first, and a refusal sends nothing.
TfrmMain::TTransferEnd TfrmMain::checkBeforeUpLoad(const QList<TNoteItem>& items) {
    for (const TNoteItem& item : items) {
        if (checkTableBeforeUpLoad(item)) continue;
        TfrmProgress* progress = GetProgressForm();
        const auto named = [&item](const QString& what) {
            return FormatText(QStringLiteral("%s \"%s\" %s"),
                              {Value(UPLOAD_STRING), Value(item.Title), Value(what)});
        };
        if (progress->WorkStatus() == wsClose) {
            m_cancelText = named(Cancel_String);
            return teCancelled;
        }
        // A refused save has said why in a message: the window names the table.
        if (progress->WorkStatus() != wsError) progress->SetStatus(true, named(ERROR_STRING));
        showRefused(item.Page);
        return teStopped;
    }
    return teDone;
}

bool TfrmMain::checkTableBeforeUpLoad(const TNoteItem& item) {
    TfrmBase* page = Page(item.Page);
    if (!page) return true;
    const TPageHooks& hooks = m_hooks[item.Page];
    if (IsParameterPage(item.Page)) {
        if (!hooks.SetPageOption) return true;
        hooks.SetPageOption(*page, item.Page);
        if (!page->SaveData()) return false;
    } else if (IsGridPage(item.Page)) {
        if (hooks.CheckInputData && !hooks.CheckInputData(*page)) return false;
        if (!page->SaveData()) return false;
    }
    return page->PackData() && page->CheckBefoeUpLoad();
}

bool TfrmMain::confirmReplacing(const QList<TNoteItem>& items) {
    QList<TPageOption> pages;
    for (const TNoteItem& item : items)
        if (const TPageOption page = MainPageOf(item.Page); page != poNULL && !pages.contains(page))
            pages << page;
    // The question names the tables whose changes would go, cells being typed included.
    if (!commitCellEditors(pages)) return false;
    QStringList titles;
    for (const TNoteItem& item : items)
        if (const TfrmBase* page = Page(item.Page); page && page->TableModified(item.Page))
            titles << item.Title;
    // The tables the download replaces hold no changes (others of the same page may).
    if (titles.isEmpty()) return true;
    return ConfirmReplaceData(
        pages, FormatText(QStringLiteral("The changes to %s are not saved in a data file. The "
                                         "download replaces them with the register's data.\n"
                                         "Save them to a data file first?"),
                          {Value(titles.join(QStringLiteral(", ")))}));
}

void TfrmMain::gatherSentAsNotices(const TfrmBase& page) {
    for (const QString& notice : page.LastPackNotices())
        m_sentAsNotices << page.Title() + QStringLiteral(", ") + notice;
}

void TfrmMain::endWithSentAsNotices(TfrmProgress* progress) {
    if (m_sentAsNotices.isEmpty()) {
        progress->hide();
        progress->ProcessEvents();
        return;
    }
    progress->SetStatus(false, QStringLiteral("Done. Characters the register cannot print were "
                                              "sent as \"?\":"));
    progress->ShowDetails(m_sentAsNotices);
    m_sentAsNotices.clear();
}
