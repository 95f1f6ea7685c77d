/*
 * Turns an editable combo box into a multi-select list. A standard item model holds checkable
 * items, and the read-only edit shows the checked texts joined by the delimiter. Event filters on
 * the popup view and its viewport turn clicks and Space or Enter into toggles. Every check change,
 * whether from the user or the program, reaches the model's itemChanged signal, which rewrites the
 * text and emits checkedChanged. After a toggle, hidePopup swallows the next close request so the
 * list stays open.
 */
#include "CheckListCombo.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStandardItemModel>

TCheckListCombo::TCheckListCombo(QWidget* parent)
    : QComboBox(parent), m_model(new QStandardItemModel(this)) {
    setModel(m_model);
    // The edit only shows the checked texts.
    setEditable(true);
    // Read-only keeps typing out, while editable lets the edit show joined text that matches no
    // single item.
    lineEdit()->setReadOnly(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Mouse toggles come from the viewport's release events and keys from the view itself, so both
    // are filtered.
    view()->viewport()->installEventFilter(this);
    view()->installEventFilter(this);
    connect(m_model, &QStandardItemModel::itemChanged, this, [this] {
        refreshText();
        Q_EMIT checkedChanged();
    });
}

void TCheckListCombo::setDelimiter(const QString& delimiter) {
    m_delimiter = delimiter;
    refreshText();
}

void TCheckListCombo::setItems(const QStringList& items) {
    m_model->clear();
    for (const QString& text : items) {
        auto* item = new QStandardItem(text);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setData(Qt::Unchecked, Qt::CheckStateRole);
        m_model->appendRow(item);
    }
    refreshText();
}

QStringList TCheckListCombo::items() const {
    QStringList out;
    for (int i = 0; i < m_model->rowCount(); ++i) out.append(m_model->item(i)->text());
    return out;
}

bool TCheckListCombo::isChecked(int index) const {
    const QStandardItem* item = m_model->item(index);
    return item && item->checkState() == Qt::Checked;
}

void TCheckListCombo::setChecked(int index, bool checked) {
    if (QStandardItem* item = m_model->item(index))
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool TCheckListCombo::isItemEnabled(int index) const {
    const QStandardItem* item = m_model->item(index);
    return item && item->isEnabled();
}

void TCheckListCombo::setItemEnabled(int index, bool enabled) {
    if (QStandardItem* item = m_model->item(index)) item->setEnabled(enabled);
}

QString TCheckListCombo::checkedText() const {
    QStringList checked;
    for (int i = 0; i < m_model->rowCount(); ++i)
        if (isChecked(i)) checked.append(m_model->item(i)->text());
    return checked.join(m_delimiter);
}

void TCheckListCombo::setCheckedText(const QString& text) {
    QStringList wanted;
    // Each part is trimmed, so "A, B" with delimiter "," checks A and B; items whose text is not
    // among the parts are unchecked.
    for (const QString& part : text.split(m_delimiter)) wanted.append(part.trimmed());
    for (int i = 0; i < m_model->rowCount(); ++i)
        setChecked(i, wanted.contains(m_model->item(i)->text()));
    refreshText();
}

void TCheckListCombo::toggle(int index) {
    if (isItemEnabled(index)) setChecked(index, !isChecked(index));
}

void TCheckListCombo::refreshText() {
    // Index -1 drops any selected item, so the edit holds only the joined checked texts, e.g.
    // "A,C" when A and C are checked.
    setCurrentIndex(-1);
    lineEdit()->setText(checkedText());
}

bool TCheckListCombo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = view()->indexAt(mouse->position().toPoint());
        if (index.isValid()) toggle(index.row());
        // This is set even when the release hits no item; the next hidePopup call then only clears
        // it.
        m_keepOpen = true;
        return true;
    }
    if (watched == view() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            toggle(view()->currentIndex().row());
            m_keepOpen = true;
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void TCheckListCombo::hidePopup() {
    // A toggle keeps the list open; a click elsewhere closes it.
    if (m_keepOpen) {
        m_keepOpen = false;
        return;
    }
    QComboBox::hidePopup();
    refreshText();
}
