#pragma once

#include <QByteArray>
#include <QString>

// How the program reads and writes whole files.
//
// Every file it writes (settings, data files, SD-card files, workbooks) is saved by
// SaveFileSafely: the bytes go to a new temporary file in the target's folder, named
// ".<name>.kelvor-tmp-XXXXXX"; every write is checked, the file is synced to disk and then
// renamed over the target in one step, so the target is at every moment either the old file
// or the new one. A replaced file keeps its mode (and owner, where the system allows); a new
// file follows the umask. A read-only target is refused, also for a user the permissions
// would not stop (root). On any failure the temporary file is removed, the target is left
// byte for byte as it was, and the error names the target (never the temporary file) and
// the system's reason, such as "No space left on device".
//
// A save killed midway leaves its temporary file behind. Each save removes the program's own
// leftovers in the folder it saves into: entries named as the program names its scratch
// files and folders, owned by this user, untouched for StaleScratchSeconds. Nothing else in
// the folder is ever touched.

// Name pieces of the program's scratch files and folders.
inline constexpr char TempFileMark[] = ".kelvor-tmp-";               // ".<name>.kelvor-tmp-XXXXXX"
inline constexpr char SnapshotFolderPrefix[] = ".kelvor-snapshot-";  // + "XXXXXX"
inline constexpr char RestoreFolderPrefix[] = ".kelvor-restore-";    // + "XXXXXX"
// Scratch entries untouched for this long belong to a save that was killed.
inline constexpr qint64 StaleScratchSeconds = 10 * 60;

// Replaces (or creates) fileName with bytes as described above. False on failure, with
// "Cannot write <file>: <reason>" (or "Cannot replace ...") in *error and the reason alone in
// *cause.
bool SaveFileSafely(const QString& fileName, const QByteArray& bytes, QString* error,
                    QString* cause = nullptr);
// True when the file exists and must not be replaced: its owner's write permission is off,
// or this user may not write it.
bool IsReadOnlyFile(const QString& fileName);
// Creates fileName (never an existing one) with bytes, every write checked, without syncing:
// for scratch files in a private folder. On failure the file is removed and *cause holds the
// system's reason.
bool WriteNewFile(const QString& fileName, const QByteArray& bytes, QString* cause);
// Removes the program's own stale scratch files and folders directly in folder (see above).
void RemoveStaleScratch(const QString& folder);

// Reads a whole file of at most maxSize bytes. Memory follows the file's size, never the cap;
// a device or pipe that reports no size is read in growing steps up to one byte past the
// cap. False with a text naming the file and the reason (also when memory runs out); bytes
// change only on success.
bool ReadWholeFile(const QString& fileName, qint64 maxSize, QByteArray& bytes, QString* error);
