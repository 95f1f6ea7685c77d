#pragma once

#include <QString>

#include "uUtils.h"

// The prompts of the running program: message boxes and file dialogs over the active window.
// The program's start makes one; it installs itself as the prompts in use for its lifetime.
class TQtPrompts : public IPrompts {
public:
    TQtPrompts();
    ~TQtPrompts() override;
    TQtPrompts(const TQtPrompts&) = delete;
    TQtPrompts& operator=(const TQtPrompts&) = delete;

    void showError(const QString& message) override;
    bool confirmYesNo(const QString& message) override;
    TPromptAnswer askYesNoCancel(const QString& message) override;
    void showWarning(const QString& message) override;
    void showInformation(const QString& message) override;
    QString openFileName(const TFileQuestion& question) override;
    QString saveFileName(const TFileQuestion& question) override;
    // The entry of the filter the operator had selected comes back with the file.
    TFileChoice openFile(const TFileQuestion& question) override;
    TFileChoice saveFile(const TFileQuestion& question) override;

private:
    IPrompts* m_previous;
};

// A filter of the form "Description|*.a;*.b|..." as a file dialog takes it:
// "Description (*.a *.b);;..." (a description that already ends in its patterns keeps them).
QString QtFileFilter(const QString& filter);
// The 1-based entry of the dialog filter (as QtFileFilter made it) that is selected; 0 when
// it is none of them.
int SelectedFilterIndex(const QString& dialogFilter, const QString& selected);
// Where a file dialog starts: the suggested file in its folder, or the folder alone.
QString StartPath(const TFileQuestion& question);
