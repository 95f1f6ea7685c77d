/*
 * Emits InitPopup before opening the list, so handlers can refill it.
 */
#include "PopupComboBox.h"

void TPopupComboBox::showPopup() {
    Q_EMIT InitPopup();
    QComboBox::showPopup();
}
