/*
 * Checks TRibbonPanel, the caption strip of a frameless window, by finding its children by object
 * name: three caption buttons, four labels and a logo widget. Each test builds a PanelWindow,
 * usually shows it and waits for it, then drives the panel with setter calls or Qt Test mouse
 * events. It then reads back visibility, geometry, glyphs, colours, window state and the FlatClick
 * signal. Button visibility follows SetBorderIcons at once, but positions are only recomputed on a
 * size change, so tests that check positions resize the panel first. The last tests cover the free
 * functions ReadVersionInfo and LoadPngResource, and one rendering.
 */
#include "RibbonPanel.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "Version.h"

namespace {

// A borderless window with a caption panel along its top.
struct PanelWindow {
    // The panel is a child of the window, pinned to its top at 109 pixels high and as wide as the
    // window. The window is 300 high, so the panel never fills it. SetColor gives the panel colour
    // that the face-colour checks further down compare against.
    PanelWindow(int width = 1053) {
        window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        window.resize(width, 300);
        panel = new TRibbonPanel(&window);
        panel->setGeometry(0, 0, width, 109);
        panel->SetColor(9280354);
    }
    QWidget window;
    TRibbonPanel* panel;
};

// findChild searches all descendants, so the tests depend only on object names and not on how the
// panel nests its children.
TFlatButton* button(TRibbonPanel* panel, const char* name) {
    return panel->findChild<TFlatButton*>(QString::fromLatin1(name));
}

// Same lookup for labels; the names used below are the four labels the panel creates.
QLabel* label(TRibbonPanel* panel, const char* name) {
    return panel->findChild<QLabel*>(QString::fromLatin1(name));
}

TEST(RibbonPanel, ButtonsShowPerBorderIconsAndSitAfterAResize) {
    struct Case {
        TBorderIcons icons;
        bool min, max, close;
        int minLeft, maxLeft, closeLeft;
    };
    // Each row gives an icon set, which of minimize, maximize and close must show, and their x
    // once the panel is 1053 wide. Slots step 60 pixels in from the right: close at 1053 - 60 =
    // 993, maximize at 933, minimize at 873. A hidden maximize is parked at -100 and minimize
    // moves into its slot at 933. A hidden minimize or close keeps its slot, as the last two rows
    // show. Close shows only with biSystemMenu, and biHelp adds no button.
    const Case cases[] = {
        {biSystemMenu | biMinimize | biMaximize, true, true, true, 873, 933, 993},
        {biSystemMenu, false, false, true, 933, -100, 993},
        {biSystemMenu | biMinimize, true, false, true, 933, -100, 993},
        {biMinimize | biMaximize, true, true, false, 873, 933, 993},
        {biSystemMenu | biMaximize | biHelp, false, true, true, 873, 933, 993},
    };
    for (const Case& c : cases) {
        // The window starts at 500 wide so that the later resize to 1053 is a real size change;
        // positions are read only after it.
        PanelWindow w(500);
        uitest::ShowAndWait(&w.window);
        w.panel->SetBorderIcons(c.icons);
        EXPECT_EQ(!button(w.panel, "MinimizeButton")->isHidden(), c.min) << int(c.icons);
        EXPECT_EQ(!button(w.panel, "MaximizeButton")->isHidden(), c.max) << int(c.icons);
        EXPECT_EQ(!button(w.panel, "SystemMenuButton")->isHidden(), c.close) << int(c.icons);
        // Positions follow at the next size change.
        w.panel->resize(1053, 109);
        // Traced for row two: with maximize hidden, minimize takes 1053 - 60 - 60 = 933, and close
        // stays at 993.
        EXPECT_EQ(button(w.panel, "MinimizeButton")->x(), c.minLeft) << int(c.icons);
        EXPECT_EQ(button(w.panel, "MaximizeButton")->x(), c.maxLeft) << int(c.icons);
        EXPECT_EQ(button(w.panel, "SystemMenuButton")->x(), c.closeLeft) << int(c.icons);
    }
}

TEST(RibbonPanel, IconsChangeVisibilityAtOncePositionsAtTheNextResize) {
    PanelWindow w;
    uitest::ShowAndWait(&w.window);
    w.panel->SetBorderIcons(biSystemMenu);
    EXPECT_TRUE(button(w.panel, "MaximizeButton")->isHidden());
    // Still 933: SetBorderIcons only hid the button, and the slot is the one laid out at the
    // starting width of 1053.
    EXPECT_EQ(button(w.panel, "MaximizeButton")->x(), 933);
    w.panel->resize(800, 109);
    // After the resize to 800, the hidden maximize is parked at -100 and minimize takes the slot
    // next to close: 800 - 60 - 60 = 680.
    EXPECT_EQ(button(w.panel, "MaximizeButton")->x(), -100);
    EXPECT_EQ(button(w.panel, "MinimizeButton")->x(), 680);
}

TEST(RibbonPanel, LabelsEndTenPixelsFromTheRightOneUnderTheOther) {
    PanelWindow w;
    uitest::ShowAndWait(&w.window);
    // At a width of 700 every label should end 10 pixels short of the right edge, at 690.
    w.panel->resize(700, 109);
    QLabel* name = label(w.panel, "APPNameLabel");
    QLabel* version = label(w.panel, "VersionLabel");
    QLabel* copyright = label(w.panel, "CopyrightLabel");
    EXPECT_EQ(name->text(), QString::fromUtf8(kelvor::version::ProductName));
    EXPECT_EQ(version->text(),
              QStringLiteral("Version V") + QString::fromUtf8(kelvor::version::FileVersion));
    EXPECT_EQ(copyright->text(), QString::fromUtf8(kelvor::version::LegalCopyright));
    EXPECT_EQ(name->y(), 45);
    EXPECT_EQ(version->y(), name->y() + name->height() + 2);
    EXPECT_EQ(copyright->y(), version->y() + version->height() + 2);
    // geometry().right() is the last pixel inside the label, so one is added to get the edge at
    // 690.
    for (QLabel* l : {name, version, copyright}) EXPECT_EQ(l->geometry().right() + 1, 690);
    // Everything fits the panel's 109 pixels.
    EXPECT_LE(copyright->geometry().bottom(), 108);
}

TEST(RibbonPanel, CaptionGoesToTheTitleLabel) {
    PanelWindow w;
    // The caption is set before the window is shown; SetCaption works on a hidden panel as well.
    w.panel->SetCaption(QStringLiteral("Κατάλογος"));
    QLabel* title = label(w.panel, "TitleLabel");
    EXPECT_EQ(title->text(), QStringLiteral("Κατάλογος"));
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(title->alignment(), Qt::AlignCenter);
    // The labels keep their own fonts; the text colour reaches all four.
    const QFont before = label(w.panel, "VersionLabel")->font();
    // A new panel font does not reach the labels: the version label keeps the font it had before.
    w.panel->setFont(QFont(QStringLiteral("DejaVu Serif"), 30));
    EXPECT_EQ(label(w.panel, "VersionLabel")->font(), before);
    // SetTextColor takes an RGB integer and sets the WindowText palette colour of the title and
    // the three information labels alike.
    w.panel->SetTextColor(0xFFFFFF);
    for (const char* name : {"TitleLabel", "APPNameLabel", "VersionLabel", "CopyrightLabel"})
        EXPECT_EQ(label(w.panel, name)->palette().color(QPalette::WindowText), QColor(Qt::white))
            << name;
}

// Every command reaches the panel's own window, even while another window is active.
TEST(RibbonPanel, CommandsActOnTheirOwnWindowNotTheActiveOne) {
    // A second window is made active so that a command reaching QApplication::activeWindow()
    // instead of the panel's own window would show up on it.
    PanelWindow w;
    QWidget other;
    other.resize(200, 100);
    uitest::ShowAndWait(&w.window);
    uitest::ShowAndWait(&other);
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    // ASSERT ends the test if the platform would not activate the other window, since the later
    // checks would then prove nothing.
    ASSERT_EQ(QApplication::activeWindow(), &other);

    TFlatButton* max = button(w.panel, "MaximizeButton");
    // The glyph shown in the normal state is kept to compare against after restoring.
    const QImage maxGlyph = max->Glyph().toImage();
    // Clicks land at (30, 20), inside the button's 31 by 30 glyph area.
    QTest::mouseClick(max, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_TRUE(w.window.isMaximized());
    EXPECT_FALSE(other.isMaximized());
    // While the window is maximised, the button shows the RESTORE picture.
    EXPECT_EQ(max->Glyph().toImage(), LoadPngResource(QStringLiteral("RESTORE")).toImage());
    QTest::mouseClick(max, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_FALSE(w.window.isMaximized());
    EXPECT_EQ(max->Glyph().toImage(), maxGlyph);

    // Maximised by other means, the button still offers to restore.
    w.window.showMaximized();
    EXPECT_EQ(max->Glyph().toImage(), LoadPngResource(QStringLiteral("RESTORE")).toImage());
    // Returning to normal by a direct call also brings back the first glyph, so the glyph tracks
    // the window state and not the clicks.
    w.window.showNormal();
    EXPECT_EQ(max->Glyph().toImage(), maxGlyph);

    QTest::mouseClick(button(w.panel, "MinimizeButton"), Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_TRUE(w.window.isMinimized());
    EXPECT_FALSE(other.isMinimized());
    w.window.showNormal();

    // The system-menu button closes the panel's window: it is no longer visible, while the active
    // window stays.
    QTest::mouseClick(button(w.panel, "SystemMenuButton"), Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_FALSE(w.window.isVisible());
    EXPECT_TRUE(other.isVisible());
}

TEST(RibbonPanel, FlatClickNamesTheChildAndHiddenWindowsGetNoCommand) {
    PanelWindow w;
    // Each FlatClick carries two arguments: a TSenderOption and the QObject that was clicked.
    QSignalSpy spy(w.panel, &TRibbonPanel::FlatClick);
    // Not shown: the click fires the event only.
    QTest::mouseClick(button(w.panel, "MaximizeButton"), Qt::LeftButton, {}, QPoint(30, 20));
    // The hidden window is not maximised, but the signal still fires with soMaxmize; it is the
    // first of the five signals counted below.
    EXPECT_FALSE(w.window.isMaximized());
    uitest::ShowAndWait(&w.window);
    // Each clickable child maps to its own option, and the signal names that child as the sender.
    const QPair<const char*, TSenderOption> children[] = {{"APPNameLabel", soAppName},
                                                          {"VersionLabel", soVersion},
                                                          {"CopyrightLabel", soCopyright},
                                                          {"ImAPP", soAPPLogo}};
    for (const auto& [name, option] : children) {
        auto* child = w.panel->findChild<QWidget*>(QString::fromLatin1(name));
        QTest::mouseClick(child, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_EQ(spy.last().at(0).value<TSenderOption>(), option) << name;
        EXPECT_EQ(spy.last().at(1).value<QObject*>(), child) << name;
    }
    EXPECT_EQ(spy.first().at(0).value<TSenderOption>(), soMaxmize);
    // Five: the maximize click on the hidden window plus one for each of the four children.
    EXPECT_EQ(spy.size(), 5);
    // The title has no option: nothing fires, and the window stays as it is.
    QTest::mouseClick(label(w.panel, "TitleLabel"), Qt::LeftButton, {}, QPoint(400, 5));
    EXPECT_EQ(spy.size(), 5);
    EXPECT_TRUE(w.window.isVisible());
    EXPECT_FALSE(w.window.isMaximized());
}

// Where the window system cannot move the window (offscreen), the panel follows the mouse
// itself and moves its own window, not the active one.
TEST(RibbonPanel, DraggingMovesTheOwnWindow) {
    // The other window is placed away from the panel's window so that any move of it can be seen.
    PanelWindow w;
    QWidget other;
    other.resize(200, 100);
    w.window.move(100, 100);
    other.move(400, 400);
    uitest::ShowAndWait(&w.window);
    uitest::ShowAndWait(&other);
    QApplication::setActiveWindow(&other);
    const QPoint start = w.window.pos();
    struct Grip {
        QWidget* widget;
        QPoint at;
        Qt::MouseButton mouse;
    };
    // Two drag handles are tried: the panel itself at (300, 80) and the title label near its top.
    const Grip grips[] = {{w.panel, QPoint(300, 80), Qt::LeftButton},
                          {label(w.panel, "TitleLabel"), QPoint(300, 5), Qt::LeftButton}};
    QPoint expected = start;
    for (const Grip& g : grips) {
        // A press, a move of (30, 12) and a release move the window by the same offset. expected
        // accumulates, so the second handle is checked from where the first one left the window.
        QTest::mousePress(g.widget, g.mouse, {}, g.at);
        QTest::mouseMove(g.widget, g.at + QPoint(30, 12));
        QTest::mouseRelease(g.widget, g.mouse, {}, g.at + QPoint(30, 12));
        expected += QPoint(30, 12);
        EXPECT_EQ(w.window.pos(), expected);
        EXPECT_EQ(other.pos(), QPoint(400, 400));
    }
    // A double click on the panel or the title neither maximises nor moves the window.
    // (Qt Test leaves out the release that ends a real double click.)
    QTest::mouseDClick(w.panel, Qt::LeftButton, {}, QPoint(300, 80));
    QTest::mouseRelease(w.panel, Qt::LeftButton, {}, QPoint(300, 80));
    QTest::mouseDClick(label(w.panel, "TitleLabel"), Qt::LeftButton, {}, QPoint(300, 5));
    QTest::mouseRelease(label(w.panel, "TitleLabel"), Qt::LeftButton, {}, QPoint(300, 5));
    EXPECT_FALSE(w.window.isMaximized());
    // Neither double click changed the position reached by the two drags.
    EXPECT_EQ(w.window.pos(), expected);
    // A press on the version label does not move the window.
    QLabel* version = label(w.panel, "VersionLabel");
    // The version label emits FlatClick as a clickable child, so a press on it does not start a
    // drag.
    QTest::mousePress(version, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(version, QPoint(40, 40));
    QTest::mouseRelease(version, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(w.window.pos(), expected);
}

// On a caption panel with a picture the buttons take their face from the panel's painted
// surface two pixels left of and below their lower-left corner.
TEST(RibbonPanel, ButtonsTakeTheirFaceFromThePanelsPicture) {
    // At 400 wide the close button sits at x 340, which gives the sample point marked below.
    PanelWindow w(400);
    QImage picture(400, 109, QImage::Format_ARGB32);
    // The whole picture is one dark colour, so only the marked pixel can give the expected face.
    picture.fill(QColor(10, 10, 10));
    // The pixel under the close button's lower-left corner: (340 - 2, 40 + 2).
    picture.setPixelColor(338, 42, QColor(200, 100, 50));
    // IsTitle style has the picture painted as the caption background, which the buttons then
    // sample.
    w.panel->SetBackGroundImageStyle(IsTitle);
    w.panel->SetBackGroundImage(QPixmap::fromImage(picture));
    uitest::ShowAndWait(&w.window);
    TFlatButton* close = button(w.panel, "SystemMenuButton");
    EXPECT_EQ(close->FaceColor(), QColor(200, 100, 50));
    // PixelOf reads the painted button, so the face colour is not only stored but drawn.
    EXPECT_EQ(uitest::PixelOf(close, QPoint(5, 5)), QColor(200, 100, 50));
    // A button at the panel's left edge reads outside the surface and takes the panel colour.
    TFlatButton* min = button(w.panel, "MinimizeButton");
    min->move(0, 0);
    // Moved to (0, 0), the button samples at x -2, outside the picture, and falls back to the
    // panel colour set by SetColor in PanelWindow.
    EXPECT_EQ(min->FaceColor(), QColor(98, 155, 141));
    // Without a picture, the parent's colour.
    w.panel->SetBackGroundImage(QPixmap());
    // With an empty pixmap there is no picture to sample, so the face is the panel colour again.
    EXPECT_EQ(close->FaceColor(), QColor(98, 155, 141));
    // Over a gradient, the gradient's column beside the button.
    w.panel->SetProgressiveColor(true);
    // With SetProgressiveColor the face is the gradient colour at column 338 of the 400-pixel
    // width, between the two end colours. The painted pixel matches it.
    EXPECT_EQ(close->FaceColor(), GradientColumn(0xA8C4BD, 0x96B8B0, 338, 400));
    EXPECT_EQ(uitest::PixelOf(close, QPoint(5, 5)), GradientColumn(0xA8C4BD, 0x96B8B0, 338, 400));
}

TEST(ReadVersionInfo, OwnProgramHasTheBlockOtherFilesNone) {
    TFileVersion own;
    // The single-argument form reads the running program's own version block.
    ReadVersionInfo(own);
    EXPECT_EQ(own.ProductName, QStringLiteral("Kelvor Manager"));
    EXPECT_FALSE(own.FileVersion.isEmpty());
    EXPECT_FALSE(own.LegalCopyright.isEmpty());
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    TFileVersion other;
    ReadVersionInfo(file.fileName(), other);
    // One call reads an empty temporary file and the other a path that does not exist. After both,
    // every one of the ten fields is still empty.
    ReadVersionInfo(QStringLiteral("/no/such/file"), other);
    for (const QString& field :
         {other.CompanyName, other.FileDescription, other.FileVersion, other.InternalName,
          other.LegalCopyright, other.LegalTradeMarks, other.OriginalFileName, other.ProductName,
          other.ProductVersion, other.Comments})
        EXPECT_TRUE(field.isEmpty());
}

TEST(LoadPngResource, CaptionButtonPicturesAreThirtyOneByThirty) {
    // The four caption-button pictures are each 31 by 30 with an alpha channel, the size the click
    // points above assume.
    for (const char* name : {"MIN", "MAX", "CLOSE", "RESTORE"}) {
        const QPixmap picture = LoadPngResource(QString::fromLatin1(name));
        EXPECT_EQ(picture.size(), QSize(31, 30)) << name;
        EXPECT_TRUE(picture.hasAlphaChannel()) << name;
    }
    // An unknown resource name throws a std::exception rather than returning an empty pixmap.
    EXPECT_THROW(LoadPngResource(QStringLiteral("NOPE")), std::exception);
}

TEST(RibbonPanelRendering, GradientPanelWithLogos) {
    PanelWindow w(800);
    w.panel->SetProgressiveColor(true);
    w.panel->SetLogo(LoadPngResource(QStringLiteral("APPLOGO")));
    w.panel->SetCompanyLogo(LoadPngResource(QStringLiteral("COMPANYLOGO")));
    w.panel->SetCaption(QStringLiteral("Kelvor Manager — Πίνακες"));
    // The window is shrunk to the panel's 109 pixels, so the rendering shows the gradient, both
    // logos and a caption mixing Latin and Greek text.
    w.window.resize(800, 109);
    uitest::ShowAndWait(&w.window);
    uitest::Render(w.panel, QStringLiteral("caption-panel-gradient"));
}

}  // namespace
