// The main window's commands. Those without a body here are wired to their actions and
// buttons already; their work comes with the transfer and data-file commands.
#include "uFrmAbout.h"
#include "ufrmMain.h"

void TfrmMain::actImportExecute() {}
void TfrmMain::actExportExecute() {}
void TfrmMain::actRefreshExecute() {}
void TfrmMain::actSaveExecute() {}
void TfrmMain::actDownLoadExecute() {}
void TfrmMain::actUpLoadExecute() {}
void TfrmMain::actSaveAllDataExecute() {}
void TfrmMain::actOpenAllDataExecute() {}
void TfrmMain::actSaveToSDExecute() {}
void TfrmMain::actFromSDExecute() {}
void TfrmMain::actSetMachineExecute() {}
void TfrmMain::actSettingExecute() {}

void TfrmMain::actAboutExecute() {
    TFrmAbout about(this);
    about.exec();
}

void TfrmMain::actCloseExecute() {
    close();
}
