#pragma once

#include <memory>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "DBManager.h"
#include "SqliteDb.h"
#include "Value.h"
#include "ccsType.h"
#include "uDbClass.h"
#include "uGlobal.h"

// The tables of the working database. SQL names a table only through TableName(), so table
// names always come from this fixed list.
enum TDbTable { tbPLU, tbDepartment, tbGroup, tbCustomer, tbConfig };
inline constexpr int DbTableCount = tbConfig + 1;

// Marks our database files (PRAGMA application_id) and the schema they carry.
inline constexpr int KelvorApplicationId = 0x4B4C564D;
inline constexpr int KelvorSchemaVersion = 1;

QString TableName(TDbTable table);
// The table's key column (RecID, Id or ID); empty for Config, which has none.
QString TableKey(TDbTable table);
// The columns in schema order, with or without the key.
QStringList TableColumns(TDbTable table, bool withKey = true);

// The value as the column stores it: in a number or Boolean column no value, and text that
// is not a number, become 0 (the field checks count them as 0); text columns keep the value.
// Pages that write rows with their own statements pass each value through this.
Value StorableValue(TDbTable table, const QString& column, const Value& value);

// Creates the five tables, their look-up indexes and the file marks on an empty database.
void CreateSchema(const SqliteDb& db);
// A fresh data set on an empty database: the schema, the Config row, blank department rows
// (depIdx 1..departmentCount) and blank group rows (Id 1..GroupCount); no PLUs or customers.
void CreateTemplateDataBase(const SqliteDb& db, const IConfigRow& config);
// A 1-bit bitmap file of the given size, all white.
QByteArray BlankBitmap(int width = 8, int height = 8);
// The whole-data file of a model's template: its data set, the default parameter block and
// four logos that are not printed and hold a blank bitmap. Throws KelvorError.
QByteArray BuildTemplateData(TMachineType model);

// The Config row of an open database, read by column name.
class TSqliteConfigRow : public IConfigRow {
public:
    explicit TSqliteConfigRow(const SqliteDb& db);
    bool HasRow() const override { return m_hasRow; }
    std::optional<qint64> Integer(const QString& column) const override;

private:
    TConfigValues m_values;
    bool m_hasRow = false;
};
// Reads the Config row into config and checks its bounds; throws KelvorError naming the
// problem (config is then unchanged).
void ReadDbConfig(const SqliteDb& db, TDbConfig& config);
// Opens a database file read-only and checks that it is one of ours: intact, our schema
// (the five tables with their columns), a Config row within bounds. Throws KelvorError.
void CheckDataBaseFile(const QString& fileName, TDbConfig* config = nullptr);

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
    // Throws KelvorError; outfile is then unchanged.
    bool Back(const QString& outfile, const QByteArray& paramem, const QByteArray& logomem,
              const QByteArray& logomem1, const QByteArray& logomem2, const QByteArray& logomem3);
    bool SaveToSDFile(const QString& FileName, const TMemories& Memories, QString* error = nullptr);
    bool OpenFromSDFile(const QString& FileName, TMemories& Memories, QString* error = nullptr);

    // Re-reads Config into the table sizes; throws KelvorError when it is out of bounds.
    void SQLConnAfterConnect();

    // Queries for the pages: values only through bound parameters.
    QList<QList<Value>> Query(const QString& sql, const QList<Value>& params = {}) const;
    int Execute(const QString& sql, const QList<Value>& params = {}) const;
    // Every row of a table (all columns in schema order, key first), ordered by key.
    QList<QList<Value>> LoadTable(TDbTable table) const;
    // Replaces every row of a table in one transaction; rows hold the columns without the
    // key, in schema order. On failure the table is left as it was (KelvorError).
    void StoreTable(TDbTable table, const QList<QList<Value>>& rows) const;

private:
    void create();

    TFileNames m_fileNames;
    TDbConfig m_ownConfig;
    TDbConfig* m_config;
    SqliteDb m_conn;
    std::unique_ptr<TDbManager> FDBManager;
};

// The data module, created by the program's start after the service objects.
extern Tdm* dm;
