#pragma once

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

// A group box of radio items, one chosen at a time or none, read and set by position. Its
// items are its own parts: the form's caption rule leaves them to the owner (OwnsChildCaptions).
class TRadioGroup : public QGroupBox {
    Q_OBJECT

public:
    explicit TRadioGroup(QWidget* parent = nullptr);

    void setItems(const QStringList& captions);
    int count() const { return int(m_items.size()); }
    QString itemCaption(int index) const;
    void setItemCaption(int index, const QString& caption);
    // -1 when no item is chosen.
    int itemIndex() const;
    // An index outside the items chooses none.
    void setItemIndex(int index);
    QRadioButton* item(int index) const;

Q_SIGNALS:
    void itemIndexChanged(int index);

private:
    QButtonGroup* m_group;
    QList<QRadioButton*> m_items;
};
