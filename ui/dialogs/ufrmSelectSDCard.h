#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TPopupComboBox;

// Picks one removable drive for the SD-card commands. The list holds the roots of the mounted
// removable drives (GetRemovableDrives) and is built again each time it drops down, so a card
// inserted while the dialog is open is listed the next time; a write-protected card is marked
// so. The captions are fixed English texts.
class TfrmSelectSDCard : public QDialog {
    Q_OBJECT

public:
    explicit TfrmSelectSDCard(QWidget* parent = nullptr);

    // Shows the picker over the active window; the chosen drive's root (ending in '/'), or
    // the empty text after Cancel, the close box or OK without a chosen drive.
    static QString SelectSDCard(QWidget* parent = nullptr);
    // The root of the chosen item; empty when none is chosen.
    QString ChosenRoot() const;

    QLabel* lbInfo;
    TPopupComboBox* cbbSDCard;
    QPushButton* btnOK;
    QPushButton* btnCancel;

public Q_SLOTS:
    void cbbSDCardPropertiesInitPopup();
};

// The text the picker shows for a drive root.
QString SDCardItemText(const QString& root);
