#include "DBManager.h"

#include <cerrno>
#include <cstdio>
#include <limits>
#include <new>
#include <vector>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "KelvorError.h"
#include "Logger.h"
#include "SafeFile.h"
#include "SqliteDb.h"
#include "Schema.h"
#include "uUtils.h"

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
    return QStringLiteral("%1 %2: %3").arg(what, fileName, SystemErrorText(errno));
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

// No sync: the working folder is scratch space of one run, never read after a crash. A
// failure names the data file and the working folder, not the hidden staging folder.
void writeStagedFile(const QString& fileName, const QByteArray& bytes, const QString& dataFile,
                     const QString& workFolder) {
    QString cause;
    if (!WriteNewFile(fileName, bytes, &cause))
        throw KelvorError(QStringLiteral("Cannot unpack %1 into the working folder %2: %3")
                              .arg(dataFile, workFolder, cause));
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
                        const QTemporaryDir& staging, const QString& dataFile) {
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
        writeStagedFile(staged[i].second, isDataBase ? data.DataBase : **chunks[i], dataFile,
                        QFileInfo(files.DataBaseFile).absolutePath());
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

bool ParseSDFile(QByteArray bytes, const TSDLayout& layout, TMemories& memories, QString* error) {
    auto refuse = [error](const QString& text) {
        if (error) *error = QStringLiteral("The SD-card file is damaged: ") + text;
        return false;
    };
    if (bytes.size() < SDHeaderLength) return refuse(QStringLiteral("its header is cut short"));
    if (bytes.size() > MaxSDFileSize)
        return refuse(QStringLiteral("it is larger than %1 bytes").arg(MaxSDFileSize));
    std::array<quint32, 4> at{};
    for (int i = 0; i < 4; ++i) at[i] = readBE32(bytes, i * 4);
    if (at[0] != quint32(SDHeaderLength))
        return refuse(QStringLiteral("the first block starts at %1, not 128").arg(at[0]));
    for (int i = 1; i < 4; ++i)
        if (at[i] < at[i - 1]) return refuse(QStringLiteral("its block offsets are out of order"));
    const quint64 paramEnd = quint64(at[3]) + quint64(layout.ParameterLength);
    if (paramEnd > quint64(bytes.size()))
        return refuse(QStringLiteral("the parameter block ends past the end of the file"));
    // The most records a table of the block may hold (the Config bounds).
    const struct {
        const char* name;
        int length;
        quint32 records;
    } blocks[] = {{"PLU", layout.PLULength, MaxPLUCount},
                  {"department", layout.DepLength, MaxDepartmentCount},
                  {"group", layout.GroupLength, MaxGroupCount}};
    for (int i = 0; i < 3; ++i) {
        const auto& b = blocks[i];
        const quint32 size = at[i + 1] - at[i];
        if (b.length <= 0 || size % quint32(b.length) != 0)
            return refuse(QStringLiteral("the %1 block is not made of whole records")
                              .arg(QLatin1String(b.name)));
        if (size / quint32(b.length) > b.records)
            return refuse(QStringLiteral("the %1 block holds %2 records, more than %3")
                              .arg(QLatin1String(b.name))
                              .arg(size / quint32(b.length))
                              .arg(b.records));
    }
    // The largest block keeps the file's buffer (cut to the block, which costs no copy); the
    // others are copied out of it first.
    const std::array<quint32, 4> ends = {at[1], at[2], at[3], quint32(paramEnd)};
    int largest = 0;
    for (int i = 1; i < 4; ++i)
        if (ends[i] - at[i] > ends[largest] - at[largest]) largest = i;
    TMemories read;
    for (int i = 0; i < 4; ++i)
        if (i != largest) read[i] = bytes.mid(at[i], ends[i] - at[i]);
    bytes.truncate(ends[largest]);
    bytes.remove(0, at[largest]);
    read[largest] = std::move(bytes);
    memories = std::move(read);
    return true;
}

QString SDCardFileName(const QString& driveRoot) {
    return QDir(driveRoot).filePath(QStringLiteral("KXB12345678DAILY/tavrinpara.txt"));
}

// ---- TDbManager ----

TDbManager::TDbManager(SqliteDb* conn) : FSQLConn(conn) {}

// The copy is made in the working folder, which is private to this user, never in the
// shared temporary folder.
QByteArray TDbManager::snapshot(const QString& dataBaseFile) const {
    const QString workFolder = QFileInfo(dataBaseFile).absolutePath();
    RemoveStaleScratch(workFolder);
    QTemporaryDir scratch(workFolder + QLatin1Char('/') + QLatin1String(SnapshotFolderPrefix) +
                          QStringLiteral("XXXXXX"));
    if (!scratch.isValid())
        throw KelvorError(QStringLiteral("Cannot create a folder in %1: %2")
                              .arg(workFolder, scratch.errorString()));
    const QString copy = scratch.filePath(QStringLiteral("db.sqlite"));
    const bool live = FSQLConn && FSQLConn->isOpen() &&
                      QFileInfo(FSQLConn->fileName()) == QFileInfo(dataBaseFile);
    SqliteDb source;
    if (!live) {
        if (!QFileInfo::exists(dataBaseFile))
            throw KelvorError(QStringLiteral("The database %1 does not exist").arg(dataBaseFile));
        QString error;
        if (!source.open(dataBaseFile, true, &error)) throw KelvorError(error);
    }
    try {
        (live ? *FSQLConn : source).snapshotTo(copy);
    } catch (const KelvorError& e) {
        throw KelvorError(QStringLiteral("cannot copy the database into the working folder %1: %2")
                              .arg(workFolder, e.text()));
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
    // Refused before the snapshot is taken; the save itself checks again.
    if (IsReadOnlyFile(outfile))
        throw KelvorError(QStringLiteral("Cannot write %1: the file is read-only").arg(outfile));
    return WithMemoryGuard(QStringLiteral("save ") + outfile, [&] {
        QByteArray dataBase;
        try {
            dataBase = snapshot(ADataBaseFile);
        } catch (const KelvorError& e) {
            throw KelvorError(QStringLiteral("Cannot save %1: %2").arg(outfile, e.text()));
        }
        const QByteArray whole =
            BuildWholeData(paramem, {logomem, logomem1, logomem2, logomem3}, dataBase);
        QString error;
        if (!SaveFileSafely(outfile, whole, &error)) throw KelvorError(error);
        return true;
    });
}

void TDbManager::connect(const QString& dataBaseFile) {
    QString error;
    if (!FSQLConn->open(dataBaseFile, false, &error)) throw KelvorError(error);
    if (m_afterConnect) m_afterConnect(*FSQLConn);
}

bool TDbManager::Restore(const QString& AInFile, const TFileNames& AFileNames) {
    if (!FSQLConn) throw KelvorError(QStringLiteral("No database connection"));
    return WithMemoryGuard(QStringLiteral("open ") + AInFile, [&] {
        const TWholeData data = readDataFile(AInFile);

        // Stage the new working copy beside the old one (same file system, so renames are
        // atomic).
        const QString workFolder = QFileInfo(AFileNames.DataBaseFile).absolutePath();
        if (!QDir().mkpath(workFolder))
            throw KelvorError(QStringLiteral("Cannot create the working folder ") + workFolder);
        RemoveStaleScratch(workFolder);
        QTemporaryDir staging(workFolder + QLatin1Char('/') + QLatin1String(RestoreFolderPrefix) +
                              QStringLiteral("XXXXXX"));
        if (!staging.isValid() || !QDir().mkpath(staging.filePath(QStringLiteral("old"))))
            throw KelvorError(QStringLiteral("Cannot create a folder in %1: %2")
                                  .arg(workFolder, staging.errorString()));
        const TStagedFiles staged = stageFiles(data, AFileNames, staging, AInFile);
        CheckDataBaseFile(staged.back().second);
        swapIn(staged, AFileNames.DataBaseFile, staging.filePath(QStringLiteral("old")));
        return true;
    });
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
    } catch (const std::exception&) {
        // Any failure, running out of memory too, puts the old working copy back.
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
    if (IsReadOnlyFile(FileName)) {
        if (error) *error = QStringLiteral("Cannot write %1: the file is read-only").arg(FileName);
        return false;
    }
    // A write-protected card: its folder, or the card's root where the folder is still to
    // be made (the owner's write bit counts even for root).
    const QFileInfo folder(info.absolutePath());
    const QString holder = folder.exists() ? folder.absoluteFilePath() : folder.absolutePath();
    if (IsReadOnlyFile(holder)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2 is read-only").arg(FileName, holder);
        return false;
    }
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
    try {
        return SaveFileSafely(FileName, BuildSDFile(Memories), error);
    } catch (const std::bad_alloc&) {
        if (error) *error = OutOfMemoryText(QStringLiteral("save ") + FileName);
        return false;
    }
}

bool TDbManager::OpenFromSDFile(const QString& FileName, TMemories& Memories, QString* error) {
    if (!FSQLConn || !FSQLConn->isOpen()) {
        if (error) *error = QStringLiteral("The database is not connected");
        return false;
    }
    try {
        return WithMemoryGuard(QStringLiteral("open ") + FileName, [&] {
            const TSDLayout layout = sdLayoutOf(*FSQLConn);
            QByteArray bytes;
            return ReadWholeFile(FileName, MaxSDFileSize, bytes, error) &&
                   ParseSDFile(std::move(bytes), layout, Memories, error);
        });
    } catch (const KelvorError& e) {
        if (error) *error = e.text();
        return false;
    }
}
