#pragma once

#include <QComboBox>
#include <QStringList>

class QStandardItemModel;

// A drop-down list whose items are each checked or not; its text is the checked items' texts
// joined by the delimiter, in item order. A click on an item toggles it and leaves the list
// open. Items can be disabled: the user cannot toggle them, the program can.
class TCheckListCombo : public QComboBox {
    Q_OBJECT

public:
    explicit TCheckListCombo(QWidget* parent = nullptr);

    void setDelimiter(const QString& delimiter);
    QString delimiter() const { return m_delimiter; }
    void setItems(const QStringList& items);
    QStringList items() const;
    bool isChecked(int index) const;
    void setChecked(int index, bool checked);
    bool isItemEnabled(int index) const;
    void setItemEnabled(int index, bool enabled);

    // The checked texts joined by the delimiter.
    QString checkedText() const;
    // Checks exactly the items named in the text (split at the delimiter, blanks ignored).
    void setCheckedText(const QString& text);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void hidePopup() override;

Q_SIGNALS:
    void checkedChanged();

private:
    void toggle(int index);
    void refreshText();

    QStandardItemModel* m_model;
    QString m_delimiter = QStringLiteral(",");
    bool m_keepOpen = false;
};
