/*
 * Implements the program's message boxes and file dialogs on Qt. Every box and dialog takes its
 * parent from dialogParent, which prefers a visible stays-on-top window over the active one. ask
 * runs a modal QMessageBox and turns a close without a button into the escape answer. File
 * questions pass through QtFileFilter and StartPath before the static QFileDialog functions run,
 * and the selected filter comes back as a 1-based index. Building a TQtPrompts installs it as the
 * prompts in use, and destroying it restores the previous ones.
 */
#include "QtPrompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "uLangStrings.h"

namespace {

// While a command runs, its progress window stays above the program's other windows. A box
// or file dialog opened then belongs to that window, so it comes up above it instead of
// hidden behind it.
QWidget* dialogParent() {
    // The first visible top-level window with the stays-on-top flag wins, in the order
    // topLevelWidgets gives. Without one the active window is used, which may be null and leaves
    // the box without a parent.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            return window;
    return QApplication::activeWindow();
}

bool parentStaysOnTop(const QWidget* parent) {
    return parent && parent->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

QMessageBox::StandardButton ask(QMessageBox::Icon icon, const QString& title,
                                const QString& message, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton escape) {
    QWidget* parent = dialogParent();
    QMessageBox box(icon, title, message, buttons, parent);
    // A box over a stays-on-top parent must stay on top itself, or the parent would cover it.
    if (parentStaysOnTop(parent)) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setEscapeButton(escape);
    box.exec();
    const auto clicked = box.standardButton(box.clickedButton());
    // Closing the box by Escape or the frame can leave no standard button clicked (NoButton), and
    // the escape button is answered instead; confirmYesNo closed that way answers No.
    return clicked == QMessageBox::NoButton ? escape : clicked;
}

}  // namespace

// The earlier prompts, possibly null, are read before SetPrompts replaces them, so the destructor
// can put them back.
TQtPrompts::TQtPrompts() : m_previous(Prompts()) {
    SetPrompts(this);
}

TQtPrompts::~TQtPrompts() {
    // The previous prompts are restored only while this object is still the one installed; a later
    // replacement is left in place.
    if (Prompts() == this) SetPrompts(m_previous);
}

void TQtPrompts::showError(const QString& message) {
    ask(QMessageBox::Critical, ERROR_STRING, message, QMessageBox::Ok, QMessageBox::Ok);
}

void TQtPrompts::showWarning(const QString& message) {
    ask(QMessageBox::Warning, QStringLiteral("Warning"), message, QMessageBox::Ok, QMessageBox::Ok);
}

void TQtPrompts::showInformation(const QString& message) {
    ask(QMessageBox::Information, QStringLiteral("Information"), message, QMessageBox::Ok,
        QMessageBox::Ok);
}

bool TQtPrompts::confirmYesNo(const QString& message) {
    return ask(QMessageBox::Question, QStringLiteral("Confirm"), message,
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

TPromptAnswer TQtPrompts::askYesNoCancel(const QString& message) {
    switch (ask(QMessageBox::Question, QStringLiteral("Confirm"), message,
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel)) {
        case QMessageBox::Yes:
            return paYes;
        case QMessageBox::No:
            return paNo;
        // Cancel and any other result, such as the escape default, become paCancel.
        default:
            return paCancel;
    }
}

QString TQtPrompts::openFileName(const TFileQuestion& question) {
    return openFile(question).FileName;
}

QString TQtPrompts::saveFileName(const TFileQuestion& question) {
    return saveFile(question).FileName;
}

namespace {

using TFileDialog = QString (*)(QWidget*, const QString&, const QString&, const QString&,
                                QString*, QFileDialog::Options);

// Runs the dialog and gives the file with the filter entry selected when it closed.
TFileChoice askFile(TFileDialog dialog, const TFileQuestion& question,
                    QFileDialog::Options options) {
    const QString filter = QtFileFilter(question.Filter);
    QString selected;
    const QString name =
        dialog(dialogParent(), question.Title, StartPath(question), filter, &selected, options);
    // selected receives the filter text the dialog ended on, and it is turned into the index of
    // that entry.
    return {name, SelectedFilterIndex(filter, selected)};
}

}  // namespace

TFileChoice TQtPrompts::openFile(const TFileQuestion& question) {
    return askFile(&QFileDialog::getOpenFileName, question, {});
}

TFileChoice TQtPrompts::saveFile(const TFileQuestion& question) {
    // With DialogConfirmsOverwrite false the dialog asks nothing about an existing file, and that
    // question is left to the caller.
    return askFile(&QFileDialog::getSaveFileName, question,
                   question.DialogConfirmsOverwrite ? QFileDialog::Options()
                                                    : QFileDialog::DontConfirmOverwrite);
}

int SelectedFilterIndex(const QString& dialogFilter, const QString& selected) {
    if (selected.isEmpty()) return 0;
    // indexOf gives -1 for a text that is none of the entries, so the result is then 0. For "A
    // (*.a);;B (*.b)" with "B (*.b)" selected, it is 1 + 1 = 2.
    return int(dialogFilter.split(QStringLiteral(";;")).indexOf(selected)) + 1;
}

QString QtFileFilter(const QString& filter) {
    QStringList entries;
    for (const TFileFilterEntry& entry : ParseFileFilter(filter)) {
        const QString patterns = entry.Patterns.join(QLatin1Char(' '));
        const QString tail = QLatin1Char('(') + patterns + QLatin1Char(')');
        // Patterns *.txt and *.log give the tail "(*.txt *.log)". "Text files" becomes "Text files
        // (*.txt *.log)", "Text (*.txt *.log)" stays as it is, and an empty description gives the
        // tail alone.
        if (entry.Description.endsWith(tail))
            entries.append(entry.Description);
        else if (entry.Description.isEmpty())
            entries.append(tail);
        else
            entries.append(entry.Description + QLatin1Char(' ') + tail);
    }
    // Entries are joined by ";;", the separator QFileDialog takes between filters.
    return entries.join(QStringLiteral(";;"));
}

QString StartPath(const TFileQuestion& question) {
    // Without a suggested file the dialog starts in the folder, which may itself be empty.
    if (question.FileName.isEmpty()) return question.Folder;
    // An absolute name ignores the folder. A relative one is joined to it, so folder "/data" and
    // "a.txt" give "/data/a.txt".
    if (QFileInfo(question.FileName).isAbsolute() || question.Folder.isEmpty())
        return question.FileName;
    return QDir(question.Folder).filePath(question.FileName);
}
