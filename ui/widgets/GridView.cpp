#include "GridView.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTimer>

#include "GridModel.h"
#include "PlatformLook.h"

namespace {

const QString PageFontFamily = QStringLiteral("Arial Unicode MS");
constexpr int PageFontPixels = 15;
constexpr int RowHeaderWidth = 50;
constexpr int DefaultColumnWidth = 100;
// At most this many rows from the top of the view decide how wide a column's values are.
constexpr int FitRows = 60;
constexpr QRgb HeaderBorder = qRgb(160, 160, 160);
constexpr QRgb MessageBackground = qRgb(255, 255, 225);

// The headers of the grid, both painted as flat header cells: the column header in the
// header colour with its captions, the row header in each row's colour with the row's number
// from 1, bold when the row has a selected cell.
// A header cell: its background, borders left, right and bottom.
void PaintHeaderCell(QPainter* painter, const QRect& rect, const QColor& background) {
    painter->fillRect(rect, background);
    painter->setPen(QColor(HeaderBorder));
    painter->drawLine(rect.topLeft(), rect.bottomLeft());
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
}

// The corner above the row numbers, painted as an empty column header cell.
class TCornerPainter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        auto* corner = static_cast<QWidget*>(object);
        QPainter painter(corner);
        PaintHeaderCell(&painter, corner->rect(), QColor(GridHeaderColor));
        return true;
    }
};

class TGridHeader : public QHeaderView {
public:
    TGridHeader(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent) {
        setHighlightSections(false);
        setSectionsMovable(false);
        // A row number selects its row; Shift and Ctrl extend the selection (QTableView).
        setSectionsClickable(orientation == Qt::Vertical);
        setSortIndicatorShown(false);
        setDefaultAlignment(orientation == Qt::Horizontal ? Qt::AlignLeft | Qt::AlignVCenter
                                                          : Qt::AlignCenter);
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int section) const override {
        if (!rect.isValid()) return;
        const bool rows = orientation() == Qt::Vertical;
        painter->save();
        PaintHeaderCell(painter, rect, rows ? GridRowColor(section) : QColor(GridHeaderColor));
        if (rows) {
            QFont font = painter->font();
            font.setBold(rowSelected(section));
            painter->setFont(font);
            painter->setPen(palette().color(QPalette::WindowText));
            painter->drawText(rect, Qt::AlignCenter | Qt::TextSingleLine,
                              QString::number(section + 1));
        } else {
            const QRect text = rect.adjusted(4, 0, -4, 0);
            const QString caption =
                model() ? model()->headerData(section, Qt::Horizontal).toString() : QString();
            painter->setPen(QColor(GridHeaderTextColor));
            painter->drawText(
                text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                painter->fontMetrics().elidedText(caption, Qt::ElideRight, text.width()));
        }
        painter->restore();
    }

private:
    bool rowSelected(int row) const {
        return selectionModel() && selectionModel()->rowIntersectsSelection(row, rootIndex());
    }
};

}  // namespace

TGridView::TGridView(QWidget* parent) : QTableView(parent) {
    setFont(PlatformFont(PageFontFamily, PageFontPixels));
    // QTableView's corner button is its only direct child button.
    if (auto* corner = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
        corner->installEventFilter(new TCornerPainter(this));
    m_delegate = new TGridDelegate(this);
    setItemDelegate(m_delegate);
    connect(m_delegate, &TGridDelegate::moveRequested, this, &TGridView::onMoveRequested);

    setHorizontalHeader(new TGridHeader(Qt::Horizontal, this));
    setVerticalHeader(new TGridHeader(Qt::Vertical, this));
    const int rowHeight = fontMetrics().height() + 6;
    // Every row is as high as the others: nothing is measured per row.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(rowHeight);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    verticalHeader()->setFixedWidth(RowHeaderWidth);
    horizontalHeader()->setFixedHeight(rowHeight + 4);
    horizontalHeader()->setDefaultSectionSize(DefaultColumnWidth);

    setSortingEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);

    m_message = new QLabel(viewport());
    m_message->setObjectName(QStringLiteral("validationMessage"));
    m_message->setFrameShape(QFrame::Box);
    m_message->setMargin(3);
    m_message->setAutoFillBackground(true);
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::Window, QColor(MessageBackground));
    palette.setColor(QPalette::WindowText, Qt::black);
    m_message->setPalette(palette);
    m_message->hide();
}

TGridView::~TGridView() = default;

// ---- the model -----------------------------------------------------------------------------

void TGridView::SetGridModel(TGridModel* model) {
    for (const QMetaObject::Connection& c : m_modelConnections) disconnect(c);
    m_modelConnections.clear();
    m_refusedEditor = nullptr;
    hideMessage();
    QItemSelectionModel* oldSelection = selectionModel();
    m_model = model;
    m_shownByUser.clear();
    setModel(model);
    if (oldSelection && oldSelection != selectionModel()) oldSelection->deleteLater();
    if (!model) return;
    applyColumns();
    // The model's current row becomes the view's (after a reset the model tells it).
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->headerData(row, Qt::Vertical, TGridModel::CurrentRowRole).toBool()) {
            selectionModel()->setCurrentIndex(model->index(row, firstVisibleColumn()),
                                              QItemSelectionModel::NoUpdate);
            break;
        }
    m_modelConnections = {
        connect(model, &QAbstractItemModel::modelReset, this, &TGridView::applyColumns),
        // A caption set later (the page's language file) widens its column when it must; a
        // row that became the model's current one takes the focus.
        connect(model, &QAbstractItemModel::headerDataChanged, this,
                [this](Qt::Orientation orientation, int first, int last) {
                    if (orientation == Qt::Vertical) return followModelRow(first);
                    for (int c = first; c <= last; ++c) setColumnWidth(c, fittedWidth(c));
                }),
        // After Qt's own call of the model's submit() for the row left.
        connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                &TGridView::enterRow),
        // A model freed before the view leaves it without one.
        connect(model, &QObject::destroyed, this, [this] { m_model = nullptr; }),
    };
}

TGridModel* TGridView::GridModel() const {
    return m_model;
}

void TGridView::applyColumns() {
    hideMessage();
    if (!m_model) return;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        setColumnHidden(c, !m_shownByUser.value(c, m_model->IsColumnVisible(c)));
        setColumnWidth(c, fittedWidth(c));
    }
}

// The column's own width, widened so that neither its caption nor the values of the first
// rows are cut short (a value's cell also holds the grid line and rounds its text's width).
int TGridView::fittedWidth(int column) const {
    const int own = m_model->Column(column).Editor.Width;
    int width =
        std::max(own > 0 ? own : DefaultColumnWidth, horizontalHeader()->sectionSizeHint(column));
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int top = std::max(0, rowAt(0));
    const int end = std::min(m_model->rowCount(), top + FitRows);
    for (int row = top; row < end; ++row) {
        const QModelIndex index = m_model->index(row, column);
        width = std::max(width, itemDelegateForIndex(index)->sizeHint(option, index).width() + 2);
    }
    return width;
}

void TGridView::widenColumns() {
    if (!m_model) return;
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (const int width = fittedWidth(c); width > columnWidth(c)) setColumnWidth(c, width);
}

void TGridView::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    widenColumns();
}

void TGridView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) widenColumns();
}

void TGridView::SetColumnsChoosable(bool choosable) {
    m_columnsChoosable = choosable;
    horizontalHeader()->setContextMenuPolicy(choosable ? Qt::CustomContextMenu
                                                       : Qt::DefaultContextMenu);
    if (choosable && !m_columnsMenu) {
        m_columnsMenu = new QMenu(this);
        m_columnsMenu->setObjectName(QStringLiteral("columnsMenu"));
        connect(horizontalHeader(), &QWidget::customContextMenuRequested, this,
                [this](const QPoint& at) {
                    if (QMenu* menu = ColumnsMenu())
                        menu->popup(horizontalHeader()->mapToGlobal(at));
                });
    }
}

QMenu* TGridView::ColumnsMenu() {
    if (!m_columnsChoosable || !m_model) return nullptr;
    m_columnsMenu->clear();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        QAction* item = m_columnsMenu->addAction(m_model->headerData(c, Qt::Horizontal).toString());
        item->setCheckable(true);
        item->setChecked(!isColumnHidden(c));
        connect(item, &QAction::toggled, this, [this, c](bool shown) {
            m_shownByUser[c] = shown;
            setColumnHidden(c, !shown);
            if (shown) setColumnWidth(c, std::max(columnWidth(c), fittedWidth(c)));
        });
    }
    return m_columnsMenu;
}

void TGridView::SetAppendAllowed(bool allowed) {
    m_appendAllowed = allowed;
}

bool TGridView::AppendAllowed() const {
    return m_appendAllowed;
}

// ---- selection and copy --------------------------------------------------------------------

QList<int> TGridView::SelectedRows() const {
    QList<int> rows;
    if (!m_model || !selectionModel()) return rows;
    const int count = m_model->rowCount();
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= std::min(range.bottom(), count - 1); ++row)
            rows.append(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.isEmpty() && currentIndex().isValid()) rows.append(currentIndex().row());
    return rows;
}

QString TGridView::CellText(int row, int column) const {
    const QModelIndex index = m_model->index(row, column);
    if (m_model->Column(column).Editor.Kind == TEditorKind::Boolean)
        return index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStringLiteral("True")
                                                                     : QStringLiteral("False");
    return index.data(Qt::DisplayRole).toString();
}

QString TGridView::SelectedRowsText() const {
    if (!m_model) return {};
    // Every column in column order, hidden ones too: the same cells a paste or an import
    // reads, so copied rows paste back whole.
    QString text;
    for (const int row : SelectedRows()) {
        for (int column = 0; column < m_model->columnCount(); ++column) {
            if (column > 0) text += u'\t';
            text += CellText(row, column);
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

void TGridView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QTableView::selectionChanged(selected, deselected);
    verticalHeader()->viewport()->update();  // the bold row numbers
}

// ---- editing and the validation hook -------------------------------------------------------

bool TGridView::commit(QWidget* editor) {
    const QModelIndex index = m_delegate->EditedIndex();
    m_delegate->TakeRefusal();
    QTableView::commitData(editor);
    if (const std::optional<QString> refusal = m_delegate->TakeRefusal()) {
        showMessage(index, *refusal);
        Q_EMIT valueRefused(index.row(), index.column(), *refusal);
        return false;
    }
    hideMessage();
    return true;
}

void TGridView::commitData(QWidget* editor) {
    m_refusedEditor = commit(editor) ? nullptr : editor;
}

void TGridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    const bool refused = editor == m_refusedEditor;
    m_refusedEditor = nullptr;
    if (refused && hint != QAbstractItemDelegate::RevertModelCache) {
        // The refused value stays in its editor, and so does the focus.
        QPointer<QWidget> held(editor);
        QTimer::singleShot(0, this, [held] {
            if (held) held->setFocus();
        });
        return;
    }
    hideMessage();
    // Moves after an edit are ours (onMoveRequested); Qt's own would skip the wrap rules.
    // Escape's hint is not passed on either: Qt would revert the model, which drops every
    // value typed into the row, where Escape is to drop only this editor's text.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool TGridView::CommitEditor() {
    QWidget* editor = m_delegate->OpenEditor();
    if (!editor) return true;
    if (!commit(editor)) {
        editor->setFocus();
        return false;
    }
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

QString TGridView::LastValidationError() const {
    return m_lastError;
}

bool TGridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool handled = QTableView::edit(index, trigger, event);
    // A check box toggled in place that the model refused.
    if (const std::optional<QString> refusal = m_delegate->TakeRefusal()) {
        showMessage(index, *refusal);
        Q_EMIT valueRefused(index.row(), index.column(), *refusal);
    }
    return handled;
}

void TGridView::showMessage(const QModelIndex& index, const QString& message) {
    m_lastError = message;
    m_message->setText(message);
    m_message->adjustSize();
    const QRect cell = visualRect(index);
    const QSize room = viewport()->size();
    int y = cell.bottom() + 1;
    if (y + m_message->height() > room.height()) y = std::max(0, cell.top() - m_message->height());
    const int x = std::max(0, std::min(cell.left(), room.width() - m_message->width()));
    m_message->move(x, y);
    m_message->raise();
    m_message->show();
}

void TGridView::hideMessage() {
    m_message->hide();
}

void TGridView::showRefusal() {
    const QModelIndex index = m_model->RefusedIndex();
    if (!index.isValid()) return;
    refocusLater(index);
    showMessage(index, m_model->LastError());
}

// ---- moving --------------------------------------------------------------------------------

int TGridView::nextVisibleColumn(int column, int step) const {
    if (!m_model) return -1;
    for (int c = column + step; c >= 0 && c < m_model->columnCount(); c += step)
        if (!isColumnHidden(c)) return c;
    return -1;
}

void TGridView::focusCell(int row, int column) {
    if (!m_model || row < 0 || row >= m_model->rowCount() || column < 0) return;
    const QModelIndex index = m_model->index(row, column);
    setCurrentIndex(index);
    scrollTo(index);
}

void TGridView::refocusLater(const QModelIndex& index) {
    QTimer::singleShot(0, this, [this, cell = QPersistentModelIndex(index)] {
        if (cell.isValid() && cell != currentIndex()) focusCell(cell.row(), cell.column());
    });
}

void TGridView::moveCell(TGridDelegate::Move move) {
    if (!m_model) return;
    if (move == TGridDelegate::Move::NextWidget || move == TGridDelegate::Move::PreviousWidget) {
        // Past the item view's own Tab handling, to the window's next or previous widget.
        QWidget::focusNextPrevChild(move == TGridDelegate::Move::NextWidget);
        return;
    }
    const int step = move == TGridDelegate::Move::NextCell ? 1 : -1;
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return focusCell(0, firstVisibleColumn());
    int row = current.row();
    int column = nextVisibleColumn(current.column(), step);
    if (column < 0) {  // past the row's end: on to the next row's first cell
        row += step;
        column = step > 0 ? firstVisibleColumn() : nextVisibleColumn(m_model->columnCount(), -1);
        if (row >= m_model->rowCount()) {
            if (m_appendAllowed) appendRow();
            return;
        }
    }
    focusCell(row, column);
}

void TGridView::onMoveRequested(QWidget* editor, TGridDelegate::Move move) {
    if (editor != m_delegate->OpenEditor() || !CommitEditor()) return;
    moveCell(move);
}

void TGridView::appendRow() {
    if (!m_model || !m_appendAllowed) return;
    // The row being edited is committed first (an untouched new row goes, so no two empty
    // rows follow each other); the new row gets the focus: followModelRow().
    if (!m_model->insertRows(m_model->rowCount(), 1)) showRefusal();
}

void TGridView::followModelRow(int row) {
    if (!m_model || row < 0 || row >= m_model->rowCount() || state() == EditingState) return;
    if (!m_model->headerData(row, Qt::Vertical, TGridModel::CurrentRowRole).toBool()) return;
    const bool newRow = m_model->headerData(row, Qt::Vertical, TGridModel::NewRowRole).toBool();
    if (row == currentIndex().row() && !newRow) return;
    // A new row gets the focus in its first cell.
    const int column =
        newRow || !currentIndex().isValid() ? firstVisibleColumn() : currentIndex().column();
    focusCell(row, column);
}

void TGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);  // commits and closes the editor left
    if (m_model && m_delegate->OpenEditor() && previous.isValid() &&
        m_delegate->EditedIndex() == previous)
        refocusLater(previous);  // its value was refused
}

void TGridView::enterRow(const QModelIndex& current) {
    // Not while a refused value holds its editor open in the row left.
    if (!m_model || !current.isValid() || m_delegate->OpenEditor()) return;
    // The model's current row follows (committing the row left); a refusal brings the focus
    // back to the refused row.
    if (!m_model->setHeaderData(current.row(), Qt::Vertical, true, TGridModel::CurrentRowRole))
        showRefusal();
}

// ---- keys and mouse ------------------------------------------------------------------------

void TGridView::keyPressEvent(QKeyEvent* event) {
    if (!m_model) return QTableView::keyPressEvent(event);
    const bool editing = m_delegate->OpenEditor() != nullptr;
    // The editor's own keys arrive through onMoveRequested().
    if (const std::optional<TGridDelegate::Move> move = TGridDelegate::MoveOfKey(*event);
        move && !editing) {
        moveCell(*move);
        return event->accept();
    }
    switch (event->key()) {
        case Qt::Key_Escape:
            if (editing) break;
            m_model->revert();
            hideMessage();
            return event->accept();
        case Qt::Key_Down:
            if (!CommitEditor()) return event->accept();
            if (currentIndex().row() == m_model->rowCount() - 1 &&
                !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
                appendRow();
                return event->accept();
            }
            break;
        case Qt::Key_Up:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            if (!CommitEditor()) return event->accept();
            break;
        default:
            if (event->matches(QKeySequence::Copy)) {
                QApplication::clipboard()->setText(SelectedRowsText());
                return event->accept();
            }
            break;
    }
    QTableView::keyPressEvent(event);
}

void TGridView::mousePressEvent(QMouseEvent* event) {
    // A refused value keeps the focus in its cell.
    if (!CommitEditor()) return event->accept();
    QTableView::mousePressEvent(event);
}
