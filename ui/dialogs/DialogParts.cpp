/*
 * Builds the pieces the small fixed dialogs share: the window flags of a fixed-size dialog frame
 * and a bottom strip of OK and Cancel buttons handed back through the out-parameters. Only Cancel
 * is wired, to reject; the caller connects OK and sets both texts.
 */
#include "DialogParts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>

#include "Panel.h"

namespace {

constexpr int BottomHeight = 66;
constexpr int ButtonWidth = 110;

QPushButton* makeButton(QWidget* parent, const char* name, QStyle::StandardPixmap picture) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    // The icon comes from the parent's style, so it follows whichever style is in use.
    button->setIcon(parent->style()->standardIcon(picture));
    // The minimum width keeps both buttons the same width at least, even with short texts.
    button->setMinimumWidth(ButtonWidth);
    return button;
}

}  // namespace

Qt::WindowFlags FixedDialogFlags(bool minimizeBox) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (minimizeBox) flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

TPanel* MakeButtonPanel(QDialog* dialog, QPushButton** ok, QPushButton** cancel) {
    auto* panel = new TPanel(dialog);
    panel->setObjectName(QStringLiteral("pnlBottom"));
    panel->SetShowCaption(false);
    panel->setFixedHeight(BottomHeight);
    *ok = makeButton(panel, "btnOK", QStyle::SP_DialogSaveButton);
    (*ok)->setDefault(true);
    *cancel = makeButton(panel, "btnCancel", QStyle::SP_DialogCancelButton);
    // OK is left unconnected here, so the caller decides when the dialog accepts.
    QObject::connect(*cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(24, 0, 24, 0);
    // The stretch ahead of the buttons pushes them to the right edge, with 16 pixels between them
    // and 24-pixel margins at the sides.
    buttons->addStretch();
    buttons->addWidget(*ok);
    buttons->addSpacing(16);
    buttons->addWidget(*cancel);
    return panel;
}
