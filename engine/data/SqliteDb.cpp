/*
 * Wraps the SQLite C API so the rest of the program works only with Value objects and KelvorError.
 * SqliteDb owns one connection and hands out SqliteStatement objects, which prepare SQL, bind
 * Values, step through rows and turn result columns back into Values. Numbers are bound through
 * BindsAsInteger, and text is read through TextFromUtf8, so stored values come back in the same
 * form. exists() keeps its prepared statements in m_kept until close() clears them; every other
 * statement lives only for its call. SqliteTransaction wraps work in BEGIN IMMEDIATE, or in a
 * savepoint when a transaction is already open.
 */
#include "SqliteDb.h"

#include <cerrno>
#include <cstring>

#include <sqlite3.h>

#include "KelvorError.h"
#include "uUtils.h"

namespace {

// A null handle gives a fixed text instead of asking SQLite for one.
QString sqliteText(sqlite3* db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("database not open");
}

// It never returns, so step() needs no return statement after calling it.
[[noreturn]] void fail(sqlite3* db, const QString& what) {
    throw KelvorError(what + QStringLiteral(": ") + sqliteText(db));
}

// Whether a column's declared type names a Boolean.
bool namesBoolean(const char* declType) {
    // Expression columns have no declared type and are never Boolean. The first-letter test skips
    // the four-character compare for most positions, and the match may occur anywhere, so
    // "BOOLEAN" and "bool" both count.
    if (!declType) return false;
    for (const char* p = declType; *p; ++p)
        if ((*p | 0x20) == 'b' && qstrnicmp(p, "BOOL", 4) == 0) return true;
    return false;
}

}  // namespace

// Counts leading three-byte marks: EF BB BF EF BB BF 41 gives marks = 2 and returns two U+FEFF
// followed by "A". The size test keeps memcmp inside the data.
QString TextFromUtf8(const char* data, qsizetype size) {
    static constexpr char Bom[] = "\xEF\xBB\xBF";
    qsizetype marks = 0;
    while (size - 3 * marks >= 3 && std::memcmp(data + 3 * marks, Bom, 3) == 0) ++marks;
    if (marks == 0) return QString::fromUtf8(data, size);
    // The decoder drops one mark at the start of what it is given: it is given none.
    return QString(marks, QChar(0xFEFF)) + QString::fromUtf8(data + 3 * marks, size - 3 * marks);
}

// ---- SqliteStatement ----

SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql) : m_db(db) {
    const QByteArray text = sql.toUtf8();
    // On failure the handle's message is read by fail() after finalizing, because finalizing a
    // null statement does not replace that message.
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        fail(db, QStringLiteral("Prepare failed"));
    }
    // Text holding only whitespace or comments prepares without error but yields no statement; it
    // is rejected so a new object always has one.
    if (!m_stmt) throw KelvorError(QStringLiteral("Prepare failed: empty statement"));
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_stmt);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt), m_boolean(std::move(other.m_boolean)) {
    // Only this object finalizes the statement now; the source's destructor finalizes null.
    other.m_stmt = nullptr;
}

// Example: 3.0 binds as INTEGER 3 and 2.5 as REAL 2.5. Date-times and lists bind as their toText()
// form.
void SqliteStatement::bind(int index, const Value& value) {
    int rc = SQLITE_OK;
    switch (value.kind()) {
        case Value::Kind::Null:
            rc = sqlite3_bind_null(m_stmt, index);
            break;
        case Value::Kind::Bool:
            rc = sqlite3_bind_int(m_stmt, index, value.toBool() ? 1 : 0);
            break;
        case Value::Kind::Number: {
            const double d = value.toNumber();
            rc = BindsAsInteger(d) ? sqlite3_bind_int64(m_stmt, index, qint64(d))
                                   : sqlite3_bind_double(m_stmt, index, d);
            break;
        }
        case Value::Kind::Text:
        case Value::Kind::DateTime:
        case Value::Kind::List: {
            const QByteArray text = value.toText().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because text is destroyed when this
            // block ends.
            rc = sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()),
                                   SQLITE_TRANSIENT);
            break;
        }
    }
    if (rc != SQLITE_OK) fail(m_db, QStringLiteral("Bind failed"));
}

void SqliteStatement::bindAll(const QList<Value>& values) {
    // The count must match exactly: three placeholders given two values throw before anything is
    // bound.
    if (values.size() != sqlite3_bind_parameter_count(m_stmt))
        throw KelvorError(QStringLiteral("Statement expects %1 values, %2 given")
                              .arg(sqlite3_bind_parameter_count(m_stmt))
                              .arg(values.size()));
    for (int i = 0; i < values.size(); ++i) bind(i + 1, values[i]);
}

int SqliteStatement::parameterCount() const {
    return sqlite3_bind_parameter_count(m_stmt);
}

QString SqliteStatement::parameterName(int index) const {
    return QString::fromUtf8(sqlite3_bind_parameter_name(m_stmt, index));
}

bool SqliteStatement::step() {
    // Anything other than a row or the end throws, including a busy file after the connection's
    // timeout.
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(m_db, QStringLiteral("Statement failed"));
}

void SqliteStatement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_boolean.clear();  // a schema change re-prepares the statement on its next step
}

bool SqliteStatement::declaredBoolean(int column) const {
    // The cache is sized on first use, with every entry -1. Columns outside it are looked up on
    // each call and not stored.
    if (m_boolean.empty()) m_boolean.assign(size_t(std::max(columnCount(), 0)), -1);
    if (column < 0 || size_t(column) >= m_boolean.size())
        return namesBoolean(sqlite3_column_decltype(m_stmt, column));
    signed char& known = m_boolean[size_t(column)];
    if (known < 0) known = namesBoolean(sqlite3_column_decltype(m_stmt, column)) ? 1 : 0;
    return known == 1;
}

int SqliteStatement::columnCount() const {
    return sqlite3_column_count(m_stmt);
}

QString SqliteStatement::columnName(int column) const {
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

// A number in a column declared Boolean becomes Boolean by non-zero, so a stored 2 reads as true.
Value SqliteStatement::column(int column) const {
    switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_NULL:
            return Value();
        case SQLITE_INTEGER: {
            const qint64 n = sqlite3_column_int64(m_stmt, column);
            if (declaredBoolean(column)) return Value(n != 0);
            return Value(n);
        }
        case SQLITE_FLOAT: {
            const double d = sqlite3_column_double(m_stmt, column);
            if (declaredBoolean(column)) return Value(d != 0);
            return Value(d);
        }
        default: {
            // Text is fetched before its byte count, because the count only gives the UTF-8 length
            // once the text has been converted. Blobs fall here too and are read as text.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
            return Value(TextFromUtf8(text, sqlite3_column_bytes(m_stmt, column)));
        }
    }
}

qint64 SqliteStatement::columnInt64(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

QList<Value> SqliteStatement::row() const {
    QList<Value> values;
    const int n = columnCount();
    values.reserve(n);
    for (int i = 0; i < n; ++i) values.append(column(i));
    return values;
}

// ---- SqliteDb ----

SqliteDb::~SqliteDb() {
    close();
}

bool SqliteDb::open(const QString& fileName, bool readOnly, QString* error) {
    // Closing first means a failed open leaves the object closed rather than still on the old
    // file.
    close();
    // One thread uses a connection (the main thread the working database): SQLite's own
    // per-call locking is not needed.
    const int flags =
        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
        SQLITE_OPEN_NOMUTEX;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(fileName.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A handle can exist even when opening fails; it carries the message and must still be
        // closed.
        if (error) *error = db ? sqliteText(db) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        return false;
    }
    // Extended codes let snapshotTo() see the full error code; it masks it back to the primary
    // code.
    sqlite3_extended_result_codes(db, 1);
    // Waits up to 2000 ms for a locked file before a statement fails as busy.
    sqlite3_busy_timeout(db, 2000);
    // Files come from outside: a schema may call no function that has side effects, and no
    // statement may corrupt the file on purpose (writable_schema and the like).
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    m_db = db;
    m_fileName = fileName;
    return true;
}

void SqliteDb::close() {
    if (!m_db) return;
    // Kept statements are released first, so they are finalized before the handle closes.
    m_kept.clear();
    // A statement still alive keeps the handle until it is finalized.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_fileName.clear();
}

sqlite3* SqliteDb::requireOpen() const {
    if (!m_db) throw KelvorError(QStringLiteral("The database is not connected"));
    return m_db;
}

SqliteStatement SqliteDb::prepare(const QString& sql) const {
    return SqliteStatement(requireOpen(), sql);
}

// One statement is kept per distinct SQL text. Resetting it after the step means it holds no open
// read between calls.
bool SqliteDb::exists(const QString& sql, const QList<Value>& params) const {
    requireOpen();
    std::shared_ptr<SqliteStatement>& kept = m_kept[sql];
    if (!kept) kept = std::make_shared<SqliteStatement>(prepare(sql));
    // Held here: a failure below may not leave it half run for the next caller.
    const std::shared_ptr<SqliteStatement> stmt = kept;
    stmt->reset();
    try {
        stmt->bindAll(params);
        const bool found = stmt->step();
        stmt->reset();
        return found;
    } catch (...) {
        stmt->reset();
        throw;
    }
}

int SqliteDb::execute(const QString& sql, const QList<Value>& params) const {
    SqliteStatement stmt = prepare(sql);
    stmt.bindAll(params);
    while (stmt.step()) {
    }
    // This is the count of the connection's last insert, update or delete. A statement that
    // changes no rows leaves the earlier count in place.
    return sqlite3_changes(m_db);
}

QList<QList<Value>> SqliteDb::query(const QString& sql, const QList<Value>& params) const {
    SqliteStatement stmt = prepare(sql);
    stmt.bindAll(params);
    QList<QList<Value>> rows;
    while (stmt.step()) rows.append(stmt.row());
    return rows;
}

Value SqliteDb::scalar(const QString& sql, const QList<Value>& params) const {
    SqliteStatement stmt = prepare(sql);
    stmt.bindAll(params);
    // No row, or a statement without columns, gives a null Value.
    return stmt.step() && stmt.columnCount() > 0 ? stmt.column(0) : Value();
}

void SqliteDb::executeScript(const QString& sql) const {
    char* message = nullptr;
    // sqlite3_exec runs the statements in turn and stops at the first error. SQLite allocates the
    // message, and it is freed here.
    if (sqlite3_exec(requireOpen(), sql.toUtf8().constData(), nullptr, nullptr, &message) !=
        SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : "unknown error");
        sqlite3_free(message);
        throw KelvorError(QStringLiteral("Statement failed: ") + text);
    }
}

qint64 SqliteDb::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(requireOpen());
}

void SqliteDb::snapshotTo(const QString& fileName) const {
    try {
        // The target name is bound as a parameter like any other value.
        execute(QStringLiteral("VACUUM INTO ?"), {Value(fileName)});
    } catch (const KelvorError&) {
        // SQLite's texts ("database or disk is full", "disk I/O error") hide what the system
        // said: a full disk reads as SQLITE_FULL, other write failures keep the errno.
        if ((sqlite3_extended_errcode(m_db) & 0xFF) == SQLITE_FULL)
            throw KelvorError(SystemErrorText(ENOSPC));
        // Zero means the system reported no error; SQLite's own error is then rethrown.
        if (const int code = sqlite3_system_errno(m_db)) throw KelvorError(SystemErrorText(code));
        throw;
    }
}

// ---- SqliteTransaction ----

namespace {
// Every nesting level uses this one name; ROLLBACK TO and RELEASE act on the most recent savepoint
// with the name.
const QString SavepointName = QStringLiteral("kelvor_nested");
}  // namespace

SqliteTransaction::SqliteTransaction(const SqliteDb& db)
    : m_db(db), m_nested(db.isOpen() && sqlite3_get_autocommit(db.handle()) == 0) {
    // BEGIN IMMEDIATE takes the write lock at the start, so a busy file fails here instead of
    // partway through the work.
    m_db.executeScript(m_nested ? QStringLiteral("SAVEPOINT ") + SavepointName
                                : QStringLiteral("BEGIN IMMEDIATE"));
}

SqliteTransaction::~SqliteTransaction() {
    if (m_done || !m_db.isOpen()) return;
    try {
        // ROLLBACK TO undoes the savepoint's work but keeps the savepoint open; RELEASE then
        // removes it, leaving the outer transaction running.
        m_db.executeScript(m_nested
                               ? QStringLiteral("ROLLBACK TO %1; RELEASE %1").arg(SavepointName)
                               : QStringLiteral("ROLLBACK"));
    } catch (const KelvorError&) {
        // A failed statement may already have ended the transaction.
    }
}

void SqliteTransaction::commit() {
    m_db.executeScript(m_nested ? QStringLiteral("RELEASE ") + SavepointName
                                : QStringLiteral("COMMIT"));
    // Set only after success, so a COMMIT that throws still gets the destructor's rollback.
    m_done = true;
}

bool HasSqliteHeader(const QByteArray& bytes) {
    // The explicit length keeps the trailing NUL as the sixteenth byte.
    static const QByteArray magic("SQLite format 3\0", 16);
    return bytes.startsWith(magic);
}
