/*
 * Picks the folder a file dialog starts in and remembers the one chosen, through the Folders
 * entries of gIniConfig. StartFolder falls back to the documents folder, then the home folder;
 * without gIniConfig nothing is read or stored.
 */
#include "FileFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "IniConfig.h"

namespace {

QString KeyOf(const QString& kind) {
    return kind.isEmpty() ? QStringLiteral("Files") : kind;
}

QString DocumentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

}  // namespace

QString StartFolder(const QString& kind) {
    const QString last = gIniConfig ? gIniConfig->Folder(KeyOf(kind)) : QString();
    // A folder since removed or unmounted (a memory stick) is no place to start.
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : DocumentsFolder();
}

void RememberFolder(const QString& kind, const QString& chosenFile) {
    if (!gIniConfig || chosenFile.isEmpty()) return;
    // Stores the chosen file's folder, not the file: "/a/b/c.txt" stores "/a/b".
    gIniConfig->SetFolder(KeyOf(kind), QFileInfo(chosenFile).absolutePath());
}
