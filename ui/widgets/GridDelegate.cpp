/*
 * Gives each grid column the editor its model column asks for, writes edited values back to the
 * model, and paints check box columns. createEditor() records the open editor and its cell, and
 * setEditorData() stores the starting text as a property on that editor. setModelData() compares
 * against that stored text, range-checks numbers and calls the model. Any refusal is parked in
 * m_refusal until the view calls TakeRefusal(). Check box columns get no editor: paint() draws a
 * lone centred box and editorEvent() toggles it. eventFilter() turns Tab, Backtab, Enter and
 * Return in the tracked editor into moveRequested.
 */
#include "GridDelegate.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QValidator>

#include "GridModel.h"
#include "ValueVariant.h"

namespace {

// The text the editor started with, to tell an unchanged cell from an edited one.
constexpr char OriginalText[] = "kelvorOriginalText";

// A number typed as text: an optional sign, digits, a point and more digits. Anything of
// that shape is acceptable, even "-" alone, and however many decimals it has: the model says
// what is wrong with it, and nothing is clamped, cut or rounded on the way.
class TNumberValidator : public QValidator {
public:
    // Every part of the pattern is optional, so "", "-", "12." and ".5" all match. "1e5" and "1,5"
    // do not, so the line edit rejects those keystrokes.
    explicit TNumberValidator(QObject* parent)
        : QValidator(parent), m_shape(QStringLiteral("^[-+]?[0-9]*(\\.[0-9]*)?$")) {}
    // Only Acceptable or Invalid is ever returned, never Intermediate, and the cursor position is
    // ignored.
    State validate(QString& input, int&) const override {
        return m_shape.match(input).hasMatch() ? Acceptable : Invalid;
    }

private:
    const QRegularExpression m_shape;
};

// Null when the index's model is not a TGridModel; callers then fall back to QStyledItemDelegate's
// behaviour.
const TColumnEditor* editorOf(const QModelIndex& index) {
    const auto* model = qobject_cast<const TGridModel*>(index.model());
    return model ? &model->Column(index.column()).Editor : nullptr;
}

bool isKind(const QModelIndex& index, TEditorKind kind) {
    const TColumnEditor* editor = editorOf(index);
    return editor && editor->Kind == kind;
}

QString numberText(double number) {
    return Value::numberText(number);
}

}  // namespace

// Row 0 is "row 1", so (0 + 1) % 2 == 1 gives the odd colour, and row 1 gives the even colour.
QColor GridRowColor(int row) {
    // Row numbers count from 1: odd numbers are grey.
    return QColor((row + 1) % 2 ? GridOddRowColor : GridEvenRowColor);
}

TGridDelegate::TGridDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* TGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const TColumnEditor* settings = editorOf(index);
    if (!settings) return QStyledItemDelegate::createEditor(parent, option, index);
    QWidget* editor = nullptr;
    switch (settings->Kind) {
        case TEditorKind::Boolean:
            return nullptr;  // toggled in place by editorEvent()
        case TEditorKind::Combo: {
            auto* combo = new QComboBox(parent);
            for (const TComboItem& item : settings->Items) combo->addItem(*item.Text, item.Value);
            // A choice is stored at once, as the cell's text changes with it.
            auto* self = const_cast<TGridDelegate*>(this);
            // createEditor() is const, hence the const_cast to emit from this. commitData reaches
            // the view, which calls setModelData() while the combo stays open.
            connect(combo, &QComboBox::activated, self,
                    [self, combo] { Q_EMIT self->commitData(combo); });
            editor = combo;
            break;
        }
        case TEditorKind::Text:
        case TEditorKind::Number: {
            auto* edit = new QLineEdit(parent);
            edit->setFrame(false);
            // A MaxLength of zero or less keeps QLineEdit's own limit.
            if (settings->MaxLength > 0) edit->setMaxLength(settings->MaxLength);
            if (settings->Kind == TEditorKind::Number) {
                edit->setValidator(new TNumberValidator(edit));
                edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            editor = edit;
            break;
        }
    }
    // These feed OpenEditor(), EditedIndex() and eventFilter(). The QPointer becomes null by
    // itself if the widget is deleted elsewhere.
    m_editor = editor;
    m_edited = index;
    return editor;
}

void TGridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    // Only the tracked editor clears the record, so destroying an older editor leaves a newer
    // one's record intact.
    if (editor == m_editor) {
        m_editor = nullptr;
        m_edited = QPersistentModelIndex();
    }
    QStyledItemDelegate::destroyEditor(editor, index);
}

void TGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const Value value = FromVariant(index.data(Qt::EditRole));
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        bool ok = false;
        const double code = value.toNumber(&ok);
        // The stored code is matched by int against the items' data. A non-number or an unmatched
        // code selects -1, which shows empty text.
        combo->setCurrentIndex(ok ? combo->findData(int(code)) : -1);
        editor->setProperty(OriginalText, combo->currentText());
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        // A null value shows as empty text rather than whatever toText() would give.
        edit->setText(value.isNull() ? QString() : value.toText());
        editor->setProperty(OriginalText, edit->text());
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

QString TGridDelegate::EditorText(const QWidget* editor) {
    if (const auto* combo = qobject_cast<const QComboBox*>(editor)) return combo->currentText();
    if (const auto* edit = qobject_cast<const QLineEdit*>(editor)) return edit->text();
    return {};
}

QString TGridDelegate::rangeError(const TColumnEditor& editor, const QString& text) {
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok) return {};
    // An absent bound is never checked.
    const bool low = editor.Minimum && number < *editor.Minimum;
    const bool high = editor.Maximum && number > *editor.Maximum;
    if (!low && !high) return {};
    if (editor.Minimum && editor.Maximum)
        return tr("Enter a number from %1 to %2.")
            .arg(numberText(*editor.Minimum), numberText(*editor.Maximum));
    if (low) return tr("Enter a number of at least %1.").arg(numberText(*editor.Minimum));
    return tr("Enter a number of at most %1.").arg(numberText(*editor.Maximum));
}

void TGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                 const QModelIndex& index) const {
    const auto* combo = qobject_cast<QComboBox*>(editor);
    const auto* edit = qobject_cast<QLineEdit*>(editor);
    // Editors not made here are handled by the base class.
    if (!combo && !edit) return QStyledItemDelegate::setModelData(editor, model, index);
    // An untouched cell leaves the row as it is.
    if (EditorText(editor) == editor->property(OriginalText).toString()) return;

    QVariant value;
    if (combo) {
        // The chosen item's code is stored, not its caption.
        value = combo->currentData();
    } else {
        // Typed text goes through the field's text check, exactly as typed.
        value = edit->text();
        if (const TColumnEditor* settings = editorOf(index);
            settings && settings->Kind == TEditorKind::Number)
            if (const QString error = rangeError(*settings, edit->text()); !error.isEmpty())
                return refuse(error);
    }
    if (model->setData(index, value, Qt::EditRole)) {
        // After a success the new text becomes the baseline. A later commit of the same unchanged
        // editor, such as on close after a combo's activated commit, is then skipped.
        editor->setProperty(OriginalText, EditorText(editor));
        return;
    }
    const auto* grid = qobject_cast<const TGridModel*>(model);
    // This generic message is used when the model is not a TGridModel or gave no error text.
    refuse(grid && !grid->LastError().isEmpty()
               ? grid->LastError()
               : tr("The value \"%1\" was refused.").arg(EditorText(editor)));
}

std::optional<QString> TGridDelegate::TakeRefusal() const {
    // A moved-from optional stays engaged, so reset() is what makes each refusal come out once.
    std::optional<QString> refusal = std::move(m_refusal);
    m_refusal.reset();
    return refusal;
}

void TGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // Every cell takes its row's colour, overriding the style's alternating or default background.
    option->backgroundBrush = GridRowColor(index.row());
    if (isKind(index, TEditorKind::Number))
        option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
}

QRect TGridDelegate::checkRect(const QStyleOptionViewItem& option) {
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget),
                     style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget));
    // The box is the style's indicator size, centred in the cell, respecting right-to-left layout.
    return QStyle::alignedRect(option.direction, Qt::AlignCenter, size, option.rect);
}

void TGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    if (!isKind(index, TEditorKind::Boolean))
        return QStyledItemDelegate::paint(painter, option, index);
    // A check box column: the box alone, centred in the cell.
    QStyleOptionViewItem cell = option;
    // This fills checkState from the model's CheckStateRole.
    initStyleOption(&cell, index);
    const Qt::CheckState state = cell.checkState;
    // Dropping the standard indicator and text leaves drawControl only the background and
    // selection. The box is then drawn separately, centred.
    cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    cell.text.clear();
    const QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);

    QStyleOptionViewItem box = cell;
    box.rect = checkRect(cell);
    box.state &= ~QStyle::State_HasFocus;
    // Anything but Checked, including PartiallyChecked, draws as off.
    box.state |= state == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, cell.widget);
}

bool TGridDelegate::toggle(QAbstractItemModel* model, const QModelIndex& index) {
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // The result is always true, so the event counts as handled even when refused. The refusal
    // waits for the view's edit() to take it.
    if (!model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole)) {
        const auto* grid = qobject_cast<const TGridModel*>(model);
        refuse(grid ? grid->LastError() : tr("The value was refused."));
    }
    return true;
}

bool TGridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!isKind(index, TEditorKind::Boolean))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const Qt::ItemFlags flags = model->flags(index);
    // Returning false lets the event pass on unhandled.
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled)) return false;
    switch (event->type()) {
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Shift and Ctrl clicks select rows; they do not toggle.
            if (mouse->button() != Qt::LeftButton ||
                (mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
                return false;
            // The click target reaches 2 pixels beyond the box on each side.
            if (!checkRect(option).adjusted(-2, -2, 2, 2).contains(mouse->position().toPoint()))
                return false;
            return toggle(model, index);
        }
        case QEvent::MouseButtonDblClick:
            // The double-click is swallowed only inside the box, so the view does not react to it
            // there. The release that follows does the toggling.
            return checkRect(option).contains(
                static_cast<QMouseEvent*>(event)->position().toPoint());
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Space && key != Qt::Key_Select) return false;
            return toggle(model, index);
        }
        default:
            return false;
    }
}

std::optional<TGridDelegate::Move> TGridDelegate::MoveOfKey(const QKeyEvent& key) {
    // Ctrl+Shift+Tab arrives as Backtab with Ctrl and gives PreviousWidget. Enter and Return
    // ignore modifiers and always give NextCell.
    const bool leave = key.modifiers() & Qt::ControlModifier;
    const bool back = key.key() == Qt::Key_Backtab || (key.modifiers() & Qt::ShiftModifier);
    switch (key.key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (leave) return back ? Move::PreviousWidget : Move::NextWidget;
            return back ? Move::PreviousCell : Move::NextCell;
        case Qt::Key_Enter:
        case Qt::Key_Return:
            return Move::NextCell;
        default:
            return std::nullopt;
    }
}

bool TGridDelegate::eventFilter(QObject* object, QEvent* event) {
    // Only keys of the tracked editor are intercepted. Returning true keeps the editor and Qt's
    // item view from handling the Tab or Enter.
    if (event->type() == QEvent::KeyPress && object == m_editor) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (const std::optional<Move> move = MoveOfKey(*key)) {
            Q_EMIT moveRequested(m_editor, *move);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
