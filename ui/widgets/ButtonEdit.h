#pragma once

#include <QLineEdit>

class QAction;

// A single-line edit with a button at its trailing end (an ellipsis), as editors that fill
// themselves from a helper have it.
class TButtonEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TButtonEdit(QWidget* parent = nullptr);
    QAction* button() const { return m_button; }

Q_SIGNALS:
    void buttonClicked();

private:
    QAction* m_button;
};
