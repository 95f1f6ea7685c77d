/*
 * Builds the base borderless dialog. The system frame is removed, and TOPPanel, a ribbon panel
 * spanning the top edge, carries the title, the logos and the window buttons. The panel's caption
 * follows the window title: it is set once at creation and again on every WindowTitleChange, so
 * derived forms only need to call setWindowTitle.
 */
#include "uFrmComm.h"

#include <QEvent>
#include <QIcon>

namespace {

constexpr int PanelHeight = 109;
constexpr TColor PanelColor = 9280354;  // RGB 98, 155, 141

}  // namespace

TFrmCommon::TFrmCommon(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FrmCommon"));
    setWindowTitle(QStringLiteral("Base"));
    resize(1053, 618);
    setFont(PlatformFont(QStringLiteral("Arial Unicode MS"), 15));
    QPalette face = palette();
    face.setColor(QPalette::Window, PlatformColor(clBtnFace));
    setPalette(face);
    setWindowIcon(QIcon(LoadPngResource(QStringLiteral("APPLOGO"))));

    TOPPanel = new TRibbonPanel(this);
    TOPPanel->setObjectName(QStringLiteral("TOPPanel"));
    TOPPanel->SetColor(PanelColor);
    TOPPanel->setFont(PlatformFont(QStringLiteral("Arial Unicode MS"), 15));
    TOPPanel->SetBackGroundImageStyle(IsRepeat);
    TOPPanel->SetLogo(LoadPngResource(QStringLiteral("APPLOGO")));
    TOPPanel->SetCompanyLogo(LoadPngResource(QStringLiteral("COMPANYLOGO")));
    TOPPanel->SetCompanyLogoVisible(false);
    // The width here is the one just set by resize; resizeEvent keeps the panel spanning later
    // widths.
    TOPPanel->setGeometry(0, 0, width(), PanelHeight);
    FormCreate();
}

void TFrmCommon::FormCreate() {
    // Derived constructors set their own titles after this runs, and changeEvent carries those
    // over to the panel.
    TOPPanel->SetCaption(windowTitle());
}

void TFrmCommon::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // The null check matters, because the setWindowTitle call in the constructor runs before
    // TOPPanel exists.
    if (event->type() == QEvent::WindowTitleChange && TOPPanel) TOPPanel->SetCaption(windowTitle());
}

void TFrmCommon::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The caption panel runs along the whole top edge.
    if (TOPPanel) TOPPanel->setGeometry(0, 0, width(), PanelHeight);
}

// The position argument is not used; DragFormByCaption is given only the form.
void TFrmCommon::TAVRINIMGMouseDown(QPoint) {
    DragFormByCaption(this);
}
