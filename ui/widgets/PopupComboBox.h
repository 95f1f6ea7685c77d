#pragma once

#include <QComboBox>

// A combo box whose list is built when it drops down: InitPopup is emitted just before the
// list opens, so a handler can refill it with what exists at that moment.
class TPopupComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TPopupComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}

    void showPopup() override;

Q_SIGNALS:
    void InitPopup();
};
