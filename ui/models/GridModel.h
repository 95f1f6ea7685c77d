#pragma once

#include <functional>
#include <span>

#include <QAbstractTableModel>
#include <QStringList>

#include "DataSet.h"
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
// text setter), never clamped or rounded. The row is posted when it is left (an edit of
// another row, a move of the data set) or when the page saves. When the data set refuses
// the value, or the post of the row being left, setData() answers false, the cell keeps its
// value and LastError() holds the reason; a refused post leaves that row in its edit state.
class TGridModel : public QAbstractTableModel, private IDataSetObserver {
    Q_OBJECT
public:
    enum Role { RawValueRole = Qt::UserRole };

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
    // Why the last setData() failed.
    const QString& LastError() const { return m_lastError; }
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

Q_SIGNALS:
    // The data set's current row moved (-1: none).
    void currentRowChanged(int row);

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

    TDataSet& m_ds;
    const std::span<const TGridColumn> m_columns;
    std::vector<int> m_fields;  // column -> field of the data set, -1: none
    QStringList m_captions;
    int m_rows = 0;  // the row count the views were last told
    QString m_lastError;
    ValueCheck m_valueCheck;
};
