#include "SafeFile.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "KelvorError.h"
#include "uUtils.h"

namespace {

// Devices and pipes report no size: they are read in steps of at least this.
constexpr qint64 ReadStep = 64 * 1024;
// Room for ".", TempFileMark and six characters within a file name of 255 bytes.
constexpr qsizetype MaxTempBaseBytes = 200;

QByteArray encoded(const QString& fileName) {
    return QFile::encodeName(fileName);
}

// Closes a descriptor when it goes out of scope.
class FdGuard {
public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    // Closes now; 0 or the errno of a failed close (a delayed write error shows here).
    int close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

// 0 when every byte was written, else the errno of the write that failed.
int writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        data += n;
        left -= n;
    }
    return 0;
}

QString randomTag() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString tag;
    for (int i = 0; i < 6; ++i)
        tag += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
    return tag;
}

// A new hidden file beside the target, ".<name>.kelvor-tmp-XXXXXX", created with mode 0666
// so that the umask decides who may read it, as for any other file the program writes.
// The descriptor, or -1 with errno set.
int createTempBeside(const QFileInfo& target, QByteArray& tempName) {
    QString base = target.fileName();
    while (encoded(base).size() > MaxTempBaseBytes) base.chop(1);
    const QString prefix =
        target.absolutePath() + QStringLiteral("/.") + base + QLatin1String(TempFileMark);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = encoded(prefix + randomTag());
        const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The old file's mode and owner go to the new one. A file system without them (an SD card's
// FAT) refuses, and a user who is not root cannot give a file away: the new file is then
// as the system makes it.
void keepModeAndOwner(int fd, const struct stat& old) {
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
        (void)::fchown(fd, old.st_uid, old.st_gid);
    (void)::fchmod(fd, old.st_mode & 07777);
}

// Makes sure the rename itself reaches the disk.
void syncFolder(const QString& folder) {
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A symbolic link is saved through: the file it points to is replaced, the link stays.
QString savedPath(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.isSymLink()) return fileName;
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? fileName : target;
}

// Writes bytes to fd and syncs it; 0 or the errno of the step that failed.
int writeAndSync(int fd, const QByteArray& bytes) {
    if (const int error = writeAll(fd, bytes)) return error;
    return ::fsync(fd) == 0 ? 0 : errno;
}

bool isScratchName(const QString& name, bool folder) {
    static const QRegularExpression file(
        QStringLiteral("^\\..+%1[A-Za-z0-9]{6}$")
            .arg(QRegularExpression::escape(QLatin1String(TempFileMark))));
    static const QRegularExpression dir(
        QStringLiteral("^(%1|%2)[A-Za-z0-9]{6}$")
            .arg(QRegularExpression::escape(QLatin1String(SnapshotFolderPrefix)),
                 QRegularExpression::escape(QLatin1String(RestoreFolderPrefix))));
    return (folder ? dir : file).match(name).hasMatch();
}

bool failRead(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

// Reads fd to its end into a buffer sized by the file (a regular file's size plus one byte,
// which shows a file that grew), growing only while more bytes come, never past limit.
// 0 or the errno of the read that failed.
int readToEnd(int fd, qint64 sizeHint, qint64 limit, QByteArray& read) {
    read.resize(qsizetype(qMin(limit, sizeHint + 1)));
    qint64 done = 0;
    for (;;) {
        if (done == read.size()) {
            if (done >= limit) break;
            read.resize(qsizetype(qMin(limit, done + qMax(done, ReadStep))));
        }
        const ssize_t n = ::read(fd, read.data() + done, size_t(read.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        done += n;
    }
    read.truncate(qsizetype(done));
    return 0;
}

}  // namespace

bool IsReadOnlyFile(const QString& fileName) {
    const QByteArray name = encoded(fileName);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) return false;  // nothing there yet
    // access() alone lets root write anything: the owner's write bit is the file's own word.
    return !(st.st_mode & S_IWUSR) ||
           ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0;
}

bool SaveFileSafely(const QString& fileName, const QByteArray& bytes, QString* error,
                    QString* cause) {
    auto fail = [&](const char* action, const QString& reason) {
        if (error)
            *error = QStringLiteral("%1 %2: %3").arg(QLatin1String(action), fileName, reason);
        if (cause) *cause = reason;
        return false;
    };
    const QString target = savedPath(fileName);
    if (IsReadOnlyFile(target))
        return fail("Cannot write", QStringLiteral("the file is read-only"));
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    RemoveStaleScratch(folder);

    struct stat old {};
    const bool replacing = ::stat(encoded(target).constData(), &old) == 0;
    QByteArray tempName;
    const int fd = createTempBeside(info, tempName);
    if (fd < 0) return fail("Cannot write", SystemErrorText(errno));
    FdGuard guard(fd);
    if (replacing) keepModeAndOwner(fd, old);
    int failure = writeAndSync(fd, bytes);
    const int closeFailure = guard.close();
    if (!failure) failure = closeFailure;
    if (!failure && ::rename(tempName.constData(), encoded(target).constData()) != 0) {
        const int renameFailure = errno;
        ::unlink(tempName.constData());
        return fail("Cannot replace", SystemErrorText(renameFailure));
    }
    if (failure) {
        ::unlink(tempName.constData());
        return fail("Cannot write", SystemErrorText(failure));
    }
    syncFolder(folder);
    return true;
}

bool WriteNewFile(const QString& fileName, const QByteArray& bytes, QString* cause) {
    const QByteArray name = encoded(fileName);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    int failure = fd < 0 ? errno : 0;
    if (fd >= 0) {
        FdGuard guard(fd);
        failure = writeAll(fd, bytes);
        const int closeFailure = guard.close();
        if (!failure) failure = closeFailure;
        if (failure) ::unlink(name.constData());
    }
    if (failure && cause) *cause = SystemErrorText(failure);
    return failure == 0;
}

void RemoveStaleScratch(const QString& folder) {
    const QDateTime staleBefore = QDateTime::currentDateTimeUtc().addSecs(-StaleScratchSeconds);
    const QDir dir(folder);
    const QStringList patterns = {QStringLiteral(".*") + QLatin1String(TempFileMark) + u'*',
                                  QLatin1String(SnapshotFolderPrefix) + u'*',
                                  QLatin1String(RestoreFolderPrefix) + u'*'};
    const auto entries = dir.entryInfoList(
        patterns, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo& entry : entries) {
        const bool isFolder = entry.isDir();
        if (entry.isSymLink() || !isScratchName(entry.fileName(), isFolder) ||
            entry.ownerId() != ::geteuid() || entry.lastModified() >= staleBefore)
            continue;
        if (isFolder)
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

bool ReadWholeFile(const QString& fileName, qint64 maxSize, QByteArray& bytes, QString* error) {
    const int fd = ::open(encoded(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failRead(error,
                        QStringLiteral("Cannot open %1: %2").arg(fileName, SystemErrorText(errno)));
    FdGuard guard(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return failRead(error,
                        QStringLiteral("Cannot read %1: %2").arg(fileName, SystemErrorText(errno)));
    const QString tooLarge =
        QStringLiteral("%1 is too large (over %2 bytes) to be read").arg(fileName).arg(maxSize);
    const bool sized = S_ISREG(st.st_mode) && st.st_size > 0;
    if (sized && st.st_size > maxSize) return failRead(error, tooLarge);
    QByteArray read;
    int failure = 0;
    try {
        failure = readToEnd(fd, sized ? st.st_size : qMin(maxSize, ReadStep), maxSize + 1, read);
    } catch (const std::bad_alloc&) {
        return failRead(error, OutOfMemoryText(QStringLiteral("read ") + fileName));
    }
    if (failure)
        return failRead(
            error, QStringLiteral("Cannot read %1: %2").arg(fileName, SystemErrorText(failure)));
    if (read.size() > maxSize) return failRead(error, tooLarge);
    bytes = std::move(read);
    return true;
}
