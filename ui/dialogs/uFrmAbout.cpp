/*
 * Builds the About box on the common borderless form. Its caption panel shows the company logo
 * instead of the program logo and has only the system-menu button, and the About picture fills the
 * area below the panel. Each showing sets the title from the version block.
 */
#include "uFrmAbout.h"

#include <QLabel>

#include "uUtils.h"

TFrmAbout::TFrmAbout(QWidget* parent) : TFrmCommon(parent) {
    setObjectName(QStringLiteral("FrmAbout"));
    setWindowTitle(QStringLiteral("FrmAbout"));
    setFont(PlatformFont(QStringLiteral("Tahoma"), 11));
    resize(500, 347);
    TOPPanel->SetLogoVisible(false);
    TOPPanel->SetCompanyLogoVisible(true);
    TOPPanel->SetBorderIcons(biSystemMenu);
    TOPPanel->ArrangeControls();

    imgAbout = new QLabel(this);
    imgAbout->setObjectName(QStringLiteral("imgAbout"));
    // The picture starts just under the 109-pixel caption panel and fills the remaining 500 by 238
    // pixels of the form.
    imgAbout->setGeometry(0, 109, 500, 238);
    imgAbout->setAlignment(Qt::AlignCenter);
    imgAbout->setScaledContents(true);
    imgAbout->setPixmap(LoadPngResource(QStringLiteral("ABOUT")));
}

void TFrmAbout::showEvent(QShowEvent* event) {
    TFrmCommon::showEvent(event);
    FormShow();
}

// The version is read again on every show. The new title reaches TOPPanel through
// TFrmCommon::changeEvent.
void TFrmAbout::FormShow() {
    TFileVersion version;
    ReadVersionInfo(version);
    setWindowTitle(FormatText(QStringLiteral("About %s"), {Value(version.ProductName)}));
}
