#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "ColumnRules.h"
#include "SqliteDb.h"
#include "Value.h"
#include "uDbClass.h"

// The tables of the working database: the four grid tables, named by their page option (their
// names and keys are their descriptors', GridTables), and Config. SQL names a table only
// through TableName(), so table names always come from this fixed list.
inline const QString ConfigTableName = QStringLiteral("Config");

// Marks our database files (PRAGMA application_id) and the schema they carry.
inline constexpr int KelvorApplicationId = 0x4B4C564D;
inline constexpr int KelvorSchemaVersion = 1;

// The grid table's name, key column (RecID or ID) and columns in schema order, with or
// without the key; each throws KelvorError for a page without a grid table.
QString TableName(TPageOption table);
QString TableKey(TPageOption table);
QStringList TableColumns(TPageOption table, bool withKey = true);
// Deletes every row of the grid table.
void EmptyTable(const SqliteDb& db, TPageOption table);

// The value as the column stores it: in a number or Boolean column no value, and text that
// is not a number, become 0 (the field checks count them as 0); text columns keep the value.
// Pages that write rows with their own statements pass each value through this.
Value StorableValue(TPageOption table, const QString& column, const Value& value);
// The same by the column's place in schema order (TableColumnIndex); for loops that find the
// column once. -1 keeps the value as it is.
int TableColumnIndex(TPageOption table, const QString& column);
Value StorableValueAt(TPageOption table, int column, const Value& value);
// The kind of the table's column at its place in schema order; std::nullopt out of range.
std::optional<TColumnKind> TableColumnKind(TPageOption table, int column);
// A row of the columns without the key, in schema order, as the columns store it.
QList<Value> StorableRow(TPageOption table, const QList<Value>& row);
// A name quoted for SQL, and a comma-separated list of quoted names.
QString QuotedName(const QString& name);
QString QuotedNames(const QStringList& names);

// Creates the five tables, their look-up indexes and the file marks on an empty database.
void CreateSchema(const SqliteDb& db);
// A fresh data set on an empty database: the schema, the Config row, blank department rows
// (depIdx 1..departmentCount) and blank group rows (Id 1..GroupCount); no PLUs or customers.
void CreateTemplateDataBase(const SqliteDb& db, const IConfigRow& config);
// The Config row of an open database, read by our column names only.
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
// Opens a database file read-only and checks that it is one of ours: our schema and nothing
// else (the tables, their columns as declared, our indexes; no view, trigger, generated
// column or other object), intact, a Config row within bounds and no table holding more
// rows than that row allows. The schema is checked from
// sqlite_schema and pragmas before anything reads a table, so a foreign schema never runs.
// Throws KelvorError naming what differs.
void CheckDataBaseFile(const QString& fileName, TDbConfig* config = nullptr);
