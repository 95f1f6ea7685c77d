#pragma once

#include <QWidget>

class QDialog;
class QPushButton;
class TPanel;

// Pieces the small fixed dialogs share.

// A fixed-size dialog frame with a title and a close box (a minimise box when asked).
Qt::WindowFlags FixedDialogFlags(bool minimizeBox = false);

// The strip along a dialog's bottom (pnlBottom, 66 pixels high) with the buttons btnOK (the
// default button, with the save picture) and btnCancel (rejects) on the right. Their texts
// are the caller's.
TPanel* MakeButtonPanel(QDialog* dialog, QPushButton** ok, QPushButton** cancel);
