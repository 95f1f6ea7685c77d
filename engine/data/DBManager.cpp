#include "DBManager.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "KelvorError.h"
#include "Logger.h"
#include "SqliteDb.h"
#include "Schema.h"

namespace {

void appendBE32(QByteArray& out, quint32 value) {
    out.append(char(value >> 24));
    out.append(char(value >> 16));
    out.append(char(value >> 8));
    out.append(char(value));
}

quint32 readBE32(const QByteArray& bytes, qint64 pos) {
    quint32 value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | quint8(bytes.at(pos + i));
    return value;
}

void appendChunk(QByteArray& out, char tag, const QByteArray& data) {
    out.append(WholeDataMark);
    out.append(tag);
    appendBE32(out, quint32(data.size()));
    out.append(data);
}

QString chunkName(char tag) {
    if (tag == ParameterChunkTag) return QStringLiteral("parameter");
    return QStringLiteral("logo %1").arg(int(tag - LogoChunkTags[0]) + 1);
}

// Takes the chunk with this tag at pos when the file has one there; a chunk whose length
// runs past the end of the file is damage, not a short read.
bool takeChunk(const QByteArray& bytes, qint64& pos, char tag, std::optional<QByteArray>& chunk,
               QString* error) {
    const qint64 left = bytes.size() - pos;
    if (left < 2 || bytes.at(pos) != WholeDataMark || bytes.at(pos + 1) != tag) return true;
    if (left < ChunkHeaderLength) {
        if (error)
            *error = QStringLiteral("The data file is damaged: the %1 chunk header is cut short")
                         .arg(chunkName(tag));
        return false;
    }
    const quint32 length = readBE32(bytes, pos + 2);
    if (length > quint64(left - ChunkHeaderLength)) {
        if (error)
            *error = QStringLiteral(
                         "The data file is damaged: the %1 chunk needs %2 bytes, only %3 remain")
                         .arg(chunkName(tag))
                         .arg(length)
                         .arg(left - ChunkHeaderLength);
        return false;
    }
    chunk = bytes.mid(pos + ChunkHeaderLength, length);
    pos += ChunkHeaderLength + length;
    return true;
}

QString systemError(const QString& what, const QString& fileName) {
    return QStringLiteral("%1 %2: %3").arg(what, fileName, QString::fromLocal8Bit(strerror(errno)));
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

// A new hidden file beside the target, created with mode 0666 so that the user's umask
// decides who may read it, as for any other file the program writes.
int createFileBeside(const QFileInfo& target, QByteArray& name) {
    const QString base = target.absolutePath() + QStringLiteral("/.") + target.fileName();
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = QFile::encodeName(base +
                                 QStringLiteral(".%1").arg(QRandomGenerator::global()->generate(),
                                                           8, 16, QLatin1Char('0')));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Makes sure the rename itself reaches the disk.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// What the database part of a whole-data file must be before it is staged.
void checkDataBasePart(const QByteArray& db) {
    if (db.isEmpty()) throw KelvorError(QStringLiteral("The data file holds no database"));
    const QByteArray head = db.left(64);
    if (head.contains("Standard Jet DB") || head.contains("Standard ACE DB"))
        throw KelvorError(
            QStringLiteral("The data file holds an MS Access database from the Windows program; "
                           "Windows data files cannot be opened here"));
    if (!HasSqliteHeader(db))
        throw KelvorError(QStringLiteral("The data file's database part is not a database"));
}

// No fsync: the working folder is scratch space of one run, never read after a crash.
void writeStagedFile(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw KelvorError(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
}

// Moves the staged files over the working files; undo() puts the old ones back. Each working
// file is replaced by one rename, so it is at every moment either the old file or the new one;
// the old one stays linked in the staging folder's "old" folder until the swap is done.
class TWorkingSwap {
public:
    TWorkingSwap(const QString& oldFolder, const TDbManager::SwapStepHook& hook)
        : m_oldFolder(oldFolder), m_hook(hook) {}

    // target := staged (staged empty: the target is only removed, as a file without the
    // chunk carries no such working file).
    void move(const QString& target, const QString& staged) {
        const bool exists = QFileInfo::exists(target);
        if (!exists && staged.isEmpty()) return;
        if (m_hook) m_hook(int(m_steps.size()));
        QString kept;
        if (exists) {
            kept = m_oldFolder + QStringLiteral("/%1").arg(m_steps.size());
            keepOld(target, kept);
        }
        m_steps.push_back({target, kept});
        if (staged.isEmpty())
            remove(target);
        else
            rename(staged, target);
    }

    void undo() {
        for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it) {
            const bool back = it->kept.isEmpty()
                                  ? !QFileInfo::exists(it->target) || QFile::remove(it->target)
                                  : renamed(it->kept, it->target);
            if (!back) WriteLog(QStringLiteral("Cannot put back ") + it->target);
        }
        m_steps.clear();
    }

private:
    struct Step {
        QString target;
        QString kept;  // empty: there was no such working file
    };

    static bool renamed(const QString& from, const QString& to) {
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) ==
               0;
    }
    static void rename(const QString& from, const QString& to) {
        if (!renamed(from, to))
            throw KelvorError(systemError(QStringLiteral("Cannot replace"), to));
    }
    static void remove(const QString& target) {
        if (::unlink(QFile::encodeName(target).constData()) != 0 && errno != ENOENT)
            throw KelvorError(systemError(QStringLiteral("Cannot remove"), target));
    }
    // A hard link keeps the working file in place; a file system without links moves it.
    static void keepOld(const QString& target, const QString& kept) {
        if (::link(QFile::encodeName(target).constData(), QFile::encodeName(kept).constData()) != 0)
            rename(target, kept);
    }

    QString m_oldFolder;
    const TDbManager::SwapStepHook& m_hook;
    std::vector<Step> m_steps;
};

// Reads and checks a whole-data file before anything of the working copy changes.
TWholeData readDataFile(const QString& fileName) {
    QByteArray bytes;
    QString error;
    if (!ReadWholeFile(fileName, MaxDataFileSize, bytes, &error)) throw KelvorError(error);
    TWholeData data;
    if (!ParseWholeData(bytes, data, &error)) throw KelvorError(error);
    checkDataBasePart(data.DataBase);
    return data;
}

// Writes each working file the data file carries into the staging folder; the pairs are
// (working file, staged file), a staged name left empty for a chunk the file lacks.
TStagedFiles stageFiles(const TWholeData& data, const TFileNames& files,
                        const QTemporaryDir& staging) {
    const std::array<const std::optional<QByteArray>*, 5> chunks = {
        &data.Parameter, &data.Logos[0], &data.Logos[1], &data.Logos[2], &data.Logos[3]};
    TStagedFiles staged = {{{files.ParameterFile, {}},
                            {files.LogoFile, {}},
                            {files.LogoFile1, {}},
                            {files.LogoFile2, {}},
                            {files.LogoFile3, {}},
                            {files.DataBaseFile, {}}}};
    for (size_t i = 0; i < staged.size(); ++i) {
        const bool isDataBase = i == chunks.size();
        if (!isDataBase && !chunks[i]->has_value()) continue;
        staged[i].second = staging.filePath(QString::number(i));
        writeStagedFile(staged[i].second, isDataBase ? data.DataBase : **chunks[i]);
    }
    return staged;
}

TSDLayout sdLayoutOf(const SqliteDb& db) {
    TDbConfig config;
    ReadDbConfig(db, config);
    TSDLayout layout;
    layout.PLULength = config.PLULen();
    layout.DepLength = config.DepLen();
    layout.GroupLength = config.GroupLen();
    layout.ParameterLength = ParameterBlockLength;
    return layout;
}

}  // namespace

// A read-only file stays as it is, even for a user the permissions would not stop (root).
static bool isReadOnly(const QString& fileName, QString* error) {
    if (!QFileInfo::exists(fileName) || (QFile::permissions(fileName) & QFileDevice::WriteOwner))
        return false;
    if (error) *error = QStringLiteral("%1 is read-only").arg(fileName);
    return true;
}

// ---- formats ----

QByteArray BuildWholeData(const QByteArray& parameter, const std::array<QByteArray, 4>& logos,
                          const QByteArray& dataBase) {
    QByteArray out;
    qint64 size = 5 * ChunkHeaderLength + parameter.size() + dataBase.size();
    for (const QByteArray& logo : logos) size += logo.size();
    out.reserve(size);
    appendChunk(out, ParameterChunkTag, parameter);
    for (size_t i = 0; i < logos.size(); ++i) appendChunk(out, LogoChunkTags[i], logos[i]);
    out.append(dataBase);
    return out;
}

bool ParseWholeData(const QByteArray& bytes, TWholeData& data, QString* error) {
    TWholeData parsed;
    qint64 pos = 0;
    if (!takeChunk(bytes, pos, ParameterChunkTag, parsed.Parameter, error)) return false;
    for (size_t i = 0; i < LogoChunkTags.size(); ++i)
        if (!takeChunk(bytes, pos, LogoChunkTags[i], parsed.Logos[i], error)) return false;
    parsed.DataBase = bytes.mid(pos);
    data = std::move(parsed);
    return true;
}

QByteArray BuildSDFile(const TMemories& memories) {
    QByteArray out;
    quint32 offset = SDHeaderLength;
    appendBE32(out, offset);
    for (const QByteArray& block : memories) {
        offset += quint32(block.size());
        appendBE32(out, offset);
    }
    out.append(QByteArray(SDHeaderLength - out.size(), '\0'));
    for (const QByteArray& block : memories) out.append(block);
    return out;
}

bool ParseSDFile(const QByteArray& bytes, const TSDLayout& layout, TMemories& memories,
                 QString* error) {
    auto refuse = [error](const QString& text) {
        if (error) *error = QStringLiteral("The SD-card file is damaged: ") + text;
        return false;
    };
    if (bytes.size() < SDHeaderLength) return refuse(QStringLiteral("its header is cut short"));
    std::array<quint32, 4> at{};
    for (int i = 0; i < 4; ++i) at[i] = readBE32(bytes, i * 4);
    if (at[0] != quint32(SDHeaderLength))
        return refuse(QStringLiteral("the first block starts at %1, not 128").arg(at[0]));
    for (int i = 1; i < 4; ++i)
        if (at[i] < at[i - 1]) return refuse(QStringLiteral("its block offsets are out of order"));
    const quint64 paramEnd = quint64(at[3]) + quint64(layout.ParameterLength);
    if (paramEnd > quint64(bytes.size()))
        return refuse(QStringLiteral("the parameter block ends past the end of the file"));
    const std::array<int, 3> lengths = {layout.PLULength, layout.DepLength, layout.GroupLength};
    const std::array<const char*, 3> names = {"PLU", "department", "group"};
    for (int i = 0; i < 3; ++i)
        if (lengths[i] <= 0 || (at[i + 1] - at[i]) % quint32(lengths[i]) != 0)
            return refuse(QStringLiteral("the %1 block is not made of whole records")
                              .arg(QLatin1String(names[i])));
    TMemories read;
    for (int i = 0; i < 3; ++i) read[i] = bytes.mid(at[i], at[i + 1] - at[i]);
    read[mtParameter] = bytes.mid(at[3], layout.ParameterLength);
    memories = std::move(read);
    return true;
}

bool ReadWholeFile(const QString& fileName, qint64 maxSize, QByteArray& bytes, QString* error) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("Cannot open %1: %2").arg(fileName, file.errorString());
        return false;
    }
    // A device or a pipe reports no size: the read itself stops one byte past the cap.
    QByteArray read = file.size() > maxSize ? QByteArray() : file.read(maxSize + 1);
    if (file.size() > maxSize || read.size() > maxSize) {
        if (error)
            *error = QStringLiteral("%1 is too large (over %2 bytes) to be a data file")
                         .arg(fileName)
                         .arg(maxSize);
        return false;
    }
    if (file.error() != QFileDevice::NoError) {
        if (error) *error = QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString());
        return false;
    }
    bytes = std::move(read);
    return true;
}

bool WriteFileAtomically(const QString& fileName, const QByteArray& bytes, QString* error) {
    const QFileInfo info(fileName);
    const QString folder = info.absolutePath();
    struct stat old {};
    const bool replacing = ::stat(QFile::encodeName(fileName).constData(), &old) == 0;
    QByteArray tmpName;
    const int fd = createFileBeside(info, tmpName);
    if (fd < 0) {
        if (error) *error = systemError(QStringLiteral("Cannot create a file in"), folder);
        return false;
    }
    // Keep the old file's mode; a file system without modes (an SD card's FAT) refuses it.
    if (replacing) (void)::fchmod(fd, old.st_mode & 07777);
    const QString tmp = QFile::decodeName(tmpName);
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const QString failure = written ? QString() : systemError(QStringLiteral("Cannot write"), tmp);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed ||
        ::rename(tmpName.constData(), QFile::encodeName(fileName).constData()) != 0) {
        if (error)
            *error = !failure.isEmpty() ? failure
                                        : systemError(QStringLiteral("Cannot replace"), fileName);
        ::unlink(tmpName.constData());
        return false;
    }
    syncFolder(folder);
    return true;
}

QString SDCardFileName(const QString& driveRoot) {
    return QDir(driveRoot).filePath(QStringLiteral("KXB12345678DAILY/tavrinpara.txt"));
}

// ---- TDbManager ----

TDbManager::TDbManager(SqliteDb* conn) : FSQLConn(conn) {}

QByteArray TDbManager::snapshot(const QString& dataBaseFile) const {
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/kelvor-snapshot-XXXXXX"));
    if (!scratch.isValid())
        throw KelvorError(QStringLiteral("Cannot create a temporary folder: ") +
                          scratch.errorString());
    const QString copy = scratch.filePath(QStringLiteral("db.sqlite"));
    const bool live = FSQLConn && FSQLConn->isOpen() &&
                      QFileInfo(FSQLConn->fileName()) == QFileInfo(dataBaseFile);
    if (live) {
        FSQLConn->snapshotTo(copy);
    } else {
        if (!QFileInfo::exists(dataBaseFile))
            throw KelvorError(QStringLiteral("The database %1 does not exist").arg(dataBaseFile));
        SqliteDb source;
        QString error;
        if (!source.open(dataBaseFile, true, &error)) throw KelvorError(error);
        source.snapshotTo(copy);
    }
    QByteArray bytes;
    QString error;
    if (!ReadWholeFile(copy, MaxDataFileSize, bytes, &error)) throw KelvorError(error);
    return bytes;
}

bool TDbManager::Back(const QString& outfile, const QString& ADataBaseFile,
                      const QByteArray& paramem, const QByteArray& logomem,
                      const QByteArray& logomem1, const QByteArray& logomem2,
                      const QByteArray& logomem3) {
    if (paramem.size() < MinParameterLength)
        throw KelvorError(
            QStringLiteral("Stream read error: the parameter block holds %1 bytes; %2 are needed")
                .arg(paramem.size())
                .arg(MinParameterLength));
    QString error;
    if (isReadOnly(outfile, &error)) throw KelvorError(error);
    const QByteArray whole =
        BuildWholeData(paramem, {logomem, logomem1, logomem2, logomem3}, snapshot(ADataBaseFile));
    if (!WriteFileAtomically(outfile, whole, &error)) throw KelvorError(error);
    return true;
}

void TDbManager::connect(const QString& dataBaseFile) {
    QString error;
    if (!FSQLConn->open(dataBaseFile, false, &error)) throw KelvorError(error);
    if (m_afterConnect) m_afterConnect(*FSQLConn);
}

bool TDbManager::Restore(const QString& AInFile, const TFileNames& AFileNames) {
    if (!FSQLConn) throw KelvorError(QStringLiteral("No database connection"));
    const TWholeData data = readDataFile(AInFile);

    // Stage the new working copy beside the old one (same file system, so renames are atomic).
    const QString workFolder = QFileInfo(AFileNames.DataBaseFile).absolutePath();
    if (!QDir().mkpath(workFolder))
        throw KelvorError(QStringLiteral("Cannot create the working folder ") + workFolder);
    QTemporaryDir staging(workFolder + QStringLiteral("/.restore-XXXXXX"));
    if (!staging.isValid() || !QDir().mkpath(staging.filePath(QStringLiteral("old"))))
        throw KelvorError(QStringLiteral("Cannot create a staging folder: ") +
                          staging.errorString());
    const TStagedFiles staged = stageFiles(data, AFileNames, staging);
    CheckDataBaseFile(staged.back().second);
    swapIn(staged, AFileNames.DataBaseFile, staging.filePath(QStringLiteral("old")));
    return true;
}

void TDbManager::swapIn(const TStagedFiles& staged, const QString& dataBaseFile,
                        const QString& oldFolder) {
    const bool wasOpen = FSQLConn->isOpen();
    const QString oldDataBase = FSQLConn->fileName();
    FSQLConn->close();
    TWorkingSwap swap(oldFolder, m_swapStepHook);
    try {
        // A journal left by a crash belongs to the old database: it goes first, so that it
        // never lies beside the new one. The database goes last: until then the working
        // database is the old one, whole.
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            swap.move(dataBaseFile + QLatin1String(suffix), QString());
        for (const auto& [target, file] : staged) swap.move(target, file);
        connect(dataBaseFile);
    } catch (const KelvorError&) {
        FSQLConn->close();
        swap.undo();
        if (wasOpen) reconnect(oldDataBase);
        throw;
    }
}

void TDbManager::reconnect(const QString& dataBaseFile) {
    try {
        connect(dataBaseFile);
    } catch (const KelvorError&) {
        FSQLConn->close();
    }
}

bool TDbManager::SaveToSDFile(const QString& FileName, const TMemories& Memories, QString* error) {
    const QFileInfo info(FileName);
    if (isReadOnly(FileName, error)) return false;
    if (!QDir().mkpath(info.absolutePath())) {
        if (error) *error = QStringLiteral("Cannot create the folder ") + info.absolutePath();
        return false;
    }
    qint64 total = SDHeaderLength;
    for (const QByteArray& block : Memories) total += block.size();
    if (total > std::numeric_limits<qint32>::max()) {
        if (error) *error = QStringLiteral("The SD-card data is too large");
        return false;
    }
    return WriteFileAtomically(FileName, BuildSDFile(Memories), error);
}

bool TDbManager::OpenFromSDFile(const QString& FileName, TMemories& Memories, QString* error) {
    if (!FSQLConn || !FSQLConn->isOpen()) {
        if (error) *error = QStringLiteral("The database is not connected");
        return false;
    }
    try {
        const TSDLayout layout = sdLayoutOf(*FSQLConn);
        QByteArray bytes;
        return ReadWholeFile(FileName, MaxDataFileSize, bytes, error) &&
               ParseSDFile(bytes, layout, Memories, error);
    } catch (const KelvorError& e) {
        if (error) *error = e.text();
        return false;
    }
}
