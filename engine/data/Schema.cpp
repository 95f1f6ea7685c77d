#include "Schema.h"

#include <array>
#include <cmath>

#include "GridTables.h"
#include "KelvorError.h"
#include "SqliteDb.h"

namespace {

struct TColumnDef {
    const char* Name;
    TColumnKind Kind;
};

struct TTableDef {
    QString Name;
    QList<TColumnDef> Columns;  // in schema order: the key first, except for Config
    bool HasKey;
};

// The SQL type of each column kind, in the order of TColumnKind.
const char* const SqlTypes[] = {"INTEGER PRIMARY KEY AUTOINCREMENT",
                                "INTEGER NOT NULL DEFAULT 0",
                                "SMALLINT NOT NULL DEFAULT 0",
                                "DOUBLE NOT NULL DEFAULT 0",
                                "BOOLEAN NOT NULL DEFAULT 0",
                                "VARCHAR(50)",
                                "VARCHAR(255)"};
static_assert(std::size(SqlTypes) == size_t(TColumnKind::Count));

// A grid table's columns in their schema places (the column table proves the places are
// 0 to n-1, the key's 0).
QList<TColumnDef> gridTableColumns(const TGridTable& table) {
    const std::span<const TGridColumn> columns = table.Columns->Columns;
    QList<TColumnDef> defs(qsizetype(columns.size()), TColumnDef{nullptr, TColumnKind::Key});
    for (const TGridColumn& c : columns) defs[c.Schema.Place] = {c.DbColumn, c.Schema.Kind};
    return defs;
}

// Every table: the four grid tables, then Config.
const QList<TTableDef>& TableDefs() {
    static const QList<TTableDef> defs = [] {
        QList<TTableDef> all;
        for (const TGridTable& table : GridTables())
            all.append({QLatin1String(table.Table), gridTableColumns(table), true});
        // The Config columns as TDbConfig reads them (the names outlive the definitions).
        static const QList<QByteArray> configNames = [] {
            QList<QByteArray> names;
            for (const QString& name : ConfigColumnNames()) names.append(name.toLatin1());
            return names;
        }();
        QList<TColumnDef> config;
        for (const QByteArray& name : configNames)
            config.append({name.constData(), TColumnKind::Integer});
        all.append({ConfigTableName, config, false});
        return all;
    }();
    return defs;
}

// The definition of a grid table; throws KelvorError for other pages. Posts ask for it for
// every value they bind, so each page's definition is looked up once.
const TTableDef& TableDef(TPageOption page) {
    static const auto byPage = [] {
        std::array<const TTableDef*, PageOptionCount> found{};
        for (const TGridTable& table : GridTables())
            for (const TTableDef& def : TableDefs())
                if (def.Name == QLatin1String(table.Table)) found[table.Page] = &def;
        return found;
    }();
    if (page >= 0 && page < PageOptionCount && byPage[page]) return *byPage[page];
    const QString name = QLatin1String(GridTable(page).Table);
    throw KelvorError(QStringLiteral("The schema has no table %1").arg(name));
}

// Look-ups the validators run on every edit and import row.
const char* const IndexScript =
    "CREATE INDEX PLU_id ON PLU(id);"
    "CREATE INDEX PLU_Barcode ON PLU(Barcode);"
    "CREATE INDEX Customer_CustomerID ON Customer(CustomerID);"
    "CREATE INDEX Customer_VatNum ON Customer(VatNum);";

QString quoted(const QString& name) {
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString quotedList(const QStringList& names) {
    QStringList out;
    for (const QString& n : names) out.append(quoted(n));
    return out.join(QLatin1Char(','));
}

QString createTableSql(const TTableDef& def) {
    QStringList columns;
    for (const TColumnDef& c : def.Columns)
        columns.append(quoted(QLatin1String(c.Name)) + QLatin1Char(' ') +
                       QLatin1String(SqlTypes[int(c.Kind)]));
    return QStringLiteral("CREATE TABLE ") + quoted(def.Name) + QStringLiteral(" (") +
           columns.join(QStringLiteral(", ")) + QStringLiteral(");");
}

}  // namespace

namespace {

// A file that is no database, or a cut one, fails its first read (the schema) or the
// integrity check.
[[noreturn]] void damaged(const QString& why) {
    throw KelvorError(QStringLiteral("The database is damaged: ") + why);
}

void checkIntegrity(const SqliteDb& db) {
    Value result;
    try {
        result = db.scalar(QStringLiteral("PRAGMA quick_check"));
    } catch (const KelvorError& e) {
        damaged(e.text());
    }
    if (result.toText() != QStringLiteral("ok")) damaged(result.toText());
}

void checkMarks(const SqliteDb& db) {
    const qint64 appId = qint64(db.scalar(QStringLiteral("PRAGMA application_id")).toNumber());
    if (appId != 0 && appId != KelvorApplicationId)
        throw KelvorError(QStringLiteral("The database belongs to another program"));
    const qint64 version = qint64(db.scalar(QStringLiteral("PRAGMA user_version")).toNumber());
    if (version > KelvorSchemaVersion)
        throw KelvorError(
            QStringLiteral("The database was made by a newer version (schema %1)").arg(version));
}

// ---- the schema a file carries ----

// One column as PRAGMA table_xinfo describes it.
struct TColumnInfo {
    QString Name;
    QString Type;
    bool NotNull = false;
    QString Default;  // the default's SQL text; empty for none
    int KeyPart = 0;  // its place in the primary key, 0 outside it
    int Hidden = 0;   // 0 an ordinary column, 1 hidden, 2 and 3 generated

    // The declaration as a reader of a message knows it.
    QString Declaration() const {
        QString text = Type;
        if (NotNull) text += QStringLiteral(" NOT NULL");
        if (!Default.isEmpty()) text += QStringLiteral(" DEFAULT ") + Default;
        if (KeyPart > 0) text += QStringLiteral(" PRIMARY KEY");
        return text.trimmed();
    }
    bool SameDeclaration(const TColumnInfo& other) const {
        return Type.compare(other.Type, Qt::CaseInsensitive) == 0 && NotNull == other.NotNull &&
               Default == other.Default && KeyPart == other.KeyPart;
    }
};

// One entry of sqlite_schema, with the columns of a table.
struct TSchemaObject {
    QString Type;  // table, index, view or trigger
    QString Name;
    QString Table;
    QString Sql;  // blanks folded
    QList<TColumnInfo> Columns;
};

// The schema is read from sqlite_schema and the pragmas only: nothing here runs a view, a
// trigger or a generated column's expression.
QList<TSchemaObject> schemaOf(const SqliteDb& db) {
    QList<TSchemaObject> objects;  // tables first: a missing table is named before its indexes
    for (const QList<Value>& row :
         db.query(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_schema "
                                 "ORDER BY type <> 'table', type, name")))
        objects.append({row.value(0).toText(),
                        row.value(1).toText(),
                        row.value(2).toText(),
                        row.value(3).toText().simplified(),
                        {}});
    for (TSchemaObject& object : objects) {
        if (object.Type != QStringLiteral("table")) continue;
        for (const QList<Value>& c :
             db.query(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk, hidden "
                                     "FROM pragma_table_xinfo(?)"),
                      {Value(object.Name)}))
            object.Columns.append({c.value(0).toText(), c.value(1).toText(),
                                   c.value(2).toNumber() != 0, c.value(3).toText(),
                                   int(c.value(4).toNumber()), int(c.value(5).toNumber())});
    }
    return objects;
}

// The schema CreateSchema makes, read back the same way; built once.
const QList<TSchemaObject>& ourSchema() {
    static const QList<TSchemaObject> schema = [] {
        SqliteDb db;
        QString error;
        if (!db.open(QStringLiteral(":memory:"), false, &error)) throw KelvorError(error);
        CreateSchema(db);
        return schemaOf(db);
    }();
    return schema;
}

const TSchemaObject* findObject(const QList<TSchemaObject>& objects, const QString& type,
                                const QString& name) {
    for (const TSchemaObject& o : objects)
        if (o.Type == type && o.Name.compare(name, Qt::CaseInsensitive) == 0) return &o;
    return nullptr;
}

const TColumnInfo* findColumn(const QList<TColumnInfo>& columns, const QString& name) {
    for (const TColumnInfo& c : columns)
        if (c.Name.compare(name, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

void checkColumns(const TSchemaObject& ours, const TSchemaObject& theirs) {
    const QString& table = ours.Name;
    for (const TColumnInfo& c : theirs.Columns)
        if (c.Hidden != 0)
            throw KelvorError(
                QStringLiteral("Table %1 has a %2 column %3, which is not ours")
                    .arg(table,
                         c.Hidden >= 2 ? QStringLiteral("generated") : QStringLiteral("hidden"),
                         c.Name));
    for (const TColumnInfo& c : ours.Columns) {
        const TColumnInfo* found = findColumn(theirs.Columns, c.Name);
        if (!found)
            throw KelvorError(QStringLiteral("Table %1 has no column %2").arg(table, c.Name));
        if (!found->SameDeclaration(c))
            throw KelvorError(QStringLiteral("Column %1.%2 is declared %3; ours is %4")
                                  .arg(table, c.Name, found->Declaration(), c.Declaration()));
    }
    for (const TColumnInfo& c : theirs.Columns)
        if (!findColumn(ours.Columns, c.Name))
            throw KelvorError(
                QStringLiteral("Table %1 has a column %2, which is not ours").arg(table, c.Name));
}

// Accepts our own schema only: a view, a trigger, a generated column, an extra table or
// index would run its own SQL on later reads and writes.
void checkSchema(const SqliteDb& db) {
    QList<TSchemaObject> theirs;
    try {
        theirs = schemaOf(db);
    } catch (const KelvorError& e) {
        damaged(e.text());
    }
    const QList<TSchemaObject>& ours = ourSchema();
    for (const TSchemaObject& o : ours)
        if (!findObject(theirs, o.Type, o.Name))
            throw KelvorError(QStringLiteral("The database has no %1 %2").arg(o.Type, o.Name));
    for (const TSchemaObject& o : theirs)
        if (!findObject(ours, o.Type, o.Name))
            throw KelvorError(QStringLiteral("The database carries a %1 %2, which is not ours")
                                  .arg(o.Type, o.Name));
    for (const TSchemaObject& o : ours) {
        const TSchemaObject& found = *findObject(theirs, o.Type, o.Name);
        checkColumns(o, found);
        // What the pragmas do not show (constraints, collations, an index's columns).
        if (found.Sql != o.Sql || found.Table.compare(o.Table, Qt::CaseInsensitive) != 0)
            throw KelvorError(
                QStringLiteral("The %1 %2 is declared differently from ours").arg(o.Type, o.Name));
    }
}

}  // namespace

// ---- schema ----

QString TableName(TPageOption table) {
    return QLatin1String(GridTable(table).Table);
}

QString TableKey(TPageOption table) {
    return QLatin1String(GridTable(table).Key);
}

QStringList TableColumns(TPageOption table, bool withKey) {
    const TTableDef& def = TableDef(table);
    QStringList names;
    for (int i = (def.HasKey && !withKey) ? 1 : 0; i < def.Columns.size(); ++i)
        names.append(QLatin1String(def.Columns[i].Name));
    return names;
}

void EmptyTable(const SqliteDb& db, TPageOption table) {
    db.execute(QStringLiteral("DELETE FROM ") + QuotedName(TableName(table)));
}

Value StorableValue(TPageOption table, const QString& column, const Value& value) {
    return StorableValueAt(table, TableColumnIndex(table, column), value);
}

int TableColumnIndex(TPageOption table, const QString& column) {
    const auto& columns = TableDef(table).Columns;
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (column.compare(QLatin1String(columns[i].Name), Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

Value StorableValueAt(TPageOption table, int column, const Value& value) {
    const std::optional<TColumnKind> kind = TableColumnKind(table, column);
    Value scratch;
    return kind ? StorableValueOf(*kind, value, scratch) : value;
}

std::optional<TColumnKind> TableColumnKind(TPageOption table, int column) {
    const auto& columns = TableDef(table).Columns;
    if (column < 0 || column >= columns.size()) return std::nullopt;
    return columns[column].Kind;
}

QList<Value> StorableRow(TPageOption table, const QList<Value>& row) {
    const TTableDef& def = TableDef(table);
    const int first = def.HasKey ? 1 : 0;
    QList<Value> out;
    out.reserve(row.size());
    Value scratch;
    for (int i = 0; i < row.size(); ++i)
        out.append(first + i < def.Columns.size()
                       ? StorableValueOf(def.Columns[first + i].Kind, row[i], scratch)
                       : row[i]);
    return out;
}

QString QuotedName(const QString& name) {
    return quoted(name);
}

QString QuotedNames(const QStringList& names) {
    return quotedList(names);
}

void CreateSchema(const SqliteDb& db) {
    SqliteTransaction tx(db);
    for (const TTableDef& def : TableDefs()) db.executeScript(createTableSql(def));
    db.executeScript(QLatin1String(IndexScript));
    db.executeScript(QStringLiteral("PRAGMA application_id = %1; PRAGMA user_version = %2;")
                         .arg(KelvorApplicationId)
                         .arg(KelvorSchemaVersion));
    tx.commit();
}

namespace {

// Rows 1 to count of a table whose rows are fixed: each numbered by its position, its texts
// empty and its numbers 0.
void insertBlankRows(const SqliteDb& db, TPageOption page, qint64 count) {
    const QStringList columns = TableColumns(page, false);
    QList<Value> values;
    QStringList marks;
    int numberAt = -1;
    for (const QString& name : columns) {
        const TGridColumn& column = *FindColumnByDbName(page, name);
        if (column.Numbering != TRowNumber::None) numberAt = int(values.size());
        const bool text =
            column.Schema.Kind == TColumnKind::Text50 || column.Schema.Kind == TColumnKind::Text255;
        values.append(text ? Value(QString()) : Value(0));
        marks.append(QStringLiteral("?"));
    }
    if (numberAt < 0) throw KelvorError(TableName(page) + QStringLiteral(" numbers no column"));
    SqliteStatement insert =
        db.prepare(QStringLiteral("INSERT INTO ") + quoted(TableName(page)) + QStringLiteral(" (") +
                   quotedList(columns) + QStringLiteral(") VALUES (") +
                   marks.join(QLatin1Char(',')) + QLatin1Char(')'));
    for (qint64 i = 1; i <= count; ++i) {
        values[numberAt] = Value(i);
        insert.bindAll(values);
        insert.step();
        insert.reset();
    }
}

}  // namespace

void CreateTemplateDataBase(const SqliteDb& db, const IConfigRow& config) {
    CreateSchema(db);
    const QStringList names = ConfigColumnNames();
    QList<Value> values;
    QStringList marks;
    for (const QString& name : names) {
        values.emplaceBack(config.Integer(name).value_or(0));
        marks.append(QStringLiteral("?"));
    }
    SqliteTransaction tx(db);
    db.execute(QStringLiteral("INSERT INTO ") + quoted(ConfigTableName) + QStringLiteral(" (") +
                   quotedList(names) + QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) +
                   QLatin1Char(')'),
               values);
    insertBlankRows(db, poDepart, config.Integer(QStringLiteral("departmentCount")).value_or(0));
    insertBlankRows(db, poGroup, config.Integer(QStringLiteral("GroupCount")).value_or(0));
    tx.commit();
}

TSqliteConfigRow::TSqliteConfigRow(const SqliteDb& db) {
    // By name: whatever else the table may hold is never read.
    const QStringList columns = ConfigColumnNames();
    SqliteStatement stmt =
        db.prepare(QStringLiteral("SELECT ") + quotedList(columns) + QStringLiteral(" FROM ") +
                   quoted(ConfigTableName) + QStringLiteral(" LIMIT 1"));
    m_hasRow = stmt.step();
    if (!m_hasRow) return;
    for (int i = 0; i < columns.size(); ++i) m_values.set(columns[i], stmt.columnInt64(i));
}

std::optional<qint64> TSqliteConfigRow::Integer(const QString& column) const {
    return m_values.Integer(column);
}

void ReadDbConfig(const SqliteDb& db, TDbConfig& config) {
    const TSqliteConfigRow row(db);
    if (!row.HasRow()) throw KelvorError(QStringLiteral("The Config table holds no row"));
    TDbConfig fresh;
    fresh.setPackType(config.PackType());
    QString error;
    if (!fresh.Execute(row, &error) || !CheckConfigBounds(fresh, &error)) throw KelvorError(error);
    config = fresh;
}

namespace {

// A table holding more rows than the file's own Config allows would put more records on the
// pages than the register holds, and load them all.
void checkRowCounts(const SqliteDb& db, const TDbConfig& config) {
    for (const TGridTable& table : GridTables()) {
        const QString name = TableName(table.Page);
        const int limit = config.DbCount(table.Page);
        const qint64 rows =
            qint64(db.scalar(QStringLiteral("SELECT count(*) FROM ") + quoted(name)).toNumber());
        if (rows > limit)
            throw KelvorError(
                QStringLiteral("The %1 table holds %2 rows; the file's Config allows %3")
                    .arg(name)
                    .arg(rows)
                    .arg(limit));
    }
}

}  // namespace

void CheckDataBaseFile(const QString& fileName, TDbConfig* config) {
    SqliteDb db;
    QString error;
    if (!db.open(fileName, true, &error)) throw KelvorError(error);
    // The schema first: the integrity check evaluates generated columns, as any read would.
    checkSchema(db);
    checkIntegrity(db);
    checkMarks(db);
    TDbConfig read;
    ReadDbConfig(db, read);
    checkRowCounts(db, read);
    if (config) *config = read;
}
