#pragma once

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "BigBlockAllocator.h"
#include "KelvorError.h"
#include "Schema.h"
#include "SqliteDb.h"
#include "Value.h"

// The rows of one query over one table of the working database, with a current row that can
// be edited, inserted, posted, cancelled and deleted. A page's grid shows it, and its
// imports, packs and unpacks walk it.
//
// Rows live in memory as one flat array of values (row slot by field), read in place by
// Cell(); row order is a list of slots, so a delete or an insert moves no values. Changes
// reach the database through the insert, update and delete statements, whose named
// parameters (":name") take the fields' values and ":Old_<key>" the key the row was read
// with; every value passes through StorableValue() on its way. After each post the row is
// read back from its table, so it holds what the table stores; during bulk work
// (TDataSetTransaction) a posted row only learns its new key, and the rows are read again
// once when the bulk work ends. When the bulk work only added rows through the table's own
// insert statement, each row takes the values the table gives back (ReadBackValueOf()) as it
// is posted; if every value was certain and the rows stand in the query's order
// (SetRowOrder()), they are not read again.
//
// Failures throw KelvorError with the operator's text; a refused post throws TDataSetError,
// which also names the field that should get the input focus.

enum class TDataSetState { Inactive, Browse, Edit, Insert };

// A post refused by the before-post check: the message and the field to focus (may be empty).
class TDataSetError : public KelvorError {
public:
    TDataSetError(QString text, QString field)
        : KelvorError(std::move(text)), m_field(std::move(field)) {}
    const QString& Field() const { return m_field; }

private:
    QString m_field;
};

// What a before-post check answers when it refuses the row.
struct TPostRefusal {
    QString Message;
    QString Field;
};

// Told about changes of the rows, so that a grid can follow. Rows are positions from 0, as
// RowCount() counts them. Inserts and removals come as a begin and end pair around the
// change. While controls are disabled nothing is told; enabling them sends one reset when
// anything changed meanwhile, so an observer that keeps its own row count must treat rows
// past RowCount() as empty until then.
class IDataSetObserver {
public:
    virtual ~IDataSetObserver() = default;
    virtual void rowsAboutToBeInserted(int first, int last) = 0;
    virtual void rowsInserted(int first, int last) = 0;
    virtual void rowsAboutToBeRemoved(int first, int last) = 0;
    virtual void rowsRemoved(int first, int last) = 0;
    // Values of these rows changed.
    virtual void rowsChanged(int first, int last) = 0;
    // Anything may have changed: fields, rows, the current row.
    virtual void aboutToReset() = 0;
    virtual void reset() = 0;
    // The current row moved (-1: none).
    virtual void currentChanged(int row) = 0;
};

class TDataSet {
public:
    // Refuses the row being posted, or lets it through with std::nullopt; it may also
    // change the row's values.
    using BeforePost = std::function<std::optional<TPostRefusal>(TDataSet&)>;
    using AfterPost = std::function<void(TDataSet&)>;
    // Turns a typed text into the value the field stores; throws KelvorError to refuse it.
    using TextSetter = std::function<Value(const QString& text)>;

    TDataSet(const SqliteDb& db, TPageOption table);
    ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    TPageOption Table() const { return m_table; }
    const SqliteDb& Connection() const { return m_db; }

    // ---- the query and the change statements ----
    // The select and its positional values; takes effect at the next Open(). Name tables
    // through TableName() and pass values only as parameters.
    void SetSQL(const QString& sql, const QList<Value>& params = {});
    const QString& SQL() const { return m_sql; }
    // The columns the query orders its rows by (ascending, compared as SQLite compares stored
    // values), the last of them telling every row apart; empty when the order is not known.
    void SetRowOrder(const QStringList& columns) { m_rowOrder = columns; }
    // Statements with named parameters; empty restores the one built from the table's
    // columns (every column of the table that the query returns, key by ":Old_<key>").
    void SetInsertSQL(const QString& sql);
    void SetUpdateSQL(const QString& sql);
    void SetDeleteSQL(const QString& sql);
    QString InsertSQL() const;
    QString UpdateSQL() const;
    QString DeleteSQL() const;

    // Runs the select and holds its rows; the first row becomes current. On failure the
    // data set is closed and the error thrown.
    void Open();
    // Drops the rows and any pending change.
    void Close();
    bool Active() const { return m_state != TDataSetState::Inactive; }
    TDataSetState State() const { return m_state; }
    bool Editing() const {
        return m_state == TDataSetState::Edit || m_state == TDataSetState::Insert;
    }
    // A row is being inserted and nothing has been put into it yet (every field null or an
    // empty text): a row that is never to be stored.
    bool NewRowUntouched() const;
    // A change that a post would store: an edited row, or an inserted one with data in it.
    bool HasPendingChange() const {
        return m_state == TDataSetState::Edit ||
               (m_state == TDataSetState::Insert && !NewRowUntouched());
    }
    // Reopens and returns to the current row when it still exists (else the first row).
    void Refresh();

    // ---- fields ----
    int FieldCount() const { return int(m_fields.size()); }
    const QStringList& FieldNames() const { return m_fields; }
    // Without regard to case; -1 when the query has no such field.
    int FieldIndex(const QString& name) const;
    // The same for a name spelled in Latin-1, as the column tables spell them: a name met
    // before is found again without building a text (the checks ask for every row).
    int FieldIndex(QLatin1String name) const;
    // What the field's column stores (Number, Bool or Text), as StorableValue() makes it.
    Value::Kind FieldStores(int field) const { return m_fieldStores[size_t(field)]; }
    // Throws KelvorError naming the field when the query has none of that name.
    int RequireField(const QString& name) const;
    // The current row's value (the edited one while editing); null without a current row.
    const Value& FieldValue(int field) const;
    const Value& FieldByName(const QString& name) const;
    // Sets a value of the row being edited or inserted; throws KelvorError otherwise.
    void SetFieldValue(int field, const Value& value);
    void SetFieldByName(const QString& name, const Value& value);
    // Puts a typed text into the field through its text setter. Without one an empty text
    // makes the field null; a number field takes only a number and a Boolean one only 1, 0,
    // -1, True or False (any case), other text is refused rather than stored as 0; a text
    // field takes the text.
    void SetFieldText(int field, const QString& text);
    void SetFieldTextByName(const QString& name, const QString& text);
    // The field's text setter by field name; an empty function removes it.
    void SetTextSetter(const QString& field, TextSetter setter);

    // ---- rows ----
    // Rows as a grid shows them: with the row being inserted.
    int RowCount() const { return int(m_order.size()); }
    // Stored rows: without the row being inserted.
    int RecordCount() const { return RowCount() - (m_state == TDataSetState::Insert ? 1 : 0); }
    bool IsEmpty() const { return m_order.empty(); }
    // A row's value, read in place; row in [0, RowCount()), field in [0, FieldCount()).
    // References to values stay valid until rows are added or the data set reopens.
    const Value& Cell(int row, int field) const {
        return m_cells[size_t(m_order[size_t(row)]) * size_t(m_fields.size()) + size_t(field)];
    }
    // The current row (-1 when there is none) and its number from 1 (0 when none).
    int CurrentRow() const { return m_current; }
    int RecNo() const { return m_current + 1; }

    // Moving posts a pending change first, as does every call that leaves the row.
    void First();
    void Last();
    void Next();
    void Prior();
    // Makes the row current; false when there is no such row.
    bool GoToRow(int row);
    bool SetRecNo(int recNo) { return GoToRow(recNo - 1); }
    // True once Next() ran past the last row, or when there are no rows.
    bool Eof() const { return m_eof; }

    // Makes current the first row whose field equals the value: numbers and Booleans by
    // value, texts with the given case rule, null only null. False (nothing moves) when no
    // row matches.
    bool Locate(const QString& field, const Value& value,
                Qt::CaseSensitivity cs = Qt::CaseSensitive);

    // ---- bookmarks: the current row's key ----
    Value Bookmark() const;
    bool BookmarkValid(const Value& bookmark) const;
    // Makes the row of that key current; false when it is gone.
    bool GotoBookmark(const Value& bookmark);

    // ---- editing ----
    // Enters edit state on the current row; on an empty data set, appends.
    void Edit();
    // A new row before the current one, or after the last.
    void Insert();
    void Append();
    // Room for `rows` rows more than the data set holds: bulk work that knows how many rows
    // it adds saves growing the rows and the uniqueness look-ups step by step.
    void ReserveRows(int rows);
    // Append(), values[i] set into fields[i] (the other fields stay null) and Post() in one
    // call, as bulk work adds rows: the values are moved in. A field out of range, or counts
    // that differ, are refused before anything changes; a refused or failed post leaves the
    // row in insert state, as Post() does.
    void AppendRow(std::span<const int> fields, std::span<Value> values);
    // Checks the row (before-post check), writes it, reads it back, runs the after-post
    // hook. Nothing happens outside edit and insert states. A refusal or a failed statement
    // leaves the row in its edit state.
    void Post();
    // Drops the pending change: an edited row gets its old values back, an inserted one goes.
    void Cancel();
    // Deletes the current row from the table (a row being inserted is just cancelled, an
    // edited one loses its changes first).
    void Delete();
    void SetBeforePost(BeforePost check) { m_beforePost = std::move(check); }
    void SetAfterPost(AfterPost hook) { m_afterPost = std::move(hook); }

    // ---- controls ----
    // Counted: observers hear nothing until the last EnableControls(), which sends one
    // reset when anything changed meanwhile.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disabled > 0; }

    // ---- uniqueness from memory ----
    // Set when the query reads every row of its table (as a grid page's does): during bulk
    // work the uniqueness checks may then look at the rows in memory, which are the table's.
    void SetHoldsWholeTable(bool value) { m_holdsWholeTable = value; }
    // Whether a stored row other than the one of key `key` holds `value` in the table's
    // column, as "column = value AND key <> key" would find; std::nullopt when memory cannot
    // tell (no bulk work, another table, a stored form that is not certain) and the table
    // must be asked.
    std::optional<bool> HoldsValue(TPageOption table, QLatin1String column, const Value& value,
                                   qint64 key) const;

    // ---- bulk work (TDataSetTransaction) ----
    // Counted: posts in between are not read back row by row.
    void BeginBulk() { ++m_bulk; }
    // The end of one bulk: the last one reads the rows again when posts went unread, unless
    // the caller has just read them itself (readAgain false).
    void EndBulk(bool readAgain);
    void AddObserver(IDataSetObserver* observer);
    void RemoveObserver(IDataSetObserver* observer);

private:
    struct TStatements;
    enum class TChange { Insert, Update, Delete };

    void checkBrowseMode();
    // A new, empty row at the end or before the current row, in insert state.
    void startInsert(bool atEnd);
    void requireActive() const;
    void requireEditing() const;
    int keyField() const { return m_keyField; }
    // The fields' look-ups, after the query's fields changed.
    void setFields(const QStringList& names);
    QString defaultStatement(TChange change) const;
    QString statementText(TChange change) const;
    void runChange(TChange change);
    // Whether the rows in memory stand in the order SetRowOrder() gives; false when it is not
    // known or a value cannot be compared.
    bool rowsInQueryOrder() const;
    void readBack(const Value& key);
    void loadRows(SqliteStatement& stmt);
    size_t countRows() const;
    // No rows, no pending change, no current row.
    void clearRows();
    int newSlot();
    void freeSlot(int slot);
    Value* rowValues(int row);
    void insertRow(int position);
    void removeRow(int position);
    void setCurrent(int row, bool force = false);
    int findRow(int field, const Value& value, Qt::CaseSensitivity cs) const;
    Value valueFromText(int field, const QString& text) const;
    // Notifications: each is dropped (and remembered) while controls are disabled.
    template <typename F>
    void notify(F&& f);

    const SqliteDb& m_db;
    const TPageOption m_table;
    QString m_sql;
    QList<Value> m_params;
    QString m_changeSql[3];

    TDataSetState m_state = TDataSetState::Inactive;
    QStringList m_fields;
    QHash<QString, int> m_fieldIndex;  // lower-case name -> index
    QHash<QString, int> m_fieldExact;  // name as the query gives it
    // Latin-1 names met, placed by their address: the address, the text then and its field.
    struct TLatin1Field {
        const char* Data = nullptr;
        QByteArray Text;
        int Field = -1;
    };
    mutable std::array<TLatin1Field, 64> m_latin1Fields;
    int m_keyField = -1;                                    // the table key's field, or -1
    std::vector<Value::Kind> m_fieldStores;                 // what each field's column stores
    std::vector<Value, TBigBlockAllocator<Value>> m_cells;  // slot * field count + field
    std::vector<int> m_order;                               // row -> slot
    std::vector<int> m_freeSlots;
    int m_current = -1;
    int m_rowBeforeInsert = -1;  // the current row before Insert()/Append()
    bool m_eof = true;
    std::vector<Value> m_oldValues;  // the edited row as it was read

    QHash<QString, TextSetter> m_textSetters;  // lower-case field name
    std::vector<TextSetter> m_fieldSetters;    // each field's setter, found once
    BeforePost m_beforePost;
    AfterPost m_afterPost;

    std::unique_ptr<TStatements> m_statements;  // prepared once per connection and query

    // The stored values of a field during bulk work: each one's text as the column
    // compares it, with the keys of the rows that hold it.
    struct TValueIndex {
        // The keys holding each value: the first in a small entry (values are nearly always
        // held once, and a look-up touches less memory), the others beside it.
        template <typename V>
        struct TKeysOf {
            struct TFirst {
                qint64 Key = std::numeric_limits<qint64>::min();  // none yet
            };
            QHash<V, TFirst> First;
            QMultiHash<V, qint64> More;
            void add(const V& value, qint64 key);
            bool holdsOther(const V& value, qint64 key) const;
            void reserve(qsizetype size) { First.reserve(size); }
        };
        // A text with its hash: a look-up that misses compares hashes, not texts.
        struct THashedText {
            size_t Hash;
            QString Text;
            explicit THashedText(const QString& text) : Hash(qHash(text)), Text(text) {}
            friend bool operator==(const THashedText& a, const THashedText& b) {
                return a.Hash == b.Hash && a.Text == b.Text;
            }
            friend size_t qHash(const THashedText& t, size_t seed = 0) { return t.Hash ^ seed; }
        };
        int Column = -1;                  // the table's column, in schema order
        std::optional<TColumnKind> Kind;  // and its kind
        bool Certain = true;
        TKeysOf<THashedText> Texts;
        TKeysOf<double> Numbers;
        // Adds a row's value; false when its stored form is not certain.
        void add(const Value& value, qint64 key);
        // The keys that hold the value as the column compares it.
        bool holdsOther(const Value& value, qint64 key, bool& certain) const;
    };
    TValueIndex& valueIndex(int field) const;
    void indexPostedRow();
    // Finds each field's text setter, after the fields or the setters changed.
    void fitTextSetters();
    bool m_holdsWholeTable = false;
    mutable QHash<int, TValueIndex> m_valueIndex;  // by field; built when first asked
    size_t m_reservedRows = 0;                     // ReserveRows(): the rows room is made for

    size_t m_rowsHint = 0;  // rows the next load expects (0: count them)
    int m_bulk = 0;
    bool m_unread = false;  // rows posted during bulk work, not read back yet
    // Every row posted during this bulk work holds what the table gives back.
    bool m_unreadExact = true;
    QStringList m_rowOrder;
    std::vector<std::pair<int, Value>> m_storedValues;  // a post's values as stored, by field

    int m_disabled = 0;
    bool m_missedNotice = false;
    std::vector<IDataSetObserver*> m_observers;
};

// Change statements of a table with named parameters: each column from ":<column>", the row
// by its old key ":Old_<key>". Empty (update, delete) for a table without a key.
QString InsertStatement(TPageOption table, const QStringList& columns);
QString UpdateStatement(TPageOption table, const QStringList& columns);
QString DeleteStatement(TPageOption table);

// Controls disabled for the object's lifetime.
class TDisabledControls {
public:
    explicit TDisabledControls(TDataSet& dataSet) : m_dataSet(dataSet) {
        m_dataSet.DisableControls();
    }
    ~TDisabledControls() { m_dataSet.EnableControls(); }
    TDisabledControls(const TDisabledControls&) = delete;
    TDisabledControls& operator=(const TDisabledControls&) = delete;

private:
    TDataSet& m_dataSet;
};

// Bulk work on a data set in one transaction: controls are disabled meanwhile. Without
// Commit(), the end rolls the database back and reads the rows again, so the table and the
// data set are both as they were (the current row kept when it still exists).
class TDataSetTransaction {
public:
    explicit TDataSetTransaction(TDataSet& dataSet);
    ~TDataSetTransaction();
    TDataSetTransaction(const TDataSetTransaction&) = delete;
    TDataSetTransaction& operator=(const TDataSetTransaction&) = delete;
    void Commit();

private:
    TDataSet& m_dataSet;
    std::optional<SqliteTransaction> m_transaction;
};
