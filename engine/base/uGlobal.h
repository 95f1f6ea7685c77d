#pragma once

#include <array>
#include <functional>

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "ccsType.h"

// Where the program keeps its files, and the owner of the service objects gLangIni,
// gIniConfig, gLogger and gEncode. Made once by the program's start; tests build their own.
class TGlobal {
public:
    using Clock = std::function<QDateTime()>;

    // appPath: the program's folder (default: the executable's); tempPath: the temporary
    // folder (default: QDir::tempPath()). Makes the working folder (mode 0700, never an
    // existing one) and the service objects in this order: language file, settings, log,
    // codec. Throws KelvorError when the working folder or the log folder cannot be made.
    explicit TGlobal(const QString& appPath = QString(), const QString& tempPath = QString(),
                     Clock clock = Clock());
    // Frees the settings (which writes them), the codec, the log and the language data, in
    // this order. Nothing on disk is deleted.
    ~TGlobal();
    TGlobal(const TGlobal&) = delete;
    TGlobal& operator=(const TGlobal&) = delete;

    // Folders end with '/'.
    QString AppPath() const { return m_appPath; }
    QString WinTempPath() const { return m_tempPath; }
    // The working folder of this run (ends with '/').
    QString WorkPath() const { return m_workPath; }
    // Config.ini and the log folder: beside the program when it is writable, otherwise under
    // the user's configuration and state folders.
    QString ConfigFile() const { return m_configFile; }
    QString LogPath() const { return m_logPath; }

    QString SDFile() const { return m_sdFile; }
    void SetSDFile(const QString& file) { m_sdFile = file; }

    TFileNames FileNames;

private:
    void makePaths(const QString& appPath, const QString& tempPath, const QDateTime& now);
    void makeServices();
    void freeServices();

    QString m_appPath;
    QString m_tempPath;
    QString m_workPath;
    QString m_configFile;
    QString m_logPath;
    QString m_sdFile;
};

extern TGlobal* gGlobal;

inline constexpr int NoteItemCount = 23;
// The navigation entries in tree order; the main window translates the titles in place.
extern std::array<TNoteItem, NoteItemCount> DefaultNoteItems;
// The translated copy the navigation tree is built from.
extern QList<TNoteItem> gNoteItems;
// The English entries, as DefaultNoteItems holds them before any translation.
std::array<TNoteItem, NoteItemCount> EnglishNoteItems();

// The title of the first entry for the page; empty when no entry has it (poAllData).
QString GetPageTitle(TPageOption page);

// Roots of the mounted removable drives. KELVOR_REMOVABLE_ROOTS (folders separated by ':')
// replaces the list; folders that do not exist are left out.
QStringList GetRemovableDrives();
// The part that decides: mounts as (root folder, device path), sysBlock the folder that
// holds one entry per block device (normally /sys/class/block).
QStringList RemovableRoots(const QList<QPair<QString, QString>>& mounts, const QString& sysBlock);

// The working folder name for a time: "yymmddhhmmsszzz".
QString WorkFolderName(const QDateTime& time);
// Makes base + name with mode 0700; when that exists, base + name + "_1", "_2"...
// Returns the folder made (with a trailing '/'), or throws KelvorError.
QString MakeWorkFolder(const QString& base, const QString& name);

// A save killed midway leaves its scratch folder in the working folder of its run, which no
// later run uses: each start removes the stale scratch (SafeFile.h) of the working folders
// of earlier runs in base. The folders and their working copies stay.
void SweepEarlierWorkFolders(const QString& base);

// The existing file whose path equals the given one without regard to the case of each
// component below the deepest folder that exists as given; the path unchanged when none.
// "…/Data/DB.Qendal" finds "…/Data/db.Qendal".
QString FindFileNoCase(const QString& path);
// The working files of a working folder; tavrinFile is the current data file.
TFileNames WorkingFileNames(const QString& workFolder, const QString& tavrinFile = QString());

// Where Config.ini and the log folder go: beside the program when its folder is writable,
// else under $XDG_CONFIG_HOME/kelvor-manager/ and $XDG_STATE_HOME/kelvor-manager/log/
// (or their usual places under the home folder); each ends with '/'.
QString ConfigFolderFor(const QString& appPath);
QString LogFolderFor(const QString& appPath);
