// The main window's commands. Those without a body here are wired to their actions and
// buttons already; their work comes with the transfer commands. The data-file commands are
// in ufrmMainFiles.cpp.
#include "uFrmAbout.h"
#include "ufrmMain.h"

void TfrmMain::actDownLoadExecute() {}
void TfrmMain::actUpLoadExecute() {}

void TfrmMain::actAboutExecute() {
    TFrmAbout about(this);
    about.exec();
}

void TfrmMain::actCloseExecute() {
    close();
}
