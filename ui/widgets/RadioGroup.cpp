/*
 * A group box of radio buttons, one per caption, held in an exclusive button group whose ids are
 * the buttons' indexes, so the checked id is the item index.
 */
#include "RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Captions.h"

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent), m_group(new QButtonGroup(this)) {
    setProperty(OwnsChildCaptions, true);
    new QVBoxLayout(this);
    connect(m_group, &QButtonGroup::idToggled, this, [this](int, bool on) {
        // Only the button turned on reports, so a change of choice emits one signal, not two.
        if (on) Q_EMIT itemIndexChanged(itemIndex());
    });
}

void TRadioGroup::setItems(const QStringList& captions) {
    // Deleting the old buttons also takes them out of the group and the layout before the new ones
    // get ids from 0.
    qDeleteAll(m_items);
    m_items.clear();
    for (const QString& caption : captions) {
        auto* button = new QRadioButton(caption, this);
        m_group->addButton(button, int(m_items.size()));
        layout()->addWidget(button);
        m_items.append(button);
    }
}

QString TRadioGroup::itemCaption(int index) const {
    return index >= 0 && index < count() ? m_items.at(index)->text() : QString();
}

void TRadioGroup::setItemCaption(int index, const QString& caption) {
    if (index >= 0 && index < count()) m_items.at(index)->setText(caption);
}

int TRadioGroup::itemIndex() const {
    // -1 when no button is checked.
    return m_group->checkedId();
}

void TRadioGroup::setItemIndex(int index) {
    if (index >= 0 && index < count()) {
        m_items.at(index)->setChecked(true);
        return;
    }
    // An exclusive group never unchecks its last button by itself.
    m_group->setExclusive(false);
    for (QRadioButton* button : m_items) button->setChecked(false);
    m_group->setExclusive(true);
}

QRadioButton* TRadioGroup::item(int index) const {
    return index >= 0 && index < count() ? m_items.at(index) : nullptr;
}
