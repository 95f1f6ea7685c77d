/*
 * Adapts a TDataSet to Qt's table model. Cells are read straight from the data set through the
 * per-column field indexes that bindFields() sets up, and each is shown as text chosen by its
 * column's editor kind. Edits and row moves that come from views go through moveTo(), which
 * commits the row being left with commitRow() before the data set's current row changes; a refusal
 * is caught as KelvorError and kept by refuse(). The data set reports back through the observer
 * callbacks, which wrap its row changes in Qt's begin/end calls and keep m_rows in step.
 * m_viewsMove marks moves the views asked for so that they are not echoed back, and m_viewRow lets
 * submit() tell a row being entered from one being left.
 */
#include "GridModel.h"

#include <cmath>

#include <QScopedValueRollback>

#include "KelvorError.h"
#include "NumberFormat.h"
#include "ValueVariant.h"

namespace {

// Shared null that cell() returns by reference when there is nothing to read. It lives at file
// scope so that the reference stays valid for every caller.
const Value kNull;

// Fixed-decimal text of a number; a negative decimals count defers to Value's own number text. For
// example, 3.14159 with 2 decimals gives "3.14", and -0.001 with 2 decimals gives "-0.00", which
// the check below trims to "0.00".
QString numberText(double number, int decimals) {
    if (decimals < 0) return Value::numberText(number);
    QString text = QString::number(number, 'f', decimals);
    // A small negative number rounds to zero: no "-0.00".
    if (text.startsWith(u'-') && QStringView(text).mid(1).toDouble() == 0) text.remove(0, 1);
    return text;
}

}  // namespace

// Captions start as the column table's captions and can later be replaced through setHeaderData().
// Fields are bound and the row count is taken before the model registers as an observer, so
// m_fields and m_rows are already set when the first notice arrives.
TGridModel::TGridModel(TDataSet& dataSet, QObject* parent)
    : QAbstractTableModel(parent), m_ds(dataSet), m_columns(GridColumns(dataSet.Table())) {
    for (const TGridColumn& column : m_columns) m_captions.append(QLatin1String(column.Caption));
    bindFields();
    m_rows = m_ds.RowCount();
    m_ds.AddObserver(this);
}

// The data set is held by reference and must outlive the model; unregistering here stops notices
// from reaching a destroyed model.
TGridModel::~TGridModel() {
    m_ds.RemoveObserver(this);
}

// Finds the database column in the table's column list and converts the entry found to its grid
// position; -1 when the table has no such column.
int TGridModel::ColumnOf(QAnyStringView dbColumn) const {
    const TGridColumn* column = FindColumnByDbName(m_ds.Table(), dbColumn);
    return column ? GridColumnIndex(m_ds.Table(), *column) : -1;
}

// m_fields[i] belongs to m_columns[i], in grid order. The map must be rebuilt whenever the data
// set's query may have changed, which reset() does.
void TGridModel::bindFields() {
    m_fields.clear();
    for (const TGridColumn& column : m_columns)
        m_fields.push_back(m_ds.FieldIndex(QLatin1String(column.DbColumn)));
}

// Flat table, so a valid parent has no children. The count is m_rows, the figure the views were
// last told, not the data set's live count; this keeps it in step with the begin/end notices.
int TGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int TGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

// Returns the value by reference without copying it. field < 0 covers a column the query lacks.
const Value& TGridModel::cell(const QModelIndex& index) const {
    const int field = FieldOf(index.column());
    // While controls are disabled the data set may hold fewer rows than the views know of.
    if (field < 0 || index.row() >= m_ds.RowCount()) return kNull;
    return m_ds.Cell(index.row(), field);
}

// Chooses the text by the column editor's kind. Nulls and Booleans give empty text, because
// Booleans show only a check box. Combos map a numeric code to its item's caption. Numbers use the
// display format when it is non-empty, else the editor's decimals. A value the editor cannot read
// as expected falls back to Value::toText().
QString TGridModel::DisplayText(int column, const Value& value) const {
    if (value.isNull()) return {};
    const TColumnEditor& editor = Column(column).Editor;
    switch (editor.Kind) {
        case TEditorKind::Text:
            // Returns the stored string directly when the value holds text; other kinds are
            // converted.
            if (const QString* text = value.textIf()) return *text;
            return value.toText();
        case TEditorKind::Boolean:
            return {};
        // Codes are compared as doubles for exact equality. A value that is not a number, or one
        // that matches no item, shows the raw value's own text.
        case TEditorKind::Combo: {
            bool ok = false;
            const double code = value.toNumber(&ok);
            for (const TComboItem& item : editor.Items)
                if (ok && item.Value == code) return *item.Text;
            return value.toText();
        }
        case TEditorKind::Number: {
            bool ok = false;
            const double number = value.toNumber(&ok);
            if (!ok) return value.toText();
            // The column's display format, with its sections and grouping, where it has one.
            if (*editor.DisplayFormat)
                return FormatNumber(QString::fromLatin1(editor.DisplayFormat), number);
            // With no display format, the text uses the editor's decimals, or Value's default text
            // when decimals is negative.
            return numberText(number, editor.Decimals);
        }
    }
    // Reached only when Kind holds a value outside the listed cases.
    return value.toText();
}

// checkIndex rejects indexes from another model or out of range before any column lookup. Every
// role reads through cell(), so a row the data set no longer holds shows as null instead of
// failing.
QVariant TGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::ParentIsInvalid)) return {};
    const bool boolean = Column(index.column()).Editor.Kind == TEditorKind::Boolean;
    switch (role) {
        case Qt::DisplayRole:
            return DisplayText(index.column(), cell(index));
        case Qt::CheckStateRole:
            if (!boolean) return {};
            // Only Boolean columns answer a check state; other columns return an invalid variant,
            // so views draw no check box for them.
            return cell(index).toBool() ? Qt::Checked : Qt::Unchecked;
        case Qt::EditRole:
        case RawValueRole:
            // EditRole and RawValueRole give the same ToVariant conversion, so an editor starts
            // from the stored value and not from the display text.
            return ToVariant(cell(index));
        default:
            return {};
    }
}

// Boolean columns are toggled through their check state instead of an editor; every other column
// is editable.
Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (Column(index.column()).Editor.Kind == TEditorKind::Boolean)
        return flags | Qt::ItemIsUserCheckable;
    return flags | Qt::ItemIsEditable;
}

// A check-state write becomes a Boolean that is true for Qt::Checked. QString input goes through
// the field's text setter, so the data set parses it. Any other variant is converted by
// FromVariant and stored as a value.
void TGridModel::putValue(int field, const QVariant& value, int role) {
    if (role == Qt::CheckStateRole)
        m_ds.SetFieldValue(field, Value(value.toInt() == Qt::Checked));
    else if (value.typeId() == QMetaType::QString)  // typed text: through the text setter
        m_ds.SetFieldText(field, value.toString());
    else
        m_ds.SetFieldValue(field, FromVariant(value));
}

// The order matters. The index and role are checked first, then the field and that the row still
// exists, then the data set moves to the row, committing the row it leaves. The optional value
// check runs next, and only after it does the row enter its edit state and take the value. Any
// KelvorError along the way leaves its text in LastError() and answers false.
bool TGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::ParentIsInvalid)) return false;
    if (role != Qt::EditRole && role != RawValueRole && role != Qt::CheckStateRole) return false;
    const int field = FieldOf(index.column());
    if (field < 0) {
        m_lastError = tr("The column %1 is not in the table's query.")
                          .arg(QLatin1String(Column(index.column()).DbColumn));
        return false;
    }
    if (index.row() >= m_ds.RowCount()) {
        m_lastError = tr("The row is no longer there.");
        return false;
    }
    // Cleared only after the field and row checks pass, so a successful call ends with an empty
    // LastError(). The earlier role rejection answers false without touching it.
    m_lastError.clear();
    try {
        // Leaving a row commits it; a refusal keeps the focus on it.
        if (!moveTo(index.row())) return false;
        if (m_valueCheck) {
            // The check sees the typed Value. For a QString this is a text Value, seen before the
            // field's text setter parses it.
            const Value typed = role == Qt::CheckStateRole ? Value(value.toInt() == Qt::Checked)
                                                           : FromVariant(value);
            m_lastError = m_valueCheck(index.column(), typed);
            if (!m_lastError.isEmpty()) return false;
        }
        m_ds.Edit();  // nothing to do while the row is already edited or inserted
        putValue(field, value, role);
    } catch (const KelvorError& e) {
        m_lastError = e.text();
        return false;
    }
    return true;
}

// On the vertical header, CurrentRowRole and NewRowRole answer a bool. It is true only for the
// data set's current row, and for NewRowRole only while the data set is in Insert state. Vertical
// display text is the 1-based row number, bounded by m_rows; horizontal text comes from
// m_captions.
QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical && (role == CurrentRowRole || role == NewRowRole))
        return section == m_ds.CurrentRow() &&
               (role == CurrentRowRole || m_ds.State() == TDataSetState::Insert);
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical)
        return section >= 0 && section < m_rows ? section + 1 : QVariant();
    if (section < 0 || section >= m_captions.size()) return {};
    return m_captions[section];
}

// A true CurrentRowRole on the vertical header is a view asking to move, and moveTo() answers it.
// Otherwise only a horizontal caption in range can be set, for EditRole or DisplayRole, and the
// views are told through headerDataChanged().
bool TGridModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                               int role) {
    if (orientation == Qt::Vertical && role == CurrentRowRole && value.toBool())
        return moveTo(section);
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) ||
        section < 0 || section >= m_captions.size())
        return false;
    m_captions[section] = value.toString();
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

// ---- the row contract -----------------------------------------------------------------------

void TGridModel::refuse(const KelvorError& error) {
    // Picks the cell to show the user. It is the refused field's column when the error is a
    // TDataSetError naming a visible column, otherwise the first visible column. With no visible
    // column the loop stops at columnCount(), and index() then gives an invalid index.
    m_lastError = error.text();
    int column = -1;
    if (const auto* refusal = dynamic_cast<const TDataSetError*>(&error))
        column = ColumnOf(refusal->Field());
    if (column < 0 || !IsColumnVisible(column))
        for (column = 0; column < columnCount() && !IsColumnVisible(column); ++column) {
        }
    // Persistent, so the index follows its row when rows are inserted or removed before a view
    // reads it.
    m_refused = index(m_ds.CurrentRow(), column);
}

// Example: after the data set appends, tellCurrentRow() sets m_viewRow to -1. The next submit()
// then sees CurrentRow() != -1 and answers true, leaving the new row unposted.
bool TGridModel::submit() {
    // Called by Qt as a view's current row moves: a row the views have not been on yet (one
    // the data set has just moved to) is being entered, not left.
    return m_ds.CurrentRow() != m_viewRow || commitRow();
}

// With no edit pending there is nothing to commit, so it answers true. The rollback keeps
// m_viewsMove set while Post() or Cancel() runs, so their current-row notices are not echoed to
// the views. It restores the flag on every exit, including a throw.
bool TGridModel::commitRow() {
    if (!m_ds.Editing()) return true;
    const QScopedValueRollback<bool> asked(m_viewsMove, true);
    try {
        if (m_ds.NewRowUntouched())
            m_ds.Cancel();  // it never held anything: no row of the table
        else
            m_ds.Post();
        return true;
    } catch (const KelvorError& e) {
        // The reason and the cell are kept, and the data set stays on the refused row.
        refuse(e);
        return false;
    }
}

// Drops the pending change without posting it. m_viewsMove stops any current-row notice from
// Cancel() being told back to the views.
void TGridModel::revert() {
    const QScopedValueRollback<bool> asked(m_viewsMove, true);
    m_ds.Cancel();
}

// A row out of range is refused without a message. Moving to the current row only records that the
// views now own it, so a later submit() treats it as a row being left.
bool TGridModel::moveTo(int row) {
    if (row < 0 || row >= m_ds.RowCount()) return false;
    if (row == m_ds.CurrentRow()) {
        m_viewRow = row;
        return true;
    }
    // The target is found again after the row left has gone (a dropped new row).
    const QPersistentModelIndex target = index(row, 0);
    // commitRow() may cancel an untouched new row and so remove a row, and the persistent target
    // moves with it. A target before the dropped row keeps its number. A target that was the
    // dropped row turns invalid, and the next line refuses the move.
    if (!commitRow()) return false;
    if (!target.isValid()) return false;
    const QScopedValueRollback<bool> asked(m_viewsMove, true);
    try {
        // GoToRow's notice arrives while m_viewsMove is set, so currentChanged() stays silent;
        // m_viewRow is set here instead.
        m_ds.GoToRow(target.row());
        m_viewRow = target.row();
        return true;
    } catch (const KelvorError& e) {
        refuse(e);
        return false;
    }
}

// Accepts only a single row added at the end of the top-level table: row must equal rowCount().
// The current row is committed first. m_viewsMove is not set around Append(), so its current-row
// notice reaches the views through tellCurrentRow().
bool TGridModel::insertRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || count != 1 || row != rowCount()) return false;
    if (!commitRow()) return false;
    try {
        m_ds.Append();  // the views hear of the new current row
        return true;
    } catch (const KelvorError& e) {
        refuse(e);
        return false;
    }
}

// ---- the data set's notices ----------------------------------------------------------------

void TGridModel::rowsAboutToBeInserted(int first, int last) {
    // Each observer notice maps onto one of Qt's begin/end calls on the invisible root, so the
    // data set must send each "about to" notice before its matching "done" notice.
    beginInsertRows({}, first, last);
}

void TGridModel::rowsInserted(int first, int last) {
    // m_rows changes only between begin and end. rowCount() therefore gives the old count while
    // views prepare and the new count afterwards; inserting rows 5 to 7, for example, adds 3.
    m_rows += last - first + 1;
    endInsertRows();
}

void TGridModel::rowsAboutToBeRemoved(int first, int last) {
    beginRemoveRows({}, first, last);
}

void TGridModel::rowsRemoved(int first, int last) {
    // Same bracketing as for inserts: removing rows 2 to 2 takes 1 from m_rows before
    // endRemoveRows() lets the views re-read.
    m_rows -= last - first + 1;
    endRemoveRows();
}

void TGridModel::rowsChanged(int first, int last) {
    // Covers every column of the changed rows, from column 0 to the last.
    Q_EMIT dataChanged(index(first, 0), index(last, columnCount() - 1));
}

void TGridModel::aboutToReset() {
    beginResetModel();
}

// Fields are rebound because the query's columns may differ after a reopen. The new row count is
// taken before endResetModel() lets views query again, and the current row is announced last.
void TGridModel::reset() {
    bindFields();
    m_rows = m_ds.RowCount();
    endResetModel();
    tellCurrentRow();
}

// Only moves the data set makes on its own reach the views; moves this model asked for run with
// m_viewsMove set.
void TGridModel::currentChanged(int) {
    if (!m_viewsMove) tellCurrentRow();
}

// Reports the current row as a vertical header change, so views re-read CurrentRowRole. Nothing is
// emitted when there is no current row or when it lies beyond the rows the views know of.
void TGridModel::tellCurrentRow() {
    m_viewRow = -1;  // until a view makes it its own
    const int row = m_ds.CurrentRow();
    if (row >= 0 && row < m_rows) Q_EMIT headerDataChanged(Qt::Vertical, row, row);
}
