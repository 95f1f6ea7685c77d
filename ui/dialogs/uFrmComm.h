#pragma once

#include <QDialog>

#include "RibbonPanel.h"

// The base of the borderless forms: no system frame or caption; the caption panel TOPPanel
// along the top shows the form's caption as its title and carries the window buttons.
class TFrmCommon : public QDialog {
    Q_OBJECT

public:
    explicit TFrmCommon(QWidget* parent = nullptr);

    TRibbonPanel* TOPPanel = nullptr;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Moves the form with the mouse, as a drag on a caption does.
    void TAVRINIMGMouseDown(QPoint globalPos);

private:
    void FormCreate();
};
