/*
 * Tests the flat button and its painting helpers. A fixture puts one 60 x 40 button on a coloured
 * panel and drives the mouse to check the button's state, face colour, clicks and action binding.
 * Free tests check PositionOf, GradientColumn and TilePositions with worked numbers, how the
 * background panel paints and keeps its surface, and how TColor values map to QColor. The last
 * test writes hover and pressed renderings for inspection.
 */
#include "FlatButton.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "UiTestSupport.h"

namespace {

// Written as QColor for the pixel checks; ColorValue turns them into the TColor values the setters
// take.
const QColor Parent(98, 155, 141);
const QColor Over(205, 203, 203);
const QColor Down(226, 222, 222);

// A panel in a window with one 60 x 40 flat button on it.
class FlatButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(300, 200);
        panel = new TPanel(&window);
        panel->setGeometry(0, 0, 300, 200);
        panel->SetColor(ColorValue(Parent));
        button = new TFlatButton(panel);
        button->setGeometry(100, 80, 60, 40);
        button->SetMouseOverBackColor(ColorValue(Over));
        button->SetMouseDownBackColor(ColorValue(Down));
        uitest::ShowAndWait(&window);
        // The pointer starts on the panel, away from the button.
        QTest::mouseMove(&window, QPoint(290, 190));
    }
    // The next test's window must not appear under the pointer.
    void TearDown() override { QTest::mouseMove(&window, QPoint(290, 190)); }

    // Pixel (1, 1) lies inside the button, clear of any glyph or caption drawn at the centre.
    QColor face() { return uitest::PixelOf(button, QPoint(1, 1)); }

    QWidget window;
    TPanel* panel = nullptr;
    TFlatButton* button = nullptr;
};

TEST_F(FlatButtonTest, MouseTransitionsChangeTheFace) {
    const QPoint inside(30, 20);
    const QPoint outside(250, 180);
    struct Step {
        const char* what;
        std::function<void()> act;
        TMoustState state;
        QColor colour;
    };
    // Each step acts and then checks both the state and the face, and each expectation depends on
    // the steps before it. A release outside goes straight to msNone, and right-button presses
    // never reach msClick.
    const Step steps[] = {
        {"start", [] {}, msNone, Parent},
        {"enter", [&] { QTest::mouseMove(button, inside); }, msEnter, Over},
        {"press", [&] { QTest::mousePress(button, Qt::LeftButton, {}, inside); }, msClick, Down},
        {"release inside", [&] { QTest::mouseRelease(button, Qt::LeftButton, {}, inside); },
         msEnter, Over},
        {"press again", [&] { QTest::mousePress(button, Qt::LeftButton, {}, inside); }, msClick,
         Down},
        {"release outside",
         [&] { QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-40, 90)); }, msNone, Parent},
        {"move on outside", [&] { QTest::mouseMove(&window, outside); }, msNone, Parent},
        {"enter again", [&] { QTest::mouseMove(button, inside); }, msEnter, Over},
        {"right press", [&] { QTest::mousePress(button, Qt::RightButton, {}, inside); }, msEnter,
         Over},
        {"right release", [&] { QTest::mouseRelease(button, Qt::RightButton, {}, inside); },
         msEnter, Over},
        {"leave", [&] { QTest::mouseMove(&window, outside); }, msNone, Parent},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(button->MouseState(), s.state) << s.what;
        EXPECT_EQ(face(), s.colour) << s.what;
    }
}

TEST_F(FlatButtonTest, NoneColoursKeepTheNormalFace) {
    // clNone as a hover or press colour means the face keeps the normal colour.
    button->SetMouseOverBackColor(clNone);
    button->SetMouseDownBackColor(clNone);
    QTest::mouseMove(button, QPoint(30, 20));
    EXPECT_EQ(face(), Parent);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(face(), Parent);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(30, 20));
}

TEST_F(FlatButtonTest, ParentColourWinsOverItsOwnUntilItsOwnIsSet) {
    EXPECT_TRUE(button->ParentColor());
    EXPECT_EQ(face(), Parent);
    panel->SetColor(0x0000FF);
    // The low byte of a TColor is red, so 0x0000FF paints pure red. The button follows because it
    // still takes its parent's colour.
    EXPECT_EQ(face(), QColor(255, 0, 0));
    button->SetColor(0x00FF00);
    // Setting its own colour clears the parent-colour flag.
    EXPECT_FALSE(button->ParentColor());
    EXPECT_EQ(face(), QColor(0, 255, 0));
}

TEST_F(FlatButtonTest, ClickOnlyWhenReleasedInside) {
    int clicks = 0;
    QObject::connect(button, &TFlatButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    // x = 70 is past the button's width of 60, so this release gives no click.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(70, 5));
    EXPECT_EQ(clicks, 1);
}

TEST_F(FlatButtonTest, ActionDrivesCaptionStateAndRunsOnClick) {
    QAction action(QStringLiteral("Upload"));
    int triggered = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });
    button->SetAction(&action);
    EXPECT_EQ(button->Action(), &action);
    EXPECT_EQ(button->Caption(), QStringLiteral("Upload"));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(triggered, 1);
    action.setText(QStringLiteral("Download"));
    action.setEnabled(false);
    // The caption and enabled state follow the action as it changes, not only when it is bound.
    EXPECT_EQ(button->Caption(), QStringLiteral("Download"));
    EXPECT_FALSE(button->isEnabled());
    action.setVisible(false);
    EXPECT_TRUE(button->isHidden());
    button->SetAction(nullptr);
    EXPECT_EQ(button->Action(), nullptr);
}

TEST(PositionOf, NinePlacesOfAThingInAnArea) {
    const QSize area(60, 40), glyph(31, 30);
    const QPair<TPosStation, QPoint> cases[] = {
        {psLeftTop, {0, 0}},    {psLeftCenter, {0, 5}},    {psLeftBottom, {0, 10}},
        {psMiddleTop, {14, 0}}, {psMiddleCenter, {14, 5}}, {psMiddleBottom, {14, 10}},
        {psRightTop, {29, 0}},  {psRightCenter, {29, 5}},  {psRightBottom, {29, 10}},
    };
    // Middle places centre the glyph, e.g. (60 - 31) / 2 = 14 and (40 - 30) / 2 = 5. Right and
    // bottom places put it flush against the far edge: 60 - 31 = 29 and 40 - 30 = 10.
    for (const auto& [pos, at] : cases) EXPECT_EQ(PositionOf(pos, area, glyph), at) << pos;
    // Larger than the area: negative, truncated toward zero.
    EXPECT_EQ(PositionOf(psMiddleCenter, QSize(60, 40), QSize(75, 45)), QPoint(-7, -2));
}

// Where the glyph and the caption are really drawn: a glyph of one colour on a face of
// another, found in a grab.
TEST_F(FlatButtonTest, GlyphAndCaptionAreDrawnAtTheirPlaces) {
    QPixmap glyph(31, 30);
    glyph.fill(QColor(10, 20, 30));
    button->SetGlyph(glyph);
    const QPair<TPosStation, QPoint> cases[] = {
        {psLeftTop, {0, 0}}, {psMiddleCenter, {14, 5}}, {psRightBottom, {29, 10}}};
    for (const auto& [pos, at] : cases) {
        button->SetGlyphPos(pos);
        const QImage shot = uitest::Grab(button);
        EXPECT_EQ(shot.pixelColor(at), QColor(10, 20, 30)) << pos;
        // (30, 29) from the glyph's origin is its last pixel, since the glyph is 31 x 30.
        EXPECT_EQ(shot.pixelColor(at + QPoint(30, 29)), QColor(10, 20, 30)) << pos;
        if (at.x() > 0) {
            // The pixel just outside the glyph shows the face, so the glyph starts exactly at the
            // expected place.
            EXPECT_EQ(shot.pixelColor(at + QPoint(-1, 0)), Parent) << pos;
        }
        if (at.y() > 0) {
            EXPECT_EQ(shot.pixelColor(at + QPoint(0, -1)), Parent) << pos;
        }
    }
    button->SetGlyph(QPixmap());
    button->SetForeColor(0x000000);
    button->SetCaption(QStringLiteral("WWWWWWWWWWWW"));
    button->SetCaptionPos(psLeftTop);
    // A caption placed at the top left makes that quarter of the face differ from the bottom-right
    // quarter.
    EXPECT_NE(uitest::Grab(button).copy(0, 0, 30, 20), uitest::Grab(button).copy(30, 20, 30, 20));
    button->SetShowCaption(false);
    const QImage blank = uitest::Grab(button);
    // With the glyph empty and the caption hidden, samples every 7 pixels all show the plain face.
    for (int x = 0; x < 60; x += 7)
        for (int y = 0; y < 40; y += 7) EXPECT_EQ(blank.pixelColor(x, y), Parent);
}

TEST(GradientColumn, DividesTheSpanAndNeverByZero) {
    struct Case {
        TColor start, end;
        int x, width;
        QColor colour;
    };
    // Column x of width w takes start + (end - start) * x / (w - 1) per channel, e.g. 255 * 100 /
    // 255 = 100. A width of 1 gives the start colour instead of dividing by zero.
    const Case cases[] = {
        {0x000000, 0x0000FF, 0, 2, QColor(0, 0, 0)},
        {0x000000, 0x0000FF, 1, 2, QColor(255, 0, 0)},
        {0x000000, 0x0000FF, 100, 256, QColor(100, 0, 0)},
        {0x000000, 0x0000FF, 255, 256, QColor(255, 0, 0)},
        {0xA8C4BD, 0x96B8B0, 0, 1, QColor(0xBD, 0xC4, 0xA8)},  // one pixel: the start colour
        {0xFFFFFF, 0x000000, 1, 3, QColor(128, 128, 128)},     // 255 - 255/2 truncated
        {clBtnFace, 0x000000, 0, 5, QColor(0x0F, 0, 0)},       // the bytes as stored
    };
    for (const Case& c : cases)
        EXPECT_EQ(GradientColumn(c.start, c.end, c.x, c.width), c.colour) << c.x << "/" << c.width;
}

TEST(TilePositions, OverlapByTwoAndAlwaysMoveOn) {
    QList<QPoint> nine;
    for (int x : {-1, 7, 15})
        for (int y : {-1, 7, 15}) nine.append({x, y});
    // Tiles start at -1 and step by the picture's size minus two, here 8, so they fall at -1, 7
    // and 15 on each axis, x outer and y inner.
    EXPECT_EQ(TilePositions(QSize(20, 20), QSize(10, 10)), nine);
    // Pictures two pixels wide or less step one pixel, so the tiling ends.
    EXPECT_EQ(TilePositions(QSize(3, 2), QSize(2, 2)).size(), 4 * 3);
    // A step of one from -1 covers 3 x 2 with x at -1 to 2 (four) and y at -1 to 1 (three).
    EXPECT_EQ(TilePositions(QSize(3, 2), QSize(1, 1)).size(), 4 * 3);
    // A zero-sized picture gives no tiles at all.
    EXPECT_TRUE(TilePositions(QSize(20, 20), QSize(0, 0)).isEmpty());
}

TEST(BackGroundPanel, PaintsGradientOrPictureByStyle) {
    TBackGroundPanel panel;
    panel.resize(256, 10);
    panel.SetColor(0x00FF00);
    panel.SetProgressiveSColor(0x000000);
    panel.SetProgressiveEColor(0x0000FF);
    QPixmap picture(10, 10);
    picture.fill(Qt::blue);
    panel.SetBackGroundImage(picture);
    panel.SetProgressiveColor(true);
    // The gradient hides the picture.
    QImage shot = uitest::Grab(&panel);
    EXPECT_EQ(shot.pixelColor(0, 5), QColor(0, 0, 0));
    EXPECT_EQ(shot.pixelColor(100, 5), QColor(100, 0, 0));
    EXPECT_EQ(shot.pixelColor(255, 5), QColor(255, 0, 0));
    // One pixel wide: the start colour, and no division by zero.
    panel.resize(1, 10);
    panel.SetProgressiveSColor(0x00FFFF);
    // 0x00FFFF is read with the low byte as red, so it shows as yellow.
    EXPECT_EQ(uitest::PixelOf(&panel, QPoint(0, 0)), QColor(255, 255, 0));

    panel.SetProgressiveColor(false);
    panel.resize(20, 20);
    // IsTitle draws the 10 x 10 picture once at the top left, and IsCenter draws it at (5, 5) to
    // (14, 14) over the green colour. IsStreach fills the whole panel, and IsRepeat covers it with
    // tiles.
    const QPair<TImageStyle, QList<QPair<QPoint, QColor>>> styles[] = {
        {IsTitle, {{{0, 0}, Qt::blue}, {{9, 9}, Qt::blue}, {{10, 10}, Qt::green}}},
        {IsCenter,
         {{{4, 4}, Qt::green}, {{5, 5}, Qt::blue}, {{14, 14}, Qt::blue}, {{15, 15}, Qt::green}}},
        {IsStreach, {{{0, 0}, Qt::blue}, {{19, 19}, Qt::blue}}},
        {IsRepeat, {{{0, 0}, Qt::blue}, {{19, 19}, Qt::blue}, {{10, 3}, Qt::blue}}},
    };
    for (const auto& [style, pixels] : styles) {
        panel.SetBackGroundImageStyle(style);
        shot = uitest::Grab(&panel);
        for (const auto& [at, colour] : pixels)
            EXPECT_EQ(shot.pixelColor(at), QColor(colour))
                << style << " " << at.x() << "," << at.y();
    }
    // A picture one pixel wide tiles and returns.
    QPixmap thin(1, 1);
    thin.fill(Qt::red);
    panel.SetBackGroundImage(thin);
    // The tiling of a 1 x 1 picture ends and reaches the far corner.
    EXPECT_EQ(uitest::PixelOf(&panel, QPoint(19, 19)), QColor(Qt::red));
}

// The panel keeps a rendering of its surface; a new colour, the parent-colour flag and the
// caption's visibility each paint it from scratch, and a flat button on it follows.
TEST(BackGroundPanel, RepaintsFromScratchOnColourFlagAndCaption) {
    TPanel parent;
    parent.resize(120, 40);
    parent.SetColor(ColorValue(QColor(Qt::red)));
    auto* panel = new TBackGroundPanel(&parent);
    panel->setGeometry(0, 0, 120, 40);
    panel->SetColor(ColorValue(QColor(Qt::green)));
    panel->SetCaption(QStringLiteral("MMMMMMMM"));
    auto* button = new TFlatButton(panel);
    button->setGeometry(100, 0, 10, 10);
    button->SetParentColor(true);
    const QPoint corner(2, 2);
    // SurfacePixel reads the panel's kept rendering, not a fresh grab.
    EXPECT_EQ(panel->SurfacePixel(corner), QColor(Qt::green));
    const auto captionPixels = [&] {
        const QImage surface = panel->Surface();
        int dark = 0;
        for (int x = 0; x < surface.width(); ++x)
            for (int y = 0; y < surface.height(); ++y)
                if (surface.pixelColor(x, y).lightness() < 60) ++dark;
        return dark;
    };
    EXPECT_GT(captionPixels(), 0);

    panel->SetColor(ColorValue(QColor(Qt::blue)));
    EXPECT_EQ(panel->SurfacePixel(corner), QColor(Qt::blue));
    // Both the kept surface and the painted widget show the new colour.
    EXPECT_EQ(uitest::PixelOf(panel, corner), QColor(Qt::blue));
    panel->SetParentColor(true);
    EXPECT_EQ(panel->SurfacePixel(corner), QColor(Qt::red));
    // With its flag set, the panel takes the parent's red, and the button, which also follows its
    // parent, shows red too.
    EXPECT_EQ(uitest::PixelOf(button, QPoint(1, 1)), QColor(Qt::red));
    parent.SetColor(ColorValue(QColor(Qt::yellow)));
    // Recolouring the parent repaints the panel's surface while the panel follows its parent.
    EXPECT_EQ(panel->SurfacePixel(corner), QColor(Qt::yellow));
    panel->SetShowCaption(false);
    EXPECT_EQ(captionPixels(), 0);
    panel->SetShowCaption(true);
    EXPECT_GT(captionPixels(), 0);
}

TEST(PlatformColor, PlainNoneAndSystemColours) {
    EXPECT_EQ(PlatformColor(0x8D9B62), QColor(98, 155, 141));
    EXPECT_EQ(PlatformColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_FALSE(PlatformColor(clNone).isValid());
    EXPECT_EQ(PlatformColor(clBtnFace), QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(PlatformColor(clWindowText), QApplication::palette().color(QPalette::WindowText));
    EXPECT_FALSE(PlatformColor(0xFF0000FE).isValid());
    // ColorValue is the inverse for plain colours, giving back the TColor byte order.
    EXPECT_EQ(ColorValue(QColor(98, 155, 141)), 0x8D9B62u);
}

TEST(FlatButtonRendering, StatesOnACaptionColouredPanel) {
    QWidget window;
    window.resize(4 * 70 + 10, 60);
    auto* panel = new TPanel(&window);
    panel->setGeometry(window.rect());
    panel->SetColor(9280354);
    QPixmap glyph(31, 30);
    // A transparent glyph with a square outline, so the face colour shows around it in the
    // renderings.
    glyph.fill(Qt::transparent);
    {
        QPainter p(&glyph);
        p.setPen(QPen(QColor(40, 40, 40), 1.2));
        p.drawRect(QRectF(10.5, 10.5, 10, 10));
    }
    TFlatButton* buttons[4];
    for (int i = 0; i < 4; ++i) {
        buttons[i] = new TFlatButton(panel);
        buttons[i]->setGeometry(10 + i * 70, 10, 60, 40);
        // The fourth button uses other hover and press colours than the first three.
        buttons[i]->SetMouseOverBackColor(i == 3 ? 0x0000FF : 0xCBCBCD);
        buttons[i]->SetMouseDownBackColor(i == 3 ? 0x9191F8 : 0xDEDEE2);
        buttons[i]->SetGlyph(glyph);
    }
    buttons[1]->SetCaption(QStringLiteral("Άκυρο"));
    buttons[1]->SetCaptionPos(psMiddleBottom);
    buttons[1]->SetGlyphPos(psMiddleTop);
    uitest::ShowAndWait(&window);
    QTest::mouseMove(buttons[2], QPoint(30, 20));
    uitest::Render(&window, QStringLiteral("flat-buttons-hover"));
    QTest::mouseMove(buttons[3], QPoint(30, 20));
    // The pointer moves onto the fourth button first, so it is hovered and then pressed when
    // rendered.
    QTest::mousePress(buttons[3], Qt::LeftButton, {}, QPoint(30, 20));
    uitest::Render(&window, QStringLiteral("flat-buttons-pressed"));
    // Released so the button does not stay pressed when the window goes.
    QTest::mouseRelease(buttons[3], Qt::LeftButton, {}, QPoint(30, 20));
}

}  // namespace
