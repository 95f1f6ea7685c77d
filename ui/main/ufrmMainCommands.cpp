// The one busy state every command of the main window runs in, and About and Close.
// DownLoad and UpLoad are in ufrmMainTransfer.cpp, the data-file commands in
// ufrmMainFiles.cpp.
#include <algorithm>
#include <exception>

#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>

#include "KelvorError.h"
#include "uFrmAbout.h"
#include "ufrmMain.h"
#include "ufrmProgress.h"
#include "uUtils.h"

namespace {

// The widget with the focus and the widgets around it, nearest first.
QList<QPointer<QWidget>> FocusPath(const QWidget* window) {
    QList<QPointer<QWidget>> path;
    for (QWidget* at = window->focusWidget(); at && at != window; at = at->parentWidget())
        path << at;
    return path;
}

}  // namespace

void TfrmMain::returnFocus(const QList<QPointer<QWidget>>& path) {
    // A command that read the pages leaves the focus on the hidden field, where the keyboard
    // would be lost: it goes back where it was (a cell editor that closed: its grid).
    if (focusWidget() != static_cast<QWidget*>(edtForcus)) return;
    for (const QPointer<QWidget>& at : path)
        if (at && at->isVisible() && at->isEnabled() && at->focusPolicy() != Qt::NoFocus) {
            at->setFocus(Qt::OtherFocusReason);
            return;
        }
}

void TfrmMain::runCommand(QAction* action, void (TfrmMain::*handler)()) {
    if (m_busy.Busy()) {
        refuseBusy();
        return;
    }
    const QList<QPointer<QWidget>> focus = FocusPath(this);
    {
        TBusy busy(m_busy, action->objectName(), action->text(), centralWidget());
        try {
            (this->*handler)();
        } catch (...) {
            // The command stops; its error is shown before the next command may start.
            ShowError(ErrorText(std::current_exception()));
        }
    }
    // What the notice said is over, and so is the work the progress window showed.
    if (m_busyNotice) m_busyNotice->hide();
    GetProgressForm()->WorkDone();
    applyHeldReports();
    returnFocus(focus);
}

void TfrmMain::refuseBusy() {
    if (!m_busyNotice) {
        // Not modal: a transfer waiting for the register goes on while the notice shows.
        m_busyNotice = new QMessageBox(QMessageBox::Information, windowTitle(), QString(),
                                       QMessageBox::Ok, this);
        m_busyNotice->setObjectName(QStringLiteral("msgBusy"));
        m_busyNotice->setWindowModality(Qt::NonModal);
        // Above the progress window, which stays on top itself.
        m_busyNotice->setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    m_busyNotice->setText(m_busy.RefusalText());
    m_busyNotice->adjustSize();
    // Where the operator looks: just above the progress window while it shows, so that
    // neither covers the other; else over this window.
    const TfrmProgress* progress = GetProgressForm();
    const QRect anchor = progress->isVisible() ? progress->frameGeometry() : frameGeometry();
    QPoint at(anchor.center().x() - m_busyNotice->width() / 2,
              progress->isVisible() ? anchor.top() - m_busyNotice->frameGeometry().height() - 8
                                    : anchor.center().y() - m_busyNotice->height() / 2);
    at.setY(std::max(at.y(), 0));
    m_busyNotice->move(at);
    m_busyNotice->show();
    m_busyNotice->raise();
    m_busyNotice->activateWindow();
}

void TfrmMain::applyHeldReports() {
    const TBusyState::THeldReports held = m_busy.TakeHeld();
    if (held.LastChanged) EcrDetectDeviceChanged(*held.LastChanged);
    if (held.Connected && !*held.Connected) EcrDetectDeviceDisConnected();
    SetConnectState(m_connectState);
}

void TfrmMain::actAboutExecute() {
    TFrmAbout about(this);
    about.exec();
}

void TfrmMain::actCloseExecute() {
    close();
}
