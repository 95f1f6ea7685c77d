#include "GridView.h"

#include <set>

#include <QKeyEvent>
#include <QMetaProperty>

#include "GridModel.h"
#include "KelvorError.h"
#include "uUtils.h"

TGridView::TGridView(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

TGridView::~TGridView() = default;

void TGridView::SetGridModel(TGridModel* model) {
    m_model = model;
    setModel(model);
    if (!model) return;
    for (int c = 0; c < model->columnCount(); ++c) {
        setColumnHidden(c, !model->IsColumnVisible(c));
        if (model->Column(c).Editor.Width > 0) setColumnWidth(c, model->Column(c).Editor.Width);
    }
}

TGridModel* TGridView::GridModel() const {
    return m_model;
}

void TGridView::SetAppendAllowed(bool allowed) {
    m_appendAllowed = allowed;
}

bool TGridView::AppendAllowed() const {
    return m_appendAllowed;
}

QList<int> TGridView::SelectedRows() const {
    if (!m_model) return {};
    std::set<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        if (index.row() < m_model->rowCount()) rows.insert(index.row());
    if (rows.empty() && currentIndex().isValid()) rows.insert(currentIndex().row());
    return QList<int>(rows.begin(), rows.end());
}

QString TGridView::SelectedRowsText() const {
    QString text;
    for (const int row : SelectedRows()) {
        QStringList cells;
        for (int c = 0; c < m_model->columnCount(); ++c) {
            const QModelIndex index = m_model->index(row, c);
            QString cell = index.data(Qt::DisplayRole).toString();
            const QVariant check = index.data(Qt::CheckStateRole);
            if (cell.isEmpty() && check.isValid())
                cell =
                    check.toInt() == Qt::Checked ? QStringLiteral("True") : QStringLiteral("False");
            cells << cell;
        }
        text += cells.join(u'\t') + QStringLiteral("\r\n");
    }
    return text;
}

bool TGridView::CommitEditor() {
    const QModelIndex index = currentIndex();
    QWidget* editor = index.isValid() ? indexWidget(index) : nullptr;
    if (!editor || state() != QAbstractItemView::EditingState) return true;
    const QMetaProperty property = editor->metaObject()->userProperty();
    if (m_model->setData(index, property.read(editor), Qt::EditRole)) {
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        return true;
    }
    m_lastError = m_model->LastError();
    ShowError(m_lastError);
    Q_EMIT valueRefused(index.row(), index.column(), m_lastError);
    return false;
}

QString TGridView::LastValidationError() const {
    return m_lastError;
}

void TGridView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Down && m_model && m_appendAllowed &&
        currentIndex().row() == m_model->rowCount() - 1) {
        try {
            m_model->DataSet().Append();
        } catch (const KelvorError& e) {
            ShowError(e.text());
        }
        return;
    }
    QTableView::keyPressEvent(event);
}
