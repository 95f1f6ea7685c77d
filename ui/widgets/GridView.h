#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTableView>

#include "GridDelegate.h"

class QLabel;
class QMenu;
class TGridModel;

// The table view of every grid page.
//
// Columns follow the model's column table: hidden ones hidden, widths and cell editors from
// their editor settings (TGridDelegate); a column is widened where its caption or the values
// of the first rows on screen would be cut short.
//
// The view's current row is the model's current row (the row contract of TGridModel, spoken
// through QAbstractItemModel alone): moving to another row commits the row left (a refusal
// keeps the focus on it, with the message), and a row that becomes the model's current one
// takes the focus.
//
// Keys: Enter and Tab go to the next visible cell, wrapping at the row's end to the next
// row's first one, and past the last row append a row when allowed; Backtab goes back; Down
// on the last row appends a row when allowed; Ctrl+Tab and Ctrl+Shift+Tab leave the grid for
// the next or previous widget; Escape closes the cell editor without storing, and outside an
// editor drops the row's pending change (revert()). A new row gets the focus in its first
// visible cell, and a new row left untouched goes again when the focus leaves it.
// Ctrl+C copies the selected rows (SelectedRowsText()). A click on a row number selects the
// row, Shift and Ctrl extending the selection.
//
// A value the model refuses stays in its open editor with the message shown under the cell;
// the focus stays in the editor until the value is mended or the edit cancelled.
//
// The row header shows row numbers (bold for rows with a selected cell) on the rows' own
// colours; nothing is computed per row beyond the rows painted.
class TGridView : public QTableView {
    Q_OBJECT
public:
    explicit TGridView(QWidget* parent = nullptr);
    ~TGridView() override;

    // Shows the model: hides the columns the model's IsColumnVisible() denies, sets each
    // column's cell editor from its TColumnEditor (length, range, decimals, check box, combo).
    void SetGridModel(TGridModel* model);
    TGridModel* GridModel() const;

    // Whether Down on the last row (and Enter/Tab past the last cell) appends a row through the
    // data set. Default true.
    void SetAppendAllowed(bool allowed);
    bool AppendAllowed() const;

    // Whether the column header's popup lets the user show and hide columns (a column the
    // column table hides included). The choices hold until the model changes. Default false.
    void SetColumnsChoosable(bool choosable);
    bool ColumnsChoosable() const { return m_columnsChoosable; }
    // The header's popup: one checkable item per column, named by its caption; null when the
    // columns are not choosable.
    QMenu* ColumnsMenu();

    // The data rows with at least one selected cell (or the current row when nothing is
    // selected), ascending.
    QList<int> SelectedRows() const;
    // The selected rows as tab-separated display texts of every column, hidden ones included,
    // in column order (what a paste reads back); one line per row, each ending in "\r\n".
    QString SelectedRowsText() const;

    // Commits an open cell editor to the model. False when the model refused the value (the
    // editor then stays open with the typed text and the message was shown); true when no
    // editor was open or the value was taken.
    bool CommitEditor();
    // The message of the last refused value.
    QString LastValidationError() const;

    // The open cell editor, null when none is open.
    QWidget* CellEditor() const { return m_delegate->OpenEditor(); }
    // The cell text a copy holds: the display text, True or False for a check box.
    QString CellText(int row, int column) const;
    // The message shown under a refused cell (hidden when there is none).
    QLabel* MessageLabel() const { return m_message; }
    using QTableView::edit;

Q_SIGNALS:
    // A typed value was refused; message is the model's LastError().
    void valueRefused(int row, int column, const QString& message);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    // Shown, or in another font: columns widen where their captions or values would be cut.
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

protected Q_SLOTS:
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    // Column visibility and widths, again after each reset of the model.
    void applyColumns();
    int fittedWidth(int column) const;
    // Widens every column that is narrower than it needs; never narrows one.
    void widenColumns();
    // Commits the editor; false (and the message shown) when the value was refused.
    bool commit(QWidget* editor);
    void showMessage(const QModelIndex& index, const QString& message);
    void hideMessage();
    void moveCell(TGridDelegate::Move move);
    void onMoveRequested(QWidget* editor, TGridDelegate::Move move);
    void appendRow();
    void focusCell(int row, int column);
    // The focus back to a cell once the current event is done.
    void refocusLater(const QModelIndex& index);
    // The visible column after (step 1) or before (step -1) column; -1 when none.
    int nextVisibleColumn(int column, int step) const;
    int firstVisibleColumn() const { return nextVisibleColumn(-1, 1); }
    // Makes the view's new current row the model's.
    void enterRow(const QModelIndex& current);
    // The focus to the row when it is the model's current one (moved by others than us).
    void followModelRow(int row);
    // A refused commit of a row: the message at the cell the model names, the focus back there.
    void showRefusal();

    TGridModel* m_model = nullptr;
    TGridDelegate* m_delegate = nullptr;
    QLabel* m_message = nullptr;
    QPointer<QWidget> m_refusedEditor;  // kept open by the refusal of its value
    QString m_lastError;
    bool m_appendAllowed = true;
    bool m_columnsChoosable = false;
    QMenu* m_columnsMenu = nullptr;
    // The user's choice per column (shown or not) over the column table's; empty: none.
    QHash<int, bool> m_shownByUser;
    QList<QMetaObject::Connection> m_modelConnections;
};
