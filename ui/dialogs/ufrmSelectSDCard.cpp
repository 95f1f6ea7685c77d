/*
 * Offers a modal picker of removable drives. The static SelectSDCard builds the dialog over the
 * given window, or else the active one, runs it, and returns ChosenRoot only after OK. The list is
 * refilled by cbbSDCardPropertiesInitPopup each time the TPopupComboBox sends InitPopup. Each item
 * keeps the bare root as its data, while its shown text may carry a read-only mark.
 */
#include "ufrmSelectSDCard.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "DialogParts.h"
#include "PlatformLook.h"
#include "PopupComboBox.h"
#include "SafeFile.h"
#include "uGlobal.h"

// Only the caption gets the mark, while the root stays the item's data, so ChosenRoot and findData
// always compare plain roots.
QString SDCardItemText(const QString& root) {
    // A write-protected card can be read from, but "Save To" would fail on it.
    return IsReadOnlyFile(root) ? root + QStringLiteral("  (read-only)") : root;
}

TfrmSelectSDCard::TfrmSelectSDCard(QWidget* parent) : QDialog(parent, FixedDialogFlags()) {
    setObjectName(QStringLiteral("frmSelectSDCard"));
    setWindowTitle(QStringLiteral("Select SD Card"));
    setFont(PlatformFont(QStringLiteral("Tahoma"), 13));
    // Wide enough for the mount points of this platform ("/media/<user>/<label>/").
    setFixedSize(380, 120);

    lbInfo = new QLabel(QStringLiteral("Please Select SD Card"), this);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    cbbSDCard = new TPopupComboBox(this);
    cbbSDCard->setObjectName(QStringLiteral("cbbSDCard"));
    connect(cbbSDCard, &TPopupComboBox::InitPopup, this,
            &TfrmSelectSDCard::cbbSDCardPropertiesInitPopup);
    btnOK = new QPushButton(QStringLiteral("Ok"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // Because OK is the default button, Enter accepts even when no drive is chosen, and the caller
    // then gets the empty root.
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(14, 12, 14, 12);
    grid->addWidget(lbInfo, 0, 0, 1, 3);
    grid->addWidget(cbbSDCard, 1, 0, 1, 3);
    // Column 0 takes all spare width, which pushes both buttons to the right end of the bottom
    // row.
    grid->setColumnStretch(0, 1);
    grid->addWidget(btnOK, 2, 1);
    grid->addWidget(btnCancel, 2, 2);
}

QString TfrmSelectSDCard::SelectSDCard(QWidget* parent) {
    TfrmSelectSDCard dialog(parent ? parent : QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted) return QString();
    return dialog.ChosenRoot();
}

QString TfrmSelectSDCard::ChosenRoot() const {
    // Index -1 is the state after a refill with nothing chosen before, so it maps to the empty
    // root rather than to the first drive.
    return cbbSDCard->currentIndex() < 0 ? QString() : cbbSDCard->currentData().toString();
}

void TfrmSelectSDCard::cbbSDCardPropertiesInitPopup() {
    // The choice is read before clear() drops the items and their data.
    const QString chosen = ChosenRoot();
    cbbSDCard->clear();
    for (const QString& root : GetRemovableDrives()) cbbSDCard->addItem(SDCardItemText(root), root);
    // Nothing is chosen until the user picks an item; a drive chosen before stays chosen
    // while it is there.
    cbbSDCard->setCurrentIndex(chosen.isEmpty() ? -1 : cbbSDCard->findData(chosen));
}
