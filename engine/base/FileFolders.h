#pragma once

#include <QString>

// Where the file dialogs of one kind of file start: the folder last used for that kind,
// remembered in the settings file (section "Folders", one key per kind) so that it holds
// across runs, else the user's documents folder (the home folder when there is none). A kind
// left empty shares one entry. Without settings nothing is remembered.
QString StartFolder(const QString& kind);
// Remembers the folder of the chosen file for its kind; a refused write of the settings is
// logged, never thrown.
void RememberFolder(const QString& kind, const QString& chosenFile);
