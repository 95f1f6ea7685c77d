#pragma once

#include <functional>
#include <span>

#include <QAbstractTableModel>
#include <QPersistentModelIndex>
#include <QStringList>

#include "DataSet.h"
#include "KelvorError.h"
#include "GridColumns.h"

// The table model of every grid page: the rows of a page's data set, the columns of its
// table's column table (the grid's columns in grid order, hidden ones included; a view hides
// those that IsColumnVisible() denies).
//
// Cells are read in place from the data set on each call; nothing is copied per paint. The
// display text follows the column's editor: numbers by its decimals or display format,
// combo columns by the caption of the stored code, Booleans as a check state with no text.
// EditRole gives the stored value, RawValueRole the same for any code that wants it.
//
// setData() edits the row through the data set, as the grid's cell editor does: the row
// enters its edit state and takes the value, passed as given (a text through the field's
// text setter), never clamped or rounded. When the data set refuses the value, or the post
// of the row being left, setData() answers false, the cell keeps its value and LastError()
// holds the reason; a refused post leaves that row in its edit state.
//
// The row contract, all through QAbstractItemModel: the data set's current row is the row
// whose vertical header answers CurrentRowRole true (NewRowRole: a row being inserted), and a
// view makes a row current with setHeaderData(row, Qt::Vertical, true, CurrentRowRole).
// Leaving a row commits it as submit() does: a new row with nothing in it is dropped, never
// stored; any other pending change is posted. revert() drops the pending change, and
// insertRows() at the end appends one new row after committing the current one. A refusal
// answers false with LastError() and RefusedIndex() (the cell it names), the data set
// staying on the refused row. When the data set's current row moves otherwise (the page
// appends, an import, a refresh), headerDataChanged() tells the views for that row.
class TGridModel : public QAbstractTableModel, private IDataSetObserver {
    Q_OBJECT
public:
    enum Role { RawValueRole = Qt::UserRole, CurrentRowRole, NewRowRole };

    TGridModel(TDataSet& dataSet, QObject* parent = nullptr);
    ~TGridModel() override;

    TDataSet& DataSet() const { return m_ds; }
    const TGridColumn& Column(int column) const { return m_columns[size_t(column)]; }
    bool IsColumnVisible(int column) const { return Column(column).Editor.Visible; }
    // The grid column of a database column (any letter case), or -1.
    int ColumnOf(QAnyStringView dbColumn) const;
    // The data set's field shown in the column, or -1 when the query lacks it.
    int FieldOf(int column) const { return m_fields[size_t(column)]; }
    // Runs before setData() gives a row a value, on the row made current: a message refuses
    // the value (setData() answers false with it in LastError()), an empty text lets it in.
    // The pages check typed values here.
    using ValueCheck = std::function<QString(int column, const Value& value)>;
    void SetValueCheck(ValueCheck check) { m_valueCheck = std::move(check); }
    // Why the last setData(), submit(), insertRows() or move to another row failed.
    const QString& LastError() const { return m_lastError; }
    // The cell a refused commit names (its field, else the row's first cell).
    QModelIndex RefusedIndex() const { return m_refused; }
    // The display text of a value in a column.
    QString DisplayText(int column, const Value& value) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Horizontal: the column's caption, the English one until a page sets another.
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

    // Commits the row the views are leaving (Qt calls it as a view's current row moves).
    bool submit() override;
    void revert() override;
    // Only one row at the end: the data set appends it.
    bool insertRows(int row, int count, const QModelIndex& parent = {}) override;

private:
    void rowsAboutToBeInserted(int first, int last) override;
    void rowsInserted(int first, int last) override;
    void rowsAboutToBeRemoved(int first, int last) override;
    void rowsRemoved(int first, int last) override;
    void rowsChanged(int first, int last) override;
    void aboutToReset() override;
    void reset() override;
    void currentChanged(int row) override;

    // Fields of the columns, after the data set (re)opened.
    void bindFields();
    // The cell's value, null past the data set's rows or for a column the query lacks.
    const Value& cell(const QModelIndex& index) const;
    void putValue(int field, const QVariant& value, int role);
    // Makes the row the data set's current one, committing the row left first.
    bool moveTo(int row);
    // The current row's pending change: posted, or dropped when it is a new row with nothing
    // in it; false when refused.
    bool commitRow();
    // Keeps the reason and the cell of a refused commit.
    void refuse(const KelvorError& error);
    void tellCurrentRow();

    TDataSet& m_ds;
    const std::span<const TGridColumn> m_columns;
    std::vector<int> m_fields;  // column -> field of the data set, -1: none
    QStringList m_captions;
    int m_rows = 0;  // the row count the views were last told
    QString m_lastError;
    QPersistentModelIndex m_refused;
    ValueCheck m_valueCheck;
    // Moves the views asked for are not told back to them.
    bool m_viewsMove = false;
    // The row the views last made current (-1: none yet).
    int m_viewRow = -1;
};
