#pragma once

#include <memory>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include "Value.h"

struct sqlite3;
struct sqlite3_stmt;

// A small RAII wrapper over the sqlite3 C API. Values reach SQL only through bound
// parameters; every failure throws KelvorError with SQLite's own message.

// Whether SqliteStatement::bind() binds the number as an INTEGER: a whole number within 64
// bits (-0 among them, which becomes 0). Other numbers go as REAL.
inline bool BindsAsInteger(double d) {
    // Within the range (which leaves out NaN and the infinities) the cast cuts the fraction.
    return d >= -9.2e18 && d <= 9.2e18 && double(qint64(d)) == d;
}

// UTF-8 as SQLite holds a text, decoded with a leading U+FEFF kept: QString::fromUtf8() drops
// it, and the text stored with it would come back without it.
QString TextFromUtf8(const char* data, qsizetype size);

// One prepared statement; finalized by its destructor.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const QString& sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&&) = delete;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters count from 1. Null -> NULL, Boolean -> 0/1, whole numbers -> INTEGER,
    // other numbers -> REAL, text and date-times -> TEXT.
    void bind(int index, const Value& value);
    void bindAll(const QList<Value>& values);
    // The statement's parameters, counted from 1; a named one keeps its prefix (":id"), a
    // plain "?" has an empty name.
    int parameterCount() const;
    QString parameterName(int index) const;

    // True when a row is ready, false when the statement has finished.
    bool step();
    // Rewinds the statement and clears its bindings for the next run.
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    // Columns declared BOOLEAN come back as Boolean, INTEGER and REAL as numbers, TEXT as
    // text, NULL as null.
    Value column(int column) const;
    qint64 columnInt64(int column) const;
    QList<Value> row() const;

private:
    bool declaredBoolean(int column) const;

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    // Per result column: whether it is declared Boolean (-1: not asked yet). Known after the
    // first row, so reading a table does not look at the declaration for every cell.
    mutable std::vector<signed char> m_boolean;
};

// One connection to one database file.
class SqliteDb {
public:
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Opens (readOnly: without creating) the file. False with SQLite's text on failure; an
    // open connection is closed first. Every connection runs defensive and distrusts the
    // file's schema: its views, triggers and defaults may call innocuous functions only.
    bool open(const QString& fileName, bool readOnly = false, QString* error = nullptr);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString fileName() const { return m_fileName; }
    sqlite3* handle() const { return m_db; }

    // Throws KelvorError when the connection is closed or the text does not prepare.
    SqliteStatement prepare(const QString& sql) const;
    // Runs one statement with its parameters to the end; the count of changed rows.
    int execute(const QString& sql, const QList<Value>& params = {}) const;
    // Runs one query with its parameters and collects every row.
    QList<QList<Value>> query(const QString& sql, const QList<Value>& params = {}) const;
    // The first column of the first row, null when there is none.
    Value scalar(const QString& sql, const QList<Value>& params = {}) const;
    // True when the query with its parameters gives a row. Its statement is prepared on the
    // first call and kept until the connection closes: for checks that run once per row.
    bool exists(const QString& sql, const QList<Value>& params) const;
    // Runs text that may hold several statements and takes no values (schema, pragmas).
    void executeScript(const QString& sql) const;
    qint64 lastInsertRowId() const;

    // A consistent copy of the whole database written to a new file (VACUUM INTO). A write
    // that fails throws the system's reason ("No space left on device", "File too large").
    void snapshotTo(const QString& fileName) const;

private:
    sqlite3* requireOpen() const;

    sqlite3* m_db = nullptr;
    QString m_fileName;
    mutable QHash<QString, std::shared_ptr<SqliteStatement>> m_kept;  // by SQL text
};

// Begins a transaction; rolls it back on destruction unless commit() ran. Inside a
// transaction already open it is a savepoint of it: its rollback undoes only its own work,
// and its commit leaves that work to the outer transaction.
class SqliteTransaction {
public:
    explicit SqliteTransaction(const SqliteDb& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void commit();

private:
    const SqliteDb& m_db;
    bool m_nested = false;
    bool m_done = false;
};

// The 16-byte header every SQLite database file starts with.
bool HasSqliteHeader(const QByteArray& bytes);
