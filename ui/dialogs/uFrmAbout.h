#pragma once

#include "uFrmComm.h"

class QLabel;

// The About box: the product name, version and copyright of the program's version block in
// its caption panel, which shows only the close button, and the About picture below.
class TFrmAbout : public TFrmCommon {
    Q_OBJECT

public:
    explicit TFrmAbout(QWidget* parent = nullptr);

    QLabel* imgAbout;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
};
