#pragma once

#include <array>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "DBManager.h"
#include "Schema.h"
#include "SqliteDb.h"
#include "Value.h"
#include "ccsType.h"
#include "uDbClass.h"
#include "uGlobal.h"

// A 1-bit bitmap file of the given size, all white.
QByteArray BlankBitmap(int width = 8, int height = 8);
// A logo record that is not printed and holds BlankBitmap(). Throws KelvorError.
QByteArray BlankLogoRecord();
// The whole-data file of a model's template: its data set, the default parameter block and
// four logos that are not printed and hold a blank bitmap. Throws KelvorError.
QByteArray BuildTemplateData(TMachineType model);
// The same for a Config row of its own (its tables sized and its records as long as it says).
QByteArray BuildTemplateData(const TConfigValues& config);

// The data module: the one connection to the working database, and the whole-data and
// SD-card files through its TDbManager.
class Tdm {
public:
    // Brings the default data file (fileNames.TavrinFile) into the working files when it
    // exists. A failure is shown and logged as "Connect DB Fail,<cause>" and leaves the
    // connection closed, so that a template can be opened next. config: the table sizes to
    // refill on every connect (gDbConfig when null).
    explicit Tdm(const TFileNames& fileNames, TDbConfig* config = nullptr);
    // The same with the working files of gGlobal.
    Tdm();
    ~Tdm();
    Tdm(const Tdm&) = delete;
    Tdm& operator=(const Tdm&) = delete;

    SqliteDb& SQLConn() { return m_conn; }
    const SqliteDb& SQLConn() const { return m_conn; }
    bool Connected() const { return m_conn.isOpen(); }
    TDbManager& DBManager() { return *FDBManager; }
    const TFileNames& FileNames() const { return m_fileNames; }
    TDbConfig& Config() { return *m_config; }

    // Throws KelvorError; the working copy is then unchanged.
    bool Restore(const QString& AQendalFile);
    // The data file (absolute path) the working copy was last restored from; empty before
    // the first restore and after a failed one.
    const QString& RestoredFile() const { return m_restoredFile; }
    // Throws KelvorError; outfile is then unchanged.
    bool Back(const QString& outfile, const QByteArray& paramem, const QByteArray& logomem,
              const QByteArray& logomem1, const QByteArray& logomem2, const QByteArray& logomem3);
    // Gives each working file a data file may leave out (the parameter block and the four
    // logos) its default when it is absent after a restore: the default parameter block of
    // the configured length, a blank logo that is not printed. Throws KelvorError naming the
    // file that could not be written.
    void DefaultAbsentWorkingFiles();
    bool SaveToSDFile(const QString& FileName, const TMemories& Memories, QString* error = nullptr);
    bool OpenFromSDFile(const QString& FileName, TMemories& Memories, QString* error = nullptr);

    // ---- whole data and the SD card ----
    // Save All Data: writes the whole-data file, then brings the working parameter and logo
    // files in line with it (without reading the file back). Throws KelvorError with the
    // cause; the file is then unchanged.
    void WriteAllData(const QString& fileName, const QByteArray& parameter,
                      const std::array<QByteArray, 4>& logos);
    // Open From, first step: reads the SD-card file and checks, before any table changes,
    // that every block fits this data set (CheckSDBlocks, records of the configured machine
    // type). False with the reason in *error. Throws KelvorError when a record class is
    // missing.
    bool ReadSDCard(const QString& fileName, TMemories& blocks, QString* error);
    // Save To: writes the SD-card file, then reads it back as Open From does (ReadSDCard) and
    // compares every block with the one written, so that a file the reader refuses or reads
    // otherwise is never reported as saved. False with the reason in *error.
    bool WriteSDCard(const QString& fileName, const TMemories& blocks, QString* error);
    // Open From, second step: hands each block to apply in file order (the grid blocks,
    // then the parameter block), all in one transaction. When apply refuses a block (false)
    // or throws, every table is rolled back exactly as it was, keys included, and the
    // rest is not handed over. Whoever shows a table reads it again after a failure.
    using TApplySDBlock = std::function<bool(TMemoryType block, const QByteArray& bytes)>;
    bool ApplySDBlocks(const TMemories& blocks, const TApplySDBlock& apply);

    // Re-reads Config into the table sizes; throws KelvorError when it is out of bounds.
    void SQLConnAfterConnect();

    // Queries for the pages: values only through bound parameters.
    QList<QList<Value>> Query(const QString& sql, const QList<Value>& params = {}) const;
    int Execute(const QString& sql, const QList<Value>& params = {}) const;
    // Every row of a table (all columns in schema order, key first), ordered by key.
    QList<QList<Value>> LoadTable(TPageOption table) const;
    // Replaces every row of a table in one transaction; rows hold the columns without the
    // key, in schema order. On failure the table is left as it was (KelvorError).
    void StoreTable(TPageOption table, const QList<QList<Value>>& rows) const;

private:
    void create();

    TFileNames m_fileNames;
    TDbConfig m_ownConfig;
    TDbConfig* m_config;
    SqliteDb m_conn;
    QString m_restoredFile;
    std::unique_ptr<TDbManager> FDBManager;
};

// The data module, created by the program's start after the service objects.
extern Tdm* dm;
