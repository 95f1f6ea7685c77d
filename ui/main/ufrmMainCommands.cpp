// The one busy state every command of the main window runs in, and About and Close.
// DownLoad and UpLoad are in ufrmMainTransfer.cpp, the data-file commands in
// ufrmMainFiles.cpp.
#include <exception>

#include <QAction>
#include <QMessageBox>

#include "KelvorError.h"
#include "uFrmAbout.h"
#include "ufrmMain.h"
#include "uUtils.h"

void TfrmMain::runCommand(QAction* action, void (TfrmMain::*handler)()) {
    if (m_busy.Busy()) {
        refuseBusy();
        return;
    }
    {
        TBusy busy(m_busy, action->objectName(), action->text(), centralWidget());
        try {
            (this->*handler)();
        } catch (...) {
            // The command stops; its error is shown before the next command may start.
            ShowError(ErrorText(std::current_exception()));
        }
    }
    applyHeldReports();
}

void TfrmMain::refuseBusy() {
    if (!m_busyNotice) {
        // Not modal: a transfer waiting for the register goes on while the notice shows.
        m_busyNotice = new QMessageBox(QMessageBox::Information, windowTitle(), QString(),
                                       QMessageBox::Ok, this);
        m_busyNotice->setObjectName(QStringLiteral("msgBusy"));
        m_busyNotice->setWindowModality(Qt::NonModal);
    }
    m_busyNotice->setText(m_busy.RefusalText());
    m_busyNotice->show();
    m_busyNotice->raise();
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
