/*
 * Checks the borderless common form and the about box built on it: their sizes, a title label that
 * follows the window title, the panel colour, which buttons and logos show, closing the modal box,
 * and rendered images. The helpers find children by object name, so each check depends on those
 * names staying fixed.
 */
#include "uFrmAbout.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "UiTestSupport.h"

namespace {

// Searches only under the top panel, so it returns null for a button that sits elsewhere on the
// form.
TFlatButton* button(TFrmCommon* form, const char* name) {
    return form->TOPPanel->findChild<TFlatButton*>(QString::fromLatin1(name));
}

QWidget* child(TFrmCommon* form, const char* name) {
    return form->findChild<QWidget*>(QString::fromLatin1(name));
}

TEST(FrmCommon, BorderlessWithItsCaptionInThePanelTitle) {
    TFrmCommon form;
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(form.size(), QSize(1053, 618));
    EXPECT_EQ(form.TOPPanel->objectName(), QStringLiteral("TOPPanel"));
    auto* title = form.TOPPanel->findChild<QLabel*>(QStringLiteral("TitleLabel"));
    EXPECT_EQ(title->text(), QStringLiteral("Base"));
    // Setting the window title updates both the panel's title label and its Caption.
    form.setWindowTitle(QStringLiteral("Ρυθμίσεις"));
    EXPECT_EQ(title->text(), QStringLiteral("Ρυθμίσεις"));
    EXPECT_EQ(form.TOPPanel->Caption(), QStringLiteral("Ρυθμίσεις"));
    uitest::ShowAndWait(&form);
    // The geometry is read only after showing, once the layout has been applied.
    EXPECT_EQ(form.TOPPanel->geometry(), QRect(0, 0, 1053, 109));
    // The panel shows its own colour, and the buttons on it the same.
    EXPECT_EQ(uitest::PixelOf(form.TOPPanel, QPoint(400, 60)), QColor(98, 155, 141));
    EXPECT_EQ(uitest::PixelOf(button(&form, "MinimizeButton"), QPoint(2, 2)), QColor(98, 155, 141));
    EXPECT_FALSE(child(&form, "ImAPP")->isHidden());
    EXPECT_TRUE(child(&form, "ImCompany")->isHidden());
}

TEST(FrmAbout, ShowsTheProductAndOnlyTheCloseButton) {
    TFrmAbout about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("FrmAbout"));
    uitest::ShowAndWait(&about);
    // The about title is set only when the box is shown; before that it keeps "FrmAbout".
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Kelvor Manager"));
    auto* title = about.TOPPanel->findChild<QLabel*>(QStringLiteral("TitleLabel"));
    EXPECT_EQ(title->text(), QStringLiteral("About Kelvor Manager"));
    EXPECT_EQ(about.size(), QSize(500, 347));
    EXPECT_TRUE(button(&about, "MinimizeButton")->isHidden());
    EXPECT_TRUE(button(&about, "MaximizeButton")->isHidden());
    EXPECT_FALSE(button(&about, "SystemMenuButton")->isHidden());
    EXPECT_EQ(button(&about, "SystemMenuButton")->x(), 440);
    EXPECT_TRUE(child(&about, "ImAPP")->isHidden());
    EXPECT_FALSE(child(&about, "ImCompany")->isHidden());
    // The image fills everything below the 109-pixel panel: 109 + 238 = 347, the full form height.
    EXPECT_EQ(about.imgAbout->geometry(), QRect(0, 109, 500, 238));
    // The company logo and the version lines do not overlap.
    const QRect logo = child(&about, "ImCompany")->geometry();
    for (const char* name : {"APPNameLabel", "VersionLabel", "CopyrightLabel"})
        EXPECT_FALSE(logo.intersects(child(&about, name)->geometry())) << name;
}

TEST(FrmAbout, CloseButtonEndsTheModalDisplay) {
    auto* about = new TFrmAbout;
    // A zero-delay shot runs only once exec() has started its event loop, so the click reaches a
    // dialog that is already running modally.
    QTimer::singleShot(0, about, [about] {
        QTest::mouseClick(button(about, "SystemMenuButton"), Qt::LeftButton, {}, QPoint(30, 20));
    });
    about->exec();
    EXPECT_FALSE(about->isVisible());
    delete about;
}

// Each form is shown and waited on before rendering so that the saved image reflects its final
// layout.
TEST(FormRendering, CommonFormAndAboutBox) {
    TFrmCommon form;
    form.setWindowTitle(QStringLiteral("Ρυθμίσεις"));
    uitest::ShowAndWait(&form);
    uitest::Render(&form, QStringLiteral("common-form"));
    TFrmAbout about;
    uitest::ShowAndWait(&about);
    uitest::Render(&about, QStringLiteral("about-box"));
}

}  // namespace
