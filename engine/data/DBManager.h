#pragma once

#include <array>
#include <functional>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QString>

#include "ccsType.h"
#include "uDbClass.h"

class SqliteDb;

// Chunk tags of a whole-data file: the parameter block, then the four logo records.
inline constexpr char WholeDataMark = char(0xAA);
inline constexpr char ParameterChunkTag = 0x55;
inline constexpr std::array<char, 4> LogoChunkTags = {0x66, 0x67, 0x68, 0x69};
inline constexpr int ChunkHeaderLength = 6;
// The shortest parameter block a register understands.
inline constexpr int MinParameterLength = 1815;
// Files from outside are read whole; anything beyond this is not one of ours. The largest
// data set the Config bounds allow (65,535 PLUs and 65,535 customers with every text at the
// pages' lengths in Greek, with the look-up indexes) comes to about 46 MiB by our count, and
// a restore of a file this size is checked and unpacked in about half a second and 256 MB.
inline constexpr qint64 MaxDataFileSize = 64LL * 1024 * 1024;
inline constexpr int SDHeaderLength = 128;
// The largest SD-card file the Config bounds allow: the header, 65,535 PLU records and 255
// department and 255 group records of at most 512 bytes each, and a parameter block of at
// most 4,096 bytes (just over 32 MiB). Anything larger is not a card file and is refused
// before it is read.
inline constexpr qint64 MaxSDFileSize =
    SDHeaderLength + qint64(MaxTableSize) + 2 * 255 * TransferBlockSize + 4096;

// A whole-data file taken apart. A chunk the file does not carry is absent (nullopt).
struct TWholeData {
    std::optional<QByteArray> Parameter;
    std::array<std::optional<QByteArray>, 4> Logos;
    QByteArray DataBase;
};

// Builds the file: the parameter chunk, four logo chunks, then the database file.
QByteArray BuildWholeData(const QByteArray& parameter, const std::array<QByteArray, 4>& logos,
                          const QByteArray& dataBase);
// Splits a file into its chunks; false with a text naming the damage when a chunk's length
// runs past the end of the file.
bool ParseWholeData(const QByteArray& bytes, TWholeData& data, QString* error);

// The record lengths an SD-card file's blocks must be whole multiples of.
struct TSDLayout {
    int PLULength = 0;
    int DepLength = 0;
    int GroupLength = 0;
    int ParameterLength = MinParameterLength;
};
QByteArray BuildSDFile(const TMemories& memories);
// Checks the header against the file and the layout (whole records, no more of them than a
// table may hold) before it takes any block. The largest block keeps the buffer of bytes:
// hand the bytes over (std::move) and the blocks cost no more memory than the file.
bool ParseSDFile(QByteArray bytes, const TSDLayout& layout, TMemories& memories, QString* error);

// The SD-card file on the card (or folder) the user picks.
QString SDCardFileName(const QString& driveRoot);

// (working file, staged file) for the parameter file, the four logos and the database.
using TStagedFiles = std::array<std::pair<QString, QString>, 6>;

// Reader and writer of the whole-data and SD-card files.
class TDbManager {
public:
    // Runs after every successful connect (the table sizes are re-read there). It throws
    // KelvorError to refuse the database.
    using AfterConnect = std::function<void(SqliteDb&)>;
    // Called before each change of the working folder while a restore swaps files in, with
    // the step's number from 0; tests use it to fail or stop the swap at every step.
    using SwapStepHook = std::function<void(int step)>;

    explicit TDbManager(SqliteDb* conn = nullptr);

    SqliteDb* SQLConn() const { return FSQLConn; }
    void setSQLConn(SqliteDb* conn) { FSQLConn = conn; }
    void setAfterConnect(AfterConnect handler) { m_afterConnect = std::move(handler); }
    void setSwapStepHook(SwapStepHook hook) { m_swapStepHook = std::move(hook); }

    // Writes a whole-data file from a snapshot of the database (the open connection when it
    // is on ADataBaseFile). Throws KelvorError; outfile is then left as it was.
    bool Back(const QString& outfile, const QString& ADataBaseFile, const QByteArray& paramem,
              const QByteArray& logomem, const QByteArray& logomem1, const QByteArray& logomem2,
              const QByteArray& logomem3);
    // Checks the file whole, stages the new working copy, then swaps it in and reconnects.
    // Throws KelvorError; the old working copy and connection then stay as they were.
    bool Restore(const QString& AInFile, const TFileNames& AFileNames);
    bool SaveToSDFile(const QString& FileName, const TMemories& Memories, QString* error = nullptr);
    // Memories change only on success.
    bool OpenFromSDFile(const QString& FileName, TMemories& Memories, QString* error = nullptr);

private:
    QByteArray snapshot(const QString& dataBaseFile) const;
    // Closes the connection, renames the staged files over the working ones and reconnects;
    // on failure puts the old files back and reopens the old database.
    void swapIn(const TStagedFiles& staged, const QString& dataBaseFile, const QString& oldFolder);
    void reconnect(const QString& dataBaseFile);
    void connect(const QString& dataBaseFile);

    SqliteDb* FSQLConn;
    AfterConnect m_afterConnect;
    SwapStepHook m_swapStepHook;
};
