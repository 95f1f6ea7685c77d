/*
 * Holds the rows of one SQL query in memory over a SqliteDb connection and writes a row's edits
 * back to its table through insert, update and delete statements that are prepared once per
 * connection and text. Each row lives in a flat vector of values, one slot of FieldCount() values
 * per row, and m_order maps row positions to slots so that inserts and deletes move only integers;
 * freed slots are reused. Changes start with Edit, Insert or Append and end with Post or Cancel.
 * Observers hear of every change unless controls are disabled, which gives one reset at the end
 * instead. Bulk work defers reading rows back and keeps in-memory value indexes for HoldsValue.
 */
#include "DataSet.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

// Rows grow by moving values: a copying move would make loading a large table slow.
static_assert(std::is_nothrow_move_constructible_v<Value>);

namespace {

// What FieldValue hands back when there is no current row or the field is out of range; it is
// namespace-scope, so the reference stays valid.
const Value NullValue;

// Fields and text setters are looked up by the lower-case name, so "Name" and "NAME" find the same
// field.
QString fieldKey(const QString& name) {
    return name.toLower();
}

// A statement prepared on one connection. The statement keeps its connection's handle alive,
// so a handle that differs from the connection's present one means it was reopened.
struct TPrepared {
    QString Text;
    // Only compared with db.handle() in fits(); a reopened connection has another handle, and that
    // forces a new prepare.
    const sqlite3* Handle = nullptr;
    std::unique_ptr<SqliteStatement> Statement;
    // Change statements: per parameter, the field, whether its old value is meant, the
    // table's column it goes to (-1: none) and that column's kind.
    struct TParam {
        int Field;
        bool Old;
        int Column;
        std::optional<TColumnKind> Kind;
    };
    std::vector<TParam> Params;
    // An insert statement that is the table's own over every field but the key: a row it
    // stores can take the values the table gives back without reading them.
    bool ShowsStored = false;
    // The read-back statement: per result column, the field it fills (-1: none).
    std::vector<int> ColumnFields;

    // True only when there is a statement, prepared on the connection's present handle, for this
    // same text; otherwise the caller prepares again and rebuilds the maps below.
    bool fits(const SqliteDb& db, const QString& text) const {
        // The same statement text is nearly always the same shared string: no need to
        // compare it character by character for every row.
        const bool sameText =
            (Text.constData() == text.constData() && Text.size() == text.size()) || Text == text;
        return Statement && Handle == db.handle() && sameText;
    }
    // If db.prepare throws, the assignment never happens and the old statement, handle and text
    // stay as they were. After a successful prepare, the per-statement maps are emptied for the
    // caller to fill.
    void prepare(const SqliteDb& db, const QString& text) {
        Statement = std::make_unique<SqliteStatement>(db.prepare(text));
        Handle = db.handle();
        Text = text;
        Params.clear();
        ShowsStored = false;
        ColumnFields.clear();
    }
};

const QString OldPrefix = QStringLiteral("Old_");

// "abc" in a number column, or "yes" in a Boolean one, is refused rather than stored as 0.
Value parseTyped(Value::Kind stores, const QString& text) {
    // Called only for Number and Boolean fields. Booleans are trimmed and folded to lower case: "
    // TRUE " and "-1" give true, "0" gives false, and "2" throws.
    if (stores == Value::Kind::Number) {
        double d = 0;
        if (!Value::parseNumber(text, d))
            throw KelvorError(QStringLiteral("'%1' is not a valid number").arg(text));
        return Value(d);
    }
    const QString t = text.trimmed().toLower();
    if (t == QStringLiteral("1") || t == QStringLiteral("-1") || t == QStringLiteral("true"))
        return Value(true);
    if (t == QStringLiteral("0") || t == QStringLiteral("false")) return Value(false);
    throw KelvorError(QStringLiteral("'%1' is not a valid Boolean value").arg(text));
}

// Locate's rule: numbers and Booleans by value, texts by the case rule, null only null.
class TMatcher {
public:
    // Converts the wanted value to text and to a number once, not once per row. It keeps a
    // reference to wanted, so the matcher must not outlive that value; findRow uses it only within
    // the call.
    TMatcher(const Value& wanted, Qt::CaseSensitivity cs)
        : m_wanted(wanted), m_text(wanted.toText()), m_cs(cs) {
        m_number = wanted.toNumber(&m_isNumber);
    }
    bool operator()(const Value& stored) const {
        // Null matches only null. A wanted value that does not convert to a number matches no
        // Number or Boolean cell. Any non-zero number matches true, so wanted 2 finds a stored
        // true. Texts are compared by the case rule given.
        if (stored.isNull() || m_wanted.isNull()) return stored.isNull() && m_wanted.isNull();
        switch (stored.kind()) {
            case Value::Kind::Number:
                return m_isNumber && stored.toNumber() == m_number;
            case Value::Kind::Bool:
                return m_isNumber && stored.toBool() == (m_number != 0);
            case Value::Kind::Text:
                return stored.textIf()->compare(m_text, m_cs) == 0;
            default:
                return stored == m_wanted;
        }
    }

private:
    const Value& m_wanted;
    QString m_text;
    Qt::CaseSensitivity m_cs;
    double m_number = 0;
    bool m_isNumber = false;
};

}  // namespace

// One cached statement per change kind, indexed by TChange, plus the read-back select. Open
// replaces the whole set, because parameter-to-field maps depend on the field list.
struct TDataSet::TStatements {
    TPrepared Change[3];
    TPrepared ReadBack;
};

template <typename F>
void TDataSet::notify(F&& f) {
    // While controls are disabled, the notice is only recorded; EnableControls later sends one
    // reset in place of every skipped notice.
    if (m_disabled > 0) {
        m_missedNotice = true;
        return;
    }
    // A copy, so an observer that adds or removes observers during its call does not disturb the
    // loop.
    const std::vector<IDataSetObserver*> observers = m_observers;
    for (IDataSetObserver* o : observers) f(*o);
}

TDataSet::TDataSet(const SqliteDb& db, TPageOption table)
    : m_db(db), m_table(table), m_statements(std::make_unique<TStatements>()) {}

TDataSet::~TDataSet() = default;

// ---- the query and the change statements ----

void TDataSet::SetSQL(const QString& sql, const QList<Value>& params) {
    m_sql = sql;
    m_params = params;
}

// An empty text means statementText() builds the default statement from the table.
void TDataSet::SetInsertSQL(const QString& sql) {
    m_changeSql[int(TChange::Insert)] = sql;
}

void TDataSet::SetUpdateSQL(const QString& sql) {
    m_changeSql[int(TChange::Update)] = sql;
}

void TDataSet::SetDeleteSQL(const QString& sql) {
    m_changeSql[int(TChange::Delete)] = sql;
}

QString TDataSet::InsertSQL() const {
    return statementText(TChange::Insert);
}

QString TDataSet::UpdateSQL() const {
    return statementText(TChange::Update);
}

QString TDataSet::DeleteSQL() const {
    return statementText(TChange::Delete);
}

QString TDataSet::statementText(TChange change) const {
    const QString& own = m_changeSql[int(change)];
    return own.isEmpty() ? defaultStatement(change) : own;
}

QString TDataSet::defaultStatement(TChange change) const {
    // Only the table's columns that the query also returns as fields, so every parameter of the
    // default statement has a field to bind from.
    QStringList columns;
    for (const QString& column : TableColumns(m_table, false))
        if (FieldIndex(column) >= 0) columns.append(column);
    switch (change) {
        case TChange::Insert:
            return InsertStatement(m_table, columns);
        case TChange::Update:
            return UpdateStatement(m_table, columns);
        case TChange::Delete:
            return DeleteStatement(m_table);
    }
    // Returned only for a TChange value outside the three handled cases.
    return QString();
}

namespace {

// " WHERE <key> = :Old_<key>"
QString whereOldKey(TPageOption table) {
    // The key is bound from its value before the edit (Old_ parameter), so an update that changes
    // the key still addresses the stored row.
    const QString key = TableKey(table);
    return QStringLiteral(" WHERE ") + QuotedName(key) + QStringLiteral(" = :") + OldPrefix + key;
}

}  // namespace

// For columns {Name, Price} this gives INSERT INTO <table> (<quoted Name, Price>) VALUES (:Name,
// :Price). Parameter names equal field names, so runChange can map each one back to its field.
// With no columns, the table's defaults fill the row.
QString InsertStatement(TPageOption table, const QStringList& columns) {
    const QString name = QuotedName(TableName(table));
    if (columns.isEmpty())
        return QStringLiteral("INSERT INTO ") + name + QStringLiteral(" DEFAULT VALUES");
    QStringList params;
    for (const QString& c : columns) params.append(QLatin1Char(':') + c);
    return QStringLiteral("INSERT INTO ") + name + QStringLiteral(" (") + QuotedNames(columns) +
           QStringLiteral(") VALUES (") + params.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString UpdateStatement(TPageOption table, const QStringList& columns) {
    // Empty when the table has no key or there is nothing to set; runChange refuses an empty text.
    if (TableKey(table).isEmpty() || columns.isEmpty()) return QString();
    QStringList sets;
    for (const QString& c : columns) sets.append(QuotedName(c) + QStringLiteral(" = :") + c);
    return QStringLiteral("UPDATE ") + QuotedName(TableName(table)) + QStringLiteral(" SET ") +
           sets.join(QStringLiteral(", ")) + whereOldKey(table);
}

QString DeleteStatement(TPageOption table) {
    if (TableKey(table).isEmpty()) return QString();
    return QStringLiteral("DELETE FROM ") + QuotedName(TableName(table)) + whereOldKey(table);
}

// ---- open and close ----

void TDataSet::Open() {
    // The reset notices bracket the whole reload, including the failing case, so views never see
    // the rows half-built.
    notify([](IDataSetObserver& o) { o.aboutToReset(); });
    m_state = TDataSetState::Inactive;
    // The new query's fields may differ, and the cached parameter and column maps refer to field
    // numbers.
    m_statements = std::make_unique<TStatements>();
    m_oldValues.clear();
    m_unread = false;  // every row is read now
    m_unreadExact = true;
    m_reservedRows = 0;
    m_valueIndex.clear();
    try {
        SqliteStatement stmt = m_db.prepare(m_sql);
        stmt.bindAll(m_params);
        QStringList names;
        for (int i = 0; i < stmt.columnCount(); ++i) names.append(stmt.columnName(i));
        setFields(names);
        loadRows(stmt);
    } catch (...) {
        // On failure the set is left Inactive with no fields and no rows, and the exception is
        // passed on.
        setFields({});
        clearRows();
        notify([](IDataSetObserver& o) { o.reset(); });
        throw;
    }
    m_state = TDataSetState::Browse;
    // The first row becomes current; an empty result leaves no current row and eof set.
    m_current = IsEmpty() ? -1 : 0;
    m_eof = IsEmpty();
    notify([](IDataSetObserver& o) { o.reset(); });
}

// Rebuilds every per-field table. m_fieldIndex maps the folded name to the first field of that
// name, so duplicates keep the first: for fields "id" and "ID", both map to 0, and only "id" goes
// into m_fieldExact. The Latin-1 name cache is emptied because its field numbers are stale.
void TDataSet::setFields(const QStringList& names) {
    m_fields = names;
    m_fieldIndex.clear();
    m_fieldExact.clear();
    m_latin1Fields.fill({});
    m_fieldStores.clear();
    for (int i = 0; i < m_fields.size(); ++i) {
        const QString& name = m_fields[i];
        const int first = m_fieldIndex.value(fieldKey(name), i);
        m_fieldIndex.insert(fieldKey(name), first);
        if (first == i) m_fieldExact.insert(name, i);
        // A field that is no column of the table keeps what it is given, as a text column.
        const std::optional<TColumnKind> kind =
            TableColumnKind(m_table, TableColumnIndex(m_table, name));
        m_fieldStores.push_back(kind ? StoredKindOf(*kind) : Value::Kind::Text);
    }
    const QString key = TableKey(m_table);
    // The key's field number, or -1 when the table has no key or the query does not return it.
    m_keyField = key.isEmpty() ? -1 : FieldIndex(key);
    fitTextSetters();
}

void TDataSet::loadRows(SqliteStatement& stmt) {
    const size_t n = size_t(m_fields.size());
    clearRows();
    // Room for every row at once: growing by doubling would write about twice the memory
    // and move every value on the way, which costs more than counting the rows first.
    const size_t rows = m_rowsHint > 0 ? m_rowsHint : countRows();
    m_rowsHint = 0;
    m_cells.reserve(rows * n);
    m_order.reserve(rows);
    int slot = 0;
    while (stmt.step()) {
        for (size_t c = 0; c < n; ++c) m_cells.push_back(stmt.column(int(c)));
        // Loaded rows sit in slot order, so m_order starts as the identity 0, 1, 2, ...
        m_order.push_back(slot++);
    }
}

size_t TDataSet::countRows() const {
    try {
        const Value count = m_db.scalar(
            QStringLiteral("SELECT count(*) FROM (") + m_sql + QLatin1Char(')'), m_params);
        return size_t(std::max(count.toNumber(), 0.0));
    } catch (const KelvorError&) {
        return 0;  // a text that is no plain select: the rows grow as they come
    }
}

void TDataSet::Close() {
    // Closing a closed set sends no notices. Fields stay as they were, and only the rows go.
    if (!Active()) return;
    notify([](IDataSetObserver& o) { o.aboutToReset(); });
    m_state = TDataSetState::Inactive;
    clearRows();
    notify([](IDataSetObserver& o) { o.reset(); });
}

// Also forgets any pending old values and the current row, so a following Post or Cancel finds
// nothing to do.
void TDataSet::clearRows() {
    m_cells.clear();
    m_order.clear();
    m_freeSlots.clear();
    m_oldValues.clear();
    m_current = -1;
    m_eof = true;
}

void TDataSet::Refresh() {
    if (!Active()) {
        Open();
        return;
    }
    // A pending edit is posted before the reload, and a failing post throws before anything is
    // reloaded.
    checkBrowseMode();
    const TDisabledControls quiet(*this);
    // The key value of the current row. After the reload, the row with that key becomes current
    // again. If it is gone, Open's choice of the first row stands.
    const Value bookmark = Bookmark();
    // About as many rows as before: room for them without counting first.
    m_rowsHint = size_t(RowCount());
    Open();
    GotoBookmark(bookmark);
}

// ---- fields ----

int TDataSet::FieldIndex(const QString& name) const {
    // Most callers spell the name as the query does: found without folding its case.
    const auto exact = m_fieldExact.constFind(name);
    // Exact spelling first; the folded map then catches other spellings of the same name.
    return exact != m_fieldExact.cend() ? *exact : m_fieldIndex.value(fieldKey(name), -1);
}

int TDataSet::FieldIndex(QLatin1String name) const {
    // Placed by where the text lies: the column tables' names are the same few static texts.
    // A hit is checked against the name itself, so another text at that address is no harm;
    // a name placed where another was takes its place.
    TLatin1Field& known = m_latin1Fields[(quintptr(name.data()) >> 3) % m_latin1Fields.size()];
    if (known.Data == name.data() && QLatin1String(known.Text) == name) return known.Field;
    const int field = FieldIndex(QString(name));
    known = {name.data(), QByteArray(name.data(), name.size()), field};
    return field;
}

// Like FieldIndex, but an unknown name throws instead of giving -1.
int TDataSet::RequireField(const QString& name) const {
    const int field = FieldIndex(name);
    if (field < 0) throw KelvorError(QStringLiteral("Field '%1' not found").arg(name));
    return field;
}

const Value& TDataSet::FieldValue(int field) const {
    // Never throws; a missing row or field reads as null.
    if (m_current < 0 || field < 0 || field >= FieldCount()) return NullValue;
    return Cell(m_current, field);
}

const Value& TDataSet::FieldByName(const QString& name) const {
    return FieldValue(RequireField(name));
}

void TDataSet::SetFieldValue(int field, const Value& value) {
    requireEditing();
    if (field < 0 || field >= FieldCount())
        throw KelvorError(QStringLiteral("Field %1 not found").arg(field));
    // Written straight into the current row; m_oldValues still holds the values from before the
    // edit, for Cancel and for Old_ parameters.
    rowValues(m_current)[field] = value;
    const int row = m_current;
    notify([row](IDataSetObserver& o) { o.rowsChanged(row, row); });
}

void TDataSet::SetFieldByName(const QString& name, const Value& value) {
    SetFieldValue(RequireField(name), value);
}

void TDataSet::SetFieldText(int field, const QString& text) {
    requireEditing();
    // Checked here, before valueFromText indexes the per-field setter and kind vectors by this
    // number.
    if (field < 0 || field >= FieldCount())
        throw KelvorError(QStringLiteral("Field %1 not found").arg(field));
    SetFieldValue(field, valueFromText(field, text));
}

Value TDataSet::valueFromText(int field, const QString& text) const {
    // A setter for the field takes every text, the empty one too. Without one, an empty text
    // becomes null, numbers and Booleans are parsed strictly, and any other field keeps the text.
    if (const TextSetter& setter = m_fieldSetters[size_t(field)]) return setter(text);
    if (text.isEmpty()) return Value();
    const Value::Kind stores = m_fieldStores[size_t(field)];
    if (stores == Value::Kind::Number || stores == Value::Kind::Bool)
        return parseTyped(stores, text);
    return Value(text);
}

void TDataSet::SetFieldTextByName(const QString& name, const QString& text) {
    SetFieldText(RequireField(name), text);
}

void TDataSet::SetTextSetter(const QString& field, TextSetter setter) {
    // Kept by folded name rather than field number, so a setter survives a reopen that changes the
    // field order; an empty setter removes it.
    if (setter)
        m_textSetters.insert(fieldKey(field), std::move(setter));
    else
        m_textSetters.remove(fieldKey(field));
    fitTextSetters();
}

void TDataSet::fitTextSetters() {
    // One entry per field, in m_fields' order; a field without a setter gets an empty function,
    // which valueFromText tests.
    m_fieldSetters.clear();
    for (const QString& name : std::as_const(m_fields))
        m_fieldSetters.push_back(m_textSetters.value(fieldKey(name)));
}

// ---- rows ----

Value* TDataSet::rowValues(int row) {
    // Row position to slot to that slot's first value: with 3 fields and m_order[2] == 5, this
    // points at m_cells[15]. The pointer is good only until m_cells grows in newSlot.
    return &m_cells[size_t(m_order[size_t(row)]) * size_t(m_fields.size())];
}

int TDataSet::newSlot() {
    // A freed slot is reused before the vector grows.
    if (!m_freeSlots.empty()) {
        const int slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        return slot;
    }
    const size_t n = size_t(m_fields.size());
    // With 12 cells and 3 fields, the new slot is 4. With no fields, the cells say nothing about
    // the slot count, so the number of rows stands in.
    const int slot = n ? int(m_cells.size() / n) : int(m_order.size());
    m_cells.resize(m_cells.size() + n);
    return slot;
}

void TDataSet::freeSlot(int slot) {
    const size_t n = size_t(m_fields.size());
    // Its values are nulled, so the texts they held are released and a reused slot starts empty;
    // the other slots keep their places.
    std::fill_n(m_cells.begin() + ptrdiff_t(size_t(slot) * n), n, Value());
    m_freeSlots.push_back(slot);
}

void TDataSet::insertRow(int position) {
    // Observers hear of the insert before and after m_order changes, each time with the same
    // position.
    notify([position](IDataSetObserver& o) { o.rowsAboutToBeInserted(position, position); });
    const int slot = newSlot();
    m_order.insert(m_order.begin() + position, slot);
    notify([position](IDataSetObserver& o) { o.rowsInserted(position, position); });
}

void TDataSet::removeRow(int position) {
    notify([position](IDataSetObserver& o) { o.rowsAboutToBeRemoved(position, position); });
    const int slot = m_order[size_t(position)];
    m_order.erase(m_order.begin() + position);
    freeSlot(slot);
    notify([position](IDataSetObserver& o) { o.rowsRemoved(position, position); });
}

void TDataSet::setCurrent(int row, bool force) {
    // force notifies even for the same number: after an insert, the row at the old current
    // position is another row.
    if (row == m_current && !force) return;
    m_current = row;
    notify([row](IDataSetObserver& o) { o.currentChanged(row); });
}

void TDataSet::First() {
    requireActive();
    checkBrowseMode();
    // Every move posts a pending edit first; a failing post throws before the current row changes.
    setCurrent(IsEmpty() ? -1 : 0);
    m_eof = IsEmpty();
}

void TDataSet::Last() {
    requireActive();
    checkBrowseMode();
    setCurrent(RowCount() - 1);
    m_eof = IsEmpty();
}

void TDataSet::Next() {
    requireActive();
    checkBrowseMode();
    // At the last row, Next stays where it is and only sets eof.
    if (m_current + 1 < RowCount())
        setCurrent(m_current + 1);
    else
        m_eof = true;
}

void TDataSet::Prior() {
    requireActive();
    checkBrowseMode();
    if (m_current > 0) setCurrent(m_current - 1);
    // Moving back always clears eof unless there are no rows.
    m_eof = IsEmpty();
}

bool TDataSet::GoToRow(int row) {
    requireActive();
    // An out-of-range row returns false without posting the pending edit.
    if (row < 0 || row >= RowCount()) return false;
    // A pending edit is posted only when leaving the row; going to the current row keeps it
    // editing.
    if (row != m_current) checkBrowseMode();
    // A post keeps the rows where they are, so the row number still holds.
    setCurrent(row);
    m_eof = false;
    return true;
}

int TDataSet::findRow(int field, const Value& value, Qt::CaseSensitivity cs) const {
    // -1 for a missing field, such as the key field of a query without a key, finds nothing.
    if (field < 0) return -1;
    const TMatcher matches(value, cs);
    // A linear scan in row order; the first match wins.
    for (int row = 0; row < RowCount(); ++row)
        if (matches(Cell(row, field))) return row;
    return -1;
}

bool TDataSet::Locate(const QString& field, const Value& value, Qt::CaseSensitivity cs) {
    requireActive();
    // An unknown field throws before the pending edit is posted. A value that is not found leaves
    // the current row and eof as they were.
    const int column = RequireField(field);
    checkBrowseMode();
    const int row = findRow(column, value, cs);
    if (row < 0) return false;
    setCurrent(row);
    m_eof = false;
    return true;
}

// ---- bookmarks ----

Value TDataSet::Bookmark() const {
    const int key = keyField();
    // The current row's key value; null when the query has no key field or there is no current
    // row, and such a bookmark finds no row.
    return key < 0 ? Value() : FieldValue(key);
}

bool TDataSet::BookmarkValid(const Value& bookmark) const {
    return Active() && !bookmark.isNull() && findRow(keyField(), bookmark, Qt::CaseSensitive) >= 0;
}

bool TDataSet::GotoBookmark(const Value& bookmark) {
    if (!Active() || bookmark.isNull()) return false;
    checkBrowseMode();
    const int row = findRow(keyField(), bookmark, Qt::CaseSensitive);
    if (row < 0) return false;
    setCurrent(row);
    m_eof = false;
    return true;
}

// ---- editing ----

void TDataSet::requireActive() const {
    if (!Active())
        throw KelvorError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::requireEditing() const {
    if (!Editing()) throw KelvorError(QStringLiteral("Dataset not in edit or insert mode"));
}

void TDataSet::checkBrowseMode() {
    // Any move or lookup that calls this writes a pending edit first, and Post's exceptions pass
    // through it.
    if (Editing()) Post();
}

bool TDataSet::NewRowUntouched() const {
    if (m_state != TDataSetState::Insert) return false;
    for (int field = 0; field < FieldCount(); ++field) {
        const Value& value = FieldValue(field);
        // Null and empty texts count as untouched; any other value, 0 or false too, counts as a
        // change.
        if (!value.isNull() && !(value.textIf() && value.textIf()->isEmpty())) return false;
    }
    return true;
}

void TDataSet::Edit() {
    requireActive();
    if (Editing()) return;
    // Editing an empty set appends a new row instead, in Insert state.
    if (IsEmpty()) {
        Append();
        return;
    }
    const Value* row = rowValues(m_current);
    // The row as it was, for Cancel and for the Old_ parameters of the update.
    m_oldValues.assign(row, row + m_fields.size());
    m_state = TDataSetState::Edit;
}

void TDataSet::Insert() {
    startInsert(false);
}

void TDataSet::Append() {
    startInsert(true);
}

void TDataSet::ReserveRows(int rows) {
    // Room for this many rows beyond the present count; a negative count adds none. valueIndex
    // also sizes its hashes by m_reservedRows.
    m_reservedRows = size_t(RowCount()) + size_t(std::max(rows, 0));
    m_cells.reserve(m_reservedRows * size_t(m_fields.size()));
    m_order.reserve(m_reservedRows);
}

void TDataSet::AppendRow(std::span<const int> fields, std::span<Value> values) {
    // Every check comes before the row is added, so a bad call leaves no row behind. A Post that
    // throws leaves the new row current in Insert state.
    if (values.size() != fields.size())
        throw KelvorError(
            QStringLiteral("%1 values for %2 fields").arg(values.size()).arg(fields.size()));
    for (const int field : fields)
        if (field < 0 || field >= FieldCount())
            throw KelvorError(QStringLiteral("Field %1 not found").arg(field));
    startInsert(true);
    Value* cells = rowValues(m_current);
    // The values are moved out of the caller's span.
    for (size_t i = 0; i < fields.size(); ++i) cells[fields[i]] = std::move(values[i]);
    const int row = m_current;
    notify([row](IDataSetObserver& o) { o.rowsChanged(row, row); });
    Post();
}

void TDataSet::startInsert(bool atEnd) {
    requireActive();
    checkBrowseMode();
    // Insert goes before the current row (at 0 when there is none), Append after the last.
    const int position = atEnd ? RowCount() : std::max(m_current, 0);
    m_rowBeforeInsert = m_current;
    insertRow(position);
    m_oldValues.clear();
    // Old_ parameters of a new row bind null.
    m_oldValues.resize(size_t(m_fields.size()));  // a new row had no values
    m_state = TDataSetState::Insert;
    m_eof = false;
    setCurrent(position, true);
}

void TDataSet::Post() {
    if (!Editing()) return;
    // A refusal from the before-post check throws with the field it names, and the row stays in
    // edit or insert state.
    if (m_beforePost)
        if (const std::optional<TPostRefusal> refusal = m_beforePost(*this))
            throw TDataSetError(refusal->Message, refusal->Field);
    const bool inserting = m_state == TDataSetState::Insert;
    // If this throws, the state is unchanged, so the caller can correct the row or Cancel.
    runChange(inserting ? TChange::Insert : TChange::Update);
    const int key = keyField();
    if (m_bulk > 0) {
        // Read once when the bulk work ends; the key is known now, for bookmarks.
        if (inserting && key >= 0) rowValues(m_current)[key] = Value(m_db.lastInsertRowId());
        m_unread = true;
        // An insert indexes the new row, but an edit can change indexed values, so every index is
        // dropped and rebuilt on its next use.
        if (!inserting) m_unreadExact = false;  // an edited row is read again
        if (inserting)
            indexPostedRow();
        else
            m_valueIndex.clear();
    } else if (inserting && !TableKey(m_table).isEmpty()) {
        // Outside bulk work, the row is read back, so it shows what the table stored: defaults,
        // converted values, the new key.
        readBack(Value(m_db.lastInsertRowId()));
    } else if (key >= 0) {
        // An edit is read back by the key value from before the edit.
        readBack(m_oldValues[size_t(key)]);
    }
    m_state = TDataSetState::Browse;
    m_oldValues.clear();
    const int row = m_current;
    notify([row](IDataSetObserver& o) { o.rowsChanged(row, row); });
    if (m_afterPost) m_afterPost(*this);
}

void TDataSet::Cancel() {
    if (m_state == TDataSetState::Edit) {
        // The saved values go back into the row; nothing reaches the database.
        std::copy(m_oldValues.begin(), m_oldValues.end(), rowValues(m_current));
        m_state = TDataSetState::Browse;
        m_oldValues.clear();
        const int row = m_current;
        notify([row](IDataSetObserver& o) { o.rowsChanged(row, row); });
    } else if (m_state == TDataSetState::Insert) {
        m_state = TDataSetState::Browse;
        m_oldValues.clear();
        removeRow(m_current);
        // The new row is dropped and the row current before the insert returns, held to the last
        // row: Insert at row 3 of 5 and Cancel goes back to row 3. An insert into an empty set
        // ends with no current row.
        const int back = std::min(m_rowBeforeInsert, RowCount() - 1);
        setCurrent(back < 0 && !IsEmpty() ? 0 : back, true);
        m_eof = IsEmpty();
    }
}

void TDataSet::Delete() {
    requireActive();
    if (m_state == TDataSetState::Insert) {
        // Deleting a row not yet posted only drops it.
        Cancel();
        return;
    }
    // A pending edit is dropped, not posted, so the delete's Old_ values are the row as it was
    // stored.
    Cancel();
    if (m_current < 0)
        throw KelvorError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    const Value* row = rowValues(m_current);
    m_oldValues.assign(row, row + m_fields.size());
    try {
        runChange(TChange::Delete);
    } catch (...) {
        m_oldValues.clear();
        throw;
    }
    m_oldValues.clear();
    m_valueIndex.clear();
    const int position = m_current;
    removeRow(position);
    // The row that took the deleted one's place becomes current, held to the last: deleting row 3
    // of 4 makes row 2 current.
    setCurrent(std::min(position, RowCount() - 1), true);
    m_eof = IsEmpty();
}

void TDataSet::runChange(TChange change) {
    const QString text = statementText(change);
    if (text.isEmpty())
        throw KelvorError(
            QStringLiteral("Table %1 cannot be changed without its key").arg(TableName(m_table)));
    TPrepared& p = m_statements->Change[int(change)];
    if (!p.fits(m_db, text)) {
        p.prepare(m_db, text);
        for (int i = 1; i <= p.Statement->parameterCount(); ++i) {
            // The parameter name without its leading sign. ":Old_Name" (prefix in any case) binds
            // the field's value from before the edit, ":Name" its present value. An unnamed
            // parameter or one without a field drops the statement, so the next call prepares it
            // again, and throws.
            const QString name = p.Statement->parameterName(i).mid(1);
            const bool old = name.startsWith(OldPrefix, Qt::CaseInsensitive);
            const int field = FieldIndex(old ? name.mid(OldPrefix.size()) : name);
            if (name.isEmpty() || field < 0) {
                p.Statement.reset();
                throw KelvorError(QStringLiteral("No field for parameter '%1'")
                                      .arg(name.isEmpty() ? QStringLiteral("?") : name));
            }
            const int column = TableColumnIndex(m_table, m_fields[field]);
            p.Params.push_back({field, old, column, TableColumnKind(m_table, column)});
        }
        if (change == TChange::Insert) {
            QStringList others = m_fields;
            if (keyField() >= 0) others.removeAt(keyField());
            // Exactly the default insert over every field but the key, with every parameter a
            // column: only then can the values the table stores be known without reading them.
            p.ShowsStored = keyField() >= 0 && text == InsertStatement(m_table, others) &&
                            std::all_of(p.Params.begin(), p.Params.end(),
                                        [](const TPrepared::TParam& t) { return t.Column >= 0; });
        }
    }
    // Every run below ends with a reset, also when it fails: the statement is ready, and each
    // run binds every parameter anew.
    SqliteStatement& stmt = *p.Statement;
    // A row added during bulk work takes the values the table gives back, so that it need
    // not be read again; one value that cannot be told has every row read again.
    if (change == TChange::Insert && m_bulk > 0 && !p.ShowsStored) m_unreadExact = false;
    const bool takeStored = change == TChange::Insert && m_bulk > 0 && m_unreadExact;
    m_storedValues.clear();
    Value* row = rowValues(m_current);
    for (size_t i = 0; i < p.Params.size(); ++i) {
        const TPrepared::TParam& param = p.Params[i];
        const Value& value = param.Old ? m_oldValues[size_t(param.Field)] : row[param.Field];
        // The value as the column stores it, copied only when that differs from the value.
        Value converted;
        // Bound as the column stores it when the field is a column of the table, otherwise as it
        // is.
        const Value& bound = param.Kind ? StorableValueOf(*param.Kind, value, converted) : value;
        stmt.bind(int(i) + 1, bound);
        // The table's own insert: every parameter is a column of it (ShowsStored).
        if (!takeStored || !m_unreadExact) continue;
        Value readBack;
        // The value the column would give back. One that cannot be told makes the rows unsure, and
        // they are read again when the bulk work ends.
        const Value* stored = ReadBackValueOf(*param.Kind, bound, readBack);
        if (!stored)
            m_unreadExact = false;
        else if (stored != &value)  // else the row holds it already
            m_storedValues.emplace_back(param.Field, *stored);
    }
    try {
        while (stmt.step()) {
        }
    } catch (...) {
        stmt.reset();
        throw;
    }
    stmt.reset();
    // Written into the row only after the statement succeeded, so a failing insert leaves the row
    // as the caller set it.
    if (takeStored && m_unreadExact)
        for (auto& [field, stored] : m_storedValues) row[field] = std::move(stored);
}

// The row as its table stores it now, by key; the query's other fields keep their values.
void TDataSet::readBack(const Value& key) {
    // Selects every column, so values set by the table (defaults, conversions) reach the row.
    const QString text = QStringLiteral("SELECT * FROM ") + QuotedName(TableName(m_table)) +
                         QStringLiteral(" WHERE ") + QuotedName(TableKey(m_table)) +
                         QStringLiteral(" = ?");
    TPrepared& p = m_statements->ReadBack;
    if (!p.fits(m_db, text)) {
        p.prepare(m_db, text);
        for (int c = 0; c < p.Statement->columnCount(); ++c)
            p.ColumnFields.push_back(FieldIndex(p.Statement->columnName(c)));
    }
    SqliteStatement& stmt = *p.Statement;
    // Reset before binding, as the statement may still hold an earlier run.
    stmt.reset();
    stmt.bind(1, key);
    try {
        // When no row has that key, the row keeps its values.
        if (stmt.step()) {
            Value* row = rowValues(m_current);
            for (size_t c = 0; c < p.ColumnFields.size(); ++c)
                if (p.ColumnFields[c] >= 0) row[p.ColumnFields[c]] = stmt.column(int(c));
        }
    } catch (...) {
        stmt.reset();
        throw;
    }
    stmt.reset();
}

// ---- uniqueness from memory ----

template <typename V>
void TDataSet::TValueIndex::TKeysOf<V>::add(const V& value, qint64 key) {
    // The first key seen for a value goes in First; later keys with the same value go to More. The
    // default-constructed TFirst's key marks an empty entry: "A" with key 7 sets First["A"] to 7,
    // then "A" with key 9 adds it to More.
    TFirst& first = First[value];
    if (first.Key == TFirst().Key)
        first.Key = key;
    else
        More.insert(value, key);
}

template <typename V>
bool TDataSet::TValueIndex::TKeysOf<V>::holdsOther(const V& value, qint64 key) const {
    const auto first = First.constFind(value);
    if (first == First.cend()) return false;
    if (first->Key != key) return true;
    if (More.isEmpty()) return false;
    const auto [from, to] = More.equal_range(value);
    return std::any_of(from, to, [key](qint64 k) { return k != key; });
}

// A row's value as the column gives it back once stored, which "column = ?" compares with
// the bound value as ComparedValueOf() makes it; null equals nothing. A value whose stored
// form is not certain (a fraction in a text column) makes the look-ups uncertain.
void TDataSet::TValueIndex::add(const Value& value, qint64 key) {
    Value scratch;
    const Value* compared = Kind ? StoredValueOf(*Kind, value, scratch) : nullptr;
    if (!compared) {
        Certain = false;
        return;
    }
    // Null equals nothing, so null cells are not indexed.
    if (compared->isNull()) return;
    if (const QString* text = compared->textIf())
        Texts.add(THashedText(*text), key);
    else
        Numbers.add(compared->toNumber(), key);
}

bool TDataSet::TValueIndex::holdsOther(const Value& value, qint64 key, bool& certain) const {
    Value scratch;
    // The value as "column = ?" would compare it; when that cannot be told, the answer is marked
    // uncertain.
    const Value* compared = Kind ? ComparedValueOf(*Kind, value, scratch) : nullptr;
    if (!compared) {
        certain = false;
        return false;
    }
    if (compared->isNull()) return false;
    if (const QString* text = compared->textIf()) return Texts.holdsOther(THashedText(*text), key);
    return Numbers.holdsOther(compared->toNumber(), key);
}

std::optional<bool> TDataSet::HoldsValue(TPageOption table, QLatin1String column,
                                         const Value& value, qint64 key) const {
    // An answer comes only during bulk work over an active query on this table that holds the
    // whole table; otherwise nullopt means no answer.
    if (!m_holdsWholeTable || m_bulk == 0 || table != m_table || !Active()) return std::nullopt;
    const int field = FieldIndex(column);
    if (field < 0 || keyField() < 0) return std::nullopt;
    const TValueIndex& index = valueIndex(field);
    // Not certain when a stored value was uncertain or the field is no column of the table.
    bool certain = index.Certain && index.Column >= 0;
    const bool held = index.holdsOther(value, key, certain);
    return certain ? std::optional<bool>(held) : std::nullopt;
}

TDataSet::TValueIndex& TDataSet::valueIndex(int field) const {
    // Built on first use for a field, then kept until bulk work ends or an edit or delete drops
    // it; indexPostedRow adds each posted insert to it.
    const auto found = m_valueIndex.find(field);
    if (found != m_valueIndex.end()) return *found;
    TValueIndex& index = m_valueIndex[field];
    index.Column = TableColumnIndex(m_table, m_fields[field]);
    index.Kind = TableColumnKind(m_table, index.Column);
    const qsizetype expected = qsizetype(std::max(m_reservedRows, size_t(RowCount())));
    if (index.Kind && StoredKindOf(*index.Kind) == Value::Kind::Text)
        index.Texts.reserve(expected);
    else
        index.Numbers.reserve(expected);
    const int key = keyField();
    for (int row = 0; row < RowCount(); ++row) {
        // The row being inserted is not stored yet; an edited one is, with its old values.
        if (row == m_current && m_state == TDataSetState::Insert) continue;
        const Value& cell = row == m_current && m_state == TDataSetState::Edit
                                ? m_oldValues[size_t(field)]
                                : Cell(row, field);
        // Keys are the key field's value as a 64-bit integer, so every row is indexed under its
        // own row's key.
        index.add(cell, qint64(Cell(row, key).toNumber()));
    }
    return index;
}

void TDataSet::indexPostedRow() {
    // Look-ups are built only over a query that holds the key (HoldsValue).
    if (m_valueIndex.isEmpty()) return;
    const Value* row = rowValues(m_current);
    // Post has just set the key from lastInsertRowId, so the new row is indexed under its stored
    // key.
    const qint64 key = qint64(row[keyField()].toNumber());
    for (auto it = m_valueIndex.begin(); it != m_valueIndex.end(); ++it)
        it->add(row[it.key()], key);
}

// ---- bulk work ----

void TDataSet::EndBulk(bool readAgain) {
    // Bulk work nests; the indexes are dropped only when the outermost level ends.
    if (m_bulk > 0) --m_bulk;
    if (m_bulk == 0) m_valueIndex.clear();
    if (!readAgain) {
        // Without a reread, the unread changes are forgotten; a rollback refreshes the rows
        // itself.
        m_unread = false;
        m_unreadExact = true;
        return;
    }
    // Only the outermost end reads again, and only after changes that were not read back.
    if (m_bulk > 0 || !m_unread) return;
    m_unread = false;
    const bool exact = m_unreadExact;
    m_unreadExact = true;
    // The rows hold what the table stores, in the query's order: nothing to read again.
    if (exact && rowsInQueryOrder()) return;
    if (Active()) Refresh();
}

bool TDataSet::rowsInQueryOrder() const {
    // No stated order, or a pending edit, gives false and a full reread.
    if (m_rowOrder.isEmpty() || Editing()) return false;
    std::vector<int> fields;
    for (const QString& column : m_rowOrder) {
        const int field = FieldIndex(column.trimmed());
        if (field < 0) return false;
        fields.push_back(field);
    }
    for (int row = 1; row < RowCount(); ++row) {
        int order = 0;
        for (const int field : fields)
            if ((order = CompareAsStored(Cell(row - 1, field), Cell(row, field))) != 0) break;
        // Equal in every column leaves the order to SQLite; later or unknown is not ours.
        if (order != -1) return false;
    }
    return true;
}

// ---- controls ----

void TDataSet::DisableControls() {
    // Counted, so nested disable and enable pairs work; only the outermost enable sends the reset.
    ++m_disabled;
}

void TDataSet::EnableControls() {
    // An extra enable at zero is ignored, and nothing is sent when no notice was missed.
    if (m_disabled == 0 || --m_disabled > 0 || !m_missedNotice) return;
    m_missedNotice = false;
    notify([](IDataSetObserver& o) { o.aboutToReset(); });
    notify([](IDataSetObserver& o) { o.reset(); });
}

void TDataSet::AddObserver(IDataSetObserver* observer) {
    // Null and duplicate observers are ignored. The set does not own its observers and only keeps
    // their pointers.
    if (observer &&
        std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void TDataSet::RemoveObserver(IDataSetObserver* observer) {
    std::erase(m_observers, observer);
}

// ---- transactions ----

TDataSetTransaction::TDataSetTransaction(TDataSet& dataSet) : m_dataSet(dataSet) {
    m_dataSet.DisableControls();
    try {
        // If the transaction cannot begin, the controls are enabled again before the exception
        // passes on, and no bulk work has begun.
        m_transaction.emplace(m_dataSet.Connection());
    } catch (...) {
        m_dataSet.EnableControls();
        throw;
    }
    // Bulk work starts only once the transaction exists, so the destructor's EndBulk always has
    // one to end.
    m_dataSet.BeginBulk();
}

TDataSetTransaction::~TDataSetTransaction() {
    // Only a transaction not committed remains here: its pending edit is dropped, the work is
    // rolled back, and the rows are read again to match the table.
    if (m_transaction) {
        m_dataSet.Cancel();
        m_transaction.reset();  // rolls back
        try {
            if (m_dataSet.Active()) m_dataSet.Refresh();
        } catch (...) {
            m_dataSet.Close();  // rows that might not match the table are not kept
        }
        m_dataSet.EndBulk(false);
    }
    // Enabled last, so observers get a single reset for everything the transaction changed.
    m_dataSet.EnableControls();
}

void TDataSetTransaction::Commit() {
    if (!m_transaction) return;
    // If the commit throws, m_transaction is still set, and the destructor rolls back.
    m_transaction->commit();
    m_transaction.reset();
    // After a commit, the unread changes may need a reread, which EndBulk decides.
    m_dataSet.EndBulk(true);
}
